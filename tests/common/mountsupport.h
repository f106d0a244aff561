#pragma once

// Programs run with mounts of their own (a small file system, a read-only
// file): in a mount namespace of their own with private propagation, so
// that nothing a test mounts is seen by the rest of the machine, and all
// of it goes with the process. Mounting needs root: the tests skip where
// it is not allowed.

#include "testsupport.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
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

// A test that mounts file systems itself (a small file system filled up
// under a page it drives): its main calls runInPrivateMountNamespace
// first, which starts the test again, with the same arguments, in a mount
// namespace of its own (unshare, private propagation) where that is
// allowed (root, unshare at hand and working), and returns where it is
// not, or in that second run. privateMounts() tells which.
inline bool privateMounts()
{
    return qEnvironmentVariableIsSet("UPS_PRIVATE_MOUNTS") && ::geteuid() == 0;
}

inline void runInPrivateMountNamespace(char** argv)
{
    if (qEnvironmentVariableIsSet("UPS_PRIVATE_MOUNTS") || ::geteuid() != 0)
        return;
    const char* unshare = "/usr/bin/unshare";
    if (std::system("/usr/bin/unshare -m --propagation private true >/dev/null 2>&1") != 0)
        return;
    std::vector<char*> arguments = {const_cast<char*>(unshare), const_cast<char*>("-m"),
                                    const_cast<char*>("--propagation"), const_cast<char*>("private")};
    for (char** argument = argv; *argument; ++argument)
        arguments.push_back(*argument);
    arguments.push_back(nullptr);
    ::setenv("UPS_PRIVATE_MOUNTS", "1", 1);
    ::execv(unshare, arguments.data());
    ::unsetenv("UPS_PRIVATE_MOUNTS");
}

// A small tmpfs mounted on a folder while it lives (privateMounts() only:
// nobody else sees it), for a full disk that is one.
class SmallFileSystem
{
public:
    SmallFileSystem(const QString& folder, qint64 bytes) : m_folder(QFile::encodeName(folder))
    {
        const QByteArray options = "size=" + QByteArray::number(bytes);
        m_mounted = privateMounts()
            && ::mount("tmpfs", m_folder.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) == 0;
    }
    ~SmallFileSystem()
    {
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool isMounted() const { return m_mounted; }

    // Fills what room is left with the file "filler": afterwards no byte
    // of a new file fits.
    bool fill() const
    {
        const QByteArray path = m_folder + "/filler";
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const QByteArray page(4096, 'f');
        ssize_t written = 0;
        do
            written = ::write(fd, page.constData(), size_t(page.size()));
        while (written > 0);
        const bool full = written < 0 && errno == ENOSPC;
        ::close(fd);
        return full;
    }

private:
    QByteArray m_folder;
    bool m_mounted = false;
};
