#pragma once

// A monitored device is one row of the device list; its record is kept in
// the row's data roles, which the device list, its row painter, the pages,
// the links and the main window read. Only the device list and the links
// write them.

#include <QString>

namespace DeviceListRole {
enum Role : int {
    ModelTip = 3,      // Qt's tool-tip role: the model part of the key
    DeviceName = 200,  // device key "<model>_<endpoint>", unique in the list
    BaudRate = 201,    // text, such as "9600"
    Protocol = 202,    // "RTU", "ASCII", "TCP" or "HTTP"
    ComPort = 203,     // serial port name, such as "COM3"
    Address = 204,     // slave address as decimal text
    ConnState = 205,   // one of the DeviceConnState texts
    Alarms = 206,      // QStringList: main alarms, then unit alarms (absent: none)
    TcpPort = 207,     // int
    IpAddress = 208,   // text
    Selected = 209,    // bool: the selected device (one row after any selection)
    Polling = 218,     // bool: this device runs its own poll timer
    DisplayName = 219, // the nickname, or the model part of the key without one
};
} // namespace DeviceListRole

// The connection state of a device (role 205), compared case-sensitively.
namespace DeviceConnState {
inline const QString Create = QStringLiteral("CREATE");   // listed, never connected since
inline const QString Conn = QStringLiteral("CONN");       // link open and polled
inline const QString UnConn = QStringLiteral("UNCONN");   // disconnected, or its port failed
inline const QString Timeout = QStringLiteral("TIMEOUT"); // its link reported that it stopped answering
} // namespace DeviceConnState

// Data role of a table item of a record-driven table: the key text
// (register number or item id) of the record the row shows.
constexpr int ItemKeyRole = 213;

// Data role of the name cell of a calibration row: the item's vertifyType.
constexpr int VertifyTypeRole = 214;

// Data roles of the table items of the setting pages.
namespace TableItemRole {
enum Role : int {
    BitIndex = 215, // int: the bit a code-bit cell stands for, its item's position in its group
};
} // namespace TableItemRole

// Data roles of the name cell of a maintenance trigger row (its key is
// ItemKeyRole, its device DeviceListRole::DeviceName); the bit cells carry
// their state as text in role 217 (ExtendCheckBoxDelegate::CheckTextRole).
namespace TriggerRole {
enum Role : int {
    ReadValue = 215, // the register value as last read, or taken at a restore
    NewValue = 216,  // the value the operator composed, or the default after a restore
    CheckText = 217, // "Checked" or "UnChecked"
};
} // namespace TriggerRole
