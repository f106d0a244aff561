// The operation log's handler in a process of its own, for the tests that
// look at what a whole run of it writes and says on standard error: it
// catches SIGXFSZ as the program's start does, installs the handler, sends
// each argument as a message (two threads
// taking turns), and exits 0. An argument starting with "+" is a step taken
// between two messages instead, in the working folder:
//   +fill:NAME    writes the file NAME until its file system is full (at
//                 most 16 MiB: a larger file system is not filled, and the
//                 probe exits 2)
//   +remove:NAME  removes the file NAME
//   +limit:BYTES  limits the files this process writes to the log file's
//                 present size plus BYTES (a write past it fails with "File
//                 too large" instead of ending the process)
//   +unlimit      lifts that limit
//   +many:TAG:COUNT:LENGTH:PAUSE
//                 sends COUNT messages "TAG <n> xx..." (n from 1, each
//                 LENGTH characters long) with PAUSE microseconds after each
// Each step is named on standard error before it is taken ("oplogprobe:
// +remove:filler"), so that what the handler says there can be placed
// between them. A step that cannot be taken is told there too, and the
// probe exits 2.

#include "app/filesizesignal.h"
#include "app/oplog.h"
#include "filesizelimit.h"

#include <QByteArray>
#include <QDebug>
#include <QList>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const qint64 kMostFilled = 16 * 1024 * 1024;

bool fail(const char* step, int error)
{
    std::fprintf(stderr, "oplogprobe: %s: %s\n", step, error ? std::strerror(error) : "not done");
    return false;
}

// Writes the file `name` until its file system has no room left.
bool fill(const char* name)
{
    const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail(name, errno);
    static const char zeros[4096] = {};
    qint64 filled = 0;
    int error = 0;
    while (filled <= kMostFilled) {
        const ssize_t count = ::write(fd, zeros, sizeof zeros);
        if (count > 0) {
            filled += count;
        } else if (count == 0 || errno != EINTR) {
            error = count < 0 ? errno : 0;
            break;
        }
    }
    ::close(fd);
    if (error == ENOSPC)
        return true;
    ::unlink(name);
    return fail(name, error);
}

// The limit of "+limit:", while it lasts.
std::optional<FileSizeLimit> g_limit;

bool limitFileSize(rlim_t extra)
{
    struct stat info {};
    const rlim_t size = ::stat("UsrOperateLog.txt", &info) == 0 ? rlim_t(info.st_size) : 0;
    g_limit.reset();
    g_limit.emplace(size + extra);
    return g_limit->isSet() || fail("file size limit", errno);
}

bool takeStep(const QByteArray& step)
{
    if (step.startsWith("+fill:"))
        return fill(step.mid(6).constData());
    if (step.startsWith("+remove:"))
        return ::unlink(step.mid(8).constData()) == 0 || fail(step.constData(), errno);
    if (step.startsWith("+limit:")) {
        bool ok = false;
        const qulonglong extra = step.mid(7).toULongLong(&ok);
        return ok ? limitFileSize(rlim_t(extra)) : fail(step.constData(), 0);
    }
    if (step == "+unlimit") {
        g_limit.reset();
        return true;
    }
    if (step.startsWith("+many:")) {
        const QList<QByteArray> parts = step.mid(6).split(':');
        bool counted = false;
        bool measured = false;
        bool paced = false;
        const int count = parts.value(1).toInt(&counted);
        const int length = parts.value(2).toInt(&measured);
        const int pause = parts.value(3).toInt(&paced);
        if (parts.size() != 4 || !counted || !measured || !paced)
            return fail(step.constData(), 0);
        for (int n = 1; n <= count; ++n) {
            QByteArray message = parts.at(0) + ' ' + QByteArray::number(n) + ' ';
            message.append(qMax(0, length - message.size()), 'x');
            qDebug("%s", message.constData());
            ::usleep(useconds_t(pause));
        }
        return true;
    }
    return fail(step.constData(), 0);
}

} // namespace

int main(int argc, char** argv)
{
    // As the program's start does.
    catchFileSizeSignal();
    qInstallMessageHandler(operateLogMessageHandler);
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '+') {
            std::fprintf(stderr, "oplogprobe: %s\n", argv[i]);
            std::fflush(stderr);
            if (!takeStep(argv[i]))
                return 2;
        } else if (i % 2 == 0) {
            QThread* other = QThread::create([message = argv[i]] { qDebug("%s", message); });
            other->start();
            other->wait();
            delete other;
        } else {
            qDebug("%s", argv[i]);
        }
    }
    return 0;
}
