// The main window's relays end to end: bus request -> relay -> the device's
// poll scheduler (found through the overview workspace) -> the serial link
// and the UPS simulator, or the card link and the card simulator. What the
// simulators log is what the program put on the line or posted.

#include "app/appcontext.h"
#include "app/lockmap.h"
#include "app/mainexe.h"
#include "app/messagebus.h"
#include "app/serialportaccessmanager.h"
#include "decode/modbusdataparser.h"
#include "host/comportmap.h"
#include "link/cardrequest.h"
#include "link/modbusasciiortuconn.h"
#include "link/periodandrealtimetaskmgr.h"
#include "link/snmpconn.h"
#include "monitor/overviewwgt.h"
#include "monitor/surveilanceinfomgr.h"
#include "security/syssettinglogin.h"

#include "cardsimsupport.h"
#include "mainexesupport.h"
#include "pagesupport.h"
#include "upssimulator.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Device keys as the program makes them: the model, "_", then the COM port
// number and the slave address ("%02d%03d"), here COM7 and slaves 1 to 7.
const QString kKv31 = "KV31(10-20kVA)_07001";
// The ZND sits at slave 2 of the same simulated line, so its setting reads and writes must carry
// address 2, as the settingWriteAndReadBack rows check.
const QString kZnd = "ZND(60-1200kVA)_07002";
const QString kKvc11 = "KVC11/KPC11(1-3kVA)_07003";
const QString kKvd = "KVD(10-40kVA)_07004";
const QString kKpd = "KPD(30-40kVA)_07005";
const QString kSerialOff = "KV31(10-20kVA)_07006";   // connected once, then disconnected
const QString kSerialNew = "KV31(10-20kVA)_07007";   // created, never connected
const QString kCardA = "SNMP(ZNX)_127.0.0.1";
const QString kCardB = "SNMP(ZNX)_127.0.0.2";
const QString kCardOff = "SNMP(KV11)_127.0.0.1";      // connected once, then disconnected
// addCardDevice writes this id into every card profile it stores.
const QString kCardId = "QX2401A00123";               // the simulator's card id

// The KV31's three setting reads, each written as "code/start/count". firstPollTick expects them
// ahead of the periodic set, and settingWriteAndReadBack expects them after the writes. In
// "101/301/35", 35 registers from 301 to 335 are read, so the answer's data is 70 bytes.
const QStringList kGeneralReads = {"101/301/35", "101/361/30", "101/421/60"};

// "fc/start/count", or "fc/reg=value" for codes 6 and 104, of a logged request.
QString describe(const UpsSimulator::LogLine& line)
{
    // Codes 6 and 104 are logged with a single register and a value, and all other codes with a
    // start and a count. For example, a code-6 write of 2 to register 400 gives "6/400=2", and a
    // code-3 read of 80 registers from 1 gives "3/1/80".
    const int fc = line.field("fc");
    if (fc == 6 || fc == 104)
        return QStringLiteral("%1/%2=%3").arg(fc).arg(line.field("reg")).arg(line.field("value"));
    return QStringLiteral("%1/%2/%3").arg(fc).arg(line.field("start")).arg(line.field("count"));
}

// Returns wall-clock seconds as a double. The card tests subtract it from the simulators' "t"
// fields, so a 2000 ms wait shows up as about 2.0.
double nowSeconds()
{
    return QDateTime::currentMSecsSinceEpoch() / 1000.0;
}

// Answers the next settings login with the password.
void answerLogin(const QString& password)
{
    // The handler is armed for the next SysSettingLogin that shows as a modal. readsAfterOpening
    // calls this before invoking the page slot that raises the login, and the handler types the
    // password and presses OK.
    whenModalShows<SysSettingLogin>([password](SysSettingLogin* login) {
        login->findChild<QLineEdit*>("m_pwdLineEdit")->setText(password);
        login->findChild<QPushButton*>("m_okBtn")->click();
    });
}

// One relay of the table: how to emit its bus request for a device, and
// what reaches the device.
struct Relay {
    // The data tag of the row in relays_data.
    QString name;
    // True sends the request to kCardA and checks cardKind. False sends it to kKv31 and checks
    // serial.
    bool card;
    std::function<void(CMessageBus*, const QString&)> request;
    // The expected requests in describe()'s form and in the order they reach the line. They are
    // empty for card rows.
    QStringList serial; // Modbus requests on the line
    // Compared with the "kind" of the single post the card simulator logs. It stays 0 for serial
    // rows, which check that no card post arrives.
    int cardKind = 0;   // the card request's kind
};

// The table is rebuilt on each call. relays_data passes only the row index, and relays() rebuilds
// the table and takes that row, so no std::function ever goes through QTest's data columns.
QList<Relay> relayTable()
{
    using B = CMessageBus;
    using namespace CardRequest;
    // The three alarm levels for the two alarm-history requests. relays() checks that the "alarm
    // history" post carries them as level[0..2], joined in order as "234".
    const QStringList levels = {"2", "3", "4"};
    // Serial rows list what should reach slave 1. For example, "UPS password" expects two
    // requests: a code-16 write of one register at 388, then a code-101 read of 389 and 390.
    return {
        {"fault wave", false, [](B* b, const QString& d) { emit b->sigGetFaultWave(d, 1, "Rectify"); },
         {"105/1/100"}},
        {"fault mark", false, [](B* b, const QString& d) { emit b->sigGetFaultMark(d, 1201, "Inverter"); },
         {"105/1201/5"}},
        {"fault debug", false, [](B* b, const QString& d) { emit b->sigGetFaultDebug(d, 1); }, {"108/1/100"}},
        {"clear fault line", false, [](B* b, const QString& d) { emit b->sigClearFaultLine(d); }, {"104/352=34"}},
        {"history record", false, [](B* b, const QString& d) { emit b->sigHistoryRecordDownload(d, 1); },
         {"102/1/5"}},
        {"SCode record", false, [](B* b, const QString& d) { emit b->sigScodeRecordDownload(d, 1); }, {"106/1/36"}},
        {"data log", true, [](B* b, const QString& d) { emit b->sigSNMPHistoryRecordDownload(d, "", ""); }, {},
         DataLogPage},
        {"data log page", true, [](B* b, const QString& d) { emit b->sigSnmpLogSkipPageInfoDownload(d, 2, "", ""); },
         {}, DataLogPage},
        {"data log file", true, [](B* b, const QString& d) { emit b->sigSNMPDownloadHistoryFiles(d, "", ""); }, {},
         DataLogFile},
        {"current alarms", true, [](B* b, const QString& d) { emit b->sigSNMPCurrentAlarmsDownload(d); }, {},
         CurrentAlarms},
        {"alarm history", true,
         [levels](B* b, const QString& d) { emit b->sigSNMPHistoryAlarmsDownload(d, "", "", levels); }, {},
         AlarmHistoryPage},
        {"alarm history page", true,
         [](B* b, const QString& d) { emit b->sigSNMPHistoryAlarmsSkipPageInfoDownload(d, 2); }, {},
         AlarmHistoryPage},
        {"alarm history file", true,
         [levels](B* b, const QString& d) { emit b->sigSNMPDownloadHistAlarmsFiles(d, "", "", levels); }, {},
         AlarmHistoryFile},
        {"register write", false, [](B* b, const QString& d) { emit b->sigSettingRegInfo(d, 400, 2); },
         {"6/400=2"}},
        {"remote command", false, [](B* b, const QString& d) { emit b->sigSendCommandContorl(d, 392, 3); },
         {"104/392=3"}},
        {"trigger control", false, [](B* b, const QString& d) { emit b->sigSendtriggerControl(d, "361", "1"); },
         {"16/361/1"}},
        {"calibration", false, [](B* b, const QString& d) { emit b->sigSendVertifyInfo(d, "401", "1001"); },
         {"16/401/1"}},
        {"UPS password", false, [](B* b, const QString& d) { emit b->sigUnlockUpsPwd(d, 388, 7); },
         {"16/388/1", "101/389/2"}},
    };
}

} // namespace

// The fixture owns one UPS simulator, two card simulators and one main window for the whole run.
// Each test sees only the requests logged after init() has waited for quiet and taken marks.
class TestMainExeRelays : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // A pointer, because the simulator is started inside initTestCase, once the temporary folder
    // exists.
    std::unique_ptr<UpsSimulator> m_ups;
    // Card A and card B listen on one port but on different loopback addresses, so each logs only
    // the posts sent to its own host.
    CardSim m_cardA;
    CardSim m_cardB;
    // The recorder is created before the window. initTestCase then requires that no prompt was
    // recorded while devices were listed and connected.
    std::unique_ptr<PromptRecorder> m_prompts;
    std::unique_ptr<CMainExe> m_window;
    // The length of the UPS log when mark() ran. lineRequests() reads only what was logged after
    // this index.
    int m_upsMark = 0;
    // The card request counts at mark(). cardRequests() and cardRequestsOf() start from these
    // indexes.
    int m_cardAMark = 0;
    int m_cardBMark = 0;

    // The application-wide bus the window listens on. Emitting on it stands in for a page's
    // request.
    CMessageBus* bus() const { return AppContext::instance().messageBus(); }
    // The overview workspace's device list, which adds, connects and disconnects devices and hands
    // out their list items.
    SurveilanceInfoMgr* devices() const { return m_window->overview()->surveilanceInfoMgr(); }
    // Null for a device that has no scheduler. deviceStates relies on this for kSerialNew.
    PeriodAndRealTimeTaskMgr* scheduler(const QString& name) const { return pollSchedulerOf(*m_window, name); }

    // Stores a profile first, with one system setting at register 20031, and then adds the device
    // with protocol "HTTP" on the given host. cardEditReadBack later checks that this setting's
    // value follows the card's answer.
    static void addCardDevice(SurveilanceInfoMgr* list, const QString& name, const QString& host)
    {
        EXmlParser::DeviceProfile profile;
        profile.baseInfo.Name = name;
        profile.cardInfo.cardId = kCardId;
        EXmlParser::SettingInfo item;
        item.registerIndex = "20031";
        profile.settingTable.systemSettings << item;
        AppContext::instance().setDeviceProfile(name, profile);
        EXmlParser::DeviceBaseInfo info;
        info.Name = name;
        info.protocol = "HTTP";
        info.ip = host;
        QVERIFY(list->addDevice(info));
    }

    void waitIdle()
    {
        // Waits up to 10 s until every device link has gone quiet.
        QTRY_VERIFY_WITH_TIMEOUT(deviceLinksIdle(), 10000);
        QTest::qWait(100); // the last answer's log line
    }
    // Takes the current lengths of the three logs. Called in init() after waitIdle(), so only
    // requests caused by the test body come after the marks.
    void mark()
    {
        m_upsMark = m_ups->log().size();
        m_cardAMark = m_cardA.requests().size();
        m_cardBMark = m_cardB.requests().size();
    }
    // Each UPS request after m_upsMark, in describe()'s form and in arrival order.
    QStringList lineRequests() const
    {
        QStringList list;
        for (const auto& line : m_ups->requests(m_upsMark))
            list << describe(line);
        return list;
    }
    // Every request the card logged from index from onward. The result is empty when nothing was
    // posted since then.
    static QList<QJsonObject> cardRequests(const CardSim& sim, int from)
    {
        return sim.requests().mid(from);
    }
    // Keeps only each post's "kind", so expectations can be compared as plain lists of ints.
    static QList<int> kinds(const QList<QJsonObject>& requests)
    {
        QList<int> list;
        for (const QJsonObject& r : requests)
            list << r.value("kind").toInt();
        return list;
    }
    // The logged request lines of a kind, after the mark.
    QList<QJsonObject> cardRequestsOf(const CardSim& sim, int from, int kind) const
    {
        QList<QJsonObject> list;
        for (const QJsonObject& r : cardRequests(sim, from)) {
            if (r.value("kind").toInt() == kind)
                list << r;
        }
        return list;
    }
    // Looks for the "answer" log line whose seq matches and parses its body text as JSON. It
    // returns an empty object when none matches, and reads from an empty object then yield 0.
    static QJsonObject answerTo(const CardSim& sim, int seq)
    {
        for (const QJsonObject& line : sim.logLines("answer")) {
            if (line.value("seq").toInt() == seq)
                return QJsonDocument::fromJson(line.value("body").toString().toUtf8()).object();
        }
        return {};
    }
    // Traffic arrives asynchronously, so "nothing was sent" can only be checked after some time
    // has passed. The method waits, then requires no new line request and no new post on either
    // card since the marks.
    void expectNothing(int waitMs = 600)
    {
        QTest::qWait(waitMs);
        QCOMPARE(lineRequests(), QStringList());
        QCOMPARE(kinds(cardRequests(m_cardA, m_cardAMark)), QList<int>());
        QCOMPARE(kinds(cardRequests(m_cardB, m_cardBMark)), QList<int>());
    }
    // The page slots act on AppContext's current item, so this sets it from the device's list
    // item. cleanup() clears it so it does not carry into the next test.
    void select(const QString& name)
    {
        QListWidgetItem* item = devices()->deviceItem(name);
        QVERIFY(item);
        AppContext::instance().setCurrentItem(item);
    }

private slots:
    // The order matters here. The settings folder, the password and the COM port file come first,
    // the simulators start before any device connects, and the window exists before its device
    // list is used.
    void initTestCase()
    {
        initProgramResources();
        useSettingsFolder(m_dir.path(), 1);
        // The settings password is stored as a digest of "abcd". answerLogin("abcd") later enters
        // the same text.
        QVERIFY(setSoftwarePwd(passwordDigestText("abcd")));
        ComPortMap::setFilePath(m_dir.path() + "/comPorts.ini");

        QDir(m_dir.path()).mkpath("ups");
        m_ups = std::make_unique<UpsSimulator>(m_dir.path() + "/ups");
        // Slaves 1 to 6 are simulated with the models the device keys name. Slave 7 is not
        // simulated, which matches kSerialNew never being connected.
        QVERIFY(m_ups->start({"--frozen", "--slave", "addr=1,model=KV31(10-20kVA)", "--slave",
                              "addr=2,model=ZND(60-1200kVA)", "--slave", "addr=3,model=KVC11/KPC11(1-3kVA)",
                              "--slave", "addr=4,model=KVD(10-40kVA)", "--slave", "addr=5,model=KPD(30-40kVA)",
                              "--slave", "addr=6,model=KV31(10-20kVA)"}));
        // Maps COM port 7 to the simulator's link, which is the 07 in every serial device key.
        QVERIFY(ComPortMap::mapPort(7, m_ups->linkPath()));

        // Two cards on one port, each on a loopback address of its own.
        QDir(m_dir.path()).mkpath("cardA");
        QDir(m_dir.path()).mkpath("cardB");
        QVERIFY(m_cardA.start(m_dir.path() + "/cardA", {}, "127.0.0.1"));
        // B takes A's port, so the two cards differ only by address.
        m_cardB.setPort(m_cardA.port());
        QVERIFY(m_cardB.start(m_dir.path() + "/cardB", {}, "127.0.0.2"));
        QVERIFY(m_cardA.useAsProgramDefaults());

        // The recorder exists before the window, so prompts raised during init() are caught too.
        m_prompts = std::make_unique<PromptRecorder>();
        m_window = std::make_unique<CMainExe>();
        m_window->init();
        QVERIFY(m_window->overview());
        // The device list's background rounds would put the other connected
        // devices' read sets on the line after each tick; they have tests of
        // their own (tst_backgroundpolling_sim), here only the relays count.
        QVERIFY(stopBackgroundRounds(devices()));

        // Serial devices are listed with their slave address. Each key's last three digits match
        // the address given here.
        SurveilanceInfoMgr* list = devices();
        QVERIFY(listSerialDevice(list, kKv31, "1"));
        QVERIFY(listSerialDevice(list, kZnd, "2"));
        QVERIFY(listSerialDevice(list, kKvc11, "3"));
        QVERIFY(listSerialDevice(list, kKvd, "4"));
        QVERIFY(listSerialDevice(list, kKpd, "5"));
        QVERIFY(listSerialDevice(list, kSerialOff, "6"));
        QVERIFY(listSerialDevice(list, kSerialNew, "7"));
        addCardDevice(list, kCardA, "127.0.0.1");
        addCardDevice(list, kCardB, "127.0.0.2");
        addCardDevice(list, kCardOff, "127.0.0.1");
        QCOMPARE(getUpsLockState(kKv31), QString("1")); // created unlocked

        // Every device except kSerialNew is connected. Its poll timer is stopped at once, so only
        // requests a test triggers reach the simulators; firstPollTick restarts the KV31's timer
        // for one tick.
        for (const QString& name : {kKv31, kZnd, kKvc11, kKvd, kKpd, kSerialOff, kCardA, kCardB, kCardOff}) {
            QVERIFY(devices()->connectDevice(devices()->deviceItem(name)));
            scheduler(name)->StopPollTimer();
        }
        // These two were connected once, so they keep a scheduler while disconnected. deviceStates
        // checks this, and relays() requires that nothing reaches them.
        devices()->disconnectDevice(devices()->deviceItem(kSerialOff));
        devices()->disconnectDevice(devices()->deviceItem(kCardOff));
        // Lets the connection traffic finish before the first test takes its marks.
        waitIdle();
        QVERIFY(m_prompts->prompts().isEmpty());
    }

    void cleanupTestCase()
    {
        // The window goes first, then the recorder, and only then is COM7 closed through the
        // shared port manager.
        m_window.reset();
        m_prompts.reset();
        AppContext::instance().serialPortMgr()->closePort("COM7");
    }

    void init()
    {
        // Waits for the previous test's traffic to finish, so none of it falls after this test's
        // marks.
        waitIdle();
        mark();
    }

    // Clears the current device selection so it does not carry into the next test.
    void cleanup() { AppContext::instance().clearCurrentItem(); }

    void deviceStates()
    {
        OverViewWgt* overview = m_window->overview();
        for (const QString& name : {kKv31, kZnd, kCardA, kCardB})
            QVERIFY2(overview->isDeviceConnected(name), qPrintable(name));
        for (const QString& name : {kSerialOff, kSerialNew, kCardOff, QString("unknown")})
            QVERIFY2(!overview->isDeviceConnected(name), qPrintable(name));
        QVERIFY(scheduler(kSerialOff));
        QVERIFY(scheduler(kCardOff));
        QVERIFY(!scheduler(kSerialNew));
        // getDevicePollTaskMgr returns through an out-parameter. Passing the address of a local
        // scheduler shows that the pointer is left untouched when the device has no scheduler.
        PeriodAndRealTimeTaskMgr placeholder;
        PeriodAndRealTimeTaskMgr* untouched = &placeholder;
        overview->getDevicePollTaskMgr(kSerialNew, untouched);
        QCOMPARE(untouched, &placeholder);
        // A card device's scheduler speaks the card protocol, and a serial device's scheduler
        // speaks RTU.
        QCOMPARE(scheduler(kCardA)->protocolId(), int(ModbusProtocal::ProtocolCard));
        QCOMPARE(scheduler(kKv31)->protocolId(), int(ModbusProtocal::ProtocolRtu));
    }

    // The first tick of a connected KV31: the setting reads, then the
    // periodic set; later ticks the periodic set alone.
    void firstPollTick()
    {
        PeriodAndRealTimeTaskMgr* mgr = scheduler(kKv31);
        // Each poll tick emits sigOnceDevDataPoll, so the spy lets the test stop the timer right
        // after the first tick.
        QSignalSpy polls(bus(), &CMessageBus::sigOnceDevDataPoll);
        mgr->StartPollTimer();
        QVERIFY(polls.wait(kWaitSlackMs));
        mgr->StopPollTimer();
        waitIdle();
        QCOMPARE(lineRequests(),
                 kGeneralReads + QStringList({"3/1/80", "101/301/1", "4/81/40", "4/121/120"}));
        for (const auto& line : m_ups->requests(m_upsMark))
            QCOMPARE(line.field("slave"), 1);
    }

    void relays_data()
    {
        // Only the row index goes into the data. The relay itself is rebuilt in relays().
        QTest::addColumn<int>("row");
        const QList<Relay> table = relayTable();
        for (int i = 0; i < table.size(); ++i)
            QTest::newRow(qPrintable(table.at(i).name)) << i;
    }

    // Each relay reaches a connected device of its kind and nothing else: not
    // a disconnected device (which keeps its scheduler), not a device without
    // scheduler, and not a device of the other kind.
    void relays()
    {
        QFETCH(int, row);
        const Relay relay = relayTable().at(row);
        // A card relay is tried on the disconnected card that shares card A's address, on a serial
        // device and on an unknown name. A serial relay is tried on the disconnected serial
        // device, on the device without a scheduler, on a card and on an unknown name.
        const QStringList others = relay.card ? QStringList{kCardOff, kKv31, "unknown"}
                                              : QStringList{kSerialOff, kSerialNew, kCardA, "unknown"};
        for (const QString& device : others)
            relay.request(bus(), device);
        // All of these wrong targets are sent first, and then one check requires that none of them
        // reached any log.
        expectNothing();

        // Only now is the request sent to the connected device of the relay's kind.
        relay.request(bus(), relay.card ? kCardA : kKv31);
        if (relay.card) {
            // Waits for at least one new post, then 300 ms more, so any second post would also
            // show up in the comparison.
            QVERIFY(m_cardA.waitForRequests(m_cardAMark + 1));
            QTest::qWait(300);
            const QList<QJsonObject> posted = cardRequests(m_cardA, m_cardAMark);
            QCOMPARE(kinds(posted), QList<int>{relay.cardKind});
            QCOMPARE(lineRequests(), QStringList());
            if (relay.name == "alarm history") {
                const auto form = CardSim::form(posted.first());
                // The three level fields must carry "2", "3" and "4" in the order the table gives
                // them.
                QCOMPARE(form.value("level[0]") + form.value("level[1]") + form.value("level[2]"), QString("234"));
            }
        } else {
            // Waits until the expected count is reached, then 200 ms for any extra request, then
            // compares the requests in order. Every one of them must be addressed to slave 1.
            QTRY_COMPARE_WITH_TIMEOUT(lineRequests().size(), relay.serial.size(), 5000);
            QTest::qWait(200);
            QCOMPARE(lineRequests(), relay.serial);
            for (const auto& line : m_ups->requests(m_upsMark))
                QCOMPARE(line.field("slave"), 1);
            QCOMPARE(kinds(cardRequests(m_cardA, m_cardAMark)), QList<int>());
        }
    }

    // The module choices reach a scheduler whatever the device's state.
    void moduleChoices()
    {
        // The module selection is checked on a disconnected device, whose scheduler is still
        // present.
        emit bus()->sigOnlineModuleDataParser(kSerialOff, 3);
        QCOMPARE(scheduler(kSerialOff)->moduleIndex(), 3);
        QVERIFY(scheduler(kSerialOff)->pageChanged());
        emit bus()->sigDevVertifyDataParser(kSerialOff, 2, 1, 0);
        QCOMPARE(scheduler(kSerialOff)->moduleIndex(), 2);
        QVERIFY(scheduler(kSerialOff)->pollModuleSelected());
        // With a first argument of 0 and a second of 3, the index stays at 2 and the selection is
        // cleared. With 0 and then 1, the index becomes 0.
        emit bus()->sigDevVertifyDataParser(kSerialOff, 0, 3, 5);
        QCOMPARE(scheduler(kSerialOff)->moduleIndex(), 2);
        QVERIFY(!scheduler(kSerialOff)->pollModuleSelected());
        emit bus()->sigDevVertifyDataParser(kSerialOff, 0, 1, 5);
        QCOMPARE(scheduler(kSerialOff)->moduleIndex(), 0);
        // No scheduler: nothing happens.
        emit bus()->sigOnlineModuleDataParser(kSerialNew, 3);
        emit bus()->sigDevVertifyDataParser(kSerialNew, 3, 1, 0);
        expectNothing(100);
    }

    void lockValue_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("stateBefore");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("stateAfter");
        // Columns: the stored lock value ("" means none), the lock state beforehand ("" means
        // none), the value decoded from the device, and the state expected afterward. These rows
        // show "1" as unlocked and "2" as locked.
        QTest::newRow("0 without entry") << "" << "" << 0 << "1";
        QTest::newRow("0 after a password") << "4660" << "2" << 0 << "1";
        // A value different from the stored one locks, whatever the state was before: 0 stored and
        // 4660 received gives "2".
        QTest::newRow("new value locks") << "0" << "1" << 4660 << "2";
        QTest::newRow("same value keeps an unlock") << "4660" << "1" << 4660 << "1";
        QTest::newRow("same value keeps a lock") << "4660" << "2" << 4660 << "2";
    }

    void lockValue()
    {
        QFETCH(QString, stored);
        QFETCH(QString, stateBefore);
        QFETCH(int, value);
        QFETCH(QString, stateAfter);
        // Each row uses its own device name, taken from the data tag. Its lock record is removed
        // before and after, so rows cannot affect each other.
        const QString device = "lock_" + QString(QTest::currentDataTag());
        removeUpsLockInfo(device);
        if (!stored.isEmpty())
            setUpsLockPwd(device, stored);
        if (!stateBefore.isEmpty())
            setUpsLockState(device, stateBefore);
        emit bus()->sigUpsUnclockParser(device, uint16(value));
        // In every row the decoded value becomes the stored lock value, even when the state does
        // not change.
        QCOMPARE(getUpsLockPwd(device), QString::number(value));
        QCOMPARE(getUpsLockState(device), stateAfter);
        removeUpsLockInfo(device);
    }

    // The workbook import decodes in its own thread: the lock value reaches
    // the main window queued, in the GUI thread.
    void lockValueFromAnotherThread()
    {
        removeUpsLockInfo("threaded");
        // The emission runs on the worker thread. The window's handling has to be queued into the
        // GUI thread, so it only takes effect once the event loop runs, which
        // QTRY_COMPARE_WITH_TIMEOUT lets happen.
        QThread* worker = QThread::create([this] { emit bus()->sigUpsUnclockParser("threaded", 0); });
        worker->start();
        // Waits up to 5 s for the worker to finish before deleting it, so the emission has been
        // made before the check starts.
        QVERIFY(worker->wait(5000));
        delete worker;
        QTRY_COMPARE_WITH_TIMEOUT(getUpsLockState("threaded"), QString("1"), kWaitSlackMs);
        removeUpsLockInfo("threaded");
    }

    void settingWriteAndReadBack_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<int>("slave");
        QTest::addColumn<QStringList>("reads");
        QTest::newRow("KV31") << kKv31 << 1 << kGeneralReads;
        // Each model has its own set of setting reads after the writes. The slave numbers match
        // the simulator's addresses 1 to 5.
        QTest::newRow("ZND") << kZnd << 2 << QStringList{"101/301/35", "101/361/30", "101/421/71"};
        QTest::newRow("KVC11") << kKvc11 << 3 << QStringList{"101/301/35", "101/369/22", "101/401/50"};
        QTest::newRow("KVD") << kKvd << 4 << QStringList{"101/301/35", "101/361/30", "101/421/80"};
        QTest::newRow("KPD") << kKpd << 5 << QStringList{"101/301/35", "101/361/30", "101/421/80"};
    }

    // A settings change on a connected, unlocked device: the code-16 writes
    // (a record without values is skipped), then the model's setting reads,
    // whose answers carry the new values.
    void settingWriteAndReadBack()
    {
        QFETCH(QString, device);
        QFETCH(int, slave);
        QFETCH(QStringList, reads);
        QCOMPARE(getUpsLockState(device), QString("1"));
        // The value depends on the slave, so each row writes a value of its own: 11 for KV31 and
        // 15 for KPD.
        const quint16 value = quint16(10 + slave);
        EXmlParser::WriteReginfoListType writes;
        EXmlParser::WriteReginfo write;
        write.registerIndex = "305";
        write.registerCount = 1;
        write.values = QStringList{QString::number(value)};
        writes << write;
        // The 306 record keeps its count of 1 but has no values, so no "16/306" may appear among
        // the line requests.
        write.registerIndex = "306";
        write.values.clear();
        writes << write;
        write.registerIndex = "307";
        write.values = QStringList{"1"};
        writes << write;
        QSignalSpy decoded(bus(), &CMessageBus::sigSettingDataParser);
        emit bus()->sigChangedSettingData(device, writes);

        // For KV31 this is five requests: two code-16 writes, then the three setting reads.
        const QStringList expected = QStringList{"16/305/1", "16/307/1"} + reads;
        QTRY_COMPARE_WITH_TIMEOUT(lineRequests().size(), expected.size(), 5000);
        waitIdle();
        QCOMPARE(lineRequests(), expected);
        // 305 holds the written value and 307 holds 1. 306 was not written and keeps the
        // simulator's value, which the test expects to be 20.
        QCOMPARE(m_ups->registers(slave, 305, 3), (QList<quint16>{value, 20, 1}));

        // The answer to the read of 301-335 carries the values written.
        const auto lines = m_ups->log().mid(m_upsMark);
        QString answer;
        // Looks for a received request "101/301/35" followed directly by a transmitted line, which
        // is taken as its answer. If it happens more than once, the last pair is kept.
        for (int i = 0; i + 1 < lines.size(); ++i) {
            if (lines.at(i).direction == "RX" && describe(lines.at(i)) == "101/301/35"
                && lines.at(i + 1).direction == "TX")
                answer = lines.at(i + 1).frame;
        }
        QVERIFY(!answer.isEmpty());
        const QByteArray frame = QByteArray::fromHex(answer.toLatin1());
        // 3 leading bytes, 35 registers of 2 bytes each (70 bytes) and 2 trailing bytes make 75
        // bytes.
        QCOMPARE(frame.size(), 3 + 70 + 2);
        // Reads register r big-endian from the data. For example, reg(305) takes bytes 11 and 12.
        auto reg = [&frame](int r) { return quint16((quint8(frame.at(3 + 2 * (r - 301))) << 8) | quint8(frame.at(4 + 2 * (r - 301)))); };
        QCOMPARE(reg(305), value);
        QCOMPARE(reg(307), quint16(1));

        // ... and the decoder took them in and told the pages.
        const QStringList regs301 = AppContext::instance().modbusDataParser()->getRegs301to335(device);
        QCOMPARE(regs301.size(), 35);
        QCOMPARE(regs301.at(305 - 301), QString::number(value));
        QCOMPARE(regs301.at(307 - 301), QString("1"));
        bool announced = false;
        // Passes if any emission of sigSettingDataParser named this device.
        for (const QList<QVariant>& args : decoded)
            announced = announced || args.at(0).toString() == device;
        QVERIFY(announced);
        QCOMPARE(getUpsLockState(device), QString("1")); // lock value 0: still unlocked
    }

    void settingWriteRefused_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<bool>("empty");
        QTest::addColumn<QString>("lock"); // the lock state during the request ("" none)
        // Columns: the device, whether the write list is empty, and the lock state during the
        // request. The "" state means no lock record at all.
        QTest::newRow("empty list") << kKv31 << true << "1";
        QTest::newRow("disconnected") << kSerialOff << false << "1";
        QTest::newRow("no scheduler") << kSerialNew << false << "1";
        QTest::newRow("locked") << kKv31 << false << "2";
        QTest::newRow("no lock record") << kKv31 << false << "";
    }

    void settingWriteRefused()
    {
        QFETCH(QString, device);
        QFETCH(bool, empty);
        QFETCH(QString, lock);
        // Removes the lock record, then sets the state if one is given. The "no lock record" row
        // therefore sends with no record present.
        removeUpsLockInfo(device);
        if (!lock.isEmpty())
            setUpsLockState(device, lock);
        EXmlParser::WriteReginfoListType writes;
        if (!empty) {
            EXmlParser::WriteReginfo write;
            write.registerIndex = "305";
            write.registerCount = 1;
            write.values = QStringList{"9"};
            writes << write;
        }
        emit bus()->sigChangedSettingData(device, writes);
        expectNothing();
        // Puts the device back to unlocked for the tests that follow. For kSerialNew this creates
        // a record it did not have before.
        setUpsLockState(device, "1");
    }

    // A card settings edit of 4 registers is read back 2000 ms later; an edit
    // of a second card inside that window is read back with it. When the
    // read-back is due is read off its timer as each edit comes in; the
    // card's times, which a busy machine delays (both the program's and the
    // simulator's turns), only bound it from below.
    void cardEditReadBack()
    {
        // With four entries the timer's interval is 4 × kCardRereadPerEntryMs. This is the 2000 ms
        // the comment above describes.
        QSignalSpy decoded(bus(), &CMessageBus::sigSettingDataParser);
        const double start = nowSeconds();
        emit bus()->sigSNMPSettingUps(kCardA, {{"20031", "230"}, {"20032", "231"}, {"20033", "232"}, {"20034", "233"}});
        QCOMPARE(m_window->cardRereadTimer()->interval(), 4 * CMainExe::kCardRereadPerEntryMs);
        QTest::qWait(500);
        const double second = nowSeconds();
        // The second edit, with two entries, comes about 500 ms in. It adds card B to the pending
        // list without restarting the timer, so about 1500 ms remain, under the 1600 ms bound.
        emit bus()->sigSNMPSettingUps(kCardB, {{"20031", "240"}, {"20032", "241"}});
        QCOMPARE(m_window->pendingCardRereads(), QStringList({kCardA, kCardB}));
        // Not started again: still due 2000 ms after the first edit.
        QVERIFY(m_window->cardRereadTimer()->isActive());
        QCOMPARE(m_window->cardRereadTimer()->interval(), 4 * CMainExe::kCardRereadPerEntryMs);
        QVERIFY2(m_window->cardRereadTimer()->remainingTime() < 1600,
                 qPrintable(QString::number(m_window->cardRereadTimer()->remainingTime())));

        // Waits for both cards' setting reads, for at most one full interval plus the slack.
        QTRY_VERIFY_WITH_TIMEOUT(!cardRequestsOf(m_cardA, m_cardAMark, CardRequest::SettingValues).isEmpty()
                                     && !cardRequestsOf(m_cardB, m_cardBMark, CardRequest::SettingValues).isEmpty(),
                                 4 * CMainExe::kCardRereadPerEntryMs + kWaitSlackMs);
        // Leaves time for any extra post and for the answers to be decoded before the pending list
        // is checked.
        QTest::qWait(800);
        QVERIFY(m_window->pendingCardRereads().isEmpty());

        struct Expect {
            const CardSim* sim;
            int mark;
            double editedAt;
            QString id;
            int value;
            int applied;
        };
        for (const Expect& e : {Expect{&m_cardA, m_cardAMark, start, "2_0_20031", 230, 4},
                                Expect{&m_cardB, m_cardBMark, second, "2_0_20031", 240, 2}}) {
            QCOMPARE(kinds(cardRequests(*e.sim, e.mark)),
                     QList<int>({CardRequest::SettingsEdit, CardRequest::SettingValues}));
            const QList<QJsonObject> posted = cardRequests(*e.sim, e.mark);
            const double editAt = posted.at(0).value("t").toDouble();
            const double readAt = posted.at(1).value("t").toDouble();
            // Each edit must be posted within 1.5 s of its emission.
            QVERIFY2(editAt - e.editedAt < 1.5, qPrintable(QString::number(editAt - e.editedAt)));
            // Both are read 2000 ms after the first edit, not before.
            const double wait = readAt - start;
            // Both reads come at least 2000 ms after the first edit, less 5 ms of tolerance for
            // timing. This holds for card B too, which was edited later.
            QVERIFY2(wait >= 1.995, qPrintable(QString::number(wait)));
            const QList<QJsonObject> edits = e.sim->logLines("edit");
            QVERIFY(!edits.isEmpty());
            QVERIFY(edits.last().value("ok").toBool());
            // The simulator applied as many entries as were edited: 4 on A and 2 on B.
            QCOMPARE(edits.last().value("applied").toObject().size(), e.applied);
            const QJsonObject answer = answerTo(*e.sim, posted.at(1).value("seq").toInt());
            // The read's answer must carry the edited value for register 20031 under the
            // simulator's params key.
            QCOMPARE(answer.value("data").toObject().value("params").toObject().value(e.id).toInt(), e.value);
        }
        // The card decoder took the values in and told the pages, once per card.
        QStringList announced;
        for (const QList<QVariant>& args : decoded)
            announced << args.at(0).toString();
        announced.sort();
        QCOMPARE(announced, QStringList({kCardA, kCardB}));
        // The stored profile's first system setting, which is register 20031 from addCardDevice,
        // now holds each card's edited value.
        for (const auto& [device, value] : {std::pair{kCardA, QString("230")}, std::pair{kCardB, QString("240")}}) {
            EXmlParser::DeviceProfile profile;
            QVERIFY(AppContext::instance().getDeviceProfile(device, profile));
            QCOMPARE(profile.settingTable.systemSettings.first().value, value);
        }
    }

    // An edit with more entries inside the window moves the read-back so that
    // it also waits for that edit; each card is still read once.
    void cardEditExtendsTheWindow()
    {
        const double start = nowSeconds();
        emit bus()->sigSNMPSettingUps(kCardA, {{"20031", "220"}, {"20032", "221"}});
        // Two entries give an interval of 2 × kCardRereadPerEntryMs.
        QCOMPARE(m_window->cardRereadTimer()->interval(), 2 * CMainExe::kCardRereadPerEntryMs);
        QTest::qWait(500);
        const double second = nowSeconds();
        // Four entries come in at about 500 ms. The timer restarts at the longer interval, so more
        // than 1000 ms remain, where the old run would have had about 500 ms left.
        emit bus()->sigSNMPSettingUps(kCardB, {{"20031", "250"}, {"20032", "251"}, {"20033", "252"}, {"20034", "253"}});
        // Started again: due 2000 ms after the second edit.
        QVERIFY(m_window->cardRereadTimer()->isActive());
        QCOMPARE(m_window->cardRereadTimer()->interval(), 4 * CMainExe::kCardRereadPerEntryMs);
        QVERIFY2(m_window->cardRereadTimer()->remainingTime() > 1000,
                 qPrintable(QString::number(m_window->cardRereadTimer()->remainingTime())));
        QTRY_VERIFY_WITH_TIMEOUT(!cardRequestsOf(m_cardA, m_cardAMark, CardRequest::SettingValues).isEmpty(),
                                 4 * CMainExe::kCardRereadPerEntryMs + kWaitSlackMs);
        // B's read follows A's within the slack, because both are served from the same timeout.
        QTRY_VERIFY_WITH_TIMEOUT(!cardRequestsOf(m_cardB, m_cardBMark, CardRequest::SettingValues).isEmpty(), kWaitSlackMs);
        QTest::qWait(800);
        for (const CardSim* sim : {&m_cardA, &m_cardB}) {
            const QList<QJsonObject> reads =
                cardRequestsOf(*sim, sim == &m_cardA ? m_cardAMark : m_cardBMark, CardRequest::SettingValues);
            // Exactly one setting read per card, even though two edits fell inside the window.
            QCOMPARE(reads.size(), 1);
            const double wait = reads.first().value("t").toDouble() - second;
            QVERIFY2(wait >= 1.995, qPrintable(QString::number(wait)));
            // 500 ms between the edits plus the 2000 ms wait, less tolerance, puts both reads more
            // than 2.4 s after the first edit.
            QVERIFY(reads.first().value("t").toDouble() - start > 2.4);
        }
    }

    // Not to a disconnected card, nor as a card request on a serial line.
    void cardEditRefused()
    {
        // A disconnected card neither starts the read-back timer nor joins the pending list.
        emit bus()->sigSNMPSettingUps(kCardOff, {{"20031", "230"}});
        QVERIFY(!m_window->cardRereadTimer()->isActive());
        QVERIFY(m_window->pendingCardRereads().isEmpty());
        // A card edit addressed to a serial device must post nothing and put nothing on the line.
        emit bus()->sigSNMPSettingUps(kKv31, {{"20031", "230"}});
        // Nor to a connected card that is locked or has no lock record.
        QVERIFY(setUpsLockState(kCardA, "2"));
        emit bus()->sigSNMPSettingUps(kCardA, {{"20031", "230"}});
        QVERIFY(removeUpsLockInfo(kCardA));
        emit bus()->sigSNMPSettingUps(kCardA, {{"20031", "230"}});
        // Neither refused card A edit, locked or without a lock record, left card A pending.
        QVERIFY(!m_window->pendingCardRereads().contains(kCardA));
        expectNothing(1000);
        // Restores card A's unlocked state for the tests that follow.
        QVERIFY(setUpsLockState(kCardA, "1"));
    }

    // A card disconnected before its read-back is not asked again.
    void cardDisconnectedBeforeTheReadBack()
    {
        emit bus()->sigSNMPSettingUps(kCardB, {{"20031", "230"}});
        // The edit itself is posted. Only then is the card disconnected, before its read-back
        // falls due.
        QVERIFY(m_cardB.waitForRequests(m_cardBMark + 1));
        devices()->disconnectDevice(devices()->deviceItem(kCardB));
        // 900 ms covers the one-entry window with margin, so a read-back would have shown up by
        // now.
        QTest::qWait(900);
        QCOMPARE(kinds(cardRequests(m_cardB, m_cardBMark)), QList<int>({CardRequest::SettingsEdit}));
        // Reconnects card B and stops its poll timer again, as initTestCase did, so later tests
        // see no polling.
        QVERIFY(devices()->connectDevice(devices()->deviceItem(kCardB)));
        scheduler(kCardB)->StopPollTimer();
    }

    // The reads queued when a page opens go to the device's scheduler.
    void readsAfterOpening_data()
    {
        // Columns: the window slot to invoke by name, the device selected first, the line requests
        // expected, and the card post kinds expected from card A.
        QTest::addColumn<QString>("slot");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QStringList>("serial");
        QTest::addColumn<QList<int>>("card");
        QTest::newRow("trigger control") << "slotShowTriggerControlWgt" << kKv31 << QStringList{"101/361/8"}
                                         << QList<int>{};
        // Opening trigger control for a KVC11 queues no read.
        QTest::newRow("trigger control, KVC11") << "slotShowTriggerControlWgt" << kKvc11 << QStringList{}
                                                << QList<int>{};
        QTest::newRow("calibration, ZND") << "slotShowDeviceVertifyWgt" << kZnd << QStringList{"6/400=0", "101/321/9"}
                                          << QList<int>{};
        QTest::newRow("other settings") << "slotShowPwdSettingWgt" << kKv31 << QStringList{"101/389/2"}
                                        << QList<int>{};
        QTest::newRow("system settings, KVD") << "slotShowSysSettingWgt" << kKvd
                                              << QStringList{"101/301/35", "101/361/30", "101/421/80"}
                                              << QList<int>{};
        QTest::newRow("system settings, disconnected") << "slotShowSysSettingWgt" << kSerialOff << QStringList{}
                                                       << QList<int>{};
        QTest::newRow("alarm history, card") << "slotHistoryAlarmWgt" << kCardA << QStringList{}
                                             << QList<int>{CardRequest::AlarmHistoryPage};
        QTest::newRow("alarm history, serial device") << "slotHistoryAlarmWgt" << kKv31 << QStringList{}
                                                      << QList<int>{};
        QTest::newRow("alarm history, disconnected card") << "slotHistoryAlarmWgt" << kCardOff << QStringList{}
                                                          << QList<int>{};
        // In the serial edition, the history page on a card device posts nothing to the card.
        QTest::newRow("history, serial edition") << "slotHistoryRecordWgt" << kCardA << QStringList{}
                                                 << QList<int>{};
    }

    void readsAfterOpening()
    {
        QFETCH(QString, slot);
        QFETCH(QString, device);
        QFETCH(QStringList, serial);
        QFETCH(QList<int>, card);
        // Selects the device, then arms the login answer before the slot may show the dialog.
        select(device);
        answerLogin("abcd");
        // Calls the slot through the meta-object. invokeMethod returns false when no invokable
        // member of that name exists.
        QVERIFY(QMetaObject::invokeMethod(m_window.get(), slot.toLatin1().constData()));
        // Gives the page time to queue its reads, then waits for them to finish before comparing.
        QTest::qWait(700);
        waitIdle();
        QCOMPARE(lineRequests(), serial);
        QCOMPARE(kinds(cardRequests(m_cardA, m_cardAMark)), card);
    }

    // The network-card edition: the history page's first page and the card's
    // setting values when a settings page opens.
    void readsAfterOpeningInTheCardEdition()
    {
        // Switches the stored connection edition to 2 and clears the settings caches, so
        // getConnProtocol() reads the new value.
        IniFileSettings(m_dir.path() + "/connProtocol.ini")->setValue("CONN/PROTOCOL", 2);
        resetSettingsCaches();
        QCOMPARE(getConnProtocol(), 2);
        select(kCardA);
        answerLogin("abcd");
        m_window->slotHistoryRecordWgt();
        m_window->slotShowBattSettingWgt();
        // The disconnected card's history page must post nothing.
        select(kCardOff);
        m_window->slotHistoryRecordWgt();
        QTest::qWait(700);
        waitIdle();
        const QList<QJsonObject> posted = cardRequests(m_cardA, m_cardAMark);
        // Only two posts reach card A: the history's data-log page, then the setting values for
        // the battery settings page.
        QCOMPARE(kinds(posted), QList<int>({CardRequest::DataLogPage, CardRequest::SettingValues}));
        // The first page is asked for with no "fromTime" field.
        QCOMPARE(CardSim::form(posted.first()).value("curPage"), QString("1"));
        QVERIFY(!CardSim::form(posted.first()).contains("fromTime"));
        QCOMPARE(lineRequests(), QStringList());

        // Sets the edition back to 1 in the same file and clears the caches again.
        IniFileSettings(m_dir.path() + "/connProtocol.ini")->setValue("CONN/PROTOCOL", 1);
        resetSettingsCaches();
        QCOMPARE(getConnProtocol(), 1);
    }
};

// QTEST_MAIN creates the application and runs the private slots in the order they are declared.
// initTestCase runs first and does the setup every later test relies on.
QTEST_MAIN(TestMainExeRelays)
#include "tst_mainexe_relays.moc"
