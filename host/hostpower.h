#pragma once

#include <QObject>
#include <QString>

// Powers the host computer off, as the shutdown actions ask for it.
//
// requestPowerOff(seconds) asks logind on the system bus
// (org.freedesktop.login1.Manager) for a power-off: ScheduleShutdown
// ("poweroff", now + seconds, in microseconds of the real-time clock), or
// PowerOff(false) for 0 seconds. The call does not block: its answer comes
// later as succeeded(seconds) or failed(seconds, reason). A bus that cannot
// be reached, a refusal and an error reply are all failures; nothing is
// retried and nothing counts as done before logind has said yes.
//
// Tests and anything that must never power a machine off derive from it
// and replace requestPowerOff. GUI thread only.
class HostPower : public QObject
{
    Q_OBJECT
public:
    explicit HostPower(QObject* parent = nullptr);

    virtual void requestPowerOff(int seconds);

    // The method and arguments the request for `seconds` sends, with `nowUsec`
    // as the present (microseconds since the epoch, real-time clock).
    static QString methodFor(int seconds);
    static quint64 scheduleTimeUsec(int seconds, quint64 nowUsec);

signals:
    void succeeded(int seconds);
    void failed(int seconds, QString reason);
};
