#include "host/comportmap.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSerialPortInfo>
#include <QSettings>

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

QMap<int, QString> readMap(QSettings& settings)
{
    QMap<int, QString> map;
    settings.beginGroup(QStringLiteral("COMPORTS"));
    const QStringList keys = settings.childKeys();
    for (const QString& key : keys) {
        bool ok = false;
        const int number = key.toInt(&ok);
        const QString path = settings.value(key).toString();
        if (ok && number > 0 && !path.isEmpty())
            map.insert(number, path);
    }
    settings.endGroup();
    return map;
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
    static const QRegularExpression pattern(QStringLiteral("^COM([1-9][0-9]{0,5})$"));
    const QRegularExpressionMatch match = pattern.match(comName);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

QString devicePath(const QString& comName)
{
    const int number = comNumber(comName);
    if (number < 0)
        return {};
    QSettings settings(filePath(), QSettings::IniFormat);
    return readMap(settings).value(number);
}

bool mapPort(int number, const QString& path)
{
    if (number <= 0 || path.isEmpty())
        return false;
    QSettings settings(filePath(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("COMPORTS/%1").arg(number), path);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

QString stablePath(const QString& systemLocation)
{
    const QFileInfo target(systemLocation);
    const QDir byId(byIdFolder());
    const QFileInfoList links = byId.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& link : links) {
        if (link.isSymLink() && QFileInfo(link.symLinkTarget()).canonicalFilePath() == target.canonicalFilePath())
            return link.absoluteFilePath();
    }
    return systemLocation;
}

QStringList availablePortNames()
{
    QSettings settings(filePath(), QSettings::IniFormat);
    QMap<int, QString> map = readMap(settings);

    bool changed = false;
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : ports) {
        const QString path = stablePath(info.systemLocation());
        const QString canonical = QFileInfo(path).canonicalFilePath();
        bool known = false;
        for (const QString& mapped : qAsConst(map)) {
            if (mapped == path || QFileInfo(mapped).canonicalFilePath() == canonical) {
                known = true;
                break;
            }
        }
        if (known)
            continue;
        int number = 1;
        while (map.contains(number))
            ++number;
        map.insert(number, path);
        settings.setValue(QStringLiteral("COMPORTS/%1").arg(number), path);
        changed = true;
    }
    if (changed)
        settings.sync();

    QStringList names;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (QFileInfo::exists(it.value()))
            names << QStringLiteral("COM%1").arg(it.key());
    }
    return names;
}

} // namespace ComPortMap
