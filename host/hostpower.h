#pragma once

#include <QList>
#include <QObject>
#include <QString>

class QThread;
class QTimer;

// Powers the host computer off, as the shutdown actions ask for it.
//
// requestPowerOff(seconds) asks logind on the system bus
// (org.freedesktop.login1.Manager) for a power-off: ScheduleShutdown
// ("poweroff", now + seconds, in microseconds of the real-time clock), or
// PowerOff(false) for 0 seconds. The call never blocks the caller: the
// first reach of the system bus (which waits for the bus's answer, 25 s on
// a bus that does not answer) runs in a thread of its own, and the method
// call goes out asynchronously once the bus is reached. The answer comes
// later as succeeded(seconds) or failed(seconds, reason). A bus that cannot
// be reached, or is not reached within kBusLimitMs, a refusal and an error
// reply are all failures; nothing is retried and nothing counts as done
// before logind has said yes. Requests made while the bus is being reached
// wait for that one reach.
//
// At its destruction (the quit) a reach still under way is not waited
// for: it is left to the process end (app/processend.h).
//
// Tests and anything that must never power a machine off derive from it
// and replace requestPowerOff. GUI thread only.
class HostPower : public QObject
{
    Q_OBJECT
public:
    static constexpr int kBusLimitMs = 5000;

    explicit HostPower(QObject* parent = nullptr);
    ~HostPower() override;

    virtual void requestPowerOff(int seconds);

    // The method and arguments the request for `seconds` sends, with `nowUsec`
    // as the present (microseconds since the epoch, real-time clock).
    static QString methodFor(int seconds);
    static quint64 scheduleTimeUsec(int seconds, quint64 nowUsec);

signals:
    void succeeded(int seconds);
    void failed(int seconds, QString reason);

private:
    void reachBus();
    void busReached(bool connected, const QString& error);
    void busLimitPassed();
    void send(int seconds);

    QList<int> m_waiting; // requests waiting for the bus, in order
    QThread* m_reach = nullptr;
    QTimer* m_limit = nullptr;
};
