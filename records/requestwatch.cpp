#include "records/requestwatch.h"

namespace {

int& defaultLimit()
{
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
    if (m_waitingForWrite && m_waitingForWrite()) {
        m_timer.start();
        return;
    }
    emit expired();
}

void RequestWatch::setDefaultLimitMs(int ms)
{
    defaultLimit() = ms > 0 ? ms : kDefaultLimitMs;
}
