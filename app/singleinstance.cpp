#include "app/singleinstance.h"

#include "app/textdictionary.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <climits>
#include <limits>
#include <csignal>
#include <fcntl.h>
#include <paths.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

SingleInstanceGuard* g_current = nullptr;

constexpr int kRetryPauseMs = 50;
// Beyond the grace, for holders that are being taken over by another start.
constexpr int kExtraWaitMs = 2000;

// Closes a descriptor at the end of a scope.
struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

bool processGone(qint64 pid)
{
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return true;
    return ::kill(static_cast<pid_t>(pid), 0) == -1 && errno == ESRCH;
}

// Who the process named by a lock file is.
enum class Holder {
    Gone,     // no such process, or one that has ended (a zombie)
    Instance, // an instance of the program, or a process that cannot be told
    Other     // another program, which took the id over
};

// At most `limit` bytes of a small file (such as one of /proc).
QByteArray readSmallFile(const QByteArray& path, int limit = 4096)
{
    Descriptor file;
    file.fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (file.fd < 0)
        return QByteArray();
    QByteArray text(limit, Qt::Uninitialized);
    int filled = 0;
    while (filled < limit) {
        const ssize_t n = ::read(file.fd, text.data() + filled, static_cast<size_t>(limit - filled));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        filled += static_cast<int>(n);
    }
    text.truncate(filled);
    return text;
}

// The file name of the process's executable; empty where this account may
// not read it.
QString executableName(const QByteArray& process)
{
    char target[PATH_MAX];
    const ssize_t n = ::readlink((process + "/exe").constData(), target, sizeof target - 1);
    if (n <= 0)
        return QString();
    QByteArray path(target, static_cast<int>(n));
    const QByteArray deleted = " (deleted)";
    if (path.endsWith(deleted))
        path.chop(deleted.size());
    return QFileInfo(QFile::decodeName(path)).fileName();
}

// Whether the process with the id still runs and is the program whose
// executable's file name is `program`. The executable tells where it can
// be read (the same account, or root); elsewhere the file name of the first
// argument or the command name (which the system cuts to 15 bytes) tells.
Holder holderOf(qint64 pid, const QString& program)
{
    if (processGone(pid))
        return Holder::Gone;
#ifdef Q_OS_LINUX
    // Without the process file system nothing can be told: a living
    // process counts as an instance.
    if (::access("/proc/self/exe", F_OK) != 0)
        return Holder::Instance;
    const QByteArray process = "/proc/" + QByteArray::number(pid);
    const QByteArray stat = readSmallFile(process + "/stat");
    const int nameEnd = stat.lastIndexOf(')');
    if (nameEnd >= 0 && nameEnd + 2 < stat.size() && (stat.at(nameEnd + 2) == 'Z' || stat.at(nameEnd + 2) == 'X'))
        return Holder::Gone;
    const QString executable = executableName(process);
    if (!executable.isEmpty())
        return executable == program ? Holder::Instance : Holder::Other;
    const QByteArray arguments = readSmallFile(process + "/cmdline");
    const QByteArray first = arguments.left(arguments.indexOf('\0'));
    if (!first.isEmpty() && QFileInfo(QFile::decodeName(first)).fileName() == program)
        return Holder::Instance;
    const QByteArray command = readSmallFile(process + "/comm").trimmed();
    if (!command.isEmpty() && command == program.toUtf8().left(15))
        return Holder::Instance;
    // Another program, or one this account may not look at: only the lock
    // that it would keep on the file can tell now (see removeUnheld()).
    return Holder::Other;
#else
    Q_UNUSED(program)
    return Holder::Instance;
#endif
}

// Something other than a plain file lies at the path (no instance makes
// one; Qt would read through a link, or wait on a pipe for ever).
bool oddPlace(const QString& path)
{
    struct stat place {};
    return ::lstat(QFile::encodeName(path).constData(), &place) == 0 && !S_ISREG(place.st_mode);
}

} // namespace

SingleInstanceGuard::SingleInstanceGuard(const QString& markerKey)
    : m_path(markerPath(markerKey)), m_marker(m_path)
{
    // Only a holder that cannot be running makes a lock stale, never its age.
    m_marker.setStaleLockTime(0);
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
    QElapsedTimer clock;
    clock.start();
    auto waitMore = [this, &clock] {
        if (clock.elapsed() >= m_graceMs + kExtraWaitMs)
            return false;
        QThread::msleep(kRetryPauseMs);
        return true;
    };
    for (;;) {
        // Qt takes over a lock whose holder it can read and finds gone.
        const bool odd = oddPlace(m_path);
        if (!odd && m_marker.tryLock(0))
            return Result::Passed;
        if (!odd && m_marker.error() != QLockFile::LockFailedError)
            return Result::StaleNotDetachable;
        switch (odd ? Found::Unheld : inspect()) {
        case Found::Gone:
            if (!waitMore())
                return Result::AlreadyRunning;
            continue;
        case Found::Living:
            return Result::AlreadyRunning;
        case Found::Starting:
            // An instance is writing its lock right now, or was: by the end
            // of the grace its file is readable and locked, or stale.
            if (!waitMore())
                return Result::AlreadyRunning;
            continue;
        case Found::Uninspectable:
            return Result::NotTakenOver;
        case Found::Unheld:
            break;
        }
        switch (removeUnheld()) {
        case Removal::Removed:
        case Removal::Gone:
            if (clock.elapsed() >= m_graceMs + kExtraWaitMs)
                return Result::AlreadyRunning;
            continue;
        case Removal::Held:
            return Result::AlreadyRunning;
        case Removal::Busy:
            if (!waitMore())
                return Result::AlreadyRunning;
            continue;
        case Removal::NotRemovable:
            return Result::NotTakenOver;
        }
    }
}

SingleInstanceGuard::Found SingleInstanceGuard::inspect() const
{
    const QByteArray name = QFile::encodeName(m_path);
    struct stat place {};
    if (::lstat(name.constData(), &place) != 0)
        return errno == ENOENT ? Found::Gone : Found::Uninspectable;
    // No instance makes anything but a plain file there.
    if (!S_ISREG(place.st_mode))
        return Found::Unheld;

    qint64 pid = 0;
    QString host;
    QString application;
    if (m_marker.getLockInfo(&pid, &host, &application)) {
        // A readable holder. Qt keeps the lock while the process runs under
        // the name the file records, and whenever the file names another
        // host (a renamed machine, a host line cut short). Only a living
        // instance of the program counts here, on any host: the id is looked
        // up on this one, where the file lies. This very process holds no
        // lock (an id used again after a power loss). The holder's lock on
        // the file has the last word before removal.
        if (pid == QCoreApplication::applicationPid())
            return Found::Unheld;
        QString program = QFileInfo(application).fileName();
        if (program.isEmpty())
            program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        return holderOf(pid, program) == Holder::Instance ? Found::Living : Found::Unheld;
    }
    if (QFileInfo::exists(m_path) && !QFileInfo(m_path).isReadable())
        return Found::Uninspectable;
    // Empty or not a holder's text. A starting instance makes its file
    // empty, locks it and then writes it: a young one is being written.
    const qint64 age = QFileInfo(m_path).lastModified().msecsTo(QDateTime::currentDateTime());
    if (qAbs(age) < m_graceMs)
        return Found::Starting;
    return Found::Unheld;
}

SingleInstanceGuard::Removal SingleInstanceGuard::removeUnheld() const
{
    // One remover at a time, the same one Qt's own take-over waits for.
    QLockFile removing(m_path + QStringLiteral(".rmlock"));
    if (!removing.tryLock(0))
        return removing.error() == QLockFile::LockFailedError ? Removal::Busy : Removal::NotRemovable;

    const QByteArray name = QFile::encodeName(m_path);
    struct stat place {};
    if (::lstat(name.constData(), &place) != 0)
        return errno == ENOENT ? Removal::Gone : Removal::NotRemovable;
    if (S_ISREG(place.st_mode)) {
        Descriptor file;
        file.fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (file.fd < 0)
            return errno == ENOENT ? Removal::Gone : Removal::NotRemovable;
        // A holder keeps its lock file locked for its whole run.
        if (::flock(file.fd, LOCK_EX | LOCK_NB) != 0)
            return errno == EWOULDBLOCK ? Removal::Held : Removal::NotRemovable;
        struct stat opened {};
        if (::fstat(file.fd, &opened) != 0)
            return Removal::NotRemovable;
        // Only the file found unlocked goes: another start may have
        // replaced it meanwhile.
        if (::lstat(name.constData(), &place) != 0)
            return errno == ENOENT ? Removal::Gone : Removal::NotRemovable;
        if (place.st_dev != opened.st_dev || place.st_ino != opened.st_ino)
            return Removal::Gone;
        if (::unlink(name.constData()) != 0)
            return errno == ENOENT ? Removal::Gone : Removal::NotRemovable;
        return Removal::Removed;
    }
    if (::unlink(name.constData()) != 0)
        return errno == ENOENT ? Removal::Gone : Removal::NotRemovable;
    return Removal::Removed;
}

void SingleInstanceGuard::releaseMarker()
{
    if (m_marker.isLocked())
        m_marker.unlock();
}
