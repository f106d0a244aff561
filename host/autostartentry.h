#pragma once

#include <QString>

// Starting the program with the desktop session: an XDG autostart entry
// "$XDG_CONFIG_HOME/autostart/<application name>.desktop" (by default under
// "~/.config") whose Exec line starts this executable.
namespace AutoStartEntry {

// The entry's file path.
QString entryPath();
// Writes the entry for the running executable; false when it cannot be written.
bool enable();
// Writes the entry for the given executable.
bool enableFor(const QString& executable);
// Removes the entry; true when none is left.
bool disable();
bool isEnabled();

// One argument of an Exec line, quoted by the desktop entry rules and
// escaped for a string value of the entry file.
QString quoteExecArgument(const QString& argument);

} // namespace AutoStartEntry
