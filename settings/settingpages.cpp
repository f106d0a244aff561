// The five setting pages: which forms each stacks, what it hands them when
// it is opened for a device, reloads and collects. The shell and the write
// road are SettingPage's.

#include "settings/customcodesettingwgt.h"
#include "settings/dyrcontactsettingwgt.h"
#include "settings/settingswgt.h"
#include "settings/sysbattsettingwgt.h"
#include "settings/sysratesettingwgt.h"

#include "app/appcontext.h"
#include "app/messagebus.h"
#include "settings/batterysettingwgt.h"
#include "settings/codebitgridwgt.h"
#include "settings/contactsettingwgt.h"
#include "settings/ratedsettingwgt.h"
#include "settings/settingpagerules.h"
#include "settings/systemsettingwgt.h"
#include "settings/upssettingwgt.h"

#include <QListWidgetItem>

using EXmlParser::DeviceProfile;
using EXmlParser::DeviceSettingTable;
using EXmlParser::SettingInfo;

namespace {
// Asks the application context whether `name` is the device selected now. The contact and code
// pages use it to load values right after building, because their builds load nothing.
bool isCurrent(const QString& name)
{
    return AppContext::instance().isCurrentDevice(name);
}
} // namespace

// ---- system settings

SettingsWgt::SettingsWgt(QWidget* parent) : SettingPage(PageSystemSettings, parent)
{
    // The battery page connects to the same bus signal. Here the values reach the system form
    // through slotRateVoltDataParser.
    connect(AppContext::instance().messageBus(), &CMessageBus::sigBattSetGetRateVlotVal, this,
            &SettingsWgt::slotRateVoltDataParser);
    m_systemWgt = new SystemSettingWgt(this);
    // The size is only the slot's starting height: fitFormSlots later makes the slot as tall as
    // the filled form's rows.
    m_systemItem = addForm(m_systemWgt, QSize(600, 570));
}

void SettingsWgt::setDeviceJson(const QJsonObject& device)
{
    const QString name = deviceNameOf(device);
    DeviceProfile profile;
    // A device the map does not hold leaves the page untouched, and the remembered device stays as
    // it was.
    if (!profileOf(name, profile))
        return;
    const QList<SettingInfo> items = profile.settingTable.systemSettings;
    // Hidden first so that a device without system settings shows no rows left over from the
    // previous device.
    setItemHidden(m_systemItem, true);
    if (!items.isEmpty()) {
        // Cancel is enabled only for a device that has something to set on this page.
        emitCancelEnable(name);
        // The rows are rebuilt from this device's list before the item is shown. The values are
        // then loaded from the same list.
        m_systemWgt->buildItems(items);
        setItemHidden(m_systemItem, false);
        m_systemWgt->loadValues(items);
    }
    // From here on, isPageDeviceSelected and OK refer to this name.
    m_deviceName = name;
    fitFormSlots();
}

void SettingsWgt::slotRateVoltDataParser(QString deviceName, QStringList values)
{
    DeviceProfile profile;
    // Values for a device that is not the selected page device, or for a device the map no longer
    // holds, are dropped.
    if (!isPageDeviceSelected(deviceName) || !profileOf(deviceName, profile))
        return;
    // Only the first value is used; on an empty list value(0) gives an empty string.
    m_systemWgt->setRatedVoltage(values.value(0));
}

// The system form is loaded without a battery type.
void SettingsWgt::reloadForms(const DeviceSettingTable& table, const QString&)
{
    m_systemWgt->loadValues(table.systemSettings);
}

void SettingsWgt::collectForms(DeviceSettingTable& table, const QString&, QList<SettingInfo>& changed)
{
    m_systemWgt->collectChangedItems(table.systemSettings, changed);
}

// ---- battery settings

SysBattSettingWgt::SysBattSettingWgt(QWidget* parent) : SettingPage(PageBatterySettings, parent)
{
    connect(AppContext::instance().messageBus(), &CMessageBus::sigBattSetGetRateVlotVal, this,
            &SysBattSettingWgt::slotRateDataParser);
    m_batteryWgt = new BatterySettingWgt(this);
    m_batteryItem = addForm(m_batteryWgt, QSize(600, 570));
}

void SysBattSettingWgt::setDeviceJson(const QJsonObject& device)
{
    const QString name = deviceNameOf(device);
    DeviceProfile profile;
    if (!profileOf(name, profile))
        return;
    const QList<EXmlParser::BatteryGroup> groups = profile.settingTable.batteryGroups;
    const QString batteryType = profile.baseInfo.BatteryType;
    // This page hides the form widget itself, while the other pages hide the form's list item.
    m_batteryWgt->hide();
    if (!groups.isEmpty()) {
        emitCancelEnable(name);
        // In the card edition the form sees the name with its card model texts rewritten to serial
        // models, while m_deviceName keeps the name as the map holds it.
        m_batteryWgt->setDeviceName(SettingPageRules::batteryFormDeviceName(name, m_protocolKind));
        m_batteryWgt->buildItems(groups, batteryType);
        m_batteryWgt->show();
        m_batteryWgt->loadValues(groups, batteryType);
    }
    m_deviceName = name;
    fitFormSlots();
}

void SysBattSettingWgt::slotRateDataParser(QString deviceName, QStringList values)
{
    // Only the four models of takesBatteryRatedValues take rated values into the battery form; all
    // other models ignore the signal.
    if (!isPageDeviceSelected(deviceName) || !SettingPageRules::takesBatteryRatedValues(deviceName))
        return;
    m_batteryWgt->setRatedValues(values);
}

void SysBattSettingWgt::reloadForms(const DeviceSettingTable& table, const QString& batteryType)
{
    // The groups are read according to the battery type, so the caller passes the device's type on
    // each reload.
    m_batteryWgt->loadValues(table.batteryGroups, batteryType);
}

void SysBattSettingWgt::collectForms(DeviceSettingTable& table, const QString& batteryType,
                                     QList<SettingInfo>& changed)
{
    m_batteryWgt->collectChangedItems(table.batteryGroups, batteryType, changed);
}

// ---- dry contacts

DyrcontactSettingWgt::DyrcontactSettingWgt(QWidget* parent) : SettingPage(PageDryContacts, parent)
{
    // The main contacts form stacks first and the AS contacts form below it.
    m_mainContactWgt = new MainContactSettingWgt(this);
    m_mainContactItem = addForm(m_mainContactWgt, QSize(600, 292));
    m_asContactWgt = new ASContactSettingWgt(this);
    m_asContactItem = addForm(m_asContactWgt, QSize(600, 232));
}

void DyrcontactSettingWgt::setDeviceJson(const QJsonObject& device)
{
    const QString name = deviceNameOf(device);
    DeviceProfile profile;
    // A name the map does not hold still becomes the page's device, which the system, battery and
    // rated pages do not allow. The forms then keep the previous device's rows.
    if (profileOf(name, profile)) {
        const DeviceSettingTable& t = profile.settingTable;
        setItemHidden(m_mainContactItem, true);
        if (!t.inputContacts.isEmpty() || !t.outputContacts.isEmpty()) {
            // Only the main contacts enable Cancel; a device with AS contacts alone does not.
            emitCancelEnable(name);
            m_mainContactWgt->buildItems(t.inputContacts, t.outputContacts);
            setItemHidden(m_mainContactItem, false);
        }
        setItemHidden(m_asContactItem, true);
        if (!t.asInputContacts.isEmpty() || !t.asOutputContacts.isEmpty()) {
            m_asContactWgt->buildItems(t.asInputContacts, t.asOutputContacts);
            setItemHidden(m_asContactItem, false);
        }
    }
    m_deviceName = name;
    fitFormSlots();
    // The builds above load no values. Values load here only when the device is the selected one,
    // from a freshly read profile.
    if (isCurrent(name) && profileOf(name, profile))
        reloadForms(profile.settingTable, profile.baseInfo.BatteryType);
}

void DyrcontactSettingWgt::reloadForms(const DeviceSettingTable& table, const QString&)
{
    // Main contacts are loaded before AS contacts, each form with its input list first, matching
    // the order of the build.
    m_mainContactWgt->loadValues(table.inputContacts, table.outputContacts);
    m_asContactWgt->loadValues(table.asInputContacts, table.asOutputContacts);
}

void DyrcontactSettingWgt::collectForms(DeviceSettingTable& table, const QString&, QList<SettingInfo>& changed)
{
    // Collected in the same order as loaded, so changed lists the main contacts' items before the
    // AS ones.
    m_mainContactWgt->collectChangedItems(table.inputContacts, table.outputContacts, changed);
    m_asContactWgt->collectChangedItems(table.asInputContacts, table.asOutputContacts, changed);
}

// ---- custom codes

CustomCodeSettingWgt::CustomCodeSettingWgt(QWidget* parent) : SettingPage(PageCustomCodes, parent)
{
    m_customWgt = new CustomSettingWgt(this);
    m_customItem = addForm(m_customWgt, QSize(600, 500));
}

void CustomCodeSettingWgt::setDeviceJson(const QJsonObject& device)
{
    const QString name = deviceNameOf(device);
    DeviceProfile profile;
    if (profileOf(name, profile)) {
        // Hidden before the check, so a device without custom code groups shows no stale grid.
        setItemHidden(m_customItem, true);
        if (!profile.settingTable.customCodeGroups.isEmpty()) {
            emitCancelEnable(name);
            m_customWgt->buildItems(profile.settingTable.customCodeGroups);
            setItemHidden(m_customItem, false);
        }
    }
    m_deviceName = name;
    fitFormSlots();
    // The values are loaded only for the selected device, as on the contact page.
    if (isCurrent(name) && profileOf(name, profile))
        reloadForms(profile.settingTable, profile.baseInfo.BatteryType);
}

void CustomCodeSettingWgt::reloadForms(const DeviceSettingTable& table, const QString&)
{
    m_customWgt->loadValues(table.customCodeGroups);
}

void CustomCodeSettingWgt::collectForms(DeviceSettingTable& table, const QString&, QList<SettingInfo>& changed)
{
    m_customWgt->collectChangedItems(table.customCodeGroups, changed);
}

// ---- rated settings

SysRateSettingWgt::SysRateSettingWgt(QWidget* parent) : SettingPage(PageRatedSettings, parent)
{
    m_ratedWgt = new RatedSettingWgt(this);
    m_ratedItem = addForm(m_ratedWgt, QSize(600, 292));
    m_systemCodeWgt = new SystemCodeSettingWgt(this);
    m_systemCodeItem = addForm(m_systemCodeWgt, QSize(600, 520));
    m_upsWgt = new UPSSettingWgt(this);
    m_upsItem = addForm(m_upsWgt, QSize(600, 112));
}

void SysRateSettingWgt::setDeviceJson(const QJsonObject& device)
{
    const QString name = deviceNameOf(device);
    DeviceProfile profile;
    if (!profileOf(name, profile))
        return;
    const DeviceSettingTable& t = profile.settingTable;
    // Each of the three forms is hidden and then shown only when its list is not empty. Only the
    // rated list enables Cancel.
    setItemHidden(m_ratedItem, true);
    if (!t.ratedSettings.isEmpty()) {
        emitCancelEnable(name);
        m_ratedWgt->buildItems(t.ratedSettings, name);
        setItemHidden(m_ratedItem, false);
        m_ratedWgt->loadValues(t.ratedSettings, name);
    }
    setItemHidden(m_systemCodeItem, true);
    if (t.systemCodeGroups.isEmpty()) {
        // An empty system-code list also clears the grid, not just hides it.
        m_systemCodeWgt->clearGrid();
    } else {
        m_systemCodeWgt->buildItems(t.systemCodeGroups);
        setItemHidden(m_systemCodeItem, false);
        m_systemCodeWgt->loadValues(t.systemCodeGroups);
    }
    setItemHidden(m_upsItem, true);
    if (!t.upsSettings.isEmpty()) {
        // The UPS form is loaded before its item is shown; the rated and system-code forms are
        // shown first and loaded after.
        m_upsWgt->buildItems(t.upsSettings, name);
        m_upsWgt->loadValues(t.upsSettings);
        setItemHidden(m_upsItem, false);
    }
    m_deviceName = name;
    fitFormSlots();
}

void SysRateSettingWgt::reloadForms(const DeviceSettingTable& table, const QString&)
{
    // Reload order (rated, UPS, system code) differs from the stacking order; each form reads only
    // its own list.
    m_ratedWgt->loadValues(table.ratedSettings, QString());
    m_upsWgt->loadValues(table.upsSettings);
    m_systemCodeWgt->loadValues(table.systemCodeGroups);
}

void SysRateSettingWgt::collectForms(DeviceSettingTable& table, const QString&, QList<SettingInfo>& changed)
{
    // Changed items come out in this order: rated, then UPS, then system code.
    m_ratedWgt->collectChangedItems(table.ratedSettings, changed);
    m_upsWgt->collectChangedItems(table.upsSettings, changed);
    m_systemCodeWgt->collectChangedItems(table.systemCodeGroups, changed);
}
