#include "app/singleinstance.h"

#include "app/textdictionary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <cerrno>
#include <fcntl.h>
#include <paths.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

SingleInstanceGuard* g_current = nullptr;

// Tries of the open-or-make pair: each is lost only to another start that
// made or replaced the file at that very moment.
constexpr int kAttempts = 16;

// Never through a link, never waiting on a pipe or a device, never handed
// to a child process (a restart must not inherit the lock).
constexpr int kOpenFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

int openRetrying(const char* name, int flags, mode_t mode = 0)
{
    int fd = -1;
    do
        fd = ::open(name, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Opens the file at the place as it is, for writing where this account may
// write it, else for reading (enough for flock).
int openExisting(const char* name)
{
    const int fd = openRetrying(name, O_RDWR | kOpenFlags);
    if (fd >= 0 || (errno != EACCES && errno != EPERM && errno != EROFS && errno != ETXTBSY))
        return fd;
    return openRetrying(name, O_RDONLY | kOpenFlags);
}

bool samePlace(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the path still names the file open as `opened`.
bool stillThere(const char* name, const struct stat& opened)
{
    struct stat place {};
    return ::lstat(name, &place) == 0 && samePlace(place, opened);
}

void closeDescriptor(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

QString programName()
{
    if (QCoreApplication::instance())
        return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return QCoreApplication::applicationName();
}

} // namespace

SingleInstanceGuard::SingleInstanceGuard(const QString& markerKey)
    : m_path(markerPath(markerKey))
{
    g_current = this;
}

SingleInstanceGuard::~SingleInstanceGuard()
{
    releaseMarker();
    if (g_current == this)
        g_current = nullptr;
}

QString SingleInstanceGuard::lockFolder()
{
    // Qt gives the folder TMPDIR names made canonical, and an empty text
    // (the working folder) where it names none. A folder that is not named
    // whole would be another one for each working folder: the system's
    // temporary folder stands in for it.
    const QString named = QFile::decodeName(qgetenv("TMPDIR"));
    if (!named.isEmpty() && QDir::isAbsolutePath(named)) {
        const QString folder = QDir::tempPath();
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    }
    const QString system = QDir(QStringLiteral(_PATH_TMP)).canonicalPath();
    return system.isEmpty() ? QDir::cleanPath(QStringLiteral(_PATH_TMP)) : system;
}

QString SingleInstanceGuard::markerPath(const QString& markerKey)
{
    return QDir(lockFolder()).filePath(markerKey + QStringLiteral(".lock"));
}

QString SingleInstanceGuard::notMadeText(const QString& folder)
{
    const QString source = QStringLiteral("无法在临时文件夹“%1”中建立锁文件。请确认该文件夹存在并且可以写入，然后重新启动本程序。");
    const QString text = dictText(source);
    return (text.isEmpty() ? source : text).arg(QDir::toNativeSeparators(folder));
}

QString SingleInstanceGuard::notTakenOverText(const QString& lockFile)
{
    const QString source = QStringLiteral("锁文件“%1”无法接管。如果本程序没有在运行，请删除该文件后重新启动本程序。");
    const QString text = dictText(source);
    // The file must be named even where the dictionary lacks the text.
    return (text.isEmpty() ? source : text).arg(QDir::toNativeSeparators(lockFile));
}

SingleInstanceGuard* SingleInstanceGuard::current()
{
    return g_current;
}

SingleInstanceGuard::Result SingleInstanceGuard::acquire()
{
    if (m_fd >= 0)
        return Result::Passed;
    Result result = Result::NotUsable;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (tryOnce(&result) == Attempt::Done)
            return result;
    }
    // The place changed under every try: nothing this start could lock.
    return Result::NotUsable;
}

SingleInstanceGuard::Attempt SingleInstanceGuard::tryOnce(Result* result)
{
    const QByteArray path = QFile::encodeName(m_path);
    const char* name = path.constData();

    int fd = openExisting(name);
    if (fd < 0 && errno == ENOENT) {
        // Missing: made here, or by another start at the same moment.
        fd = openRetrying(name, O_RDWR | O_CREAT | O_EXCL | kOpenFlags, 0644);
        if (fd < 0) {
            if (errno == EEXIST)
                return Attempt::Again;
            *result = Result::NotMade;
            return Attempt::Done;
        }
        // Every account must be able to open it for its lock.
        ::fchmod(fd, 0644);
    }
    if (fd < 0) {
        // A link (ELOOP), a directory (EISDIR), a socket (ENXIO), another
        // account's file this one may not read (EACCES); or a folder that
        // cannot be searched, where nothing can be seen at all.
        struct stat place {};
        if (::lstat(name, &place) == 0) {
            *result = Result::NotUsable;
            return Attempt::Done;
        }
        if (errno == ENOENT)
            return Attempt::Again;
        *result = Result::NotMade;
        return Attempt::Done;
    }

    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        closeDescriptor(fd);
        *result = Result::NotUsable;
        return Attempt::Done;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        closeDescriptor(fd);
        if (error == EINTR)
            return Attempt::Again;
        if (error != EWOULDBLOCK) {
            *result = Result::NotUsable;
            return Attempt::Done;
        }
        // Held: a running instance, unless the held file has just left the
        // place (then the file there now decides).
        if (!stillThere(name, opened))
            return Attempt::Again;
        *result = Result::AlreadyRunning;
        return Attempt::Done;
    }
    // A lock on a file that is no longer the lock file keeps nobody out.
    if (!stillThere(name, opened)) {
        closeDescriptor(fd);
        return Attempt::Again;
    }

    m_fd = fd;
    // The holder's lines, only into a file of no other name (a hard link
    // would carry them into a file elsewhere) and only where it is writable.
    const bool writable = (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDWR;
    if (writable && opened.st_nlink == 1)
        describeHolder();
    *result = Result::Passed;
    return Attempt::Done;
}

void SingleInstanceGuard::describeHolder() const
{
    const QByteArray text = QByteArray::number(QCoreApplication::applicationPid()) + '\n'
        + programName().toUtf8() + '\n' + QSysInfo::machineHostName().toUtf8() + '\n';
    // The text is for people: a file that takes it only in part still
    // holds the lock.
    if (::ftruncate(m_fd, 0) != 0)
        return;
    qint64 written = 0;
    while (written < text.size()) {
        const ssize_t n = ::pwrite(m_fd, text.constData() + written, static_cast<size_t>(text.size() - written),
                                   static_cast<off_t>(written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        written += n;
    }
}

void SingleInstanceGuard::releaseMarker()
{
    // Closing the one descriptor lets go of the lock; the file stays.
    closeDescriptor(m_fd);
    m_fd = -1;
}
