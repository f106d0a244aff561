#pragma once

#include "link/modbusprotocal.h"

#include <QObject>
#include <QTimer>

#include <functional>

class ModbusASCIIOrRTUConn;

// A limit on a device's silence while one of its downloads runs, so that a
// download is never stuck. The page arms the watch with each request it
// sends or sees sent, and arms it again with each write of such a request
// to the line: the limit counts from the request's last write, and how long
// a request waited for its line (behind other requests, a quiet wait) is no
// silence of its device. When the limit runs out while the request still
// waits for its write (setWaitingForWrite tells), the limit starts again;
// otherwise expired() is emitted once and the watch is disarmed. A request
// that is dropped before its write thus ends the watch within one limit.
// followRequests ties both to the serial link's requests of the watch. The
// limit is 10 s unless a test sets another (for every watch built
// afterwards). GUI thread only.
class RequestWatch : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDefaultLimitMs = 10000;

    explicit RequestWatch(QObject* parent = nullptr);

    // (Re)starts the limit.
    void arm();
    void disarm();
    bool armed() const { return m_timer.isActive(); }
    int limitMs() const { return m_timer.interval(); }
    // Another limit for this watch (from its next arming).
    void setLimitMs(int ms) { m_timer.setInterval(ms); }
    // Whether the watched request is still queued, not written yet; none
    // set: never.
    void setWaitingForWrite(std::function<bool()> waiting) { m_waitingForWrite = std::move(waiting); }
    // The watched requests are the link's requests for which `match` holds:
    // each write of one arms an armed watch again, and one queued on the
    // link is waiting for its write. Nothing without a link.
    void followRequests(ModbusASCIIOrRTUConn* link,
                        const std::function<bool(const ModbusProtocal::ModbTaskStruct&)>& match);

    // The limit of the watches built from now on; 0 or less restores 10 s.
    static void setDefaultLimitMs(int ms);

signals:
    void expired();

private:
    void limitReached();

    QTimer m_timer;
    std::function<bool()> m_waitingForWrite;
};
