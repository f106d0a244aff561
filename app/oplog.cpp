#include "app/oplog.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QTextCodec>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const kLogName = "UsrOperateLog.txt";

// Set while this thread is inside the handler: a message raised from within
// (for example by the codec) is dropped instead of waiting on the mutex this
// thread already holds.
thread_local bool t_inHandler = false;

// Set once standard error was told that the log file is not written, and
// cleared when a message is written again: each stretch of messages that
// cannot be written is told once. Under the mutex.
bool g_toldNoLog = false;

std::mutex& logMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Opens the log file for appending, made when missing, only when it is a
// plain file (or a link to one): without waiting (a named pipe opened for
// writing waits for a reader), then checked on what was opened. -1 with
// `problem` set otherwise.
int openLogFile(QByteArray& problem)
{
    const int fd = ::open(kLogName, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        const int error = errno;
        // A pipe without a reader, a folder: the status says what it is,
        // without opening it.
        struct stat info {};
        problem = ::stat(kLogName, &info) == 0 && !S_ISREG(info.st_mode) ? QByteArray("not a plain file")
                                                                        : QByteArray(std::strerror(error));
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        problem = "not a plain file";
        return -1;
    }
    return fd;
}

// How long a line waits for another program's line to go in first.
constexpr int kLockWaitMs = 250;

// Takes the log file's lock (flock, the file's own), which every copy of
// the program takes for the time of one line, so that no other copy appends
// between a line's size check, its write and its cut. Waits while another
// copy holds it, at most kLockWaitMs: one that holds it longer is stopped
// (a debugger), and the line then goes in without the lock. A file system
// without such locks gives none either.
void lockLogFile(int fd)
{
    for (int waited = 0;; ++waited) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK || waited >= kLockWaitMs)
            return;
        ::usleep(1000);
    }
}

// Appends all of `bytes` to the log file open as `fd`, going on after a
// write cut short (by a signal, or by less room than asked for). A line
// never stays in part: when a write fails after part of the line went in,
// the file is cut back to its size before the line, but only when it grew
// by exactly that part (a file that grew by more was appended to by another
// writer meanwhile, whose text a cut would take too). Under the file's lock
// no other copy of the program appends meanwhile, so its size before the
// line is the line's place. False with `problem` set (the system's words
// for the cause) when the line is not written.
bool appendLine(int fd, const QByteArray& bytes, QByteArray& problem)
{
    // Given back when the file is closed.
    lockLogFile(fd);
    struct stat before {};
    const bool sized = ::fstat(fd, &before) == 0;
    qint64 written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (count > 0) {
            written += count;
            continue;
        }
        const int error = errno;
        if (count < 0 && error == EINTR)
            continue;
        problem = count < 0 ? QByteArray(std::strerror(error)) : QByteArray("nothing written");
        struct stat after {};
        if (written > 0 && sized && ::fstat(fd, &after) == 0 && after.st_size == before.st_size + written) {
            while (::ftruncate(fd, before.st_size) != 0 && errno == EINTR) {
            }
        }
        return false;
    }
    return true;
}

// Says on standard error, once for a stretch of messages that cannot be
// written, that the log file is not written and why.
void tellNoLogFile(const QByteArray& problem)
{
    if (g_toldNoLog)
        return;
    g_toldNoLog = true;
    char folder[PATH_MAX];
    const char* where = ::getcwd(folder, sizeof folder) ? folder : ".";
    std::fprintf(stderr, "%s/%s not written (%s): messages are not logged to a file\n", where, kLogName,
                 problem.constData());
    std::fflush(stderr);
}

} // namespace

void operateLogMessageHandler(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    if (t_inHandler)
        return;
    t_inHandler = true;
    {
        std::lock_guard<std::mutex> locker(logMutex());

        QByteArray problem;
        bool written = false;
        const int fd = openLogFile(problem);
        if (fd >= 0) {
            const QString time = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss ddd"));
            // One pass over the pattern, so placeholders inside the message stay as they are.
            const QString line = QStringLiteral("Message:%1 File:%2  Line:%3  Function:%4  DateTime:%5\r\n")
                                     .arg(message, QString::fromUtf8(context.file), QString::number(context.line),
                                          QString::fromUtf8(context.function), time);
            QTextCodec* codec = QTextCodec::codecForLocale();
            const QByteArray bytes = codec ? codec->fromUnicode(line) : line.toLocal8Bit();

            written = appendLine(fd, bytes, problem);
            // Some file systems report a failed write only when the file is
            // closed; on Linux the descriptor is gone even then.
            if (::close(fd) != 0 && errno != EINTR && written) {
                problem = QByteArray(std::strerror(errno));
                written = false;
            }
        }
        if (written)
            g_toldNoLog = false;
        else
            tellNoLogFile(problem);
    }
    t_inHandler = false;
}
