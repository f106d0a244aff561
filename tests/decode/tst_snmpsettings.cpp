// The card's setting values (kind 8): the setting registers 20000-20087 by
// the item, text and code-bit rules, the rated values and the reload signal.

#include "cardreplysupport.h"
#include "configsupport.h"
#include "testsupport.h"

#include <QtTest>

#include <map>

using namespace EXmlParser;

namespace {

// These tests feed settings answers (kind 8) built from the registers 20000-20087 and check how
// each list of the device's setting table is rewritten. settingParams names each member "2_0_"
// followed by the register number, and the decoder looks values up by that name. Every list in
// cardDevice holds items whose scale, mask, shift and register rules are known, and each starts
// out as "old". The answer updates matching items, copies register 20031 into setting327, and then
// sends a "rated" event with four values and a "settings" event. Helpers from the support headers
// wrap the answer and record the bus events.
const QString kCard = QStringLiteral("SNMP(Auto)_card1");
const QString kNobody = QStringLiteral("SNMP(Auto)_nobody");
// kOld is an alias for the shared marker from the support header, so the expected values and
// cardDevice use the same text.
const QString& kOld = kOldValue;

// A card device whose setting description has one item per list; every
// value reads "old".
DeviceProfile cardDevice()
{
    DeviceProfile p;
    p.baseInfo.Name = kCard;
    p.liveState.setting327 = kOld;
    p.liveState.liveValue1 = kOld;
    DeviceSettingTable& t = p.settingTable;
    // 20040 holds 3 in kCardValues, so mask 1 keeps "1".
    t.customCodeGroups << CodeGroup{QStringLiteral("custom"), {cardCodeBit("20040", "1")}};
    // 20033 holds 6, so a right shift by 1 gives 3, and mask 2 then keeps "2".
    t.systemCodeGroups << CodeGroup{QStringLiteral("system"), {cardCodeBit("20033", "2", "MoveRight", "1")}};
    // 20017 holds 225; with factor 0.01 it reads "2.25".
    t.batteryGroups << BatteryGroup{QStringLiteral("lead"), {cardSetting("20017", "0.01")}};
    // 20048 holds 0x0102. A right shift by 8 and mask 255 give "1", while rawValue keeps the whole
    // word 258.
    t.inputContacts << cardSetting("20048", "1", "255", "MoveRight", "8");
    // 20050 holds 0x0304; mask 255 with no shift keeps 4.
    t.outputContacts << cardSetting("20050", "1", "255");
    t.asInputContacts << cardSetting("20085");
    t.asOutputContacts << cardSetting("20087");
    t.ratedSettings << cardSetting("20029");
    t.upsSettings << cardSetting("20061,20062,20063,20064,20065");
    // Only the first item is a valid text block. The others fall after the block, before it, are
    // no number, are empty, or span two registers outside a text block; wholeAnswer expects each
    // of them to stay "old".
    t.systemSettings << cardSetting("20066,20067,20068,20069,20070,20071,20072,20073") << cardSetting("20088") << cardSetting("19999")
                     << cardSetting("x") << cardSetting("") << cardSetting("20040,20041");
    // Warning codes and trigger controls keep "old" after a settings answer.
    t.warningCodes << cardCodeBit("20083");
    RegisterValueInfo trigger;
    trigger.registerIndex = QStringLiteral("20001");
    trigger.value = kOld;
    t.triggerControls << trigger;
    return p;
}

// The setting registers 20000-20087 of a card: register n holds n - 20000
// unless given.
QJsonObject settingParams(const std::map<int, QJsonValue>& values = {})
{
    // 88 registers starting at 20000 end at 20087. Without an override, register 20010, for
    // example, holds 10.
    return paramsOf(20000, 88, [&values](int id) {
        const auto it = values.find(id);
        return it != values.end() ? it->second : QJsonValue(id - 20000);
    });
}

// Each text register packs two characters, so five registers give the ten-character UPS text and
// eight give the sixteen-character system text checked in wholeAnswer.
const std::map<int, QJsonValue> kCardValues = {
    {20017, 225},    {20027, 25},     {20029, 220},    {20031, 230},    {20033, 6},      {20034, 1},
    {20040, 3},      {20048, 0x0102}, {20050, 0x0304}, {20061, 0x5A4E}, {20062, 0x5820}, {20063, 0x2020},
    {20064, 0x2020}, {20065, 0x2020}, {20066, 0x5550}, {20067, 0x5320}, {20068, 0x5349}, {20069, 0x4D55},
    {20070, 0x4C41}, {20071, 0x544F}, {20072, 0x5220}, {20073, 0x2020}, {20085, 0x0A0B}, {20087, 0x0C0D},
};

} // namespace

class TestSnmpSettings : public QObject
{
    Q_OBJECT
    static void dispatch(const QString& body, const QString& device = kCard)
    {
        dispatchCard(8, body, device);
    }
    // The system list is replaced by the one item under test, and the profile is stored again
    // before the answer, so only that item's rules apply.
    void decodeItem(const SettingInfo& setting, const std::map<int, QJsonValue>& values)
    {
        DeviceProfile p = cardDevice();
        p.settingTable.systemSettings = {setting};
        AppContext::instance().setDeviceProfile(kCard, p);
        dispatch(paramsAnswer(settingParams(values)));
    }

private slots:
    // Every test function and data row starts from a freshly stored cardDevice.
    void init() { AppContext::instance().setDeviceProfile(kCard, cardDevice()); }

    // Every list of the description, the rated values and text 13 from a
    // whole answer, then the two signals.
    void wholeAnswer()
    {
        CardBusLog log;
        dispatch(paramsAnswer(settingParams(kCardValues)));
        const DeviceProfile p = storedProfile(kCard);
        const DeviceSettingTable& t = p.settingTable;
        QCOMPARE(t.customCodeGroups.at(0).items.at(0).registerVal, QStringLiteral("1"));
        QCOMPARE(t.systemCodeGroups.at(0).items.at(0).registerVal, QStringLiteral("2")); // (6 >> 1) & 2
        QCOMPARE(t.batteryGroups.at(0).items.at(0).value, QStringLiteral("2.25"));
        QCOMPARE(t.inputContacts.at(0).value, QStringLiteral("1"));
        QCOMPARE(t.inputContacts.at(0).rawValue, 0x0102);
        QCOMPARE(t.outputContacts.at(0).value, QStringLiteral("4"));
        // 0x0A0B reads as 2571. Without a mask, rawValue keeps the -7 that cardSetting gives it.
        QCOMPARE(t.asInputContacts.at(0).value, QStringLiteral("2571"));
        QCOMPARE(t.asInputContacts.at(0).rawValue, -7); // no mask: the raw value stays
        QCOMPARE(t.asOutputContacts.at(0).value, QStringLiteral("3085")); // the last register, 20087
        QCOMPARE(t.ratedSettings.at(0).value, QStringLiteral("220"));
        QCOMPARE(t.upsSettings.at(0).value, QStringLiteral("ZNX       "));
        QCOMPARE(t.systemSettings.at(0).value, QStringLiteral("UPS SIMULATOR   "));
        for (int i = 1; i < t.systemSettings.size(); ++i) // beyond the block, no number, not a text item
            QCOMPARE(t.systemSettings.at(i).value, kOld);
        // neither decoded here
        QCOMPARE(t.warningCodes.at(0).registerVal, kOld);
        QCOMPARE(t.triggerControls.at(0).value, kOld);
        QCOMPARE(p.liveState.setting327, QStringLiteral("230"));
        QCOMPARE(p.liveState.liveValue1, kOld);
        // The rated values come, in this order, from 20029, 20031, 20034 and 20027, which is 220,
        // 230, 1 and 25.
        QCOMPARE(log.events, (QStringList{"rated|" + kCard + "|220,230,1,25", "settings|" + kCard}));
    }

    void singleRegister_data()
    {
        QTest::addColumn<QString>("coefficient");
        QTest::addColumn<QJsonValue>("word");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("direction");
        QTest::addColumn<QString>("shift");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("raw"); // -7: left as it was
        QTest::newRow("tenths") << "0.1" << QJsonValue(2305) << "" << "" << "" << "230.5" << -7;
        // With a mask the scaled value is cut to an integer and stored as rawValue: 230.5 becomes
        // 230. It is then shifted: 230 >> 4 is 14, and 14 & 255 stays 14.
        QTest::newRow("shift right, mask") << "0.1" << QJsonValue(2305) << "255" << "MoveRight" << "4" << "14" << 230;
        QTest::newRow("shift left, then mask") << "1" << QJsonValue(3) << "12" << "MoveLeft" << "2" << "12" << 3;
        // An unknown direction in a setting skips the shift but still applies the mask: 0xF3 & 15
        // gives 3.
        QTest::newRow("other direction masks") << "1" << QJsonValue(0xF3) << "15" << "sideways" << "4" << "3" << 0xF3;
        QTest::newRow("no shift count") << "1" << QJsonValue(0xF3) << "240" << "MoveRight" << "" << "240" << 0xF3;
        // A shift of 40 clears the value to 0.
        QTest::newRow("shift out") << "1" << QJsonValue(0xF3) << "255" << "MoveLeft" << "40" << "0" << 0xF3;
        // Scaled values are printed with six significant digits: 65535 × 100 gives "6.5535e+06".
        QTest::newRow("six digits") << "100" << QJsonValue(65535) << "" << "" << "" << "6.5535e+06" << -7;
        // -5 shifted right by 1 is -3, and -3 & 255 is 253; rawValue keeps -5.
        QTest::newRow("negative factor") << "-1" << QJsonValue(5) << "255" << "MoveRight" << "1" << "253" << -5;
        QTest::newRow("factor no number") << "x" << QJsonValue(5) << "" << "" << "" << "0" << -7;
        // Words are cut to 16 bits, so 65537 reads as 1 and -1 reads as 65535. A text value reads
        // as 0.
        QTest::newRow("word cut to 16 bits") << "1" << QJsonValue(65537) << "" << "" << "" << "1" << -7;
        QTest::newRow("negative word") << "1" << QJsonValue(-1) << "" << "" << "" << "65535" << -7;
        QTest::newRow("text: not a number") << "1" << QJsonValue("230") << "" << "" << "" << "0" << -7;
    }
    void singleRegister()
    {
        QFETCH(QString, coefficient);
        QFETCH(QJsonValue, word);
        QFETCH(QString, mask);
        QFETCH(QString, direction);
        QFETCH(QString, shift);
        QFETCH(QString, value);
        QFETCH(int, raw);
        decodeItem(cardSetting("20010", coefficient, mask, direction, shift), {{20010, word}});
        const SettingInfo s = storedProfile(kCard).settingTable.systemSettings.at(0);
        QCOMPARE(s.value, value);
        QCOMPARE(s.rawValue, raw);
    }

    void textRegisters_data()
    {
        QTest::addColumn<QString>("registers");
        QTest::addColumn<QString>("value");
        QTest::newRow("two registers, NUL") << "20061,20062" << QStringLiteral("ABC") + QChar(0);
        // Each byte becomes one character of that code, with control bytes kept. The size check
        // proves that nothing is trimmed, even at a NUL.
        QTest::newRow("company") << "20066,20067" << QStringLiteral("\xe9" "A\x01\x02");
        QTest::newRow("not a text item") << "20040,20041" << kOld;
        // If any register of a text item lies outside the block, the whole item stays "old".
        QTest::newRow("an earlier register beyond") << "20100,20061" << kOld;
        QTest::newRow("the last register beyond") << "20061,20088" << kOld;
    }
    void textRegisters()
    {
        QFETCH(QString, registers);
        QFETCH(QString, value);
        decodeItem(cardSetting(registers), {{20061, 0x4142}, {20062, 0x4300}, {20066, 0xE941}, {20067, 0x0102}});
        const QString stored = storedProfile(kCard).settingTable.systemSettings.at(0).value;
        QCOMPARE(stored, value);
        QCOMPARE(stored.size(), value.size());
    }

    void codeBits_data()
    {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("direction");
        QTest::addColumn<QString>("shift");
        QTest::addColumn<int>("word");
        QTest::addColumn<QString>("value");
        QTest::newRow("shift left, then mask") << "12" << "MoveLeft" << "2" << 3 << "12";
        // Unlike a setting, a code bit with an unknown direction is left unmasked: 3 stays 3.
        QTest::newRow("other direction: unmasked") << "12" << "sideways" << "2" << 3 << "3";
        QTest::newRow("shift right") << "15" << "MoveRight" << "4" << 0xF0 << "15";
        // With no direction or no count, only the mask applies: 7 & 12 gives 4.
        QTest::newRow("no direction: masked") << "12" << "" << "2" << 7 << "4";
        QTest::newRow("no count: masked") << "12" << "MoveLeft" << "" << 7 << "4";
        QTest::newRow("no mask") << "" << "MoveLeft" << "2" << 7 << "7";
        // A right shift by 32 gives 0.
        QTest::newRow("shift out") << "65535" << "MoveRight" << "32" << 7 << "0";
        // A mask of -1 keeps every bit. 0xFFFF << 16 is printed unsigned as 4294901760.
        QTest::newRow("high bits") << "-1" << "MoveLeft" << "16" << 0xFFFF << "4294901760";
    }
    void codeBits()
    {
        QFETCH(QString, mask);
        QFETCH(QString, direction);
        QFETCH(QString, shift);
        QFETCH(int, word);
        QFETCH(QString, value);
        DeviceProfile p = cardDevice();
        p.settingTable.customCodeGroups = {CodeGroup{QStringLiteral("c"), {cardCodeBit("20040", mask, direction, shift)}}};
        AppContext::instance().setDeviceProfile(kCard, p);
        dispatch(paramsAnswer(settingParams({{20040, word}})));
        QCOMPARE(storedProfile(kCard).settingTable.customCodeGroups.at(0).items.at(0).registerVal, value);
    }

    // A code bit over two registers is a fault of the description: it keeps
    // its value, the others are decoded, and the log tells it once; nobody
    // is asked to click a box.
    void codeBitOverSeveralRegisters()
    {
        PromptRecorder prompts;
        DeviceProfile p = cardDevice();
        // Prepended, the faulty bit is at index 0, and the original bit at index 1 must still
        // decode to "2".
        p.settingTable.systemCodeGroups[0].items.prepend(cardCodeBit("20001,20002", "1"));
        AppContext::instance().setDeviceProfile(kCard, p);
        LogCapture log;
        dispatch(paramsAnswer(settingParams(kCardValues)));
        // The second answer must not log the fault again, so the count checked below is 1 across
        // both answers.
        dispatch(paramsAnswer(settingParams(kCardValues)));
        const QList<CodeBitInfo> bits = storedProfile(kCard).settingTable.systemCodeGroups.at(0).items;
        QCOMPARE(bits.at(0).registerVal, kOld);
        QCOMPARE(bits.at(1).registerVal, QStringLiteral("2"));
        int told = 0;
        for (const QString& m : LogCapture::messages())
            told += m.startsWith("--->") && m.contains("bit 20001,20002") && m.contains("several registers");
        QCOMPARE(told, 1);
        QVERIFY(prompts.prompts().isEmpty());
    }

    // Values are taken by name: a missing register leaves its items, rated
    // value and text 13 alone; a member that is no setting id moves nothing.
    void missingAndExtraMembers()
    {
        QJsonObject params = settingParams(kCardValues);
        // Dropping 20031 empties the second rated value and leaves setting327 alone. Dropping
        // 20062 leaves the UPS text "old", since a text item needs all its registers. Dropping
        // 20017 leaves the battery value "old".
        params.remove(QStringLiteral("2_0_20031"));
        params.remove(QStringLiteral("2_0_20062"));
        params.remove(QStringLiteral("2_0_20017"));
        // Neither extra member matches a setting register, so neither moves any item.
        params.insert(QStringLiteral("2_0_01999"), 77);
        params.insert(QStringLiteral("2_0_20088"), 77);
        CardBusLog log;
        dispatch(paramsAnswer(params));
        const DeviceProfile p = storedProfile(kCard);
        QCOMPARE(p.settingTable.batteryGroups.at(0).items.at(0).value, kOld);
        QCOMPARE(p.settingTable.upsSettings.at(0).value, kOld);
        QCOMPARE(p.settingTable.ratedSettings.at(0).value, QStringLiteral("220"));
        QCOMPARE(p.settingTable.systemSettings.at(1).value, kOld); // 20088 is no setting register
        QCOMPARE(p.liveState.setting327, kOld);
        QCOMPARE(log.events, (QStringList{"rated|" + kCard + "|220,,1,25", "settings|" + kCard}));
    }

    void oddAnswers_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("device");
        QTest::addColumn<bool>("announced");
        QTest::newRow("no params") << cardAnswer(QJsonObject{{"total", 1}}) << kCard << false;
        // Decodes to nothing: nothing announced, no empty rated values.
        QTest::newRow("not JSON") << QStringLiteral("<html>") << kCard << false;
        QTest::newRow("no data") << QStringLiteral("{\"params\":{}}") << kCard << false;
        // Once the answer has a "data" object, the events are sent even with empty or invalid
        // params, and the rated values are then four empty fields.
        QTest::newRow("empty params") << paramsAnswer(QJsonObject{}) << kCard << true;
        QTest::newRow("params not an object") << cardAnswer(QJsonObject{{"params", 5}}) << kCard << true;
        // For an unknown device the rated values are still announced from the answer, but the
        // stored card profile stays as it was.
        QTest::newRow("unknown device") << paramsAnswer(settingParams(kCardValues)) << kNobody << true;
    }
    void oddAnswers()
    {
        QFETCH(QString, body);
        QFETCH(QString, device);
        QFETCH(bool, announced);
        const DeviceProfile before = storedProfile(kCard);
        CardBusLog log;
        dispatch(body, device);
        // No odd answer may change the stored card profile, whatever is announced.
        QVERIFY(storedProfile(kCard) == before);
        if (device == kNobody) {
            QCOMPARE(log.events, (QStringList{"rated|" + device + "|220,230,1,25", "settings|" + device}));
            return;
        }
        const QStringList expected = {"rated|" + device + "|,,,", "settings|" + device};
        QCOMPARE(log.events, announced ? expected : QStringList());
    }
};

QTEST_GUILESS_MAIN(TestSnmpSettings)
#include "tst_snmpsettings.moc"
