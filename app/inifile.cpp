#include "app/inifile.h"

#include "app/iniedit.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Kept {
    QMutex mutex;
    QHash<QString, IniFile::Reading> readings;
    // One change at a time.
    QMutex changeMutex;
};

Kept& kept()
{
    static Kept k;
    return k;
}

// The paths the program reads are few; a run that reads many (tests) keeps
// the latest.
constexpr int kMostKept = 256;

QString systemWords(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

// Where `path` leads: symbolic links followed, the last one whether or not
// anything is at its end. Empty, with `problem` and `error` set, when a
// link cannot be read or links lead round.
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

bool unnamedFilesKnown()
{
    static const bool known = QFileInfo(QStringLiteral("/proc/self/fd")).isDir();
    return known;
}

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

// Puts `bytes` at `target` as a whole: a new file (`replaced` null: the
// process's mask applies) is linked in under its name, which fails when
// something came there meanwhile; an existing one (`replaced`: its
// status) is replaced by a rename. False with the system's error number.
bool putFile(const QString& target, const QByteArray& bytes, const struct stat* replaced, int& error)
{
    const mode_t mode = replaced ? mode_t(replaced->st_mode & 07777) : 0666;
    const QByteArray folder = encoded(QFileInfo(target).absolutePath());
    int fd = -1;
    if (unnamedFilesKnown()) {
        fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        // A file system without unnamed files: a named one below.
        if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            error = errno;
            return false;
        }
    }
    const bool unnamed = fd >= 0;
    QString hidden;
    if (!unnamed) {
        hidden = madeUnderHiddenName(target, [&](const QByteArray& name) {
            fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
            return fd >= 0;
        });
        if (hidden.isEmpty()) {
            error = errno;
            return false;
        }
    }
    auto failed = [&](int cause) {
        error = cause;
        ::close(fd);
        if (!hidden.isEmpty())
            ::unlink(encoded(hidden).constData());
        return false;
    };
    if (replaced && !takeOwnerAndRights(fd, target, *replaced))
        return failed(errno);
    if (!writeAll(fd, bytes))
        return failed(errno);
    if (unnamed) {
        const QByteArray self = QByteArray("/proc/self/fd/") + QByteArray::number(fd);
        if (!replaced) {
            if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, encoded(target).constData(), AT_SYMLINK_FOLLOW) != 0)
                return failed(errno);
            ::close(fd);
            return true;
        }
        hidden = madeUnderHiddenName(target, [&](const QByteArray& name) {
            return ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0;
        });
        if (hidden.isEmpty())
            return failed(errno);
    }
    if (std::rename(encoded(hidden).constData(), encoded(target).constData()) != 0)
        return failed(errno);
    ::close(fd);
    return true;
}

bool isAsciiLetterOrDigit(QChar c)
{
    return c.unicode() < 0x80 && std::isalnum(c.unicode());
}

bool isLowerHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
}

// Whether `entry` is a name a change of `file` leaves, or left in earlier
// versions of the program: ".<file>.<8 hex digits>", alone or followed by
// ".lock" or by "." and six letters or digits.
bool isLeftoverOf(const QString& entry, const QString& file)
{
    const int head = file.size() + 2;
    if (entry.size() < head + 8 || entry.at(0) != QLatin1Char('.') || entry.at(head - 1) != QLatin1Char('.')
        || entry.midRef(1, file.size()) != file)
        return false;
    const QStringRef digits = entry.midRef(head, 8);
    const QStringRef suffix = entry.midRef(head + 8);
    if (!std::all_of(digits.cbegin(), digits.cend(), isLowerHexDigit))
        return false;
    if (suffix.isEmpty() || suffix == QLatin1String(".lock"))
        return true;
    return suffix.size() == 7 && suffix.at(0) == QLatin1Char('.')
        && std::all_of(suffix.cbegin() + 1, suffix.cend(), isAsciiLetterOrDigit);
}

// Logs a change that was not made (a missing file is no news) and says
// why to the caller.
bool refused(IniFile::Refusal* refusal, IniFile::Refusal::Stage stage, const QString& path, const QString& why,
             int error = 0)
{
    if (stage != IniFile::Refusal::Missing)
        qWarning().noquote() << QStringLiteral("--->%1 not changed (%2)").arg(path, why);
    if (refusal)
        *refusal = {stage, path, why, error};
    return false;
}

} // namespace

namespace IniFile {

Reading read(const QString& path)
{
    Kept& k = kept();
    {
        QMutexLocker locker(&k.mutex);
        const auto it = k.readings.constFind(path);
        if (it != k.readings.constEnd() && FileVersion::unchangedSince(path, it->version)) {
            Reading same = *it;
            same.newVersion = false;
            return same;
        }
    }
    QByteArray bytes;
    Reading reading;
    reading.version = FileVersion::read(path, bytes, &reading.problem);
    QMutexLocker locker(&k.mutex);
    const auto it = k.readings.constFind(path);
    const bool known = it != k.readings.constEnd() && it->version == reading.version;
    reading.newVersion = !known;
    if (known)
        reading.values = it->values;
    else if (reading.version.state() == FileVersion::Read)
        reading.values = IniText::parse(bytes);
    if (k.readings.size() >= kMostKept && !k.readings.contains(path))
        k.readings.clear();
    // The latest version of the same bytes: its status is the one to compare.
    k.readings.insert(path, reading);
    return reading;
}

Reading readLogged(const QString& path)
{
    const Reading reading = read(path);
    if (reading.newVersion && !reading.problem.isEmpty())
        qWarning().noquote() << QStringLiteral("--->%1 not read (%2)").arg(path, reading.problem);
    return reading;
}

} // namespace IniFile

namespace {

// A change of the file at `path` to the bytes `newBytes` makes of its
// present bytes (empty for a new file), by the rules of IniFile::change.
bool changeTo(const QString& path, IniFile::Mode mode, const std::function<QByteArray(const QByteArray&)>& newBytes,
              IniFile::Refusal* refusal)
{
    using IniFile::Mode;
    using IniFile::Refusal;
    if (refusal)
        *refusal = Refusal();
    QMutexLocker locker(&kept().changeMutex);
    // A link is followed: the file it leads to is changed or made.
    QString problem;
    int error = 0;
    const QString target = linkTarget(path, problem, error);
    // Links that cannot be followed are something there, which Create
    // leaves as it is.
    if (target.isEmpty())
        return mode == Mode::Create ? false : refused(refusal, Refusal::NotRead, path, problem, error);
    struct stat status {};
    const bool something = ::lstat(encoded(target).constData(), &status) == 0;
    if (mode == Mode::Create && something)
        return false;
    QByteArray bytes;
    const FileVersion version = FileVersion::read(target, bytes, &problem);
    if (version.state() == FileVersion::Unreadable)
        return refused(refusal, Refusal::NotRead, path, problem, version.systemError());
    if (mode == Mode::ChangeExisting && !version.exists())
        return refused(refusal, Refusal::Missing, path, QStringLiteral("no such file"), ENOENT);

    const QByteArray changed = newBytes(bytes);
    if (version.exists() && changed == bytes)
        return true;
    // A file the running account may not write keeps its bytes, though its
    // folder would let a new version take its place.
    if (version.exists() && ::faccessat(AT_FDCWD, encoded(target).constData(), W_OK, AT_EACCESS) != 0) {
        error = errno;
        return refused(refusal, Refusal::NotWritten, path, systemWords(error), error);
    }
    // The owner and rights of the file read (a plain file, so lstat saw it).
    if (!putFile(target, changed, version.exists() ? &status : nullptr, error))
        return refused(refusal, Refusal::NotWritten, path, systemWords(error), error);
    return true;
}

} // namespace

namespace IniFile {

bool change(const QString& path, Mode mode, const std::function<void(IniEdit&)>& edit, Refusal* refusal)
{
    return changeTo(
        path, mode,
        [&edit](const QByteArray& bytes) {
            IniEdit text(bytes);
            edit(text);
            return text.text();
        },
        refusal);
}

bool put(const QString& path, const QByteArray& bytes, Refusal* refusal)
{
    return changeTo(
        path, Mode::CreateOrChange, [&bytes](const QByteArray&) { return bytes; }, refusal);
}

void removeLeftovers(const QStringList& paths)
{
    QMutexLocker locker(&kept().changeMutex);
    // The names of the files by their folder: each folder is listed once.
    QMap<QString, QStringList> names;
    for (const QString& path : paths) {
        QString problem;
        int error = 0;
        const QFileInfo target(linkTarget(path, problem, error));
        if (!target.fileName().isEmpty())
            names[target.absolutePath()] << target.fileName();
    }
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        DIR* folder = ::opendir(encoded(it.key()).constData());
        if (!folder)
            continue;
        while (const dirent* entry = ::readdir(folder)) {
            if (entry->d_name[0] != '.')
                continue;
            const QString name = QFile::decodeName(entry->d_name);
            if (std::none_of(it.value().cbegin(), it.value().cend(),
                             [&](const QString& file) { return isLeftoverOf(name, file); }))
                continue;
            const QByteArray file = encoded(it.key() + QLatin1Char('/') + name);
            struct stat info {};
            if (::lstat(file.constData(), &info) == 0 && S_ISREG(info.st_mode) && ::unlink(file.constData()) == 0)
                qDebug().noquote() << QStringLiteral("--->%1 removed (left by a change that did not end)")
                                          .arg(QString::fromLocal8Bit(file));
        }
        ::closedir(folder);
    }
}

} // namespace IniFile
