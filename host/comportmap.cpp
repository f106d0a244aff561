/*
 * Keeps a table of numbered COM names and host device paths in an option file. readMap reads the
 * COMPORTS group through IniFile. writeEntries sets only the keys it is given and leaves the rest
 * as they are. availablePortNames numbers newly seen host ports and lists the usable names.
 * setFilePath redirects the file through a function-local static.
 */
#include "host/comportmap.h"

#include "app/iniedit.h"
#include "app/inifile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSerialPortInfo>

namespace {

QString& overridePath()
{
    static QString path;
    return path;
}

QString byIdFolder()
{
    return QStringLiteral("/dev/serial/by-id");
}

const QString kGroup = QStringLiteral("COMPORTS/");

// The numbered ports of the file; none when it is missing or unusable
// (logged once per version of what lies there).
QMap<int, QString> readMap()
{
    const IniFile::Reading reading = IniFile::readLogged(ComPortMap::filePath());
    QMap<int, QString> map;
    for (auto it = reading.values.cbegin(); it != reading.values.cend(); ++it) {
        if (!it.key().startsWith(kGroup))
            continue;
        bool ok = false;
        // A key "COMPORTS/3" gives 3. Keys that are not a number or are 0 or below are skipped,
        // and so are empty paths.
        const int number = it.key().mid(kGroup.size()).toInt(&ok);
        if (ok && number > 0 && !it.value().isEmpty())
            map.insert(number, it.value());
    }
    return map;
}

bool writeEntries(const QMap<int, QString>& entries)
{
    return IniFile::change(ComPortMap::filePath(), IniFile::Mode::CreateOrChange, [&](IniEdit& text) {
        for (auto it = entries.cbegin(); it != entries.cend(); ++it)
            text.setValue(kGroup + QString::number(it.key()), it.value());
    });
}

} // namespace

namespace ComPortMap {

QString filePath()
{
    if (!overridePath().isEmpty())
        return overridePath();
    return QCoreApplication::applicationDirPath() + QStringLiteral("/comPorts.ini");
}

void setFilePath(const QString& path)
{
    overridePath() = path;
}

int comNumber(const QString& comName)
{
    // The pattern takes one to six digits with no leading zero: "COM12" gives 12, while "COM0",
    // "COM012", "com3" and "COM1234567" give -1.
    static const QRegularExpression pattern(QStringLiteral("^COM([1-9][0-9]{0,5})$"));
    const QRegularExpressionMatch match = pattern.match(comName);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

QString devicePath(const QString& comName)
{
    const int number = comNumber(comName);
    if (number < 0)
        return {};
    return readMap().value(number);
}

bool mapPort(int number, const QString& path)
{
    if (number <= 0 || path.isEmpty())
        return false;
    return writeEntries({{number, path}});
}

QString stablePath(const QString& systemLocation)
{
    const QFileInfo target(systemLocation);
    const QDir byId(byIdFolder());
    const QFileInfoList links = byId.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& link : links) {
        // Links are compared by the canonical path of what they lead to, so /dev/ttyUSB0 matches a
        // by-id link to it. Entries are sorted by name, so the first matching name wins.
        if (link.isSymLink() && QFileInfo(link.symLinkTarget()).canonicalFilePath() == target.canonicalFilePath())
            return link.absoluteFilePath();
    }
    return systemLocation;
}

QStringList availablePortNames()
{
    QMap<int, QString> map = readMap();
    QMap<int, QString> added;
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : ports) {
        const QString path = stablePath(info.systemLocation());
        const QString canonical = QFileInfo(path).canonicalFilePath();
        bool known = false;
        for (const QString& mapped : qAsConst(map)) {
            // A port counts as known when a mapped path equals its stable path or leads to the
            // same device. A port mapped by its plain /dev name is therefore not numbered again.
            if (mapped == path || QFileInfo(mapped).canonicalFilePath() == canonical) {
                known = true;
                break;
            }
        }
        if (known)
            continue;
        int number = 1;
        // This picks the lowest free number: with 1 and 3 taken, the new port gets 2.
        while (map.contains(number))
            ++number;
        map.insert(number, path);
        added.insert(number, path);
    }
    if (!added.isEmpty())
        writeEntries(added);

    QStringList names;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // Mapped paths that do not exist now, such as an unplugged adapter, keep their number but
        // are not listed.
        if (QFileInfo::exists(it.value()))
            names << QStringLiteral("COM%1").arg(it.key());
    }
    return names;
}

} // namespace ComPortMap
