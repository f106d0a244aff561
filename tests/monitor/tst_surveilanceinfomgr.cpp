// The device list manager over its list widget, without a line behind it:
// devices added through the list (a duplicate or a device without profile
// stops the creation), a left press selecting the device for the whole
// program, a context menu action chosen on a row that was not selected
// acting on that row, the actions without a current row, the alarm texts
// of a row, the bus queries and the dock. The connections themselves are
// tried against the simulators (tst_surveilanceinfomgr_sim).

#include "app/appcontext.h"
#include "app/devicepolling.h"
#include "app/lockmap.h"
#include "app/messagebus.h"
#include "app/textdictionary.h"
#include "devicelistsupport.h"
#include "host/comportmap.h"
#include "link/periodandrealtimetaskmgr.h"
#include "model/devicelistrole.h"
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
        return m_mgr->addDevice(info);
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
        for (const QString& name : {kZnd, kKv31, kCard, kTcp}) {
            AppContext::instance().removeDevice(name);
            removeUpsLockInfo(name);
        }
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

    // Role 206: the main alarms, then the unit alarms, written only while the
    // device is connected.
    void alarmTextsOfARow()
    {
        QVERIFY(add(serialRecord(kZnd)));
        QVERIFY(add(serialRecord(kKv31)));
        setState(kZnd, "CONN");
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
