#include "app/oplog.h"

#include <QDateTime>
#include <QFile>
#include <QString>
#include <QTextCodec>
#include <QTextStream>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const kLogName = "UsrOperateLog.txt";

// Set while this thread is inside the handler: a message raised from within
// (for example by the file or the text stream) is dropped instead of waiting
// on the mutex this thread already holds.
thread_local bool t_inHandler = false;

// Set once standard error was told that the log file is not written; under
// the mutex.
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

// Says on standard error, the first time only, that the log file is not
// written and why.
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
        const int fd = openLogFile(problem);
        if (fd < 0) {
            tellNoLogFile(problem);
        } else {
            QString text = message;
            if (QTextCodec* codec = QTextCodec::codecForLocale())
                text = codec->toUnicode(codec->fromUnicode(message));

            const QString time = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss ddd"));
            // One pass over the pattern, so placeholders inside the message stay as they are.
            const QString line = QStringLiteral("Message:%1 File:%2  Line:%3  Function:%4  DateTime:%5")
                                     .arg(text, QString::fromUtf8(context.file), QString::number(context.line),
                                          QString::fromUtf8(context.function), time);

            QFile file;
            if (file.open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
                QTextStream stream(&file);
                stream << line << "\r\n";
                stream.flush();
                file.close();
            } else {
                ::close(fd);
            }
        }
    }
    t_inHandler = false;
}
