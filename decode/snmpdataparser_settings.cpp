// The card's setting values (kind 8): the 88 setting registers 20000-20087
// fill the setting items of the device's description by the same rules as
// the serial setting blocks, with 20000 as the first register of the one
// block.

#include "decode/snmpdataparser.h"

#include "app/appcontext.h"
#include "app/messagebus.h"

using namespace EXmlParser;
using namespace SettingValueRules;

namespace {

constexpr int kSettingFirst = 20000;
constexpr int kSettingLast = 20087;
constexpr int kRatedOutputVoltage = 20031;
// The rated values in the order the setting pages read them.
constexpr int kRatedValueRegs[] = {20029, kRatedOutputVoltage, 20034, 20027};

// The model part of a device name, which names the description.
QString descriptionOwner(const QString& deviceName)
{
    const int cut = deviceName.indexOf(QLatin1Char('_'));
    return cut < 0 ? deviceName : deviceName.left(cut);
}

} // namespace

void SnmpDataParser::decodeSettingValuesReply(const QString& deviceName, const QString& body)
{
    QJsonObject params;
    if (!readParams(body, params))
        return;
    RegisterBlock block;
    const CardValues values = valuesById(params, QStringLiteral("2_0_"), kSettingFirst, kSettingLast);
    for (auto it = values.byId.cbegin(); it != values.byId.cend(); ++it)
        block.insert(it.key(), static_cast<quint16>(it.value().toInt()));

    AppContext& context = AppContext::instance();
    DeviceProfile profile;
    if (context.getDeviceProfile(deviceName, profile)) {
        DeviceSettingTable& table = profile.settingTable;
        extractSettingValues(table.customCodeGroups, deviceName, block);
        extractSettingValues(table.systemCodeGroups, deviceName, block);
        applyBatteryGroups(table.batteryGroups, block);
        for (QList<SettingInfo>* items : {&table.inputContacts, &table.outputContacts, &table.asInputContacts,
                                          &table.asOutputContacts, &table.ratedSettings, &table.upsSettings,
                                          &table.systemSettings})
            applySettingItems(*items, block);
        context.setDeviceSettingTable(deviceName, table);
        if (block.contains(kRatedOutputVoltage)) {
            profile.liveState.setting327 = QString::number(block.value(kRatedOutputVoltage));
            context.setDeviceFlowState(deviceName, profile.liveState);
        }
    }

    // A rated value the answer lacks is an empty text in its place.
    QStringList rated;
    for (int reg : kRatedValueRegs)
        rated << (block.contains(reg) ? QString::number(block.value(reg)) : QString());
    if (CMessageBus* bus = context.messageBus()) {
        emit bus->sigBattSetGetRateVlotVal(deviceName, rated);
        emit bus->sigSettingDataParser(deviceName);
    }
}

void SnmpDataParser::extractSettingValues(QList<CodeGroup>& groups, const QString& deviceName,
                                          const RegisterBlock& block)
{
    for (CodeGroup& group : groups) {
        for (CodeBitInfo& bit : group.items) {
            if (applyCodeBit(bit, block) != CodeBitOutcome::SeveralRegisters)
                continue;
            const QString owner = descriptionOwner(deviceName);
            m_descriptionFaults.report(owner + QLatin1Char('|') + bit.name + QLatin1Char('|') + bit.registerIndex,
                                       severalRegistersText(owner, bit));
        }
    }
}

void SnmpDataParser::applyBatteryGroups(QList<BatteryGroup>& groups, const RegisterBlock& block)
{
    for (BatteryGroup& group : groups)
        applySettingItems(group.items, block);
}

void SnmpDataParser::applySettingItems(QList<SettingInfo>& items, const RegisterBlock& block)
{
    for (SettingInfo& item : items) {
        const QStringList parts = registerParts(item.registerIndex);
        const int key = registerNumber(parts.last());
        if (key < 0 || !block.contains(key))
            continue;
        if (parts.size() == 1)
            applySingleRegisterValue(item, block);
        else
            applyTextRegisters(item, block);
    }
}

void SnmpDataParser::applySingleRegisterValue(SettingInfo& item, const RegisterBlock& block)
{
    const int reg = registerNumber(item.registerIndex);
    if (block.contains(reg))
        applySingleRegister(item, block.value(reg));
}

void SnmpDataParser::applyTextRegisters(SettingInfo& item, const RegisterBlock& block)
{
    // The card knows two texts: the model (from 20061) and the company
    // (from 20066). Every listed register must be in the answer.
    if (!item.registerIndex.contains(QLatin1String("20061")) && !item.registerIndex.contains(QLatin1String("20066")))
        return;
    QVector<int> values;
    for (const QString& part : registerParts(item.registerIndex)) {
        const int reg = registerNumber(part);
        if (reg < 0 || !block.contains(reg))
            return;
        values << scaledRegister(item, block.value(reg));
    }
    item.value = latin1Text(values);
}
