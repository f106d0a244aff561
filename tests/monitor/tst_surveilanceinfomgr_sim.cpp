// The device list manager end to end: devices created as the creation page
// announces them (a copy of the model template stored first), connected,
// polled, timed out, disconnected and deleted, against the UPS simulator on
// a pseudo-terminal (serial edition) or the card simulator on loopback
// (card edition, UPS_TEST_EDITION=2). The program's own start-up reads the
// built description files, which lie next to this test program.

#include "app/appcontext.h"
#include "app/devicepolling.h"
#include "app/lockmap.h"
#include "app/messagebus.h"
#include "app/serialportaccessmanager.h"
#include "app/settingsfiles.h"
#include "decode/modbusdataparser.h"
#include "host/comportmap.h"
#include "link/extendserialport.h"
#include "link/modbusasciiortuconn.h"
#include "link/periodandrealtimetaskmgr.h"
#include "model/devicelistrole.h"
#include "monitor/surveilanceinfomgr.h"
#include "monitor/surveillancelistwgt.h"

#include "cardsimsupport.h"
#include "configsupport.h"
#include "devicelistsupport.h"
#include "devicemgrsupport.h"
#include "upssimulator.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QString kModel = QStringLiteral("KV11(1-3kVA)");
const QString kA = QStringLiteral("KV11(1-3kVA)_07003"); // COM7, slave 3
const QString kB = QStringLiteral("KV11(1-3kVA)_07004"); // COM7, slave 4
const QString kC = QStringLiteral("KV11(1-3kVA)_08005"); // COM8, no line behind it
const QString kCardModel = QStringLiteral("SNMP(KV11)");

// "fc/start/count" of a logged request.
QString describe(const UpsSimulator::LogLine& line)
{
    return QStringLiteral("%1/%2/%3").arg(line.field("fc")).arg(line.field("start")).arg(line.field("count"));
}

} // namespace

class TestSurveilanceInfoMgrSim : public DeviceMgrFixture
{
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<UpsSimulator> m_ups;
    CardSim m_card;
    std::unique_ptr<PromptRecorder> m_prompts;
    std::unique_ptr<SurveilanceInfoMgr> m_mgr;
    int m_mark = 0;

    SurveilanceInfoMgr* manager() const override { return m_mgr.get(); }
    static bool lineOpen() { return portOpen("COM7"); }
    static QString selectedKey() { return AppContext::instance().currentDeviceName(); }

    void markLog()
    {
        QTest::qWait(150); // what is on its way lands before the mark
        m_mark = m_ups->log().size();
    }
    // The requests a slave received since the mark.
    QStringList requestsOf(int slave) const
    {
        QStringList list;
        for (const auto& line : m_ups->requests(m_mark)) {
            if (line.field("slave") == slave)
                list << describe(line);
        }
        return list;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(startProgramFiles(m_dir.path()));

        if (serialEdition()) {
            QDir(m_dir.path()).mkpath("ups");
            m_ups = std::make_unique<UpsSimulator>(m_dir.filePath("ups"));
            QVERIFY(m_ups->start({"--frozen", "--slave", "addr=3,model=KV11(1-3kVA)", "--slave",
                                  "addr=4,model=KV11(1-3kVA)"}));
            QVERIFY(ComPortMap::mapPort(7, m_ups->linkPath()));
            // Short reply waits: a silent slave is given up within seconds.
            AppContext::instance().serialConn()->setTimings(ModbusASCIIOrRTUConn::kSendInterval, 600);
        } else {
            QDir(m_dir.path()).mkpath("card");
            // A card of the listed model: its reports do not re-create the device.
            QVERIFY(m_card.start(m_dir.filePath("card"), {"--model", "KV11"}));
            QVERIFY(m_card.useAsProgramDefaults());
        }
        QVERIFY(AppContext::instance().init());
        EXmlParser::DeviceProfile model;
        QVERIFY(AppContext::instance().getDeviceProfile(serialEdition() ? kModel : kCardModel, model));
    }
    void init()
    {
        m_prompts = std::make_unique<PromptRecorder>();
        m_mgr = std::make_unique<SurveilanceInfoMgr>();
        if (serialEdition()) {
            QVERIFY(m_ups->command("fault none").startsWith("ok"));
            QVERIFY(m_ups->command("slave 3 alarms 1").startsWith("ok"));
        }
    }
    void cleanup()
    {
        deleteAllRows();
        m_mgr.reset();
        m_prompts.reset();
        QTRY_VERIFY(!lineOpen());
        QTest::qWait(50); // released schedulers go
    }

    void createdFromTheBus()
    {
        if (!serialEdition())
            QSKIP("serial edition");
        create(serialDevice(kA, "机房A"));
        QListWidgetItem* item = row(kA);
        QVERIFY(item);
        QCOMPARE(state(kA), QString("CREATE"));
        QCOMPARE(item->data(DeviceListRole::Selected).toBool(), true);
        QCOMPARE(item->data(DeviceListRole::DisplayName).toString(), QString("机房A"));
        QCOMPARE(selectedKey(), kA);
        QCOMPARE(m_mgr->selectedDeviceName(), kA);
        QVERIFY(!scheduler(kA));
        QCOMPARE(getUpsLockState(kA), QString("1"));
        EXmlParser::DeviceProfile profile;
        QVERIFY(AppContext::instance().getDeviceProfile(kA, profile));
        QCOMPARE(profile.baseInfo.Name, kA);
        QCOMPARE(profile.baseInfo.comPort, QString("COM7"));
        QCOMPARE(profile.baseInfo.address, QString("3"));
        QCOMPARE(profile.baseInfo.baudRate, QString("9600"));
        QCOMPARE(profile.baseInfo.protocol, QString("RTU"));
        QCOMPARE(profile.baseInfo.nickname, QString("机房A"));
        QCOMPARE(profile.baseInfo.startTime, AppContext::instance().getStartTime());
        QVERIFY(!profile.statusTable.alarms.isEmpty()); // the template's descriptions were read

        // A model without template: no profile stored, nothing listed.
        LogCapture log;
        EXmlParser::DeviceBaseInfo unknown = serialDevice("KV99(1-3kVA)_07009");
        create(unknown);
        QCOMPARE(m_mgr->deviceList()->count(), 1);
        QVERIFY(!row(unknown.Name));
        QVERIFY(log.containsPart(unknown.Name));
        QCOMPARE(selectedKey(), kA);
        QVERIFY(m_prompts->prompts().isEmpty());
    }

    // Connecting polls the device; connecting a second slave of the line
    // makes it the polled one.
    void connectTwoSlavesOfOneLine()
    {
        if (!serialEdition())
            QSKIP("serial edition");
        create(serialDevice(kA));
        create(serialDevice(kB));
        markLog();
        act(kA, &SurveilanceInfoMgr::slotConnSurveyDevice);
        QCOMPARE(state(kA), QString("CONN"));
        QVERIFY(polled(kA));
        QVERIFY(scheduler(kA) && scheduler(kA)->isPolling());
        QVERIFY(lineOpen());
        // The setting read of the connect, the settings of the first tick
        // and its read set.
        QTRY_VERIFY_WITH_TIMEOUT(requestsOf(3).contains("3/1/80"), 10000);
        const QStringList first = requestsOf(3);
        QCOMPARE(first.first(), QString("101/301/1"));
        for (const QString& read : {"101/301/35", "101/361/30", "101/421/60"})
            QVERIFY2(first.contains(read), qPrintable(first.join(' ')));
        QVERIFY(requestsOf(4).isEmpty());
        QVERIFY(!currentDevicePolling); // connecting does not set it

        act(kB, &SurveilanceInfoMgr::slotConnSurveyDevice);
        QCOMPARE(state(kB), QString("CONN"));
        QVERIFY(polled(kB));
        QCOMPARE(state(kA), QString("CONN"));
        QVERIFY(!polled(kA));
        QVERIFY(!scheduler(kA)->isPolling());
        markLog();
        QTRY_VERIFY_WITH_TIMEOUT(requestsOf(4).contains("3/1/80"), 10000);
        QTest::qWait(1200); // another tick of B
        // A's queued requests were dropped: now in the background rounds, it
        // gets its short read set only.
        for (const QString& request : requestsOf(3))
            QVERIFY2(QStringList({"4/81/40", "4/121/120"}).contains(request), qPrintable(request));
        QVERIFY(m_prompts->prompts().isEmpty());
    }

    // The serial link favours on its line the device whose poll timer runs,
    // whatever order timers start and stop in: the row clicked, then
    // connected (the timer of the device polled before stops after the new
    // one started); clicked again; the polled device disconnected (none
    // favoured) or lost; another device connected by name; a device
    // deleted.
    void favouredDeviceIsThePolledOne()
    {
        if (!serialEdition())
            QSKIP("serial edition");
        // "<devices whose timer runs> / <the link's favoured device>"
        auto polling = [this] {
            QStringList running;
            for (const QString& key : {kA, kB}) {
                if (scheduler(key) && scheduler(key)->isPolling())
                    running << key;
            }
            return running.join(' ') + " / " + AppContext::instance().serialConn()->polledDevice();
        };
        auto favoured = [](const QString& key) { return key + " / " + key; };
        auto click = [this](const QString& key) { m_mgr->selectDevice(row(key)); };
        auto clickAndConnect = [&](const QString& key) {
            click(key);
            act(key, &SurveilanceInfoMgr::slotConnSurveyDevice);
            return state(key) == QLatin1String("CONN");
        };
        create(serialDevice(kA));
        create(serialDevice(kB));
        QVERIFY(clickAndConnect(kA));
        QCOMPARE(polling(), favoured(kA));
        QVERIFY(clickAndConnect(kB));
        QCOMPARE(polling(), favoured(kB));
        click(kB);
        QCOMPARE(polling(), favoured(kB));
        click(kA);
        QCOMPARE(polling(), favoured(kA));
        QVERIFY(clickAndConnect(kA)); // "connect" on the selected, connected row
        QCOMPARE(polling(), favoured(kA));

        // Connected by name (a device re-created under a new key), its timer
        // stopped again: the one polled before is favoured again.
        QVERIFY(m_mgr->connectDeviceByName(kB));
        scheduler(kB)->StopPollTimer();
        QCOMPARE(polling(), favoured(kA));

        act(kA, &SurveilanceInfoMgr::slotDisConnSurveyDevice);
        QCOMPARE(polling(), favoured(QString()));
        QVERIFY(clickAndConnect(kA));
        QCOMPARE(polling(), favoured(kA));
        act(kB, &SurveilanceInfoMgr::slotDeleteDevice);
        QCOMPARE(polling(), favoured(kA));

        // Lost, then connected again.
        QVERIFY(m_ups->command("slave 3 fault silent").startsWith("ok"));
        QTRY_COMPARE_WITH_TIMEOUT(state(kA), QString("TIMEOUT"), 20000);
        QCOMPARE(polling(), favoured(QString()));
        QVERIFY(m_ups->command("fault none").startsWith("ok"));
        QVERIFY(clickAndConnect(kA));
        QCOMPARE(polling(), favoured(kA));
        m_prompts->clear();
    }

    // A device re-created under a new key is connected by name: the polled
    // device stays the polled one.
    void connectByNameKeepsThePolledDevice()
    {
        if (!serialEdition())
            QSKIP("serial edition");
        create(serialDevice(kA));
        create(serialDevice(kB));
        act(kA, &SurveilanceInfoMgr::slotConnSurveyDevice);
        QVERIFY(m_mgr->connectDeviceByName(kB));
        QCOMPARE(state(kB), QString("CONN"));
        QVERIFY(!polled(kB));
        QVERIFY(polled(kA));
        QVERIFY(scheduler(kA)->isPolling());
        QVERIFY(scheduler(kB));
        QVERIFY(!m_mgr->connectDeviceByName("KV11(1-3kVA)_07009"));
        QVERIFY(m_prompts->prompts().isEmpty());
    }

    void disconnectClosesTheLineWhenUnused()
    {
        if (!serialEdition())
            QSKIP("serial edition");
        create(serialDevice(kA));
        create(serialDevice(kB));
        act(kA, &SurveilanceInfoMgr::slotConnSurveyDevice);
        act(kB, &SurveilanceInfoMgr::slotConnSurveyDevice);
        act(kA, &SurveilanceInfoMgr::slotConnSurveyDevice); // A polled again, its alarms come
        QTRY_VERIFY_WITH_TIMEOUT(!row(kA)->data(DeviceListRole::Alarms).toStringList().isEmpty(), 10000);

        act(kA, &SurveilanceInfoMgr::slotDisConnSurveyDevice);
        QCOMPARE(state(kA), QString("UNCONN"));
        QVERIFY(!polled(kA));
        QVERIFY(row(kA)->data(DeviceListRole::Alarms).toStringList().isEmpty());
        QVERIFY(!scheduler(kA)->isPolling());
        QVERIFY(lineOpen());
        QVERIFY(!currentDevicePolling);

        act(kB, &SurveilanceInfoMgr::slotDisConnSurveyDevice);
        QCOMPARE(state(kB), QString("UNCONN"));
        QVERIFY(!lineOpen());
        QVERIFY(scheduler(kB)); // kept for the next connect
        // Late replies do not bring the alarms back to a row that is not connected.
        QTest::qWait(300);
        QVERIFY(row(kA)->data(DeviceListRole::Alarms).toStringList().isEmpty());
        QVERIFY(m_prompts->prompts().isEmpty());
    }

    // The polled slave falls silent: "TIMEOUT", its polling stopped, the line
    // kept while the other connected slave uses it; connecting again polls it.
    void silentSlaveTimesOut()
    {
        if (!serialEdition())
            QSKIP("serial edition");
        create(serialDevice(kB));
        create(serialDevice(kA));
        act(kB, &SurveilanceInfoMgr::slotConnSurveyDevice);
        act(kA, &SurveilanceInfoMgr::slotConnSurveyDevice);
        QCOMPARE(selectedKey(), kA);
        currentDevicePolling = true; // as the flow chart sets it when A's live data come
        QVERIFY(m_ups->command("slave 3 fault silent").startsWith("ok"));
        QTRY_COMPARE_WITH_TIMEOUT(state(kA), QString("TIMEOUT"), 20000);
        QVERIFY(!currentDevicePolling);
        QVERIFY(!scheduler(kA)->isPolling());
        QVERIFY(polled(kA)); // the time-out leaves role 218 alone
        QVERIFY(lineOpen()); // B is connected
        QCOMPARE(state(kB), QString("CONN"));
        QCOMPARE(m_prompts->texts(), QStringList{kA + " 通信失败"});
        markLog();
        QTest::qWait(1500);
        QCOMPARE(requestsOf(3), QStringList());

        // The last connected device goes: the line closes.
        act(kB, &SurveilanceInfoMgr::slotDisConnSurveyDevice);
        QVERIFY(!lineOpen());

        QVERIFY(m_ups->command("fault none").startsWith("ok"));
        markLog();
        act(kA, &SurveilanceInfoMgr::slotConnSurveyDevice);
        QCOMPARE(state(kA), QString("CONN"));
        QVERIFY(polled(kA));
        QVERIFY(scheduler(kA)->isPolling());
        QVERIFY(lineOpen());
        QTRY_VERIFY_WITH_TIMEOUT(requestsOf(3).contains("3/1/80"), 10000);
        QCOMPARE(m_prompts->prompts().size(), 1);
    }

    void deleteRows()
    {
        if (!serialEdition())
            QSKIP("serial edition");
        ModbusDataParser* decoder = AppContext::instance().modbusDataParser();
        create(serialDevice(kA));
        create(serialDevice(kB));
        create(serialDevice(kC));
        QVERIFY(setResDevName(kC, kC)); // C was remembered
        QVERIFY(getResGroups().contains(resGroupOf(kC)));
        act(kA, &SurveilanceInfoMgr::slotConnSurveyDevice);
        QTRY_VERIFY_WITH_TIMEOUT(!decoder->getRegs301to335(kA).isEmpty(), 10000);
        QSignalSpy cleared(bus(), &CMessageBus::sigFlowChartClearScene);
        QSignalSpy okEnabled(bus(), &CMessageBus::sigWgtOkBtnEnable);

        // One of three ("CREATE", selected): row 0 becomes the selected device.
        QCOMPARE(selectedKey(), kC);
        act(kC, &SurveilanceInfoMgr::slotDeleteDevice);
        QCOMPARE(m_mgr->deviceList()->count(), 2);
        QVERIFY(!row(kC));
        QCOMPARE(selectedKey(), kA);
        QVERIFY(m_mgr->deviceList()->item(0)->data(DeviceListRole::Selected).toBool());
        QVERIFY(currentDevicePolling); // A is connected
        QVERIFY(!AppContext::instance().getDeviceMap().contains(kC));
        QCOMPARE(getUpsLockState(kC), QString());
        QVERIFY(!getResGroups().contains(resGroupOf(kC)));
        QCOMPARE(okEnabled.count(), 1);
        QCOMPARE(okEnabled.at(0).at(0).toString(), kC);
        QCOMPARE(okEnabled.at(0).at(1).value<FRAMELESSWGTTYPE>(), PageCreateDevice);
        QVERIFY(lineOpen());

        // The connected, polled device: its scheduler goes for good, its data
        // are forgotten, and its line closes (B is only created).
        QPointer<PeriodAndRealTimeTaskMgr> schedulerA = scheduler(kA);
        act(kA, &SurveilanceInfoMgr::slotDeleteDevice);
        QVERIFY(!scheduler(kA));
        QTRY_VERIFY(schedulerA.isNull());
        QVERIFY(!AppContext::instance().getDeviceMap().contains(kA));
        QCOMPARE(getUpsLockState(kA), QString());
        QVERIFY(decoder->getRegs301to335(kA).isEmpty());
        QCOMPARE(AppContext::instance().serialConn()->failureCount(kA), -1);
        QVERIFY(!lineOpen());
        QCOMPARE(selectedKey(), kB);
        QVERIFY(!currentDevicePolling);
        markLog();
        QTest::qWait(1200);
        QCOMPARE(requestsOf(3), QStringList());

        // A "CREATE" device whose line is open without a connected device.
        QListWidgetItem opener;
        opener.setData(DeviceListRole::DeviceName, kB);
        opener.setData(DeviceListRole::BaudRate, "9600");
        opener.setData(DeviceListRole::Protocol, "RTU");
        opener.setData(DeviceListRole::ComPort, "COM7");
        QVERIFY(AppContext::instance().serialPortMgr()->openPort(&opener));
        QVERIFY(lineOpen());
        // The last row: nothing is selected, the flow chart is cleared.
        currentDevicePolling = true;
        act(kB, &SurveilanceInfoMgr::slotDeleteDevice);
        QCOMPARE(m_mgr->deviceList()->count(), 0);
        QVERIFY(!lineOpen());
        QCOMPARE(cleared.count(), 1);
        QVERIFY(!currentDevicePolling);
        QListWidgetItem* current = nullptr;
        QVERIFY(!AppContext::instance().getCurrentItem(current));
        QVERIFY(!AppContext::instance().getDeviceMap().contains(kB));
        QCOMPARE(okEnabled.count(), 3);
        QVERIFY(m_prompts->prompts().isEmpty());
    }

    void alarmsOfTheConnectedRow()
    {
        if (!serialEdition())
            QSKIP("serial edition");
        QVERIFY(m_ups->command("slave 3 alarms 2").startsWith("ok"));
        create(serialDevice(kA));
        act(kA, &SurveilanceInfoMgr::slotConnSurveyDevice);
        QTRY_COMPARE_WITH_TIMEOUT(row(kA)->data(DeviceListRole::Alarms).toStringList().size(), 2, 10000);
        const QStringList alarms = row(kA)->data(DeviceListRole::Alarms).toStringList();
        // The main alarm (register 111), then the unit alarm (unit 1), as
        // the sample status description names them.
        QCOMPARE(alarms, QStringList({"旁路风扇故障", "1#风扇故障"}));

        act(kA, &SurveilanceInfoMgr::slotShowDeviceWarnningInfo);
        QCOMPARE(m_prompts->prompts().size(), 1);
        QCOMPARE(m_prompts->prompts().at(0).first, QString("PROMPT"));
        QCOMPARE(m_prompts->texts().at(0), alarms.at(0) + "\n" + alarms.at(1) + "\n");

        // Cleared at the simulator: the row follows.
        QVERIFY(m_ups->command("slave 3 alarms 0").startsWith("ok"));
        QTRY_VERIFY_WITH_TIMEOUT(row(kA)->data(DeviceListRole::Alarms).toStringList().isEmpty(), 10000);
        act(kA, &SurveilanceInfoMgr::slotShowDeviceWarnningInfo);
        QCOMPARE(m_prompts->prompts().size(), 1);
    }

    // The card edition: a card device on the card simulator.
    void cardDevice()
    {
        if (serialEdition())
            QSKIP("card edition");
        const QString key = kCardModel + "_" + m_card.host();
        EXmlParser::DeviceBaseInfo record;
        record.Name = key;
        record.protocol = "HTTP";
        record.ip = m_card.host();
        create(record);
        QCOMPARE(state(key), QString("CREATE"));
        QVERIFY(!scheduler(key));
        QStringList endpoints;
        emit bus()->sigGetUsedAddressInfo(endpoints);
        QCOMPARE(endpoints, QStringList{m_card.host()});

        const int before = m_card.requests().size();
        act(key, &SurveilanceInfoMgr::slotConnSurveyDevice);
        QCOMPARE(state(key), QString("CONN"));
        QVERIFY(polled(key));
        QVERIFY(scheduler(key) && scheduler(key)->isPolling());
        // The device list request of the connect, then the poll ticks.
        QVERIFY(m_card.waitForRequests(before + 4, 10000));
        QCOMPARE(m_card.requests().at(before).value("path").toString(), QString("/api/system/deviceMgt"));
        currentDevicePolling = true;

        // Quitting stops the polling.
        emit bus()->sigqAppquit();
        QVERIFY(!scheduler(key)->isPolling());

        QPointer<PeriodAndRealTimeTaskMgr> mgr = scheduler(key);
        act(key, &SurveilanceInfoMgr::slotDeleteDevice);
        QCOMPARE(m_mgr->deviceList()->count(), 0);
        QTRY_VERIFY(mgr.isNull());
        QVERIFY(!AppContext::instance().getDeviceMap().contains(key));
        QVERIFY(!currentDevicePolling);
        QTest::qWait(500); // a post under way may still land
        const int after = m_card.requests().size();
        QTest::qWait(2500); // more than one card poll interval
        QCOMPARE(m_card.requests().size(), after);
        QVERIFY(m_prompts->prompts().isEmpty());
    }
};

QTEST_MAIN(TestSurveilanceInfoMgrSim)
#include "tst_surveilanceinfomgr_sim.moc"
