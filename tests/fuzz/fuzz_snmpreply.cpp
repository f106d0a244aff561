// Arbitrary bodies, JSON or not, as network-card answers of every request
// kind through the card reply decoder, for a card device with description
// items (some of them with odd registers and factors), a second one and a
// device that is not in the map; now and then a device loss instead.
//
// Input: byte 0 the device, byte 1 the request kind (240-247: the emptied
// state of a lost device instead; 248-255: that number as the kind), the
// rest the answer's bytes as the link reads them (UTF-8 up to a zero byte).

#include "app/appcontext.h"
#include "app/prompt.h"
#include "decode/snmpdataparser.h"
#include "link/cardrequest.h"
#include "tests/decode/decodesupport.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

using namespace EXmlParser;

namespace {

void dropMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

const QStringList& deviceNames()
{
    static const QStringList names = {"SNMP(Auto)_card1", "KV31(10-20kVA)_card2", "not in the map_3"};
    return names;
}

SettingInfo setting(const QString& reg, const QString& coefficient, const QString& mask = QString(),
                    const QString& direction = QString(), const QString& shift = QString())
{
    SettingInfo item;
    item.registerIndex = reg;
    item.coefficient = coefficient;
    item.bitVal = mask;
    item.bitMoveDirection = direction;
    item.bitMoveNum = shift;
    return item;
}

CodeBitInfo codeBit(const QString& reg, const QString& mask, const QString& direction, const QString& shift)
{
    CodeBitInfo bit;
    bit.name = reg;
    bit.registerIndex = reg;
    bit.bitVal = mask;
    bit.bitMoveDirection = direction;
    bit.bitMoveNum = shift;
    return bit;
}

// The fixture's items, and card setting items on the card's registers and
// beside them.
DeviceProfile cardProfile(const QString& name)
{
    DeviceProfile p = fixtureProfile(name, 4);
    const QStringList regs = {"20000", "20031", "20087", "20088", "19999", "x", "", "20061,20062",
                              "20066,20067,20068", "20001,20099", "-1", "2147483647"};
    const QStringList factors = {"1", "0.1", "-3", "1e308", "nan", "x"};
    DeviceSettingTable& s = p.settingTable;
    CodeGroup codes;
    for (const QString& reg : regs) {
        for (const QString& factor : factors)
            s.systemSettings << setting(reg, factor) << setting(reg, factor, "255", "MoveRight", "4");
        s.upsSettings << setting(reg, "1", "65535", "MoveLeft", "40");
        s.ratedSettings << setting(reg, "0.01", "-1", "sideways", "-2");
        codes.items << codeBit(reg, "12", "MoveLeft", "2") << codeBit(reg, "x", "MoveRight", "99")
                    << codeBit(reg, "3", "", "");
        s.warningCodes << codeBit(reg, "1", "MoveLeft", "");
    }
    s.systemCodeGroups << codes;
    s.customCodeGroups << codes;
    s.batteryGroups << BatteryGroup{QStringLiteral("lead"), s.systemSettings.mid(0, 8)};
    s.inputContacts = s.upsSettings;
    s.outputContacts = s.ratedSettings;
    p.runInfo.output.groups << VisualDataGroup{QStringLiteral("out"), {measurement("U", "0.1", "10034")}};
    p.runInfo.mainRoad.groups << VisualDataGroup{QStringLiteral("in"), {measurement("U", "1", "x")}};
    return p;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qInstallMessageHandler(dropMessages);
    // Lives to the end of the process, like the program's own application object.
    new QCoreApplication(*argc, *argv);
    setPromptHandler([](const QString&, const QString&, QWidget*) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    AppContext& context = AppContext::instance();
    SnmpDataParser* parser = context.snmpDataParser();
    static const DeviceProfile first = cardProfile(deviceNames().at(0));
    static const DeviceProfile second = fixtureProfile(deviceNames().at(1), 0);
    context.setDeviceProfile(deviceNames().at(0), first);
    context.setDeviceProfile(deviceNames().at(1), second);

    const QString& name = deviceNames().at(data[0] % deviceNames().size());
    const quint8 selector = data[1];
    const QString body =
        CardRequest::answerText(QByteArray(reinterpret_cast<const char*>(data + 2), int(size - 2)));

    if (selector >= 240 && selector < 248) {
        parser->publishDeviceCleared(name);
    } else {
        const quint8 kind = selector < 240 ? static_cast<quint8>(selector % 20) : selector;
        parser->dispatchReply(name, kind, body);
    }

    // A token the answer gave is one our headers can carry.
    for (const QString& device : deviceNames()) {
        DeviceProfile p;
        if (context.getDeviceProfile(device, p) && !p.cardInfo.cardToken.isEmpty() &&
            !CardRequest::isUsableToken(p.cardInfo.cardToken))
            __builtin_trap();
    }
    DeviceProfile absent;
    if (context.getDeviceProfile(deviceNames().at(2), absent))
        __builtin_trap();
    return 0;
}
