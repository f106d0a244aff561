// The status page and the module data page end to end: a polled device
// whose states and module values come from the UPS simulator (serial
// edition) or the card simulator (network-card edition, UPS_TEST_EDITION=2)
// through the links, the decoders and the bus; the module chosen on the
// page reaches the device's poll scheduler through the main window, and
// what the simulators log is what was read.

#include "monitor/devicestatusinfowgt.h"
#include "monitor/moduintdata.h"

#include "app/appcontext.h"
#include "app/mainexe.h"
#include "decode/modbusdataparser.h"
#include "decode/snmpdataparser.h"
#include "app/messagebus.h"
#include "app/serialportaccessmanager.h"
#include "host/comportmap.h"
#include "link/cardrequest.h"
#include "link/modbusasciiortuconn.h"
#include "link/periodandrealtimetaskmgr.h"
#include "link/snmpconn.h"
#include "model/deviceinfomgr.h"
#include "model/devicelistrole.h"
#include "monitor/overviewwgt.h"
#include "monitor/surveilanceinfomgr.h"

#include "cardsimsupport.h"
#include "mainexesupport.h"
#include "pagesupport.h"
#include "statuspagesupport.h"
#include "upssimulator.h"

#include <QComboBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace StatusPageTest;

namespace {

const QString kZnd = "ZND(60-1200kVA)_COM7_1";
const QString kKv31 = "KV31(10-20kVA)_COM7_2";
const QString kCardZnd = "SNMP(ZND)_127.0.0.1";
const QString kCardKv11 = "SNMP(KV11)_127.0.0.2";

// A status description of the sample set, read as the program reads it.
EXmlParser::DeviceStatusTable sampleStatus(const QString& file)
{
    EXmlParser::DeviceStatusTable table;
    DeviceInfoMgr loader{QStringLiteral(UPS_BIN_DIR)};
    loader.loadStatus(QStringLiteral(UPS_BIN_DIR "/Config/DeviceInfoMgr/DeviceStatusInfo/") + file, table);
    return table;
}

bool isVersionText(const QString& text)
{
    return text.count(QLatin1Char('.')) == 2 && !text.startsWith(QLatin1Char('.'));
}

} // namespace

class TestStatusPagesSim : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<UpsSimulator> m_ups;
    CardSim m_card;
    std::unique_ptr<PromptRecorder> m_prompts;
    std::unique_ptr<CMainExe> m_window;
    std::unique_ptr<QStackedWidget> m_stack;
    DeviceStatusInfoWgt* m_statusPage = nullptr;
    ModUintData* m_modulePage = nullptr;
    std::unique_ptr<ModuleAnnouncements> m_announced;

    static bool card() { return testEdition() == 2; }
    CMessageBus* bus() const { return AppContext::instance().messageBus(); }
    SurveilanceInfoMgr* devices() const { return m_window->overview()->surveilanceInfoMgr(); }
    PeriodAndRealTimeTaskMgr* scheduler(const QString& name) const { return pollSchedulerOf(*m_window, name); }
    void select(const QString& name) { devices()->selectDevice(devices()->deviceItem(name)); }

    void addDevice(const QString& name, const QString& statusFile, const EXmlParser::DeviceBaseInfo& base)
    {
        EXmlParser::DeviceProfile profile;
        profile.baseInfo.Name = name;
        profile.statusTable = sampleStatus(statusFile);
        QVERIFY2(profile.statusTable.loaded, qPrintable(statusFile));
        AppContext::instance().setDeviceProfile(name, profile);
        QVERIFY(devices()->addDevice(base));
    }

    // ---- what the simulators were asked

    // The modules of the serial module-data reads (function code 109) from
    // log line `from` on.
    QList<int> serialModuleReads(int from) const
    {
        QList<int> modules;
        for (const auto& line : m_ups->requests(from)) {
            if (line.field("fc") == 109 && line.field("slave") == 1)
                modules << line.field("module");
        }
        return modules;
    }
    // The modules of the card's module data requests from request `from` on.
    QList<int> cardModuleReads(int from) const
    {
        QList<int> modules;
        for (const QJsonObject& r : m_card.requests().mid(from)) {
            if (r.value("kind").toInt() == CardRequest::ModuleData)
                modules << CardSim::form(r).value("modId").toInt() + 1;
        }
        return modules;
    }
    int mark() const { return card() ? m_card.requests().size() : m_ups->log().size(); }
    QList<int> moduleReads(int from) const { return card() ? cardModuleReads(from) : serialModuleReads(from); }

    // Module reads appear after `from`, of that module only.
    void expectModuleReads(int from, int module)
    {
        QTRY_VERIFY_WITH_TIMEOUT(moduleReads(from).size() >= 2, 8000);
        for (int m : moduleReads(from))
            QCOMPARE(m, module);
    }
    // No module read is asked after the reads queued before `settle` ms.
    void expectNoModuleReads(int settleMs = 1500)
    {
        QTest::qWait(settleMs);
        const int from = mark();
        QTest::qWait(2500);
        QCOMPARE(moduleReads(from), QList<int>());
    }

    QStringList moduleItems() const { return comboItems(m_modulePage->moduleCombo()); }
    void confirmModule(const QString& device, const QString& module)
    {
        QTRY_VERIFY_WITH_TIMEOUT(moduleItems().contains(module), 8000);
        m_modulePage->moduleCombo()->setCurrentText(module);
        m_modulePage->okButton()->click();
        QCOMPARE(m_announced->take(), (Announced{{device, module.toInt()}}));
        QCOMPARE(scheduler(device)->moduleIndex(), module.toInt());
    }

private slots:
    void initTestCase()
    {
        initProgramResources();
        useSettingsFolder(m_dir.path(), testEdition());
        QCOMPARE(getConnProtocol(), testEdition());
        installLanguageFile(0);
        // The event texts of the alarm lists, as the program reads them at start.
        QVERIFY(AppContext::instance().deviceInfoMgr()->loadHistoryLog(
            QStringLiteral(UPS_BIN_DIR "/Config/HistoryLog.xml"), true));
        m_prompts = std::make_unique<PromptRecorder>();
        m_window = std::make_unique<CMainExe>();
        m_window->init();
        QVERIFY(m_window->overview());

        // The two pages as the workspace's stack holds them.
        m_stack = std::make_unique<QStackedWidget>();
        m_statusPage = new DeviceStatusInfoWgt;
        m_modulePage = new ModUintData;
        m_stack->addWidget(m_statusPage);
        m_stack->addWidget(m_modulePage);
        m_stack->setCurrentWidget(m_modulePage);
        m_stack->resize(1000, 700);
        m_stack->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_stack.get()));
        m_announced = std::make_unique<ModuleAnnouncements>();

        EXmlParser::DeviceBaseInfo base;
        if (card()) {
            QDir(m_dir.path()).mkpath("card");
            QVERIFY(m_card.start(m_dir.path() + "/card", {"--model", "ZND"}, "127.0.0.1"));
            QVERIFY(m_card.useAsProgramDefaults());
            base.protocol = "HTTP";
            base.Name = kCardZnd;
            base.ip = "127.0.0.1";
            addDevice(kCardZnd, "ModularStatus.xml", base);
            base.Name = kCardKv11; // never connected
            base.ip = "127.0.0.2";
            addDevice(kCardKv11, "KVStatus.xml", base);
            QVERIFY(devices()->connectDevice(devices()->deviceItem(kCardZnd)));
        } else {
            QDir(m_dir.path()).mkpath("ups");
            ComPortMap::setFilePath(m_dir.path() + "/comPorts.ini");
            m_ups = std::make_unique<UpsSimulator>(m_dir.path() + "/ups");
            QVERIFY(m_ups->start({"--frozen", "--slave", "addr=1,model=ZND(60-1200kVA)", "--slave",
                                  "addr=2,model=KV31(10-20kVA)"}));
            QVERIFY(ComPortMap::mapPort(7, m_ups->linkPath()));
            base.protocol = "RTU";
            base.comPort = "COM7";
            base.baudRate = "9600";
            base.Name = kZnd;
            base.address = "1";
            addDevice(kZnd, "ModularStatus.xml", base);
            base.Name = kKv31;
            base.address = "2";
            addDevice(kKv31, "KVStatus.xml", base);
            QVERIFY(devices()->connectDevice(devices()->deviceItem(kZnd)));
            QVERIFY(devices()->connectDevice(devices()->deviceItem(kKv31)));
        }
    }

    // No device failed on the way.
    void cleanup() { QCOMPARE(m_prompts->texts(), QStringList()); }

    void cleanupTestCase()
    {
        m_announced.reset();
        m_stack.reset();
        m_window.reset();
        m_prompts.reset();
        if (!card())
            AppContext::instance().serialPortMgr()->closePort("COM7");
    }

    // The polled device's states fill the status page; its online modules
    // fill the module combo box.
    void statesAndModules()
    {
        const QString device = card() ? kCardZnd : kZnd;
        select(device);
        QCOMPARE(m_statusPage->deviceName(), device);
        QCOMPARE(m_modulePage->deviceName(), device);
        QCOMPARE(m_modulePage->valueCells().size(), 64);

        // The simulators' modular UPS runs on the inverter with four modules.
        QTRY_COMPARE_WITH_TIMEOUT(cellText(m_statusPage->systemTable(), 0, 1), QString("逆变"), 8000);
        QTRY_COMPARE_WITH_TIMEOUT(moduleItems(), QStringList({" ", "1", "2", "3", "4"}), 8000);
        QTRY_COMPARE_WITH_TIMEOUT(cellText(m_statusPage->unitTable(), 0, 1), QString("正常"), 8000);
        QCOMPARE(cellText(m_statusPage->unitTable(), 0, 5), QString());
        QVERIFY(!m_statusPage->unitTable()->isColumnHidden(5)); // ten units: every column shows
        QVERIFY(m_announced->list().isEmpty());
    }

    // The device's warnings name what the simulators raise (the cabinet's
    // bypass fan), without a unit number; every unit fan shows normal.
    void warningsAgreeWithTheStatus()
    {
        const QString device = card() ? kCardZnd : kZnd;
        select(device);
        QListWidgetItem* row = devices()->deviceItem(device);
        QTRY_COMPARE_WITH_TIMEOUT(row->data(DeviceListRole::Alarms).toStringList(), QStringList{"旁路风扇故障"}, 8000);
        const QTableWidget* units = m_statusPage->unitTable();
        QTRY_COMPARE_WITH_TIMEOUT(cellText(units, 0, 1), QString("正常"), 8000);
        for (int r = 0; r < units->rowCount(); ++r) {
            if (cellText(units, r, 0) != QString("风扇故障"))
                continue;
            for (int c = 1; c < units->columnCount(); ++c) {
                const QString state = cellText(units, r, c);
                QVERIFY2(state.isEmpty() || state == QString("正常"), qPrintable(QString("unit %1: %2").arg(c).arg(state)));
            }
        }
    }

    // OK with module 3: module 3's reads, and its values on the page.
    void moduleThree()
    {
        const QString device = card() ? kCardZnd : kZnd;
        const int from = mark();
        confirmModule(device, "3");
        expectModuleReads(from, 3);
        QTRY_VERIFY_WITH_TIMEOUT(!m_modulePage->valueCells().at(0)->text().isEmpty(), 8000);
        QTRY_VERIFY_WITH_TIMEOUT(isVersionText(m_modulePage->valueCells().at(63)->text()), 8000);
        QVERIFY(isVersionText(m_modulePage->valueCells().at(62)->text()));
    }

    // Another device selected: module 0 for the previous device first, and
    // its module reads stop.
    void anotherDevice()
    {
        const QString device = card() ? kCardZnd : kZnd;
        const QString other = card() ? kCardKv11 : kKv31;
        QString shownWhenWithdrawn;
        QMetaObject::Connection probe = connect(bus(), &CMessageBus::sigOnlineModuleDataParser, this,
                                                [&](QString, int) { shownWhenWithdrawn = m_modulePage->deviceName(); });
        select(other);
        disconnect(probe);
        QCOMPARE(m_announced->take(), (Announced{{device, 0}}));
        QCOMPARE(shownWhenWithdrawn, device);
        QCOMPARE(scheduler(device)->moduleIndex(), 0);
        QCOMPARE(m_modulePage->deviceName(), other);
        QCOMPARE(m_modulePage->unitTable()->columnCount(), 0);
        QVERIFY(!m_modulePage->selectorPanel()->isVisible());
        if (!card())
            expectNoModuleReads();
        select(device);
        QVERIFY(m_announced->list().isEmpty());
        QCOMPARE(m_modulePage->selectedModule(), 0);
    }

    void hideAndShow_data()
    {
        QTest::addColumn<QString>("module");
        QTest::newRow("module 3") << "3";
        if (!card())
            QTest::newRow("module 21") << "21";
    }

    // Hiding the page withdraws the module, showing it asks for it again.
    void hideAndShow()
    {
        QFETCH(QString, module);
        const QString device = card() ? kCardZnd : kZnd;
        select(device);
        if (module == "21") {
            // Module 21 reported online (bit 4 of the high word).
            QVERIFY(m_ups->command("slave 1 set 119 16").startsWith("ok"));
        }
        confirmModule(device, module);
        expectModuleReads(mark(), module.toInt());

        m_stack->setCurrentWidget(m_statusPage);
        QCOMPARE(m_announced->take(), (Announced{{device, 0}}));
        QCOMPARE(scheduler(device)->moduleIndex(), 0);
        expectNoModuleReads();

        const int from = mark();
        m_stack->setCurrentWidget(m_modulePage);
        QCOMPARE(m_announced->take(), (Announced{{device, module.toInt()}}));
        expectModuleReads(from, module.toInt());

        // Withdrawn again when another device is selected.
        select(card() ? kCardKv11 : kKv31);
        QCOMPARE(m_announced->take(), (Announced{{device, 0}}));
        QCOMPARE(scheduler(device)->moduleIndex(), 0);
        select(device);
        if (module == "21")
            QVERIFY(m_ups->command("slave 1 unset 119").startsWith("ok"));
    }

    // The device lost: the status page's values empty.
    void deviceLost()
    {
        const QString device = card() ? kCardZnd : kZnd;
        select(device);
        QTRY_COMPARE_WITH_TIMEOUT(cellText(m_statusPage->systemTable(), 0, 1), QString("逆变"), 8000);
        scheduler(device)->StopPollTimer();
        QTRY_VERIFY_WITH_TIMEOUT(deviceLinksIdle(), 10000);
        if (card())
            AppContext::instance().snmpDataParser()->publishDeviceCleared(device);
        else
            AppContext::instance().modbusDataParser()->onDeviceLost(device);
        QTableWidget* system = m_statusPage->systemTable();
        for (int r = 0; r < system->rowCount(); ++r) {
            for (int c = 1; c < system->columnCount(); c += 2) {
                if (system->item(r, c))
                    QCOMPARE(system->item(r, c)->text(), QString());
            }
        }
        QTableWidget* units = m_statusPage->unitTable();
        for (int r = 0; r < units->rowCount(); ++r) {
            for (int c = 1; c < units->columnCount(); ++c)
                QCOMPARE(cellText(units, r, c), QString());
        }
        scheduler(device)->StartPollTimer();
    }
};

QTEST_MAIN(TestStatusPagesSim)
#include "tst_statuspages_sim.moc"
