/*
 * Plain rule functions for the firmware-burn page and the programmer tool. They cover the view a
 * device model gets, the serial view's choice lists, ordered start checks, the load summary text
 * and serial-port error names. They also hold a three-phase run state whose start and stop refuse
 * to move from the wrong phase. The tool functions build paths under a root folder, test the
 * launcher and copy an image over a target file.
 */
#include "maintenance/burnrules.h"

#include "model/modelnames.h"

#include <QFile>
#include <QFileInfo>

namespace BurnRules {

View viewFor(const QString& deviceName)
{
    const QString model = ModelNames::modelOf(deviceName);
    // An empty device name maps to Programmer whatever modelOf returns for it.
    if (!deviceName.isEmpty() && ModelNames::isOneOf(model, {&ModelNames::kKvd, &ModelNames::kKpd}))
        return View::Serial;
    return View::Programmer;
}

QStringList baudRates()
{
    return {QStringLiteral("1200"),  QStringLiteral("2400"),  QStringLiteral("4800"),   QStringLiteral("9600"),
            QStringLiteral("19200"), QStringLiteral("38400"), QStringLiteral("57600"),  QStringLiteral("115200"),
            QStringLiteral("230400"), QStringLiteral("460800"), QStringLiteral("921600")};
}

int defaultBaudIndex()
{
    // Index 7 of baudRates() is "115200"; this number must move with that list.
    return 7;
}

QStringList softwareTypes()
{
    return {QStringLiteral("APP"), QStringLiteral("SBL")};
}

StartCheck checkStart(const QString& portName, bool loaded, bool busy, const QString& lockState)
{
    if (portName.isEmpty())
        return StartCheck::NoPort;
    if (!loaded)
        return StartCheck::NoImage;
    if (busy)
        return StartCheck::Busy;
    // Only "1" lets a start go; "2" is locked, and any other text, empty included, counts as no
    // lock record.
    if (lockState == QLatin1String("2"))
        return StartCheck::Locked;
    if (lockState != QLatin1String("1"))
        return StartCheck::NoLockRecord;
    return StartCheck::Go;
}

QString loadSummary(const QString& name, int size, const QString& type)
{
    const QString crlf = QStringLiteral("\r\n");
    return QStringLiteral("File name: ") + name + crlf + QStringLiteral("File size: ") + QString::number(size) + crlf
           + QStringLiteral("File type: ") + type + crlf;
}

QString serialPortErrorName(int code)
{
    static const char* const names[] = {"DeviceNotFoundError", "PermissionError",
                                        "OpenError",           "ParityError",
                                        "FramingError",        "BreakConditionError",
                                        "WriteError",          "ReadError",
                                        "ResourceError",       "UnsupportedOperationError",
                                        "UnknownError",        "TimeoutError",
                                        "NotOpenError"};
    // Codes are 1-based: code 1 reads names[0], and 0 or anything above 13 gives an empty string.
    if (code < 1 || code > 13)
        return QString();
    return QString::fromLatin1(names[code - 1]);
}

bool RunState::start()
{
    // A start during Stopping is refused, so a new run waits until ended() is called.
    if (m_phase != Phase::Idle)
        return false;
    m_phase = Phase::Running;
    return true;
}

bool RunState::stop()
{
    if (m_phase != Phase::Running)
        return false;
    // A second stop, or a stop while idle, changes nothing and returns false.
    m_phase = Phase::Stopping;
    return true;
}

} // namespace BurnRules

namespace ProgrammerTool {

QString folder(const QString& root)
{
    return root + QStringLiteral("/GD-Link/GD-LinkProgrammer");
}

QString imagePath(const QString& root)
{
    return folder(root) + QStringLiteral("/KVC11.bin");
}

QString launcherPath(const QString& root)
{
    return folder(root) + QStringLiteral("/load.sh");
}

bool launcherReady(const QString& root)
{
    const QFileInfo launcher(launcherPath(root));
    // A missing file, a directory or a file without execute permission makes the launcher not
    // ready.
    return launcher.isFile() && launcher.isExecutable();
}

CopyResult copyOver(const QString& source, const QString& target)
{
    if (source.isEmpty() || !QFileInfo(source).isFile())
        return CopyResult::SourceMissing;
    // The target is removed first because QFile::copy does not overwrite an existing file; when no
    // target exists, removal is skipped.
    if (QFileInfo::exists(target) && !QFile::remove(target))
        return CopyResult::TargetNotRemovable;
    return QFile::copy(source, target) ? CopyResult::Copied : CopyResult::CopyFailed;
}

} // namespace ProgrammerTool
