#pragma once

#include <QString>

// The rules of the five setting pages that need no screen: whose name the
// battery form gets, whose rated values reach a form, what OK does, and
// whether the main window passes a settings write on to a device.
namespace SettingPageRules {

// The name the battery form gets: in the card edition (protocolKind 2) the
// card model texts ("SNMP(Auto)", "SNMP(ZNX)", ...) replaced everywhere by
// the serial model whose battery rules they share, in a fixed order; in the
// serial edition the name as it is.
QString batteryFormDeviceName(const QString& deviceName, int protocolKind);

// True for the models whose rated values fill the battery form's module
// limits: "ZND(60-1200kVA)", "SNMP(VYZN33D)", "SNMP(ZND)", "SNMP(Auto)".
bool takesBatteryRatedValues(const QString& deviceName);

// True when values announced for `deviceName` belong on a page filled for
// `pageDevice` while `selectedDevice` is selected in the device list.
bool isPageDeviceValue(const QString& deviceName, const QString& pageDevice, const QString& selectedDevice);

// What the frame's OK does on a setting page.
enum class OkAction {
    Nothing,     // no device selected, or the device has no lock record
    AskReopen,   // the selected device is not the one the page was filled for
    AskUnlock,   // the device is locked
    Write,       // collect the changes and build the writes
};
OkAction okAction(bool hasSelection, const QString& selectedDevice, const QString& pageDevice,
                  const QString& lockState);

// The main window passes settings writes on only to a connected device
// whose lock state is "1".
bool settingWritesAllowed(bool connected, const QString& lockState);

} // namespace SettingPageRules
