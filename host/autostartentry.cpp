/*
 * Writes, removes and checks the XDG autostart entry of the program. entryPath joins the
 * configuration folder and the executable's base name. prepareEnableFor builds the entry text,
 * with the Exec value quoted by quoteExecArgument, and hands it to IniFile::preparePut; enableFor
 * commits that prepared file at once. Failures log the path and the system's message, and fill
 * refusal when one is given.
 */
#include "host/autostartentry.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace {

QString applicationName()
{
    // completeBaseName drops only the last suffix, so "/opt/ups.bin" gives "ups". An empty result
    // falls back to the fixed name.
    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    return name.isEmpty() ? QStringLiteral("upsmonitor") : name;
}

QString configHome()
{
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules require, and
    // ~/.config is used instead.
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
    // This runs after the first pass, so the backslashes it added are doubled too: /opt/a$b
    // becomes /opt/a\$b, then /opt/a\\$b. The \n, \r and \t replacements come later, so their own
    // backslashes stay single.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    quoted.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    quoted.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    quoted.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

std::unique_ptr<IniFile::Prepared> prepareEnableFor(const QString& executable, IniFile::Refusal* refusal)
{
    const QString path = entryPath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        // errno is saved at once, before the logging calls can change it.
        const int error = errno;
        qWarning().noquote() << QStringLiteral("--->%1 not changed (no folder for it: %2)")
                                    .arg(path, QString::fromLocal8Bit(std::strerror(error)));
        if (refusal)
            *refusal = {IniFile::Refusal::NotWritten, path, QString::fromLocal8Bit(std::strerror(error)), error};
        return nullptr;
    }
    QString name = applicationName();
    // A line break in the name would end the Name line and start a new key.
    name.remove(QLatin1Char('\n'));
    QString text;
    text += QStringLiteral("[Desktop Entry]\n");
    text += QStringLiteral("Type=Application\n");
    text += QStringLiteral("Name=") + name + QLatin1Char('\n');
    text += QStringLiteral("Exec=") + quoteExecArgument(executable) + QLatin1Char('\n');
    text += QStringLiteral("X-GNOME-Autostart-enabled=true\n");
    return IniFile::preparePut(path, text.toUtf8(), refusal);
}

std::unique_ptr<IniFile::Prepared> prepareEnable(IniFile::Refusal* refusal)
{
    return prepareEnableFor(QCoreApplication::applicationFilePath(), refusal);
}

bool enableFor(const QString& executable, IniFile::Refusal* refusal)
{
    const std::unique_ptr<IniFile::Prepared> entry = prepareEnableFor(executable, refusal);
    // Only a prepared entry is committed; a null one means nothing was written.
    return entry && entry->commit(refusal);
}

bool enable(IniFile::Refusal* refusal)
{
    return enableFor(QCoreApplication::applicationFilePath(), refusal);
}

bool disable(IniFile::Refusal* refusal)
{
    if (refusal)
        *refusal = IniFile::Refusal();
    const QString path = entryPath();
    // A missing entry counts as removed, so disabling twice succeeds. refusal was cleared first,
    // so a true result leaves it empty.
    if (::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT)
        return true;
    const int error = errno;
    const QString why = QString::fromLocal8Bit(std::strerror(error));
    qWarning().noquote() << QStringLiteral("--->%1 not removed (%2)").arg(path, why);
    if (refusal)
        *refusal = {IniFile::Refusal::NotWritten, path, why, error};
    return false;
}

bool isEnabled()
{
    return QFile::exists(entryPath());
}

} // namespace AutoStartEntry
