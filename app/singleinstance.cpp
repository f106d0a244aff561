#include "app/singleinstance.h"

#include "app/textdictionary.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QThread>

#include <cerrno>
#include <limits>
#include <csignal>
#include <fcntl.h>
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

QString SingleInstanceGuard::markerPath(const QString& markerKey)
{
    return QDir(QDir::tempPath()).filePath(markerKey + QStringLiteral(".lock"));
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
        // Qt has looked at a readable holder already and kept the lock: it
        // runs, or runs elsewhere. Two exceptions, where it cannot run: the
        // process has ended (its file could not be removed, or another start
        // was removing it), or it is this process, which holds no lock.
        const bool here = host.isEmpty() || host == QSysInfo::machineHostName();
        if (here && (processGone(pid) || pid == QCoreApplication::applicationPid()))
            return Found::Unheld;
        return Found::Living;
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
