#pragma once

// A file the running account may not write while an UnwritableFile lives,
// as its user makes it read-only: without the write rights when the test
// runs under an account, and with the immutable flag (chattr +i) as root,
// whom rights do not stop. Both are given back at the end. isSet() is false
// where neither can be had (a file system without the flag).

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

class UnwritableFile
{
public:
    explicit UnwritableFile(const QString& path) : m_path(QFile::encodeName(path))
    {
        struct stat info {};
        if (::stat(m_path.constData(), &info) != 0)
            return;
        m_mode = info.st_mode & 07777;
        if (::geteuid() != 0) {
            m_set = ::chmod(m_path.constData(), m_mode & ~mode_t(0222)) == 0;
            return;
        }
        m_immutable = setImmutable(true);
        m_set = m_immutable;
    }
    ~UnwritableFile()
    {
        if (m_immutable)
            setImmutable(false);
        else if (m_set)
            ::chmod(m_path.constData(), m_mode);
    }
    UnwritableFile(const UnwritableFile&) = delete;
    UnwritableFile& operator=(const UnwritableFile&) = delete;

    bool isSet() const { return m_set; }

private:
    bool setImmutable(bool on) const
    {
        const int fd = ::open(m_path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    QByteArray m_path;
    mode_t m_mode = 0;
    bool m_set = false;
    bool m_immutable = false;
};
