#include "monitor/devicelistrules.h"

#include "model/devicelistrole.h"
#include "model/modelnames.h"

namespace DeviceListRules {

QString displayName(const QString& deviceName, const QString& nickname)
{
    return nickname.isEmpty() ? ModelNames::modelOf(deviceName) : nickname;
}

QString shownNickname(const QString& deviceName, const QString& displayName)
{
    return displayName == ModelNames::modelOf(deviceName) ? QString() : displayName;
}

DeviceMenuEntries deviceMenuEntries(const QString& connState, const QStringList& alarms)
{
    DeviceMenuEntries entries;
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
    return ConnectionRows::Unchanged;
}

} // namespace DeviceListRules
