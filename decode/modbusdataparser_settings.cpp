// The setting blocks of the Modbus reply decoder: replies of function code
// 101 chosen by their byte count, the setting value rule, and the stored
// blocks of the field-data workbook with their write-back to the device.

#include "decode/modbusdataparser.h"

#include "app/appcontext.h"
#include "app/lockmap.h"
#include "app/messagebus.h"
#include "decode/modbusmodels.h"
#include "model/devicelistrole.h"
#include "model/writereginfo.h"

#include <QDebug>
#include <QListWidgetItem>

#include <algorithm>

using namespace EXmlParser;
using namespace ModbusModels;
using namespace SettingValueRules;
using ModbusProtocal::ModbTaskStruct;

namespace {

constexpr int kTriggerFirst = 361;
constexpr int kTriggerRegs = 8;

// First register and register count of a block decoder, by the value of
// ModbusDataParser::SettingBlock (At301, At361, At369, At401, At421to500,
// At421to480).
struct BlockShape {
    int first;
    int count; // 0: the block's own size (71 or 80 at 421)
};

BlockShape shapeOf(int kind)
{
    switch (kind) {
    case 0: return {301, 35};
    case 1: return {361, 30};
    case 2: return {369, 22};
    case 3: return {401, 50};
    case 4: return {421, 0};
    default: return {421, 60};
    }
}

// A byte read as two BCD digits: its hexadecimal text read as a decimal
// number, so a byte with a digit above 9 reads 0.
int bcdByte(int byte)
{
    const int high = (byte >> 4) & 0x0F;
    const int low = byte & 0x0F;
    return high > 9 || low > 9 ? 0 : high * 10 + low;
}

// Registers a stored block never writes back, whatever the model: the
// serial number (the identity of the unit), the trigger controls (actions,
// not settings; their own page sends them), the lock value (the complement
// of the UPS password) and the clock (always older than the device's).
bool neverWrittenBack(int reg)
{
    return reg == 308 || reg == 309 || (reg >= 361 && reg <= 368) || reg == 390 || (reg >= 424 && reg <= 426);
}

} // namespace

// ---- replies

void ModbusDataParser::decodeSettingReply(const ModbTaskStruct& reply)
{
    const QVector<quint16> regs = registersOf(reply.data);
    const QString& name = reply.deviceName;
    DeviceProfile profile;
    if (!AppContext::instance().getDeviceProfile(name, profile))
        return;
    CMessageBus* bus = AppContext::instance().messageBus();
    const QString model = modelOf(name);

    switch (reply.dataLen) {
    case 70:
        decodeSettingBlock(SettingBlock::At301, regs, profile, name, true);
        break;
    case 18: {
        QStringList texts;
        for (quint16 v : regs)
            texts << decimal(v);
        if (bus)
            emit bus->sigSysConfig321_329(name, texts);
        break;
    }
    case 60:
        decodeSettingBlock(SettingBlock::At361, regs, profile, name, true);
        if (bus) {
            emit bus->sigUpsUnclockParser(name, regs.at(29));
            if (model == kKv31)
                emit bus->sigSettingDataParser(name);
        }
        break;
    case 142:
    case 160:
        decodeSettingBlock(SettingBlock::At421to500, regs, profile, name, true);
        if (bus)
            emit bus->sigSettingDataParser(name);
        break;
    case 16:
        decodeTriggerBlock(regs, profile, name);
        break;
    case 44:
        decodeSettingBlock(SettingBlock::At369, regs, profile, name, true);
        if (bus)
            emit bus->sigUpsUnclockParser(name, regs.at(21));
        break;
    case 100:
        decodeSettingBlock(SettingBlock::At401, regs, profile, name, true);
        if (bus)
            emit bus->sigSettingDataParser(name);
        break;
    case 120:
        decodeSettingBlock(SettingBlock::At421to480, regs, profile, name, true);
        if (bus)
            emit bus->sigSettingDataParser(name);
        break;
    case 4:
        // Registers 389 and 390: the second is the lock value.
        if (bus)
            emit bus->sigUpsUnclockParser(name, regs.at(1));
        break;
    case 2:
        if (reply.startReg == 301 && !regs.isEmpty())
            AppContext::instance().setSettingFlag(name, regs.at(0) == 16);
        break;
    default:
        break;
    }
}

void ModbusDataParser::decodeSettingBlock(SettingBlock kind, const QVector<quint16>& regs, DeviceProfile& profile,
                                          const QString& deviceName, bool fromDevice, const QVector<bool>& usable)
{
    AppContext& context = AppContext::instance();
    const QString model = modelOf(deviceName);
    DeviceSettingTable& table = profile.settingTable;
    const BlockShape shape = shapeOf(static_cast<int>(kind));
    auto texts = [&regs](int from, int to) {
        QStringList list;
        for (int k = from; k < to; ++k)
            list << decimal(regs.at(k));
        return list;
    };
    auto zeros = [](int n) {
        QStringList list;
        for (int i = 0; i < n; ++i)
            list << QStringLiteral("0");
        return list;
    };

    switch (kind) {
    case SettingBlock::At301: {
        if (fromDevice)
            lastSettingRegs301.insert(deviceName, regs);
        auto reg = [&regs](int number) { return regs.at(number - 301); };
        if (CMessageBus* bus = context.messageBus())
            emit bus->sigBattSetGetRateVlotVal(deviceName,
                                               {decimal(reg(325)), decimal(reg(327)), decimal(reg(330)),
                                                decimal(reg(323))});
        // Registers 323 and 324 are kept as they are (volt-amperes on the
        // 6-20 kVA models), so a stored block gives back the very values.
        rememberTexts(regTexts301to335, deviceName, texts(0, regs.size()));
        profile.liveState.setting327 = decimal(reg(327));
        context.setDeviceFlowState(deviceName, profile.liveState);
        table.register329Value = reg(329);
        table.register330Value = reg(330);
        break;
    }
    case SettingBlock::At361:
        if (fromDevice)
            lastSettingRegs361.insert(deviceName, regs);
        rememberTexts(regTexts361to390, deviceName,
                      keepsWholeBlocks(model) || model == kKvc11 ? texts(0, regs.size()) : QStringList());
        break;
    case SettingBlock::At369:
        if (fromDevice)
            lastSettingRegs361.insert(deviceName, QVector<quint16>(8, 0) + regs);
        rememberTexts(regTexts361to390, deviceName, model == kKvc11 ? zeros(8) + texts(0, regs.size()) : QStringList());
        break;
    case SettingBlock::At401:
        if (fromDevice)
            lastSettingRegs401.insert(deviceName, regs);
        rememberTexts(regTexts401to450, deviceName, zeros(20) + texts(20, 50));
        break;
    case SettingBlock::At421to500:
    case SettingBlock::At421to480:
        if (fromDevice)
            (kind == SettingBlock::At421to500 ? lastSettingRegs421to500 : lastSettingRegs421to480)
                .insert(deviceName, regs);
        rememberTexts(regTexts401to450, deviceName, zeros(20) + texts(0, 30));
        rememberTexts(regTexts421to480, deviceName, texts(30, regs.size()));
        break;
    }

    applySettingValues(table, deviceName, shape.first, regs, usable);
    context.setDeviceSettingTable(deviceName, table);
}

void ModbusDataParser::decodeTriggerBlock(const QVector<quint16>& regs, DeviceProfile& profile,
                                          const QString& deviceName)
{
    QList<RegisterValueInfo>& controls = profile.settingTable.triggerControls;
    for (RegisterValueInfo& item : controls) {
        bool ok = false;
        const int reg = item.registerIndex.trimmed().toInt(&ok);
        if (!ok || reg < kTriggerFirst || reg >= kTriggerFirst + qMin(kTriggerRegs, regs.size()))
            continue;
        item.value = QString::number(truncatedInt(regs.at(reg - kTriggerFirst) * item.coefficient.toDouble()));
    }
    AppContext::instance().setDeviceTriggerList(deviceName, controls);
    if (CMessageBus* bus = AppContext::instance().messageBus())
        emit bus->sigTriggerControlParser(deviceName);
}

// ---- the setting value rule

void ModbusDataParser::applySettingValues(DeviceSettingTable& table, const QString& deviceName, int first,
                                          const QVector<quint16>& regs, const QVector<bool>& usable)
{
    // The registers of this block whose values may be used.
    RegisterBlock block;
    for (int k = 0; k < regs.size(); ++k) {
        if (usable.isEmpty() || (k < usable.size() && usable.at(k)))
            block.insert(first + k, regs.at(k));
    }

    auto codeBit = [&](CodeBitInfo& bit) {
        if (applyCodeBit(bit, block) != CodeBitOutcome::SeveralRegisters)
            return;
        // A description fault, told once per item rather than on every read.
        const QString model = modelOf(deviceName);
        descriptionFaults.report(model + QLatin1Char('|') + bit.name + QLatin1Char('|') + bit.registerIndex,
                                 severalRegistersText(model, bit));
    };

    auto item = [&](SettingInfo& setting) {
        const QStringList parts = registerParts(setting.registerIndex);
        QVector<quint16> values;
        for (const QString& part : parts) {
            const int reg = registerNumber(part);
            if (reg < 0 || !block.contains(reg))
                return; // a register outside the block (or no number): keep the value
            values << block.value(reg);
        }
        if (values.size() == 1) {
            const quint16 r = values.first();
            const int g = scaledRegister(setting, r);
            setting.rawValue = g;
            const QString& reg = parts.first();
            if (reg == QLatin1String("489") || reg == QLatin1String("490") || reg == QLatin1String("491"))
                setting.value = twoDigits(bcdByte((g >> 8) & 0xFF)) + QLatin1Char(':') + twoDigits(bcdByte(g & 0xFF));
            else
                applySingleRegister(setting, r);
            return;
        }
        QVector<int> scaled;
        for (quint16 r : values)
            scaled << scaledRegister(setting, r);
        if (parts.contains(QStringLiteral("308"))) {
            QString text;
            for (int v : scaled)
                text += QStringLiteral("%1").arg(v, 4, 10, QLatin1Char('0'));
            setting.value = text;
        } else if (parts.contains(QStringLiteral("427")) || parts.contains(QStringLiteral("432"))) {
            setting.value = latin1Text(scaled);
        } else if (parts.contains(QStringLiteral("424"))) {
            auto field = [&](const char* reg) {
                const int i = parts.indexOf(QLatin1String(reg));
                return i < 0 ? 0 : scaled.at(i);
            };
            const int v426 = field("426");
            const int v425 = field("425");
            const int v424 = field("424");
            setting.value = QStringLiteral("%1/%2/%3 %4:%5:%6")
                                .arg(2000 + bcdByte(v426 & 0xFF))
                                .arg(twoDigits(bcdByte((v426 >> 8) & 0x7F)), twoDigits(bcdByte(v425 & 0x7F)),
                                     twoDigits(bcdByte((v425 >> 8) & 0x7F)), twoDigits(bcdByte(v424 & 0x7F)),
                                     twoDigits(bcdByte((v424 >> 8) & 0x7F)));
        }
    };

    for (QList<CodeGroup>* groups : {&table.customCodeGroups, &table.systemCodeGroups})
        for (CodeGroup& group : *groups)
            for (CodeBitInfo& bit : group.items)
                codeBit(bit);
    for (BatteryGroup& group : table.batteryGroups)
        for (SettingInfo& setting : group.items)
            item(setting);
    for (QList<SettingInfo>* list : {&table.inputContacts, &table.outputContacts, &table.asInputContacts,
                                     &table.asOutputContacts, &table.ratedSettings, &table.upsSettings,
                                     &table.systemSettings})
        for (SettingInfo& setting : *list)
            item(setting);
}

// ---- stored blocks of the workbook

bool ModbusDataParser::decodeTriggerRegs(const QVector<quint16>& regs, const QString& deviceName)
{
    DeviceProfile profile;
    if (regs.size() < kTriggerRegs || !AppContext::instance().getDeviceProfile(deviceName, profile))
        return false;
    if (postToOwnThread([this, regs, deviceName] { decodeTriggerRegs(regs, deviceName); }))
        return true;
    const StoredBlockScope storedBlock(this);
    decodeTriggerBlock(regs.mid(0, kTriggerRegs), profile, deviceName);
    return true;
}

bool ModbusDataParser::decodeSettingRegs301(const QVector<quint16>& regs, const QString& deviceName)
{
    return replaySettingBlock(SettingBlock::At301, regs, deviceName);
}

bool ModbusDataParser::decodeSettingRegs361(const QVector<quint16>& regs, const QString& deviceName)
{
    return replaySettingBlock(SettingBlock::At361, regs, deviceName);
}

bool ModbusDataParser::decodeSettingRegs401(const QVector<quint16>& regs, const QString& deviceName)
{
    return replaySettingBlock(SettingBlock::At401, regs, deviceName);
}

bool ModbusDataParser::decodeSettingRegs421to500(const QVector<quint16>& regs, const QString& deviceName)
{
    return replaySettingBlock(SettingBlock::At421to500, regs, deviceName);
}

bool ModbusDataParser::decodeSettingRegs421to480(const QVector<quint16>& regs, const QString& deviceName)
{
    return replaySettingBlock(SettingBlock::At421to480, regs, deviceName);
}

bool ModbusDataParser::replaySettingBlock(SettingBlock kind, const QVector<quint16>& regs,
                                          const QString& deviceName)
{
    const BlockShape shape = shapeOf(static_cast<int>(kind));
    // The block at 421 has 80 registers on the models that read up to 500,
    // 71 on the modular model.
    const int count = shape.count ? shape.count : (regs.size() >= 80 ? 80 : 71);
    DeviceProfile profile;
    if (regs.size() < count) {
        qDebug().noquote() << QStringLiteral("---> stored setting block at %1 of %2 with %3 registers ignored")
                                  .arg(shape.first)
                                  .arg(deviceName)
                                  .arg(regs.size());
        return false;
    }
    if (!AppContext::instance().getDeviceProfile(deviceName, profile))
        return false;
    if (postToOwnThread([this, kind, regs, deviceName] { replaySettingBlock(kind, regs, deviceName); }))
        return true;
    const StoredBlockScope storedBlock(this);

    const QString model = modelOf(deviceName);
    QVector<quint16> block = regs.mid(0, count);
    const bool neverReported = std::all_of(block.cbegin(), block.cend(), [](quint16 v) { return v == 0; });

    const QMap<QString, QVector<quint16>>* sent = nullptr;
    switch (kind) {
    case SettingBlock::At301: sent = &lastSettingRegs301; break;
    case SettingBlock::At361: sent = &lastSettingRegs361; break;
    case SettingBlock::At401: sent = &lastSettingRegs401; break;
    case SettingBlock::At421to500: sent = &lastSettingRegs421to500; break;
    default: sent = &lastSettingRegs421to480; break;
    }
    // What the device itself sent last for these registers; only that is
    // compared with, never another device's block or an earlier stored one.
    const QVector<quint16> last = sent->value(deviceName);

    // Positions whose stored text is no value of its own register: the
    // placeholders of registers 401-420, and on the 1-3 kVA model with the
    // block at 369 the texts of the 361 layout that are not its registers.
    // They take the device's own value when there is one and are otherwise
    // left out of the decode, so a stored block changes none of them.
    QVector<bool> standIn(count, false);
    if (kind == SettingBlock::At401) {
        for (int k = 0; k < 20; ++k)
            standIn[k] = true;
    } else if (kind == SettingBlock::At361 && model == kKvc11) {
        for (int k : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 20, 21, 22, 26, 27})
            standIn[k] = true;
    }
    QVector<bool> usable(count, true);
    for (int k = 0; k < count; ++k) {
        if (!standIn.at(k))
            continue;
        if (k < last.size())
            block[k] = last.at(k);
        else
            usable[k] = false;
    }

    // The write-back: every setting register that differs from what the
    // device sent. A block of zeros stands for a block never reported.
    WriteReginfoListType writes;
    if (!neverReported) {
        const bool thousands = kind == SettingBlock::At301 && isOneOf(model, {&kKv11Big, &kKvx31, &kKv31});
        for (int k = 0; k < qMin(count, last.size()); ++k) {
            const int reg = shape.first + k;
            if (standIn.at(k) || neverWrittenBack(reg) || (thousands && (reg == 323 || reg == 324)))
                continue;
            if (block.at(k) != last.at(k))
                writes << WriteReginfo{QString::number(reg), 1, {QString::number(block.at(k))}};
        }
    }
    emitSettingWrites(deviceName, writes);

    decodeSettingBlock(kind, block, profile, deviceName, false, usable);
    return true;
}

void ModbusDataParser::emitSettingWrites(const QString& deviceName, const WriteReginfoListType& writes)
{
    if (writes.isEmpty())
        return;
    // Written like every other setting: only to the selected device while
    // it is connected and unlocked.
    QListWidgetItem* item = nullptr;
    AppContext::instance().getCurrentItem(item);
    const bool selected = item && item->data(DeviceListRole::DeviceName).toString() == deviceName;
    const bool connected = selected && item->data(DeviceListRole::ConnState).toString() == DeviceConnState::Conn;
    const bool unlocked = getUpsLockState(deviceName) == QLatin1String("1");
    CMessageBus* bus = AppContext::instance().messageBus();
    if (!connected || !unlocked || !bus) {
        qDebug().noquote() << QStringLiteral("---> %1 stored setting registers of %2 not written (%3)")
                                  .arg(writes.size())
                                  .arg(deviceName,
                                       !selected    ? QStringLiteral("not selected")
                                       : !connected ? QStringLiteral("not connected")
                                       : !unlocked  ? QStringLiteral("locked")
                                                    : QStringLiteral("no bus"));
        return;
    }
    emit bus->sigChangedSettingData(deviceName, writes);
}

void ModbusDataParser::forgetSettingBlocks(const QString& deviceName)
{
    if (postToOwnThread([this, deviceName] { forgetSettingBlocks(deviceName); }))
        return;
    for (QMap<QString, QVector<quint16>>* blocks : {&lastSettingRegs301, &lastSettingRegs361, &lastSettingRegs401,
                                                    &lastSettingRegs421to500, &lastSettingRegs421to480})
        blocks->remove(deviceName);
}
