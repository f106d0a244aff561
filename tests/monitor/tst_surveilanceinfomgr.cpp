// The device list manager over its list widget, without a line behind it:
// devices added through the list (a duplicate or a device without profile
// stops the creation), a left press selecting the device for the whole
// program, a context menu action chosen on a row that was not selected
// acting on that row, the actions without a current row, the alarm texts
// of a row, the bus queries, the dock, and the turns and timer of the
// background rounds. The connections themselves are tried against the
// simulators (tst_surveilanceinfomgr_sim, tst_backgroundpolling_sim).

#include "app/appcontext.h"
#include "app/devicepolling.h"
#include "app/lockmap.h"
#include "app/messagebus.h"
#include "app/settingsfiles.h"
#include "app/textdictionary.h"
#include "devicelistsupport.h"
#include "filesizelimit.h"
#include "link/cardbackgroundpoller.h"
#include "host/comportmap.h"
#include "link/periodandrealtimetaskmgr.h"
#include "model/devicelistrole.h"
#include "monitor/backgroundpollround.h"
#include "monitor/surveilanceinfomgr.h"
#include "monitor/surveillancelistwgt.h"

#include <QDockWidget>
#include <QGraphicsDropShadowEffect>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

const QString kZnd = QStringLiteral("ZND(60-1200kVA)_05002");
const QString kKv31 = QStringLiteral("KV31(10-20kVA)_01002");
const QString kCard = QStringLiteral("SNMP(KV11)_192.0.2.7");
const QString kTcp = QStringLiteral("KV31(10-20kVA)_192.0.2.8");

QString selectedDevice()
{
    QListWidgetItem* item = nullptr;
    AppContext::instance().getCurrentItem(item);
    return item ? item->data(DeviceListRole::DeviceName).toString() : QString();
}

} // namespace

class TestSurveilanceInfoMgr : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    LanguageTables m_languages;
    std::unique_ptr<ProgramMenus> m_menus;
    std::unique_ptr<PromptRecorder> m_prompts;
    std::unique_ptr<SurveilanceInfoMgr> m_mgr;
    QStringList m_added; // keys to forget after the test

    SurveillanceListWgt* list() const { return m_mgr->deviceList(); }
    CMessageBus* bus() const { return AppContext::instance().messageBus(); }
    PeriodAndRealTimeTaskMgr* scheduler(const QString& name) const
    {
        PeriodAndRealTimeTaskMgr* mgr = nullptr;
        m_mgr->getDevicePollTaskMgr(name, mgr);
        return mgr;
    }
    QStringList alarmsOf(const QString& name) const
    {
        return m_mgr->deviceItem(name)->data(DeviceListRole::Alarms).toStringList();
    }
    // The state a connect or a link would have given the row.
    void setState(const QString& name, const QString& state)
    {
        m_mgr->deviceItem(name)->setData(DeviceListRole::ConnState, state);
    }

    // The device's profile is stored first, as the creation page does.
    QListWidgetItem* add(const EXmlParser::DeviceBaseInfo& info)
    {
        EXmlParser::DeviceProfile profile;
        profile.baseInfo.Name = info.Name;
        if (!AppContext::instance().getDeviceProfile(info.Name, profile))
            AppContext::instance().setDeviceProfile(info.Name, profile);
        m_added << info.Name;
        return m_mgr->addDevice(info);
    }
    // `count` serial devices on a few ports, each "CONN" as a connect leaves
    // it (no line is behind them: no scheduler); their keys in row order.
    QStringList addConnected(int count)
    {
        QStringList keys;
        for (int i = 0; i < count; ++i) {
            const QString key = QStringLiteral("KV31(10-20kVA)_%1%2").arg(10 + i / 100).arg(1 + i % 100, 3, 10, QChar('0'));
            if (!add(serialRecord(key, QStringLiteral("COM%1").arg(10 + i / 100))))
                return {};
            setState(key, "CONN");
            keys << key;
        }
        return keys;
    }

private slots:
    void initTestCase()
    {
        initProgramResources();
        qRegisterMetaType<QListWidgetItem*>();
        QVERIFY(m_dir.isValid());
        // No COM name is mapped to a device: every serial port fails to open.
        ComPortMap::setFilePath(m_dir.path() + "/comPorts.ini");
        QVERIFY(installLanguageFile(1));
        QVERIFY(m_languages.load());
    }
    void init()
    {
        m_menus = std::make_unique<ProgramMenus>();
        m_prompts = std::make_unique<PromptRecorder>();
        m_mgr = std::make_unique<SurveilanceInfoMgr>();
        m_mgr->resize(300, 400);
        m_mgr->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_mgr.get()));
    }
    void cleanup()
    {
        m_mgr.reset();
        m_prompts.reset();
        m_menus.reset();
        m_added << kZnd << kKv31 << kCard << kTcp;
        for (const QString& name : qAsConst(m_added)) {
            AppContext::instance().removeDevice(name);
            removeUpsLockInfo(name);
        }
        m_added.clear();
    }

    void addDeviceGoesThroughTheList()
    {
        QListWidgetItem* item = add(serialRecord(kZnd, "COM199", "机房A"));
        QVERIFY(item);
        QCOMPARE(list()->count(), 1);
        QCOMPARE(list()->currentItem(), item);
        QCOMPARE(item->data(DeviceListRole::DisplayName).toString(), QString("机房A"));
        QCOMPARE(item->data(DeviceListRole::Selected).toBool(), true);
        QCOMPARE(m_mgr->deviceItem(kZnd), item);
        QCOMPARE(selectedDevice(), kZnd);
        QCOMPARE(getUpsLockState(kZnd), QString("1"));
        EXmlParser::DeviceProfile profile;
        QVERIFY(AppContext::instance().getDeviceProfile(kZnd, profile));
        QCOMPARE(profile.baseInfo.comPort, QString("COM199"));
        QCOMPARE(profile.baseInfo.nickname, QString("机房A"));
        QVERIFY(!profile.baseInfo.startTime.isEmpty());
        QVERIFY(m_prompts->prompts().isEmpty());
    }

    void duplicateStopsTheManager()
    {
        QVERIFY(add(serialRecord(kZnd, "COM199")));
        QVERIFY(add(serialRecord(kKv31, "COM199")));
        QVERIFY(!add(serialRecord(kZnd, "COM9", "机房A")));
        QCOMPARE(list()->count(), 2);
        QCOMPARE(m_prompts->texts(), QStringList{m_languages.languages[1].value("重复创建")});
        // The listed device keeps its stored connection and stays unselected.
        EXmlParser::DeviceProfile profile;
        QVERIFY(AppContext::instance().getDeviceProfile(kZnd, profile));
        QCOMPARE(profile.baseInfo.comPort, QString("COM199"));
        QCOMPARE(profile.baseInfo.nickname, QString());
        QCOMPARE(selectedDevice(), kKv31);
    }

    void leftPressSelectsTheDevice()
    {
        QVERIFY(add(serialRecord(kZnd)));
        QVERIFY(add(serialRecord(kKv31)));
        QSignalSpy changed(AppContext::instance().messageBus(), &CMessageBus::sigSelSurvelilItemChanged);
        pressRow(list(), m_mgr->deviceItem(kZnd), Qt::LeftButton);
        QCOMPARE(selectedDevice(), kZnd);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toString(), kZnd);
        // The same device again announces nothing.
        pressRow(list(), m_mgr->deviceItem(kZnd), Qt::LeftButton);
        QCOMPARE(changed.count(), 1);
    }

    // A right press on B while A is selected: B becomes the selected device
    // and "connect" connects B (its port does not open: "UNCONN").
    void connectFromTheMenuOfAnotherRow()
    {
        QListWidgetItem* b = add(serialRecord(kZnd, "COM198"));
        QListWidgetItem* a = add(serialRecord(kKv31, "COM199"));
        pressRow(list(), a, Qt::LeftButton);
        QCOMPARE(selectedDevice(), kKv31);
        QSignalSpy changed(AppContext::instance().messageBus(), &CMessageBus::sigSelSurvelilItemChanged);
        ContextMenuDriver menu;
        menu.arm(ProgramMenus::action(SurveillanceListWgt::kConnectActionId));
        pressRow(list(), b, Qt::RightButton);
        QVERIFY(menu.shown());
        QCOMPARE(selectedDevice(), kZnd);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(b->data(DeviceListRole::ConnState).toString(), QString("UNCONN"));
        // Not connected: not the polled device either.
        QCOMPARE(b->data(DeviceListRole::Polling).toBool(), false);
        QVERIFY(!scheduler(kZnd));
        QCOMPARE(a->data(DeviceListRole::ConnState).toString(), QString("CREATE"));
        QCOMPARE(m_prompts->texts(), QStringList{m_languages.languages[1].value("串口连接失败")});
    }

    void deviceWithoutProfileIsRefused()
    {
        LogCapture log;
        QVERIFY(!m_mgr->addDevice(serialRecord(kZnd)));
        QCOMPARE(list()->count(), 0);
        QCOMPARE(getUpsLockState(kZnd), QString());
        QVERIFY(log.containsPart(kZnd));
        QListWidgetItem* current = nullptr;
        QVERIFY(!AppContext::instance().getCurrentItem(current));
        QVERIFY(m_prompts->prompts().isEmpty());

        // From the bus as well; the start time goes into the record.
        EXmlParser::DeviceBaseInfo record = serialRecord(kZnd);
        emit bus()->sigCreateSurveyDevice(record);
        QCOMPARE(list()->count(), 0);
        QCOMPARE(record.startTime, AppContext::instance().getStartTime());
    }

    // A Modbus TCP device has no link: its connect changes nothing.
    void tcpDeviceIsNotConnected()
    {
        EXmlParser::DeviceBaseInfo record = cardRecord(kTcp, "192.0.2.8");
        record.protocol = "TCP";
        QVERIFY(add(record));
        QVERIFY(!m_mgr->connectDevice(m_mgr->deviceItem(kTcp)));
        QCOMPARE(m_mgr->deviceItem(kTcp)->data(DeviceListRole::ConnState).toString(), QString("CREATE"));
        QCOMPARE(m_mgr->deviceItem(kTcp)->data(DeviceListRole::Polling).toBool(), false);
        QVERIFY(!scheduler(kTcp));
        QVERIFY(!m_mgr->isDeviceConnected(kTcp));
    }

    void actionsWithoutCurrentRowDoNothing()
    {
        QVERIFY(add(serialRecord(kZnd)));
        setState(kZnd, "CONN");
        m_mgr->slotGetDeviceWarnningInfo(kZnd, {"a"}, "MainAlarm");
        list()->setCurrentItem(nullptr);
        QVERIFY(!list()->currentItem());
        QSignalSpy cleared(bus(), &CMessageBus::sigFlowChartClearScene);
        m_mgr->slotConnSurveyDevice();
        m_mgr->slotDisConnSurveyDevice();
        m_mgr->slotDeleteDevice();
        m_mgr->slotShowDeviceWarnningInfo();
        QCOMPARE(list()->count(), 1);
        QCOMPARE(m_mgr->deviceItem(kZnd)->data(DeviceListRole::ConnState).toString(), QString("CONN"));
        QCOMPARE(alarmsOf(kZnd), QStringList{"a"});
        QCOMPARE(cleared.count(), 0);
        QVERIFY(m_prompts->prompts().isEmpty());

        // A time-out report while the program has no selected device.
        AppContext::instance().clearCurrentItem();
        currentDevicePolling = true;
        m_mgr->slotSurveyDeviceTimeout(kZnd);
        QCOMPARE(m_mgr->deviceItem(kZnd)->data(DeviceListRole::ConnState).toString(), QString("CONN"));
        QVERIFY(currentDevicePolling);
        currentDevicePolling = false;
    }

    // A deleted device whose remembered group cannot be removed (its file
    // cannot be written) still goes from the list, and the user is told,
    // once the list is settled, which file and why; a device that was not
    // remembered needs no change and is no news.
    void deviceNotForgottenIsTold()
    {
        initRestartSettingIni(m_dir.path());
        const QString ini = m_dir.path() + "/restartSetting.ini";
        QVERIFY(setResDevName(kZnd, kZnd));
        QVERIFY(add(serialRecord(kZnd)));
        QVERIFY(add(serialRecord(kKv31)));
        for (const QString& device : {kZnd, kKv31}) {
            list()->setCurrentItem(m_mgr->deviceItem(device));
            const FileSizeLimit limit(8);
            m_mgr->slotDeleteDevice();
        }
        QCOMPARE(list()->count(), 0);
        QCOMPARE(getResGroups(), QStringList({"RES", resGroupOf(kZnd)}));
        QCOMPARE(m_prompts->texts(),
                 QStringList{QString("The setting was not stored:\n\"%1\": the file is too large").arg(ini)});
        QVERIFY(QFile::remove(ini));
    }

    // Role 206: the main alarms, then the unit alarms, written only while the
    // device is connected.
    void alarmTextsOfARow()
    {
        QVERIFY(add(serialRecord(kZnd)));
        QVERIFY(add(serialRecord(kKv31)));
        setState(kZnd, "CONN");
        // No alarms reported for a row that shows none: the row is not touched.
        QSignalSpy rowChanges(list()->model(), &QAbstractItemModel::dataChanged);
        emit bus()->sigAlarmInfo(kZnd, {}, "MainAlarm");
        QCOMPARE(rowChanges.count(), 0);
        emit bus()->sigAlarmInfo(kZnd, {"u1", "u2"}, "UnitAlarm");
        emit bus()->sigAlarmInfo(kZnd, {"m1"}, "MainAlarm");
        QCOMPARE(alarmsOf(kZnd), QStringList({"m1", "u1", "u2"}));
        emit bus()->sigAlarmInfo(kZnd, {"x"}, "Other");
        QCOMPARE(alarmsOf(kZnd), QStringList({"m1", "u1", "u2"}));
        emit bus()->sigAlarmInfo(kZnd, {}, "UnitAlarm");
        QCOMPARE(alarmsOf(kZnd), QStringList({"m1"}));
        QVERIFY(alarmsOf(kKv31).isEmpty());

        list()->setCurrentItem(m_mgr->deviceItem(kZnd));
        m_mgr->slotShowDeviceWarnningInfo();
        QCOMPARE(m_prompts->prompts(), (QList<QPair<QString, QString>>{{"PROMPT", "m1\n"}}));

        emit bus()->sigAlarmInfo(kZnd, {}, "Clear");
        QVERIFY(alarmsOf(kZnd).isEmpty());
        m_prompts->clear();
        m_mgr->slotShowDeviceWarnningInfo();
        QVERIFY(m_prompts->prompts().isEmpty());

        // Reported while not connected: kept, and shown once a report comes
        // for the connected device, also an unchanged one.
        emit bus()->sigAlarmInfo(kKv31, {"m"}, "MainAlarm");
        QVERIFY(alarmsOf(kKv31).isEmpty());
        setState(kKv31, "CONN");
        emit bus()->sigAlarmInfo(kKv31, {"m"}, "MainAlarm");
        QCOMPARE(alarmsOf(kKv31), QStringList{"m"});
    }

    // Answered before the emit returns, in row order.
    void busQueries()
    {
        QVERIFY(add(serialRecord(kZnd)));
        QVERIFY(add(serialRecord(kKv31)));
        QVERIFY(add(cardRecord(kCard, "192.0.2.7")));
        QStringList endpoints{"stale"};
        emit bus()->sigGetUsedAddressInfo(endpoints);
        QCOMPARE(endpoints, QStringList({"05002", "01002", "192.0.2.7"}));
        QStringList names{"stale"};
        emit bus()->sigGetDevNameInfo(names);
        QCOMPARE(names, QStringList({kZnd, kKv31, kCard}));
        QListWidgetItem* item = nullptr;
        emit bus()->sigGetDevItemByName(kKv31, item);
        QCOMPARE(item, m_mgr->deviceItem(kKv31));
        QCOMPARE(item, list()->item(1));
        emit bus()->sigGetDevItemByName("KV31(10-20kVA)_09009", item);
        QVERIFY(!item);

        QSignalSpy connected(bus(), &CMessageBus::sigDeviceConnSucc);
        emit m_mgr->sigDeviceConnSucc(kZnd);
        QCOMPARE(connected.count(), 1);
    }

    // A tick of the polled device runs one round over the connected
    // devices: one to five turns by their number, round-robin; the 4000 ms
    // timer starts with it.
    void roundTurnsByConnectedDevices_data()
    {
        QTest::addColumn<int>("connected");
        QTest::addColumn<int>("turns");
        QTest::newRow("5") << 5 << 1;
        QTest::newRow("49") << 49 << 2;
        QTest::newRow("60") << 60 << 3;
        QTest::newRow("150") << 150 << 4;
        QTest::newRow("250") << 250 << 5;
    }
    void roundTurnsByConnectedDevices()
    {
        QFETCH(int, connected);
        QFETCH(int, turns);
        const QStringList keys = addConnected(connected);
        QCOMPARE(keys.size(), connected);
        // A device that is not connected takes no turn.
        QVERIFY(add(serialRecord(kZnd)));
        QVERIFY(!m_mgr->roundTimer()->isActive());

        emit bus()->sigOnceDevDataPoll();
        QCOMPARE(m_mgr->pollRound().rounds(), 1);
        QCOMPARE(m_mgr->pollRound().perRound(), turns);
        QCOMPARE(m_mgr->pollRound().cursor(), turns);
        QVERIFY(m_mgr->roundTimer()->isActive());
        QCOMPARE(m_mgr->roundTimer()->interval(), 4000);
        // Every connected device has had its turn after enough rounds, and
        // the cursor starts again at the first one.
        const int rounds = (connected + turns - 1) / turns;
        for (int i = 1; i < rounds; ++i)
            emit bus()->sigOnceDevDataPoll();
        QCOMPARE(m_mgr->pollRound().cursor(), rounds * turns > connected ? rounds * turns - connected : connected);
        QVERIFY(m_prompts->prompts().isEmpty());
    }

    // Without ticks the rounds come every 4000 ms, counted from the last
    // tick; the first round after the last device left stops the timer.
    // The rounds are timed against a reference: a timer of the same kind
    // started with the last tick, in the same thread, which a busy machine
    // delays alike.
    void roundsWithoutTicks()
    {
        addConnected(2);
        emit bus()->sigOnceDevDataPoll();
        QTest::qWait(1500);
        QElapsedTimer clock;
        QList<qint64> roundsAt;
        QList<qint64> referenceAt;
        QObject context;
        connect(m_mgr->roundTimer(), &QTimer::timeout, &context, [&] { roundsAt << clock.elapsed(); });
        QTimer reference;
        reference.setTimerType(m_mgr->roundTimer()->timerType());
        connect(&reference, &QTimer::timeout, &context, [&] { referenceAt << clock.elapsed(); });
        emit bus()->sigOnceDevDataPoll(); // starts the 4000 ms again
        clock.start();
        reference.start(BackgroundPollRound::kRoundIntervalMs);
        QCOMPARE(m_mgr->pollRound().rounds(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(m_mgr->pollRound().rounds(), 3, BackgroundPollRound::kRoundIntervalMs + kWaitSlackMs);
        QTRY_COMPARE(referenceAt.size(), 1);
        QCOMPARE(roundsAt.size(), 1);
        QVERIFY2(qAbs(roundsAt.at(0) - referenceAt.at(0)) < 400,
                 qPrintable(QString("round at %1 ms, reference at %2 ms").arg(roundsAt.at(0)).arg(referenceAt.at(0))));
        QVERIFY(m_mgr->roundTimer()->isActive());

        for (int row = 0; row < list()->count(); ++row)
            list()->item(row)->setData(DeviceListRole::ConnState, QString("UNCONN"));
        QTRY_VERIFY_WITH_TIMEOUT(!m_mgr->roundTimer()->isActive(), BackgroundPollRound::kRoundIntervalMs + kWaitSlackMs);
        QTRY_COMPARE(referenceAt.size(), 2);
        QCOMPARE(roundsAt.size(), 2);
        QVERIFY2(qAbs(roundsAt.at(1) - referenceAt.at(1)) < 400,
                 qPrintable(QString("stopped at %1 ms, reference at %2 ms").arg(roundsAt.at(1)).arg(referenceAt.at(1))));
        QCOMPARE(m_mgr->pollRound().rounds(), 3);
    }

    // The card rounds see the card rows only, with their address, state and
    // polled flag, in row order.
    void cardDevicesOfTheList()
    {
        QVERIFY(add(cardRecord(kCard, "192.0.2.7")));
        QVERIFY(add(serialRecord(kZnd)));
        const QString other = QStringLiteral("SNMP(Auto)_192.0.2.9");
        QVERIFY(add(cardRecord(other, "192.0.2.9")));
        setState(other, "CONN");
        m_mgr->deviceItem(other)->setData(DeviceListRole::Polling, true);
        const QList<CardPollDevice> devices = m_mgr->cardDevices();
        QCOMPARE(devices.size(), 2);
        QCOMPARE(devices.at(0).name, kCard);
        QCOMPARE(devices.at(0).ipAddress, QString("192.0.2.7"));
        QCOMPARE(devices.at(0).connState, QString("CREATE"));
        QCOMPARE(devices.at(0).polled, false);
        QCOMPARE(devices.at(1).name, other);
        QCOMPARE(devices.at(1).connState, QString("CONN"));
        QCOMPARE(devices.at(1).polled, true);
    }

    // Quitting stops the rounds of both kinds.
    void quitStopsTheRounds()
    {
        addConnected(2);
        emit bus()->sigOnceDevDataPoll();
        QVERIFY(m_mgr->roundTimer()->isActive());
        m_mgr->cardPoller()->start();
        emit bus()->sigqAppquit();
        QVERIFY(!m_mgr->roundTimer()->isActive());
        QVERIFY(!m_mgr->cardPoller()->isActive());
        QVERIFY(m_mgr->cardPoller()->liveDevices().isEmpty());
    }

    void dockCard()
    {
        QCOMPARE(m_mgr->width(), 215);
        QCOMPARE(m_mgr->minimumWidth(), m_mgr->maximumWidth());
        QVERIFY(qobject_cast<QGraphicsDropShadowEffect*>(m_mgr->graphicsEffect()));
        QVERIFY(m_mgr->testAttribute(Qt::WA_TranslucentBackground));
        auto* dock = m_mgr->findChild<QDockWidget*>();
        QVERIFY(dock);
        QCOMPARE(dock->features(), QDockWidget::NoDockWidgetFeatures);
        QCOMPARE(dock->widget(), list());
        QCOMPARE(list()->objectName(), QString("ExtendListWgt"));
        QToolButton* title = m_mgr->titleButton();
        QCOMPARE(dock->titleBarWidget(), title);
        QCOMPARE(title->objectName(), QString("ExtendDockTitleBtn"));
        QCOMPARE(title->text(), m_languages.languages[1].value("监控列表"));
        QVERIFY(!title->icon().isNull());
        QCOMPARE(title->iconSize(), QSize(30, 30));

        loadTextDictionary(0);
        RetranslateEvent event;
        QVERIFY(QApplication::sendEvent(m_mgr.get(), &event));
        QCOMPARE(title->text(), m_languages.languages[0].value("监控列表"));
        QVERIFY(title->text() != m_languages.languages[1].value("监控列表"));
        loadTextDictionary(1);
    }
};

QTEST_MAIN(TestSurveilanceInfoMgr)
#include "tst_surveilanceinfomgr.moc"
