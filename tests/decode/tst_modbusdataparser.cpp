/*
 * Tests ModbusDataParser with replies made by the decode helpers. Each test dispatches frames, or
 * calls the decode entry points, for one of the device names. It then checks the profile stored in
 * AppContext, the per-block register texts from the getRegs* getters and the bus signals BusLog
 * records. initTestCase writes two enciphered history-event descriptions and fills the text
 * dictionary once. init makes a new parser and stores a fresh profile for five devices, and
 * cleanup removes them and deletes the parser, so no test sees another's state. The expected texts
 * and signals differ by model, so many checks repeat per device.
 */
#include "decode/modbusdataparser.h"

#include "app/programdefaults.h"
#include "app/textdictionary.h"
#include "decodesupport.h"
#include "model/aesalgorithm.h"
#include "model/deviceinfomgr.h"
#include "testsupport.h"

#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>

using namespace EXmlParser;
using ModbusProtocal::ModbTaskStruct;


namespace {

// The tests expect behaviour that differs by model name, for example which register texts KVC11
// keeps. kNobody is never stored in the context.
const QString kKv31 = QStringLiteral("KV31(10-20kVA)_01001");
const QString kKvc11 = QStringLiteral("KVC11/KPC11(1-3kVA)_01002");
const QString kZnd = QStringLiteral("ZND(60-1200kVA)_01003");
const QString kZnx = QStringLiteral("ZNX/ZEX(10-600kVA)_01004");
const QString kAuto = QStringLiteral("Auto_01005");
const QString kNobody = QStringLiteral("Nobody_01009");

DeviceProfile stored(const QString& name)
{
    DeviceProfile p;
    AppContext::instance().getDeviceProfile(name, p);
    return p;
}

// n texts of "0", the value the 2073..2152 getter returns even for a device it holds no block for.
QStringList zeros(int n)
{
    QStringList list;
    for (int i = 0; i < n; ++i)
        list << QStringLiteral("0");
    return list;
}

// The live-data block used by several tests.
QVector<quint16> liveBlock()
{
    // Registers 1..80. Register 65 holds 0xFFF6, which a signed measurement reads as -10 (× 0.1 =
    // "-1") but the raw getter text shows as 65526. Registers 52 and 53 (0xFFFF, 0xFFFE) read back
    // as "-1" and "-2".
    return block(1, 80,
                 {{1, 2301}, {2, 23456}, {3, 30000}, {13, 13}, {25, 77}, {50, 50}, {52, 0xFFFF}, {53, 0xFFFE},
                  {64, 505}, {65, 0xFFF6}, {66, 1}, {67, 2}, {68, 2}, {69, 10}, {70, 7}, {71, 3}, {79, 13},
                  {80, 80}});
}

} // namespace

class TestModbusDataParser : public QObject
{
    Q_OBJECT
    AppContext& ctx = AppContext::instance();
    // Replaced in init and deleted in cleanup, so each test starts with an empty parser.
    ModbusDataParser* parser = nullptr;
    // Holds the enciphered history files for the whole run; the directory is deleted with the test
    // object.
    QTemporaryDir dir;

    // What every getter returns for a device the parser holds no blocks for: an empty list, except
    // the 2073..2152 getter, which gives 80 "0" texts.
    void allGettersEmpty(const QString& device)
    {
        QCOMPARE(parser->getRegs1to80(device), QStringList());
        QCOMPARE(parser->getRegs2000to2072(device), QStringList());
        QCOMPARE(parser->getRegs2073to2152(device), zeros(80));
        QCOMPARE(parser->getRegs81to120(device), QStringList());
        QCOMPARE(parser->getRegs121to240(device), QStringList());
        QCOMPARE(parser->getRegs301to335(device), QStringList());
        QCOMPARE(parser->getRegs361to390(device), QStringList());
        QCOMPARE(parser->getRegs401to450(device), QStringList());
        QCOMPARE(parser->getRegs421to480(device), QStringList());
    }

    void dispatch(ModbTaskStruct reply) { parser->dispatchReply(reply); }

private slots:
    void initTestCase()
    {
        // Event texts of both history descriptions, enciphered as the build does.
        ProgramDefaults::setPath(QStringLiteral(UPS_BIN_DIR) + "/Config/defaults.ini");
        // The same program key enciphers both files, and the path to defaults.ini is set before
        // the key is read.
        const QByteArray key = AesAlgorithm::programKey();
        const QString general = dir.path() + "/HistoryLog.xml";
        const QString kv11 = dir.path() + "/KV11HistoryLog.xml";
        writeWholeFile(general, AesAlgorithm::encryptBytes(QByteArray("<Root><HistoryLogs>"
                                                                      "<HistoryLog name=\"E0\"/>"
                                                                      "<HistoryLog name=\"E1\"/>"
                                                                      "<HistoryLog name=\"E2\"/>"
                                                                      "<HistoryLog name=\"E3\"/>"
                                                                      "</HistoryLogs></Root>"),
                                                           key));
        writeWholeFile(kv11, AesAlgorithm::encryptBytes(QByteArray("<Root><KV11HistoryLogs>"
                                                                   "<KV11HistoryLog name=\"K0\"/>"
                                                                   "<KV11HistoryLog name=\"K1\"/>"
                                                                   "<KV11HistoryLog name=\"K2\"/>"
                                                                   "<KV11HistoryLog name=\"K3\"/>"
                                                                   "</KV11HistoryLogs></Root>"),
                                                        key));
        // The second argument tells the two files apart: the general texts with true, the KV11
        // ones with false. alarmBits picks between the resulting lists by model.
        ctx.deviceInfoMgr()->loadHistoryLog(general, true);
        ctx.deviceInfoMgr()->loadHistoryLog(kv11, false);
        // Each listed name gets a "T-" text, so a translated name shows in the logged events, as
        // in "T-A86". E1, E2, K1, K2, A87 and A80 get no entry.
        for (const char* text : {"E0", "E1", "E2", "E3", "K0", "K3", "A86", "A120", "B"})
            TextDictionary.insert(text, QStringLiteral("T-") + text);
    }
    void init()
    {
        // Every device is stored again with 12 units, so tests that change a profile cannot leak
        // into the next test.
        parser = new ModbusDataParser;
        for (const QString& name : {kKv31, kKvc11, kZnd, kZnx, kAuto})
            ctx.setDeviceProfile(name, fixtureProfile(name));
    }
    void cleanup()
    {
        for (const QString& name : {kKv31, kKvc11, kZnd, kZnx, kAuto})
            ctx.removeDevice(name);
        delete parser;
        parser = nullptr;
    }

    void registersAreBigEndianWordsOfTheData_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("count");
        // A leftover odd byte is dropped: 1 byte gives 0 registers and 81 bytes give 40.
        QTest::newRow("empty") << QByteArray() << 0;
        QTest::newRow("one byte") << QByteArray(1, '\x12') << 0;
        QTest::newRow("81 bytes") << QByteArray(81, '\x01') << 40;
        QTest::newRow("two words") << QByteArray::fromHex("12 34 ff f6") << 2;
    }
    void registersAreBigEndianWordsOfTheData()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, count);
        const QVector<quint16> regs = ModbusDataParser::registersOf(data);
        QCOMPARE(regs.size(), count);
        if (count == 40)
            QCOMPARE(regs.first(), quint16(0x0101));
        if (count == 2)
            QCOMPARE(regs, (QVector<quint16>{0x1234, 0xFFF6}));
    }

    void repliesThatChangeNothing_data()
    {
        QTest::addColumn<ModbTaskStruct>("reply");
        // A function-16 reply only echoes a write and carries no data.
        ModbTaskStruct echo16 = replyOf(16, kKv31, {});
        echo16.startReg = 301;
        echo16.regCount = 2;
        QTest::newRow("write echo") << echo16;
        // 0x83 is function 3 with the Modbus exception bit 0x80 set.
        QTest::newRow("exception") << replyOf(0x83, kKv31, {0x0200});
        // Function 104 is expected to act only at start register 352, so 351 must be ignored.
        QTest::newRow("code 104 not 352") << replyOf(104, kKv31, {}, 351);
        QTest::newRow("code 0, nothing pending") << replyOf(0, kKv31, {});
        ModbTaskStruct failed = replyOf(3, kKv31, liveBlock(), 1);
        failed.resultCode = ModbusProtocal::ResultChecksumMismatch;
        QTest::newRow("failed frame") << failed;
        ModbTaskStruct failed66 = replyOf(66, kZnd, {0});
        failed66.resultCode = ModbusProtocal::ResultByteCountMismatch;
        QTest::newRow("failed alarm frame") << failed66;
        ModbTaskStruct shortData = replyOf(3, kKv31, liveBlock(), 1);
        // Removing two bytes makes the data disagree with the byte count. The frame below does the
        // same in the other direction, and both must be dropped.
        shortData.data.chop(2);
        QTest::newRow("data shorter than the byte count") << shortData;
        ModbTaskStruct longData = replyOf(4, kKv31, block(81, 40), 81);
        longData.data.append('\0');
        QTest::newRow("data longer than the byte count") << longData;
        // A function-4 block at 81 counts only at exactly 40 registers; 41 is refused.
        QTest::newRow("status of another length") << replyOf(4, kKv31, block(81, 41), 81);
        // The unit block is only taken at start register 121, so 122 is refused.
        QTest::newRow("unit status at another register") << replyOf(4, kKv31, block(121, 120), 122);
        // The module block at 2000 takes 73 registers (see moduleBlock2000), so 72 is refused.
        QTest::newRow("module block of another length") << replyOf(109, kKv31, block(2000, 72), 2000);
        QTest::newRow("empty alarm data") << replyOf(66, kZnd, {});
    }
    void repliesThatChangeNothing()
    {
        QFETCH(ModbTaskStruct, reply);
        BusLog log;
        // Comparing the whole map catches a change to any stored profile, not just this device's.
        const DeviceMap before = ctx.getDeviceMap();
        dispatch(reply);
        QCOMPARE(log.events(), QStringList());
        QVERIFY(ctx.getDeviceMap() == before);
        allGettersEmpty(reply.deviceName);
    }

    void liveDataReply()
    {
        BusLog log;
        dispatch(replyOf(3, kKv31, liveBlock(), 1));
        const DeviceProfile p = stored(kKv31);

        const QList<RegisterValueInfo> items = p.runInfo.byPass.groups.at(0).items;
        QCOMPARE(items.at(0).value, QString("-1"));     // 0xFFF6 x 0.1
        QCOMPARE(items.at(1).value, QString("234.56")); // 23456 x 0.01
        QCOMPARE(items.at(2).value, QString("3e+06"));  // 30000 x 100
        QCOMPARE(items.at(3).value, QString("old"));    // register 81
        QCOMPARE(items.at(4).value, QString("old"));    // register 0
        QCOMPARE(items.at(5).value, QString("old"));    // no number
        QCOMPARE(p.runInfo.battery.groups.at(0).items.at(0).value, QString("-1"));
        QCOMPARE(p.runInfo.battery.groups.at(0).items.at(1).value, QString("0"));

        // The calibration on register 65 reads it unsigned: 65526 × 0.1 = "6552.6", unlike the
        // signed measurement on the same register.
        QCOMPARE(p.vertifyTable.model.items.at(0).value, QString("6552.6"));
        QCOMPARE(p.vertifyTable.model.items.at(1).value, QString("old"));
        QCOMPARE(p.vertifyTable.model.items.at(2).value, QString("old"));
        // The equipment item on register 1 takes 2301 with coefficient 1.
        QCOMPARE(p.vertifyTable.equipment.items.at(0).value, QString("2301"));
        QCOMPARE(p.vertifyTable.transformer.items.at(0).value, QString("old"));
        QCOMPARE(p.vertifyTable.calibratableMask, 3);

        QCOMPARE(p.runInfo.upsVersion, QString("2.10.7"));
        QCOMPARE(p.runInfo.runMode, 5);
        QCOMPARE(p.runInfo.liveTexts, QStringList{"kept"});
        // Registers 64 to 67 (505, 0xFFF6, 1, 2) each scaled by 0.1, with register 65 read
        // unsigned.
        QCOMPARE(p.runInfo.flowStates, (QStringList{"50.5", "6552.6", "0.1", "0.2"}));
        QCOMPARE(p.liveState.liveValue1, QString("2301"));
        QCOMPARE(p.liveState.liveValue25, QString("77"));
        QCOMPARE(p.liveState.liveValue64, QString("50.5"));
        QCOMPARE(p.liveState.liveValue65, QString("6552.6"));

        const QStringList texts = parser->getRegs1to80(kKv31);
        QCOMPARE(texts.size(), 80);
        QCOMPARE(texts.at(0), QString("2301"));
        // The getter index is register - 1. Index 51 is register 52 (0xFFFF), shown signed as
        // "-1", while index 64 is register 65, shown unsigned.
        QCOMPARE(texts.at(51), QString("-1"));
        QCOMPARE(texts.at(52), QString("-2"));
        QCOMPARE(texts.at(64), QString("65526"));

        // One live reply is expected to give two version events and then the visual event with 80
        // words.
        QCOMPARE(log.events(),
                 (QStringList{"version|" + kKv31, "version|" + kKv31, "visual|" + kKv31 + "|80"}));
    }

    void liveRegisterTextsByModel_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QStringList>("texts");
        // For KVC11 only the listed positions keep their register values and every other position
        // reads "0". Position 51 (register 52) is the signed one, "-1".
        QStringList kvc11 = zeros(80);
        const QVector<quint16> regs = liveBlock();
        for (int p : {12, 15, 18, 21, 24, 27, 30, 33, 36, 39, 42, 45, 49, 51, 53, 54, 55, 57, 58, 61, 62, 63, 64, 65,
                      66, 67, 68, 69, 70, 77, 78})
            kvc11[p] = QString::number(regs.at(p));
        kvc11[51] = QStringLiteral("-1");
        QTest::newRow("KVC11/KPC11") << kKvc11 << kvc11;
        // The Auto model keeps no live register texts at all.
        QTest::newRow("Auto") << kAuto << QStringList();
    }
    void liveRegisterTextsByModel()
    {
        QFETCH(QString, device);
        QFETCH(QStringList, texts);
        dispatch(replyOf(3, device, liveBlock(), 1));
        QCOMPARE(parser->getRegs1to80(device), texts);
        // The section values are decoded whatever the model.
        QCOMPARE(stored(device).runInfo.byPass.groups.at(0).items.at(0).value, QString("-1"));
    }

    void holdingReplySignals_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<int>("registers");
        QTest::addColumn<QStringList>("events");
        // KVC11 adds a module event, and with a block of another length it is expected to send one
        // version event instead of two.
        QTest::newRow("KVC11 live block")
            << kKvc11 << 80
            << QStringList{"version|" + kKvc11, "module|" + kKvc11, "version|" + kKvc11, "visual|" + kKvc11 + "|80"};
        QTest::newRow("KVC11 other length")
            << kKvc11 << 2 << QStringList{"module|" + kKvc11, "version|" + kKvc11, "visual|" + kKvc11 + "|2"};
        // For an unknown device the signals still go out, but no profile is created and no texts
        // are kept.
        QTest::newRow("unknown device")
            << kNobody << 80 << QStringList{"version|" + kNobody, "visual|" + kNobody + "|80"};
    }
    void holdingReplySignals()
    {
        QFETCH(QString, device);
        QFETCH(int, registers);
        QFETCH(QStringList, events);
        BusLog log;
        dispatch(replyOf(3, device, liveBlock().mid(0, registers), 1));
        QCOMPARE(log.events(), events);
        DeviceProfile none;
        QVERIFY(!ctx.getDeviceProfile(kNobody, none));
        QCOMPARE(parser->getRegs1to80(kNobody), QStringList());
    }

    void shortHoldingReplies()
    {
        // An 82-register reply fills liveTexts2 with 13 texts. Register 1 = 2201 becomes "220.1",
        // registers 51 and 52 stay raw as "51" and "65535", and the last register, 820, becomes
        // "82.0".
        QVector<quint16> regs82 = block(1, 82, {{1, 2201}, {2, 5}, {3, 0}, {51, 51}, {52, 0xFFFF}, {75, 750}});
        regs82[81] = 820;
        dispatch(replyOf(3, kKv31, regs82, 1));
        QCOMPARE(stored(kKv31).runInfo.liveTexts2,
                 (QStringList{"220.1", "0.5", "0.0", "51", "65535", "75.0", "0.0", "0.0", "0.0", "0.0", "0.0", "0.0",
                              "82.0"}));

        // Seven registers give two dotted triples, registers 1..3 and 5..7, skipping register 4.
        // Neither short length keeps any getter texts.
        dispatch(replyOf(3, kKv31, {1, 2, 3, 4, 5, 6, 7}, 1));
        QCOMPARE(stored(kKv31).runInfo.liveTexts, (QStringList{"1.2.3", "5.6.7"}));
        QCOMPARE(parser->getRegs1to80(kKv31), QStringList());
    }

    void mainStatusValues_data()
    {
        QTest::addColumn<quint16>("reg84");
        QTest::addColumn<int>("value");
        // The value is the bit's weight, not 1: 12 = 0b1100 has bit 3 set and gives 8, while 4 =
        // 0b0100 gives 0.
        QTest::newRow("bit 3 of 12") << quint16(12) << 8;
        QTest::newRow("bit 3 of 4") << quint16(4) << 0;
        QTest::newRow("bit 3 of 0xFFFF") << quint16(0xFFFF) << 8;
    }
    void mainStatusValues()
    {
        QFETCH(quint16, reg84);
        QFETCH(int, value);
        dispatch(replyOf(4, kKv31, block(81, 40, {{84, reg84}, {85, 0xFFFF}, {90, 0x1234}}), 81));
        const QList<StatusInfo> status = stored(kKv31).statusTable.status;
        QCOMPARE(status.at(0).value, value);
        QCOMPARE(status.at(1).value, 0x1234); // no bit index: the whole register
        QCOMPARE(status.at(2).value, 0);      // bit 40 of a 16-bit register
        // The test expects 100 for a status the block cannot reach, and onDeviceLost sets every
        // status to 100 as well.
        QCOMPARE(status.at(3).value, 100);    // register 121 is not in the block
        QCOMPARE(status.at(4).value, 100);    // no register number
    }

    void mainStatusReply_data()
    {
        QTest::addColumn<quint16>("reg86");
        QTest::addColumn<QString>("alarms");
        // Register 86 indexes A86's two options: 1 picks fault and raises A86, while 0 and 2 do
        // not. A120 reads register 120 = 1 in every row. A87 is 0 and A80 lies before the block.
        QTest::newRow("fault option") << quint16(1) << "T-A86;T-A120";
        QTest::newRow("normal option") << quint16(0) << "T-A120";
        QTest::newRow("beyond the options") << quint16(2) << "T-A120";
    }
    void mainStatusReply()
    {
        QFETCH(quint16, reg86);
        QFETCH(QString, alarms);
        BusLog log;
        dispatch(replyOf(4, kKv31,
                         block(81, 40,
                               {{81, 0x0101}, {82, 2}, {84, 3}, {86, reg86}, {88, 88}, {90, 9}, {91, 10}, {97, 97},
                                {109, 109}, {117, 17}, {119, 0x0010}, {120, 1}}),
                         81));
        const DeviceProfile p = stored(kKv31);
        // 0x0101 is also shown below as "257" in mainStatus81.
        QCOMPARE(p.statusTable.statusWord81, 0x0101);
        QCOMPARE(p.statusTable.statusWord119, 0x0010);
        QCOMPARE(p.statusTable.statusWord120, 1);
        QCOMPARE(p.liveState.mainStatus84, QString("3"));
        QCOMPARE(p.liveState.mainStatus81, QString("257"));
        QCOMPARE(p.liveState.mainStatus109, QString("109"));
        QCOMPARE(p.liveState.mainStatus82, QString("2"));
        QCOMPARE(p.liveState.mainStatus90, QString("9"));
        QCOMPARE(p.liveState.mainStatus91, QString("10"));
        QCOMPARE(p.liveState.mainStatus117, QString("17"));
        QCOMPARE(p.runInfo.mainStatusTexts, (QStringList{"88", "97"}));
        // The operate event carries register 117's value, 17.
        QCOMPARE(log.events(), (QStringList{"status|" + kKv31 + "|MainStatus", "operate|" + kKv31 + "|17",
                                            "alarm|" + kKv31 + "|MainAlarm|" + alarms}));
        const QStringList texts = parser->getRegs81to120(kKv31);
        QCOMPARE(texts.size(), 40);
        QCOMPARE(texts.at(0), QString("257"));
        QCOMPARE(texts.at(39), QString("1"));
    }

    void mainStatusByModel()
    {
        BusLog log;
        const QVector<quint16> regs = block(81, 40, {{84, 3}, {86, 1}, {88, 88}, {89, 89}});
        dispatch(replyOf(4, kZnd, regs, 81));
        // For ZND the test expects no alarm event, operate "0" because register 117 is 0, and no
        // main status texts.
        QCOMPARE(log.events(), (QStringList{"status|" + kZnd + "|MainStatus", "operate|" + kZnd + "|0"}));
        QCOMPARE(stored(kZnd).runInfo.mainStatusTexts, QStringList());

        dispatch(replyOf(4, kKvc11, regs, 81));
        QStringList texts;
        for (int p = 0; p < 40; ++p)
            texts << QString::number(regs.at(p));
        // KVC11 zeroes these positions, so register 84 (index 3) and register 89 (index 8) read
        // "0" although set.
        for (int p : {3, 5, 8, 13, 17, 19, 21, 22, 23, 27, 29, 30, 31, 34, 38, 39})
            texts[p] = QStringLiteral("0");
        QCOMPARE(parser->getRegs81to120(kKvc11), texts);
        QCOMPARE(texts.at(3), QString("0")); // register 84 holds 3
        QCOMPARE(texts.at(8), QString("0")); // register 89

        dispatch(replyOf(4, kAuto, regs, 81));
        // The Auto model keeps no main status texts.
        QVERIFY(parser->getRegs81to120(kAuto).isEmpty());
    }

    void unitStatusOfTwelveUnits()
    {
        BusLog log;
        // Units 1, 3 and 11 report present; the block holds ten units.
        dispatch(replyOf(4, kKv31,
                         block(121, 120,
                               {{121, 1}, {122, 0}, {123, 5}, {145, 1}, {146, 0x0200}, {134, 9}, {129, 129},
                                {130, 130}}),
                         121));
        const DeviceProfile p = stored(kKv31);
        const QList<UnitStatus> units = p.statusTable.unitStatus;
        QCOMPARE(p.statusTable.presentUnits, (QStringList{"1", "3"}));
        QVERIFY(units.at(0).online && units.at(0).thirdWordSet);
        QVERIFY(!units.at(1).online && !units.at(1).thirdWordSet);
        QVERIFY(units.at(2).online);
        QCOMPARE(units.at(0).bits.at(0).value, 0);
        QCOMPARE(units.at(1).bits.at(0).value, 9);
        QCOMPARE(units.at(2).bits.at(0).value, 0x0200);
        for (int i = 3; i < 10; ++i)
            QVERIFY(!units.at(i).online);
        // The eleventh and twelfth unit are not in this block.
        QVERIFY(units.at(10).online && units.at(11).online);
        QCOMPARE(units.at(10).bits.at(0).value, 7);
        QCOMPARE(log.events(), QStringList{"status|" + kKv31 + "|UnitStatus"});

        // Only some positions keep their values: registers 122, 130, 134, 145 and 146 read back as
        // "0" although 130, 134, 145 and 146 are set.
        QStringList texts = zeros(120);
        texts[0] = "1";
        texts[2] = "5";
        texts[8] = "129";
        QCOMPARE(parser->getRegs121to240(kKv31), texts);
    }

    void unitAlarmsAndOnlineWords()
    {
        BusLog log;
        // The last main status said: units 1 and 16 by register 120, unit 21
        // by bit 4 of register 119.
        dispatch(replyOf(4, kZnx, block(81, 40, {{119, 0x0010}, {120, 0x8001}}), 81));
        log.clear();
        dispatch(replyOf(4, kZnx, block(121, 120, {{121, 1}, {133, 1}, {134, 2}}), 121));
        const DeviceProfile p = stored(kZnx);
        QCOMPARE(p.statusTable.presentUnits, (QStringList{"1", "16", "21"}));
        QVERIFY(p.statusTable.unitStatus.at(0).online);
        QVERIFY(!p.statusTable.unitStatus.at(1).online); // register 133 says present, the word says not
        QVERIFY(!p.statusTable.unitStatus.at(10).online);
        QCOMPARE(log.events(), QStringList{"status|" + kZnx + "|UnitStatus"});
        QCOMPARE(parser->getRegs121to240(kZnx).size(), 120);

        // A model that announces its unit alarms.
        dispatch(replyOf(4, kKvc11, block(121, 120, {{134, 2}, {146, 1}}), 121));
        // Units 11 and 12 lie beyond the block and keep their set bits.
        QCOMPARE(log.events().last(), "alarm|" + kKvc11 + "|UnitAlarm|2#T-B;3#T-B;11#T-B;12#T-B");
    }

    void unitStatusAt3071()
    {
        // Only two units here, each with its bit at 122 or 134. Unit 2 gains two shifted bits on
        // register 3075.
        DeviceProfile p = fixtureProfile(kZnx, 2);
        UnitStatusBit shiftedBit;
        shiftedBit.name = QStringLiteral("B");
        shiftedBit.registerIndex = QStringLiteral("3075");
        shiftedBit.bitVal = QStringLiteral("15");
        shiftedBit.bitMoveDirection = QStringLiteral("MoveRight");
        shiftedBit.bitMoveNum = QStringLiteral("4");
        UnitStatusBit hugeShift = shiftedBit;
        hugeShift.bitMoveDirection = QStringLiteral("MoveLeft");
        hugeShift.bitMoveNum = QStringLiteral("99");
        p.statusTable.unitStatus[1].bits << shiftedBit << hugeShift;
        p.statusTable.presentUnits = QStringList{"2"};
        ctx.setDeviceProfile(kZnx, p);

        BusLog log;
        // Register 3075 = 0x00A5. The test expects 10 for the right shift by 4 (0xA5 >> 4 = 0xA)
        // and 0 for a left shift of 99, past the word's width.
        dispatch(replyOf(4, kZnx, block(3071, 120, {{3075, 0x00A5}, {3090, 1}}), 3071));
        const DeviceProfile after = stored(kZnx);
        const QList<UnitStatusBit> bits = after.statusTable.unitStatus.at(1).bits;
        QCOMPARE(bits.at(0).value, 7); // no bit mask: kept
        QCOMPARE(bits.at(1).value, 10);
        QCOMPARE(bits.at(2).value, 0);
        QCOMPARE(after.statusTable.presentUnits, QStringList{"2"});
        QVERIFY(after.statusTable.unitStatus.at(0).online);
        QCOMPARE(log.events(), (QStringList{"status|" + kZnx + "|UnitStatus",
                                            "alarm|" + kZnx + "|UnitAlarm|1#T-B;2#T-B;2#T-B"}));
        // A block at 3071 leaves presentUnits as they were and keeps no getter texts.
        QCOMPARE(parser->getRegs121to240(kZnx), QStringList());

        log.clear();
        // ZND emits only the status event, with no unit alarm.
        dispatch(replyOf(4, kZnd, block(3071, 120), 3071));
        QCOMPARE(log.events(), QStringList{"status|" + kZnd + "|UnitStatus"});
    }

    void alarmBits_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QVector<quint16>>("regs");
        QTest::addColumn<QList<QPair<int, int>>>("expected"); // (unit, event)
        // A function-66 reply holds a record count, then records of four words. In each record's
        // first word, bits 0..4 give the unit and bits 7..15 the event: 0x0183 is unit 3, event 3.
        QTest::newRow("two records")
            << kZnd << QVector<quint16>{2, 0x0183, 1, 2, 3, 0x0000, 0, 0, 0}
            << QList<QPair<int, int>>{{3, 3}, {0, 0}};
        QTest::newRow("count 0") << kZnd << QVector<quint16>{0, 0x0183, 0, 0, 0} << QList<QPair<int, int>>{};
        // 0xFF9F gives unit 31 (bits 0..4 all set) and event 511 (bits 7..15), which lies past the
        // four texts.
        QTest::newRow("event beyond the texts")
            << kZnd << QVector<quint16>{1, 0xFF9F, 0, 0, 0} << QList<QPair<int, int>>{{31, 511}};
        // The count says 9, but decoding stops where the data ends. The second record is present
        // only as its first word 0x0082 (unit 2, event 1) and still counts.
        QTest::newRow("count beyond the records")
            << kZnd << QVector<quint16>{9, 0x0101, 0, 0, 0, 0x0082} << QList<QPair<int, int>>{{1, 2}, {2, 1}};
        QTest::newRow("texts of the small model")
            << kKvc11 << QVector<quint16>{1, 0x0181, 0, 0, 0} << QList<QPair<int, int>>{{1, 3}};
        QTest::newRow("device not in the map")
            << kNobody << QVector<quint16>{1, 0x0002, 0, 0, 0} << QList<QPair<int, int>>{{2, 0}};
    }
    void alarmBits()
    {
        QFETCH(QString, device);
        QFETCH(QVector<quint16>, regs);
        using Pairs = QList<QPair<int, int>>;
        QFETCH(Pairs, expected);
        const QStringList events = device == kKvc11 ? ctx.deviceInfoMgr()->getKV11HistoryTexts()
                                                    : ctx.deviceInfoMgr()->getHistoryTexts();
        QStringList texts;
        for (const auto& e : expected) {
            // An event number past the text list is shown as a single space.
            const QString event = e.second < events.size() ? dictText(events.at(e.second)) : QStringLiteral(" ");
            // Unit 0 gets no "unit#" prefix.
            texts << (e.first == 0 ? event : QStringLiteral("%1#%2").arg(e.first).arg(event));
        }
        BusLog log;
        dispatch(replyOf(66, device, regs, 0));
        QCOMPARE(log.events(), QStringList{"alarm|" + device + "|MainAlarm|" + texts.join(";")});
        if (!events.isEmpty() && device == kZnd && expected.size() == 2 && expected.at(0).second == 3)
            QCOMPARE(texts, (QStringList{"3#T-E3", "T-E0"})); // unit 0: the cabinet, no unit number
    }

    void moduleBlock2000()
    {
        BusLog log;
        dispatch(replyOf(109, kZnx,
                         block(2000, 73,
                               {{2000, 1}, {2001, 2301}, {2007, 4321}, {2013, 0xFFFF}, {2014, 500}, {2023, 5},
                                {2029, 7}, {2052, 52}, {2072, 72}}),
                         2000));
        // The stored texts run from register 2001 to 2052, at index register - 2001, each scaled:
        // 2301 × 0.1 = "230.1" and 4321 × 0.01 = "43.21". 0xFFFF at 2013 is stored as "0" while
        // the raw getter text is "65535".
        const QStringList module = stored(kZnx).statusTable.moduleRegs2000;
        QCOMPARE(module.size(), 52);
        QCOMPARE(module.at(0), QString("230.1"));
        QCOMPARE(module.at(6), QString("43.21"));
        QCOMPARE(module.at(12), QString("0"));
        QCOMPARE(module.at(13), QString("50.0"));
        QCOMPARE(module.at(22), QString("0.5"));
        QCOMPARE(module.at(28), QString("0.07"));
        QCOMPARE(module.at(51), QString("5.2"));
        const QStringList texts = parser->getRegs2000to2072(kZnx);
        QCOMPARE(texts.size(), 73);
        QCOMPARE(texts.at(13), QString("65535"));
        QCOMPARE(texts.at(72), QString("72"));
        QCOMPARE(log.events(), QStringList{"module|" + kZnx});
    }

    void moduleBlock2073()
    {
        BusLog log;
        dispatch(replyOf(109, kZnx,
                         block(2073, 80, {{2073, 3}, {2074, 4}, {2097, 971}, {2104, 1}, {2145, 45}, {2152, 52}}),
                         2073));
        // Eighteen texts: registers 2073 and 2074 raw, 2097..2104 scaled by 0.1 (971 → "97.1") and
        // 2145..2152 raw.
        QCOMPARE(stored(kZnx).statusTable.moduleRegs2073,
                 (QStringList{"3", "4", "97.1", "0.0", "0.0", "0.0", "0.0", "0.0", "0.0", "0.1", "45", "0", "0", "0",
                              "0", "0", "0", "52"}));
        const QStringList texts = parser->getRegs2073to2152(kZnx);
        QCOMPARE(texts.size(), 80);
        QCOMPARE(texts.at(79), QString("52"));
        QCOMPARE(log.events(), QStringList{"module|" + kZnx});
    }

    void removeDeviceForgetsEveryBlock()
    {
        dispatch(replyOf(3, kKv31, liveBlock(), 1));
        dispatch(replyOf(4, kKv31, block(81, 40, {{81, 1}}), 81));
        dispatch(replyOf(4, kKv31, block(121, 120, {{121, 1}}), 121));
        dispatch(replyOf(109, kKv31, block(2000, 73, {{2000, 1}}), 2000));
        dispatch(replyOf(109, kKv31, block(2073, 80, {{2073, 1}}), 2073));
        dispatch(replyOf(3, kKvc11, liveBlock(), 1));
        QVERIFY(!parser->getRegs1to80(kKv31).isEmpty());
        QVERIFY(!parser->getRegs2000to2072(kKv31).isEmpty());
        QCOMPARE(parser->getRegs2073to2152(kKv31).first(), QString("1"));
        QVERIFY(!parser->getRegs81to120(kKv31).isEmpty());
        QVERIFY(!parser->getRegs121to240(kKv31).isEmpty());

        // All five blocks of the device are dropped while KVC11 keeps its own. Removing kNobody
        // must do nothing.
        parser->removeDevice(kKv31);
        allGettersEmpty(kKv31);
        QCOMPARE(parser->getRegs1to80(kKvc11).size(), 80);
        parser->removeDevice(kNobody);
    }

    void storedBlocks()
    {
        BusLog log;
        // Each block is one register short, and the last call names a device that has no profile.
        // None of these decode or emit anything.
        parser->decodeLiveDataRegs(liveBlock().mid(0, 79), kKv31);
        parser->decodeMainStatusRegs(block(81, 39), kKv31);
        parser->decodeUnitStatusRegs(block(121, 119), kKv31);
        parser->decodeModuleRegs2000(block(2000, 72), kKv31);
        parser->decodeModuleRegs2073(block(2073, 79), kKv31);
        parser->decodeLiveDataRegs(liveBlock(), kNobody);
        QCOMPARE(log.events(), QStringList());
        allGettersEmpty(kKv31);

        parser->decodeLiveDataRegs(liveBlock(), kKv31);
        // A direct call gives one version event, where a dispatched live reply gives two.
        QCOMPARE(log.events(), (QStringList{"version|" + kKv31, "visual|" + kKv31 + "|80"}));
        QCOMPARE(parser->getRegs1to80(kKv31).at(0), QString("2301"));
        QCOMPARE(stored(kKv31).runInfo.upsVersion, QString("2.10.7"));
        log.clear();
        parser->decodeUnitStatusRegs(block(121, 120, {{121, 1}}), kKv31);
        QCOMPARE(stored(kKv31).statusTable.presentUnits, QStringList{"1"});
        parser->decodeModuleRegs2000(block(2000, 73, {{2001, 10}}), kKv31);
        QCOMPARE(stored(kKv31).statusTable.moduleRegs2000.first(), QString("1.0"));
        parser->decodeModuleRegs2073(block(2073, 80, {{2073, 9}}), kKv31);
        QCOMPARE(stored(kKv31).statusTable.moduleRegs2073.first(), QString("9"));
    }

    void deviceLostEmptiesTheShownState()
    {
        dispatch(replyOf(3, kKvc11, liveBlock(), 1));
        dispatch(replyOf(4, kKvc11, block(81, 40, {{84, 12}, {90, 3}, {117, 4}}), 81));
        dispatch(replyOf(4, kKvc11, block(121, 120, {{121, 1}, {123, 1}, {122, 2}}), 121));
        dispatch(replyOf(109, kKvc11, block(2000, 73, {{2001, 10}}), 2000));
        dispatch(replyOf(109, kKvc11, block(2073, 80, {{2073, 9}}), 2073));
        const QStringList unitTexts = parser->getRegs121to240(kKvc11);

        BusLog log;
        // Everything shown for the device is reset: statuses become 100, units go offline with
        // bits 0, the version becomes "0.0.0" and the values "0".
        parser->onDeviceLost(kKvc11);
        const DeviceProfile p = stored(kKvc11);
        for (const StatusInfo& s : p.statusTable.status)
            QCOMPARE(s.value, 100);
        QCOMPARE(p.statusTable.presentUnits, QStringList());
        for (const UnitStatus& unit : p.statusTable.unitStatus) {
            QVERIFY(!unit.online && !unit.thirdWordSet);
            QCOMPARE(unit.bits.at(0).value, 0);
        }
        QCOMPARE(p.runInfo.upsVersion, QString("0.0.0"));
        QCOMPARE(p.runInfo.byPass.groups.at(0).items.at(0).value, QString("0"));
        QCOMPARE(p.liveState.liveValue1, QString("0"));
        QCOMPARE(p.liveState.mainStatus117, QString("0"));
        QCOMPARE(p.statusTable.statusWord120, 0);
        QCOMPARE(p.statusTable.moduleRegs2000.first(), QString("0.0"));
        QCOMPARE(p.statusTable.moduleRegs2073.first(), QString("0"));

        // No made-up register texts: the zero-fed blocks are forgotten.
        QCOMPARE(parser->getRegs1to80(kKvc11), QStringList());
        QCOMPARE(parser->getRegs81to120(kKvc11), QStringList());
        QCOMPARE(parser->getRegs2000to2072(kKvc11), QStringList());
        QCOMPARE(parser->getRegs2073to2152(kKvc11), zeros(80));
        QCOMPARE(parser->getRegs121to240(kKvc11), unitTexts);

        const QStringList events = log.events();
        // The lost device is expected to report a main status, operate "0" and an empty main alarm
        // first, and to end with a clear, then main and unit status.
        QCOMPARE(events.mid(0, 3), (QStringList{"status|" + kKvc11 + "|MainStatus", "operate|" + kKvc11 + "|0",
                                                "alarm|" + kKvc11 + "|MainAlarm|"}));
        QCOMPARE(events.mid(events.size() - 3), (QStringList{"alarm|" + kKvc11 + "|Clear|",
                                                             "status|" + kKvc11 + "|MainStatus",
                                                             "status|" + kKvc11 + "|UnitStatus"}));
        QVERIFY(events.contains("visual|" + kKvc11 + "|80"));
        // Two module events, one for each module block reset.
        QCOMPARE(events.count("module|" + kKvc11), 2);
    }

    void deviceLostOfAnUnknownDevice()
    {
        BusLog log;
        parser->onDeviceLost(kNobody);
        // Even a device with no profile gets the clear and both status events.
        QCOMPARE(log.events(), (QStringList{"alarm|" + kNobody + "|Clear|", "status|" + kNobody + "|MainStatus",
                                            "status|" + kNobody + "|UnitStatus"}));
        allGettersEmpty(kNobody);
    }

    // The workbook worker calls the entry points from its own thread; they
    // run in the decoder's thread, in the order of the calls.
    void storedBlocksFromAnotherThreadRunInTheDecodersThread()
    {
        BusLog log;
        QVector<quint16> first = liveBlock();
        QVector<quint16> second = liveBlock();
        second[0] = 4321;
        std::atomic<int> reads{0};
        // Four entry points in order, then reads of the memory while the main thread also reads.
        std::thread worker([&] {
            parser->decodeLiveDataRegs(first, kKv31);
            parser->decodeMainStatusRegs(block(81, 40, {{117, 5}}), kKv31);
            parser->decodeLiveDataRegs(second, kKv31);
            parser->onDeviceLost(kNobody);
            for (int i = 0; i < 100; ++i)
                reads += parser->getRegs1to80(kKv31).size() + parser->getRegs2073to2152(kKv31).size();
        });
        // Read the memory while the worker posts and reads.
        for (int i = 0; i < 100; ++i)
            parser->getRegs1to80(kKv31);
        worker.join();
        // Nothing is logged before this thread handles its events, so the worker's calls were
        // queued rather than run in the worker.
        QCOMPARE(log.events(), QStringList());

        QCoreApplication::processEvents();
        const QStringList events = log.events();
        QVERIFY(events.size() > 6);
        // Index 1 is the first live block's visual event. The main status comes next, with operate
        // carrying register 117 = 5.
        QCOMPARE(events.at(0), "version|" + kKv31);
        QCOMPARE(events.at(2), "status|" + kKv31 + "|MainStatus");
        QCOMPARE(events.at(3), "operate|" + kKv31 + "|5");
        QCOMPARE(events.last(), "status|" + kNobody + "|UnitStatus");
        for (QThread* thread : log.threads())
            QCOMPARE(thread, QThread::currentThread());
        // The second live block, queued after the first, is the one left in memory.
        QCOMPARE(parser->getRegs1to80(kKv31).first(), QString("4321"));
        QVERIFY(reads > 0);
    }
};

// A QCoreApplication exists for the run, which the queued calls need when processEvents is run.
QTEST_GUILESS_MAIN(TestModbusDataParser)
#include "tst_modbusdataparser.moc"
