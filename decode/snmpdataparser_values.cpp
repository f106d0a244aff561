// The card answers that carry a device's measurements and states: the UPS
// data groups (kind 5), the home values (kind 7), the module data (kind 10),
// the single-phase and three-phase home values (kinds 14 and 15) and the
// polled current alarms (kind 16). They fill the same profile pieces the
// Modbus decoder fills for a serial device and emit the same signals.

#include "decode/snmpdataparser.h"

#include "app/appcontext.h"
#include "app/messagebus.h"

#include <QJsonArray>

#include <climits>
#include <cmath>

using namespace EXmlParser;

namespace {

const QString kData = QStringLiteral("data");
const QString kHomePrefix = QStringLiteral("2_0_");

// Home values: the long request asks for ids 10000-10148, the short one for
// 10000-10116.
constexpr int kHomeFirst = 10000;
constexpr int kHomeLast = 10148;
constexpr int kLongHomeCount = 149;
constexpr int kShortHomeCount = 117;
// Fewer home values than this are not decoded at all.
constexpr int kMinHomeCount = 109;

// UPS data groups: members named by ids from 10010.
constexpr int kGroupFirst = 10010;
constexpr int kGroupLast = kGroupFirst + 255;
constexpr int kSmallGroupCount = 25; // single-phase card
constexpr int kLargeGroupCount = 55;
constexpr int kGroupOutputVoltage = 10034;

// Status words: registers 81-118 are home ids 10071-10108, registers 119
// and 120 (the online words) ids 10005 and 10006.
constexpr int kStatusFirstReg = 81;
constexpr int kStatusLastReg = 120;
constexpr int kStatusFirstId = 10071;
constexpr int kOnlineHighId = 10005; // units 17-32
constexpr int kOnlineLowId = 10006;  // units 1-16

// Unit words of the long home values: ids 10109-10148 are registers
// 3071-3110; of the short ones, ids 10108-10116 are registers 122-130.
constexpr int kUnitWordsFirstId = 10109;
constexpr int kUnitWordsFirstReg = 3071;
constexpr int kUnitFlagsFirstId = 10108;
constexpr int kUnitFlagsLastId = 10116;
constexpr int kUnitFlagsFirstReg = 122;

constexpr int kModelCodeId = 10069;
constexpr int kRunModeId = 10070;
constexpr int kOperateId = 10107;

// Module data: 62 values, then two firmware versions of four values.
constexpr int kModuleValues = 62;

QString homeText(const QJsonValue& v, const QString& other)
{
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 6);
    if (v.isString())
        return v.toString();
    return other;
}

// A text read as an unsigned number, cut to 16 bits; 0 when it is none.
quint16 wordOf(const QString& text)
{
    bool ok = false;
    const uint n = text.toUInt(&ok);
    return ok ? static_cast<quint16>(n & 0xFFFF) : 0;
}

// A data-group text as tenths in a 16-bit word: the number times 10,
// truncated toward zero, its low 16 bits; 0 when it is no number.
quint16 tenthsWord(const QString& text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok)
        return 0;
    const double x = std::trunc(v * 10.0);
    if (!std::isfinite(x))
        return 0;
    double low = std::fmod(x, 65536.0);
    if (low < 0)
        low += 65536.0;
    return static_cast<quint16>(low);
}

double numberOf(const QString& text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok ? v : 0.0;
}

} // namespace

// ---- UPS data groups, kind 5

void SnmpDataParser::decodeModeDataReply(const QString& deviceName, const QString& body)
{
    // An answer without values (no JSON object, no "data", no "modeData")
    // decodes to nothing and publishes nothing: the values shown stay as
    // they were and are not announced as fresh.
    QJsonObject answer;
    if (!readObject(body, answer) || !answer.contains(kData))
        return;
    const QJsonObject data = answer.value(kData).toObject();
    if (!data.contains(QStringLiteral("modeData")))
        return;
    const QJsonValue modeData = data.value(QStringLiteral("modeData"));
    const QJsonObject members = modeData.toObject();
    // T: the texts by id; W: every id from the first to the last one given,
    // as tenths; M: every member's text by its name. Members named by ids
    // are taken by their names. A card that names them otherwise, or sends
    // a list, has its values taken by position: the k-th is id 10010 + k.
    const CardValues values = valuesById(members, QString(), kGroupFirst, kGroupLast);
    const bool byName = values.count() > 0;
    QHash<int, QString> texts;
    int count = 0;
    if (byName) {
        for (auto it = values.byId.cbegin(); it != values.byId.cend(); ++it)
            texts.insert(it.key(), it.value().toString());
        count = values.count();
    } else {
        const QJsonArray list = modeData.isArray() ? modeData.toArray() : QJsonArray();
        QList<QJsonValue> ordered;
        for (auto it = members.constBegin(); it != members.constEnd(); ++it)
            ordered << it.value();
        for (const QJsonValue& v : list)
            ordered << v;
        for (int k = 0; k < ordered.size() && kGroupFirst + k <= kGroupLast; ++k)
            texts.insert(kGroupFirst + k, ordered.at(k).toString());
        count = texts.size();
    }
    if (texts.isEmpty())
        return;
    int lastId = kGroupFirst - 1;
    for (auto it = texts.cbegin(); it != texts.cend(); ++it)
        lastId = qMax(lastId, it.key());
    QVector<uint16> words(lastId - kGroupFirst + 1, 0);
    for (auto it = texts.cbegin(); it != texts.cend(); ++it)
        words[it.key() - kGroupFirst] = tenthsWord(it.value());
    QHash<QString, QString> named;
    for (auto it = members.constBegin(); it != members.constEnd(); ++it)
        named.insert(it.key(), it.value().toString());

    AppContext& context = AppContext::instance();
    DeviceProfile profile;
    if (!context.getDeviceProfile(deviceName, profile))
        return;
    DeviceRunInfo& run = profile.runInfo;
    run.deviceName = deviceName;
    for (VisualDataSection* section : {&run.byPass, &run.battery, &run.mainRoad, &run.output})
        applySectionValues(*section, texts);
    context.setDeviceRunInfo(run);
    if (CMessageBus* bus = context.messageBus())
        emit bus->sigVisualDataParser(deviceName, words);

    if (count == kSmallGroupCount || count == kLargeGroupCount) {
        DeviceProfile again;
        if (context.getDeviceProfile(deviceName, again)) {
            auto fill = [&](QList<SettingInfo>& items) {
                for (SettingInfo& item : items) {
                    const auto it = named.constFind(item.registerIndex);
                    if (it != named.cend()) {
                        item.value = it.value();
                    } else if (!byName) {
                        const auto text = texts.constFind(SettingValueRules::registerNumber(item.registerIndex));
                        if (text != texts.cend())
                            item.value = text.value();
                    }
                }
            };
            fill(again.settingTable.upsSettings);
            if (count == kSmallGroupCount)
                fill(again.settingTable.ratedSettings);
            context.setDeviceSettingTable(deviceName, again.settingTable);
            if (CMessageBus* bus = context.messageBus())
                emit bus->sigVisualDataParser(deviceName, words);
        }
    }

    if (count >= kSmallGroupCount) {
        DeviceLiveState& state = profile.liveState;
        if (texts.contains(kGroupFirst))
            state.liveValue1 = texts.value(kGroupFirst);
        if (texts.contains(kGroupOutputVoltage))
            state.liveValue25 = texts.value(kGroupOutputVoltage);
        context.setDeviceFlowState(deviceName, state);
    }
}

void SnmpDataParser::applySectionValues(VisualDataSection& section, const QHash<int, QString>& texts)
{
    for (VisualDataGroup& group : section.groups) {
        for (RegisterValueInfo& item : group.items) {
            const auto it = texts.constFind(SettingValueRules::registerNumber(item.registerIndex));
            if (it != texts.cend())
                item.value = it.value();
        }
    }
}

// ---- home values, kind 7

void SnmpDataParser::decodeHomeValuesReply(const QString& deviceName, const QString& body)
{
    QJsonObject params;
    if (!readParams(body, params))
        return;
    const CardValues values = valuesById(params, kHomePrefix, kHomeFirst, kHomeLast);
    const int count = values.count();
    AppContext& context = AppContext::instance();
    DeviceProfile profile;
    if (!context.getDeviceProfile(deviceName, profile) || count < kMinHomeCount)
        return;
    // A value the answer lacks leaves its text, word or item as it was.
    auto text = [&values](int id, QString& out) {
        if (values.has(id))
            out = homeText(values.at(id), QString());
    };

    DeviceLiveState& state = profile.liveState;
    text(10074, state.mainStatus84);
    text(10010, state.liveValue1);
    text(10034, state.liveValue25);
    text(10071, state.mainStatus81);
    text(10099, state.mainStatus109);
    text(10072, state.mainStatus82);
    text(10081, state.mainStatus90);
    text(10082, state.mainStatus91);
    text(kOperateId, state.mainStatus117);
    context.setDeviceFlowState(deviceName, state);
    context.setDeviceMainStatus(deviceName, state);

    DeviceRunInfo& run = profile.runInfo;
    run.deviceName = deviceName;
    if (values.has(kRunModeId))
        run.runMode = homeText(values.at(kRunModeId), QString()).toInt() & 7;
    context.setDeviceRunInfo(run);

    // The status registers 81-120 of a serial device.
    QHash<int, quint16> words;
    auto word = [&](int reg, int id) {
        if (values.has(id))
            words.insert(reg, wordOf(homeText(values.at(id), QString())));
    };
    for (int reg = kStatusFirstReg; reg <= 118; ++reg)
        word(reg, kStatusFirstId + reg - kStatusFirstReg);
    word(119, kOnlineHighId);
    word(120, kOnlineLowId);
    DeviceStatusTable& table = profile.statusTable;
    table.deviceName = deviceName;
    applyStatusValues(table.status, words);

    // The model code; one outside the table names no model.
    uint code = 0;
    if (values.has(kModelCodeId)) {
        bool ok = false;
        code = homeText(values.at(kModelCodeId), QString()).toUInt(&ok);
        if (!ok)
            code = 0;
        const bool known = code > 0 && code < static_cast<uint>(cardModelNames.size());
        context.setCardStatusText(deviceName, known ? cardModelNames.at(static_cast<int>(code)) : QString());
    }
    context.setDeviceStatusWords(table, words.value(81, static_cast<quint16>(table.statusWord81)),
                                 words.value(119, static_cast<quint16>(table.statusWord119)),
                                 words.value(120, static_cast<quint16>(table.statusWord120)));

    if (count == kLongHomeCount || count == kShortHomeCount) {
        DeviceProfile again;
        if (!context.getDeviceProfile(deviceName, again))
            return;
        DeviceStatusTable& units = again.statusTable;
        units.deviceName = deviceName;
        QStringList online;
        QHash<int, quint16> unitWords;
        if (count == kLongHomeCount) {
            for (int id = kUnitWordsFirstId; id <= kHomeLast; ++id) {
                if (values.has(id))
                    unitWords.insert(kUnitWordsFirstReg + id - kUnitWordsFirstId,
                                     wordOf(homeText(values.at(id), QString())));
            }
            applyOnlineWords(units.unitStatus, words, online);
            applyUnitBits3071(units.unitStatus, unitWords);
        } else {
            for (int id = kUnitFlagsFirstId; id <= kUnitFlagsLastId; ++id) {
                if (values.has(id))
                    unitWords.insert(kUnitFlagsFirstReg + id - kUnitFlagsFirstId,
                                     wordOf(homeText(values.at(id), QString())));
            }
            if (!units.unitStatus.isEmpty()) {
                units.unitStatus.first().online = true;
                online << QStringLiteral("1");
            }
            applyUnitRegisters122(units.unitStatus, unitWords);
        }
        context.setDeviceUnitStatus(units, online);
    }

    if (CMessageBus* bus = context.messageBus()) {
        emit bus->sigStatusDataParser(deviceName, QStringLiteral("MainStatus"));
        emit bus->sigStatusDataParser(deviceName, QStringLiteral("UnitStatus"));
        emit bus->sigSysOperateParser(deviceName, state.mainStatus117);
        emit bus->sigSNMPSeriesNumberParser(deviceName, static_cast<int>(qMin<uint>(code, INT_MAX)));
    }
}

void SnmpDataParser::applyStatusValues(QList<StatusInfo>& items, const QHash<int, quint16>& words)
{
    for (StatusInfo& item : items) {
        const int reg = SettingValueRules::registerNumber(item.registerIndex);
        if (reg < kStatusFirstReg || reg > kStatusLastReg || !words.contains(reg))
            continue;
        int value = words.value(reg);
        if (!item.bitIndex.isEmpty()) {
            const int bit = item.bitIndex.toInt();
            value = bit >= 0 && bit < 16 ? value & (1 << bit) : 0;
        }
        item.value = value;
    }
}

void SnmpDataParser::applyOnlineWords(QList<UnitStatus>& units, const QHash<int, quint16>& statusWords,
                                      QStringList& onlineUnits)
{
    auto apply = [&](int reg, int firstIndex) {
        if (!statusWords.contains(reg))
            return; // not in the answer: the units keep their state
        const quint16 word = statusWords.value(reg);
        for (int b = 0; b < 16; ++b) {
            const int index = firstIndex + b;
            const bool set = (word >> b) & 1;
            if (index < units.size())
                units[index].online = set;
            if (set)
                onlineUnits << QString::number(index + 1);
        }
    };
    apply(120, 0);  // units 1-16
    apply(119, 16); // units 17-32
}

namespace {

// Runs apply(bit, word) for every unit bit with a mask whose register is
// one of the words.
template <typename Apply> void forUnitBitsIn(QList<UnitStatus>& units, const QHash<int, quint16>& words, Apply apply)
{
    for (UnitStatus& unit : units) {
        for (UnitStatusBit& bit : unit.bits) {
            if (bit.bitVal.isEmpty())
                continue;
            const auto it = words.constFind(SettingValueRules::registerNumber(bit.registerIndex));
            if (it != words.cend())
                apply(bit, it.value());
        }
    }
}

} // namespace

void SnmpDataParser::applyUnitBits3071(QList<UnitStatus>& units, const QHash<int, quint16>& words)
{
    forUnitBitsIn(units, words, [](UnitStatusBit& bit, quint16 word) {
        const int v = SettingValueRules::shiftedInt(word, bit.bitMoveDirection, bit.bitMoveNum.toInt());
        bit.value = v & bit.bitVal.toInt();
    });
}

void SnmpDataParser::applyUnitRegisters122(QList<UnitStatus>& units, const QHash<int, quint16>& words)
{
    forUnitBitsIn(units, words, [](UnitStatusBit& bit, quint16 word) { bit.value = word; });
}

// ---- module data, kind 10

void SnmpDataParser::decodeModuleDataReply(const QString& deviceName, const QString& body)
{
    QJsonObject answer;
    if (!readObject(body, answer))
        return;
    // The card does not fix the names of these members: they are read in
    // order, and only an answer long enough for both versions is used.
    const QJsonObject data = answer.value(kData).toObject();
    QStringList first;
    QStringList rest;
    for (auto it = data.constBegin(); it != data.constEnd(); ++it)
        (first.size() < kModuleValues ? first : rest) << it.value().toString();
    if (rest.size() <= 7)
        return;
    first << rest.at(1) + QLatin1Char('.') + rest.at(2) + QLatin1Char('.') + rest.at(3)
          << rest.at(5) + QLatin1Char('.') + rest.at(6) + QLatin1Char('.') + rest.at(7);
    AppContext& context = AppContext::instance();
    DeviceProfile profile;
    if (!context.getDeviceProfile(deviceName, profile))
        return;
    profile.statusTable.deviceName = deviceName;
    context.setDeviceModuleList(deviceName, first);
    if (CMessageBus* bus = context.messageBus())
        emit bus->sigModuleDataParser(deviceName);
}

// ---- single-phase and three-phase home values, kinds 14 and 15

namespace {

// The members of "params" by name, as texts; a value that is neither a
// number nor a text reads " ".
QHash<QString, QString> namedTexts(const QJsonObject& params)
{
    QHash<QString, QString> texts;
    for (auto it = params.constBegin(); it != params.constEnd(); ++it)
        texts.insert(it.key(), homeText(it.value(), QStringLiteral(" ")));
    return texts;
}

// The power-path texts of a single-phase or three-phase card: text 5 the
// rectifier ("2" running), text 4 the supply (`supply`, or "0" while the
// output voltage is 50 or less), text 7 the battery ("0" none; "2" with
// the rectifier running, else discharging: "4" above 100 V output, "1" up
// to 100 V).
void setFlowTexts(DeviceLiveState& state, bool rectifier, double output, const QString& supply, bool battery)
{
    state.mainStatus109 = rectifier ? QStringLiteral("2") : QStringLiteral("0");
    state.mainStatus81 = output <= 50 ? QStringLiteral("0") : supply;
    if (!battery)
        state.mainStatus82 = QStringLiteral("0");
    else if (rectifier)
        state.mainStatus82 = QStringLiteral("2");
    else
        state.mainStatus82 = output > 100 ? QStringLiteral("4") : QStringLiteral("1");
}

void storeFlowTexts(const QString& deviceName, const DeviceLiveState& state)
{
    AppContext::instance().setDeviceMainStatus(deviceName, state);
    if (CMessageBus* bus = AppContext::instance().messageBus())
        emit bus->sigQLCFlowStatusDataParser(deviceName);
}

} // namespace

void SnmpDataParser::decodeSinglePhaseHomeReply(const QString& deviceName, const QString& body)
{
    QJsonObject params;
    if (!readParams(body, params))
        return;
    const QHash<QString, QString> texts = namedTexts(params);
    DeviceProfile profile;
    if (!AppContext::instance().getDeviceProfile(deviceName, profile))
        return;
    if (params.size() == 4) {
        // A requested member the answer lacks reads 0.
        const double bypass = numberOf(texts.value(QStringLiteral("2_0_10000")));
        setFlowTexts(profile.liveState, numberOf(texts.value(QStringLiteral("2_0_1002"))) == 1,
                     numberOf(texts.value(QStringLiteral("2_0_10012"))),
                     bypass == 1 ? QStringLiteral("2") : bypass == 0 ? QStringLiteral("1") : QStringLiteral("0"),
                     numberOf(texts.value(QStringLiteral("2_0_10015"))) > 1);
    }
    storeFlowTexts(deviceName, profile.liveState);
}

void SnmpDataParser::decodeThreePhaseHomeReply(const QString& deviceName, const QString& body)
{
    QJsonObject params;
    if (!readParams(body, params))
        return;
    const QHash<QString, QString> texts = namedTexts(params);
    DeviceProfile profile;
    if (!AppContext::instance().getDeviceProfile(deviceName, profile) || params.size() != 7)
        return;
    // "2_0_10049", also asked for, is not read.
    const bool bypass = numberOf(texts.value(QStringLiteral("2_0_10000"))) == 1;
    const bool inverter = numberOf(texts.value(QStringLiteral("2_0_10055"))) == 1;
    DeviceLiveState& state = profile.liveState;
    setFlowTexts(state, numberOf(texts.value(QStringLiteral("2_0_10051"))) == 1,
                 numberOf(texts.value(QStringLiteral("2_0_10016"))),
                 bypass ? QStringLiteral("2") : inverter ? QStringLiteral("1") : QStringLiteral("0"),
                 numberOf(texts.value(QStringLiteral("2_0_10037"))) != 0);
    state.cardStatus10056 =
        numberOf(texts.value(QStringLiteral("2_0_10056"))) == 1 ? QStringLiteral("2") : QStringLiteral("0");
    storeFlowTexts(deviceName, state);
}

// ---- polled current alarms, kind 16

void SnmpDataParser::decodeAlarmPollReply(const QString& deviceName, const QString& body)
{
    QJsonValue alarms;
    if (!readAlarmList(body, alarms))
        return;
    QStringList events;
    for (const QJsonValue& alarm : alarms.toArray())
        events << alarm.toObject().value(QStringLiteral("event")).toString();
    if (CMessageBus* bus = AppContext::instance().messageBus())
        emit bus->sigAlarmInfo(deviceName, events, QStringLiteral("MainAlarm"));
}
