/*
 * Holds the device list's rules apart from its widgets: names and nicknames, the context menu's
 * entries, the connection rows each protocol shows, the endpoint part of a device key, and the
 * alarm bookkeeping. DeviceAlarms keeps main and unit alarms in two maps keyed by device name. A
 * report of one kind replaces only that kind, while "Clear" drops both.
 */
#include "monitor/devicelistrules.h"

#include "model/devicelistrole.h"
#include "model/modelnames.h"

namespace DeviceListRules {

QString displayName(const QString& deviceName, const QString& nickname)
{
    // An empty nickname shows the model part of the key.
    return nickname.isEmpty() ? ModelNames::modelOf(deviceName) : nickname;
}

QString shownNickname(const QString& deviceName, const QString& displayName)
{
    // The inverse of displayName: a display name equal to the model is kept as no nickname.
    return displayName == ModelNames::modelOf(deviceName) ? QString() : displayName;
}

DeviceMenuEntries deviceMenuEntries(const QString& connState, const QStringList& alarms)
{
    DeviceMenuEntries entries;
    // Only the exact Conn state offers Disconnect; any other state, unknown ones included, offers
    // Connect.
    entries.disconnect = connState == DeviceConnState::Conn;
    entries.connect = !entries.disconnect;
    entries.warnings = !alarms.isEmpty();
    return entries;
}

ConnectionRows connectionRowsFor(const QString& protocol)
{
    if (protocol == QLatin1String("TCP") || protocol == QLatin1String("HTTP"))
        return ConnectionRows::Card;
    if (protocol == QLatin1String("RTU") || protocol == QLatin1String("ASCII"))
        return ConnectionRows::Serial;
    // An unknown protocol leaves the shown rows as they are.
    return ConnectionRows::Unchanged;
}

QString endpointOf(const QString& deviceName)
{
    // This is the text between the first and second "_", so "KV11(1-3kVA)_07012" gives "07012"; a
    // name without "_" gives an empty endpoint.
    return deviceName.section(QLatin1Char('_'), 1, 1);
}

QString alarmListText(const QStringList& alarms)
{
    QString text;
    // Every alarm, the last one included, ends with a newline.
    for (const QString& alarm : alarms)
        text += alarm + QLatin1Char('\n');
    return text;
}

bool DeviceAlarms::apply(const QString& deviceName, const QStringList& texts, const QString& kind)
{
    // "Clear" forgets both kinds; an unknown kind returns false and changes nothing.
    if (kind == QLatin1String("Clear")) {
        forget(deviceName);
        return true;
    }
    if (kind == QLatin1String("MainAlarm"))
        m_main.insert(deviceName, texts);
    else if (kind == QLatin1String("UnitAlarm"))
        m_unit.insert(deviceName, texts);
    else
        return false;
    return true;
}

void DeviceAlarms::forget(const QString& deviceName)
{
    m_main.remove(deviceName);
    m_unit.remove(deviceName);
}

QStringList DeviceAlarms::texts(const QString& deviceName) const
{
    // Main alarms come before unit alarms; an unknown device gives an empty list.
    return m_main.value(deviceName) + m_unit.value(deviceName);
}

bool DeviceAlarms::contains(const QString& deviceName) const
{
    return m_main.contains(deviceName) || m_unit.contains(deviceName);
}

} // namespace DeviceListRules
