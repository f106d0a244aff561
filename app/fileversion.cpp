#include "app/fileversion.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <cerrno>
#include <cstring>
#include <limits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const kNotPlain = "not a plain file";
const char* const kLarger = "larger than ";

bool sameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Opens the path for reading only when it is a plain file of at most
// `largest` bytes: without waiting (a pipe opened for reading waits for
// a writer), then checked on what was opened. -1 with `problem` set
// otherwise (and `error`, when the system refused the opening); `missing`
// tells a path with nothing at it.
int openPlain(const QString& path, qint64 largest, struct stat& info, QString& problem, bool& missing, int& error)
{
    missing = false;
    error = 0;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = errno;
        missing = error == ENOENT || error == ENOTDIR;
        problem = QString::fromLocal8Bit(std::strerror(error));
        return -1;
    }
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        problem = QLatin1String(kNotPlain);
        return -1;
    }
    if (info.st_size > largest) {
        ::close(fd);
        problem = QStringLiteral("%1%2 MB").arg(QLatin1String(kLarger)).arg(largest >> 20);
        return -1;
    }
    return fd;
}

} // namespace

FileVersion FileVersion::of(const QString& path)
{
    QByteArray bytes;
    return read(path, bytes);
}

FileVersion FileVersion::read(const QString& path, QByteArray& bytes, QString* problem, qint64 largest)
{
    bytes.clear();
    QString why;
    bool missing = false;
    int error = 0;
    FileVersion version;
    // Taken before the file is opened: a change after this reading began
    // is stamped no earlier than this.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    struct stat info {};
    const int fd = openPlain(path, largest, info, why, missing, error);
    if (fd >= 0) {
        QFile file;
        if (file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            // Read at the size the file has: a buffer of the largest size
            // allowed (megabytes) for each file read would be taken and let
            // go again, and the allocator then keeps megabytes of free heap
            // for the rest of the run. A file that grew since is read on,
            // up to one byte past the largest.
            bytes = file.read(info.st_size + 1);
            while (bytes.size() > info.st_size && bytes.size() <= largest && file.error() == QFileDevice::NoError) {
                const QByteArray more = file.read(qMin<qint64>(largest + 1 - bytes.size(), 64 * 1024));
                if (more.isEmpty())
                    break;
                bytes += more;
            }
            if (file.error() == QFileDevice::NoError && bytes.size() <= largest) {
                version = ofBytes(bytes);
                version.m_status = {info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
                version.m_settled = info.st_size == bytes.size()
                    && info.st_ctim.tv_sec + kSettledSeconds < now.tv_sec;
            } else {
                bytes.clear();
            }
        } else {
            ::close(fd);
        }
        why = file.error() == QFileDevice::NoError ? QStringLiteral("grew while it was read") : file.errorString();
    }
    if (version.m_state != Read && !missing) {
        version.m_state = Unreadable;
        version.m_problem = why;
        version.m_systemError = error;
    }
    if (problem)
        *problem = version.m_problem;
    return version;
}

FileVersion FileVersion::ofBytes(const QByteArray& bytes)
{
    FileVersion version;
    version.m_state = Read;
    version.m_hash = QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
    return version;
}

FileVersion::Problem FileVersion::problemOf(const QString& problem)
{
    if (problem.isEmpty())
        return NoProblem;
    if (problem == QLatin1String(kNotPlain))
        return NotPlainFile;
    return problem.startsWith(QLatin1String(kLarger)) ? TooLarge : OtherProblem;
}

bool FileVersion::unchangedSince(const QString& path, const FileVersion& known)
{
    if (known.m_state != Read || !known.m_settled)
        return false;
    // stat opens nothing: a pipe put there holds nobody.
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    const Status& was = known.m_status;
    return info.st_dev == was.device && info.st_ino == was.inode && info.st_size == was.size
        && sameTime(info.st_mtim, was.modified) && sameTime(info.st_ctim, was.changed);
}

bool isNewToLog(const QString& path, const FileVersion& version)
{
    static QMutex mutex;
    static QHash<QString, FileVersion> logged;
    QMutexLocker locker(&mutex);
    const auto it = logged.constFind(path);
    if (it != logged.constEnd() && *it == version)
        return false;
    logged.insert(path, version);
    return true;
}

bool openPlainFile(const QString& path, QFile& file, QString* problem)
{
    struct stat info {};
    QString why;
    bool missing = false;
    int error = 0;
    const int fd = openPlain(path, std::numeric_limits<qint64>::max(), info, why, missing, error);
    if (fd >= 0 && file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return true;
    if (fd >= 0) {
        why = file.errorString();
        ::close(fd);
    }
    if (problem)
        *problem = why;
    return false;
}

int openPlainDescriptor(const QString& path, QString* problem, qint64 largest)
{
    struct stat info {};
    QString why;
    bool missing = false;
    int error = 0;
    const int fd = openPlain(path, largest, info, why, missing, error);
    if (problem)
        *problem = fd < 0 && !missing ? why : QString();
    return fd;
}
