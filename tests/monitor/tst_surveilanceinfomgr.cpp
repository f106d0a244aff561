// The device list manager over its list widget: devices added through the
// list (the duplicate stops the manager too), a left press selecting the
// device for the whole program, and a context menu action chosen on a row
// that was not selected acting on that row.

#include "app/appcontext.h"
#include "app/lockmap.h"
#include "app/messagebus.h"
#include "devicelistsupport.h"
#include "host/comportmap.h"
#include "model/devicelistrole.h"
#include "monitor/surveilanceinfomgr.h"
#include "monitor/surveillancelistwgt.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kZnd = QStringLiteral("ZND(60-1200kVA)_05002");
const QString kKv31 = QStringLiteral("KV31(10-20kVA)_01002");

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
        for (const QString& name : {kZnd, kKv31})
            AppContext::instance().removeDevice(name);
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
        QCOMPARE(b->data(DeviceListRole::Polling).toBool(), true);
        QCOMPARE(a->data(DeviceListRole::ConnState).toString(), QString("CREATE"));
        QCOMPARE(m_prompts->texts(), QStringList{m_languages.languages[1].value("串口连接失败")});
    }
};

QTEST_MAIN(TestSurveilanceInfoMgr)
#include "tst_surveilanceinfomgr.moc"
