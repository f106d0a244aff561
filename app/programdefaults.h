#pragma once

#include <QString>

// Values the program needs but must not carry in its code (default
// passwords, keys). They are read from "Config/defaults.ini" next to the
// executable, a file that the build lays there. Each call looks at the
// file (app/inifile.h) and uses the values of exactly the bytes it holds,
// so any change is used at the next call; the text is parsed in memory and
// written nowhere. Something other than a plain file there (a folder, a
// named pipe), or a file far too large, is never read: no value is had
// from it, each caller uses its built-in default, and the log says why
// once per version of what lies there.
namespace ProgramDefaults {

// The file that is read; by default "<executable folder>/Config/defaults.ini".
QString path();
// Points the reader at another file (tests, tools without an application).
void setPath(const QString& path);

// One value as "Group/Key"; empty when the file or the key is missing
// (logged once per key).
QString value(const QString& key);

QString defaultSoftwarePassword(); // "Software/DefaultPassword"
QString defaultLockPassword();     // "Software/DefaultLockPassword"

} // namespace ProgramDefaults
