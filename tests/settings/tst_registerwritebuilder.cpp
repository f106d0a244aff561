// The register-write builder: the values it writes for single registers,
// bit fields and multi-register items in both editions, the items it
// refuses, and what it publishes on the bus.

#include "settings/registerwritebuilder.h"

#include "app/appcontext.h"
#include "app/messagebus.h"
#include "testsupport.h"

#include <QtTest>

using namespace EXmlParser;

// Registers the item list with the meta-type system so QTest data columns and QFETCH can carry it.
Q_DECLARE_METATYPE(QList<EXmlParser::SettingInfo>)

namespace {

// Marker meaning the build was refused; any refused build collapses to this one entry.
const QString kInvalid = QStringLiteral("invalid");

// A whole-register item. Its type name is "item <reg>", and its coefficient defaults to "1", so
// the value is written unscaled.
SettingInfo item(const QString& reg, const QString& value, const QString& coefficient = QStringLiteral("1"))
{
    SettingInfo s;
    s.typeName = QStringLiteral("item ") + reg;
    s.registerIndex = reg;
    s.value = value;
    s.coefficient = coefficient;
    return s;
}

// A bit-field item: the mask is in bitVal, with an optional direction and shift count.
// registerValue is the register's current raw contents that the field is merged into.
SettingInfo field(const QString& reg, const QString& value, int registerValue, const QString& mask,
                  const QString& direction = QString(), const QString& shift = QString())
{
    SettingInfo s = item(reg, value);
    s.bitVal = mask;
    s.bitMoveDirection = direction;
    s.bitMoveNum = shift;
    s.rawValue = registerValue;
    return s;
}

// "register=value" for each serial write, in order.
QStringList serialTexts(const RegisterWriteBuilder::ModbusWrites& built)
{
    // A refused build yields just the marker, hiding whatever writes it kept.
    if (built.invalidItem >= 0)
        return {kInvalid};
    QStringList texts;
    for (const WriteReginfo& w : built.writes) {
        QString text = w.registerIndex + QLatin1Char('=') + w.values.join(QLatin1Char(','));
        // Only writes that span more than one register carry a count, so "308=1234" stays plain.
        if (w.registerCount != 1)
            text += QStringLiteral(" count %1").arg(w.registerCount);
        texts << text;
    }
    return texts;
}

// "register=value" for each key of the card map, in key order.
QStringList cardTexts(const RegisterWriteBuilder::CardWrites& built)
{
    if (built.invalidItem >= 0)
        return {kInvalid};
    QStringList texts;
    // QMap iterates in key order, so a register written twice appears once, with its last value.
    for (auto it = built.map.cbegin(); it != built.map.cend(); ++it)
        texts << it.key() + QLatin1Char('=') + it.value();
    return texts;
}

// Gives one "register=value" per word on consecutive registers: words("427", {16706, 8224}) gives
// "427=16706" and "428=8224".
QStringList words(const QString& firstRegister, const QList<int>& values)
{
    QStringList texts;
    for (int k = 0; k < values.size(); ++k)
        texts << QStringLiteral("%1=%2").arg(firstRegister.toInt() + k).arg(values.at(k));
    return texts;
}

// Comma list of count consecutive registers: partsFrom(427, 5) is "427,428,429,430,431".
QString partsFrom(int first, int count)
{
    QStringList parts;
    for (int k = 0; k < count; ++k)
        parts << QString::number(first + k);
    return parts.join(QLatin1Char(','));
}

} // namespace

class TestRegisterWriteBuilder : public QObject
{
    Q_OBJECT
private slots:
    // Only masks of n low one-bits, with n from 1 to 16, count. 240 starts above bit 0, "015" has
    // a leading zero and 131071 needs 17 bits, so each of them gives 0.
    void masks_data()
    {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<int>("bits");
        QTest::newRow("1") << "1" << 1;
        QTest::newRow("3") << "3" << 2;
        QTest::newRow("15") << "15" << 4;
        QTest::newRow("32767") << "32767" << 15;
        QTest::newRow("65535") << "65535" << 16;
        QTest::newRow("not a run") << "240" << 0;
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("leading zero") << "015" << 0;
        QTest::newRow("17 bits") << "131071" << 0;
    }
    void masks()
    {
        QFETCH(QString, mask);
        QFETCH(int, bits);
        QCOMPARE(RegisterWriteBuilder::maskBitCount(mask), bits);
        // For each accepted mask, maskText must give back the exact text: "15" gives 4, and 4
        // gives "15".
        if (bits > 0)
            QCOMPARE(RegisterWriteBuilder::maskText(bits), mask);
    }

    void maskTextOutsideItsRange()
    {
        // maskText takes only 1 to 16 bits and gives an empty string outside that range.
        QCOMPARE(RegisterWriteBuilder::maskText(0), QString());
        QCOMPARE(RegisterWriteBuilder::maskText(17), QString());
        QCOMPARE(RegisterWriteBuilder::maskText(-1), QString());
        QCOMPARE(RegisterWriteBuilder::maskText(1), QString("1"));
    }

    void padText()
    {
        // Pads with spaces on the right up to the width and never cuts a longer text.
        QCOMPARE(RegisterWriteBuilder::padText("AB", 5), QString("AB   "));
        QCOMPARE(RegisterWriteBuilder::padText("", 2), QString("  "));
        QCOMPARE(RegisterWriteBuilder::padText("ABCDEF", 4), QString("ABCDEF"));
    }

    void bcdTimeWord()
    {
        // Writes hours and minutes as two BCD digits each, hour in the high byte: 13:45 gives
        // 0x1345. An hour above 23 or a minute above 59 gives -1.
        QCOMPARE(RegisterWriteBuilder::bcdTimeWord(13, 45), 0x1345);
        QCOMPARE(RegisterWriteBuilder::bcdTimeWord(7, 5), 0x0705);
        QCOMPARE(RegisterWriteBuilder::bcdTimeWord(24, 0), -1);
        QCOMPARE(RegisterWriteBuilder::bcdTimeWord(0, 60), -1);
    }

    // Each row: the items of one build, the rated page's device (empty on
    // the other pages), then what the serial build and the card build
    // make of the same items ("invalid": the build is refused).
    void builds_data()
    {
        QTest::addColumn<QList<SettingInfo>>("items");
        QTest::addColumn<QString>("ratedDevice");
        QTest::addColumn<QStringList>("serial");
        QTest::addColumn<QStringList>("card");

        using L = QList<SettingInfo>;
        // An empty list means the build made nothing of the items; bad means it refused them.
        const QStringList none;
        const QStringList bad = {kInvalid};

        // Whole registers.
        QTest::newRow("23.4 with 0.1") << L{item("325", "23.4", "0.1")} << "" << QStringList{"325=234"}
                                       << QStringList{"325=234"};
        QTest::newRow("2.25 with 0.01") << L{item("313", "2.25", "0.01")} << "" << QStringList{"313=225"}
                                        << QStringList{"313=225"};
        // Values from -5 up to 65535 pass as written.
        QTest::newRow("65535") << L{item("330", "65535")} << "" << QStringList{"330=65535"}
                               << QStringList{"330=65535"};
        QTest::newRow("negative") << L{item("330", "-5")} << "" << QStringList{"330=-5"} << QStringList{"330=-5"};
        // Blanks around the register number are trimmed.
        QTest::newRow("blanks around the register")
            << L{item(" 330 ", "7")} << "" << QStringList{"330=7"} << QStringList{"330=7"};
        // The serial build keeps each write in order, while the card map keeps one value per
        // register, the last.
        QTest::newRow("a register changed twice")
            << L{item("330", "1"), item("330", "2")} << "" << QStringList{"330=1", "330=2"} << QStringList{"330=2"};

        // The rated-value rule: the rated page of three models writes 323
        // and 324 without the coefficient.
        for (const char* model : {"KV11(6-20kVA)", "KVX31/11(6-20kVA)", "KV31(10-20kVA)"}) {
            const QString device = QString::fromUtf8(model) + "_COM3_1";
            // On the rated page of these three models, the serial build writes 323 and 324 as
            // given, while the card build still scales them: 220 / 0.1 = 2200. Register 325 is
            // scaled in both builds.
            QTest::addRow("rated %s 323", model) << L{item("323", "220", "0.1")} << device
                                                 << QStringList{"323=220"} << QStringList{"323=2200"};
            QTest::addRow("rated %s 324", model) << L{item("324", "1500", "0.1")} << device
                                                 << QStringList{"324=1500"} << QStringList{"324=15000"};
            QTest::addRow("rated %s 325", model) << L{item("325", "22", "0.1")} << device << QStringList{"325=220"}
                                                 << QStringList{"325=220"};
            // A combined "323,324" item matches no layout and is dropped from both builds.
            QTest::addRow("rated %s 323,324", model)
                << L{item("323,324", "220", "0.1")} << device << none << none;
            // With the coefficient skipped, 220.5 is not whole, so the serial build is refused;
            // the card build scales it to 2205.
            QTest::addRow("rated %s fraction", model) << L{item("323", "220.5", "0.1")} << device << bad
                                                      << QStringList{"323=2205"};
        }
        // Off the rated page, or with a device of another model, 323 is scaled as usual.
        QTest::newRow("323 on another page") << L{item("323", "220", "0.1")} << "" << QStringList{"323=2200"}
                                             << QStringList{"323=2200"};
        QTest::newRow("323 of another model") << L{item("323", "220", "0.1")} << "ZND(60-1200kVA)_COM3_1"
                                              << QStringList{"323=2200"} << QStringList{"323=2200"};
        // A field on 323 goes through the field rule even on the rated page: 2 in the low four
        // bits of 0x0100 gives 0x0102 = 258.
        QTest::newRow("323 with a mask on the rated page")
            << L{field("323", "2", 0x0100, "15")} << "KV31(10-20kVA)_COM3_1" << QStringList{"323=258"}
            << QStringList{"323=258"};

        // Bit fields.
        QTest::newRow("MoveRight 4 of 15") << L{field("331", "9", 0x2A5C, "15", "MoveRight", "4")} << ""
                                           << QStringList{"331=10908"} << QStringList{"331=10908"}; // 0x2A9C
        // Without a direction, the value goes under the mask unshifted: clearing the low three
        // bits of 0x2A5C gives 0x2A58, then 5 is added.
        QTest::newRow("no direction, 7") << L{field("331", "5", 0x2A5C, "7")} << "" << QStringList{"331=10845"}
                                         << QStringList{"331=10845"}; // 0x2A5D
        // A mask that is not a low run still clears its bits, and the value, already in place, is
        // added: 0x2A0C + 0x30.
        QTest::newRow("mask that is no run of bits")
            << L{field("331", "48", 0x2A5C, "240")} << "" << QStringList{"331=10812"}
            << QStringList{"331=10812"}; // 0x2A3C
        // MoveLeft 4 shifts the value down: 144 >> 4 = 9 lands in bits 0-3, giving 0x2A50 + 9.
        QTest::newRow("MoveLeft") << L{field("331", "144", 0x2A5C, "240", "MoveLeft", "4")} << ""
                                  << QStringList{"331=10841"} << QStringList{"331=10841"}; // 0x2A59
        // Only bits 12-15 of the shifted mask fall inside the register, and 15 fits them: 0x0A5C +
        // 0xF000 = 0xFA5C.
        QTest::newRow("MoveRight past bit 16, in range")
            << L{field("331", "15", 0x2A5C, "255", "MoveRight", "12")} << "" << QStringList{"331=64092"}
            << QStringList{"331=64092"}; // 0xFA5C
        // The second field starts from the first field's result, not from its own raw value.
        // 0x0102 becomes 0x0502 with 5 in bits 8-15, then 0x0503 with 3 in bits 0-7.
        QTest::newRow("two contacts of 377")
            << L{field("377", "5", 0x0102, "255", "MoveRight", "8"), field("377", "3", 0x0102, "255")} << ""
            << QStringList{"377=1282", "377=1283"} << QStringList{"377=1283"};
        // Each register starts from its own raw value: 378 goes from 0x0102 to 0x0103.
        QTest::newRow("fields of other registers stay apart")
            << L{field("377", "5", 0x0102, "255", "MoveRight", "8"), field("378", "3", 0x0102, "255")} << ""
            << QStringList{"377=1282", "378=259"} << QStringList{"377=1282", "378=259"};
        // A field after a whole write builds on that write: 4096 with bit 2 set is 4100. The raw
        // 0x00FF plays no part.
        QTest::newRow("field after a whole write of its register")
            << L{item("331", "4096"), field("331", "1", 0x00FF, "1", "MoveRight", "2")} << ""
            << QStringList{"331=4096", "331=4100"} << QStringList{"331=4100"};
        // A negative value fits no field, whichever way it is shifted.
        QTest::newRow("negative value of a field shifted left")
            << L{field("331", "-3", 0x2A5C, "240", "MoveLeft", "2")} << "" << bad << bad;
        QTest::newRow("negative value of a field shifted right")
            << L{field("331", "-3", 0x2A5C, "15", "MoveRight", "4")} << "" << bad << bad;
        QTest::newRow("negative value of a field in place") << L{field("331", "-1", 0x2A5C, "7")} << "" << bad
                                                            << bad;
        // Setting bit 0 of 200 gives 201.
        QTest::newRow("field of bit 0") << L{field("331", "1", 200, "1")} << ""
                                                << QStringList{"331=201"} << QStringList{"331=201"};

        // Several registers.
        QTest::newRow("serial number") << L{item("308,309", "12345678")} << "" << QStringList{"308=1234", "309=5678"}
                                       << none;
        QTest::newRow("serial number with zeros")
            << L{item("308,309", "00120034")} << "" << QStringList{"308=0012", "309=0034"} << none;
        // Two characters go in each register, the first in the high byte, and spaces fill the
        // rest. "AB" gives 0x4142 = 16706, then 0x2020 = 8224 in each remaining register.
        QTest::newRow("model text") << L{item(partsFrom(427, 5), "AB")} << ""
                                    << words("427", {16706, 8224, 8224, 8224, 8224}) << none;
        // The card build writes the same text layout at 20061, and the serial build drops it.
        QTest::newRow("card model text") << L{item(partsFrom(20061, 5), "AB")} << "" << none
                                         << words("20061", {16706, 8224, 8224, 8224, 8224});
        // "UPS" gives 0x5550, then 0x5320 for "S" and a space, then spaces through all eight
        // registers.
        QTest::newRow("company text") << L{item(partsFrom(432, 8), "UPS")} << ""
                                      << words("432", {0x5550, 0x5320, 8224, 8224, 8224, 8224, 8224, 8224}) << none;
        QTest::newRow("card company text")
            << L{item(partsFrom(20066, 8), "UPS")} << "" << none
            << words("20066", {0x5550, 0x5320, 8224, 8224, 8224, 8224, 8224, 8224});
        // The field starting at 427 holds ten characters. Six named registers still give five
        // words, and the text is cut after "J".
        QTest::newRow("text cut to its field")
            << L{item(partsFrom(427, 6), "ABCDEFGHIJKL")} << ""
            << words("427", {0x4142, 0x4344, 0x4546, 0x4748, 0x494A}) << none;
        // Two named registers take only four characters.
        QTest::newRow("text with fewer registers") << L{item("427,428", "ABCDEF")} << ""
                                                   << words("427", {0x4142, 0x4344}) << none;
        // A character above 0xFF becomes a zero byte, and "é" is written as 0xE9.
        QTest::newRow("character beyond Latin-1")
            << L{item(partsFrom(427, 5), QString(QChar(0x0100)) + "B" + QChar(0xE9))} << ""
            << words("427", {0x0042, 0xE920, 8224, 8224, 8224}) << none;
        // Each clock register holds two BCD fields, high byte first. 424 holds seconds and minutes
        // (0x1542), 425 holds hour and day (0x0619), and 426 holds month and the year since 2000
        // (0x0731).
        QTest::newRow("clock") << L{item("424,425,426", "2031/07/19 06:42:15")} << ""
                               << QStringList{"424=5442", "425=1561", "426=1841"} << none;
        // Fields are placed by register number, not by position in the list. 1 January 2000 puts
        // day 1 in 425 and month 1 in the high byte of 426.
        QTest::newRow("clock named in another order")
            << L{item("424,426,425", "2000/01/01 00:00:00")} << ""
            << QStringList{"424=0", "425=1", "426=256"} << none;
        // The first register picks the layout; 309 starts none, so the item is dropped.
        QTest::newRow("first register decides") << L{item("309,308", "12345678")} << "" << none << none;
        // "4270" is not 427, so no text layout applies.
        QTest::newRow("a number inside the first register") << L{item("4270,4271", "AB")} << "" << none << none;
        // A trailing comma makes a multi-register item that no layout matches, so it is dropped
        // rather than refused.
        QTest::newRow("trailing comma") << L{item("325,", "23")} << "" << none << none;
        QTest::newRow("dropped item among others")
            << L{item("325,", "23"), item("326", "4")} << "" << QStringList{"326=4"} << QStringList{"326=4"};

        // Items that cannot be written refuse the whole build.
        QTest::newRow("empty coefficient") << L{item("325", "23", "")} << "" << bad << bad;
        QTest::newRow("coefficient 0") << L{item("325", "23", "0")} << "" << bad << bad;
        QTest::newRow("coefficient no number") << L{item("325", "23", "x")} << "" << bad << bad;
        // 0.05 / 0.1 = 0.5 is not whole.
        QTest::newRow("0.05 with 0.1") << L{item("325", "0.05", "0.1")} << "" << bad << bad;
        // 70000 and -40000 are outside what one register takes; 230.5 with coefficient 1 has a
        // fraction.
        QTest::newRow("70000") << L{item("325", "70000")} << "" << bad << bad;
        QTest::newRow("-40000") << L{item("325", "-40000")} << "" << bad << bad;
        QTest::newRow("230.5") << L{item("325", "230.5")} << "" << bad << bad;
        QTest::newRow("a million") << L{item("325", "1000000")} << "" << bad << bad;
        QTest::newRow("value no number") << L{item("325", "abc")} << "" << bad << bad;
        QTest::newRow("empty value") << L{item("325", "")} << "" << bad << bad;
        QTest::newRow("register no number") << L{item("abc", "1")} << "" << bad << bad;
        // A field needs a coefficient too.
        QTest::newRow("empty coefficient of a field") << L{[] {
            SettingInfo s = field("331", "1", 0, "1");
            s.coefficient.clear();
            return s;
        }()} << "" << bad << bad;
        // Value 16 needs five bits, but the mask gives four.
        QTest::newRow("field value too wide") << L{field("331", "16", 0x2A5C, "15", "MoveRight", "4")} << "" << bad
                                              << bad;
        // 8 needs bit 3, which is outside mask 7.
        QTest::newRow("field value outside the mask") << L{field("331", "8", 0x2A5C, "7")} << "" << bad << bad;
        QTest::newRow("field value no number") << L{field("331", "x", 0x2A5C, "7")} << "" << bad << bad;
        // 145 has low bits that MoveLeft 4 would lose.
        QTest::newRow("MoveLeft with low bits") << L{field("331", "145", 0x2A5C, "240", "MoveLeft", "4")} << ""
                                                << bad << bad;
        // 16 << 12 reaches bit 16.
        QTest::newRow("field beyond 16 bits") << L{field("331", "16", 0x2A5C, "255", "MoveRight", "12")} << ""
                                              << bad << bad;
        // The serial number must be exactly eight digits.
        QTest::newRow("serial number of seven digits") << L{item("308,309", "1234567")} << "" << bad << none;
        QTest::newRow("serial number with a letter") << L{item("308,309", "1234567a")} << "" << bad << none;
        // The month must run from 1 to 12, the year from 2000 to 2099, and the text must parse.
        QTest::newRow("clock with month 13") << L{item("424,425,426", "2031/13/19 06:42:15")} << "" << bad << none;
        QTest::newRow("clock before 2000") << L{item("424,425,426", "1999/12/31 23:59:59")} << "" << bad << none;
        QTest::newRow("clock after 2099") << L{item("424,425,426", "2100/01/01 00:00:00")} << "" << bad << none;
        QTest::newRow("clock that does not read") << L{item("424,425,426", "")} << "" << bad << none;
        QTest::newRow("text register no number") << L{item("427,x,429", "ABCD")} << "" << bad << none;
        // A refused item refuses the whole build, even between good ones.
        QTest::newRow("invalid after good items")
            << L{item("326", "4"), item("325", "70000"), item("327", "5")} << "" << bad << bad;
    }
    void builds()
    {
        QFETCH(QList<SettingInfo>, items);
        QFETCH(QString, ratedDevice);
        QFETCH(QStringList, serial);
        QFETCH(QStringList, card);
        // The builder gets the rated page's device, empty elsewhere, and both builds run on the
        // same items.
        const RegisterWriteBuilder builder(ratedDevice);
        QCOMPARE(serialTexts(builder.modbusWrites(items)), serial);
        QCOMPARE(cardTexts(builder.cardWrites(items)), card);
    }

    void refusalNamesTheFirstInvalidItem()
    {
        // Items 1 and 2 are both invalid; the index names the first.
        const QList<SettingInfo> items = {item("326", "4"), item("325", "70000"), item("327", "x")};
        const RegisterWriteBuilder builder;
        const auto serial = builder.modbusWrites(items);
        QCOMPARE(serial.invalidItem, 1);
        // The write built before the refused item stays in the result.
        QCOMPARE(serial.writes.size(), 1);
        QCOMPARE(builder.cardWrites(items).invalidItem, 1);
    }

    void cardKeepsThePendingWritesInOrder()
    {
        const QList<SettingInfo> items = {field("377", "5", 0x0102, "255", "MoveRight", "8"),
                                          field("377", "3", 0x0102, "255")};
        const auto card = RegisterWriteBuilder().cardWrites(items);
        // pending keeps every write to 377 in order, while the map keeps only the last.
        QCOMPARE(card.pending.size(), 2);
        QCOMPARE(card.pending.at(0).values, QStringList{"1282"});
        QCOMPARE(card.pending.at(1).values, QStringList{"1283"});
    }

    void serialBuildPublishesEvenAnEmptyList()
    {
        CMessageBus* bus = AppContext::instance().messageBus();
        // Records each emission of the serial signal with its device and its writes.
        QList<QPair<QString, WriteReginfoListType>> published;
        const auto c = connect(bus, &CMessageBus::sigChangedSettingData, this,
                               [&](QString d, WriteReginfoListType w) { published.append({d, w}); });
        // Collects the prompt boxes shown during the builds so the test can check that none
        // appear.
        PromptRecorder prompts;
        QVERIFY(RegisterWriteBuilder().buildModbusWrites("KV31(10-20kVA)_COM3_1", {item("325", "23.4", "0.1")}));
        // The dropped item leaves no writes, yet the build succeeds and still publishes.
        QVERIFY(RegisterWriteBuilder().buildModbusWrites("KV31(10-20kVA)_COM3_1", {item("325,", "1")}));
        disconnect(c);
        QCOMPARE(published.size(), 2);
        QCOMPARE(published.at(0).first, QString("KV31(10-20kVA)_COM3_1"));
        // 23.4 / 0.1 becomes one write of one register.
        QCOMPARE(published.at(0).second, (WriteReginfoListType{WriteReginfo{"325", 1, {"234"}}}));
        QVERIFY(published.at(1).second.isEmpty());
        QVERIFY(prompts.prompts().isEmpty());
    }

    void cardBuildPublishesOnlyAMapWithEntries()
    {
        CMessageBus* bus = AppContext::instance().messageBus();
        QList<QMap<QString, QString>> published;
        const auto c = connect(bus, &CMessageBus::sigSNMPSettingUps, this,
                               [&](QString, QMap<QString, QString> m) { published.append(m); });
        PromptRecorder prompts;
        // A clock item is dropped from the card build, leaving an empty map that is not published;
        // the call still returns true.
        QVERIFY(RegisterWriteBuilder().buildCardWrites("SNMP(Auto)_10.0.0.5", {item("424,425,426", "x")}));
        QVERIFY(RegisterWriteBuilder().buildCardWrites("SNMP(Auto)_10.0.0.5", {item("20031", "230")}));
        disconnect(c);
        QCOMPARE(published.size(), 1);
        // The card map goes out keyed by register, with the value scaled by the coefficient "1".
        QCOMPARE(published.at(0), (QMap<QString, QString>{{"20031", "230"}}));
        QVERIFY(prompts.prompts().isEmpty());
    }

    void invalidItemRefusesWithOneBox_data()
    {
        QTest::addColumn<bool>("card");
        QTest::newRow("serial") << false;
        QTest::newRow("card") << true;
    }
    void invalidItemRefusesWithOneBox()
    {
        QFETCH(bool, card);
        CMessageBus* bus = AppContext::instance().messageBus();
        int published = 0;
        // Both signals are counted so the test can show that neither build publishes.
        const auto c1 = connect(bus, &CMessageBus::sigChangedSettingData, this, [&] { ++published; });
        const auto c2 = connect(bus, &CMessageBus::sigSNMPSettingUps, this, [&] { ++published; });
        PromptRecorder prompts;
        // An empty value and coefficient make item 1 invalid. Item 2, with an empty value, is
        // invalid too, yet only one box shows.
        SettingInfo bad = item("325", "", "");
        bad.typeName = QString::fromUtf8("电池容量(AH)");
        const QList<SettingInfo> items = {item("326", "4"), bad, item("327", "")};
        const RegisterWriteBuilder builder;
        // A refused build returns false.
        QVERIFY(!(card ? builder.buildCardWrites("d_1", items) : builder.buildModbusWrites("d_1", items)));
        disconnect(c1);
        disconnect(c2);
        QCOMPARE(published, 0);
        QCOMPARE(prompts.prompts().size(), 1);
        // The box is of kind "PROMPT".
        QCOMPARE(prompts.prompts().at(0).first, QString("PROMPT"));
        // Without a dictionary the source texts show.
        QCOMPARE(prompts.texts().at(0), QString::fromUtf8("电池容量(AH)的设置值无效"));
        // The shown text is invalidItemText of the refused item, built from its type name.
        QCOMPARE(RegisterWriteBuilder::invalidItemText(bad), prompts.texts().at(0));
    }
};

QTEST_GUILESS_MAIN(TestRegisterWriteBuilder)
#include "tst_registerwritebuilder.moc"
