#pragma once

// The serial UPS simulator (tools/upssim) as a child of the test: it serves
// on a pseudo-terminal of its own, reached through a symbolic link, takes
// commands on its control socket and logs every request and reply. It stops
// by itself when the test process ends.

#include "testsupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QLocalSocket>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>

class UpsSimulator
{
public:
    // One line of the request log.
    struct LogLine {
        double time = 0;     // seconds (Unix time)
        QString direction;   // "RX", "TX" or "EV"
        QString framing;     // "RTU", "ASCII" or "RAW"
        QString frame;       // hexadecimal (RTU) or the text (ASCII)
        QMap<QString, QString> fields; // slave, fc, start, count, reg, value, baud, fault
        QString text;        // the whole line
        int field(const QString& key) const { return fields.value(key, QStringLiteral("-1")).toInt(); }
    };

    // Files go to `folder`: "ups" (link to the pseudo-terminal), "ups.ready",
    // "ups.ctl" and "ups.log".
    explicit UpsSimulator(const QString& folder) : m_folder(folder) {}
    ~UpsSimulator() { stop(); }

    QString linkPath() const { return m_folder + QStringLiteral("/ups"); }
    QString controlPath() const { return m_folder + QStringLiteral("/ups.ctl"); }
    QString logPath() const { return m_folder + QStringLiteral("/ups.log"); }
    QString readyPath() const { return m_folder + QStringLiteral("/ups.ready"); }

    // Starts the simulator with extra arguments (slaves, faults) and waits
    // until it serves.
    bool start(const QStringList& arguments, int timeoutMs = kStartWaitMs)
    {
        QFile::remove(readyPath());
        const QString script = QStringLiteral(UPS_SOURCE_ROOT "/tools/upssim/upssim.py");
        QStringList args{script,         QStringLiteral("--pty-link"), linkPath(),
                         QStringLiteral("--ready-file"), readyPath(),   QStringLiteral("--control"),
                         controlPath(),  QStringLiteral("--log"),       logPath()};
        args << arguments;
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("/usr/bin/python3"), args);
        if (!m_process.waitForStarted(timeoutMs))
            return false;
        QElapsedTimer clock;
        clock.start();
        while (!QFileInfo::exists(readyPath()) || !QFileInfo::exists(controlPath())) {
            if (clock.elapsed() > timeoutMs || m_process.state() != QProcess::Running)
                return false;
            QThread::msleep(20);
        }
        return true;
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }

    // Sends one control line; returns the answer line ("ok ..." or "error ...").
    QString command(const QString& line, int timeoutMs = 3000)
    {
        QLocalSocket socket;
        socket.connectToServer(controlPath());
        if (!socket.waitForConnected(timeoutMs))
            return QStringLiteral("error no control channel");
        socket.write(line.toUtf8() + '\n');
        socket.waitForBytesWritten(timeoutMs);
        QByteArray answer;
        QElapsedTimer clock;
        clock.start();
        while (!answer.contains('\n') && clock.elapsed() < timeoutMs) {
            if (socket.waitForReadyRead(100))
                answer += socket.readAll();
        }
        return QString::fromUtf8(answer).trimmed();
    }

    // Register values of a slave, read through the control channel.
    QList<quint16> registers(int slave, int first, int count)
    {
        const QStringList parts = command(QStringLiteral("slave %1 get %2 %3").arg(slave).arg(first).arg(count))
                                      .split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QList<quint16> values;
        for (int i = 1; i < parts.size(); ++i)
            values << quint16(parts.at(i).toUInt());
        return values;
    }

    QList<LogLine> log() const
    {
        QList<LogLine> lines;
        QFile file(logPath());
        if (!file.open(QIODevice::ReadOnly))
            return lines;
        const QStringList texts = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString& text : texts) {
            const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (parts.size() < 2)
                continue;
            LogLine line;
            line.text = text;
            line.time = parts.at(0).toDouble();
            line.direction = parts.at(1);
            if (line.direction != QLatin1String("EV") && parts.size() >= 4) {
                line.framing = parts.at(2);
                line.frame = parts.at(3);
                for (int i = 4; i < parts.size(); ++i) {
                    const int eq = parts.at(i).indexOf(QLatin1Char('='));
                    if (eq > 0)
                        line.fields.insert(parts.at(i).left(eq), parts.at(i).mid(eq + 1));
                }
            }
            lines << line;
        }
        return lines;
    }

    // The requests received from `fromLine` on (an index into log()).
    QList<LogLine> requests(int fromLine = 0) const
    {
        QList<LogLine> result;
        const QList<LogLine> lines = log();
        for (int i = fromLine; i < lines.size(); ++i) {
            if (lines.at(i).direction == QLatin1String("RX") && lines.at(i).fields.contains(QStringLiteral("fc")))
                result << lines.at(i);
        }
        return result;
    }

    // The requests from `fromLine` on that came while the reply to the one
    // before was still due: after it, before its reply, and less than
    // `replyTimeS` after it (a request left unanswered frees the line when
    // its reply time is over). Each as its log line.
    QStringList requestsOverReply(int fromLine, double replyTimeS) const
    {
        return requestsOverReply(fromLine, [replyTimeS](const LogLine&) { return replyTimeS; });
    }
    // The same with each request's own reply time: `replyTimeS` tells it,
    // in seconds, from the request's log line (on a slow line a long reply
    // is awaited longer than a short one).
    QStringList requestsOverReply(int fromLine, const std::function<double(const LogLine&)>& replyTimeS) const
    {
        QStringList early;
        const QList<LogLine> lines = log();
        int due = -1; // the last request, while its reply has not gone
        for (int i = fromLine; i < lines.size(); ++i) {
            const LogLine& line = lines.at(i);
            if (line.direction == QLatin1String("TX")) {
                due = -1;
            } else if (line.direction == QLatin1String("RX")) {
                if (due >= 0 && line.time - lines.at(due).time < replyTimeS(lines.at(due)))
                    early << line.text;
                due = i;
            }
        }
        return early;
    }

private:
    QString m_folder;
    QProcess m_process;
};
