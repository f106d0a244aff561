/*
 * Implements the watch as a single-shot timer whose interval is taken from a process-wide default
 * when the watch is built.
 */
#include "records/requestwatch.h"

#include "link/modbusasciiortuconn.h"

#include <QPointer>

namespace {

int& defaultLimit()
{
    // The limit is a function-local static, so setDefaultLimitMs changes it only for watches built
    // afterwards; existing timers keep their interval.
    static int limit = RequestWatch::kDefaultLimitMs;
    return limit;
}

} // namespace

RequestWatch::RequestWatch(QObject* parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(defaultLimit());
    connect(&m_timer, &QTimer::timeout, this, &RequestWatch::limitReached);
}

void RequestWatch::arm()
{
    m_timer.start();
}

void RequestWatch::disarm()
{
    m_timer.stop();
}

void RequestWatch::limitReached()
{
    // The request is still queued, so the wait so far was no silence of its device and the full
    // limit starts again.
    if (m_waitingForWrite && m_waitingForWrite()) {
        m_timer.start();
        return;
    }
    emit expired();
}

void RequestWatch::followRequests(ModbusASCIIOrRTUConn* link,
                                  const std::function<bool(const ModbusProtocal::ModbTaskStruct&)>& match)
{
    if (!link)
        return;
    connect(link, &ModbusASCIIOrRTUConn::sigRequestWritten, this,
            [this, match](const ModbusProtocal::ModbTaskStruct& request) {
                // A disarmed watch is not revived by a later write.
                if (armed() && match(request))
                    arm();
            });
    // If the link is destroyed first, the check answers "not waiting" and expiry goes ahead.
    const QPointer<ModbusASCIIOrRTUConn> alive(link);
    setWaitingForWrite([alive, match] { return alive && alive->requestWaitsForWrite(match); });
}

void RequestWatch::setDefaultLimitMs(int ms)
{
    defaultLimit() = ms > 0 ? ms : kDefaultLimitMs;
}
