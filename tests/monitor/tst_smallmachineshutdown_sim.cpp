// The shutdown actions end to end: the main window with a "KV11(1-3kVA)"
// device on the UPS simulator (a pseudo-terminal), polled as the program
// polls it. Flags raised on the simulator's control socket make the live
// data page write the UPS delay to register 358 (function code 104, seen in
// the simulator's request log) and ask the host power, which the test
// replaces, for the power-off; a repeat adds nothing, a new event acts again.

#include "app/appcontext.h"
#include "app/mainexe.h"
#include "app/messagebus.h"
#include "app/serialportaccessmanager.h"
#include "app/settingsfiles.h"
#include "host/comportmap.h"
#include "host/hostpower.h"
#include "link/periodandrealtimetaskmgr.h"
#include "monitor/overviewwgt.h"
#include "monitor/smallmachineshutdown.h"
#include "monitor/surveilanceinfomgr.h"
#include "monitor/visualdatainfowgt.h"

#include "mainexesupport.h"
#include "pagesupport.h"
#include "upssimulator.h"

#include <QListWidgetItem>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QString kKv11 = "KV11(1-3kVA)_COM7_1";

class RecordingHostPower : public HostPower
{
public:
    QList<int> requests;
    void requestPowerOff(int seconds) override
    {
        requests << seconds;
        QMetaObject::invokeMethod(this, [this, seconds] { emit succeeded(seconds); }, Qt::QueuedConnection);
    }
};

} // namespace

class TestSmallMachineShutdownSim : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<UpsSimulator> m_ups;
    std::unique_ptr<PromptRecorder> m_prompts;
    std::unique_ptr<CMainExe> m_window;
    RecordingHostPower m_power;

    SurveilanceInfoMgr* devices() const { return m_window->overview()->surveilanceInfoMgr(); }

    // The values written to register 358 with function code 104 so far.
    QList<int> upsDelayWrites() const
    {
        QList<int> values;
        for (const UpsSimulator::LogLine& line : m_ups->requests(0)) {
            if (line.field("fc") == 104 && line.field("reg") == 358)
                values << line.field("value");
        }
        return values;
    }
    // Waits for `ticks` more live-data announcements of the device.
    void waitAnnouncements(int ticks)
    {
        QSignalSpy live(AppContext::instance().messageBus(), &CMessageBus::sigVisualDataParser);
        QTRY_VERIFY_WITH_TIMEOUT(live.count() >= ticks, 10000 + kWaitSlackMs);
    }
    void setFlag(int reg, int value)
    {
        QCOMPARE(m_ups->command(QString("slave 1 set %1 %2").arg(reg).arg(value)).left(2), QString("ok"));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        initProgramResources();
        useSettingsFolder(m_dir.path(), 1);
        QVERIFY(installLanguageFile(0));
        ComPortMap::setFilePath(m_dir.path() + "/comPorts.ini");
        QDir(m_dir.path()).mkpath("ups");
        m_ups = std::make_unique<UpsSimulator>(m_dir.path() + "/ups");
        QVERIFY(m_ups->start({"--frozen", "--slave", "addr=1,model=KV11(1-3kVA)"}));
        QVERIFY(ComPortMap::mapPort(7, m_ups->linkPath()));
        writeIniGroup(m_dir.path() + "/smallMachine.ini", "SMALLM",
                      {{"EN", "1"}, {"CMBOXA", "1"}, {"TIMEA", "3"}, {"TIMEB", "20"}, {"CMBOXC", "1"},
                       {"TIMEC", "2"}, {"TIMED", "15"}});

        m_prompts = std::make_unique<PromptRecorder>();
        m_window = std::make_unique<CMainExe>();
        m_window->init();
        QVERIFY(m_window->overview());
        m_window->overview()->liveDataPage()->smallMachineShutdown()->setHostPower(&m_power);
        QVERIFY(listSerialDevice(devices(), kKv11, "1"));
        QListWidgetItem* item = devices()->deviceItem(kKv11);
        QVERIFY(item);
        AppContext::instance().setCurrentItem(item);
        emit AppContext::instance().messageBus()->sigSelSurvelilItemChanged(kKv11, true);
        QVERIFY(devices()->connectDevice(item));
        PeriodAndRealTimeTaskMgr* mgr = pollSchedulerOf(*m_window, kKv11);
        QVERIFY(mgr);
        mgr->StartPollTimer();
        waitAnnouncements(2);
    }
    void cleanupTestCase()
    {
        if (PeriodAndRealTimeTaskMgr* mgr = m_window ? pollSchedulerOf(*m_window, kKv11) : nullptr)
            mgr->StopPollTimer();
        m_window.reset();
        m_prompts.reset();
        AppContext::instance().serialPortMgr()->closePort("COM7");
    }

    void quietWithoutFlags()
    {
        QCOMPARE(upsDelayWrites(), QList<int>());
        QCOMPARE(m_power.requests, QList<int>());
    }

    void mainsFailureActsOncePerEvent()
    {
        setFlag(88, 1);
        QTRY_COMPARE_WITH_TIMEOUT(upsDelayWrites(), QList<int>{200}, 10000 + kWaitSlackMs);
        QCOMPARE(m_power.requests, QList<int>{180});
        waitAnnouncements(3); // repeats add nothing
        QCOMPARE(upsDelayWrites(), QList<int>{200});
        QCOMPARE(m_power.requests, QList<int>{180});

        // A low battery during the event: its own write once, a sooner power-off.
        setFlag(97, 1);
        QTRY_COMPARE_WITH_TIMEOUT(upsDelayWrites(), (QList<int>{200, 135}), 10000 + kWaitSlackMs);
        waitAnnouncements(2);
        QCOMPARE(upsDelayWrites(), (QList<int>{200, 135}));
        QCOMPARE(m_power.requests, (QList<int>{180, 120}));

        // Both clear: the event ends; the mains flag rises again: a new event.
        setFlag(88, 0);
        setFlag(97, 0);
        waitAnnouncements(3);
        setFlag(88, 1);
        QTRY_COMPARE_WITH_TIMEOUT(upsDelayWrites(), (QList<int>{200, 135, 200}), 10000 + kWaitSlackMs);
        // The power-off asked 120 s ahead is not postponed to 180 s.
        QCOMPARE(m_power.requests, (QList<int>{180, 120}));
        QVERIFY(m_prompts->texts().isEmpty());
    }
};

QTEST_MAIN(TestSmallMachineShutdownSim)
#include "tst_smallmachineshutdown_sim.moc"
