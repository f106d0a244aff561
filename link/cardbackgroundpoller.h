#pragma once

#include "link/cardpollbook.h"
#include "link/livecarddevices.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <functional>

class IModbusTaskMgr;
class QTimer;

// One card device of the device list as a background card round sees it.
struct CardPollDevice {
    QString name;      // device key
    QString ipAddress; // the card's address as the device record holds it
    QString connState; // "CREATE", "CONN", "UNCONN" or "TIMEOUT"
    bool polled = false; // the device runs its own poll timer
};

// The background polling of the network-card edition: every 1000 ms (a
// round) each connected card device that is not the polled one gets at
// most one job (link/snmptask.h) on a thread pool of its own; the jobs walk
// through the requests of link/cardpollbook.h, good answers go to the card
// reply decoder, and a device whose third job in a row fails (no answer, or
// one that is no JSON object and so decodes to nothing) is given up:
// `deviceGivenUp` (the device list marks it "TIMEOUT" and makes no more
// jobs for it), its data are emptied through the decoder and one "PROMPT"
// "<device> 通信失败" is shown.
//
// A round takes the card devices from the device source, in list order:
// - the live list (link/livecarddevices.h) becomes the names of the
//   connected ones, before any job of the round starts; a job whose device
//   left it (disconnected, given up, deleted) ends within 100 ms without
//   posting again and is not counted;
// - a device seen for the first time gets its first job one round later;
// - the first job of a round is offered with tryStart, so the GUI thread
//   never waits for the pool; when it is refused (every thread busy) no job
//   starts in that round, else the later ones are queued behind it;
// - a job object is made only when it is about to be started and is freed
//   when its start is refused.
//
// stop() (quit) stops the rounds, empties the live list, drops queued jobs
// and waits for the running ones (each ends within 100 ms); results that
// arrive after it are not acted on. GUI thread only, apart from the jobs.
class CardBackgroundPoller : public QObject
{
    Q_OBJECT
public:
    static constexpr int kRoundMs = 1000;
    using DeviceSource = std::function<QList<CardPollDevice>()>;

    explicit CardBackgroundPoller(QObject* parent = nullptr);
    ~CardBackgroundPoller() override;

    // Where slotSNMPPollDevInfo takes the devices from.
    void setDeviceSource(DeviceSource source);
    // Starts the round timer (the card edition only).
    void start();
    // The quit: rounds stopped, live list emptied, pool cleared and waited for.
    void stop();
    bool isActive() const;

    // One round over the given devices.
    void round(const QList<CardPollDevice>& devices);

    const CardPollBook& book() const { return m_book; }
    QStringList liveDevices() const { return m_live.names(); }
    QThreadPool& pool() { return m_pool; }

signals:
    // The device's third job in a row failed.
    void deviceGivenUp(QString deviceName);

public slots:
    // One round over the device source's devices.
    void slotSNMPPollDevInfo();
    // A job's outcome (queued from the pool thread).
    void postResult(QString body, bool ok, QString deviceName, int kind);

private:
    CardPollBook m_book;
    LiveCardDevices m_live; // outlives the pool's jobs: declared before the pool
    QThreadPool m_pool;
    IModbusTaskMgr* m_builder = nullptr;
    QTimer* m_timer = nullptr;
    DeviceSource m_source;
    bool m_stopped = false;
};
