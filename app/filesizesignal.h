#pragma once

// A write past the process's file size limit (ulimit -f, prlimit --fsize,
// a service manager's LimitFSIZE=, an "fsize" line of limits.conf) raises
// SIGXFSZ, whose default action ends the process at once. The program
// catches the signal with a handler that does nothing instead: such a write
// then fails with "File too large" (EFBIG) like any other write that does
// not fit, and whoever asked for it is told as on a full disk (the
// operation log on standard error, an option file or the autostart entry
// in a box, with the old file kept).
//
// A caught signal goes back to its default action in a program this one
// starts (exec), so the user's program, the shutdown command and the
// programmer tool get the default, as they would from the desktop; an
// ignored signal would stay ignored in them.
//
// Called first thing at the start, before any thread is started and
// before anything is written. Any thread afterwards.
void catchFileSizeSignal();
