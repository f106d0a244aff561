#include "app/fileversion.h"

#include <QCryptographicHash>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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

} // namespace

FileVersion FileVersion::of(const QString& path)
{
    QByteArray bytes;
    return read(path, bytes);
}

FileVersion FileVersion::read(const QString& path, QByteArray& bytes, QString* problem)
{
    bytes.clear();
    QString why;
    bool missing = false;
    FileVersion version;
    const int fd = openPlainFile(path, why, missing);
    if (fd >= 0) {
        QFile file;
        if (file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            bytes = file.readAll();
            if (file.error() == QFileDevice::NoError)
                version = ofBytes(bytes);
            else
                bytes.clear();
        } else {
            ::close(fd);
        }
        why = file.errorString();
    }
    if (version.m_state != Read && !missing)
        version.m_state = Unreadable;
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
