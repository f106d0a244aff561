/*
 * Pure rules for the setting pages, worked out from names, lock-state strings and flags with no
 * widget state. The page classes call them to choose the name the battery form gets, to filter
 * rated-value signals by model, to decide whether incoming setting values belong on a page, and to
 * choose what OK does.
 */
#include "settings/settingpagerules.h"

#include "model/modelnames.h"

#include <QPair>

namespace SettingPageRules {

QString batteryFormDeviceName(const QString& deviceName, int protocolKind)
{
    // Any edition but 2 keeps the name untouched.
    if (protocolKind != 2)
        return deviceName;
    static const QList<QPair<QString, QString>> rewrites{
        {QStringLiteral("SNMP(VYZN33D)"), ModelNames::kZnd},
        {QStringLiteral("SNMP(Auto)"), ModelNames::kZnd},
        {QStringLiteral("SNMP(ZND)"), ModelNames::kZnd},
        {QStringLiteral("SNMP(ZNX)"), ModelNames::kZnxZex},
        {QStringLiteral("SNMP(ZND31)"), ModelNames::kZnd31},
        {QStringLiteral("SNMP(ZN)"), ModelNames::kZn},
        {QStringLiteral("SNMP(KVX)"), ModelNames::kKvx},
        {QStringLiteral("SNMP(KVD)"), ModelNames::kKvd},
        {QStringLiteral("SNMP(KPD)"), ModelNames::kKpd},
        {QStringLiteral("SNMP(KVX31)"), ModelNames::kKvx31},
        {QStringLiteral("SNMP(KV11)"), QStringLiteral("KV11(1-3kVA)")},
    };
    QString name = deviceName;
    // Each pair replaces every occurrence, in list order. "SNMP(ZND31)" is not caught by the
    // "SNMP(ZND)" pair because that text needs ")" right after "ZND".
    for (const auto& rewrite : rewrites)
        name.replace(rewrite.first, rewrite.second, Qt::CaseSensitive);
    return name;
}

bool takesBatteryRatedValues(const QString& deviceName)
{
    static const QStringList models{ModelNames::kZnd, QStringLiteral("SNMP(VYZN33D)"), QStringLiteral("SNMP(ZND)"),
                                    QStringLiteral("SNMP(Auto)")};
    // Only the model part that ModelNames::modelOf returns is compared, not the whole name.
    return models.contains(ModelNames::modelOf(deviceName));
}

bool isPageDeviceValue(const QString& deviceName, const QString& pageDevice, const QString& selectedDevice)
{
    // An empty name never matches, even when the page device and the selection are both empty.
    return !deviceName.isEmpty() && deviceName == pageDevice && deviceName == selectedDevice;
}

OkAction okAction(bool hasSelection, const QString& selectedDevice, const QString& pageDevice,
                  const QString& lockState)
{
    if (!hasSelection)
        return OkAction::Nothing;
    // The rows were built from the page device's lists: another device's
    // values would land in the wrong registers.
    if (selectedDevice != pageDevice)
        return OkAction::AskReopen;
    // The lock checks come after the device comparison, so a locked device that is not the page's
    // device gets AskReopen. Any lock state other than "1" or "2", empty included, ends as
    // Nothing.
    if (lockState == QLatin1String("2"))
        return OkAction::AskUnlock;
    if (lockState == QLatin1String("1"))
        return OkAction::Write;
    return OkAction::Nothing;
}

bool settingWritesAllowed(bool connected, const QString& lockState)
{
    return connected && lockState == QLatin1String("1");
}

} // namespace SettingPageRules
