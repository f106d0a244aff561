#pragma once

#include "app/inifile.h"

#include <QString>

// Starting the program with the desktop session: an XDG autostart entry
// "$XDG_CONFIG_HOME/autostart/<application name>.desktop" (by default under
// "~/.config") whose Exec line starts this executable. The entry is written
// whole as the option files are changed (app/inifile.h): the old entry or
// the new one, its owner and rights kept, one its user made read-only left
// as it is. What was not done is logged, and `refusal`, when given, says
// which file and the system's cause.
namespace AutoStartEntry {

// The entry's file path.
QString entryPath();
// Writes the entry for the running executable; false when it cannot be written.
bool enable(IniFile::Refusal* refusal = nullptr);
// Writes the entry for the given executable.
bool enableFor(const QString& executable, IniFile::Refusal* refusal = nullptr);
// Removes the entry; true when none is left.
bool disable(IniFile::Refusal* refusal = nullptr);
bool isEnabled();

// One argument of an Exec line, quoted by the desktop entry rules and
// escaped for a string value of the entry file.
QString quoteExecArgument(const QString& argument);

} // namespace AutoStartEntry
