#include "app/oplog.h"

#include <QDateTime>
#include <QFile>
#include <QString>
#include <QTextCodec>
#include <QTextStream>

#include <mutex>

namespace {

// Set while this thread is inside the handler: a message raised from within
// (for example by the file or the text stream) is dropped instead of waiting
// on the mutex this thread already holds.
thread_local bool t_inHandler = false;

std::mutex& logMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

void operateLogMessageHandler(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    if (t_inHandler)
        return;
    t_inHandler = true;
    {
        std::lock_guard<std::mutex> locker(logMutex());

        QString text = message;
        if (QTextCodec* codec = QTextCodec::codecForLocale())
            text = codec->toUnicode(codec->fromUnicode(message));

        const QString time = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss ddd"));
        // One pass over the pattern, so placeholders inside the message stay as they are.
        const QString line = QStringLiteral("Message:%1 File:%2  Line:%3  Function:%4  DateTime:%5")
                                 .arg(text, QString::fromUtf8(context.file), QString::number(context.line),
                                      QString::fromUtf8(context.function), time);

        QFile file(QStringLiteral("UsrOperateLog.txt"));
        if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            QTextStream stream(&file);
            stream << line << "\r\n";
            stream.flush();
            file.close();
        }
    }
    t_inHandler = false;
}
