/*
 * Implements the creation page's rules as free functions. Fixed lists and patterns feed the forms.
 * serialRecord() and cardRecord() turn a form's entries into a creation record whose Name is the
 * model, "_" and the endpoint. check() runs the refusal checks in a fixed order, and refusalText()
 * maps each refusal to dictionary source text. ipPattern() serves both the IP field's validator
 * and the final completeness check, so both use the same octet expression.
 */
#include "monitor/createdevicerules.h"

#include "host/comportmap.h"
#include "model/modelnames.h"
#include "monitor/devicelistrules.h"

#include <QRegularExpression>

namespace CreateDeviceRules {

namespace {

// One IPv4 octet from 0 to 255 with no leading zeros. The alternatives are 250-255, 200-249, a
// three-digit 1xx, or one or two digits not starting with 0, so "07" and "256" fail inside
// ipPattern().
const QString kOctet = QStringLiteral(R"((25[0-5]|2[0-4]\d|((1\d{2})|([1-9]?\d))))");

} // namespace

QStringList baudRates()
{
    return {QStringLiteral("9600"),  QStringLiteral("2400"),  QStringLiteral("4800"),  QStringLiteral("1200"),
            QStringLiteral("14400"), QStringLiteral("19200"), QStringLiteral("38400"), QStringLiteral("115200")};
}

QStringList framings()
{
    return {QStringLiteral("ASCII"), QStringLiteral("RTU")};
}

QString cardModel()
{
    return QStringLiteral("SNMP(Auto)");
}

// Any key holding "_" is left out, so {"KV11", "KV11_07012"} gives {"KV11"}.
QStringList modelTemplates(const QStringList& deviceMapKeys)
{
    QStringList templates;
    for (const QString& key : deviceMapKeys) {
        if (!key.contains(QLatin1Char('_')))
            templates << key;
    }
    return templates;
}

QString addressPattern()
{
    return QStringLiteral("^([1-9]|[1-9][0-9]|1[0-9]{2}|2[0-4][0-9]|25[0-4])$");
}

QString tcpPortPattern()
{
    return QStringLiteral("^[1-9][0-9]*$");
}

QString ipPattern()
{
    return QStringLiteral("^(%1\\.){3}%1$").arg(kOctet);
}

bool slaveAddressValid(const QString& text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,3}$"));
    // The digit pattern refuses text such as "12a" or " 12" before toInt() runs. Its three-digit
    // limit also keeps the value far from overflow. "0" and "248" pass the pattern but then fail
    // the range.
    if (!digits.match(text).hasMatch())
        return false;
    const int address = text.toInt();
    return address >= 1 && address <= 247;
}

bool ipAddressComplete(const QString& text)
{
    static const QRegularExpression pattern(ipPattern());
    return pattern.match(text).hasMatch();
}

int comNumberOf(const QString& comName)
{
    // Any negative result of ComPortMap::comNumber is raised to 0, so the endpoint never starts
    // with a minus sign.
    return qMax(0, ComPortMap::comNumber(comName));
}

QString serialEndpoint(const QString& comName, int address)
{
    // "COM7" with address 12 gives "07012". Larger numbers widen their fields, so COM 123 gives
    // "123012".
    return QString::asprintf("%02d%03d", comNumberOf(comName), address);
}

EXmlParser::DeviceBaseInfo serialRecord(const SerialEntry& entry)
{
    EXmlParser::DeviceBaseInfo record;
    record.baudRate = entry.baudRate;
    record.protocol = entry.framing;
    record.comPort = entry.comPort;
    record.address = entry.address;
    // An empty or non-numeric port field becomes 0.
    record.port = entry.tcpPort.toInt();
    record.nickname = entry.nickname;
    // A non-numeric address gives 0 in the key, but check() still refuses it, since it tests the
    // address text itself.
    record.Name = entry.model + QLatin1Char('_') + serialEndpoint(entry.comPort, entry.address.toInt());
    return record;
}

EXmlParser::DeviceBaseInfo cardRecord(const CardEntry& entry)
{
    EXmlParser::DeviceBaseInfo record;
    record.protocol = QStringLiteral("HTTP");
    // A non-empty typed IP wins even when incomplete. check() then refuses it rather than falling
    // back to the found address.
    record.ip = entry.typedIp.isEmpty() ? entry.foundIp : entry.typedIp;
    record.nickname = entry.nickname;
    record.Name = entry.model + QLatin1Char('_') + record.ip;
    return record;
}

Refusal check(const EXmlParser::DeviceBaseInfo& record, int edition, const QStringList& usedEndpoints,
              const QStringList& templates)
{
    // Edition 2 tests only the IP; every other edition value is tested as a serial slave address.
    if (edition == 2) {
        if (!ipAddressComplete(record.ip))
            return Refusal::BadIpAddress;
    } else if (!slaveAddressValid(record.address)) {
        return Refusal::BadSlaveAddress;
    }
    // Only the endpoint is compared, so a new device collides with a listed device of the same
    // endpoint whatever their models.
    if (usedEndpoints.contains(DeviceListRules::endpointOf(record.Name)))
        return Refusal::EndpointInUse;
    const QString model = ModelNames::modelOf(record.Name);
    // Testing isEmpty first refuses an empty model even if the templates held an empty key.
    if (model.isEmpty() || !templates.contains(model))
        return Refusal::NoModelTemplate;
    return Refusal::None;
}

QString refusalText(Refusal refusal, int edition)
{
    switch (refusal) {
    case Refusal::None:
        break;
    case Refusal::BadSlaveAddress:
        return QStringLiteral("串口地址须为1到247");
    case Refusal::BadIpAddress:
        return QStringLiteral("请输入完整的IP地址");
    case Refusal::EndpointInUse:
        return edition == 2 ? QStringLiteral("IP地址重复") : QStringLiteral("设备地址重复");
    case Refusal::NoModelTemplate:
        return QStringLiteral("该机型没有设备描述文件");
    }
    // Reached for None, and for any value outside the enum, giving an empty text.
    return {};
}

} // namespace CreateDeviceRules
