#pragma once

#include <QString>
#include <QStringList>

// Serial ports keep Windows-style names ("COM" and a number) everywhere in
// the program: in device names, "restartSetting.ini" and the pages. This
// layer is the only place that turns such a name into a device path of the
// host. The mapping lives in "comPorts.ini" next to the executable (group
// COMPORTS, key the number, value the path); a host port seen for the first
// time gets the lowest free number and keeps it across runs. A
// pseudo-terminal is mapped by writing its path into that file.
namespace ComPortMap {

// "<executable folder>/comPorts.ini" unless set otherwise.
QString filePath();
void setFilePath(const QString& path);

// "COM3" -> 3; -1 for a text that is not "COM" followed by a number from 1.
int comNumber(const QString& comName);

// The device path mapped to the name, or empty.
QString devicePath(const QString& comName);

// Maps a number to a path; false when the number is not positive or the
// path is empty.
bool mapPort(int number, const QString& path);

// The names of the host's serial ports (new ones get numbers) and of every
// mapped path that exists, in number order.
QStringList availablePortNames();

// The stable path of a host port: its /dev/serial/by-id/ link when there is
// one, else the path itself.
QString stablePath(const QString& systemLocation);

} // namespace ComPortMap
