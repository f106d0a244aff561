#include "host/autostartentry.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

QString applicationName()
{
    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    return name.isEmpty() ? QStringLiteral("upsmonitor") : name;
}

QString configHome()
{
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return xdg;
    return QDir::homePath() + QStringLiteral("/.config");
}

} // namespace

namespace AutoStartEntry {

QString entryPath()
{
    return configHome() + QStringLiteral("/autostart/") + applicationName() + QStringLiteral(".desktop");
}

QString quoteExecArgument(const QString& argument)
{
    // Inside double quotes the characters " ` $ \ are escaped with a
    // backslash; the Exec value is a string, so every backslash is then
    // escaped once more. A literal percent sign is written as "%%", and
    // line breaks and tabs as the string escapes \n, \r and \t.
    QString quoted;
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    quoted.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    quoted.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    quoted.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

bool enableFor(const QString& executable)
{
    const QString path = entryPath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        qWarning().noquote() << "--->AutoStartEntry: cannot create folder for" << path;
        return false;
    }
    QSaveFile file(path);
    // Unbuffered, so that a write cut short (a full disk) is seen here:
    // QSaveFile itself would put the part written in the entry's place.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        qWarning().noquote() << "--->AutoStartEntry: cannot write" << path;
        return false;
    }
    QString name = applicationName();
    name.remove(QLatin1Char('\n'));
    QString text;
    text += QStringLiteral("[Desktop Entry]\n");
    text += QStringLiteral("Type=Application\n");
    text += QStringLiteral("Name=") + name + QLatin1Char('\n');
    text += QStringLiteral("Exec=") + quoteExecArgument(executable) + QLatin1Char('\n');
    text += QStringLiteral("X-GNOME-Autostart-enabled=true\n");
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size()) {
        qWarning().noquote() << "--->AutoStartEntry: cannot write" << path << file.errorString();
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool enable()
{
    return enableFor(QCoreApplication::applicationFilePath());
}

bool disable()
{
    const QString path = entryPath();
    if (!QFile::exists(path))
        return true;
    return QFile::remove(path);
}

bool isEnabled()
{
    return QFile::exists(entryPath());
}

} // namespace AutoStartEntry
