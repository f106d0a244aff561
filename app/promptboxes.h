#pragma once

// Installs the program's prompt handler: a modal information box with one
// OK button. When the environment variable UPSMONITOR_PROMPT_LOG names a
// file, prompts are appended to that file instead (one line "title<TAB>text"),
// so unattended runs never block on a box.
void installPromptBoxes();
