/*
 * Decides which remembered device groups of the restart settings are restored, and converts
 * between a group and a creation record. markedGroups filters the groups by their connect flag and
 * by edition. readGroup builds a DeviceBaseInfo from a group, and recordOf turns one back into
 * key/value pairs. recordProblem runs the refusal checks and is shared by refusal, which also
 * requires a model template, and reconnectsAtStart, which does not.
 */
#include "monitor/restartrules.h"

#include "app/settingsfiles.h"
#include "model/modelnames.h"
#include "monitor/createdevicerules.h"
#include "monitor/devicelistrules.h"

namespace RestartRules {

namespace {

// Compared exactly, so only this spelling counts as the network-card protocol.
const QString kCardProtocol = QStringLiteral("HTTP");

} // namespace

// For example, edition 1 accepts "TCP" and refuses "HTTP", edition 2 does the reverse, and edition
// 3 accepts both.
bool fitsEdition(const QString& protocol, int edition)
{
    if (edition == 1)
        return protocol != kCardProtocol;
    if (edition == 2)
        return protocol == kCardProtocol;
    return true;
}

EXmlParser::DeviceBaseInfo readGroup(const QString& group)
{
    EXmlParser::DeviceBaseInfo record;
    record.Name = getResDevName(group);
    record.baudRate = getResBaudRate(group);
    record.protocol = getResProtocolType(group);
    record.comPort = getResSerialNum(group);
    record.address = getResAddress(group);
    record.port = getResPort(group);
    record.ip = getResIpHost(group);
    record.nickname = getResDevNickName(group);
    return record;
}

ResRecord recordOf(const EXmlParser::DeviceBaseInfo& device)
{
    // A negative port becomes an empty text: port -1 gives "", port 10 gives "10".
    return {{QStringLiteral("DEVNAME"), device.Name},
            {QStringLiteral("BAUDRATED"), device.baudRate},
            {QStringLiteral("PROTOCALTYPE"), device.protocol},
            {QStringLiteral("SERIALNUM"), device.comPort},
            {QStringLiteral("ADDRESS"), device.address},
            {QStringLiteral("PORT"), device.port < 0 ? QString() : QString::number(device.port)},
            {QStringLiteral("IPHOST"), device.ip},
            {QStringLiteral("DEVNICKNAME"), device.nickname}};
}

namespace {

// The checks of refusal; the template's only where `templates` is given.
QString recordProblem(const EXmlParser::DeviceBaseInfo& record, const QStringList* templates)
{
    // Serial devices ("RTU", "ASCII") and network devices ("HTTP", "TCP").
    const DeviceListRules::ConnectionRows kind = DeviceListRules::connectionRowsFor(record.protocol);
    // Checked first; the checks below rely on the kind being serial or network.
    if (kind == DeviceListRules::ConnectionRows::Unchanged)
        return QStringLiteral("protocol \"%1\" unknown").arg(record.protocol);
    const QString model = ModelNames::modelOf(record.Name);
    // The checks run in this order and only the first failure is reported, so a name without an
    // endpoint is never reported for a missing template.
    if (DeviceListRules::endpointOf(record.Name).isEmpty())
        return QStringLiteral("device name \"%1\" without endpoint").arg(record.Name);
    if (templates && !templates->contains(model))
        return QStringLiteral("no template of the model \"%1\"").arg(model);
    if (kind == DeviceListRules::ConnectionRows::Serial) {
        if (CreateDeviceRules::comNumberOf(record.comPort) <= 0)
            return QStringLiteral("serial port \"%1\" is no COM name").arg(record.comPort);
        if (!CreateDeviceRules::slaveAddressValid(record.address))
            return QStringLiteral("slave address \"%1\" outside 1 to 247").arg(record.address);
    } else if (!CreateDeviceRules::ipAddressComplete(record.ip)) {
        return QStringLiteral("IP address \"%1\" is no IPv4 address").arg(record.ip);
    }
    return QString();
}

} // namespace

QString refusal(const EXmlParser::DeviceBaseInfo& record, const QStringList& templates)
{
    return recordProblem(record, &templates);
}

bool reconnectsAtStart(const QString& device)
{
    const QString group = resGroupOf(device);
    // The && stops at an unmarked group, so its record is never read or checked.
    return getResConnEnable(group) == 1 && recordProblem(readGroup(group), nullptr).isEmpty();
}

QStringList markedGroups(int edition)
{
    QStringList groups;
    for (const QString& group : getResGroups()) {
        // The options group and unmarked groups are skipped before the protocol is read.
        if (group == kOptionsGroup || getResConnEnable(group) != 1)
            continue;
        if (fitsEdition(getResProtocolType(group), edition))
            groups << group;
    }
    return groups;
}

} // namespace RestartRules
