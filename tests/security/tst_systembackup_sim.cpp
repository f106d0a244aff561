// End to end on the UPS simulator (serial edition), with the main window:
// a "KV31(10-20kVA)" and a "ZND(60-1200kVA)" on one pseudo-terminal line.
// Page 16 follows the selection and has the shown device's lock registers
// read; a workbook restored through the backup sub-page writes no lock
// value and drives no PC shutdown (the host power is a recording fake);
// "自连" ticked brings the device back at the next start, also a device
// whose record could not be stored when it was created.

#include "app/appcontext.h"
#include "app/lockmap.h"
#include "app/mainexe.h"
#include "app/messagebus.h"
#include "app/serialportaccessmanager.h"
#include "app/settingsfiles.h"
#include "frame/framelesswgt.h"
#include "frame/framelesswgtfactory.h"
#include "host/comportmap.h"
#include "host/hostpower.h"
#include "monitor/smallmachineshutdown.h"
#include "monitor/visualdatainfowgt.h"
#include "records/fielddatalayout.h"
#include "security/fielddatajob.h"
#include "security/passwordrules.h"
#include "security/syssettinglogin.h"
#include "security/systembackupsettingwgt.h"
#include "security/upspasswordsettingwgt.h"
#include "security/upssetunlockwgt.h"
#include "settings/syspwdsettingwgt.h"

#include "../monitor/devicemgrsupport.h"
#include "../records/importsupport.h"
#include "filedialogstub.h"
#include "mainexesupport.h"
#include "pagesupport.h"
#include "unwritablefile.h"
#include "upssimulator.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QString kKv31 = "KV31(10-20kVA)_07001";
const QString kZnd = "ZND(60-1200kVA)_07002";
const QString kThird = "KV31(10-20kVA)_07003";
const QString kLockValue = "63550"; // complement of 0x07C1

class RecordingHostPower : public HostPower
{
public:
    QList<int> requests;
    void requestPowerOff(int seconds) override { requests << seconds; }
};

} // namespace

class TestSystemBackupSim : public DeviceMgrFixture
{
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<UpsSimulator> m_ups;
    std::unique_ptr<PromptRecorder> m_prompts;
    std::unique_ptr<CMainExe> m_window;
    RecordingHostPower m_power;
    int m_mark = 0;
    bool m_loggedIn = false;

    SurveilanceInfoMgr* manager() const override
    {
        return m_window ? m_window->overview()->surveilanceInfoMgr() : nullptr;
    }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    void select(const QString& name)
    {
        manager()->selectDevice(row(name));
        if (PeriodAndRealTimeTaskMgr* mgr = scheduler(name))
            mgr->StopPollTimer();
    }
    void waitIdle()
    {
        QTRY_VERIFY_WITH_TIMEOUT(deviceLinksIdle(), 10000);
        QTest::qWait(100); // the last answer's log line
    }
    // "slave:fc/start/count" of the requests since the mark.
    QStringList lineRequests() const
    {
        QStringList list;
        for (const auto& line : m_ups->requests(m_mark))
            list << QStringLiteral("%1:%2/%3/%4")
                        .arg(line.field("slave"))
                        .arg(line.field("fc"))
                        .arg(line.field("start"))
                        .arg(line.field("count"));
        return list;
    }
    // Whether the slave was asked anything since the mark.
    bool readOf(int slave) const
    {
        const QStringList requests = lineRequests();
        return std::any_of(requests.cbegin(), requests.cend(), [slave](const QString& request) {
            return request.startsWith(QString::number(slave) + QLatin1Char(':'));
        });
    }
    // Writes since the mark that reach register 390 or 358.
    QStringList lockOrShutdownWrites() const
    {
        QStringList list;
        for (const auto& line : m_ups->requests(m_mark)) {
            const int fc = line.field("fc");
            const int first = fc == 6 || fc == 104 ? line.field("reg") : line.field("start");
            const int count = fc == 16 ? line.field("count") : 1;
            if ((fc == 6 || fc == 16 || fc == 104) && first <= 390 && first + count > 390)
                list << line.text;
            if ((fc == 6 || fc == 16 || fc == 104) && first <= 358 && first + count > 358)
                list << line.text;
        }
        return list;
    }
    SysPwdSettingWgt* openOtherSettings()
    {
        if (!m_loggedIn) {
            whenModalShows<SysSettingLogin>([](SysSettingLogin* login) {
                login->findChild<QLineEdit*>("m_pwdLineEdit")->setText("abcd");
                login->findChild<QPushButton*>("m_okBtn")->click();
            });
        }
        m_loggedIn = true;
        m_window->slotShowPwdSettingWgt();
        CFramelessWgt* frame = existingFramelessWgt(PageOtherSettings);
        if (!frame || !frame->isVisible())
            return nullptr;
        return qobject_cast<SysPwdSettingWgt*>(frame->contentWgt());
    }
    // The program ends with the devices listed (deleting one forgets it)
    // and starts again: a new main window.
    void nextStart(const QStringList& listed)
    {
        for (const QString& name : listed)
            scheduler(name)->StopPollTimer();
        waitIdle();
        m_window.reset();
        AppContext::instance().serialPortMgr()->closePort("COM7");
        m_window = std::make_unique<CMainExe>();
        m_window->init();
        m_loggedIn = false;
    }
    static bool upsButtonsEnabled(SysPwdSettingWgt* page)
    {
        return page->upsUnlockWgt()->execButton()->isEnabled() && page->upsPwdWgt()->execButton()->isEnabled();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(startProgramFiles(m_dir.path()));
        QVERIFY(setSoftwarePwd(passwordDigestText("abcd")));
        writeIniGroup(m_dir.filePath("smallMachine.ini"), "SMALLM",
                      {{"EN", "1"}, {"CMBOXA", "1"}, {"TIMEA", "3"}, {"TIMEB", "20"}});
        QDir(m_dir.path()).mkpath("ups");
        m_ups = std::make_unique<UpsSimulator>(m_dir.filePath("ups"));
        QVERIFY(m_ups->start({"--frozen", "--slave", "addr=1,model=KV31(10-20kVA)", "--slave",
                              "addr=2,model=ZND(60-1200kVA)", "--slave", "addr=3,model=KV31(10-20kVA)"}));
        QVERIFY(ComPortMap::mapPort(7, m_ups->linkPath()));
        QCOMPARE(m_ups->command("slave 1 set 390 " + kLockValue), QString("ok"));
        QVERIFY(AppContext::instance().init()); // the model descriptions
        m_prompts = std::make_unique<PromptRecorder>();
        m_window = std::make_unique<CMainExe>();
        m_window->init();
        QVERIFY(m_window->overview());
        m_window->overview()->liveDataPage()->smallMachineShutdown()->setHostPower(&m_power);
        QVERIFY(stopBackgroundRounds(manager()));
        for (const QString& name : {kKv31, kZnd}) {
            create(serialDevice(name));
            QVERIFY(row(name));
            QVERIFY(manager()->connectDevice(row(name)));
            QCOMPARE(state(name), QString("CONN"));
            scheduler(name)->StopPollTimer();
        }
        waitIdle();
        // Both remembered at creation.
        QTRY_VERIFY(IniFileSettings(m_dir.filePath("restartSetting.ini"))->childGroups()
                        .contains(kZnd));
    }
    void cleanupTestCase()
    {
        if (m_window)
            deleteAllRows();
        m_window.reset();
        m_prompts.reset();
        AppContext::instance().serialPortMgr()->closePort("COM7");
    }

    // Opened for the KV31, then the ZND selected: refilled for the ZND,
    // whose lock registers are read; each device's lock value enables the
    // UPS buttons only while the page shows that device.
    void otherSettingsFollowTheSelection()
    {
        select(kKv31);
        waitIdle();
        m_mark = m_ups->log().size();
        SysPwdSettingWgt* page = openOtherSettings();
        QVERIFY(page);
        QCOMPARE(page->deviceName(), kKv31);
        QVERIFY(page->shutdownWgt()); // a small model
        QTRY_VERIFY_WITH_TIMEOUT(upsButtonsEnabled(page), 10000);
        waitIdle();
        QVERIFY(lineRequests().contains("1:101/389/2"));
        QCOMPARE(getUpsLockPwd(kKv31), kLockValue);

        m_mark = m_ups->log().size();
        select(kZnd);
        QCOMPARE(page->deviceName(), kZnd);
        QVERIFY(!page->shutdownWgt());
        QVERIFY(!upsButtonsEnabled(page));
        QTRY_VERIFY_WITH_TIMEOUT(upsButtonsEnabled(page), 10000);
        waitIdle();
        QVERIFY(lineRequests().contains("2:101/389/2"));
        QVERIFY(!lineRequests().contains("1:101/389/2"));
        existingFramelessWgt(PageOtherSettings)->hide();

        // Hidden: selecting another device no longer refills it.
        select(kKv31);
        QCOMPARE(page->deviceName(), kZnd);
        waitIdle();
    }

    // A workbook recorded with register 390 = 0 and the mains-failure flag:
    // restored into the unlocked KV31, it writes no lock value, the lock
    // state stays, and no shutdown is driven.
    void restoreLeavesLockAndHostAlone()
    {
        select(kKv31);
        setUpsLockState(kKv31, "1"); // unlocked through the program
        SysPwdSettingWgt* page = openOtherSettings();
        QVERIFY(page);
        SystemBackUpSettingWgt* backup = page->backupWgt();
        QVERIFY(backup);
        FileDialogStub dialogs;
        QDir().mkpath(path("saved"));
        dialogs.answer(path("saved"));
        backup->saveButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!page->fieldDataJob()->busy(), 60000);
        QTRY_COMPARE(m_prompts->texts(), QStringList{dictText("文件写入成功")});
        m_prompts->clear();
        const QStringList books = QDir(path("saved")).entryList({"*.xlsx"}, QDir::Files);
        QCOMPARE(books.size(), 1);
        using namespace FieldDataLayout;
        const int row390 = kRegs361to390.firstRow + (390 - kRegs361to390.firstRegister);
        const int row88 = kRegs81to120.firstRow + (88 - kRegs81to120.firstRegister);
        QString error;
        QVERIFY2(makeWorkbookFixtures({editJob(path("saved/") + books.at(0), path("mains.xlsx"),
                                               {QJsonArray{"set", SettingSheet, QString("C%1").arg(row390), "0"},
                                                QJsonArray{"set", StatusSheet, QString("C%1").arg(row88), "1"}})},
                                      &error),
                 qPrintable(error));

        waitIdle();
        m_mark = m_ups->log().size();
        dialogs.answer(path("mains.xlsx"));
        backup->restoreButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!page->fieldDataJob()->busy(), 60000);
        QTRY_COMPARE(m_prompts->texts(), QStringList{dictText("文件读取成功")});
        m_prompts->clear();
        QTest::qWait(500);
        waitIdle();
        QCOMPARE(lockOrShutdownWrites(), QStringList());
        QCOMPARE(getUpsLockState(kKv31), QString("1"));
        QCOMPARE(getUpsLockPwd(kKv31), kLockValue);
        QCOMPARE(m_power.requests, QList<int>());
        QCOMPARE(m_ups->registers(1, 390, 1), QList<quint16>{quint16(kLockValue.toUInt())});
        existingFramelessWgt(PageOtherSettings)->hide();
    }

    // "自连" ticked for the ZND: the next start (a new main window)
    // creates and connects it again, and nothing else.
    void reconnectAtTheNextStart()
    {
        select(kZnd);
        SysPwdSettingWgt* page = openOtherSettings();
        QVERIFY(page);
        QCheckBox* box = page->backupWgt()->reconnectBox();
        QVERIFY(box->isEnabled());
        QVERIFY(!box->isChecked());
        clickCheckBox(box);
        QVERIFY(box->isChecked());
        QCOMPARE(getResConnEnable(kZnd), 1);
        existingFramelessWgt(PageOtherSettings)->hide();

        nextStart({kKv31, kZnd});
        QCOMPARE(getResConnEnable(kZnd), 1);
        QVERIFY(row(kZnd));
        QVERIFY(!row(kKv31));
        QCOMPARE(state(kZnd), QString("CONN"));
    }

    // A device created while its user has made restartSetting.ini
    // read-only: one box names the file and why, the file is left as it
    // was, and the device works in this run. Once the file is writable,
    // "自连" clicked with the mouse stores the device's record with the
    // mark, and the next start creates and connects it again.
    void createdUnrememberedThenMarked()
    {
        const QString restart = m_dir.filePath("restartSetting.ini");
        const QByteArray before = readWholeFile(restart);
        m_prompts->clear();
        {
            UnwritableFile readOnly(restart);
            QVERIFY(readOnly.isSet());
            create(serialDevice(kThird));
            QVERIFY(row(kThird));
            QTRY_COMPARE(m_prompts->texts().size(), 1);
        }
        QCOMPARE(m_prompts->texts(),
                 QStringList{QString("设置未能保存：\n“%1”：%2").arg(restart, dictText("没有写入权限"))});
        QCOMPARE(readWholeFile(restart), before);
        m_prompts->clear();
        m_mark = m_ups->log().size();
        QVERIFY(manager()->connectDevice(row(kThird)));
        QCOMPARE(state(kThird), QString("CONN"));
        QTRY_VERIFY_WITH_TIMEOUT(readOf(3), 10000);
        select(kThird);

        SysPwdSettingWgt* page = openOtherSettings();
        QVERIFY(page);
        QCheckBox* box = page->backupWgt()->reconnectBox();
        QVERIFY(!box->isChecked());
        clickCheckBox(box);
        QVERIFY(box->isChecked());
        QTest::qWait(20);
        QCOMPARE(m_prompts->texts(), QStringList());
        existingFramelessWgt(PageOtherSettings)->hide();

        m_mark = m_ups->log().size();
        nextStart({kZnd, kThird});
        QVERIFY(row(kThird));
        QVERIFY(row(kZnd));
        QCOMPARE(state(kThird), QString("CONN"));
        QTRY_VERIFY_WITH_TIMEOUT(readOf(3), 10000);
    }
};

QTEST_MAIN(TestSystemBackupSim)
#include "tst_systembackup_sim.moc"
