#pragma once

#include "app/inifile.h"

#include <QString>

#include <memory>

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
// The entry for the running executable (or the given one) written beside
// the entry, to be put in place by its commit once the change it stands
// for is stored; null, with `refusal` set, when it cannot be written.
// Uncommitted, it leaves the entry as it was (a link, and the file it
// leads to, among them).
std::unique_ptr<IniFile::Prepared> prepareEnable(IniFile::Refusal* refusal = nullptr);
std::unique_ptr<IniFile::Prepared> prepareEnableFor(const QString& executable, IniFile::Refusal* refusal = nullptr);
// Removes the entry; true when none is left.
bool disable(IniFile::Refusal* refusal = nullptr);
bool isEnabled();

// One argument of an Exec line, quoted by the desktop entry rules and
// escaped for a string value of the entry file.
QString quoteExecArgument(const QString& argument);

} // namespace AutoStartEntry
