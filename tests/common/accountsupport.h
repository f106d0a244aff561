#pragma once

// Processes under another account ("nobody", through setpriv), folders
// shared between accounts and what lies in them, for the tests of what one
// account leaves behind for another. Running as another account needs root: the tests skip where
// they are not root or where setpriv is missing.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

// The account "nobody" and the group "nogroup".
inline constexpr uid_t kOtherUid = 65534;
inline constexpr gid_t kOtherGid = 65534;

inline QString setprivPath()
{
    return QStandardPaths::findExecutable(QStringLiteral("setpriv"));
}

// Why no process can be run under another account here; empty where one can.
inline QString otherAccountUnavailable()
{
    if (::geteuid() != 0)
        return QStringLiteral("only root can run processes under another account");
    if (setprivPath().isEmpty())
        return QStringLiteral("setpriv is missing");
    return QString();
}

// Every folder above the path lets other accounts pass.
inline bool passableByOthers(const QString& path)
{
    for (QDir dir(QFileInfo(path).absolutePath()); !dir.isRoot(); dir.cdUp()) {
        struct stat info {};
        if (::stat(QFile::encodeName(dir.path()).constData(), &info) != 0 || !(info.st_mode & S_IXOTH))
            return false;
    }
    return true;
}

// Makes a folder like the system's temporary folder: every account may make
// files there, and only a file's owner (or root) may remove or rename it.
inline bool makeSharedFolder(const QString& folder)
{
    return ::chmod(QFile::encodeName(folder).constData(), 01777) == 0 && passableByOthers(folder + "/x");
}

// Hands a file (or folder, or link) to the other account.
inline bool giveToOtherAccount(const QString& path)
{
    return ::lchown(QFile::encodeName(path).constData(), kOtherUid, kOtherGid) == 0;
}

// A process started with the given umask (setpriv keeps it).
class UmaskProcess : public QProcess
{
public:
    explicit UmaskProcess(mode_t mask = 022, QObject* parent = nullptr) : QProcess(parent), m_mask(mask) {}

protected:
    void setupChildProcess() override { ::umask(m_mask); }

private:
    mode_t m_mask;
};

// Starts the program under this account, or under "nobody" with no
// supplementary groups.
inline void startAsAccount(QProcess& process, bool otherAccount, const QString& program,
                           const QStringList& arguments = QStringList())
{
    if (!otherAccount) {
        process.start(program, arguments);
        return;
    }
    process.start(setprivPath(), QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                             QStringLiteral("--clear-groups"), program}
                                     + arguments);
}

// Keeps whatever lies at a path (a file, a pipe, a link, a folder) from
// being freed while it lives, without opening it for reading or writing:
// a file that is removed and made again can then never come back under
// the same inode number, so "the same inode" means "never replaced".
class PinnedPlace
{
public:
    explicit PinnedPlace(const QString& path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC))
    {
        struct stat info {};
        if (m_fd >= 0 && ::fstat(m_fd, &info) == 0)
            m_inode = info.st_ino;
    }
    ~PinnedPlace()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    PinnedPlace(const PinnedPlace&) = delete;
    PinnedPlace& operator=(const PinnedPlace&) = delete;

    // The inode found at the path; 0 where nothing lay there.
    ino_t inode() const { return m_inode; }

private:
    int m_fd;
    ino_t m_inode = 0;
};
