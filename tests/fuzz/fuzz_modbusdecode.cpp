// Random replies of every function code and length through the Modbus
// reply decoder, for devices of every model rule, with description items
// whose registers, bit numbers and shifts are out of every range; now and
// then a stored block or a device loss instead.
//
// Input: byte 0 the device, byte 1 the function code (or an entry point),
// bytes 2-3 the start register, byte 4 the result code, byte 5 how the
// byte count is set, byte 6 a byte count, the rest the reply's data.

#include "app/appcontext.h"
#include "decode/modbusdataparser.h"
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
    static const QStringList names = {
        "ZND(60-1200kVA)_1",  "ZNX/ZEX(10-600kVA)_2", "KVX(10-40kVA)_3",     "KVC11/KPC11(1-3kVA)_4",
        "KV11(1-3kVA)_5",     "KV31(10-20kVA)_6",     "ZND31(5-20kVA)_7",    "ZN(10-200kVA)_8",
        "KV11(6-20kVA)_9",    "Auto_10",              "not in the map_11",
    };
    return names;
}

// The fixture's items plus items with odd numbers in every text field.
DeviceProfile oddProfile(const QString& name, int units)
{
    DeviceProfile p = fixtureProfile(name, units);
    const QStringList odd = {"-1", "40", "2147483647", "-2147483648", "99999999999", "", "x", "121", "3071", "80"};
    for (const QString& a : odd) {
        for (const QString& b : {QStringLiteral("1"), QStringLiteral("-3"), QStringLiteral("1e308"),
                                 QStringLiteral("nan"), QStringLiteral("33")}) {
            p.runInfo.output.groups.append(VisualDataGroup{a, {measurement(a, b, a)}});
            p.vertifyTable.model.items << calibration(a, b);
            p.statusTable.status << statusItem(a, a, b) << statusItem(a, QStringLiteral("85"), a);
            p.statusTable.alarms << statusItem(a, a, QString(), QStringList{b, QString::fromUtf8("故障")});
            UnitStatusBit bit;
            bit.registerIndex = a;
            bit.bitVal = b;
            bit.bitMoveDirection = QStringLiteral("MoveLeft");
            bit.bitMoveNum = a;
            if (!p.statusTable.unitStatus.isEmpty())
                p.statusTable.unitStatus.last().bits << bit;
            bit.registerIndex = QStringLiteral("3080");
            bit.bitMoveDirection = QStringLiteral("MoveRight");
            if (!p.statusTable.unitStatus.isEmpty())
                p.statusTable.unitStatus.first().bits << bit;
        }
    }
    return p;
}

void checkMemory(const ModbusDataParser& parser, const QString& name)
{
    const int live = parser.getRegs1to80(name).size();
    const int status = parser.getRegs81to120(name).size();
    const int units = parser.getRegs121to240(name).size();
    const int module1 = parser.getRegs2000to2072(name).size();
    const int module2 = parser.getRegs2073to2152(name).size();
    if ((live != 0 && live != 80) || (status != 0 && status != 40) || (units != 0 && units != 120) ||
        (module1 != 0 && module1 != 73) || module2 != 80)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qInstallMessageHandler(dropMessages);
    // Lives to the end of the process, like the program's own application object.
    new QCoreApplication(*argc, *argv);
    AppContext& context = AppContext::instance();
    const QStringList& names = deviceNames();
    for (int i = 0; i + 1 < names.size(); ++i)
        context.setDeviceProfile(names.at(i), oddProfile(names.at(i), i % 3 == 0 ? 0 : 4 * i));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 7)
        return 0;
    ModbusDataParser* parser = AppContext::instance().modbusDataParser();
    const QString& name = deviceNames().at(data[0] % deviceNames().size());
    static const quint8 codes[] = {0, 3, 4, 6, 16, 66, 101, 102, 104, 105, 106, 108, 109, 0x83};
    const quint8 selector = data[1];
    static const quint16 starts[] = {1, 81, 121, 3071, 352, 2000, 2073, 0};
    const quint16 startReg = data[2] < 8 ? starts[data[2]] : static_cast<quint16>((data[2] << 8) | data[3]);
    const QByteArray payload(reinterpret_cast<const char*>(data + 7), int(size - 7));

    if (selector >= 240) {
        const QVector<quint16> regs = ModbusDataParser::registersOf(payload);
        switch (selector % 8) {
        case 0: parser->decodeLiveDataRegs(regs, name); break;
        case 1: parser->decodeMainStatusRegs(regs, name); break;
        case 2: parser->decodeUnitStatusRegs(regs, name); break;
        case 3: parser->decodeModuleRegs2000(regs, name); break;
        case 4: parser->decodeModuleRegs2073(regs, name); break;
        case 5: parser->onDeviceLost(name); break;
        case 6: parser->removeDevice(name); break;
        default: parser->decodeSettingRegs301(regs, name); break;
        }
    } else {
        ModbusProtocal::ModbTaskStruct reply;
        reply.funcCode = selector < 200 ? codes[selector % sizeof(codes)] : selector;
        reply.startReg = startReg;
        reply.resultCode = data[4] < 200 ? 0 : data[4] % 16;
        reply.deviceName = name;
        reply.data = payload;
        reply.dataLen = (data[5] & 1) ? static_cast<quint8>(payload.size()) : data[6];
        parser->dispatchReply(reply);
    }
    checkMemory(*parser, name);
    return 0;
}
