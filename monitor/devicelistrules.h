#pragma once

// The rules of the device list and the device information page, apart from
// their widgets: the name a row shows, the entries its context menu offers,
// the nickname the information page shows, which of its connection rows
// a protocol has, the endpoint of a device key and the alarm texts a row
// carries.

#include <QMap>
#include <QString>
#include <QStringList>

namespace DeviceListRules {

// The name a new row shows (role 219): the nickname, or the model part of
// the key when the nickname is empty.
QString displayName(const QString& deviceName, const QString& nickname);

// The nickname the information page shows: empty when the row shows the
// model part of its key (a device without nickname, or one whose nickname
// is its model name), else the shown name.
QString shownNickname(const QString& deviceName, const QString& displayName);

// The entries of a row's context menu that depend on the row: connect for
// a device that is not "CONN", disconnect for one that is, the alarm list
// only while the row holds at least one alarm text. Delete is always there.
struct DeviceMenuEntries {
    bool connect = false;
    bool disconnect = false;
    bool warnings = false;
};
DeviceMenuEntries deviceMenuEntries(const QString& connState, const QStringList& alarms);

// The connection rows of the information page for a protocol text: a serial
// device ("RTU", "ASCII") shows port, baud rate and address, a card or TCP
// device ("HTTP", "TCP") the IP address, SNMP protocol and serial number;
// any other text keeps the rows as they are.
enum class ConnectionRows { Serial, Card, Unchanged };
ConnectionRows connectionRowsFor(const QString& protocol);

// The connection endpoint of a device key: its second "_"-separated part
// ("03001" of "KV31(10-20kVA)_03001", the IP address of a card), empty
// parts kept; empty for a key without "_".
QString endpointOf(const QString& deviceName);

// The text of the alarm list box: every alarm text followed by "\n", in
// the order given.
QString alarmListText(const QStringList& alarms);

// The current alarm texts of the devices as the decoders report them, the
// main alarms and the unit alarms kept apart per device key. A row shows
// the main alarms followed by the unit alarms.
class DeviceAlarms
{
public:
    // One report: kind "MainAlarm" or "UnitAlarm" replaces that list of the
    // device, "Clear" forgets both lists. Any other kind is ignored and
    // gives false; a report that was taken gives true.
    bool apply(const QString& deviceName, const QStringList& texts, const QString& kind);
    void forget(const QString& deviceName);
    // The main alarms, then the unit alarms (empty for an unknown device).
    QStringList texts(const QString& deviceName) const;
    bool contains(const QString& deviceName) const;

private:
    QMap<QString, QStringList> m_main;
    QMap<QString, QStringList> m_unit;
};

} // namespace DeviceListRules
