#pragma once

// The rules of the device list and the device information page, apart from
// their widgets: the name a row shows, the entries its context menu offers,
// the nickname the information page shows and which of its connection rows
// a protocol has.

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

} // namespace DeviceListRules
