// The calibration page end to end: a KV31 and a ZND served by the UPS
// simulator, listed, connected and polled through the device list, unlocked,
// and the page opened through the main window. A calibration travels through
// the bus, the main window, the poll scheduler and the serial link to the
// simulator, which then reports the calibrated value in its live data; the
// module choice of the ZND is written to register 400 and its echo selects
// the module on the page.

#include "maintenance/devicevertifywgt.h"

#include "app/appcontext.h"
#include "app/lockmap.h"
#include "app/mainexe.h"
#include "app/messagebus.h"
#include "app/retranslate.h"
#include "app/serialportaccessmanager.h"
#include "app/textdictionary.h"
#include "frame/framelesswgt.h"
#include "frame/framelesswgtfactory.h"
#include "host/comportmap.h"
#include "model/deviceinfomgr.h"
#include "model/devicelistrole.h"
#include "monitor/overviewwgt.h"
#include "monitor/surveilanceinfomgr.h"

#include "mainexesupport.h"
#include "pagesupport.h"
#include "upssimulator.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QString kZnd = "ZND(60-1200kVA)_COM7_1";
const QString kKv31 = "KV31(10-20kVA)_COM7_2";
const QString kDescriptions = QStringLiteral(UPS_BIN_DIR "/Config/DeviceInfoMgr/");

// The profile of a new device: the model's calibration and status
// descriptions, as the program reads them, and its model key.
EXmlParser::DeviceProfile describedProfile(const QString& name, const QString& vertifyFile,
                                           const QString& statusFile, const QString& key, const QString& phase)
{
    EXmlParser::DeviceProfile profile;
    profile.baseInfo.Name = name;
    profile.baseInfo.DeviceModelType = key;
    profile.baseInfo.DeviceTriphaseType = phase;
    DeviceInfoMgr loader{QStringLiteral(UPS_BIN_DIR)};
    loader.loadVertify(kDescriptions + "DeviceVertifyInfo/" + vertifyFile, profile.vertifyTable);
    loader.loadStatus(kDescriptions + "DeviceStatusInfo/" + statusFile, profile.statusTable);
    return profile;
}

QLineEdit* edit(const QTableWidget* table, int row, int column)
{
    return qobject_cast<QLineEdit*>(table->cellWidget(row, column));
}

QPushButton* button(const QTableWidget* table, int row, int column)
{
    return qobject_cast<QPushButton*>(table->cellWidget(row, column));
}

// The row of the table whose name cell shows `name`, -1 when none.
int rowNamed(const QTableWidget* table, const QString& name)
{
    for (int r = 0; r < table->rowCount(); ++r) {
        if (table->item(r, 0) && table->item(r, 0)->text() == name)
            return r;
    }
    return -1;
}

} // namespace

class TestDeviceVertifySim : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<UpsSimulator> m_ups;
    std::unique_ptr<PromptRecorder> m_prompts;
    std::unique_ptr<CMainExe> m_window;

    SurveilanceInfoMgr* devices() const { return m_window->overview()->surveilanceInfoMgr(); }
    void select(const QString& name) { devices()->selectDevice(devices()->deviceItem(name)); }

    void addDevice(const EXmlParser::DeviceProfile& profile, const QString& address)
    {
        QVERIFY(profile.vertifyTable.loaded);
        AppContext::instance().setDeviceProfile(profile.baseInfo.Name, profile);
        EXmlParser::DeviceBaseInfo base;
        base.Name = profile.baseInfo.Name;
        base.protocol = "RTU";
        base.comPort = "COM7";
        base.baudRate = "9600";
        base.address = address;
        QVERIFY(devices()->addDevice(base));
        QVERIFY(devices()->connectDevice(devices()->deviceItem(base.Name)));
    }

    // Opens the page for the selected device as the main window does.
    DeviceVertifyWgt* openPage()
    {
        m_window->slotShowDeviceVertifyWgt();
        CFramelessWgt* frame = existingFramelessWgt(13);
        return frame ? qobject_cast<DeviceVertifyWgt*>(frame->contentWgt()) : nullptr;
    }

    // The requests of a slave from log line `from` on, as "fc/first".
    QStringList writesOf(int slave, int from) const
    {
        QStringList list;
        for (const auto& line : m_ups->requests(from)) {
            const int fc = line.field("fc");
            if (line.field("slave") != slave || (fc != 6 && fc != 16))
                continue;
            list << (fc == 6 ? QStringLiteral("6/%1=%2").arg(line.field("reg")).arg(line.field("value"))
                             : QStringLiteral("16/%1").arg(line.field("start")));
        }
        return list;
    }
    int registerOf(int slave, int reg) { return m_ups->registers(slave, reg, 1).value(0, -1); }

private slots:
    void initTestCase()
    {
        initProgramResources();
        useSettingsFolder(m_dir.path(), 1);
        QVERIFY(installLanguageFile(0));
        ComPortMap::setFilePath(m_dir.filePath("comPorts.ini"));
        QDir(m_dir.path()).mkpath("ups");
        m_ups = std::make_unique<UpsSimulator>(m_dir.filePath("ups"));
        QVERIFY(m_ups->start({"--frozen", "--slave", "addr=1,model=ZND(60-1200kVA)", "--slave",
                              "addr=2,model=KV31(10-20kVA)"}));
        QVERIFY(ComPortMap::mapPort(7, m_ups->linkPath()));
        m_prompts = std::make_unique<PromptRecorder>();
        m_window = std::make_unique<CMainExe>();
        m_window->init();
        QVERIFY(m_window->overview());
        addDevice(describedProfile(kZnd, "ZNDVertify.xml", "ModularStatus.xml", "ZND", "33"), "1");
        addDevice(describedProfile(kKv31, "KV31Vertify.xml", "KVStatus.xml", "KV", "31"), "2");
        setUpsLockState(kZnd, "1");
        setUpsLockState(kKv31, "1");
    }
    void cleanup() { QCOMPARE(m_prompts->texts(), QStringList()); }
    void cleanupTestCase()
    {
        if (CFramelessWgt* frame = existingFramelessWgt(13))
            frame->hide();
        m_window.reset();
        m_prompts.reset();
        AppContext::instance().serialPortMgr()->closePort("COM7");
    }

    // "旁路电压A" with 231.5 writes 2315 to register 241; the next live data
    // show 231.5; restoring the defaults brings the simulator's value back.
    void calibrateKv31()
    {
        select(kKv31);
        DeviceVertifyWgt* page = openPage();
        QVERIFY(page);
        QCOMPARE(page->deviceName(), kKv31);
        QTRY_VERIFY_WITH_TIMEOUT(page->isVisible(), kWaitSlackMs);
        QTableWidget* cabinet = page->equipmentTable();
        const int row = rowNamed(cabinet, "旁路电压A");
        QVERIFY(row >= 0);
        QTRY_VERIFY_WITH_TIMEOUT(!edit(cabinet, row, 1)->text().isEmpty(), 10000);
        const QString before = edit(cabinet, row, 1)->text();
        QVERIFY(before != "231.5");
        QTRY_VERIFY_WITH_TIMEOUT(button(cabinet, row, 3)->isEnabled(), 5000);

        const int from = m_ups->log().size();
        edit(cabinet, row, 2)->setText("231.5");
        button(cabinet, row, 3)->click();
        QTRY_COMPARE_WITH_TIMEOUT(writesOf(2, from), QStringList{"16/241"}, 5000);
        QCOMPARE(registerOf(2, 241), 2315);
        QTRY_COMPARE_WITH_TIMEOUT(edit(cabinet, row, 1)->text(), QString("231.5"), 10000);

        // Restore defaults: one write of 352, and the value goes back.
        const int restoreFrom = m_ups->log().size();
        QVERIFY(page->restoreButton());
        page->restoreButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(writesOf(2, restoreFrom), QStringList{"16/352"}, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(edit(cabinet, row, 1)->text(), before, 10000);
        QCOMPARE(writesOf(1, from), QStringList());
    }

    // The ZND page writes the stored module number to 400 at opening; a
    // chosen online module is written and the echo selects it.
    void zndModule()
    {
        select(kZnd);
        // The modules online come with the main status of the polled device.
        auto onlineWord = [] {
            EXmlParser::DeviceProfile p;
            AppContext::instance().getDeviceProfile(kZnd, p);
            return p.statusTable.statusWord120;
        };
        QTRY_COMPARE_WITH_TIMEOUT(onlineWord(), 0x000F, 10000);
        const int from = m_ups->log().size();
        DeviceVertifyWgt* page = openPage();
        QVERIFY(page);
        QCOMPARE(page->deviceName(), kZnd);
        QTRY_COMPARE_WITH_TIMEOUT(writesOf(1, from), QStringList{"6/400=0"}, 5000);
        QComboBox* chooser = page->moduleChooser();
        QVERIFY(chooser);
        // The simulator's ZND reports modules 1-4 online (register 120).
        QCOMPARE(comboItems(chooser), (QStringList{"模块1", "模块2", "模块3", "模块4", "所有模块"}));
        // The system configuration reply gave the computed ranges their texts.
        const QTableWidget* modules = page->modelTable();
        QVERIFY(page->transformTable()->rowCount() == 2);

        const int chooseFrom = m_ups->log().size();
        chooser->setCurrentIndex(chooser->findData(3));
        const int chooserRow = rowNamed(modules, "校正模块");
        QVERIFY(chooserRow >= 0);
        button(modules, chooserRow, 3)->click();
        QTRY_COMPARE_WITH_TIMEOUT(writesOf(1, chooseFrom), QStringList{"6/400=3"}, 5000);
        QCOMPARE(registerOf(1, 400), 3);
        QTRY_COMPARE_WITH_TIMEOUT(page->moduleValueEdit()->text(), QString("模块3"), 5000);
        EXmlParser::DeviceProfile profile;
        QVERIFY(AppContext::instance().getDeviceProfile(kZnd, profile));
        QCOMPARE(profile.vertifyTable.moduleId, 3);

        // Opened again: the echoed module is written at opening.
        const int againFrom = m_ups->log().size();
        page = openPage();
        QTRY_COMPARE_WITH_TIMEOUT(writesOf(1, againFrom), QStringList{"6/400=3"}, 5000);
    }

    // With UPS_SHOT_DIR set: the page of both devices in both languages,
    // grabbed into that folder, to be looked at.
    void shots()
    {
        const QString folder = qEnvironmentVariable("UPS_SHOT_DIR");
        if (folder.isEmpty())
            QSKIP("UPS_SHOT_DIR not set");
        QDir().mkpath(folder);
        useProgramFont();
        for (int language : {0, 1}) {
            loadTextDictionary(language);
            for (const QString& device : {kZnd, kKv31}) {
                select(device);
                DeviceVertifyWgt* page = openPage();
                QVERIFY(page);
                CFramelessWgt* frame = existingFramelessWgt(13);
                postRetranslateEvents();
                QTest::qWait(3000); // live data, module values and the system configuration arrive
                const QString name = QStringLiteral("%1/calibration-%2-%3.png")
                                         .arg(folder, device.startsWith("ZND") ? "znd" : "kv31",
                                              language == 0 ? "zh" : "en");
                QVERIFY(frame->grab().save(name));
                // The module panel, further down.
                auto* list = page->findChild<QListWidget*>();
                QVERIFY(list);
                list->scrollToBottom();
                QTest::qWait(100);
                QVERIFY(frame->grab().save(QString(name).replace(".png", "-modules.png")));
                list->scrollToTop();
            }
        }
        loadTextDictionary(0);
    }
};

QTEST_MAIN(TestDeviceVertifySim)
#include "tst_devicevertifysim.moc"
