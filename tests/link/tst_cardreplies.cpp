// The card's answers of every decoded kind, from the card simulator through
// the card link to the card reply decoder: what ends in the device's
// profile and on the bus matches what the card served.

#include "cardlinksupport.h"
#include "tests/decode/cardreplysupport.h"

#include <QtTest>

#include <functional>

using namespace EXmlParser;
using Build = std::function<IModbusTaskMgr::Task(const IModbusTaskMgr&)>;

namespace {

// The device name that every test in this file registers and asks for. addCardDevice links it to
// kCardId, which comes from the included support headers.
const QString kDevice = QStringLiteral("SNMP(Auto)_card1");

// A card device with a description on the card's ids.
void addCardDevice()
{
    // The device is registered first so that profileOf has a profile to return. The local copy p
    // is filled here and only takes effect when setDeviceProfile stores it at the end.
    CardLinkFixture::addDevice(kDevice, QString(), kCardId);
    DeviceProfile p = CardLinkFixture::profileOf(kDevice);
    // These are two measured items in the bypass section and one in the output section. dataGroups
    // reads 10010 and 10034 back through measured(), and homeValues expects liveValue1 and
    // liveValue25 to hold the values served for the same ids.
    p.runInfo.byPass.groups << VisualDataGroup{QStringLiteral("bypass"), {cardMeasurement("10010"), cardMeasurement("10012")}};
    p.runInfo.output.groups << VisualDataGroup{QStringLiteral("out"), {cardMeasurement("10034")}};
    // homeValues looks these status rows up by register index through statusValue, so it does not
    // depend on their order.
    for (const char* reg : {"81", "109", "111", "117"}) {
        StatusInfo s;
        s.registerIndex = QString::fromLatin1(reg);
        p.statusTable.status << s;
    }
    // Adds four units with three bits each, using ids 3071+4i, 3072+4i and 125+i. For example,
    // unit i = 1 gets 3075, 3076 and 126. homeValues reads unit 0's bits by position: 0 is 3071, 1
    // is 3072 and 2 is 125.
    for (int i = 0; i < 4; ++i) {
        UnitStatus unit;
        unit.bits << cardUnitBit(QString::number(3071 + 4 * i), "1") << cardUnitBit(QString::number(3072 + 4 * i), "8")
                  << cardUnitBit(QString::number(125 + i), "1");
        p.statusTable.unitStatus << unit;
    }
    // The tests rely on these positions: upsSettings.at(1) is 10022 and ratedSettings.at(1) is
    // 10012. settingValues checks at(0) of each list, of the battery group and of the code group.
    DeviceSettingTable& t = p.settingTable;
    t.upsSettings << cardSetting("20061,20062,20063,20064,20065") << cardSetting("10022");
    t.systemSettings << cardSetting("20066,20067,20068,20069,20070,20071,20072,20073");
    t.ratedSettings << cardSetting("20029") << cardSetting("10012");
    t.batteryGroups << BatteryGroup{QStringLiteral("lead"), {cardSetting("20017", "0.01")}};
    t.systemCodeGroups << CodeGroup{QStringLiteral("code 0"), {cardCodeBit("20033", "2", "MoveRight", "1")}};
    // init() calls this before every test function and data row, so each test starts from this
    // description.
    AppContext::instance().setDeviceProfile(kDevice, p);
}

QString measured(const DeviceProfile& p, const QString& reg)
{
    for (const VisualDataSection* s : {&p.runInfo.byPass, &p.runInfo.output})
        for (const VisualDataGroup& g : s->groups)
            for (const RegisterValueInfo& item : g.items)
                if (item.registerIndex == reg)
                    return item.value;
    return QString();
}

// Returns -1 when no status row has the register, which keeps it apart from the values the tests
// expect.
int statusValue(const DeviceProfile& p, const QString& reg)
{
    for (const StatusInfo& s : p.statusTable.status)
        if (s.registerIndex == reg)
            return s.value;
    return -1;
}

} // namespace

// Each test starts its own CardLinkFixture with simulator options and posts one or more requests
// for kDevice through the link. It waits on a CardBusLog for the expected count of bus events. It
// then compares the stored profile and the logged events with what the simulator serves.
class TestCardReplies : public QObject
{
    Q_OBJECT

    // Posts one request of the card device and waits until the log holds
    // `events` entries.
    static bool ask(CardLinkFixture& f, const CardBusLog& log, const Build& build, int events = 1)
    {
        // The count starts from the log's size before posting. A log that already holds events
        // from an earlier ask in the same test therefore waits for `events` new ones.
        const int before = log.events.size();
        f.link().addTask(f.request(kDevice, build), false);
        // Returns false if the events have not arrived after 5000 ms. Callers wrap the call in
        // QVERIFY, so a missing reply fails the test instead of comparing an old profile.
        return CardLinkFixture::waitFor([&] { return log.events.size() >= before + events; }, 5000);
    }

    // The simulator's value of an id, as served.
    static double served(CardLinkFixture& f, int id)
    {
        // Asks the simulator directly, without the link. The number is the second space-separated
        // word of the answer: an answer of the form "x 220.5" gives 220.5, and a missing or
        // non-numeric word gives 0.
        const QString answer = f.sim().command(QStringLiteral("get %1").arg(id));
        return answer.section(QLatin1Char(' '), 1, 1).toDouble();
    }

private slots:
    void init() { addCardDevice(); }

    // Rows vary the model, the long or short home index request and the units expected online. The
    // "sorts first" row adds a fault option but keeps the same expectations as the plain ZNX row.
    void homeValues_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("longList");
        QTest::addColumn<QStringList>("online");
        QTest::addColumn<QString>("model");
        QTest::newRow("ZNX, long list") << QStringList{"--model", "ZNX"} << true << QStringList{"1", "2", "3"}
                                        << "ZNX(10-600KVA)";
        QTest::newRow("ZNX, a member that sorts first")
            << QStringList{"--model", "ZNX", "--fault", "extra@home"} << true << QStringList{"1", "2", "3"}
            << "ZNX(10-600KVA)";
        QTest::newRow("ZND, long list") << QStringList{"--model", "ZND"} << true << QStringList{"1", "2", "3", "4"}
                                        << "ZND33(60-1000kVA)";
        QTest::newRow("KVX31, short list") << QStringList{"--model", "KVX31"} << false << QStringList{"1"}
                                           << "KVX31/11(6-20kVA)";
    }
    void homeValues()
    {
        QFETCH(QStringList, options);
        QFETCH(bool, longList);
        QFETCH(QStringList, online);
        QFETCH(QString, model);
        CardLinkFixture f;
        // Every row also starts the simulator with two alarms. The check on status register 111
        // expects that status to read 1.
        QVERIFY(f.start(options + QStringList{"--alarms", "2"}));
        CardBusLog log;
        // The home index reply produces four bus events (main status, unit status, operate and
        // code), so ask waits for all four before the profile is read.
        QVERIFY(ask(f, log, [&](const IModbusTaskMgr& b) {
            return longList ? b.createHomeIndexTask() : b.createHomeIndexShortTask();
        }, 4));
        const DeviceProfile p = CardLinkFixture::profileOf(kDevice);

        // Live values are compared as numbers with the served value, not as text, so the reply's
        // number formatting does not matter.
        QCOMPARE(p.liveState.liveValue1.toDouble(), served(f, 10010));
        QCOMPARE(p.liveState.liveValue25.toDouble(), served(f, 10034));
        QCOMPARE(p.liveState.mainStatus81, QStringLiteral("1"));
        QCOMPARE(p.liveState.mainStatus117, QStringLiteral("32777"));
        // Only the low three bits of the value served for 10070 form the run mode. For example, a
        // served 13 (binary 1101) gives 5.
        QCOMPARE(p.runInfo.runMode, int(served(f, 10070)) & 7);
        QCOMPARE(statusValue(p, "81"), 1);
        QCOMPARE(statusValue(p, "109"), 2);
        QCOMPARE(statusValue(p, "111"), 1); // the bypass fan alarm
        QCOMPARE(p.statusTable.statusWord120, int(served(f, 10006)));
        QCOMPARE(p.baseInfo.serialNumber, model);
        QCOMPARE(p.statusTable.presentUnits, online);
        const QList<UnitStatusBit>& bits = p.statusTable.unitStatus.at(0).bits;
        // With the long list, bits 0 and 1 are expected to be decoded and bit 2 to read 99. With
        // the short list it is the other way round: bit 0 reads 99 and bit 2 (register 125) is
        // decoded.
        if (longList) {
            QCOMPARE(bits.at(0).value, 1); // inserted
            QCOMPARE(bits.at(1).value, 8); // fan fault
            QCOMPARE(bits.at(2).value, 99);
        } else {
            QCOMPARE(bits.at(0).value, 99);
            QCOMPARE(bits.at(2).value, 1); // unit 1 fan fault flag, register 125
        }
        // The events must arrive in exactly this order. The last one carries the value served for
        // 10069, formatted by QString::arg from a double.
        QCOMPARE(log.events, (QStringList{"status|" + kDevice + "|MainStatus", "status|" + kDevice + "|UnitStatus",
                                          "operate|" + kDevice + "|32777",
                                          QStringLiteral("code|%1|%2").arg(kDevice).arg(served(f, 10069))}));
    }

    void dataGroups_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("values");
        QTest::addColumn<bool>("rated");
        // "values" is the count carried in each visual event. "rated" tells whether
        // ratedSettings.at(1) should have moved away from kOldValue.
        QTest::newRow("ZNX") << "ZNX" << 55 << false;
        QTest::newRow("ZNX, a member that sorts first") << "ZNX" << 55 << false;
        QTest::newRow("QLC1") << "QLC1" << 25 << true;
        QTest::newRow("QLC3") << "QLC3" << 55 << false;
    }
    void dataGroups()
    {
        QFETCH(QString, model);
        QFETCH(int, values);
        QFETCH(bool, rated);
        QStringList options{"--model", model};
        // The data tag alone adds the fault option, so the two ZNX rows differ only in it.
        if (QString::fromLatin1(QTest::currentDataTag()).contains("sorts first"))
            options << "--fault" << "extra@5";
        CardLinkFixture f;
        QVERIFY(f.start(options));
        CardBusLog log;
        // The request depends on the model: the single-phase one for QLC1, the three-phase one for
        // QLC3 and the six-group one otherwise. Each is expected to produce two visual events.
        QVERIFY(ask(f, log, [&](const IModbusTaskMgr& b) {
            return model == "QLC1" ? b.createUpsSinglePhaseParaTask()
                                   : model == "QLC3" ? b.createUpsThreePhaseParaTask() : b.createUpsParaTask();
        }, 2));
        const DeviceProfile p = CardLinkFixture::profileOf(kDevice);
        QCOMPARE(measured(p, "10010").toDouble(), served(f, 10010));
        QCOMPARE(measured(p, "10034").toDouble(), served(f, 10034));
        QCOMPARE(p.liveState.liveValue1, measured(p, "10010"));
        QCOMPARE(p.settingTable.upsSettings.at(1).value.toDouble(), served(f, 10022));
        // Only the QLC1 row expects its reply to overwrite register 10012 in ratedSettings from
        // kOldValue.
        QCOMPARE(p.settingTable.ratedSettings.at(1).value != kOldValue, rated);
        const QString visual = QStringLiteral("visual|%1|%2").arg(kDevice).arg(values);
        QCOMPARE(log.events, (QStringList{visual, visual}));
        // The first word put on the bus is the served 10010 times ten, rounded. For example,
        // 220.46 gives qRound(2204.6) = 2205.
        QCOMPARE(int(log.lastWords.at(0)), qRound(served(f, 10010) * 10));
    }

    // The settings as the card keeps them, again after an edit.
    void settingValues()
    {
        CardLinkFixture f;
        QVERIFY(f.start());
        CardBusLog log;
        // The setting index reply produces two events, the rated event and the settings event, in
        // that order.
        QVERIFY(ask(f, log, [](const IModbusTaskMgr& b) { return b.createSettingIndexTask(); }, 2));
        DeviceProfile p = CardLinkFixture::profileOf(kDevice);
        // Text settings keep the trailing blanks the card serves, so the comparison includes them.
        QCOMPARE(p.settingTable.upsSettings.at(0).value, QStringLiteral("ZNX       "));
        QCOMPARE(p.settingTable.systemSettings.at(0).value, QStringLiteral("UPS SIMULATOR   "));
        QCOMPARE(p.settingTable.ratedSettings.at(0).value, QStringLiteral("220"));
        QCOMPARE(p.settingTable.batteryGroups.at(0).items.at(0).value, QStringLiteral("2.25"));
        QCOMPARE(p.settingTable.systemCodeGroups.at(0).items.at(0).registerVal, QStringLiteral("2"));
        QCOMPARE(p.liveState.setting327, QStringLiteral("220"));
        QCOMPARE(log.events, (QStringList{"rated|" + kDevice + "|220,220,0,25", "settings|" + kDevice}));

        // Sets 20031 to 230 and 20033 to 1. On the re-read, setting327 is expected to read 230,
        // and the code item on 20033 is expected to read "0" where it read "2" before the edit.
        const QMap<QString, QString> edit{{"20031", "230"}, {"20033", "1"}};
        f.link().addTask(f.request(kDevice, [&](const IModbusTaskMgr& b) { return b.createUpsEditTask(edit); }), false);
        // The edit is awaited through the simulator's own "edit" log rather than through ask. Its
        // first line must report ok before the settings are read again.
        QVERIFY(CardLinkFixture::waitFor([&] { return !f.sim().logLines("edit").isEmpty(); }, 5000));
        QVERIFY(f.sim().logLines("edit").first().value("ok").toBool());
        // Cleared so that the next ask, and first() below, see only the events of the re-read.
        log.events.clear();
        QVERIFY(ask(f, log, [](const IModbusTaskMgr& b) { return b.createSettingIndexTask(); }, 2));
        p = CardLinkFixture::profileOf(kDevice);
        QCOMPARE(p.liveState.setting327, QStringLiteral("230"));
        QCOMPARE(p.settingTable.systemCodeGroups.at(0).items.at(0).registerVal, QStringLiteral("0"));
        // The second number of the rated event follows the edited 20031 value.
        QCOMPARE(log.events.first(), "rated|" + kDevice + "|220,230,0,25");
    }

    void moduleData()
    {
        CardLinkFixture f;
        QVERIFY(f.start());
        CardBusLog log;
        QVERIFY(ask(f, log, [](const IModbusTaskMgr& b) { return b.createUpsModuleTask(1); }));
        const QStringList list = CardLinkFixture::profileOf(kDevice).statusTable.moduleRegs2000;
        // The module reply is kept as a flat positional list of 64 text entries. The first is a
        // value with one decimal place.
        QCOMPARE(list.size(), 64);
        QCOMPARE(list.first(), QStringLiteral("220.0"));
        QCOMPARE(list.at(62), QStringLiteral("3.1.5")); // rectifier firmware
        QCOMPARE(list.at(63), QStringLiteral("3.1.7")); // inverter firmware
        QCOMPARE(log.events, QStringList{"module|" + kDevice});
    }

    // Each row may send a control command to the simulator before the request. "texts" are the
    // four live-state fields in the order compared below. An empty text means the field stays
    // empty, as for QLC1, whose request does not ask for 10056.
    void flowStates_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("pin"); // a control command before the request
        QTest::addColumn<QStringList>("texts"); // texts 4, 5, 6, 7
        QTest::newRow("QLC1 on the inverter") << "QLC1" << "" << QStringList{"1", "2", "", "2"};
        QTest::newRow("QLC1 on the bypass") << "QLC1" << "set 10000 1" << QStringList{"2", "2", "", "2"};
        QTest::newRow("QLC1 rectifier off") << "QLC1" << "set 1002 0" << QStringList{"1", "0", "", "4"};
        QTest::newRow("QLC3 on the inverter") << "QLC3" << "" << QStringList{"1", "2", "0", "2"};
        QTest::newRow("QLC3 bypass out of range") << "QLC3" << "set 10056 1" << QStringList{"1", "2", "2", "2"};
    }
    void flowStates()
    {
        QFETCH(QString, model);
        QFETCH(QString, pin);
        QFETCH(QStringList, texts);
        CardLinkFixture f;
        QVERIFY(f.start({"--model", model}));
        // The simulator must accept the command, answering with "ok", before the request is sent.
        if (!pin.isEmpty())
            QVERIFY(f.sim().command(pin).startsWith("ok"));
        CardBusLog log;
        QVERIFY(ask(f, log, [&](const IModbusTaskMgr& b) {
            return model == "QLC1" ? b.createHomeSinglePhaseTask() : b.createHomeThreePhaseTask();
        }));
        const DeviceLiveState s = CardLinkFixture::profileOf(kDevice).liveState;
        QCOMPARE((QStringList{s.mainStatus81, s.mainStatus109, s.cardStatus10056, s.mainStatus82}), texts);
        QCOMPARE(log.events, QStringList{"flow|" + kDevice});
    }

    void currentAlarms()
    {
        CardLinkFixture f;
        QVERIFY(f.start({"--alarms", "3"}));
        CardBusLog log;
        QVERIFY(ask(f, log, [](const IModbusTaskMgr& b) { return b.createCurAlarmPollTask(); }));
        // The poll produces one event whose alarm names are joined by semicolons, in the order the
        // card lists them.
        QCOMPARE(log.events, QStringList{"alarm|" + kDevice + "|MainAlarm|" +
                                         QString::fromUtf8("旁路风扇故障;模块1风扇故障;失去N+X冗余")});
        QVERIFY(ask(f, log, [](const IModbusTaskMgr& b) { return b.createCurAlarmTask(); }));
        // The full alarm request reports the count of three alarms from the --alarms option.
        QCOMPARE(log.events.last(), "curalarm|" + kDevice + "|3");
        // Checks the first three columns and the last column of the second row.
        QCOMPARE(log.lastRows.at(1).mid(0, 3), (QStringList{"2", "UPS", QString::fromUtf8("模块1风扇故障")}));
        QCOMPARE(log.lastRows.at(1).last(), QStringLiteral("3")); // a warning
    }

    // The first page opens a query; the next page goes back with its "info".
    void recordPages()
    {
        CardLinkFixture f;
        QVERIFY(f.start());
        CardBusLog log;
        QVERIFY(ask(f, log, [](const IModbusTaskMgr& b) { return b.createDataIndexTask(QString(), QString()); }));
        // With 20 rows to a page, 93 records make 5 pages. The last page then holds 93 − 4·20 = 13
        // rows, as the page-5 event below shows.
        QCOMPARE(log.events.last(), "datalog|" + kDevice + "|20|1|5|93");
        const QString info = CardLinkFixture::profileOf(kDevice).cardInfo.cardPageText;
        // The first reply's page text is stored in the profile. The test only requires that it
        // starts with 'd'.
        QVERIFY(info.startsWith('d'));
        QVERIFY(ask(f, log, [](const IModbusTaskMgr& b) { return b.createDataIndexPageTask(5, QString(), QString()); }));
        QCOMPARE(log.events.last(), "datalog|" + kDevice + "|13|5|5|93");
        QCOMPARE(log.lastRows.first().last(), QStringLiteral("81")); // "no"
        // The simulator's last received form must carry the same info, so a page request reuses
        // what the first page stored.
        QCOMPARE(CardSim::form(f.sim().requests().last()).value("info"), info);

        QVERIFY(ask(f, log, [](const IModbusTaskMgr& b) { return b.createHisAlarmTask(QString(), QString(), {}); }));
        // Likewise, 47 history records make 3 pages of 20 rows, and the last page holds 47 − 2·20
        // = 7.
        QCOMPARE(log.events.last(), "hisalarm|" + kDevice + "|20|1|3|47");
        QVERIFY(ask(f, log, [](const IModbusTaskMgr& b) { return b.createHisAlarmPageTask(3); }));
        QCOMPARE(log.events.last(), "hisalarm|" + kDevice + "|7|3|3|47");
        // Compares the columns from index 4 on of the last row on the last page.
        QCOMPARE(log.lastRows.last().mid(4), (QStringList{"47", "4", "1"})); // the oldest: mains abnormal, a fault
    }

    void files()
    {
        CardLinkFixture f;
        QVERIFY(f.start());
        CardBusLog log;
        QVERIFY(ask(f, log, [](const IModbusTaskMgr& b) { return b.createDataDownloadTask(QString(), QString()); }));
        QCOMPARE(log.events.last(), "datafile|" + kDevice);
        QVERIFY(log.lastText.startsWith(QString::fromUtf8("序号,设备,名称,数值,时间\r\n")));
        // There are 94 line ends: one after the heading and one after each of the 93 records
        // counted by the data log.
        QCOMPARE(log.lastText.count(QStringLiteral("\r\n")), 94);
        QVERIFY(ask(f, log, [](const IModbusTaskMgr& b) {
            return b.createHisAlarmDownloadTask(QString(), QString(), {});
        }));
        QCOMPARE(log.events.last(), "hisfile|" + kDevice);
        QVERIFY(log.lastText.startsWith(QStringLiteral("<!DOCTYPE html>")));
        // There are 47 table rows, one for each history record counted above.
        QCOMPARE(log.lastText.count(QStringLiteral("<tr><td>")), 47);
    }
};

// Runs the tests with a QCoreApplication, so no GUI is needed.
QTEST_GUILESS_MAIN(TestCardReplies)
#include "tst_cardreplies.moc"
