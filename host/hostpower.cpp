#include "host/hostpower.h"

#include "app/processend.h"

#include <QDateTime>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QThread>
#include <QTimer>

#include <memory>

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kInterface = QStringLiteral("org.freedesktop.login1.Manager");

// What the reaching thread found, read once it has finished.
struct Reach {
    bool connected = false;
    QString error;
};

} // namespace

HostPower::HostPower(QObject* parent)
    : QObject(parent)
{
    m_limit = new QTimer(this);
    m_limit->setSingleShot(true);
    m_limit->setInterval(kBusLimitMs);
    connect(m_limit, &QTimer::timeout, this, &HostPower::busLimitPassed);
}

HostPower::~HostPower()
{
    if (!m_reach)
        return;
    // Blocked in the bus library: once its call returns, the thread object
    // goes with the next turn of an event loop, if one still runs.
    disconnect(m_reach, nullptr, this, nullptr);
    connect(m_reach, &QThread::finished, m_reach, &QObject::deleteLater);
    ProcessEnd::noteAbandoned(QStringLiteral("the system bus reach of the host power-off"));
}

QString HostPower::methodFor(int seconds)
{
    return seconds <= 0 ? QStringLiteral("PowerOff") : QStringLiteral("ScheduleShutdown");
}

quint64 HostPower::scheduleTimeUsec(int seconds, quint64 nowUsec)
{
    return nowUsec + quint64(qMax(seconds, 0)) * 1000000ULL;
}

void HostPower::requestPowerOff(int seconds)
{
    // A test run never reaches the machine's own system bus: only a bus the
    // test names, with its own stand-in for logind.
    if (qEnvironmentVariableIsSet("UPS_TEST") && !qEnvironmentVariableIsSet("DBUS_SYSTEM_BUS_ADDRESS")) {
        // Answered later like a bus reply, so callers see one order of events.
        QMetaObject::invokeMethod(
            this, [this, seconds] { emit failed(seconds, QStringLiteral("test run without a private system bus")); },
            Qt::QueuedConnection);
        return;
    }
    m_waiting.append(seconds);
    if (!m_limit->isActive())
        m_limit->start();
    if (!m_reach)
        reachBus();
}

void HostPower::reachBus()
{
    auto found = std::make_shared<Reach>();
    m_reach = QThread::create([found] {
        const QDBusConnection bus = QDBusConnection::systemBus();
        found->connected = bus.isConnected();
        if (!found->connected)
            found->error = bus.lastError().message();
    });
    m_reach->setObjectName(QStringLiteral("system bus reach"));
    // Queued: the thread emits finished itself.
    connect(m_reach, &QThread::finished, this, [this, found] {
        m_reach->wait();
        delete m_reach;
        m_reach = nullptr;
        busReached(found->connected, found->error);
    });
    m_reach->start();
}

void HostPower::busReached(bool connected, const QString& error)
{
    m_limit->stop();
    const QList<int> waiting = m_waiting;
    m_waiting.clear();
    for (int seconds : waiting) {
        if (connected)
            send(seconds);
        else
            emit failed(seconds, QStringLiteral("system bus not reachable: %1").arg(error));
    }
}

void HostPower::busLimitPassed()
{
    // The reach goes on; a later request waits for it afresh.
    const QList<int> waiting = m_waiting;
    m_waiting.clear();
    for (int seconds : waiting)
        emit failed(seconds, QStringLiteral("system bus not reachable: no answer within %1 ms").arg(kBusLimitMs));
}

void HostPower::send(int seconds)
{
    // The bus is reached: this returns at once.
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        emit failed(seconds, QStringLiteral("system bus not reachable: %1").arg(bus.lastError().message()));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, methodFor(seconds));
    if (seconds <= 0) {
        call << false; // not interactive: no authentication dialog
    } else {
        const quint64 now = quint64(QDateTime::currentMSecsSinceEpoch()) * 1000ULL;
        call << QStringLiteral("poweroff") << QVariant::fromValue<quint64>(scheduleTimeUsec(seconds, now));
    }
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, seconds](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<> reply = *w;
        if (reply.isError())
            emit failed(seconds, QStringLiteral("%1: %2").arg(reply.error().name(), reply.error().message()));
        else
            emit succeeded(seconds);
    });
}
