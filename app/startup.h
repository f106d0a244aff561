#pragma once

// The program's entry: brings the system up in its fixed order, runs the
// event loop and takes everything down again. Returns the exit code.
int runUpsMonitor(int argc, char** argv);
