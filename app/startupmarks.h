#pragma once

#include <QString>

class QWindow;

// Time marks of the start-up, for the start-up benchmark. When the
// environment variable UPSMONITOR_STARTUP_MARKS names a file, each mark
// records its name and the milliseconds since the process started (as the
// system counts them, so the time before main() is included), and
// writeStartupMarks() writes them to that file, one "<ms> <name>" line each,
// replacing the file whole (a reader sees the old marks or the new ones).
// Without the variable both do nothing and cost nothing measurable.
void startupMark(const char* name);
void writeStartupMarks();

// Records the mark "first paint" when the window's first exposure has been
// painted and flushed (the widgets of a window paint while its expose event
// is handled), and writes the marks again. Only with the variable set.
void markFirstPaint(QWindow* window);
