#include "app/wholefile.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

QString systemWords(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

// A hidden name beside `target` for its next version: ".<name>.<8 hex>".
QString hiddenName(const QString& target)
{
    const QFileInfo info(target);
    return QStringLiteral("%1/.%2.%3")
        .arg(info.absolutePath(), info.fileName())
        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

// Makes something under a free hidden name beside `target`: `make` is
// tried with new names while the name it was given was taken (EEXIST).
// The name made, or empty with errno saying why.
template <typename Make>
QString madeUnderHiddenName(const QString& target, Make make)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString name = hiddenName(target);
        if (make(encoded(name)))
            return name;
        if (errno != EEXIST)
            return {};
    }
    return {};
}

bool isLowerHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
}

bool unnamedFilesKnown()
{
    static const bool known = QFileInfo(QStringLiteral("/proc/self/fd")).isDir();
    return known;
}

// Every byte written, each short write followed by the rest: the write
// that cannot go on says why (a file that does not fit fails there, after
// its first part went in).
bool writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = EIO;
            return false;
        }
        data += written;
        left -= written;
    }
    return ::fdatasync(fd) == 0;
}

// Gives the new version of a file the owner and group of the file it
// replaces, where the system lets this account set them (root: always;
// another account: a group it belongs to), then that file's access rights
// (after the owner: a change of owner clears the set-id bits).
bool takeOwnerAndRights(int fd, const QString& target, const struct stat& replaced)
{
    struct stat made {};
    if (::fstat(fd, &made) != 0)
        return false;
    if (made.st_uid != replaced.st_uid || made.st_gid != replaced.st_gid) {
        if (::fchown(fd, replaced.st_uid, replaced.st_gid) != 0) {
            const int error = errno;
            const bool groupKept = made.st_gid == replaced.st_gid || ::fchown(fd, uid_t(-1), replaced.st_gid) == 0;
            qDebug().noquote() << QStringLiteral("--->%1 changed under this account's name, %2 (%3)")
                                      .arg(target, groupKept ? QStringLiteral("its group kept")
                                                             : QStringLiteral("its owner and group not kept"),
                                           systemWords(error));
        }
    }
    return ::fchmod(fd, replaced.st_mode & 07777) == 0;
}

WholeFile::Result refusedWith(WholeFile::Result::Outcome outcome, const QString& problem, int error = 0)
{
    WholeFile::Result result;
    result.outcome = outcome;
    result.problem = problem;
    result.systemError = error;
    return result;
}

} // namespace

namespace WholeFile {

QString linkTarget(const QString& path, QString& problem, int& error)
{
    QString current = QFileInfo(path).absoluteFilePath();
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info {};
        if (::lstat(encoded(current).constData(), &info) != 0 || !S_ISLNK(info.st_mode))
            return current;
        QByteArray to(PATH_MAX, '\0');
        const ssize_t length = ::readlink(encoded(current).constData(), to.data(), size_t(to.size()));
        if (length < 0 || length >= to.size()) {
            error = length < 0 ? errno : ENAMETOOLONG;
            problem = systemWords(error);
            return {};
        }
        to.truncate(int(length));
        const QString next = QFile::decodeName(to);
        // Left as the link names it: the system resolves "..", links among them.
        current = next.startsWith(QLatin1Char('/')) ? next
                                                    : QFileInfo(current).absolutePath() + QLatin1Char('/') + next;
    }
    error = ELOOP;
    problem = systemWords(error);
    return {};
}

bool Draft::open(const QString& target, const struct stat* replaced, int& error)
{
    discard();
    m_target = target;
    m_replaces = replaced != nullptr;
    const mode_t mode = replaced ? mode_t(replaced->st_mode & 07777) : 0666;
    const QByteArray folder = encoded(QFileInfo(target).absolutePath());
    if (unnamedFilesKnown()) {
        m_fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        // A file system without unnamed files: a named one below.
        if (m_fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            error = errno;
            return false;
        }
    }
    m_unnamed = m_fd >= 0;
    if (!m_unnamed) {
        m_hidden = madeUnderHiddenName(target, [&](const QByteArray& name) {
            m_fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
            return m_fd >= 0;
        });
        if (m_hidden.isEmpty()) {
            error = errno;
            return false;
        }
    }
    // Held until the version is in place or given up: a version under its
    // hidden name that nobody holds is a leftover (removeLeftVersions).
    ::flock(m_fd, LOCK_EX | LOCK_NB);
    if (replaced && !takeOwnerAndRights(m_fd, target, *replaced)) {
        error = errno;
        discard();
        return false;
    }
    return true;
}

bool Draft::write(const QByteArray& bytes, int& error)
{
    if (m_fd < 0) {
        error = EBADF;
        return false;
    }
    if (writeAll(m_fd, bytes))
        return true;
    error = errno;
    discard();
    return false;
}

bool Draft::commit(int& error)
{
    if (m_fd < 0) {
        error = EBADF;
        return false;
    }
    auto failed = [&](int cause) {
        error = cause;
        discard();
        return false;
    };
    if (m_unnamed) {
        const QByteArray self = QByteArray("/proc/self/fd/") + QByteArray::number(m_fd);
        if (!m_replaces) {
            if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, encoded(m_target).constData(), AT_SYMLINK_FOLLOW) != 0)
                return failed(errno);
            ::close(m_fd);
            m_fd = -1;
            return true;
        }
        m_hidden = madeUnderHiddenName(m_target, [&](const QByteArray& name) {
            return ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0;
        });
        if (m_hidden.isEmpty())
            return failed(errno);
    }
    if (std::rename(encoded(m_hidden).constData(), encoded(m_target).constData()) != 0)
        return failed(errno);
    m_hidden.clear();
    ::close(m_fd);
    m_fd = -1;
    return true;
}

void Draft::discard()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_hidden.isEmpty())
        ::unlink(encoded(m_hidden).constData());
    m_hidden.clear();
}

bool accountMayWrite(const QString& target, int& error)
{
    if (::faccessat(AT_FDCWD, encoded(target).constData(), W_OK, AT_EACCESS) == 0)
        return true;
    error = errno;
    return false;
}

bool isHiddenVersionOf(const QString& entry, const QString& file)
{
    if (entry.size() != file.size() + 10 || entry.at(0) != QLatin1Char('.')
        || entry.at(file.size() + 1) != QLatin1Char('.') || entry.midRef(1, file.size()) != file)
        return false;
    const QStringRef digits = entry.midRef(file.size() + 2);
    return std::all_of(digits.cbegin(), digits.cend(), isLowerHexDigit);
}

void removeLeftVersions(const QString& target)
{
    const QFileInfo info(target);
    const QString file = info.fileName();
    DIR* folder = ::opendir(encoded(info.absolutePath()).constData());
    if (!folder)
        return;
    const int folderFd = ::dirfd(folder);
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] != '.' || !isHiddenVersionOf(QFile::decodeName(entry->d_name), file))
            continue;
        const int fd = ::openat(folderFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat status {};
        // Nobody holds it: its writer ended before it was in place. Its
        // name cannot be taken by another meanwhile: it is still there.
        if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0
            && ::unlinkat(folderFd, entry->d_name, 0) == 0)
            qDebug().noquote() << QStringLiteral("--->%1/%2 removed (left by a write that did not end)")
                                      .arg(info.absolutePath(), QFile::decodeName(entry->d_name));
        ::close(fd);
    }
    ::closedir(folder);
}

Result write(const QString& path, const QByteArray& bytes)
{
    if (path.isEmpty())
        return refusedWith(Result::NotOpened, QStringLiteral("no file name"));
    QString problem;
    int error = 0;
    const QString target = linkTarget(path, problem, error);
    if (target.isEmpty())
        return refusedWith(Result::NotOpened, problem, error);
    struct stat status {};
    const bool exists = ::lstat(encoded(target).constData(), &status) == 0;
    if (!exists && errno != ENOENT) {
        error = errno;
        return refusedWith(Result::NotOpened, systemWords(error), error);
    }
    if (exists && !S_ISREG(status.st_mode))
        return refusedWith(Result::NotOpened, QStringLiteral("not a plain file"));
    if (exists && !accountMayWrite(target, error))
        return refusedWith(Result::NotOpened, systemWords(error), error);
    removeLeftVersions(target);
    Draft draft;
    if (!draft.open(target, exists ? &status : nullptr, error))
        return refusedWith(Result::NotOpened, systemWords(error), error);
    if (!draft.write(bytes, error) || !draft.commit(error))
        return refusedWith(Result::NotWritten, systemWords(error), error);
    return Result{Result::Written, QString(), 0};
}

} // namespace WholeFile
