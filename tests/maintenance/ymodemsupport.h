#pragma once

// Peers of the firmware update tests: lrzsz's rb behind socat, a socat
// pseudo-terminal pair whose far end the test plays, and a YMODEM sender run
// in a thread of its own with its log, progress and frames recorded.

#include "maintenance/updateport.h"
#include "maintenance/ymodemsender.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSerialPort>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <memory>
#include <mutex>

// rb (YMODEM receive) on a pseudo-terminal of socat's; the sender opens
// linkPath(). rb stores into storePath() and, after the file, waits for a
// closing header that our sender does not send: stop() ends socat and rb.
class RbReceiver
{
public:
    explicit RbReceiver(const QString& folder) : m_folder(folder) {}
    ~RbReceiver() { stop(); }

    QString linkPath() const { return m_folder + QStringLiteral("/fw"); }
    QString storePath() const { return m_folder + QStringLiteral("/store"); }

    bool start(int timeoutMs = 5000)
    {
        QDir().mkpath(storePath());
        m_socat.setWorkingDirectory(storePath());
        m_socat.start(QStringLiteral("socat"), {QStringLiteral("PTY,link=%1,raw,echo=0").arg(linkPath()),
                                                QStringLiteral("EXEC:rb,pty,raw,echo=0")});
        if (!m_socat.waitForStarted(timeoutMs))
            return false;
        QElapsedTimer clock;
        clock.start();
        while (!QFileInfo::exists(linkPath())) {
            if (clock.elapsed() > timeoutMs || m_socat.state() != QProcess::Running)
                return false;
            QThread::msleep(10);
        }
        return true;
    }

    void stop()
    {
        if (m_socat.state() == QProcess::NotRunning)
            return;
        m_socat.terminate();
        if (!m_socat.waitForFinished(3000)) {
            m_socat.kill();
            m_socat.waitForFinished(3000);
        }
    }

private:
    QString m_folder;
    QProcess m_socat;
};

// Two pseudo-terminals joined by socat: the sender opens a(), the test b().
class PtyPair
{
public:
    explicit PtyPair(const QString& folder) : m_a(folder + QStringLiteral("/a")), m_b(folder + QStringLiteral("/b")) {}
    ~PtyPair()
    {
        m_socat.terminate();
        m_socat.waitForFinished(3000);
    }
    bool start()
    {
        m_socat.start(QStringLiteral("socat"), {QStringLiteral("pty,raw,echo=0,link=") + m_a,
                                                QStringLiteral("pty,raw,echo=0,link=") + m_b});
        if (!m_socat.waitForStarted())
            return false;
        QElapsedTimer clock;
        clock.start();
        while (!QFileInfo::exists(m_a) || !QFileInfo::exists(m_b)) {
            if (clock.elapsed() > 5000)
                return false;
            QThread::msleep(10);
        }
        return true;
    }
    QString a() const { return m_a; }
    QString b() const { return m_b; }

private:
    QString m_a, m_b;
    QProcess m_socat;
};

// Reads exactly n bytes (or what came within the time).
inline QByteArray readBytes(QSerialPort& port, int n, int timeoutMs)
{
    QByteArray bytes;
    QElapsedTimer clock;
    clock.start();
    while (bytes.size() < n) {
        if (port.bytesAvailable() > 0) {
            bytes += port.read(n - bytes.size());
            continue;
        }
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0 || !port.waitForReadyRead(int(left)))
            break;
    }
    return bytes;
}

inline bool writeBytes(QSerialPort& port, const QByteArray& bytes)
{
    port.write(bytes);
    while (port.bytesToWrite() > 0) {
        if (!port.waitForBytesWritten(3000))
            return false;
    }
    return true;
}

// One YmodemSender::send in a thread of its own, on the port at `path`.
// Events: "log <text><number>", "progress <n>", "frame <count>".
class SenderRun
{
public:
    std::atomic<bool> canRun{true};
    // Called in the sender's thread for every log line (text, number).
    std::function<void(const QString&, qint64)> onLog;

    void start(const QString& path, const FirmwareImage& image, int packetSize = 1024, int pauseMs = 0,
               UpdateTiming timing = UpdateTiming())
    {
        m_thread.reset(QThread::create([=] {
            QSerialPort port;
            port.setPortName(path);
            if (!port.open(QIODevice::ReadWrite)) {
                record(QStringLiteral("open failed"));
                return;
            }
            UpdatePort line(&port);
            YmodemSender::Hooks hooks;
            hooks.log = [this](const QString& text, qint64 number) {
                record(QStringLiteral("log ") + text + QString::number(number));
                if (onLog)
                    onLog(text, number);
            };
            hooks.progress = [this](int percent) { record(QStringLiteral("progress %1").arg(percent)); };
            hooks.canRun = [this] { return canRun.load(); };
            hooks.frameSent = [this] {
                record(QStringLiteral("frame %1").arg(++m_frames));
                return m_frames;
            };
            YmodemSender sender(line, timing, hooks);
            m_result = sender.send(image, packetSize, pauseMs);
            port.close();
        }));
        m_thread->start();
    }

    bool wait(int timeoutMs = 30000) { return m_thread && m_thread->wait(static_cast<unsigned long>(timeoutMs)); }
    bool result() const { return m_result; }
    QStringList events() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    QStringList events(const QString& prefix) const
    {
        QStringList picked;
        for (const QString& e : events()) {
            if (e.startsWith(prefix))
                picked << e;
        }
        return picked;
    }

private:
    void record(const QString& event)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events << event;
    }

    std::unique_ptr<QThread> m_thread;
    std::atomic<bool> m_result{false};
    int m_frames = 0;
    mutable std::mutex m_mutex;
    QStringList m_events;
};

inline FirmwareImage makeImage(int size, const QString& name, const QByteArray& type = "REC", quint32 seed = 1)
{
    FirmwareImage image;
    image.bytes.resize(size);
    quint32 x = seed;
    for (int i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        image.bytes[i] = char(x >> 16);
    }
    image.bytes.replace(0, qMin(size, type.size()), type.left(size));
    image.name = name;
    image.type = QString::fromLatin1(image.bytes.left(3));
    return image;
}
