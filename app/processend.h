#pragma once

#include <QString>
#include <QStringList>

// How the process ends after the program has quit.
//
// Background work that cannot be stopped within its short grace at the quit
// (a thread blocked in a library call that only the call's own time-out
// ends, such as the DNS-SD service check on a system bus that does not
// answer) is left running and noted here; nothing the user saved is part of
// such work. The program's own teardown still runs in full: pages, devices,
// ports, the remembering worker and the application object go as usual.
// What would remain is the libraries' teardown at exit, which waits for
// those calls (the D-Bus connection thread waits out its 25 s time-out).
// So when work was left running, the exit ends the process as soon as the
// entry function has returned, with its exit code and without that
// library teardown.
//
// noteAbandoned may be called from any thread; finish once, by the entry
// function, right before it returns.
namespace ProcessEnd {

// A piece of work left running at the quit (a short text for the log).
void noteAbandoned(const QString& what);
// What was left running, in the order noted.
QStringList abandoned();

// The entry function is about to return `exitCode`: with work left
// running, the exit ends the process at once with that code (streams
// flushed) instead of running the libraries' teardown.
void finish(int exitCode);

} // namespace ProcessEnd
