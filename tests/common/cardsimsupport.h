#pragma once

// The card simulator (tools/cardsim) as a peer of the card tests: started on
// a free loopback port with a request log and a control channel, and a copy
// of the defaults file whose card port is the simulator's, so the program's
// card URLs reach it.

#include "app/programdefaults.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QLocalSocket>
#include <QMap>
#include <QPair>
#include <QProcess>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTest>

#include <functional>

class CardSim
{
public:
    ~CardSim() { stop(); }

    // Starts the simulator with files in `folder` and the extra options;
    // true once it serves. `host` is its loopback address.
    bool start(const QString& folder, const QStringList& options = {},
               const QString& host = QStringLiteral("127.0.0.1"))
    {
        m_folder = folder;
        const QString ready = folder + QStringLiteral("/card.ready");
        QFile::remove(ready);
        QStringList args = {QStringLiteral(UPS_SOURCE_ROOT) + QStringLiteral("/tools/cardsim/cardsim.py"),
                            QStringLiteral("--host"),
                            host,
                            QStringLiteral("--port"),
                            QString::number(m_port),
                            QStringLiteral("--ready-file"),
                            ready,
                            QStringLiteral("--log"),
                            logPath(),
                            QStringLiteral("--control"),
                            folder + QStringLiteral("/card.ctl"),
                            QStringLiteral("--frozen"),
                            QStringLiteral("--max-seconds"),
                            QStringLiteral("300")};
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("/usr/bin/python3"), args + options);
        if (!m_process.waitForStarted(10000))
            return false;
        QElapsedTimer clock;
        clock.start();
        while (!QFile::exists(ready) && m_process.state() == QProcess::Running && clock.elapsed() < 15000)
            QTest::qWait(20);
        const QString address = QString::fromUtf8(readWholeFile(ready)).trimmed();
        const int colon = address.lastIndexOf(QLatin1Char(':'));
        if (colon < 0)
            return false;
        m_host = address.left(colon).remove(QLatin1Char('[')).remove(QLatin1Char(']'));
        m_port = address.mid(colon + 1).toInt();
        return m_port > 0;
    }

    void stop() { stopProcess(m_process); }

    QString host() const { return m_host; }
    int port() const { return m_port; }
    // The port to serve on at the next start (0: a free one).
    void setPort(int port) { m_port = port; }
    QString logPath() const { return m_folder + QStringLiteral("/card.log"); }

    // Writes a copy of the program's defaults file whose card port is the
    // simulator's and points the program at it.
    bool useAsProgramDefaults(const QMap<QString, QString>& changes = {}) const
    {
        const QString copy = m_folder + QStringLiteral("/defaults.ini");
        QFile::remove(copy);
        // the ThreadSanitizer tree lays no Config/ out: take the source file
        QString built = QStringLiteral(UPS_BIN_DIR) + QStringLiteral("/Config/defaults.ini");
        if (!QFile::exists(built))
            built = QStringLiteral(UPS_SOURCE_ROOT) + QStringLiteral("/resources/config/defaults.ini");
        if (!QFile::copy(built, copy))
            return false;
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
        {
            QSettings settings(copy, QSettings::IniFormat);
            settings.setValue(QStringLiteral("Card/HttpPort"), m_port);
            for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
                if (it.value().isNull())
                    settings.remove(it.key());
                else
                    settings.setValue(it.key(), it.value());
            }
        }
        ProgramDefaults::setPath(copy);
        return true;
    }

    // One control command; the answer line ("ok ..." or "error ...").
    QString command(const QString& line) const
    {
        QLocalSocket socket;
        socket.connectToServer(m_folder + QStringLiteral("/card.ctl"));
        if (!socket.waitForConnected(5000))
            return QStringLiteral("error: no control channel");
        socket.write(line.toUtf8() + '\n');
        socket.waitForBytesWritten(5000);
        QByteArray answer;
        QElapsedTimer clock;
        clock.start();
        while (!answer.contains('\n') && clock.elapsed() < 5000) {
            if (socket.waitForReadyRead(100))
                answer += socket.readAll();
        }
        return QString::fromUtf8(answer).trimmed();
    }

    // The lines of the request log of one type ("request", "answer", "edit",
    // "event"), or all of them.
    QList<QJsonObject> logLines(const QString& type = QString()) const
    {
        QList<QJsonObject> lines;
        for (const QByteArray& raw : readWholeFile(logPath()).split('\n')) {
            const QJsonObject line = QJsonDocument::fromJson(raw).object();
            if (!line.isEmpty() && (type.isEmpty() || line.value(QStringLiteral("type")).toString() == type))
                lines << line;
        }
        return lines;
    }
    QList<QJsonObject> requests() const { return logLines(QStringLiteral("request")); }

    // When a log line was written, as Unix time in milliseconds.
    static double lineTimeMs(const QJsonObject& line) { return line.value(QStringLiteral("t")).toDouble() * 1000.0; }
    // The requests that arrived from fromMs to toMs (Unix time in
    // milliseconds, both included) and, when given, pass `keep`.
    QList<QJsonObject> requestsWithin(double fromMs, double toMs,
                                      const std::function<bool(const QJsonObject&)>& keep = {}) const
    {
        QList<QJsonObject> list;
        for (const QJsonObject& r : requests()) {
            const double at = lineTimeMs(r);
            if (at >= fromMs && at <= toMs && (!keep || keep(r)))
                list << r;
        }
        return list;
    }

    // Runs the event loop until the log holds `count` requests.
    bool waitForRequests(int count, int timeoutMs = 5000) const
    {
        QElapsedTimer clock;
        clock.start();
        while (requests().size() < count && clock.elapsed() < timeoutMs)
            QTest::qWait(20);
        return requests().size() >= count;
    }

    // A logged request's headers and form fields as (name, value) pairs.
    static QList<QPair<QString, QString>> pairs(const QJsonObject& request, const QString& member)
    {
        QList<QPair<QString, QString>> list;
        for (const QJsonValue& v : request.value(member).toArray())
            list << qMakePair(v.toArray().at(0).toString(), v.toArray().at(1).toString());
        return list;
    }
    static QMap<QString, QString> form(const QJsonObject& request)
    {
        QMap<QString, QString> fields;
        for (const auto& p : pairs(request, QStringLiteral("form")))
            fields.insert(p.first, p.second);
        return fields;
    }
    static QString header(const QJsonObject& request, const QString& name)
    {
        for (const auto& p : pairs(request, QStringLiteral("headers"))) {
            if (p.first.compare(name, Qt::CaseInsensitive) == 0)
                return p.second;
        }
        return QString();
    }
    static bool hasHeader(const QJsonObject& request, const QString& name)
    {
        for (const auto& p : pairs(request, QStringLiteral("headers"))) {
            if (p.first.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    }

private:
    QProcess m_process;
    QString m_folder;
    QString m_host;
    int m_port = 0;
};
