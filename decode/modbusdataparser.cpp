/*
 * Decodes the Modbus replies and register blocks of UPS devices into texts and values. It hands
 * them to AppContext and announces them on the message bus. Each public entry point first offers
 * itself to postToOwnThread, which repeats the same call as a lambda and makes this call return
 * when it takes it. dispatchReply then picks a decoder by function code, byte count and start
 * register. Each decoder fills a locally fetched DeviceProfile, gives it back through the context
 * setters and emits bus signals. It also stores the block's register texts per device in maps that
 * every access reads or writes under memoryLock.
 */
#include "decode/modbusdataparser.h"

#include "app/appcontext.h"
#include "app/messagebus.h"
#include "app/textdictionary.h"
#include "decode/modbusmodels.h"
#include "model/deviceinfomgr.h"
#include "model/writereginfo.h"

#include <QDebug>
#include <QMutexLocker>

#include <initializer_list>

using namespace EXmlParser;
using namespace ModbusModels;
using ModbusProtocal::ModbTaskStruct;

namespace {

// Block sizes in registers.
constexpr int kLiveRegs = 80;
constexpr int kMainStatusRegs = 40;
constexpr int kUnitStatusRegs = 120;
constexpr int kModule2000Regs = 73;
constexpr int kModule2073Regs = 80;

// These are the first absolute register numbers of the blocks, used to turn a register number into
// an element: register 81 is element 0 of the main status block.
constexpr int kMainStatusFirst = 81;
constexpr int kUnitStatusFirst = 121;
constexpr int kUnitStatus3071First = 3071;
// The block at 121 holds ten units of twelve registers each. Unit i (from 0) starts at element
// 12*i, and the ten units fill its 120 registers.
constexpr int kUnitsIn121Block = 10;
constexpr int kRegsPerUnit = 12;

QString signedDecimal(quint16 v)
{
    // Reads the register as two's complement, so 0xFFFF gives "-1".
    return QString::number(static_cast<qint16>(v));
}

QString tenthsF1(quint16 v)
{
    // One decimal place: 1234 gives "123.4".
    return QString::number(v * 0.1, 'f', 1);
}

QString hundredthsF2(quint16 v)
{
    // Two decimal places: 1234 gives "12.34".
    return QString::number(v * 0.01, 'f', 2);
}

// The element of an absolute register in a block starting at `first`, or
// -1 when the register text is no number or lies outside the block.
int elementOf(const QString& registerText, int first, int count)
{
    bool ok = false;
    const int reg = registerText.toInt(&ok);
    // With first 81 and count 40, register 81 gives element 0 and register 120 gives element 39,
    // while 121 gives -1.
    if (!ok || reg < first || reg >= first + count)
        return -1;
    return reg - first;
}

// The 1-based register of the live-data block named by an item, as an
// element, or -1 when it is not within the registers given.
int liveElementOf(const QString& registerText, int size)
{
    // Text that is no number turns into 0, which falls outside and gives -1. Register 1 is element
    // 0, and with size 80 register 81 gives -1.
    const int n = registerText.toInt();
    if (n < 1 || n > size)
        return -1;
    return n - 1;
}

// v shifted by a description's direction and count; a count outside 0..31
// shifts every bit out.
quint32 shifted(quint32 v, const QString& direction, const QString& countText)
{
    // Any direction text other than these two leaves v unshifted, whatever the count.
    const bool left = direction == QLatin1String("MoveLeft");
    const bool right = direction == QLatin1String("MoveRight");
    if (!left && !right)
        return v;
    const int n = countText.toInt();
    if (n < 0 || n > 31)
        return 0;
    return left ? v << n : v >> n;
}

QString unitText(int unit, const QString& text)
{
    // Puts the unit number and '#' before the text: unit 3 gives "3#" followed by the text.
    return QStringLiteral("%1%2%3").arg(unit).arg(QStringLiteral("#")).arg(text);
}

} // namespace

ModbusDataParser::ModbusDataParser(QObject* parent) : QObject(parent)
{
    // Registers the list type under its name so Qt can carry it through queued signals and
    // invocations.
    qRegisterMetaType<EXmlParser::WriteReginfoListType>("EXmlParser::WriteReginfoListType");
}

ModbusDataParser::~ModbusDataParser() = default;

// ---- helpers

QVector<quint16> ModbusDataParser::registersOf(const QByteArray& data)
{
    QVector<quint16> regs;
    // Each pair of bytes is one big-endian register: 0x01 0x02 gives 0x0102 (258). An odd last
    // byte is dropped, since count is size / 2.
    const int count = data.size() / 2;
    regs.reserve(count);
    for (int k = 0; k < count; ++k) {
        const quint8 high = static_cast<quint8>(data.at(2 * k));
        const quint8 low = static_cast<quint8>(data.at(2 * k + 1));
        regs.append(static_cast<quint16>((high << 8) | low));
    }
    return regs;
}

QString ModbusDataParser::modelOf(const QString& deviceName)
{
    return ModelNames::modelOf(deviceName);
}

QStringList ModbusDataParser::historyEventTexts(const QString& deviceName)
{
    const DeviceInfoMgr* loader = AppContext::instance().deviceInfoMgr();
    // Without a device info manager the list is empty, so decodeAlarmBitsReply shows every alarm
    // as a blank.
    if (!loader)
        return {};
    return modelOf(deviceName) == kKvc11 ? loader->getKV11HistoryTexts() : loader->getHistoryTexts();
}

void ModbusDataParser::rememberTexts(QMap<QString, QStringList>& memory, const QString& deviceName,
                                     const QStringList& texts)
{
    // Every read, write and removal of the register maps holds this mutex, so a getRegs* call
    // never meets a decode halfway through a map change.
    QMutexLocker locker(&memoryLock);
    memory.insert(deviceName, texts);
}

QStringList ModbusDataParser::recallTexts(const QMap<QString, QStringList>& memory, const QString& deviceName) const
{
    QMutexLocker locker(&memoryLock);
    return memory.value(deviceName);
}

void ModbusDataParser::forgetTexts(QMap<QString, QStringList>& memory, const QString& deviceName)
{
    QMutexLocker locker(&memoryLock);
    memory.remove(deviceName);
}

// ---- dispatch

void ModbusDataParser::dispatchReply(ModbTaskStruct& reply)
{
    // The reply is captured by copy because the reference need not outlive this call. The lambda
    // is mutable because dispatchReply takes a non-const reference to the copy.
    if (postToOwnThread([this, copy = reply]() mutable { dispatchReply(copy); }))
        return;

    // A frame that failed its checks, or nothing at all, while a history
    // record is awaited: that record is asked for once more. A history
    // reply that failed its length test keeps its function code; it counts
    // as such a frame.
    const bool failed = reply.resultCode != ModbusProtocal::ResultOk;
    if (reply.funcCode == 0 || (reply.funcCode == 102 && (failed || reply.data.size() != reply.dataLen))) {
        repeatHistoryRequest(reply);
        return;
    }
    // The link hands on failed frames too; they change nothing here.
    if (failed)
        return;

    // A data reply is only read when its data are exactly its byte count.
    if (ModbusProtocal::isRegisterRead(reply.funcCode) && reply.data.size() != reply.dataLen) {
        qDebug().noquote() << QStringLiteral("---> reply of %1 with %2 data bytes for the byte count %3 dropped")
                                  .arg(reply.deviceName)
                                  .arg(reply.data.size())
                                  .arg(reply.dataLen);
        return;
    }

    switch (reply.funcCode) {
    case 3:
        decodeHoldingReply(reply);
        break;
    case 4:
        decodeInputReply(reply);
        break;
    case 6:
        decodeCalibrationEcho(reply);
        break;
    case 66:
        decodeAlarmBitsReply(reply);
        break;
    case 101:
        decodeSettingReply(reply);
        break;
    case 102:
        decodeHistoryReply(reply);
        break;
    case 104:
        // Other replies of code 104 are ignored.
        if (reply.startReg == 352)
            decodeWaveClearReply(reply);
        break;
    case 105:
        decodeFaultWaveReply(reply);
        break;
    case 106:
        decodeScodeReply(reply);
        break;
    case 108:
        decodeFaultDebugReply(reply);
        break;
    case 109:
        decodeModuleReply(reply);
        break;
    default:
        // Write echoes of code 16, exception replies and unknown codes.
        break;
    }
}

// ---- register memory

QStringList ModbusDataParser::getRegs1to80(const QString& deviceName) const
{
    // Like the other getters except the one for 2073..2152, this returns an empty list when
    // nothing is stored for the device.
    return recallTexts(regTexts1to80, deviceName);
}

QStringList ModbusDataParser::getRegs2000to2072(const QString& deviceName) const
{
    return recallTexts(regTexts2000to2072, deviceName);
}

QStringList ModbusDataParser::getRegs2073to2152(const QString& deviceName) const
{
    // Only this block falls back to 80 "0" texts when nothing is stored, one for each register
    // 2073..2152.
    const QStringList texts = recallTexts(regTexts2073to2152, deviceName);
    if (!texts.isEmpty())
        return texts;
    QStringList zeros;
    for (int i = 0; i < kModule2073Regs; ++i)
        zeros << QStringLiteral("0");
    return zeros;
}

QStringList ModbusDataParser::getRegs81to120(const QString& deviceName) const
{
    return recallTexts(regTexts81to120, deviceName);
}

QStringList ModbusDataParser::getRegs121to240(const QString& deviceName) const
{
    return recallTexts(regTexts121to240, deviceName);
}

QStringList ModbusDataParser::getRegs301to335(const QString& deviceName) const
{
    return recallTexts(regTexts301to335, deviceName);
}

QStringList ModbusDataParser::getRegs361to390(const QString& deviceName) const
{
    return recallTexts(regTexts361to390, deviceName);
}

QStringList ModbusDataParser::getRegs401to450(const QString& deviceName) const
{
    return recallTexts(regTexts401to450, deviceName);
}

QStringList ModbusDataParser::getRegs421to480(const QString& deviceName) const
{
    return recallTexts(regTexts421to480, deviceName);
}

void ModbusDataParser::removeDevice(const QString& deviceName)
{
    // This runs before the locker below is made, so memoryLock is not held by this call while the
    // setting blocks are forgotten.
    forgetSettingBlocks(deviceName);
    QMutexLocker locker(&memoryLock);
    for (QMap<QString, QStringList>* memory :
         {&regTexts1to80, &regTexts2000to2072, &regTexts2073to2152, &regTexts81to120, &regTexts121to240,
          &regTexts301to335, &regTexts361to390, &regTexts401to450, &regTexts421to480})
        memory->remove(deviceName);
}

// ---- stored blocks

void ModbusDataParser::decodeLiveDataRegs(const QVector<quint16>& regs, const QString& deviceName)
{
    if (postToOwnThread([this, regs, deviceName] { decodeLiveDataRegs(regs, deviceName); }))
        return;
    // The scope object spans the whole decode below and ends when this method returns.
    const StoredBlockScope storedBlock(this);
    decodeLiveDataBlock(regs, deviceName, true);
}

void ModbusDataParser::decodeMainStatusRegs(const QVector<quint16>& regs, const QString& deviceName)
{
    if (postToOwnThread([this, regs, deviceName] { decodeMainStatusRegs(regs, deviceName); }))
        return;
    const StoredBlockScope storedBlock(this);
    decodeMainStatusBlock(regs, deviceName, true);
}

void ModbusDataParser::decodeUnitStatusRegs(const QVector<quint16>& regs, const QString& deviceName)
{
    if (postToOwnThread([this, regs, deviceName] { decodeUnitStatusRegs(regs, deviceName); }))
        return;
    const StoredBlockScope storedBlock(this);
    // A block shorter than 120 registers is logged and dropped, while a longer one is cut to its
    // first 120.
    if (regs.size() < kUnitStatusRegs) {
        qDebug().noquote() << QStringLiteral("---> unit status of %1 with %2 registers ignored")
                                  .arg(deviceName)
                                  .arg(regs.size());
        return;
    }
    DeviceProfile profile;
    // A device without a profile in AppContext is not decoded.
    if (!AppContext::instance().getDeviceProfile(deviceName, profile))
        return;
    decodeUnitStatus(regs.mid(0, kUnitStatusRegs), profile, deviceName);
}

void ModbusDataParser::decodeModuleRegs2000(const QVector<quint16>& regs, const QString& deviceName)
{
    if (postToOwnThread([this, regs, deviceName] { decodeModuleRegs2000(regs, deviceName); }))
        return;
    const StoredBlockScope storedBlock(this);
    // The flag pair true, true selects the block at 2000 and has its register texts remembered.
    decodeModuleBlock(regs, deviceName, true, true);
}

void ModbusDataParser::decodeModuleRegs2073(const QVector<quint16>& regs, const QString& deviceName)
{
    if (postToOwnThread([this, regs, deviceName] { decodeModuleRegs2073(regs, deviceName); }))
        return;
    const StoredBlockScope storedBlock(this);
    // false selects the block at 2073, which is 80 registers.
    decodeModuleBlock(regs, deviceName, false, true);
}

// ---- live data

void ModbusDataParser::decodeHoldingReply(const ModbTaskStruct& reply)
{
    // Holding replies are told apart by byte count: 160 bytes are the 80 live registers, 164 bytes
    // are 82 registers and 14 bytes are 7 registers.
    QVector<quint16> regs = registersOf(reply.data);
    const QString& name = reply.deviceName;
    DeviceProfile profile;
    if (AppContext::instance().getDeviceProfile(name, profile)) {
        AppContext& context = AppContext::instance();
        switch (reply.dataLen) {
        case 2 * kLiveRegs:
            decodeLiveData(regs, profile, name, true);
            break;
        case 164: {
            QStringList texts;
            // Gives 13 texts: registers 1 to 3 in tenths, elements 50 and 51 (registers 51 and 52)
            // as plain decimals, then registers 75 to 82 in tenths.
            for (int reg : {1, 2, 3})
                texts << tenthsF1(regs.at(reg - 1));
            texts << decimal(regs.at(50)) << decimal(regs.at(51));
            for (int reg = 75; reg <= 82; ++reg)
                texts << tenthsF1(regs.at(reg - 1));
            context.setDeviceVisualList2(name, texts);
            break;
        }
        case 14: {
            const QString form = QStringLiteral("%1%2%3%4%5");
            const QString dot = QStringLiteral(".");
            // Gives two dotted triples, from elements 0..2 and 4..6: values 1, 2, 3 give "1.2.3".
            // Element 3 is not used.
            const QStringList texts = {
                form.arg(decimal(regs.at(0)), dot, decimal(regs.at(1)), dot, decimal(regs.at(2))),
                form.arg(decimal(regs.at(4)), dot, decimal(regs.at(5)), dot, decimal(regs.at(6))),
            };
            context.setDeviceVisualList(name, texts);
            break;
        }
        default:
            break;
        }
    }

    // These signals go out for every holding reply, even one whose byte count matched no case or
    // whose device has no profile. The registers go out whole.
    CMessageBus* bus = AppContext::instance().messageBus();
    if (!bus)
        return;
    if (modelOf(name) == kKvc11)
        emit bus->sigModuleDataParser(name);
    emit bus->sigGetUpsDevZEVVer(name);
    emit bus->sigVisualDataParser(name, regs);
}

void ModbusDataParser::decodeLiveDataBlock(const QVector<quint16>& regs, const QString& deviceName, bool remember)
{
    // Fewer than 80 registers are logged and dropped, and more are cut to 80 both for decoding and
    // for the bus signal.
    if (regs.size() < kLiveRegs) {
        qDebug().noquote() << QStringLiteral("---> live data of %1 with %2 registers ignored")
                                  .arg(deviceName)
                                  .arg(regs.size());
        return;
    }
    DeviceProfile profile;
    if (!AppContext::instance().getDeviceProfile(deviceName, profile))
        return;
    QVector<quint16> block = regs.mid(0, kLiveRegs);
    decodeLiveData(block, profile, deviceName, remember);
    if (CMessageBus* bus = AppContext::instance().messageBus())
        emit bus->sigVisualDataParser(deviceName, block);
}

void ModbusDataParser::decodeLiveData(const QVector<quint16>& regs, DeviceProfile& profile,
                                      const QString& deviceName, bool remember)
{
    AppContext& context = AppContext::instance();
    // The profile is the caller's local one, so its changes reach the rest of the program only
    // through the context setters below.
    DeviceRunInfo& run = profile.runInfo;
    run.deviceName = deviceName;

    DeviceVertifyTable& vertify = profile.vertifyTable;
    // Both calibration groups read from the same registers, and element 70 (register 71) goes to
    // the context along with the model group.
    applyCalibrationValues(vertify.model, regs);
    context.setModelVertifyGroup(deviceName, vertify.model, regs.at(70));
    applyCalibrationValues(vertify.equipment, regs);
    context.setEquipmentVertifyGroup(deviceName, vertify.equipment);

    decodeMeasurementSection(run.byPass, deviceName, regs, QStringLiteral("ByPass"));
    decodeMeasurementSection(run.battery, deviceName, regs, QStringLiteral("Battery"));
    decodeMeasurementSection(run.mainRoad, deviceName, regs, QStringLiteral("MainRoad"));
    decodeMeasurementSection(run.output, deviceName, regs, QStringLiteral("Output"));

    // The version is registers 68, 69 and 70 joined as "a.b.c".
    run.upsVersion = decimal(regs.at(67)) + QLatin1Char('.') + decimal(regs.at(68)) + QLatin1Char('.') +
                     decimal(regs.at(69));
    // The run mode is the low three bits of register 79, a value from 0 to 7.
    run.runMode = regs.at(78) & 7;
    context.setDeviceRunInfo(run);

    DeviceLiveState& state = profile.liveState;
    // Registers 1 and 25 are kept as integers, and registers 64 and 65 in tenths.
    state.liveValue1 = decimal(regs.at(0));
    state.liveValue25 = decimal(regs.at(24));
    state.liveValue64 = tenthsF1(regs.at(63));
    state.liveValue65 = tenthsF1(regs.at(64));
    context.setDeviceFlowState(deviceName, state);

    QStringList flow;
    // Registers 64 to 67 in tenths, which makes four texts.
    for (int reg = 64; reg <= 67; ++reg)
        flow << tenthsF1(regs.at(reg - 1));
    context.setDeviceFlowList(deviceName, flow);

    if (remember) {
        const QString model = modelOf(deviceName);
        QStringList texts;
        // Models that keep whole blocks store all 80 registers, with elements 51 and 52 read as
        // signed. kKvc11 stores the listed elements and "0" for every other, with element 51
        // signed. Any other model stores an empty list, which still replaces what was stored.
        if (keepsWholeBlocks(model)) {
            for (int k = 0; k < regs.size(); ++k)
                texts << (k == 51 || k == 52 ? signedDecimal(regs.at(k)) : decimal(regs.at(k)));
        } else if (model == kKvc11) {
            static const QVector<int> kept = {12, 15, 18, 21, 24, 27, 30, 33, 36, 39, 42, 45, 49, 51, 53,
                                              54, 55, 57, 58, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 77, 78};
            for (int p = 0; p < kLiveRegs; ++p) {
                if (!kept.contains(p))
                    texts << QStringLiteral("0");
                else
                    texts << (p == 51 ? signedDecimal(regs.at(p)) : decimal(regs.at(p)));
            }
        }
        rememberTexts(regTexts1to80, deviceName, texts);
    }

    if (CMessageBus* bus = context.messageBus())
        emit bus->sigGetUpsDevZEVVer(deviceName);
}

void ModbusDataParser::decodeMeasurementSection(VisualDataSection& section, const QString&,
                                                const QVector<quint16>& regs, const QString&)
{
    for (VisualDataGroup& group : section.groups) {
        for (RegisterValueInfo& item : group.items) {
            // An item whose register lies outside the block keeps its previous value.
            const int k = liveElementOf(item.registerIndex, regs.size());
            if (k < 0)
                continue;
            // Measurements are signed: 0xFFF6 (-10) with coefficient 0.1 gives "-1". The text has
            // at most six significant digits.
            const double value = static_cast<qint16>(regs.at(k)) * item.coefficient.toDouble();
            item.value = QString::number(value, 'g', 6);
        }
    }
}

void ModbusDataParser::applyCalibrationValues(VertifyGroup& group, const QVector<quint16>& regs)
{
    for (VertifyInfo& item : group.items) {
        // Items marked "NULL" have no register and keep their value.
        if (item.registerIndex == QLatin1String("NULL"))
            continue;
        const int k = liveElementOf(item.registerIndex, regs.size());
        if (k < 0)
            continue;
        // Calibration values read unsigned, unlike the measurement sections: 0xFFF6 with
        // coefficient 0.1 gives "6553.4".
        item.value = QString::number(regs.at(k) * item.coefficient.toDouble(), 'g', 6);
    }
}

// ---- status and alarms

void ModbusDataParser::decodeInputReply(const ModbTaskStruct& reply)
{
    // Input replies are told apart by byte count and start register. 80 bytes are main status. 240
    // bytes starting at 121 or at 3071 are the two unit status blocks, and any other reply is
    // ignored.
    const QVector<quint16> regs = registersOf(reply.data);
    DeviceProfile profile;
    if (!AppContext::instance().getDeviceProfile(reply.deviceName, profile))
        return;
    if (reply.dataLen == 2 * kMainStatusRegs)
        decodeMainStatus(regs, profile, reply.deviceName, true);
    else if (reply.dataLen == 2 * kUnitStatusRegs && reply.startReg == kUnitStatusFirst)
        decodeUnitStatus(regs, profile, reply.deviceName);
    else if (reply.dataLen == 2 * kUnitStatusRegs && reply.startReg == kUnitStatus3071First)
        decodeUnitStatus3071(regs, profile, reply.deviceName);
}

void ModbusDataParser::decodeMainStatusBlock(const QVector<quint16>& regs, const QString& deviceName, bool remember)
{
    // Fewer than 40 registers are logged and dropped, and more are cut to 40.
    if (regs.size() < kMainStatusRegs) {
        qDebug().noquote() << QStringLiteral("---> main status of %1 with %2 registers ignored")
                                  .arg(deviceName)
                                  .arg(regs.size());
        return;
    }
    DeviceProfile profile;
    if (!AppContext::instance().getDeviceProfile(deviceName, profile))
        return;
    decodeMainStatus(regs.mid(0, kMainStatusRegs), profile, deviceName, remember);
}

void ModbusDataParser::decodeMainStatus(const QVector<quint16>& regs, DeviceProfile& profile,
                                        const QString& deviceName, bool remember)
{
    AppContext& context = AppContext::instance();
    const QString model = modelOf(deviceName);
    DeviceStatusTable& table = profile.statusTable;
    table.deviceName = deviceName;

    const QStringList alarms = collectMainAlarmTexts(table.alarms, regs);
    applyStatusValues(table.status, regs);
    // Turns an absolute register into its element, so reg(81) reads element 0 and reg(120) reads
    // element 39.
    auto reg = [&regs](int number) { return regs.at(number - kMainStatusFirst); };
    context.setDeviceStatusWords(table, reg(81), reg(119), reg(120));

    DeviceLiveState& state = profile.liveState;
    state.mainStatus84 = decimal(reg(84));
    state.mainStatus81 = decimal(reg(81));
    state.mainStatus109 = decimal(reg(109));
    state.mainStatus82 = decimal(reg(82));
    state.mainStatus90 = decimal(reg(90));
    state.mainStatus91 = decimal(reg(91));
    state.mainStatus117 = decimal(reg(117));
    context.setDeviceMainStatus(deviceName, state);

    if (CMessageBus* bus = context.messageBus()) {
        emit bus->sigStatusDataParser(deviceName, QStringLiteral("MainStatus"));
        emit bus->sigSysOperateParser(deviceName, decimal(reg(117)));
        // No main alarm list is sent for devices of model kZnd.
        if (model != kZnd)
            emit bus->sigAlarmInfo(deviceName, alarms, QStringLiteral("MainAlarm"));
    }

    // These four models also get registers 88 and 97 as a list of two texts.
    if (isOneOf(model, {&kKvc11, &kKv11Big, &kKv31, &kKv11Small}))
        context.setDeviceMainStatusList(deviceName, {decimal(reg(88)), decimal(reg(97))});

    // Decodes without remembering, such as the zero blocks of publishDeviceCleared, stop here and
    // leave the stored texts alone.
    if (!remember)
        return;
    QStringList texts;
    if (keepsWholeBlocks(model)) {
        for (quint16 v : regs)
            texts << decimal(v);
    } else if (model == kKvc11) {
        // kKvc11 stores all 40 registers, with the listed elements stored as "0".
        static const QVector<int> zeroed = {3, 5, 8, 13, 17, 19, 21, 22, 23, 27, 29, 30, 31, 34, 38, 39};
        for (int p = 0; p < kMainStatusRegs; ++p)
            texts << (zeroed.contains(p) ? QStringLiteral("0") : decimal(regs.at(p)));
    }
    rememberTexts(regTexts81to120, deviceName, texts);
}

QStringList ModbusDataParser::collectMainAlarmTexts(const QList<StatusInfo>& alarms, const QVector<quint16>& regs)
{
    static const QString fault = QString::fromUtf8("故障");
    QStringList texts;
    for (const StatusInfo& item : alarms) {
        // Only alarms whose register lies in 81..120 are checked.
        const int k = elementOf(item.registerIndex, kMainStatusFirst, regs.size());
        if (k < 0)
            continue;
        const int v = regs.at(k);
        // An alarm is raised when the register value indexes an option equal to the text above,
        // and a value past the last option raises none.
        if (v < item.optionList.size() && item.optionList.at(v) == fault)
            texts << dictText(item.name);
    }
    return texts;
}

void ModbusDataParser::applyStatusValues(QList<StatusInfo>& items, const QVector<quint16>& regs)
{
    for (StatusInfo& item : items) {
        const int k = elementOf(item.registerIndex, kMainStatusFirst, regs.size());
        if (k < 0)
            continue;
        int value = regs.at(k);
        if (!item.bitIndex.isEmpty()) {
            const int bit = item.bitIndex.toInt();
            // With a bit index the value is the masked bit, not 0 or 1: bit 3 set gives 8. An
            // index outside 0..15 gives 0.
            value = bit >= 0 && bit < 16 ? value & (1 << bit) : 0;
        }
        item.value = value;
    }
}

void ModbusDataParser::decodeUnitStatus(const QVector<quint16>& regs, DeviceProfile& profile,
                                        const QString& deviceName)
{
    AppContext& context = AppContext::instance();
    const QString model = modelOf(deviceName);
    DeviceStatusTable& table = profile.statusTable;
    table.deviceName = deviceName;

    QStringList presentUnits;
    applyUnitRegisters121(table.unitStatus, regs, presentUnits);
    const QStringList alarms = collectUnitAlarmTexts(table.unitStatus);
    // For these models the online words replace the online flags and the present-unit list that
    // the block itself gave.
    if (isOneOf(model, {&kZnd31, &kZnxZex, &kZnd, &kZn}))
        applyOnlineWords(table, presentUnits);
    context.setDeviceUnitStatus(table, presentUnits);

    if (CMessageBus* bus = context.messageBus()) {
        emit bus->sigStatusDataParser(deviceName, QStringLiteral("UnitStatus"));
        // Only these models get the unit alarm list sent.
        if (isOneOf(model, {&kKvx, &kZn, &kKvd, &kKpd, &kKvc11, &kKvx31, &kKv11Small}))
            emit bus->sigAlarmInfo(deviceName, alarms, QStringLiteral("UnitAlarm"));
    }

    QStringList texts;
    // The first group stores all 120 registers, the second stores elements 0..8 and "0" for the
    // rest, and any other model stores an empty list.
    if (isOneOf(model, {&kZnd, &kZnxZex, &kKvx, &kKvd, &kKpd, &kZnd31, &kKv33, &kZn})) {
        for (quint16 v : regs)
            texts << decimal(v);
    } else if (isOneOf(model, {&kKvc11, &kKv11Big, &kKvx31, &kKv31, &kKv11Small})) {
        for (int p = 0; p < kUnitStatusRegs; ++p)
            texts << (p < 9 ? decimal(regs.at(p)) : QStringLiteral("0"));
    }
    rememberTexts(regTexts121to240, deviceName, texts);
}

void ModbusDataParser::applyUnitRegisters121(QList<UnitStatus>& units, const QVector<quint16>& regs,
                                             QStringList& presentUnits)
{
    // Unit 3 (i = 2) takes online from element 24 (register 145) and thirdWordSet from element 26
    // (register 147). A bit's register is absolute, anywhere in 121..240, not within its unit.
    // Units past the tenth or past the table are left as they were.
    for (int i = 0; i < units.size() && i < kUnitsIn121Block; ++i) {
        UnitStatus& unit = units[i];
        unit.online = regs.at(kRegsPerUnit * i) != 0;
        unit.thirdWordSet = regs.at(kRegsPerUnit * i + 2) != 0;
        if (unit.online)
            presentUnits << QString::number(i + 1);
        for (UnitStatusBit& bit : unit.bits) {
            const int k = elementOf(bit.registerIndex, kUnitStatusFirst, regs.size());
            if (k >= 0)
                bit.value = regs.at(k);
        }
    }
}

void ModbusDataParser::applyOnlineWords(DeviceStatusTable& table, QStringList& presentUnits)
{
    // Units 1..16 come from bits 0..15 of word 120 and units 17..32 from word 119, so bit 2 of
    // word 119 is unit 19. A set bit beyond the table's units is still listed as present, though
    // no entry gets marked.
    presentUnits.clear();
    auto applyWord = [&](int word, int firstUnit) {
        for (int b = 0; b < 16; ++b) {
            const int unit = firstUnit + b; // 1-based
            const bool set = (word >> b) & 1;
            if (set)
                presentUnits << QString::number(unit);
            if (unit <= table.unitStatus.size())
                table.unitStatus[unit - 1].online = set;
        }
    };
    applyWord(table.statusWord120, 1);
    applyWord(table.statusWord119, 17);
}

void ModbusDataParser::decodeUnitStatus3071(const QVector<quint16>& regs, DeviceProfile& profile,
                                            const QString& deviceName)
{
    AppContext& context = AppContext::instance();
    DeviceStatusTable& table = profile.statusTable;
    table.deviceName = deviceName;
    applyUnitBits3071(table.unitStatus, regs);
    const QStringList alarms = collectUnitAlarmTexts(table.unitStatus);
    // The present units are the table's own list from the profile, which this block does not
    // change.
    context.setDeviceUnitStatus(table, table.presentUnits);
    if (CMessageBus* bus = context.messageBus()) {
        emit bus->sigStatusDataParser(deviceName, QStringLiteral("UnitStatus"));
        if (modelOf(deviceName) != kZnd)
            emit bus->sigAlarmInfo(deviceName, alarms, QStringLiteral("UnitAlarm"));
    }
}

void ModbusDataParser::applyUnitBits3071(QList<UnitStatus>& units, const QVector<quint16>& regs)
{
    for (UnitStatus& unit : units) {
        for (UnitStatusBit& bit : unit.bits) {
            // Bits without a mask are not read from this block.
            if (bit.bitVal.isEmpty())
                continue;
            const int k = elementOf(bit.registerIndex, kUnitStatus3071First, regs.size());
            if (k < 0)
                continue;
            // For example, the value 0x0030 shifted right by 4 under mask 3 gives 3.
            const quint32 v = shifted(regs.at(k), bit.bitMoveDirection, bit.bitMoveNum);
            bit.value = static_cast<int>(v & bit.bitVal.toUInt());
        }
    }
}

QStringList ModbusDataParser::collectUnitAlarmTexts(const QList<UnitStatus>& units)
{
    QStringList texts;
    // Each nonzero bit of unit i adds "<i+1>#" followed by the dictionary text of the bit's name,
    // so one unit may add several texts.
    for (int i = 0; i < units.size(); ++i)
        for (const UnitStatusBit& bit : units.at(i).bits)
            if (bit.value != 0)
                texts << unitText(i + 1, dictText(bit.name));
    return texts;
}

void ModbusDataParser::decodeAlarmBitsReply(const ModbTaskStruct& reply)
{
    const QVector<quint16> regs = registersOf(reply.data);
    if (regs.isEmpty())
        return;
    QStringList alarms;
    // Element 0 is the alarm count. Alarm k starts at element 1 + 4k, so the second alarm's word
    // is element 5, and only that first word of each alarm is read.
    const int count = regs.at(0);
    // A count of 0 is published too: the alarms that cleared leave the screen.
    if (count > 0) {
        const QStringList events = historyEventTexts(reply.deviceName);
        for (int k = 0; k < count; ++k) {
            const int first = 1 + 4 * k;
            // A count larger than the reply holds stops at the reply's end.
            if (first >= regs.size())
                break;
            const quint16 d = regs.at(first);
            // Bits 7 and up index the event texts and bits 0..4 give the unit, so 0x0183 gives
            // event 3 and unit 3. An event past the list shows as a blank.
            const int event = d >> 7;
            const int unit = d & 31;
            const QString text = event < events.size() ? dictText(events.at(event)) : QStringLiteral(" ");
            // Units are numbered from 1; unit 0 is the cabinet itself, whose
            // alarms carry no unit number (as its history rows do).
            alarms << (unit == 0 ? text : unitText(unit, text));
        }
    }
    if (CMessageBus* bus = AppContext::instance().messageBus())
        emit bus->sigAlarmInfo(reply.deviceName, alarms, QStringLiteral("MainAlarm"));
}

// ---- module data and device loss

void ModbusDataParser::decodeModuleReply(const ModbTaskStruct& reply)
{
    const QVector<quint16> regs = registersOf(reply.data);
    if (regs.isEmpty())
        return;
    DeviceProfile profile;
    if (!AppContext::instance().getDeviceProfile(reply.deviceName, profile))
        return;
    profile.statusTable.deviceName = reply.deviceName;
    // 146 bytes are the block at 2000 and 160 bytes the block at 2073, while other lengths are
    // ignored.
    if (reply.dataLen == 2 * kModule2000Regs)
        decodeModuleBlock2000(regs, profile, reply.deviceName, true);
    else if (reply.dataLen == 2 * kModule2073Regs)
        decodeModuleBlock2073(regs, profile, reply.deviceName, true);
}

void ModbusDataParser::decodeModuleBlock(const QVector<quint16>& regs, const QString& deviceName, bool first,
                                         bool remember)
{
    // Fewer registers than the block's 73 or 80 are logged and dropped, and more are cut to that
    // size.
    const int size = first ? kModule2000Regs : kModule2073Regs;
    if (regs.size() < size) {
        qDebug().noquote() << QStringLiteral("---> module block of %1 with %2 registers ignored")
                                  .arg(deviceName)
                                  .arg(regs.size());
        return;
    }
    DeviceProfile profile;
    if (!AppContext::instance().getDeviceProfile(deviceName, profile))
        return;
    if (first)
        decodeModuleBlock2000(regs.mid(0, size), profile, deviceName, remember);
    else
        decodeModuleBlock2073(regs.mid(0, size), profile, deviceName, remember);
}

void ModbusDataParser::decodeModuleBlock2000(const QVector<quint16>& regs, DeviceProfile& profile,
                                             const QString& deviceName, bool remember)
{
    QStringList module;
    // Element 0 (register 2000) is not shown, so registers 2001..2052 give 52 texts. Registers
    // 2007..2012 and 2029..2034 are in hundredths, 2013..2022 in tenths but "0" when negative
    // (0xFFFF gives "0"), and the rest in tenths.
    for (int reg = 2001; reg <= 2052; ++reg) {
        const quint16 v = regs.at(reg - 2000);
        if ((reg >= 2007 && reg <= 2012) || (reg >= 2029 && reg <= 2034))
            module << hundredthsF2(v);
        else if (reg >= 2013 && reg <= 2022 && static_cast<qint16>(v) < 0)
            module << QStringLiteral("0");
        else
            module << tenthsF1(v);
    }
    if (remember) {
        QStringList texts;
        // All 73 registers are stored as decimals, element 0 included.
        for (quint16 v : regs)
            texts << decimal(v);
        rememberTexts(regTexts2000to2072, deviceName, texts);
    }
    profile.statusTable.deviceName = deviceName;
    AppContext::instance().setDeviceModuleList(deviceName, module);
    if (CMessageBus* bus = AppContext::instance().messageBus())
        emit bus->sigModuleDataParser(deviceName);
}

void ModbusDataParser::decodeModuleBlock2073(const QVector<quint16>& regs, DeviceProfile& profile,
                                             const QString& deviceName, bool remember)
{
    // reg(2073) is element 0 and reg(2152) is element 79. The shown list is 2 + 8 + 8 = 18 texts.
    auto reg = [&regs](int number) { return regs.at(number - 2073); };
    QStringList module = {decimal(reg(2073)), decimal(reg(2074))};
    for (int r = 2097; r <= 2104; ++r)
        module << tenthsF1(reg(r));
    for (int r = 2145; r <= 2152; ++r)
        module << decimal(reg(r));
    if (remember) {
        QStringList texts;
        for (int r = 2073; r <= 2152; ++r)
            texts << decimal(reg(r));
        rememberTexts(regTexts2073to2152, deviceName, texts);
    }
    profile.statusTable.deviceName = deviceName;
    AppContext::instance().setDeviceModuleList2(deviceName, module);
    if (CMessageBus* bus = AppContext::instance().messageBus())
        emit bus->sigModuleDataParser(deviceName);
}

void ModbusDataParser::onDeviceLost(const QString& deviceName)
{
    if (postToOwnThread([this, deviceName] { onDeviceLost(deviceName); }))
        return;
    publishDeviceCleared(deviceName);
}

void ModbusDataParser::publishDeviceCleared(const QString& deviceName)
{
    // Zero registers empty the shown values. They are not what the device
    // holds, so the register memory of these blocks is dropped rather than
    // filled with them: a workbook saved now has no made-up registers.
    QVector<quint16> zeros(kMainStatusRegs, 0);
    decodeMainStatusBlock(zeros, deviceName, false);
    // The 40 zeros grow to 80 for the live block and serve again as the 80-register block at 2073.
    // fill(0, 73) then shrinks them to 73 for the block at 2000.
    zeros.resize(kLiveRegs);
    decodeLiveDataBlock(zeros, deviceName, false);
    decodeModuleBlock(zeros, deviceName, false, false);
    zeros.fill(0, kModule2000Regs);
    decodeModuleBlock(zeros, deviceName, true, false);
    // Only these four maps are dropped, and the others, such as the unit status texts, keep what
    // they hold.
    for (QMap<QString, QStringList>* memory :
         {&regTexts81to120, &regTexts1to80, &regTexts2073to2152, &regTexts2000to2072})
        forgetTexts(*memory, deviceName);

    AppContext::instance().clearDeviceAlarmState(deviceName);
    if (CMessageBus* bus = AppContext::instance().messageBus()) {
        // After the empty "Clear" list, both status kinds are announced so their listeners hear of
        // the cleared device.
        emit bus->sigAlarmInfo(deviceName, QStringList(), QStringLiteral("Clear"));
        emit bus->sigStatusDataParser(deviceName, QStringLiteral("MainStatus"));
        emit bus->sigStatusDataParser(deviceName, QStringLiteral("UnitStatus"));
    }
}
