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
    connect(&m_timer, &QTimer::timeout, this, &RequestWatch::expired);
}

void RequestWatch::arm()
{
    m_timer.start();
}

void RequestWatch::disarm()
{
    m_timer.stop();
}

void RequestWatch::setDefaultLimitMs(int ms)
{
    defaultLimit() = ms > 0 ? ms : kDefaultLimitMs;
}
