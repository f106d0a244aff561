// The card answers with measurements and states: UPS data groups (kind 5),
// home values (kind 7), module data (kind 10), single-phase and three-phase
// home values (kinds 14 and 15) and the polled current alarms (kind 16).

#include "cardreplysupport.h"

#include <QtTest>

#include <functional>

using namespace EXmlParser;

namespace {

// kCard is the device that init stores before every row; answers dispatched under it reach a
// described device.
const QString kCard = QStringLiteral("SNMP(Auto)_card1");
// kNobody is never given a profile, so answers dispatched under it take the unknown-device paths.
const QString kNobody = QStringLiteral("SNMP(Auto)_nobody");
// Every text in the device starts as kOld, so a comparison against it shows that the decoder left
// that field alone.
const QString& kOld = kOldValue;

// The name joins register and bit with a slash, so an item with no bit is named like "81/", the
// form statusValue looks up.
StatusInfo statusOn(const QString& reg, const QString& bit = QString())
{
    StatusInfo item;
    item.name = reg + QLatin1Char('/') + bit;
    item.registerIndex = reg;
    item.bitIndex = bit;
    return item;
}

// A card device whose description has items on the card's ids and beside
// them; every value it holds reads "old" (states 100, unit bits 99).
DeviceProfile cardDevice(int units = 20)
{
    DeviceProfile p;
    p.baseInfo.Name = kCard;
    p.baseInfo.serialNumber = kOld;
    // The run information of a fresh device may carry no name: the decoder
    // must store it under the device all the same.
    p.runInfo.deviceName.clear();
    // Items sit in four sections. "x" is no id, and 10070 lies past the last id of any kind 5
    // answer used here (10064 at 55 values), so both must keep kOld.
    VisualDataGroup bypass;
    bypass.items << cardMeasurement("10010") << cardMeasurement("10011") << cardMeasurement("10012");
    p.runInfo.byPass.groups << bypass;
    VisualDataGroup battery;
    battery.items << cardMeasurement("10064") << cardMeasurement("x");
    p.runInfo.battery.groups << battery;
    VisualDataGroup mains;
    mains.items << cardMeasurement("10033");
    p.runInfo.mainRoad.groups << mains;
    VisualDataGroup output;
    output.items << cardMeasurement("10034") << cardMeasurement("10070");
    p.runInfo.output.groups << output;

    DeviceLiveState& s = p.liveState;
    // These fields are reset in the same order that liveTexts returns them, so the expected lists
    // below count positions in this order.
    for (QString* text : {&s.mainStatus84, &s.liveValue1, &s.liveValue25, &s.mainStatus81, &s.mainStatus109,
                          &s.cardStatus10056, &s.mainStatus82, &s.mainStatus90, &s.mainStatus91, &s.liveValue64,
                          &s.liveValue65, &s.mainStatus117, &s.setting327})
        *text = kOld;

    // 10012 is also a bypass measurement. 10099 is never sent in a kind 5 answer, so it stays
    // kOld.
    p.settingTable.upsSettings << cardSetting("10012") << cardSetting("10099");
    p.settingTable.ratedSettings << cardSetting("10020");

    // The home value checks expect registers "x", "80" and "121" to get no value and keep the
    // initial 100.
    p.statusTable.status << statusOn("81") << statusOn("84", "3") << statusOn("90") << statusOn("119")
                         << statusOn("120") << statusOn("121") << statusOn("80") << statusOn("x")
                         << statusOn("91", "20") << statusOn("111");
    // Starting the three words at 7 lets homeValuesByName see that word 81 is kept when its member
    // is missing.
    p.statusTable.statusWord81 = 7;
    p.statusTable.statusWord119 = 7;
    p.statusTable.statusWord120 = 7;
    // A single kOld entry shows whether a home value answer replaced the present-unit list.
    p.statusTable.presentUnits = QStringList{kOld};
    // Unit i uses registers 3071 + 4i, 3072 + 4i and 3073 + 4i for its first three bits: unit 1
    // gets 3071-3073 and unit 2 gets 3075-3077. Its fourth bit uses 122 + i, and all units share
    // 3110, 3111 and 131.
    for (int i = 0; i < units; ++i) {
        UnitStatus unit;
        unit.name = QStringLiteral("unit%1").arg(i + 1);
        unit.online = i % 2 == 1; // the opposite of what the long answer below says for units 1-4
        unit.bits << cardUnitBit(QString::number(3071 + 4 * i), "7", "MoveRight", "4")
                  << cardUnitBit(QString::number(3072 + 4 * i), "8") << cardUnitBit(QString::number(3073 + 4 * i), "")
                  << cardUnitBit(QString::number(122 + i), "1") << cardUnitBit("3110", "65535") << cardUnitBit("3111", "1")
                  << cardUnitBit("131", "1");
        p.statusTable.unitStatus << unit;
    }
    return p;
}

// The home values a card answers, by id.
QJsonValue homeValue(int id)
{
    // Ids that are not listed read 0, so a unit register whose id falls inside the sent range
    // still decodes, to 0.
    switch (id) {
    case 10005: return 1;     // online word, units 17-32
    case 10006: return 5;     // online word, units 1-16
    case 10010: return 220.5; // bypass voltage A
    case 10034: return QStringLiteral("219.9");
    case 10069: return 9;  // model code
    case 10070: return 10; // run mode, low three bits 2
    case 10071: return 1;  // supply mode
    case 10072: return 3;
    case 10074: return 9;
    case 10080: return 7;
    case 10081: return 0;
    case 10082: return 1;
    case 10099: return 2;
    case 10101: return 70000; // cut to 16 bits: 4464
    case 10107: return 32777;
    case 10108: return 1;    // short list: unit 1, register 122
    case 10109: return 0x17; // unit 1 state word (register 3071)
    case 10110: return 0x0C; // unit 1 fault word (register 3072)
    case 10111: return 40;
    case 10148: return 1234; // register 3110
    default: return 0;
    }
}

// Used with 149, 117, 109 and 108 values; the count decides which unit list, if any, the decoder
// reads.
QJsonObject homeParams(int count)
{
    return paramsOf(10000, count, homeValue);
}

// Member 10010 + k carries the text "(10 + k).5", so 10034 gives "34.5". change runs after the
// filling, so it can overwrite, add or remove members before the answer is built.
QString modeDataAnswer(int count, const std::function<void(QJsonObject&)>& change = {})
{
    QJsonObject modeData;
    for (int id = 10010; id < 10010 + count; ++id)
        modeData.insert(QString::number(id), QStringLiteral("%1.5").arg(id - 10000));
    if (change)
        change(modeData);
    return cardAnswer(QJsonObject{{"modeData", modeData}});
}

// How a card lays out the members of "modeData".
enum class Layout { ById, List, OtherNames };

// The same values as modeDataAnswer, the k-th belonging to id 10010 + k,
// laid out as a list or under names that are no ids (in the same order).
QString modeDataAnswer(int count, Layout layout)
{
    if (layout == Layout::ById)
        return modeDataAnswer(count);
    // Both layouts are filled by one loop; only the chosen one goes into the answer.
    QJsonArray list;
    QJsonObject named;
    for (int k = 0; k < count; ++k) {
        const QString text = QStringLiteral("%1.5").arg(10 + k);
        list.append(text);
        // Zero-padding to two digits keeps the names in the same order as k (v09 before v10),
        // since a JSON object orders its members by name. The counts used here stay below 100.
        named.insert(QStringLiteral("v%1").arg(k, 2, 10, QLatin1Char('0')), text);
    }
    return layout == Layout::List ? cardAnswer(QJsonObject{{"modeData", list}})
                                  : cardAnswer(QJsonObject{{"modeData", named}});
}

// Returns the value of the first item with that register across the four run sections. "none"
// marks an absent register, so it cannot be mistaken for kOld.
QString measured(const DeviceProfile& p, const QString& reg)
{
    for (const VisualDataSection* s : {&p.runInfo.byPass, &p.runInfo.battery, &p.runInfo.mainRoad, &p.runInfo.output})
        for (const VisualDataGroup& g : s->groups)
            for (const RegisterValueInfo& item : g.items)
                if (item.registerIndex == reg)
                    return item.value;
    return QStringLiteral("none");
}

// Returns -1 when no status has that name, so a misspelt name fails its comparison instead of
// passing.
int statusValue(const DeviceProfile& p, const QString& name)
{
    for (const StatusInfo& s : p.statusTable.status)
        if (s.name == name)
            return s.value;
    return -1;
}

// The expected lists in the kind 7, 14 and 15 checks give their texts in this order.
QStringList liveTexts(const DeviceLiveState& s)
{
    return {s.mainStatus84, s.liveValue1, s.liveValue25, s.mainStatus81, s.mainStatus109, s.cardStatus10056,
            s.mainStatus82, s.mainStatus90, s.mainStatus91, s.liveValue64, s.liveValue65, s.mainStatus117,
            s.setting327};
}

} // namespace

// Each slot feeds a card answer of one kind through dispatch, then reads the stored profile and
// the events and words that the log collected.
class TestSnmpValues : public QObject
{
    Q_OBJECT
    static void dispatch(int kind, const QString& body, const QString& device = kCard)
    {
        // Defaults the device to kCard, so most slots pass only the kind and the body.
        dispatchCard(kind, body, device);
    }

private slots:
    // QtTest runs init before each test function and each data row, so every row starts from a
    // fresh 20-unit device holding kOld everywhere.
    void init() { AppContext::instance().setDeviceProfile(kCard, cardDevice()); }

    // ---- kind 5

    // Members named by ids are read by name; a list, or members named
    // otherwise, by position (the k-th value is id 10010 + k).
    void dataGroups_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("ratedToo");
        QTest::addColumn<bool>("upsSettings");
        QTest::addColumn<bool>("texts");
        for (const auto& [layout, name] : {std::pair{Layout::ById, "by id"}, std::pair{Layout::List, "list"},
                                           std::pair{Layout::OtherNames, "other names"}}) {
            const int l = int(layout);
            // With 24 values the last id is 10033. 25 values add 10034 and fill the settings, 55
            // reach 10064, and 30 lies between.
            QTest::addRow("%s, 24 values: measurements only", name) << l << 24 << false << false << false;
            QTest::addRow("%s, 25 values: UPS and rated settings", name) << l << 25 << true << true << true;
            QTest::addRow("%s, 55 values: UPS settings", name) << l << 55 << false << true << true;
            QTest::addRow("%s, 30 values", name) << l << 30 << false << false << true;
        }
    }
    void dataGroups()
    {
        QFETCH(int, layout);
        QFETCH(int, count);
        QFETCH(bool, ratedToo);
        QFETCH(bool, upsSettings);
        QFETCH(bool, texts);
        CardBusLog log;
        dispatch(5, modeDataAnswer(count, Layout(layout)));
        const DeviceProfile p = storedProfile(kCard);
        // measurement items on the ids of the answer, no factor applied
        QCOMPARE(measured(p, "10010"), QStringLiteral("10.5"));
        QCOMPARE(measured(p, "10033"), QStringLiteral("33.5"));
        // 10034 is reached only from 25 values on, and 10064 needs 55 values.
        QCOMPARE(measured(p, "10034"), count > 24 ? QStringLiteral("34.5") : kOld);
        QCOMPARE(measured(p, "10064"), count > 54 ? QStringLiteral("64.5") : kOld);
        QCOMPARE(measured(p, "10070"), kOld);
        QCOMPARE(measured(p, "x"), kOld);
        QCOMPARE(p.runInfo.deviceName, kCard);
        // Setting 10012 is filled only for 25 and 55 values, though id 10012 is in every answer,
        // so the setting groups follow the count and not the ids present.
        QCOMPARE(p.settingTable.upsSettings.at(0).value, upsSettings ? QStringLiteral("12.5") : kOld);
        QCOMPARE(p.settingTable.upsSettings.at(1).value, kOld);
        QCOMPARE(p.settingTable.ratedSettings.at(0).value, ratedToo ? QStringLiteral("20.5") : kOld);
        QCOMPARE(p.liveState.liveValue1, texts ? QStringLiteral("10.5") : kOld);
        QCOMPARE(p.liveState.liveValue25, texts ? QStringLiteral("34.5") : kOld);
        // The visual event carries the value count. It is announced twice when the UPS settings
        // are filled, at 25 or 55 values.
        const QString visual = QStringLiteral("visual|%1|%2").arg(kCard).arg(count);
        const QStringList once{visual};
        QCOMPARE(log.events, upsSettings ? once + once : once);
        // Words are the texts times ten, so "10.5" gives 105. The last of count values is (count +
        // 9).5: for 24 values that is "33.5", giving 335 = 10 * 33 + 5.
        QCOMPARE(log.lastWords.first(), uint16(105));
        QCOMPARE(log.lastWords.last(), uint16(10 * (count + 9) + 5));
    }

    // Values are taken by their names: a member that sorts among them but is
    // no id moves nothing, and a missing one leaves its item alone.
    void dataGroupsByName()
    {
        CardBusLog log;
        // "09999" sorts before every id and "abc" after them. The answer then holds 27 members,
        // yet it still counts as 25 values.
        dispatch(5, modeDataAnswer(25, [](QJsonObject& m) {
                     m.insert(QStringLiteral("09999"), QStringLiteral("999"));
                     m.insert(QStringLiteral("abc"), QStringLiteral("888"));
                 }));
        DeviceProfile p = storedProfile(kCard);
        QCOMPARE(measured(p, "10010"), QStringLiteral("10.5"));
        QCOMPARE(p.settingTable.ratedSettings.at(0).value, QStringLiteral("20.5")); // still 25 values
        // Two visual events are announced, as for a plain 25-value answer.
        QCOMPARE(log.events.size(), 2);

        // init ran only once for this slot, so the device is reset before the second answer.
        AppContext::instance().setDeviceProfile(kCard, cardDevice());
        // 54 members remain. Without 10011 nothing after it shifts, so 10012 and 10064 still get
        // their own texts.
        dispatch(5, modeDataAnswer(55, [](QJsonObject& m) { m.remove(QStringLiteral("10011")); }));
        p = storedProfile(kCard);
        QCOMPARE(measured(p, "10011"), kOld);
        QCOMPARE(measured(p, "10012"), QStringLiteral("12.5"));
        QCOMPARE(measured(p, "10064"), QStringLiteral("64.5"));
    }

    void dataGroupWords_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("word");
        // Each word is the text times ten, truncated and cut to 16 bits: -1 gives -10, which is
        // 65526; 4.35 gives 43; 6560 gives 65600 - 65536 = 64. A text that is no number, or is too
        // large, gives 0.
        QTest::newRow("tenths") << QJsonValue("230.5") << "230.5" << 2305;
        QTest::newRow("negative") << QJsonValue("-1") << "-1" << 65526;
        QTest::newRow("truncated") << QJsonValue("4.35") << "4.35" << 43;
        QTest::newRow("beyond 16 bits") << QJsonValue("6560") << "6560" << 64;
        QTest::newRow("no number") << QJsonValue("abc") << "abc" << 0;
        QTest::newRow("huge") << QJsonValue("1e300") << "1e300" << 0;
        // A JSON number is not a text: the item gets an empty text and the word 0.
        QTest::newRow("JSON number") << QJsonValue(5) << "" << 0;
    }
    void dataGroupWords()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, text);
        QFETCH(int, word);
        CardBusLog log;
        // Three values are sent, with 10010 replaced by the row's value.
        dispatch(5, modeDataAnswer(3, [&value](QJsonObject& m) { m.insert(QStringLiteral("10010"), value); }));
        QCOMPARE(measured(storedProfile(kCard), "10010"), text);
        // One word is sent for each value.
        QCOMPARE(log.lastWords.size(), 3);
        QCOMPARE(int(log.lastWords.at(0)), word);
    }

    void dataGroupsOddAnswers()
    {
        const DeviceProfile before = storedProfile(kCard);
        // Answers that decode to nothing announce nothing: no empty live
        // data update that would look like fresh values.
        CardBusLog log;
        // Each body lacks what kind 5 needs: it is not JSON, not an object, has no "data", or has
        // an empty "modeData".
        dispatch(5, QStringLiteral("<b>Fatal error</b>"));
        dispatch(5, QStringLiteral("[{\"data\":{}}]"));
        dispatch(5, QStringLiteral("{\"code\":0}"));                          // no "data"
        dispatch(5, cardAnswer(QJsonObject{{"modeData", QJsonObject{}}})); // no values
        QCOMPARE(measured(storedProfile(kCard), "10010"), kOld);
        dispatch(5, cardAnswer(QJsonObject{{"stsData", QJsonObject{}}})); // no "modeData"
        // A full answer for a device with no profile is dropped and must not create one, as the
        // last check shows.
        dispatch(5, modeDataAnswer(25), kNobody);
        QVERIFY(log.events.isEmpty());
        QCOMPARE(storedProfile(kCard).liveState, before.liveState);
        DeviceProfile none;
        QVERIFY(!AppContext::instance().getDeviceProfile(kNobody, none));
    }

    // ---- kind 7

    void homeValues_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("units"); // units of the description
        // 149 values reach the long unit list, 117 the short list read from id 10108, and 109
        // neither. The two-unit row checks that online bits past the last unit are ignored.
        QTest::newRow("long list") << 149 << 20;
        QTest::newRow("long list, two units") << 149 << 2;
        QTest::newRow("short list") << 117 << 20;
        QTest::newRow("109 values") << 109 << 20;
    }
    void homeValues()
    {
        QFETCH(int, count);
        QFETCH(int, units);
        // Replaces the profile that init stored, to vary the number of units.
        AppContext::instance().setDeviceProfile(kCard, cardDevice(units));
        CardBusLog log;
        dispatch(7, paramsAnswer(homeParams(count)));
        const DeviceProfile p = storedProfile(kCard);

        // cardStatus10056, liveValue64, liveValue65 and setting327 get nothing from kind 7 and
        // keep kOld.
        QCOMPARE(liveTexts(p.liveState), (QStringList{"9", "220.5", "219.9", "1", "2", kOld, "3", "0", "1", kOld, kOld,
                                                      "32777", kOld}));
        QCOMPARE(p.runInfo.runMode, 2);
        QCOMPARE(p.runInfo.deviceName, kCard);
        QCOMPARE(statusValue(p, "81/"), 1);
        QCOMPARE(statusValue(p, "84/3"), 8);
        QCOMPARE(statusValue(p, "90/"), 7);
        QCOMPARE(statusValue(p, "119/"), 1);
        QCOMPARE(statusValue(p, "120/"), 5);
        // Registers 121, 80 and x get no value and keep 100.
        QCOMPARE(statusValue(p, "121/"), 100);
        QCOMPARE(statusValue(p, "80/"), 100);
        QCOMPARE(statusValue(p, "x/"), 100);
        QCOMPARE(statusValue(p, "91/20"), 0);
        QCOMPARE(statusValue(p, "111/"), 70000 & 0xFFFF);
        QCOMPARE(p.statusTable.statusWord81, 1);
        QCOMPARE(p.statusTable.statusWord119, 1);
        QCOMPARE(p.statusTable.statusWord120, 5);
        QCOMPARE(p.baseInfo.serialNumber, QStringLiteral("KVX31/11(6-20kVA)"));

        const UnitStatus& first = p.statusTable.unitStatus.at(0);
        if (count == 149) {
            // Online word 10006 = 5 sets bits 0 and 2, which are units 1 and 3. Word 10005 = 1
            // sets bit 0 of units 17-32, which is unit 17.
            QCOMPARE(p.statusTable.presentUnits, (QStringList{"1", "3", "17"}));
            QVector<bool> online;
            for (const UnitStatus& u : p.statusTable.unitStatus)
                online << u.online;
            // With two units only two entries exist, so unit 17 is skipped. Each unit's initial
            // online state, i % 2 == 1, is overwritten.
            QVector<bool> expected(units, false);
            for (int i : {0, 2, 16})
                if (i < units)
                    expected[i] = true;
            QCOMPARE(online, expected);
            QCOMPARE(first.bits.at(0).value, 1);    // (0x17 >> 4) & 7
            QCOMPARE(first.bits.at(1).value, 8);    // 0x0C & 8
            QCOMPARE(first.bits.at(2).value, 99);   // no mask: not decoded
            QCOMPARE(first.bits.at(3).value, 99);   // register 122 is not a word of this list
            QCOMPARE(first.bits.at(4).value, 1234); // register 3110, the last word
            QCOMPARE(first.bits.at(5).value, 99);   // register 3111 lies beyond
            // Unit 2's state word, register 3075, has no listed id and reads 0, so (0 >> 4) & 7 =
            // 0.
            QCOMPARE(p.statusTable.unitStatus.at(1).bits.at(0).value, 0);
        } else if (count == 117) {
            // Only unit 1 is named, by id 10108 = 1. Unit 1 turns online, while units 2 and 3 read
            // as they started (true, false).
            QCOMPARE(p.statusTable.presentUnits, QStringList{"1"});
            QCOMPARE(first.online, true);
            QCOMPARE(p.statusTable.unitStatus.at(1).online, true); // as it was
            QCOMPARE(p.statusTable.unitStatus.at(2).online, false);
            QCOMPARE(first.bits.at(3).value, 1);  // register 122: id 10108, unchanged
            QCOMPARE(first.bits.at(0).value, 99); // register 3071 is not in this list
            // With register 122 at id 10108, register 130 is id 10116, the last of 117 values
            // starting at 10000. Register 131 would be id 10117, one past them.
            QCOMPARE(p.statusTable.unitStatus.at(8).bits.at(3).value, 0); // register 130
            QCOMPARE(first.bits.at(6).value, 99);                         // register 131
        } else {
            QCOMPARE(p.statusTable.presentUnits, QStringList{kOld});
            // 109 values reach no unit list, so the units equal those of a fresh device of the
            // same size.
            QCOMPARE(p.statusTable.unitStatus, cardDevice(units).statusTable.unitStatus);
        }
        // Every accepted home answer announces, in this order: both status kinds, the operate word
        // 10107 and the model code. This holds even when no unit list was read.
        QCOMPARE(log.events, (QStringList{"status|" + kCard + "|MainStatus", "status|" + kCard + "|UnitStatus",
                                          "operate|" + kCard + "|32777", "code|" + kCard + "|9"}));
    }

    void homeValuesTooFewOrNone_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("device");
        // 108 values, one fewer than the 109 that homeValues accepts, are too few.
        QTest::newRow("108 values") << paramsAnswer(homeParams(108)) << kCard;
        QTest::newRow("no params") << cardAnswer(QJsonObject{{"total", 1}}) << kCard;
        QTest::newRow("not an object") << QStringLiteral("[1,2]") << kCard;
        QTest::newRow("no data") << QStringLiteral("{\"code\":1}") << kCard;
        // A full answer for a device without a profile stores and announces nothing.
        QTest::newRow("unknown device") << paramsAnswer(homeParams(149)) << kNobody;
    }
    void homeValuesTooFewOrNone()
    {
        QFETCH(QString, body);
        QFETCH(QString, device);
        const DeviceProfile before = storedProfile(kCard);
        CardBusLog log;
        dispatch(7, body, device);
        QVERIFY(log.events.isEmpty());
        QVERIFY(storedProfile(kCard) == before);
    }

    // Values are read by name: a member that sorts first but is no id the
    // card was asked for shifts nothing; a missing one keeps its text.
    void homeValuesByName()
    {
        QJsonObject params = homeParams(149);
        // "2_0_09999" sorts before all asked ids, and "2_0_1002" is no asked id. With "total"
        // these add members, while 10107 and 10071 are taken away.
        params.insert(QStringLiteral("2_0_09999"), 12345);
        params.insert(QStringLiteral("2_0_1002"), 1);
        params.insert(QStringLiteral("total"), 149);
        params.remove(QStringLiteral("2_0_10107"));
        params.remove(QStringLiteral("2_0_10071"));
        CardBusLog log;
        dispatch(7, paramsAnswer(params));
        const DeviceProfile p = storedProfile(kCard);
        // The fourth text, from 10071, and mainStatus117, from 10107, keep kOld. The others are
        // read by their own names, unshifted.
        QCOMPARE(liveTexts(p.liveState), (QStringList{"9", "220.5", "219.9", kOld, "2", kOld, "3", "0", "1", kOld, kOld,
                                                      kOld, kOld}));
        // Status 81 keeps 100 and word 81 keeps its initial 7, while word 120 is still set.
        QCOMPARE(statusValue(p, "81/"), 100);
        QCOMPARE(p.statusTable.statusWord81, 7); // kept
        QCOMPARE(p.statusTable.statusWord120, 5);
        // 147 of the asked values: the units are left as they were
        QCOMPARE(p.statusTable.presentUnits, QStringList{kOld});
        // The operate event still fires and carries the kept kOld text.
        QCOMPARE(log.events.at(2), "operate|" + kCard + "|" + kOld);
    }

    void modelCode_data()
    {
        QTest::addColumn<QJsonValue>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("announced");
        QTest::newRow("1") << QJsonValue(1) << "ZNX(10-600KVA)" << 1;
        QTest::newRow("14") << QJsonValue(14) << "KPD(30-40KVA)" << 14;
        // 0 and 15 store an empty name but announce the code. A huge or negative number stores no
        // name and announces 0, and the text "12" is read as 12.
        QTest::newRow("0") << QJsonValue(0) << "" << 0;
        QTest::newRow("15") << QJsonValue(15) << "" << 15;
        QTest::newRow("huge") << QJsonValue(4294967295.0) << "" << 0;
        QTest::newRow("negative") << QJsonValue(-3) << "" << 0;
        QTest::newRow("text") << QJsonValue("12") << "KV11C(1-3KVA)" << 12;
    }
    void modelCode()
    {
        QFETCH(QJsonValue, code);
        QFETCH(QString, name);
        QFETCH(int, announced);
        // 109 values is the smallest count that homeValuesTooFewOrNone shows being accepted.
        QJsonObject params = homeParams(109);
        params.insert(QStringLiteral("2_0_10069"), code);
        CardBusLog log;
        dispatch(7, paramsAnswer(params));
        QCOMPARE(storedProfile(kCard).baseInfo.serialNumber, name);
        // The model code event is the last one announced.
        QCOMPARE(log.events.last(), QStringLiteral("code|%1|%2").arg(kCard).arg(announced));
    }

    // ---- kind 10

    void moduleData_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("stored"); // -1: nothing stored or announced
        // Members run from 2001 to 2062 and then jump to 2145. So 70 values end at 2152, and 71
        // values add 2153, which is not stored. 69 values end at 2151 and store nothing.
        QTest::newRow("70 values") << 70 << 64;
        QTest::newRow("71 values") << 71 << 64;
        QTest::newRow("69 values") << 69 << -1;
        QTest::newRow("10 values") << 10 << -1;
    }
    void moduleData()
    {
        QFETCH(int, count);
        QFETCH(int, stored);
        QJsonObject data;
        int member = 2001;
        for (int i = 0; i < count; ++i, ++member) {
            // The 63rd value, i = 62, goes to 2145 instead of 2063.
            if (member == 2063)
                member = 2145;
            data.insert(QString::number(member), QString::number(i));
        }
        // Overwrites an existing member, so the count is unchanged. A number in place of a text
        // reads as empty, at position 4.
        data.insert(QStringLiteral("2005"), 230.5); // not a text: read as empty
        CardBusLog log;
        dispatch(10, cardAnswer(data));
        const QStringList list = storedProfile(kCard).statusTable.moduleRegs2000;
        if (stored < 0) {
            QVERIFY(log.events.isEmpty());
            QVERIFY(list.isEmpty());
            return;
        }
        QCOMPARE(list.size(), stored);
        // Positions 0 to 61 hold members 2001 to 2062, one each.
        QCOMPARE(list.at(0), QStringLiteral("0"));
        QCOMPARE(list.at(4), QString());
        QCOMPARE(list.at(61), QStringLiteral("61"));
        // Position 62 joins members 2146-2148 (values 63, 64, 65) with dots, and position 63 joins
        // 2150-2152. Members 2145 and 2149 (values 62 and 66) are left out.
        QCOMPARE(list.at(62), QStringLiteral("63.64.65"));
        QCOMPARE(list.at(63), QStringLiteral("67.68.69"));
        QCOMPARE(log.events, QStringList{"module|" + kCard});
    }

    // ---- kinds 14 and 15

    void singlePhase_data()
    {
        QTest::addColumn<QJsonObject>("params");
        QTest::addColumn<QStringList>("texts"); // texts 4, 5, 7
        auto p = [](QJsonValue s1, QJsonValue s2, QJsonValue s3, QJsonValue s4) {
            return QJsonObject{{"2_0_1002", s1}, {"2_0_10000", s2}, {"2_0_10012", s3}, {"2_0_10015", s4}};
        };
        QTest::newRow("rectifier, inverter") << p(1, 0, 120, 5) << QStringList{"1", "2", "2"};
        QTest::newRow("no rectifier") << p(0, 0, 120, 5) << QStringList{"1", "0", "4"};
        QTest::newRow("low output") << p(0, 1, 100, 5) << QStringList{"2", "0", "1"};
        QTest::newRow("output at 50") << p(0, 1, 50, 1) << QStringList{"0", "0", "0"};
        QTest::newRow("bypass 2") << p(1, 2, 230.5, "1.5") << QStringList{"0", "2", "2"};
        // Number texts decode like numbers. "x" in 10015 gives the same texts as the row where
        // 10015 is missing.
        QTest::newRow("texts") << p("1", "1", "220", "x") << QStringList{"2", "2", "0"};
        // An array and a boolean are taken in place of numbers and give the same texts as "no
        // rectifier".
        QTest::newRow("other values") << p(QJsonArray{}, true, 220, 2) << QStringList{"1", "0", "4"};
        QTest::newRow("a named member missing")
            << QJsonObject{{"2_0_1002", 1}, {"2_0_10000", 1}, {"2_0_10012", 230}, {"2_0_99", 5}}
            << QStringList{"2", "2", "0"};
        // Three members are too few: the texts stay kOld, yet singlePhase still expects the flow
        // event.
        QTest::newRow("three members") << QJsonObject{{"2_0_1002", 1}, {"2_0_10000", 1}, {"2_0_10012", 230}}
                                       << QStringList{kOld, kOld, kOld};
    }
    void singlePhase()
    {
        QFETCH(QJsonObject, params);
        QFETCH(QStringList, texts);
        CardBusLog log;
        dispatch(14, paramsAnswer(params));
        const DeviceLiveState s = storedProfile(kCard).liveState;
        QCOMPARE((QStringList{s.mainStatus81, s.mainStatus109, s.mainStatus82}), texts);
        // Kind 14 leaves cardStatus10056 alone, while kind 15 sets it.
        QCOMPARE(s.cardStatus10056, kOld);
        // Every row announces flow once, including the row that changes nothing.
        QCOMPARE(log.events, QStringList{"flow|" + kCard});
    }

    void threePhase_data()
    {
        QTest::addColumn<QJsonObject>("params");
        QTest::addColumn<QStringList>("texts"); // texts 4, 5, 6, 7
        auto p = [](int e1, double e2, int e3, int e4, int e5, int e6) {
            // 10049 is always 9; the other six members vary per row.
            return QJsonObject{{"2_0_10000", e1}, {"2_0_10016", e2}, {"2_0_10037", e3}, {"2_0_10049", 9},
                               {"2_0_10051", e4}, {"2_0_10055", e5}, {"2_0_10056", e6}};
        };
        QTest::newRow("inverter") << p(0, 220, 1, 1, 1, 0) << QStringList{"1", "2", "0", "2"};
        QTest::newRow("bypass, bypass fault") << p(1, 220, 1, 0, 0, 1) << QStringList{"2", "0", "2", "4"};
        QTest::newRow("no supply") << p(0, 220, 0, 0, 0, 0) << QStringList{"0", "0", "0", "0"};
        QTest::newRow("low output") << p(0, 100, 1, 0, 1, 0) << QStringList{"1", "0", "0", "1"};
        QTest::newRow("output at 50") << p(1, 50, 1, 0, 1, 0) << QStringList{"0", "0", "0", "1"};
    }
    void threePhase()
    {
        QFETCH(QJsonObject, params);
        QFETCH(QStringList, texts);
        CardBusLog log;
        dispatch(15, paramsAnswer(params));
        const DeviceLiveState s = storedProfile(kCard).liveState;
        // These are texts 4 to 7 of liveTexts, with cardStatus10056 at position 6.
        QCOMPARE((QStringList{s.mainStatus81, s.mainStatus109, s.cardStatus10056, s.mainStatus82}), texts);
        QCOMPARE(log.events, QStringList{"flow|" + kCard});
    }

    void flowStatesIgnored_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("device");
        QTest::addColumn<bool>("announced");
        // Four members, as in a kind 14 answer.
        const QJsonObject four{{"2_0_1002", 1}, {"2_0_10000", 1}, {"2_0_10012", 230}, {"2_0_10015", 5}};
        QTest::newRow("14 without params") << 14 << cardAnswer(QJsonObject{}) << kCard << false;
        QTest::newRow("14 not JSON") << 14 << QStringLiteral("oops") << kCard << false;
        QTest::newRow("14 without data") << 14 << QStringLiteral("{\"code\":0}") << kCard << false;
        QTest::newRow("14 unknown device") << 14 << paramsAnswer(four) << kNobody << false;
        // Kind 15 given the four-member kind 14 body changes nothing and announces nothing.
        QTest::newRow("15 six members") << 15 << paramsAnswer(four) << kCard << false;
        QTest::newRow("15 without params") << 15 << cardAnswer(QJsonObject{}) << kCard << false;
        QTest::newRow("15 not JSON") << 15 << QStringLiteral("oops") << kCard << false;
    }
    void flowStatesIgnored()
    {
        QFETCH(int, kind);
        QFETCH(QString, body);
        QFETCH(QString, device);
        QFETCH(bool, announced);
        const DeviceProfile before = storedProfile(kCard);
        CardBusLog log;
        dispatch(kind, body, device);
        QVERIFY(storedProfile(kCard) == before);
        // No row here sets announced, so every case expects an empty event list.
        QCOMPARE(log.events, announced ? QStringList{"flow|" + kCard} : QStringList());
    }

    // ---- kind 16

    void alarmPoll_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QStringList>("events"); // empty: nothing announced
        // Four entries: a full alarm, a bare number, one with only a level, and one with only an
        // event.
        const QString two = cardAnswer(QJsonObject{
            {"alarmList", QJsonArray{QJsonObject{{"event", QString::fromUtf8("旁路风扇故障")}, {"level", 2}},
                                     7, QJsonObject{{"level", 3}}, QJsonObject{{"event", "Battery low"}}}},
            {"total", 4}});
        // Entries are joined with ";", and entries without an event text add empty parts. The
        // first event text, two empty parts and "Battery low" make the announced list.
        QTest::newRow("alarms") << two << kCard
                                << QStringList{"alarm|" + kCard + "|MainAlarm|" + QString::fromUtf8("旁路风扇故障") +
                                               ";;;Battery low"};
        // Alarms are announced under the given name even when that name has no profile.
        QTest::newRow("unknown device") << two << kNobody
                                        << QStringList{"alarm|" + kNobody + "|MainAlarm|" +
                                                       QString::fromUtf8("旁路风扇故障") + ";;;Battery low"};
        // An empty list, or an "alarmList" that is not an array, still announces an empty
        // MainAlarm.
        QTest::newRow("no alarms") << cardAnswer(QJsonObject{{"alarmList", QJsonArray{}}}) << kCard
                                   << QStringList{"alarm|" + kCard + "|MainAlarm|"};
        QTest::newRow("list not an array") << cardAnswer(QJsonObject{{"alarmList", 3}}) << kCard
                                           << QStringList{"alarm|" + kCard + "|MainAlarm|"};
        // With no "alarmList", no "data" or a body that is not an object, nothing is announced.
        QTest::newRow("no list") << cardAnswer(QJsonObject{{"total", 0}}) << kCard << QStringList();
        QTest::newRow("no data") << QStringLiteral("{\"alarmList\":[]}") << kCard << QStringList();
        QTest::newRow("not an object") << QStringLiteral("[]") << kCard << QStringList();
    }
    void alarmPoll()
    {
        QFETCH(QString, body);
        QFETCH(QString, device);
        QFETCH(QStringList, events);
        const DeviceProfile before = storedProfile(kCard);
        CardBusLog log;
        dispatch(16, body, device);
        QCOMPARE(log.events, events);
        // Alarm answers leave the stored profile unchanged.
        QVERIFY(storedProfile(kCard) == before);
    }
};

QTEST_GUILESS_MAIN(TestSnmpValues)
#include "tst_snmpvalues.moc"
