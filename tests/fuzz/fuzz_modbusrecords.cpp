// Random setting blocks, history and SCode records, fault-wave and debug
// blocks and echoes through the Modbus reply decoder, and random stored
// setting blocks through its workbook entry points, for devices of every
// model rule with setting items, code bits and wave layouts whose numbers
// are out of every range; the download flags and the selection of the
// device change with the input.
//
// Input: byte 0 the device, byte 1 what is decoded (a function code or an
// entry point), byte 2 the flags, bytes 3-4 the start register (below 256:
// the record or block register the device's download awaits, and for an odd
// byte 4 the ticket of another download), byte 5 the result code, the rest
// the reply's data (or the stored registers).

#include "app/appcontext.h"
#include "app/lockmap.h"
#include "decode/downloadflags.h"
#include "decode/modbusdataparser.h"
#include "tests/decode/decodesupport.h"

#include <QCoreApplication>
#include <QListWidgetItem>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

using namespace EXmlParser;

namespace {

// Drops every Qt message the decoder logs over odd input.
void dropMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

// Initialize gives a profile to every name but the last, so choosing that one drives the decoder
// for a device with no profile.
const QStringList& deviceNames()
{
    static const QStringList names = {
        "ZND(60-1200kVA)_1", "ZNX/ZEX(10-600kVA)_2", "KVC11/KPC11(1-3kVA)_3", "KV31(10-20kVA)_4",
        "KV11(6-20kVA)_5",   "KVD(10-40kVA)_6",      "Auto_7",                "not in the map_8",
    };
    return names;
}

// Register texts for the settings: plain numbers, comma lists of registers, overflowing numbers,
// empty text, a lone comma and text that is not a number.
const QStringList kOdd = {"-1", "0", "301", "308,309", "424,425,426", "427,428", "432", "490", "335,336", "2147483647",
                          "99999999999", "", "x", ",", "424,x", "361", "369", "421", "500", "305,306"};
// Coefficient texts include nan, inf, overflowing exponents and text that is not a number.
const QStringList kFactors = {"1", "-3", "1e308", "nan", "0.001", "-1e308", "inf", "x"};
const QStringList kMoves = {"MoveLeft", "MoveRight", "", "Up"};

// Builds one setting, battery group, output contact, code bit and trigger per kOdd entry, with the
// factor, shift and shift count cycling at different strides. For k = 0 the factor is "1", the
// move "MoveLeft", the shift count kOdd[3] = "308,309" and the bit value empty, since k % 3 is 0.
DeviceProfile oddProfile(const QString& name, int i)
{
    DeviceProfile p = fixtureProfile(name, 2);
    // The model type and triphase type vary with the device's position, so each device index meets
    // a different model rule.
    p.baseInfo.DeviceModelType = QStringList{"ZX", "KV", "ZND", "KV_SMALL", "KVD", "ZN", "KV_BIG", ""}.at(i % 8);
    p.baseInfo.DeviceTriphaseType = i % 2 ? QStringLiteral("33") : QStringLiteral("31");
    DeviceSettingTable& t = p.settingTable;
    int k = 0;
    for (const QString& reg : kOdd) {
        const QString& factor = kFactors.at(k % kFactors.size());
        const QString& move = kMoves.at(k % kMoves.size());
        const QString& count = kOdd.at((k * 7 + 3) % kOdd.size());
        SettingInfo s;
        s.registerIndex = reg;
        s.coefficient = factor;
        s.bitVal = k % 3 ? kOdd.at((k + 5) % kOdd.size()) : QString();
        s.bitMoveDirection = move;
        s.bitMoveNum = count;
        t.systemSettings << s;
        t.batteryGroups << BatteryGroup{QStringLiteral("B"), {s}};
        t.asOutputContacts << s;
        CodeBitInfo b;
        b.registerIndex = reg;
        b.bitVal = s.bitVal;
        b.bitMoveDirection = move;
        b.bitMoveNum = count;
        t.customCodeGroups << CodeGroup{QStringLiteral("C"), {b}};
        RegisterValueInfo trigger;
        trigger.registerIndex = reg;
        trigger.coefficient = factor;
        t.triggerControls << trigger;
        ++k;
    }
    // The wave layout is picked by i % 6; the device at index 3 gets 2147483647 waves of
    // 2147483647 bytes, and index 1 gets zero of both.
    const int waves[][2] = {{12, 800}, {0, 0}, {-5, 800}, {2147483647, 2147483647}, {1, 199}, {3, 200}};
    p.rectifyWave.WaveNums = p.inverterWave.WaveNums = waves[i % 6][0];
    p.rectifyWave.ByteNumPerWave = p.inverterWave.ByteNumPerWave = waves[i % 6][1];
    return p;
}

// Every stored setting block must be either absent or exactly its length: 35, 30 and 50 registers,
// and 30, 41 or 50 for the tail block; any other size stops the run.
void checkMemory(const ModbusDataParser& parser, const QString& name)
{
    const int s301 = parser.getRegs301to335(name).size();
    const int s361 = parser.getRegs361to390(name).size();
    const int s401 = parser.getRegs401to450(name).size();
    const int tail = parser.getRegs421to480(name).size();
    if ((s301 != 0 && s301 != 35) || (s361 != 0 && s361 != 30) || (s401 != 0 && s401 != 50) ||
        (tail != 0 && tail != 30 && tail != 41 && tail != 50))
        __builtin_trap();
}

// Keeps the stored downloads small over millions of runs.
void bound(const QString& name)
{
    DeviceProfile p;
    AppContext& context = AppContext::instance();
    // A name without a profile, the last one, has nothing to bound.
    if (!context.getDeviceProfile(name, p))
        return;
    // Past 64 records the transfer is reset, so memory stays bounded however many records the
    // inputs append.
    if (p.historyDownload.records.size() > 64)
        context.resetHistoryTransfer(name);
    if (p.scodeDownload.records.size() > 64)
        context.resetScodeTransfer(name);
    if (p.rectifyWave.waveData.size() > 20000 || p.inverterWave.waveData.size() > 20000 ||
        p.faultDebug.data.size() > 1000)
        context.resetFaultTransfer(name);
    // Every word of SCode content must be exactly four characters long.
    for (const DeviceScodeData& record : p.scodeDownload.records)
        for (const SCodeDataItem& item : record.items)
            for (const QString& word : item.content)
                if (word.size() != 4)
                    __builtin_trap();
}

// The first register of the request the device's download of the reply's
// kind awaits the answer to.
quint16 awaitedRegister(const ModbusProtocal::ModbTaskStruct& reply, const QString& name)
{
    DeviceProfile p;
    // The result is not checked: for a device without a profile, p stays default-built.
    AppContext::instance().getDeviceProfile(name, p);
    switch (reply.funcCode) {
    // Function codes 0 and 102 both answer the history download.
    case 0:
    case 102:
        return downloadFlags().of(RecordKind::History, name).index;
    case 106:
        return downloadFlags().of(RecordKind::Scode, name).index;
    case 105: {
        const FaultWaveInfo& wave = reply.tag == QLatin1String("Inverter") ? p.inverterWave : p.rectifyWave;
        // A data length of 10 asks for the block after the last one, blockCount() + 1; any other
        // length asks for the wave's next block.
        const int block = reply.dataLen == 10 ? wave.blockCount() + 1 : wave.nextBlock;
        return static_cast<quint16>(FaultWaveInfo::blockRegister(block));
    }
    case 108:
        // Debug blocks lie 100 registers apart from 1001: nextBlock 1 gives 1001 and nextBlock 3
        // gives 1201.
        return static_cast<quint16>((p.faultDebug.nextBlock - 1) * 100 + 1001);
    default:
        return reply.startReg;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qInstallMessageHandler(dropMessages);
    // Lives to the end of the process, like the program's own application object.
    new QCoreApplication(*argc, *argv);
    AppContext& context = AppContext::instance();
    const QStringList& names = deviceNames();
    // Each device with a name gets a profile; the last name is left without one.
    for (int i = 0; i + 1 < names.size(); ++i)
        context.setDeviceProfile(names.at(i), oddProfile(names.at(i), i));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The six header bytes must all be present before any field is read.
    if (size < 6)
        return 0;
    AppContext& context = AppContext::instance();
    ModbusDataParser* parser = context.modbusDataParser();
    const QString& name = deviceNames().at(data[0] % deviceNames().size());
    const quint8 selector = data[1];
    const quint8 flagBits = data[2];
    // Bytes 3 and 4 form the start register, high byte first.
    const quint16 startReg = static_cast<quint16>((data[3] << 8) | data[4]);
    const QByteArray payload(reinterpret_cast<const char*>(data + 6), int(size - 6));

    // Bits 0-4 of the flag byte set the history and SCode download states and whether a fault
    // transfer is active.
    DownloadFlags& flags = downloadFlags();
    RecordDownload& history = flags.of(RecordKind::History, name);
    history.running = flagBits & 1;
    history.restart = flagBits & 2;
    RecordDownload& scode = flags.of(RecordKind::Scode, name);
    scode.running = flagBits & 4;
    scode.restart = flagBits & 8;
    flags.faultTransferActive = flagBits & 16;
    // Static, so the item outlives the run while the context may still point at it; role 200 holds
    // the device name and role 205 the connection state.
    static QListWidgetItem item;
    item.setData(200, name);
    item.setData(205, flagBits & 32 ? QStringLiteral("CONN") : QStringLiteral("TIMEOUT"));
    if (flagBits & 64)
        context.setCurrentItem(&item);
    else
        context.clearCurrentItem();
    // Bit 7 of the flag byte chooses lock state "1" or "2" for the device.
    setUpsLockState(name, flagBits & 128 ? QStringLiteral("1") : QStringLiteral("2"));

    // Selectors 224 to 255 bypass the dispatcher and call a decode or reset entry point chosen by
    // selector % 8.
    if (selector >= 224) {
        const QVector<quint16> regs = ModbusDataParser::registersOf(payload);
        switch (selector % 8) {
        case 0: parser->decodeSettingRegs301(regs, name); break;
        case 1: parser->decodeSettingRegs361(regs, name); break;
        case 2: parser->decodeSettingRegs401(regs, name); break;
        case 3: parser->decodeSettingRegs421to500(regs, name); break;
        case 4: parser->decodeSettingRegs421to480(regs, name); break;
        case 5: parser->decodeTriggerRegs(regs, name); break;
        case 6: parser->removeDevice(name); break;
        default: context.resetFaultTransfer(name); break;
        }
    } else {
        // sizeof of this byte array is its element count, 12, so code 101 takes three of every
        // twelve selectors.
        static const quint8 codes[] = {101, 101, 101, 102, 102, 105, 105, 106, 108, 6, 104, 0};
        ModbusProtocal::ModbTaskStruct reply;
        reply.funcCode = codes[selector % sizeof(codes)];
        reply.startReg = startReg;
        reply.regCount = startReg;
        // The result code is nonzero only when byte 5 is 224 or more, and is then 0 to 15.
        reply.resultCode = data[5] < 224 ? 0 : data[5] % 16;
        reply.deviceName = name;
        reply.data = payload;
        // A set high bit takes the data length from byte 5 rather than from the payload, so the
        // length can disagree with the data.
        reply.dataLen = (selector & 0x80) ? static_cast<quint8>(data[5]) : static_cast<quint8>(payload.size());
        reply.tag = QStringList{"Rectify", "Inverter", "Other"}.at(selector % 3);
        // The ticket of the download currently awaiting this kind of reply, with code 0 mapped to
        // 102; an odd byte 4 adds one, giving the ticket of another download.
        reply.download = flags.ticketFor(reply.funcCode == 0 ? 102 : reply.funcCode, name) + (data[4] & 1);
        // A start register below 256 is replaced by the register the device's download awaits, so
        // the decoder accepts the reply as in sequence.
        if (data[3] == 0)
            reply.startReg = awaitedRegister(reply, name);
        parser->dispatchReply(reply);
    }
    // Clearing here leaves no current item for the next run to inherit.
    context.clearCurrentItem();
    checkMemory(*parser, name);
    bound(name);
    return 0;
}
