#pragma once

// Programs run with mounts of their own (a small file system, a read-only
// file): in a mount namespace of their own with private propagation, so
// that nothing a test mounts is seen by the rest of the machine, and all
// of it goes with the process. Mounting needs root: the tests skip where
// it is not allowed.

#include "testsupport.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <unistd.h>

inline QString unsharePath()
{
    return QStandardPaths::findExecutable(QStringLiteral("unshare"));
}

// The arguments of unshare that run the shell script `script` with
// `arguments` as its $1, $2, ... in a mount namespace of its own.
inline QStringList privateMountArguments(const QString& script, const QStringList& arguments)
{
    return QStringList{QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
                       QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral("sh")}
        + arguments;
}

// Why `script` cannot be run so here, tried once with `arguments`; empty
// where it ran and ended with 0.
inline QString privateMountsUnavailable(const QString& script, const QStringList& arguments)
{
    if (::geteuid() != 0)
        return QStringLiteral("mounting takes root");
    if (unsharePath().isEmpty())
        return QStringLiteral("unshare is missing");
    QProcess trial;
    trial.start(unsharePath(), privateMountArguments(script, arguments));
    if (!trial.waitForStarted(kStartWaitMs))
        return QStringLiteral("unshare does not start: ") + trial.errorString();
    if (!trial.waitForFinished(kStartWaitMs)) {
        // Its own child only.
        trial.kill();
        trial.waitForFinished(kStartWaitMs);
        return QStringLiteral("unshare and mount did not end");
    }
    if (trial.exitStatus() != QProcess::NormalExit || trial.exitCode() != 0)
        return QStringLiteral("no mounts in a namespace of the test's own here: ")
            + QString::fromLocal8Bit(trial.readAllStandardError()).trimmed();
    return QString();
}
