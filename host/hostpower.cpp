#include "host/hostpower.h"

#include <QDateTime>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kInterface = QStringLiteral("org.freedesktop.login1.Manager");

} // namespace

HostPower::HostPower(QObject* parent)
    : QObject(parent)
{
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
    // Answered later like a bus reply, so callers see one order of events.
    auto refuse = [this, seconds](const QString& reason) {
        QMetaObject::invokeMethod(this, [this, seconds, reason] { emit failed(seconds, reason); }, Qt::QueuedConnection);
    };
    // A test run never reaches the machine's own system bus: only a bus the
    // test names, with its own stand-in for logind.
    if (qEnvironmentVariableIsSet("UPS_TEST") && !qEnvironmentVariableIsSet("DBUS_SYSTEM_BUS_ADDRESS")) {
        refuse(QStringLiteral("test run without a private system bus"));
        return;
    }
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        refuse(QStringLiteral("system bus not reachable: %1").arg(bus.lastError().message()));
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
