// The background rounds of the device list end to end, through the real
// list, schedulers and links.
// Serial edition: two UPS simulators on pseudo-terminals of their own, with
// several slaves each; the connected devices that are not polled get their
// short read set (4/81/40 and 4/121/120 for a KV11) round by round, the
// polled one uses up its turn, a device whose last set still waits is
// skipped, and another line's backlog holds nothing up.
// Card edition (UPS_TEST_EDITION=2): one card simulator per card, each on
// its own loopback address; the background card jobs of a connected card
// that is not polled, a refused card turning "TIMEOUT" after its third
// failed job, and a card deleted while its job waits.

#include "app/appcontext.h"
#include "app/messagebus.h"
#include "app/serialportaccessmanager.h"
#include "app/textdictionary.h"
#include "host/comportmap.h"
#include "link/cardbackgroundpoller.h"
#include "link/modbusasciiortuconn.h"
#include "link/periodandrealtimetaskmgr.h"
#include "link/snmptask.h"
#include "model/devicelistrole.h"
#include "monitor/surveilanceinfomgr.h"
#include "monitor/surveillancelistwgt.h"

#include "cardpollsupport.h"
#include "devicemgrsupport.h"
#include "upssimulator.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// COM11: slaves 1 to 3; COM12: slaves 1 and 2.
const QString kA = QStringLiteral("KV11(1-3kVA)_11001");
const QString kB = QStringLiteral("KV11(1-3kVA)_11002");
const QString kC = QStringLiteral("KV11(1-3kVA)_12001");
const QString kD = QStringLiteral("KV11(1-3kVA)_12002");
const QStringList kReadSet = {"4/81/40", "4/121/120"};

const QString kCardModel = QStringLiteral("SNMP(KV11)");
QString cardKey(int card)
{
    return kCardModel + "_" + CardFarm::hostOf(card);
}

} // namespace

class TestBackgroundPollingSim : public DeviceMgrFixture
{
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<UpsSimulator> m_line11;
    std::unique_ptr<UpsSimulator> m_line12;
    std::unique_ptr<CardFarm> m_cards;
    std::unique_ptr<PromptRecorder> m_prompts;
    std::unique_ptr<SurveilanceInfoMgr> m_mgr;
    QMap<UpsSimulator*, int> m_marks;

    SurveilanceInfoMgr* manager() const override { return m_mgr.get(); }
    static ModbusASCIIOrRTUConn* serialLink() { return AppContext::instance().serialConn(); }

    // The serial link has nothing queued and nothing on its lines.
    static bool lineIdle() { return serialLink()->isIdle(); }
    // The simulator of a device key and its slave address.
    UpsSimulator* lineOf(const QString& key) const { return key.mid(key.size() - 5, 2) == "11" ? m_line11.get() : m_line12.get(); }
    void markLogs()
    {
        for (UpsSimulator* sim : {m_line11.get(), m_line12.get()})
            m_marks[sim] = sim->log().size();
    }
    // "fc/start/count" of the requests the device received since the mark.
    QStringList requestsOf(const QString& key) const
    {
        UpsSimulator* sim = lineOf(key);
        const int slave = key.right(3).toInt();
        QStringList list;
        for (const auto& line : sim->requests(m_marks.value(sim))) {
            if (line.field("slave") == slave)
                list << QStringLiteral("%1/%2/%3").arg(line.field("fc")).arg(line.field("start")).arg(line.field("count"));
        }
        return list;
    }
    // Creates and connects the devices in order: the last one is polled.
    // Its own poll timer is then stopped, so that only the test's ticks run
    // rounds; the line is left idle.
    bool connectAll(const QStringList& keys)
    {
        for (const QString& key : keys) {
            create(serialDevice(key));
            act(key, &SurveilanceInfoMgr::slotConnSurveyDevice);
            if (state(key) != QLatin1String("CONN"))
                return false;
        }
        scheduler(keys.last())->StopPollTimer();
        QTest::qWaitFor(lineIdle, 10000);
        QTest::qWait(100); // the last replies are logged
        return lineIdle();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QString folder = m_dir.path();
        if (!serialEdition()) {
            m_cards = std::make_unique<CardFarm>();
            QVERIFY(m_cards->start({{"--model", "KV11"}, {"--model", "KV11"}}));
            folder = m_cards->path();
        }
        QVERIFY(startProgramFiles(folder));

        if (serialEdition()) {
            for (int port : {11, 12}) {
                QDir(m_dir.path()).mkpath(QStringLiteral("ups%1").arg(port));
                auto sim = std::make_unique<UpsSimulator>(m_dir.filePath(QStringLiteral("ups%1").arg(port)));
                QStringList args{"--frozen"};
                for (int slave = 1; slave <= (port == 11 ? 3 : 2); ++slave)
                    args << "--slave" << QStringLiteral("addr=%1,model=KV11(1-3kVA)").arg(slave);
                QVERIFY(sim->start(args));
                QVERIFY(ComPortMap::mapPort(port, sim->linkPath()));
                (port == 11 ? m_line11 : m_line12) = std::move(sim);
            }
        } else {
            QVERIFY(m_cards->sim(0).useAsProgramDefaults()); // the card port again
        }
        QVERIFY(AppContext::instance().init());
    }
    void init()
    {
        if (!serialEdition()) {
            for (int i = 0; i < m_cards->size(); ++i)
                QCOMPARE(m_cards->sim(i).command("fault none"), QString("ok"));
        }
        m_prompts = std::make_unique<PromptRecorder>();
        m_mgr = std::make_unique<SurveilanceInfoMgr>();
    }
    void cleanup()
    {
        deleteAllRows();
        m_mgr.reset();
        m_prompts.reset();
        QCOMPARE(SnmpTask::aliveCount(), 0);
        QTest::qWait(50); // released schedulers go
    }

    // Three connected devices on two lines, the last one polled, and one
    // listed but not connected: two times three rounds give each of the
    // other two connected devices its read set twice, the polled one
    // nothing.
    void threeConnectedOnePolled()
    {
        if (!serialEdition())
            QSKIP("serial edition");
        // The polled device's own ticks run rounds.
        create(serialDevice(kD));
        create(serialDevice(kA));
        act(kA, &SurveilanceInfoMgr::slotConnSurveyDevice);
        const int before = m_mgr->pollRound().rounds();
        QTRY_VERIFY_WITH_TIMEOUT(m_mgr->pollRound().rounds() >= before + 2, 5000);
        QVERIFY(m_mgr->roundTimer()->isActive());

        QVERIFY(connectAll({kB, kC}));
        QVERIFY(polled(kC));
        QCOMPARE(state(kD), QString("CREATE"));
        markLogs();
        for (int i = 0; i < 6; ++i) {
            emit bus()->sigOnceDevDataPoll();
            if (i == 2)
                QTRY_VERIFY(lineIdle()); // their sets were read
        }
        QCOMPARE(m_mgr->pollRound().perRound(), 1);
        const QStringList twice = kReadSet + kReadSet;
        QTRY_COMPARE_WITH_TIMEOUT(requestsOf(kA), twice, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(requestsOf(kB), twice, 5000);
        QTRY_VERIFY(lineIdle());
        QTest::qWait(100);
        QCOMPARE(requestsOf(kC), QStringList());
        QCOMPARE(requestsOf(kD), QStringList());

        // The first round after the last disconnect stops the rounds.
        for (const QString& key : {kA, kB, kC})
            act(key, &SurveilanceInfoMgr::slotDisConnSurveyDevice);
        QVERIFY(m_mgr->roundTimer()->isActive());
        m_mgr->slotPollDevInfo();
        QVERIFY(!m_mgr->roundTimer()->isActive());
        QVERIFY(m_prompts->prompts().isEmpty());
    }

    // A round queues a device's read set however many periodic requests
    // of other devices wait, and skips a device whose last set still waits,
    // so sets never pile up. The set is read at once on its own line while
    // the other line's backlog waits: two rounds over two connected devices
    // give the background KV11 one turn (the polled device takes the other).
    void turnsQueueUnlessTheSetWaits_data()
    {
        QTest::addColumn<bool>("tick");
        QTest::newRow("after a tick") << true;
        QTest::newRow("on the timer") << false;
    }
    void turnsQueueUnlessTheSetWaits()
    {
        if (!serialEdition())
            QSKIP("serial edition");
        QFETCH(bool, tick);
        QVERIFY(connectAll({kA, kC}));
        markLogs();
        const IModbusTaskMgr::Task filler = scheduler(kC)->taskBuilder()->createMainStatusTask();
        QVERIFY(filler);
        ModbusASCIIOrRTUConn* link = serialLink();
        for (int i = 0; i < 40; ++i)
            link->addTask(*filler, true);
        for (int round = 0; round < 4; ++round) {
            if (tick)
                emit bus()->sigOnceDevDataPoll();
            else
                m_mgr->slotPollDevInfo();
        }
        QCOMPARE(link->periodicTaskCountOf(kA), kReadSet.size());
        QCOMPARE(link->periodicTaskCount(), 40 + kReadSet.size());
        QCOMPARE(scheduler(kA)->turnsSkipped(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(requestsOf(kA), kReadSet, 3000);
        QVERIFY(link->periodicTaskCountOf(kC) > 30);
        if (tick) {
            QVERIFY(m_mgr->roundTimer()->isActive());
            QCOMPARE(m_mgr->roundTimer()->interval(), 4000);
        }
        link->clearPeriodicTasks();
    }

    // A KV11 card connected and then left for another one: its background
    // jobs start one round after it was first seen in the background, with
    // the login; refused, it turns "TIMEOUT" after the third failed job in
    // a row, its data emptied and one box shown.
    void refusedCardTimesOut()
    {
        if (serialEdition())
            QSKIP("card edition");
        CardSim& refusing = m_cards->sim(0);
        create(cardRecord(cardKey(0), CardFarm::hostOf(0)));
        create(cardRecord(cardKey(1), CardFarm::hostOf(1)));
        const int connectRequests = refusing.requests().size();
        act(cardKey(0), &SurveilanceInfoMgr::slotConnSurveyDevice);
        QVERIFY(refusing.waitForRequests(connectRequests + 1, 5000));
        act(cardKey(1), &SurveilanceInfoMgr::slotConnSurveyDevice);
        QVERIFY(polled(cardKey(1)));
        QVERIFY(!polled(cardKey(0)));
        QTest::qWait(300); // a post of the card link still under way lands
        const int mark = refusing.requests().size();
        QVERIFY(refusing.waitForRequests(mark + 3, 6000));
        QCOMPARE(CardFarm::kinds(refusing).mid(mark, 3), (QList<int>{13, 1, 11}));
        CardBackgroundPoller* poller = m_mgr->cardPoller();
        QCOMPARE(poller->liveDevices(), (QStringList{cardKey(0), cardKey(1)}));
        QVERIFY(!poller->book().hasState(cardKey(1))); // the polled card gets no job

        QCOMPARE(refusing.command("refuse"), QString("ok"));
        QTRY_COMPARE_WITH_TIMEOUT(poller->book().failures(cardKey(0)), 1, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(poller->book().failures(cardKey(0)), 2, 5000);
        QCOMPARE(state(cardKey(0)), QString("CONN"));
        QVERIFY(m_prompts->prompts().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(state(cardKey(0)), QString("TIMEOUT"), 5000);
        QCOMPARE(poller->book().failures(cardKey(0)), 0);
        QCOMPARE(m_prompts->prompts(),
                 (QList<QPair<QString, QString>>{{"PROMPT", cardKey(0) + " " + dictText("通信失败")}}));
        QCOMPARE(cardProfile(cardKey(0)).runInfo.upsVersion, QString("00.000.000"));
        QVERIFY(!scheduler(cardKey(0))->isPolling());
        QCOMPARE(state(cardKey(1)), QString("CONN"));

        // Given up: no more jobs, no more boxes; it left the live list.
        QTest::qWait(2500);
        QCOMPARE(state(cardKey(0)), QString("TIMEOUT"));
        QCOMPARE(m_prompts->prompts().size(), 1);
        QCOMPARE(poller->liveDevices(), QStringList{cardKey(1)});
        QCOMPARE(poller->book().runningCount(), 0);
    }

    // A card deleted while its job waits for a late answer: the job ends
    // within the next round without a failure counted, nothing is shown.
    void cardDeletedWhileItsJobWaits()
    {
        if (serialEdition())
            QSKIP("card edition");
        CardSim& late = m_cards->sim(0);
        create(cardRecord(cardKey(0), CardFarm::hostOf(0)));
        create(cardRecord(cardKey(1), CardFarm::hostOf(1)));
        act(cardKey(0), &SurveilanceInfoMgr::slotConnSurveyDevice);
        act(cardKey(1), &SurveilanceInfoMgr::slotConnSurveyDevice);
        QTest::qWait(300);
        const int mark = late.requests().size();
        QVERIFY(late.waitForRequests(mark + 1, 6000)); // the first job has been answered
        CardBackgroundPoller* poller = m_mgr->cardPoller();
        QTRY_COMPARE(poller->book().runningCount(), 0);
        QCOMPARE(late.command("fault late:5000"), QString("ok"));
        QVERIFY(late.waitForRequests(mark + 2, 3000)); // the second one waits
        QCOMPARE(poller->book().runningCount(), 1);
        const int counter = poller->book().jobState(cardKey(0)).counter;

        act(cardKey(0), &SurveilanceInfoMgr::slotDeleteDevice);
        QVERIFY(!row(cardKey(0)));
        QElapsedTimer clock;
        clock.start();
        QTRY_COMPARE_WITH_TIMEOUT(SnmpTask::aliveCount(), 0, 2000);
        QVERIFY2(clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
        QTRY_COMPARE(poller->book().runningCount(), 0);
        QCOMPARE(poller->book().failures(cardKey(0)), 0);
        QCOMPARE(poller->book().jobState(cardKey(0)).counter, counter + 1);
        QCOMPARE(poller->liveDevices(), QStringList{cardKey(1)});
        QCOMPARE(state(cardKey(1)), QString("CONN"));
        QVERIFY(m_prompts->prompts().isEmpty());
        QVERIFY(!AppContext::instance().getDeviceMap().contains(cardKey(0)));
    }
};

QTEST_MAIN(TestBackgroundPollingSim)
#include "tst_backgroundpolling_sim.moc"
