/*
 * Tests the Modbus setting decoder by feeding it code-101 replies and stored workbook blocks, then
 * checking what it leaves behind. Each test gets a new parser and fresh profiles for six devices
 * in init, and both are torn down in cleanup. Results are read from three places: the profiles in
 * the shared AppContext, the per-device register texts the parser keeps, and the events a
 * RecordBusLog captures. The write-back tests first dispatch the device's own reply, because the
 * decodeSettingRegs entry points compare a replayed block against it. A message handler installed
 * for the whole case counts one kind of warning.
 */
#include "decode/modbusdataparser.h"

#include "decodesupport.h"
#include "recordsupport.h"

#include <QtTest>

#include <memory>
#include <thread>

using namespace EXmlParser;

namespace {

// Devices of several models; the tests expect model-specific handling, such as the kKvc11 block at
// 361 arriving as 22 registers from 369.
const QString kKv31 = QStringLiteral("KV31(10-20kVA)_01001");
const QString kKv31b = QStringLiteral("KV31(10-20kVA)_01002");
const QString kKvc11 = QStringLiteral("KVC11/KPC11(1-3kVA)_01003");
const QString kZnd = QStringLiteral("ZND(60-1200kVA)_01004");
const QString kKvd = QStringLiteral("KVD(10-40kVA)_01005");
const QString kAuto = QStringLiteral("Auto_01006");
// Every device here gets a profile in init and is removed in cleanup, so per-row changes never
// leak into the next row.
const QStringList kDevices = {kKv31, kKv31b, kKvc11, kZnd, kKvd, kAuto};

// reg may be a comma-separated list such as "424,425,426" for settings spread over several
// registers. It fills both typeName and registerIndex.
SettingInfo setting(const QString& reg, const QString& coefficient = QStringLiteral("1"),
                    const QString& bitVal = QString(), const QString& direction = QString(),
                    const QString& moveNum = QString())
{
    SettingInfo s;
    s.typeName = reg;
    s.registerIndex = reg;
    s.coefficient = coefficient;
    s.bitVal = bitVal;
    s.bitMoveDirection = direction;
    s.bitMoveNum = moveNum;
    // The "old" sentinel lets a test tell an item the decoder left alone from one it decoded.
    s.value = QStringLiteral("old");
    return s;
}

// Builds a code bit whose registerVal starts as "old" for the same reason as setting. bitVal is a
// mask, and direction and moveNum give a shift that is applied before it.
CodeBitInfo codeBit(const QString& name, const QString& reg, const QString& bitVal = QString(),
                    const QString& direction = QString(), const QString& moveNum = QString())
{
    CodeBitInfo b;
    b.name = name;
    b.registerIndex = reg;
    b.bitVal = bitVal;
    b.bitMoveDirection = direction;
    b.bitMoveNum = moveNum;
    b.registerVal = QStringLiteral("old");
    return b;
}

// Builds a trigger control whose coefficient scales the register value.
RegisterValueInfo trigger(const QString& reg, const QString& coefficient)
{
    RegisterValueInfo t;
    t.registerIndex = reg;
    t.coefficient = coefficient;
    t.value = QStringLiteral("old");
    return t;
}

// Items in most lists, so every list of the table is visited.
DeviceProfile settingProfile(const QString& name)
{
    // The name is kept as baseInfo.Name, so each device in kDevices gets its own copy of the same
    // table.
    DeviceProfile p;
    p.baseInfo.Name = name;
    DeviceSettingTable& t = p.settingTable;
    // 305 and 323 lie in the block at 301, while 405 and 420 lie in the 401-420 range that the
    // workbook stores as zeros.
    t.systemSettings << setting("305") << setting("323") << setting("420") << setting("405");
    t.batteryGroups << BatteryGroup{QStringLiteral("B"), {setting("311")}};
    t.ratedSettings << setting("325");
    t.upsSettings << setting("440");
    t.inputContacts << setting("377", "1", "255", "MoveRight", "8");
    t.outputContacts << setting("379", "1", "255");
    t.asInputContacts << setting("481");
    t.asOutputContacts << setting("482");
    t.customCodeGroups << CodeGroup{QStringLiteral("C"), {codeBit("c369", "369", "1")}};
    // Register 329 shifted right by one and masked with 2. With 329 set to 6, blockOutputs expects
    // (6 >> 1) & 2 = 2.
    t.systemCodeGroups << CodeGroup{QStringLiteral("S"), {codeBit("s329", "329", "2", "MoveRight", "1")}};
    // Shares register 329 with the system code, but blockOutputs expects it to stay "old" after a
    // setting read.
    t.warningCodes << codeBit("w329", "329", "1");
    // 362 with coefficient 0.5 turns 7 into 3.5, shown truncated as "3". 369 lies outside the
    // 8-register trigger block at 361, so it stays untouched.
    t.triggerControls << trigger("361", "1") << trigger("362", "0.5") << trigger("369", "1");
    return p;
}

// A reply of code 101 with the registers of a block.
ModbusProtocal::ModbTaskStruct settingReply(const QString& device, const QVector<quint16>& regs, quint16 start)
{
    return replyOf(101, device, regs, start);
}

// A block with every register set to its number minus 200 (no zero, no
// register equal to another), with the given registers overridden.
QVector<quint16> filled(int first, int count, const std::map<int, quint16>& values = {})
{
    // Example: filled(301, 35) gives 101 at index 0 through 135 at index 34. Because every value
    // is unique, an assertion can tell which register a value came from.
    QVector<quint16> regs(count);
    for (int k = 0; k < count; ++k)
        regs[k] = static_cast<quint16>(first + k - 200);
    // Overrides are indexed by register minus first, so every key must lie within [first, first +
    // count).
    for (const auto& v : values)
        regs[v.first - first] = v.second;
    return regs;
}

// Turns the parser's register texts back into a block. A text that is not a number becomes 0
// through QString::toUInt, and anything above 65535 wraps in the cast.
QVector<quint16> numbers(const QStringList& texts)
{
    QVector<quint16> regs;
    for (const QString& t : texts)
        regs << static_cast<quint16>(t.toUInt());
    return regs;
}

// Counts the warnings that name several registers of a code bit.
int g_codeBitWarnings = 0;
// Saved by initTestCase and restored by cleanupTestCase.
QtMessageHandler g_previousHandler = nullptr;
// Counts only the warning about a code bit naming several registers. Every message is passed on to
// the previous handler, so normal test output is kept.
void countWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // g_codeBitWarnings is global and is not reset between tests, so a test that checks it must
    // zero it first.
    if (text.contains(QLatin1String("names several registers")))
        ++g_codeBitWarnings;
    if (g_previousHandler)
        g_previousHandler(type, context, text);
}

} // namespace

// Each private slot is one QtTest case, run between init and cleanup.
class TestSettingDecode : public QObject
{
    Q_OBJECT
    AppContext& ctx = AppContext::instance();
    // Created in init and deleted in cleanup, so no decoded register texts or reply baselines
    // carry over between tests or data rows.
    ModbusDataParser* parser = nullptr;

    // Passes a reply straight into the parser on the test's thread. This is the same path a live
    // device reply takes.
    void dispatch(ModbusProtocal::ModbTaskStruct reply) { parser->dispatchReply(reply); }

    // Returns a copy of the profile as it is stored now, so every assertion sees what the decoder
    // wrote back to the context.
    DeviceProfile stored(const QString& name)
    {
        DeviceProfile p;
        ctx.getDeviceProfile(name, p);
        return p;
    }

    SettingInfo storedSetting(const QString& name, const QString& reg)
    {
        // Searches systemSettings, then upsSettings, then ratedSettings, and returns the first
        // item on the register. With no match it returns a default SettingInfo, whose value is
        // empty rather than "old".
        const DeviceSettingTable t = stored(name).settingTable;
        for (const SettingInfo& s : t.systemSettings + t.upsSettings + t.ratedSettings)
            if (s.registerIndex == reg)
                return s;
        return {};
    }

    // The block a workbook saved from the register memory holds, as the
    // import hands it back.
    QVector<quint16> workbookBlock(const QString& device, int block)
    {
        // Rebuilds a block the way a saved workbook holds it, from the parser's own texts. An
        // unchanged block therefore matches the device's reply except where the parser stored
        // zeros.
        switch (block) {
        case 301: return numbers(parser->getRegs301to335(device));
        case 361: return numbers(parser->getRegs361to390(device));
        // 50 texts for 401-450 plus the first text of 421-480 (register 451) make the 51 registers
        // that decodeSettingRegs401 takes.
        case 401: return numbers(parser->getRegs401to450(device) + parser->getRegs421to480(device).mid(0, 1));
        // Texts 421-450 plus the 421-480 list. For kKv31 that is 30 + 30 = 60 registers, for kZnd
        // 30 + 41 = 71, and for kKvd 30 + 50 = 80.
        default: return numbers(parser->getRegs401to450(device).mid(20) + parser->getRegs421to480(device));
        }
    }

    // Block 480 goes to the 60-register entry point. Blocks 491 and 500 fall through to
    // decodeSettingRegs421to500, which takes 71 or 80 registers.
    bool replay(int block, const QVector<quint16>& regs, const QString& device)
    {
        switch (block) {
        case 301: return parser->decodeSettingRegs301(regs, device);
        case 361: return parser->decodeSettingRegs361(regs, device);
        case 401: return parser->decodeSettingRegs401(regs, device);
        case 480: return parser->decodeSettingRegs421to480(regs, device);
        default: return parser->decodeSettingRegs421to500(regs, device);
        }
    }

    // The device's own reply of the block a replay of `block` compares with.
    void deviceSends(int block, const QString& device)
    {
        // Sends the reply that the replay of block compares against. The block number also fixes
        // the register count of the 421 block: 60 for 480, 71 for 491 and 80 otherwise.
        switch (block) {
        case 301: dispatch(settingReply(device, filled(301, 35), 301)); break;
        case 361:
            // This model answers the 361 request with 22 registers starting at 369. registerTexts
            // expects the parser to pad registers 361-368 with zeros.
            if (device == kKvc11)
                dispatch(settingReply(device, filled(369, 22), 369));
            else
                dispatch(settingReply(device, filled(361, 30), 361));
            break;
        case 401: dispatch(settingReply(device, filled(401, 50), 401)); break;
        case 480: dispatch(settingReply(device, filled(421, 60), 421)); break;
        case 491: dispatch(settingReply(device, filled(421, 71), 421)); break;
        default: dispatch(settingReply(device, filled(421, 80), 421)); break;
        }
    }

private slots:
    // Installed once for the whole case, so every test's messages pass through countWarnings.
    void initTestCase() { g_previousHandler = qInstallMessageHandler(countWarnings); }
    void cleanupTestCase() { qInstallMessageHandler(g_previousHandler); }
    void init()
    {
        // Each data row runs its own init, so decoded state and reply baselines start empty every
        // time.
        parser = new ModbusDataParser;
        for (const QString& name : kDevices)
            ctx.setDeviceProfile(name, settingProfile(name));
    }
    void cleanup()
    {
        // Lock states are stored apart from the profiles and must be cleared too; otherwise a lock
        // set by one row would still gate writes in the next.
        for (const QString& name : kDevices) {
            ctx.removeDevice(name);
            removeUpsLockInfo(name);
        }
        // Clears the current item as well, as part of resetting shared state between tests.
        ctx.clearCurrentItem();
        delete parser;
        parser = nullptr;
    }

    // values holds register/value pairs that override the filled block. raw is the expected
    // rawValue, which is compared only for decoded single-register rows.
    void settingValues_data()
    {
        QTest::addColumn<QString>("reg");
        QTest::addColumn<QString>("coefficient");
        QTest::addColumn<QString>("bitVal");
        QTest::addColumn<QString>("direction");
        QTest::addColumn<QString>("moveNum");
        QTest::addColumn<QVector<int>>("values"); // register, value, register, value ...
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("raw");

        QTest::newRow("plain") << "305" << "1" << "" << "" << "" << QVector<int>{305, 5} << "5" << 5;
        // 2301 × 0.1 is shown as "230.1", while rawValue keeps the truncated 230.
        QTest::newRow("coefficient") << "304" << "0.1" << "" << "" << "" << QVector<int>{304, 2301} << "230.1" << 230;
        QTest::newRow("unsigned register") << "304" << "1" << "" << "" << "" << QVector<int>{304, 0xFFFF} << "65535"
                                           << 65535;
        // 1 × 3.14159265 is shown with six significant digits as "3.14159", with rawValue 3.
        QTest::newRow("six digits") << "304" << "3.14159265" << "" << "" << "" << QVector<int>{304, 1} << "3.14159"
                                    << 3;
        // A coefficient that is not a number makes the shown value "0".
        QTest::newRow("coefficient no number") << "304" << "x" << "" << "" << "" << QVector<int>{304, 7} << "0" << 0;
        // 490 and 489 are read as hex digits for hours and minutes: 0x1230 gives "12:30". A letter
        // digit in the hour byte, as in 0x1A30, gives hour "00".
        QTest::newRow("490 as a time") << "490" << "1" << "" << "" << "" << QVector<int>{490, 0x1230} << "12:30"
                                       << 0x1230;
        QTest::newRow("490 with a letter digit") << "490" << "1" << "" << "" << "" << QVector<int>{490, 0x1A30}
                                                 << "00:30" << 0x1A30;
        QTest::newRow("489 zero-padded") << "489" << "1" << "" << "" << "" << QVector<int>{489, 0x0830} << "08:30"
                                         << 0x0830;
        // 0xF0 >> 4 = 15, masked with 15 gives 15. In the next row, 0xF0 << 4 = 0xF00, masked with
        // 15 gives 0.
        QTest::newRow("move right then mask") << "421" << "1" << "15" << "MoveRight" << "4"
                                              << QVector<int>{421, 0x00F0} << "15" << 0xF0;
        QTest::newRow("move left then mask") << "421" << "1" << "15" << "MoveLeft" << "4"
                                             << QVector<int>{421, 0x00F0} << "0" << 0xF0;
        // 0xF3 & 15 = 3. In the next row, a shift of 40 is expected to give 0.
        QTest::newRow("mask only") << "421" << "1" << "15" << "" << "" << QVector<int>{421, 0x00F3} << "3" << 0xF3;
        QTest::newRow("shift out of range") << "421" << "1" << "255" << "MoveLeft" << "40"
                                            << QVector<int>{421, 0x00F3} << "0" << 0xF3;
        // Each register holds two fields, one byte each: 0x3015 gives second 30 and minute 15,
        // 0x1208 gives hour 12 and day 08, and 0x0624 gives month 06 and year 24, shown as 2024.
        QTest::newRow("date and time") << "424,425,426" << "1" << "" << "" << ""
                                       << QVector<int>{424, 0x3015, 425, 0x1208, 426, 0x0624}
                                       << "2024/06/08 12:15:30" << 0;
        // The expected text matches the previous row, so bit 7 of each byte must be ignored: 0xB0
        // reads as 0x30 and 0x95 as 0x15.
        QTest::newRow("date without bit 7") << "424,425,426" << "1" << "" << "" << ""
                                            << QVector<int>{424, 0xB095, 425, 0x9288, 426, 0x8624}
                                            << "2024/06/08 12:15:30" << 0;
        // The second register is padded to four digits: 2024 and 12 give "20240012".
        QTest::newRow("serial number") << "308,309" << "1" << "" << "" << "" << QVector<int>{308, 2024, 309, 12}
                                       << "20240012" << 0;
        // Each register gives two characters, high byte first.
        QTest::newRow("model text") << "427,428" << "1" << "" << "" << "" << QVector<int>{427, 0x4B56, 428, 0x3331}
                                    << "KV31" << 0;
        // A register list the decoder does not recognise is left as "old".
        QTest::newRow("other register list") << "305,306" << "1" << "" << "" << "" << QVector<int>{305, 1}
                                             << "old" << 0;
        QTest::newRow("outside the block") << "501" << "1" << "" << "" << "" << QVector<int>{} << "old" << 0;
        // 336 lies past 335, the last register of the 35-register block, so the item is skipped
        // even though 335 is present.
        QTest::newRow("partly outside") << "335,336" << "1" << "" << "" << "" << QVector<int>{335, 1} << "old" << 0;
        QTest::newRow("no register") << "" << "1" << "" << "" << "" << QVector<int>{} << "old" << 0;
    }
    void settingValues()
    {
        QFETCH(QString, reg);
        QFETCH(QString, coefficient);
        QFETCH(QString, bitVal);
        QFETCH(QString, direction);
        QFETCH(QString, moveNum);
        QFETCH(QVector<int>, values);
        QFETCH(QString, expected);
        QFETCH(int, raw);

        DeviceProfile p = settingProfile(kKvd);
        SettingInfo item = setting(reg, coefficient, bitVal, direction, moveNum);
        p.settingTable.systemSettings = {item};
        ctx.setDeviceProfile(kKvd, p);
        // The block at 301 for registers below 421, else the block of 80 at 421.
        const int first = reg.split(',').first().toInt() >= 421 ? 421 : 301;
        std::map<int, quint16> set;
        // Stepping by two ignores a trailing unpaired entry.
        for (int i = 0; i + 1 < values.size(); i += 2)
            set[values.at(i)] = static_cast<quint16>(values.at(i + 1));
        dispatch(settingReply(kKvd, block(first, first == 301 ? 35 : 80, set), first));

        const SettingInfo decoded = stored(kKvd).settingTable.systemSettings.value(0);
        QCOMPARE(decoded.value, expected);
        // Multi-register rows and untouched rows carry no meaningful raw value, so only value is
        // compared for them.
        if (expected != "old" && !reg.contains(','))
            QCOMPARE(decoded.rawValue, raw);
    }

    // Each row decodes code bit "c" on register 369 from a 30-register reply at 361.
    void codeBits_data()
    {
        QTest::addColumn<QString>("bitVal");
        QTest::addColumn<QString>("direction");
        QTest::addColumn<QString>("moveNum");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("expected");

        QTest::newRow("whole register") << "" << "" << "" << 0x0A << "10";
        // 0x0A & 2 = 2. In the next rows, (2 >> 1) & 1 = 1 and (0x0F << 4) & 240 = 240.
        QTest::newRow("mask") << "2" << "" << "" << 0x0A << "2";
        QTest::newRow("move right then mask") << "1" << "MoveRight" << "1" << 0x02 << "1";
        QTest::newRow("move left then mask") << "240" << "MoveLeft" << "4" << 0x0F << "240";
        // For an unknown direction, neither shift nor mask is applied: 6 stays 6, although 6 & 1
        // would be 0.
        QTest::newRow("other direction: unchanged") << "1" << "Up" << "1" << 6 << "6";
        // With a direction but no count, only the mask applies: 3 & 1 = 1.
        QTest::newRow("no count: mask only") << "1" << "MoveRight" << "" << 3 << "1";
    }
    void codeBits()
    {
        QFETCH(QString, bitVal);
        QFETCH(QString, direction);
        QFETCH(QString, moveNum);
        QFETCH(int, value);
        QFETCH(QString, expected);

        DeviceProfile p = settingProfile(kKvd);
        p.settingTable.customCodeGroups = {CodeGroup{"C", {codeBit("c", "369", bitVal, direction, moveNum)}}};
        ctx.setDeviceProfile(kKvd, p);
        dispatch(settingReply(kKvd, block(361, 30, {{369, static_cast<quint16>(value)}}), 361));
        QCOMPARE(stored(kKvd).settingTable.customCodeGroups.value(0).items.value(0).registerVal, expected);
    }

    // A code bit naming two registers is a fault of the description: it is
    // skipped and logged once, however many blocks are decoded.
    void codeBitWithSeveralRegistersIsLoggedOnce()
    {
        // Replaces the system code groups with one bit on "305,306". The other lists of
        // settingProfile stay in place to show that decoding carries on.
        DeviceProfile p = settingProfile(kKvd);
        p.settingTable.systemCodeGroups = {CodeGroup{"S", {codeBit("two", "305,306", "1")}}};
        ctx.setDeviceProfile(kKvd, p);
        // The counter is global, so it is zeroed just before the three dispatches it measures.
        g_codeBitWarnings = 0;
        // Two replies at 301 and one at 361 visit the code groups three times. The assertion
        // expects a single warning in total.
        dispatch(settingReply(kKvd, filled(301, 35), 301));
        dispatch(settingReply(kKvd, filled(361, 30), 361));
        dispatch(settingReply(kKvd, filled(301, 35), 301));
        QCOMPARE(g_codeBitWarnings, 1);
        QCOMPARE(stored(kKvd).settingTable.systemCodeGroups.value(0).items.value(0).registerVal, QString("old"));
        // Other lists were decoded all the same.
        QCOMPARE(storedSetting(kKvd, "305").value, QString::number(305 - 200));
    }

    // Row names give the reply size in bytes, twice the register count. Each event is
    // "name|device" followed by the arguments, if any.
    void replySelection_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("events");

        auto dev = [](const QString& d, const QString& e) { return e + "|" + d; };
        // The rated event carries the filled values of registers 325, 327, 330 and 323, that is,
        // register minus 200.
        QTest::newRow("70 bytes at 301") << kKv31 << 301 << 35 << QStringList{dev(kKv31, "rated") + "|125,127,130,123"};
        // The sysconfig event carries registers 321-329, which is values 121-129.
        QTest::newRow("18 bytes at 321") << kKv31 << 321 << 9
                                         << QStringList{dev(kKv31, "sysconfig") + "|121,122,123,124,125,126,127,128,129"};
        // The lock event carries register 390 (value 190). Only the KV31 row at 361 also emits
        // setting.
        QTest::newRow("60 bytes, KV31") << kKv31 << 361 << 30
                                        << QStringList{dev(kKv31, "lock") + "|190", dev(kKv31, "setting")};
        QTest::newRow("60 bytes, other model") << kZnd << 361 << 30 << QStringList{dev(kZnd, "lock") + "|190"};
        QTest::newRow("142 bytes") << kZnd << 421 << 71 << QStringList{dev(kZnd, "setting")};
        QTest::newRow("160 bytes") << kKvd << 421 << 80 << QStringList{dev(kKvd, "setting")};
        QTest::newRow("120 bytes") << kKv31 << 421 << 60 << QStringList{dev(kKv31, "setting")};
        QTest::newRow("100 bytes") << kKvc11 << 401 << 50 << QStringList{dev(kKvc11, "setting")};
        // 22 registers from 369 and 2 registers from 389 both end at 390, so each yields lock|190.
        QTest::newRow("44 bytes") << kKvc11 << 369 << 22 << QStringList{dev(kKvc11, "lock") + "|190"};
        QTest::newRow("16 bytes") << kKv31 << 361 << 8 << QStringList{dev(kKv31, "trigger")};
        QTest::newRow("4 bytes") << kKv31 << 389 << 2 << QStringList{dev(kKv31, "lock") + "|190"};
        // A single register, a count of 31 at 301, or an unknown device are expected to emit
        // nothing.
        QTest::newRow("2 bytes") << kKv31 << 301 << 1 << QStringList();
        QTest::newRow("other count") << kKv31 << 301 << 31 << QStringList();
        QTest::newRow("device not in the map") << "KV31(10-20kVA)_09999" << 301 << 35 << QStringList();
    }
    void replySelection()
    {
        QFETCH(QString, device);
        QFETCH(int, first);
        QFETCH(int, count);
        QFETCH(QStringList, events);
        // The log only records events emitted while it exists, so it is created after init and
        // before the dispatch.
        RecordBusLog log;
        dispatch(settingReply(device, filled(first, count), static_cast<quint16>(first)));
        QCOMPARE(log.events, events);
    }

    // The flag is driven by one register at 301: value 16 sets it, any other value clears it, and
    // a reply at 302 leaves it unchanged.
    void settingFlag_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("before");
        QTest::addColumn<bool>("after");
        QTest::newRow("16 sets it") << 301 << 16 << false << true;
        QTest::newRow("another value clears it") << 301 << 17 << true << false;
        QTest::newRow("another register leaves it") << 302 << 16 << false << false;
    }
    void settingFlag()
    {
        QFETCH(int, start);
        QFETCH(int, value);
        QFETCH(bool, before);
        QFETCH(bool, after);
        // Presetting the flag shows that the reply both sets and clears it, rather than only
        // keeping its earlier state.
        ctx.setSettingFlag(kKv31, before);
        dispatch(settingReply(kKv31, {static_cast<quint16>(value)}, static_cast<quint16>(start)));
        QCOMPARE(stored(kKv31).liveState.settingFlag, after);
    }

    void blockOutputs()
    {
        // 323 is 20000, outside the range of the other filled values, to show the stored text is
        // kept exactly.
        dispatch(settingReply(kKv31, filled(301, 35, {{323, 20000}, {327, 230}, {329, 6}, {330, 1}}), 301));
        const DeviceProfile p = stored(kKv31);
        QCOMPARE(p.liveState.setting327, QString("230"));
        QCOMPARE(p.settingTable.register329Value, 6);
        QCOMPARE(p.settingTable.register330Value, 1);
        // Kept exact, so a stored block gives the device's value back.
        QCOMPARE(parser->getRegs301to335(kKv31).value(22), QString("20000"));
        QCOMPARE(parser->getRegs301to335(kKv31).size(), 35);
        // The warning codes are no setting read.
        QCOMPARE(p.settingTable.warningCodes.value(0).registerVal, QString("old"));
        QCOMPARE(p.settingTable.systemCodeGroups.value(0).items.value(0).registerVal, QString("2")); // (6 >> 1) & 2
    }

    // texts(first, from, to) lists the filled values register − 200 for from through to. first is
    // unused.
    void registerTexts()
    {
        auto texts = [](int first, int from, int to) {
            QStringList list;
            for (int r = from; r <= to; ++r)
                list << QString::number(r - 200);
            Q_UNUSED(first)
            return list;
        };
        const QStringList zeros8 = QString("0,0,0,0,0,0,0,0").split(',');
        // 8 + 8 + 4 = 20 zeros, standing for registers 401-420.
        const QStringList zeros20 = zeros8 + zeros8 + QString("0,0,0,0").split(',');

        dispatch(settingReply(kKvc11, filled(369, 22), 369));
        // The 22 registers from 369 are padded with eight zeros for 361-368, giving 30 texts.
        QCOMPARE(parser->getRegs361to390(kKvc11), zeros8 + texts(369, 369, 390));
        dispatch(settingReply(kKv31, filled(369, 22), 369));
        // A model that does not answer at 369, or a device named Auto at 361, is expected to leave
        // no texts.
        QCOMPARE(parser->getRegs361to390(kKv31), QStringList());
        dispatch(settingReply(kAuto, filled(361, 30), 361));
        QCOMPARE(parser->getRegs361to390(kAuto), QStringList());
        dispatch(settingReply(kZnd, filled(361, 30), 361));
        QCOMPARE(parser->getRegs361to390(kZnd), texts(361, 361, 390));

        dispatch(settingReply(kKvc11, filled(401, 50), 401));
        // The block at 401 and the 60-register block at 421 both store zeros for 401-420 in the
        // 401-450 list.
        QCOMPARE(parser->getRegs401to450(kKvc11), zeros20 + texts(401, 421, 450));
        dispatch(settingReply(kKv31, filled(421, 60), 421));
        QCOMPARE(parser->getRegs401to450(kKv31), zeros20 + texts(421, 421, 450));
        QCOMPARE(parser->getRegs421to480(kKv31), texts(421, 451, 480));
        dispatch(settingReply(kZnd, filled(421, 71), 421));
        // The 421-480 list runs past 480 for longer blocks: 41 texts up to 491 for 71 registers,
        // and 50 texts up to 500 for 80.
        QCOMPARE(parser->getRegs421to480(kZnd), texts(421, 451, 491));
        dispatch(settingReply(kKvd, filled(421, 80), 421));
        QCOMPARE(parser->getRegs421to480(kKvd), texts(421, 451, 500));
    }

    void triggerControls()
    {
        RecordBusLog log;
        // An 8-register reply at 361 is the trigger block. It updates only the trigger controls
        // and emits a single trigger event.
        dispatch(settingReply(kKv31, block(361, 8, {{361, 7}, {362, 7}}), 361));
        QList<RegisterValueInfo> controls = stored(kKv31).settingTable.triggerControls;
        QCOMPARE(controls.value(0).value, QString("7"));
        QCOMPARE(controls.value(1).value, QString("3")); // 3.5 truncated
        QCOMPARE(controls.value(2).value, QString("old")); // 369 lies outside
        QCOMPARE(log.events, QStringList{"trigger|" + kKv31});
        // The other lists are left alone.
        QCOMPARE(storedSetting(kKv31, "305").value, QString("old"));

        // decodeTriggerRegs is expected to need exactly 8 registers and a known device, and to
        // report false otherwise.
        QVERIFY(parser->decodeTriggerRegs(block(361, 8, {{361, 9}}), kKv31));
        QCOMPARE(stored(kKv31).settingTable.triggerControls.value(0).value, QString("9"));
        QVERIFY(!parser->decodeTriggerRegs(block(361, 7), kKv31));
        QVERIFY(!parser->decodeTriggerRegs(block(361, 8), "KV31(10-20kVA)_09999"));
    }

    // ---- stored blocks of the workbook and their write-back

    void writeBack_data()
    {
        // selected and state describe the selected device row, and lock is the UPS lock state.
        // changes holds register/value pairs to apply to the workbook block.
        QTest::addColumn<QString>("device");
        QTest::addColumn<int>("block");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("lock");
        QTest::addColumn<QVector<int>>("changes"); // register, value ...
        // writes is "register x count = value", joined by ";" in register order. "-" means a gate
        // refused the write and "" means there was nothing to write; both expect no write event.
        QTest::addColumn<QString>("writes");

        const QVector<int> one = {305, 9};
        // The write gate needs all three: lock "1", the replayed device selected, and state
        // "CONN". Each "-" row breaks one of them.
        QTest::newRow("one change") << kKv31 << 301 << kKv31 << "CONN" << "1" << one << "305x1=9";
        QTest::newRow("no change") << kKv31 << 301 << kKv31 << "CONN" << "1" << QVector<int>{} << "";
        QTest::newRow("two changes in register order") << kKv31 << 301 << kKv31 << "CONN" << "1"
                                                       << QVector<int>{320, 1, 305, 9} << "305x1=9;320x1=1";
        QTest::newRow("locked") << kKv31 << 301 << kKv31 << "CONN" << "2" << one << "-";
        QTest::newRow("no lock state") << kKv31 << 301 << kKv31 << "CONN" << "" << one << "-";
        QTest::newRow("another device selected") << kKv31 << 301 << kZnd << "CONN" << "1" << one << "-";
        QTest::newRow("timed out") << kKv31 << 301 << kKv31 << "TIMEOUT" << "1" << one << "-";
        QTest::newRow("nothing selected") << kKv31 << 301 << "" << "" << "1" << one << "-";
        // Changes to the listed registers are expected to write nothing.
        QTest::newRow("serial number") << kKv31 << 301 << kKv31 << "CONN" << "1" << QVector<int>{308, 1} << "";
        // The same change to 323 writes for kZnd but not for kKv31.
        QTest::newRow("323 of a VA model") << kKv31 << 301 << kKv31 << "CONN" << "1" << QVector<int>{323, 1} << "";
        QTest::newRow("323 of a kVA model") << kZnd << 301 << kZnd << "CONN" << "1" << QVector<int>{323, 1}
                                            << "323x1=1";
        QTest::newRow("block at 361") << kZnd << 361 << kZnd << "CONN" << "1" << QVector<int>{371, 1} << "371x1=1";
        QTest::newRow("trigger control") << kZnd << 361 << kZnd << "CONN" << "1" << QVector<int>{362, 1} << "";
        QTest::newRow("lock value") << kZnd << 361 << kZnd << "CONN" << "1" << QVector<int>{390, 1} << "";
        QTest::newRow("1-3 kVA, a register of its block") << kKvc11 << 361 << kKvc11 << "CONN" << "1"
                                                          << QVector<int>{371, 1} << "371x1=1";
        // For this model, registers 361, 369, 370 and 374 write nothing, and neither do the zero
        // placeholders 405 and 420 in the next row.
        QTest::newRow("1-3 kVA, moved and placeholder texts")
            << kKvc11 << 361 << kKvc11 << "CONN" << "1" << QVector<int>{361, 1, 369, 1, 370, 1, 374, 1} << "";
        QTest::newRow("placeholders 401-420") << kKvc11 << 401 << kKvc11 << "CONN" << "1"
                                              << QVector<int>{405, 1, 420, 1} << "";
        QTest::newRow("block at 401") << kKvc11 << 401 << kKvc11 << "CONN" << "1" << QVector<int>{440, 1}
                                      << "440x1=1";
        QTest::newRow("block of 60 at 421") << kKv31 << 480 << kKv31 << "CONN" << "1" << QVector<int>{479, 1}
                                            << "479x1=1";
        QTest::newRow("clock") << kKv31 << 480 << kKv31 << "CONN" << "1" << QVector<int>{424, 1, 426, 1} << "";
        QTest::newRow("block of 80 at 421") << kKvd << 500 << kKvd << "CONN" << "1" << QVector<int>{499, 1}
                                            << "499x1=1";
        QTest::newRow("block of 71 at 421") << kZnd << 491 << kZnd << "CONN" << "1" << QVector<int>{491, 1}
                                            << "491x1=1";
    }
    void writeBack()
    {
        QFETCH(QString, device);
        QFETCH(int, block);
        QFETCH(QString, selected);
        QFETCH(QString, state);
        QFETCH(QString, lock);
        QFETCH(QVector<int>, changes);
        QFETCH(QString, writes);

        // Without this reply the device has no baseline, and blocksThatWriteNothing shows that a
        // replay then writes nothing.
        deviceSends(block, device);
        QVector<quint16> regs = workbookBlock(device, block);
        // Blocks 480, 491 and 500 all start at 421, so the index for register r is r − 421.
        const int first = block == 301 ? 301 : block == 361 ? 361 : block == 401 ? 401 : 421;
        for (int i = 0; i + 1 < changes.size(); i += 2)
            regs[changes.at(i) - first] = static_cast<quint16>(changes.at(i + 1));
        // An empty lock column leaves the lock unset, which the "no lock state" row expects to
        // refuse the write.
        if (!lock.isEmpty())
            setUpsLockState(device, lock);
        // The row stays selected until the test returns. An empty selected column leaves no
        // selection.
        std::unique_ptr<SelectedDevice> row;
        if (!selected.isEmpty())
            row = std::make_unique<SelectedDevice>(selected, state);

        RecordBusLog log;
        QVERIFY(replay(block, regs, device));
        // "-" and "" both mean no write event; the separate values only record why in the data
        // table.
        const QStringList expected = writes == "-" || writes.isEmpty() ? QStringList()
                                                                         : QStringList{"write|" + device + "|" + writes};
        QCOMPARE(log.only("write|"), expected);
        // The selection signals of a reply are not emitted by a stored block.
        QCOMPARE(log.only("setting|"), QStringList());
        QCOMPARE(log.only("lock|"), QStringList());
    }

    // Register 323 of the 6-20 kVA models is held in volt-amperes; a saved
    // and loaded block gives the very value back and writes nothing.
    void registersRoundTripExactly()
    {
        setUpsLockState(kKv31, "1");
        SelectedDevice row(kKv31, "CONN");
        // 2500 at 323 would not survive being stored in other units. The rated event and the texts
        // must both return it unchanged.
        dispatch(settingReply(kKv31, filled(301, 35, {{323, 2500}, {324, 2000}}), 301));
        RecordBusLog log;
        // The workbook block equals the device's reply, so no write is expected.
        QVERIFY(parser->decodeSettingRegs301(workbookBlock(kKv31, 301), kKv31));
        QCOMPARE(log.only("write|"), QStringList());
        QCOMPARE(log.only("rated|"), QStringList{"rated|" + kKv31 + "|125,127,130,2500"});
        QCOMPARE(storedSetting(kKv31, "323").value, QString("2500"));
        QCOMPARE(parser->getRegs301to335(kKv31).value(22), QString("2500"));
        QCOMPARE(parser->getRegs301to335(kKv31).value(23), QString("2000"));
    }

    // The placeholders of registers 401-420 keep the device's own values in
    // the decoded settings; without them the items are left alone.
    void placeholdersKeepTheDevicesValues()
    {
        // The workbook stores zeros for 401-420, yet 405 and 420 keep the device's 1005 and 3.
        dispatch(settingReply(kKvc11, filled(401, 50, {{405, 1005}, {420, 3}}), 401));
        QVERIFY(parser->decodeSettingRegs401(workbookBlock(kKvc11, 401), kKvc11));
        QCOMPARE(storedSetting(kKvc11, "405").value, QString("1005"));
        QCOMPARE(storedSetting(kKvc11, "420").value, QString("3"));
        QCOMPARE(storedSetting(kKvc11, "440").value, QString::number(440 - 200));

        // A device that never sent the block: its items at 401-420 stay.
        QVector<quint16> regs = block(401, 51, {{440, 44}});
        // kKvd never sent the block at 401. Its items at 401-420 stay "old", while 440, outside
        // the zero range, takes the replayed 44.
        QVERIFY(parser->decodeSettingRegs401(regs, kKvd));
        QCOMPARE(storedSetting(kKvd, "405").value, QString("old"));
        QCOMPARE(storedSetting(kKvd, "440").value, QString("44"));
    }

    // The comparison is with the replayed device's own last block, whichever
    // device answered last.
    void comparesWithTheDevicesOwnBlock()
    {
        setUpsLockState(kKv31b, "1");
        SelectedDevice row(kKv31b, "CONN");
        // kKv31 answers after kKv31b. The replay must still compare with kKv31b's own block.
        dispatch(settingReply(kKv31b, filled(301, 35, {{305, 7}}), 301));
        dispatch(settingReply(kKv31, filled(301, 35, {{305, 5}}), 301));
        RecordBusLog log;
        QVERIFY(parser->decodeSettingRegs301(workbookBlock(kKv31b, 301), kKv31b));
        QCOMPARE(log.only("write|"), QStringList());
        // Another device's workbook differs in 305: one write for this device.
        QVERIFY(parser->decodeSettingRegs301(workbookBlock(kKv31, 301), kKv31b));
        QCOMPARE(log.only("write|"), QStringList{"write|" + kKv31b + "|305x1=5"});
        // The stored block changed the shown values, not what the device sent:
        // the same workbook again asks for the same write.
        QCOMPARE(storedSetting(kKv31b, "305").value, QString("5"));
        // The baseline is still the device's reply of 7, so the same workbook again requests 305 =
        // 5.
        QVERIFY(parser->decodeSettingRegs301(workbookBlock(kKv31, 301), kKv31b));
        QCOMPARE(log.only("write|").size(), 2);
    }

    void blocksThatWriteNothing()
    {
        setUpsLockState(kKv31, "1");
        SelectedDevice row(kKv31, "CONN");
        RecordBusLog log;
        // The device has sent no such block yet.
        QVERIFY(parser->decodeSettingRegs301(filled(301, 35), kKv31));
        QCOMPARE(storedSetting(kKv31, "305").value, QString::number(305 - 200));
        // A block of zeros stands for a block the saved device never reported.
        dispatch(settingReply(kKv31, filled(301, 35), 301));
        // A block of all zeros is expected to write nothing, even though it differs from the
        // baseline at every register.
        QVERIFY(parser->decodeSettingRegs301(QVector<quint16>(35, 0), kKv31));
        QCOMPARE(log.only("write|"), QStringList());
    }

    void refusedBlocks()
    {
        // Each block is one register short of what its entry point takes. An unknown device is
        // refused too, and nothing is decoded or stored.
        QVERIFY(!parser->decodeSettingRegs301(filled(301, 34), kKv31));
        QVERIFY(!parser->decodeSettingRegs361(filled(361, 29), kKv31));
        QVERIFY(!parser->decodeSettingRegs401(filled(401, 49), kKv31));
        QVERIFY(!parser->decodeSettingRegs421to500(filled(421, 70), kZnd));
        QVERIFY(!parser->decodeSettingRegs421to480(filled(421, 59), kKv31));
        QVERIFY(!parser->decodeSettingRegs301(filled(301, 35), "KV31(10-20kVA)_09999"));
        QCOMPARE(storedSetting(kKv31, "305").value, QString("old"));
        QCOMPARE(parser->getRegs301to335(kKv31), QStringList());
        // 71 registers at 421 are the modular model's block.
        QVERIFY(parser->decodeSettingRegs421to500(filled(421, 71), kZnd));
        // 71 registers at 421 are taken, and 451-491 give 41 texts.
        QCOMPARE(parser->getRegs421to480(kZnd).size(), 41);
    }

    // The workbook worker calls the entry points from its own thread: they
    // report at once whether the block was taken, and run later in the
    // decoder's thread, in call order, writes included.
    void storedBlocksFromAnotherThread()
    {
        setUpsLockState(kKv31, "1");
        SelectedDevice row(kKv31, "CONN");
        dispatch(settingReply(kKv31, filled(301, 35), 301));
        dispatch(settingReply(kKv31, filled(421, 60), 421));
        RecordBusLog log;
        // Both workbook blocks are built while the decoder's thread is idle. Index 4 is register
        // 305 − 301 and index 58 is 479 − 421.
        QVector<quint16> first = workbookBlock(kKv31, 301);
        first[305 - 301] = 9;
        QVector<quint16> second = workbookBlock(kKv31, 480);
        second[479 - 421] = 1;
        QList<bool> results;
        // The calls return before they run: true for the accepted blocks and false for the
        // three-register one. Their work waits in the event queue of this thread.
        std::thread worker([&] {
            results << parser->decodeSettingRegs301(first, kKv31) << parser->decodeSettingRegs421to480(second, kKv31)
                    << parser->decodeSettingRegs301(first.mid(0, 3), kKv31)
                    << parser->decodeTriggerRegs(block(361, 8, {{361, 4}}), kKv31);
        });
        // After join, the log is still empty, so nothing ran on the worker thread.
        worker.join();
        QCOMPARE(results, (QList<bool>{true, true, false, true}));
        QCOMPARE(log.events, QStringList());
        // Running the queued work here emits the writes in call order and ends with the trigger
        // event, all from this thread.
        QCoreApplication::processEvents();
        QCOMPARE(log.only("write|"), (QStringList{"write|" + kKv31 + "|305x1=9", "write|" + kKv31 + "|479x1=1"}));
        QCOMPARE(log.events.last(), "trigger|" + kKv31);
        for (QThread* thread : log.threads)
            QCOMPARE(thread, QThread::currentThread());
        QCOMPARE(storedSetting(kKv31, "305").value, QString("9"));
    }

    void removeDeviceForgetsItsBlocks()
    {
        setUpsLockState(kKv31, "1");
        SelectedDevice row(kKv31, "CONN");
        dispatch(settingReply(kKv31, filled(301, 35), 301));
        // Removing the device drops its baseline, so the next replay has nothing to compare with
        // and writes nothing.
        parser->removeDevice(kKv31);
        RecordBusLog log;
        QVERIFY(parser->decodeSettingRegs301(filled(301, 35, {{305, 1}}), kKv31));
        QCOMPARE(log.only("write|"), QStringList());
    }
};

// QTEST_GUILESS_MAIN supplies the QCoreApplication whose event loop storedBlocksFromAnotherThread
// drains with processEvents.
QTEST_GUILESS_MAIN(TestSettingDecode)
#include "tst_settingdecode.moc"
