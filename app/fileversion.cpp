#include "app/fileversion.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_UNIX
// Opens the path for reading only when it is a plain file: without
// waiting (a pipe opened for reading waits for a writer), then checked on
// what was opened. -1 with `problem` set otherwise; `missing` tells a path
// with nothing at it.
int openPlainFile(const QString& path, QString& problem, bool& missing)
{
    missing = false;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        missing = errno == ENOENT || errno == ENOTDIR;
        problem = QString::fromLocal8Bit(std::strerror(errno));
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        problem = QStringLiteral("not a plain file");
        return -1;
    }
    return fd;
}
#endif

} // namespace

FileVersion FileVersion::of(const QString& path)
{
    return take(path, nullptr, nullptr);
}

FileVersion FileVersion::read(const QString& path, QByteArray& bytes, QString* problem)
{
    return take(path, &bytes, problem);
}

FileVersion FileVersion::take(const QString& path, QByteArray* bytes, QString* problem)
{
    if (bytes)
        bytes->clear();
    QString why;
    FileVersion version;
    QFile file;
#ifdef Q_OS_UNIX
    bool missing = false;
    const int fd = openPlainFile(path, why, missing);
    if (fd < 0) {
        if (!missing)
            version.m_state = Unreadable;
    } else if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        version.m_state = Unreadable;
        why = file.errorString();
    }
#else
    const QFileInfo info(path);
    if (info.exists()) {
        file.setFileName(path);
        if (!info.isFile()) {
            version.m_state = Unreadable;
            why = QStringLiteral("not a plain file");
        } else if (!file.open(QIODevice::ReadOnly)) {
            version.m_state = Unreadable;
            why = file.errorString();
        }
    }
#endif
    if (file.isOpen()) {
        QCryptographicHash hash(QCryptographicHash::Sha1);
        bool ok = true;
        if (bytes) {
            *bytes = file.readAll();
            ok = file.error() == QFileDevice::NoError;
            hash.addData(*bytes);
        } else {
            ok = hash.addData(&file);
        }
        if (ok) {
            version.m_state = Read;
            version.m_hash = hash.result();
        } else {
            version.m_state = Unreadable;
            why = file.errorString();
            if (bytes)
                bytes->clear();
        }
    }
    if (problem)
        *problem = version.m_state == Unreadable ? why : QString();
    return version;
}

FileVersion FileVersion::ofBytes(const QByteArray& bytes)
{
    FileVersion version;
    version.m_state = Read;
    version.m_hash = QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
    return version;
}
