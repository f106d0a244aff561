#pragma once

// Whole firmware update runs: the update worker in its own thread against
// the UPS simulator's update mode (rb behind the simulator), with every
// signal of the worker recorded in the order it arrived.

#include "host/comportmap.h"
#include "maintenance/firmwareimage.h"
#include "maintenance/ymodem.h"
#include "testsupport.h"
#include "upssimulator.h"

#include <QDir>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// Starts runs the way the burn page does: through a queued signal.
class UpdateRunner : public QObject
{
    Q_OBJECT
public:
    explicit UpdateRunner(const UpdateTiming& timing)
    {
        m_worker = std::make_unique<Ymodem>();
        m_worker->setTiming(timing);
        connect(this, &UpdateRunner::startWork, m_worker.get(), &Ymodem::doWork1);
        Ymodem* w = m_worker.get();
        connect(w, &Ymodem::signalSendDownloadMsg, this, [this](const QString& s) { events << "msg " + s; });
        connect(w, &Ymodem::signalSendModbusCheckMsg, this, [this](const QString& s) { events << "check " + s; });
        connect(w, &Ymodem::signalSendDownloadProcess, this,
                [this](int v) { events << QStringLiteral("progress %1").arg(v); });
        connect(w, &Ymodem::signalSendDownloadEnd, this, [this] { events << QStringLiteral("end"); });
        connect(w, &Ymodem::signalSendUpdateSuccess, this, [this] { events << QStringLiteral("success"); });
        connect(w, &Ymodem::sigSerialPortError, this,
                [this](int code) { events << QStringLiteral("porterror %1").arg(code); });
        m_worker->startThread();
    }

    Ymodem* worker() const { return m_worker.get(); }

    void start(const QString& port, int baud, File* image, const QString& softType)
    {
        events.clear();
        emit startWork(port, baud, image ? image->imageSize() : 0, 1024, image, softType);
    }

    // The run has ended: its last signal came.
    bool done() const
    {
        if (events.isEmpty())
            return false;
        const QString& last = events.last();
        if (last == QLatin1String("end") || last.startsWith(QLatin1String("porterror")))
            return true;
        return events.contains(QStringLiteral("success")) && last.startsWith(QLatin1String("check"));
    }

    QStringList lines(const QString& kind) const
    {
        QStringList picked;
        for (const QString& e : events) {
            if (e.startsWith(kind + QLatin1Char(' ')))
                picked << e.mid(kind.size() + 1);
        }
        return picked;
    }

    QStringList events;

signals:
    void startWork(QString portName, int baudRate, int fileSize, int yModemPackageSize, File* sendFileInfo,
                   QString softType);

private:
    std::unique_ptr<Ymodem> m_worker;
};

// Waits that suit rb behind the simulator: rb asks after a second of
// silence and acknowledges EOT about a second late.
inline UpdateTiming simulatorTiming()
{
    UpdateTiming t;
    t.writeMs = 3000;
    t.replyMs = 300;
    t.handshakeMs = 3000;
    t.answerMs = 2500;
    t.headerPauseMs = 100;
    t.answerSettleMs = 20;
    return t;
}

// An image file whose first bytes are `type`, loaded into `holder`.
inline bool loadImage(File& holder, const QString& path, const QByteArray& type, int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + 7) & 0xFF);
    bytes.replace(0, qMin(size, type.size()), type.left(size));
    return writeWholeFile(path, bytes) && holder.load(path);
}
