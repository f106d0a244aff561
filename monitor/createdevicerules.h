#pragma once

// The rules of the device creation page, apart from its widgets: the lists
// and defaults its forms offer, the creation record and device key built
// from the operator's entries, and the checks an entry must pass before a
// device is created.
//
// A device key is the model's display name, "_" and the connection
// endpoint: "%02d%03d" of the COM number and the slave address for a serial
// device ("KV11(1-3kVA)_07012" for COM7, address 12), the IP address for a
// card device ("SNMP(Auto)_10.20.30.40").

#include "model/deviceidentity.h"

#include <QString>
#include <QStringList>

namespace CreateDeviceRules {

// The baud rates offered, in order; the first is the default.
QStringList baudRates();
// The framings offered, in order; the first is the default.
QStringList framings();
// The model a card device is created with: its template detects the real
// model from the card's replies.
QString cardModel();

// The model templates among the keys of the device map: the keys without
// "_", in the order given.
QStringList modelTemplates(const QStringList& deviceMapKeys);

// The patterns of the forms' fields: the slave address as typed (1 to 254
// while typing; the check below narrows it), a TCP port, an IPv4 address.
QString addressPattern();
QString tcpPortPattern();
QString ipPattern();

// The slave address of a request: 1 to 247 (0 is broadcast, and requests
// are not built above 247).
bool slaveAddressValid(const QString& text);
// A complete dotted IPv4 address of four numbers 0-255 without leading zeros.
bool ipAddressComplete(const QString& text);

// The number of a COM name ("COM7" gives 7); 0 for a name that is not "COM"
// followed by a number.
int comNumberOf(const QString& comName);
// "%02d%03d" of the COM number and the slave address.
QString serialEndpoint(const QString& comName, int address);

// The entries of the serial form.
struct SerialEntry {
    QString model;
    QString baudRate;
    QString framing;
    QString comPort;
    QString address;
    QString tcpPort;
    QString nickname;
};
// The entries of the card form: the typed address wins over the one chosen
// from the search's list.
struct CardEntry {
    QString model;
    QString typedIp;
    QString foundIp;
    QString nickname;
};

// The creation record of an entry, `Name` holding the device key. The
// record of a serial entry carries its TCP port (the hidden field's text),
// that of a card entry the protocol "HTTP".
EXmlParser::DeviceBaseInfo serialRecord(const SerialEntry& entry);
EXmlParser::DeviceBaseInfo cardRecord(const CardEntry& entry);

// Why a record is not created, in the order of the checks.
enum class Refusal {
    None,
    BadSlaveAddress,   // serial: not 1 to 247
    BadIpAddress,      // card: empty or not a complete IPv4 address
    EndpointInUse,     // a listed device has the same endpoint
    NoModelTemplate,   // no template of the model (an empty model included)
};

// Checks a record of the edition (1 serial, 2 card) against the endpoints of
// the listed devices and the model templates held.
Refusal check(const EXmlParser::DeviceBaseInfo& record, int edition, const QStringList& usedEndpoints,
              const QStringList& templates);

// The dictionary source text of a refusal ("设备地址重复" for a serial and
// "IP地址重复" for a card endpoint in use); empty for None.
QString refusalText(Refusal refusal, int edition);

} // namespace CreateDeviceRules
