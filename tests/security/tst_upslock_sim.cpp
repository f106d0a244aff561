// The UPS lock end to end: two slaves of the UPS simulator with the
// password 7C1 (a ZNX/ZEX, which takes the password in register 395 on an
// unlock, and a KV31), listed and connected through the device list of a
// main window whose clock is driven by the test. The first setting read
// brings the lock value; the unlock and password pages act on the selected
// device; what reached the UPS is read from the simulator's request log
// and registers. The settings login of that window runs once, with a
// password changed before it. The operation log is written as the
// program writes it and must hold nothing typed on these pages.

#include "app/appcontext.h"
#include "app/lockmap.h"
#include "app/mainexe.h"
#include "app/messagebus.h"
#include "app/oplog.h"
#include "app/serialportaccessmanager.h"
#include "frame/framelesswgt.h"
#include "frame/framelesswgtfactory.h"
#include "host/comportmap.h"
#include "link/periodandrealtimetaskmgr.h"
#include "monitor/overviewwgt.h"
#include "monitor/surveilanceinfomgr.h"
#include "security/softwarepwdsettingwgt.h"
#include "security/syssettinglogin.h"
#include "security/upspasswordsettingwgt.h"
#include "security/upssetunlockwgt.h"

#include "mainexesupport.h"
#include "pagesupport.h"
#include "upssimulator.h"

#include <QLineEdit>
#include <QListWidgetItem>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QString kZnx = "ZNX/ZEX(10-600kVA)_07001";
const QString kKv31 = "KV31(10-20kVA)_07002";
// 0x07C1 is 1985, and 65535 − 1985 = 63550; this is the lock value the program stores for both
// devices after connecting, and also what register 390 of slave 1 holds.
const QString kLock7c1 = "63550"; // complement of 0x07C1

// The injected clock: every tick() is one second.
class Ticker : public QObject
{
    Q_OBJECT
signals:
    // Each emission moves the window's tick counter forward by one, so the test sets the program's
    // time by counting emissions instead of waiting.
    void tick();
};

// "fc/reg=value" for code 6, "fc/start/count" for the others.
QString describe(const UpsSimulator::LogLine& line)
{
    const int fc = line.field("fc");
    // Code 6 carries a single register and its value, so a password write shows as "6/395=1985";
    // other codes show only start and count, as in "16/390/1".
    if (fc == 6)
        return QStringLiteral("%1/%2=%3").arg(fc).arg(line.field("reg")).arg(line.field("value"));
    return QStringLiteral("%1/%2/%3").arg(fc).arg(line.field("start")).arg(line.field("count"));
}

} // namespace

// The slots share one simulator, one window and the lock states they leave behind, and QtTest runs
// them in declaration order, so later slots rely on earlier ones (for example, the 58836 left in
// register 390 by passwordChange).
class TestUpsLockSim : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_previousFolder;
    std::unique_ptr<UpsSimulator> m_ups;
    std::unique_ptr<PromptRecorder> m_prompts;
    std::unique_ptr<CMainExe> m_window;
    std::unique_ptr<UpsSetUnlockWgt> m_unlockPage;
    std::unique_ptr<UpsPasswordSettingWgt> m_pwdPage;
    Ticker m_ticker;
    // Index into the simulator's log; lineRequests lists only the entries from here on, and init
    // moves it forward before each slot and each data row.
    int m_mark = 0;

    CMessageBus* bus() const { return AppContext::instance().messageBus(); }
    SurveilanceInfoMgr* devices() const { return m_window->overview()->surveilanceInfoMgr(); }

    void select(const QString& name)
    {
        QListWidgetItem* item = devices()->deviceItem(name);
        QVERIFY(item);
        AppContext::instance().setCurrentItem(item);
    }
    void waitIdle()
    {
        // Ten seconds allow for a queued exchange on the serial link to finish; the short wait
        // after it lets the simulator log the answer to the last request.
        QTRY_VERIFY_WITH_TIMEOUT(deviceLinksIdle(), 10000);
        QTest::qWait(100); // the last answer's log line
    }
    QStringList lineRequests() const
    {
        QStringList list;
        for (const auto& line : m_ups->requests(m_mark))
            list << describe(line);
        return list;
    }
    void tickUntil(int counter)
    {
        // The cycle wraps from 599 to 0, so 600 ticks reach any counter value; the QCOMPARE fails
        // if the counter never gets there.
        for (int i = 0; i < 600 && m_window->tickCounter() != counter; ++i)
            emit m_ticker.tick();
        QCOMPARE(m_window->tickCounter(), counter);
    }
    static QLineEdit* field(QWidget* page, const char* name) { return page->findChild<QLineEdit*>(name); }
    // Both fields get the same text so the page does not refuse the change as a mismatch.
    void typeNewUpsPassword(const QString& text)
    {
        field(m_pwdPage.get(), "m_newPwdLineEdit")->setText(text);
        field(m_pwdPage.get(), "m_confirmPwdLineEdit")->setText(text);
    }

private slots:
    void initTestCase()
    {
        // The operation log goes to the working folder.
        m_previousFolder = QDir::currentPath();
        // Current folder and message handler must be set before the window exists, so
        // UsrOperateLog.txt is written into the temporary folder and the last slot can read it.
        QVERIFY(QDir::setCurrent(m_dir.path()));
        qInstallMessageHandler(operateLogMessageHandler);

        initProgramResources();
        useSettingsFolder(m_dir.path(), 1);
        QVERIFY(installLanguageFile(0));
        ComPortMap::setFilePath(m_dir.path() + "/comPorts.ini");
        QDir(m_dir.path()).mkpath("ups");
        m_ups = std::make_unique<UpsSimulator>(m_dir.path() + "/ups");
        QVERIFY(m_ups->start({"--frozen", "--slave", "addr=1,model=ZNX/ZEX(10-600kVA),password=7c1", "--slave",
                              "addr=2,model=KV31(10-20kVA),password=7c1"}));
        // Port 7 is what cleanup closes as "COM7"; mapping it to the simulator's link makes the
        // program's serial traffic reach the two slaves.
        QVERIFY(ComPortMap::mapPort(7, m_ups->linkPath()));

        m_prompts = std::make_unique<PromptRecorder>();
        m_window = std::make_unique<CMainExe>();
        m_window->setTickSource(&m_ticker, SIGNAL(tick()));
        m_window->init();
        QVERIFY(m_window->overview());
        // Only the selected device's requests count here.
        QVERIFY(stopBackgroundRounds(devices()));

        QVERIFY(listSerialDevice(devices(), kZnx, "1"));
        QVERIFY(listSerialDevice(devices(), kKv31, "2"));
        for (const QString& name : {kZnx, kKv31}) {
            // A newly listed device has state "1" and no lock value; the values only arrive with
            // the first setting read after connecting.
            QCOMPARE(getUpsLockState(name), QString("1")); // created unlocked
            QCOMPARE(getUpsLockPwd(name), QString());
            QSignalSpy lockValues(bus(), &CMessageBus::sigUpsUnclockParser);
            QVERIFY(devices()->connectDevice(devices()->deviceItem(name)));
            // Waits until the lock value of this very device has been parsed, since the signal
            // also fires for the other device.
            QTRY_VERIFY_WITH_TIMEOUT(!lockValues.isEmpty() && lockValues.last().at(0).toString() == name, 8000);
            // With the poll timer stopped, only the pages' own requests reach the simulator's log
            // from here on.
            pollSchedulerOf(*m_window, name)->StopPollTimer();
        }
        waitIdle();

        m_unlockPage = std::make_unique<UpsSetUnlockWgt>();
        // The unlock button is enabled by hand because nothing in this setup enables it.
        m_unlockPage->setExecBtnEnabled(true);
        m_pwdPage = std::make_unique<UpsPasswordSettingWgt>();
    }

    void cleanupTestCase()
    {
        m_unlockPage.reset();
        m_pwdPage.reset();
        m_window.reset();
        m_prompts.reset();
        AppContext::instance().serialPortMgr()->closePort("COM7");
        qInstallMessageHandler(nullptr);
        QDir::setCurrent(m_previousFolder);
    }

    void init()
    {
        waitIdle();
        // Marks the log after the link is idle so that leftover answers from the previous slot or
        // row are not counted.
        m_mark = m_ups->log().size();
    }

    void lockedAfterConnecting()
    {
        for (const QString& name : {kZnx, kKv31}) {
            QCOMPARE(getUpsLockState(name), QString("2"));
            QCOMPARE(getUpsLockPwd(name), kLock7c1);
        }
        // Slave 1 is the ZNX; the lock value read at connect matches what it holds in register
        // 390.
        QCOMPARE(m_ups->registers(1, 390, 1), QList<quint16>{63550});
        QVERIFY(m_prompts->prompts().isEmpty());
    }

    // A password changed before the first login counts for it; a wrong one
    // keeps the dialog open; after the right one no settings page asks.
    void loginOnceWithAChangedPassword()
    {
        SoftwarePwdSettingWgt software;
        // 8593 has to be right for the change to succeed; afterwards only "geheim" opens the
        // settings login.
        field(&software, "m_oldPwdLineEdit")->setText("8593"); // the default password
        field(&software, "m_newPwdLineEdit")->setText("geheim");
        field(&software, "m_confirmPwdLineEdit")->setText("geheim");
        software.slotExecBtn();
        QCOMPARE(software.messageText(), dictText("设置成功"));

        select(kZnx);
        QStringList shown;
        int asked = 0;
        whenModalShows<SysSettingLogin>([&shown, &asked](SysSettingLogin* login) {
            ++asked;
            auto* edit = login->findChild<QLineEdit*>("m_pwdLineEdit");
            auto* ok = login->findChild<QPushButton*>("m_okBtn");
            edit->setText("8593");
            ok->click();
            shown << login->messageText();
            // A mouse release on the edit clears both the typed text and the message, which is why
            // the second shown entry is empty.
            QTest::mouseRelease(edit, Qt::LeftButton);
            shown << edit->text() + login->messageText();
            edit->setText("geheim");
            ok->click();
        });
        m_window->slotShowSysSettingWgt();
        QCOMPARE(asked, 1);
        // One dialog took both attempts: the default password is refused after the change, and
        // "geheim" then closes the dialog and opens settings page 2.
        QCOMPARE(shown, (QStringList{dictText("密码错误"), QString()}));
        QVERIFY(existingFramelessWgt(2) && existingFramelessWgt(2)->isVisible());

        whenModalShows<SysSettingLogin>([&asked](SysSettingLogin* login) {
            ++asked;
            login->reject();
        });
        // Any login shown here would be rejected and counted, so asked staying 1 proves these
        // pages open without a second login.
        m_window->slotShowBattSettingWgt();
        m_window->slotShowPwdSettingWgt();
        QTest::qWait(200);
        QCOMPARE(asked, 1);
        QVERIFY(existingFramelessWgt(3)->isVisible());
        // The three pages opened above are hidden so they do not stay on screen for the later
        // slots.
        for (int kind : {2, 3, 16})
            existingFramelessWgt(kind)->hide();
    }

    // Rows run in order against the same two devices.
    void unlock_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stateBefore");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("stateAfter");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<bool>("relock");
        // Only the ZNX takes the password in register 395, written as the hex value 0x7C1 = 1985;
        // the KV31 row unlocks with no request at all, and typing is case-insensitive and ignores
        // a leading zero.
        QTest::newRow("ZNX, upper case") << kZnx << "7C1" << "2" << "设置成功" << "1" << QStringList{"6/395=1985"}
                                         << true;
        QTest::newRow("KV31, leading zero") << kKv31 << "07c1" << "2" << "设置成功" << "1" << QStringList{} << true;
        // A wrong password leaves the state at "2" and schedules no relock; an unlock while
        // already unlocked reports success but schedules none either.
        QTest::newRow("wrong") << kZnx << "7c2" << "2" << "密码错误" << "2" << QStringList{} << false;
        QTest::newRow("while unlocked") << kZnx << "7c1" << "1" << "设置成功" << "1" << QStringList{} << false;
    }
    void unlock()
    {
        QFETCH(QString, device);
        QFETCH(QString, typed);
        QFETCH(QString, stateBefore);
        QFETCH(QString, message);
        QFETCH(QString, stateAfter);
        QFETCH(QStringList, requests);
        QFETCH(bool, relock);
        // The state is forced before each row because the rows run in order, and an earlier
        // success would otherwise leave the device unlocked.
        setUpsLockState(device, stateBefore);
        select(device);
        QSignalSpy relocks(bus(), &CMessageBus::sigAddUpsUnclock);
        field(m_unlockPage.get(), "m_pwdLineEdit")->setText(typed);
        m_unlockPage->execButton()->click();
        QCOMPARE(m_unlockPage->messageText(), dictText(message));
        QCOMPARE(getUpsLockState(device), stateAfter);
        // sigAddUpsUnclock fires once for each successful unlock from the locked state, which is
        // what relockAfterTheCycle later relies on.
        QCOMPARE(relocks.size(), relock ? 1 : 0);
        QTest::qWait(300);
        waitIdle();
        QCOMPARE(lineRequests(), requests);
        if (!requests.isEmpty())
            QCOMPARE(m_ups->registers(1, 395, 1), QList<quint16>{1985});
    }

    // An unlock at second 250 of the cycle is undone at second 240 of the next.
    void relockAfterTheCycle()
    {
        // Going through 599 and then 0 lets the relocks scheduled by the unlock rows happen first,
        // so they cannot affect this check.
        tickUntil(599);
        tickUntil(0); // earlier unlocks served
        tickUntil(250);
        setUpsLockState(kKv31, "2");
        select(kKv31);
        field(m_unlockPage.get(), "m_pwdLineEdit")->setText("7c1");
        m_unlockPage->slotExecBtn();
        QCOMPARE(getUpsLockState(kKv31), QString("1"));
        tickUntil(0);
        tickUntil(239);
        QCOMPARE(getUpsLockState(kKv31), QString("1"));
        // One tick from 239 to 240 is what brings the relock, so the unlock lasted until second
        // 240 of the next cycle, not a fixed 600 ticks.
        emit m_ticker.tick();
        QCOMPARE(m_window->tickCounter(), 240);
        QCOMPARE(getUpsLockState(kKv31), QString("2"));
        QCOMPARE(getUpsLockPwd(kKv31), kLock7c1); // a relock keeps the lock value
    }

    void passwordChange()
    {
        setUpsLockState(kZnx, "1");
        select(kZnx);
        m_pwdPage->setExecBtnEnabled(true);
        typeNewUpsPassword("1a2b");
        m_pwdPage->execButton()->click();
        // The lock state changes at once when the button is clicked, before the UPS answers; the
        // tooltip reports the answer later.
        QCOMPARE(getUpsLockState(kZnx), QString("2")); // at once
        QCOMPARE(m_pwdPage->messageText(), dictText("UPS解锁"));
        QCOMPARE(m_pwdPage->messageToolTip(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(m_pwdPage->messageToolTip(), dictText("设置成功"), 5000);
        waitIdle();
        // 0x1a2b is 6699 and 65535 − 6699 = 58836, the complement written with code 16 to register
        // 390 and then stored as the new lock value.
        QCOMPARE(lineRequests(), (QStringList{"16/390/1", "101/389/2"}));
        QCOMPARE(m_ups->registers(1, 390, 1), QList<quint16>{58836});
        QCOMPARE(getUpsLockPwd(kZnx), QString("58836"));
        QCOMPARE(getUpsLockState(kZnx), QString("2"));
        QVERIFY(m_prompts->prompts().isEmpty());
    }

    void passwordChangeRefusedByTheUps()
    {
        // The simulator is told to answer a function 16 request from slave 1 with an exception, so
        // the write of register 390 is refused.
        QCOMPARE(m_ups->command("slave 1 fault exception@16*1").left(2), QString("ok"));
        setUpsLockState(kZnx, "1");
        select(kZnx);
        m_pwdPage->setExecBtnEnabled(true);
        typeNewUpsPassword("4d2e");
        m_pwdPage->execButton()->click();
        QCOMPARE(m_pwdPage->messageText(), dictText("UPS解锁"));
        QTRY_COMPARE_WITH_TIMEOUT(m_pwdPage->messageText(), dictText("设置失败"), 5000);
        QCOMPARE(m_pwdPage->messageToolTip(), dictText("设置失败"));
        waitIdle();
        QCOMPARE(lineRequests(), (QStringList{"16/390/1", "101/389/2"}));
        // The register and the stored lock value still hold the 58836 from passwordChange, so a
        // refused change leaves both as they were.
        QCOMPARE(m_ups->registers(1, 390, 1), QList<quint16>{58836});
        QCOMPARE(getUpsLockPwd(kZnx), QString("58836"));
        QCOMPARE(getUpsLockState(kZnx), QString("2"));
    }

    void passwordChangeWhileLocked()
    {
        setUpsLockState(kZnx, "2");
        select(kZnx);
        m_pwdPage->setExecBtnEnabled(true);
        typeNewUpsPassword("1a2b");
        m_pwdPage->execButton()->click();
        QCOMPARE(m_pwdPage->messageText(), dictText("请输入正确密码"));
        QTest::qWait(300);
        waitIdle();
        // A locked device gets no request, and the button stays enabled so the user can try again.
        QCOMPARE(lineRequests(), QStringList());
        QVERIFY(m_pwdPage->execButton()->isEnabled());
    }

    // A device that is not connected: nothing is written, the state stays.
    void passwordChangeAndUnlockWhileDisconnected()
    {
        // The ZNX stays disconnected after this slot, which only the log check runs after.
        devices()->disconnectDevice(devices()->deviceItem(kZnx));
        waitIdle();
        // The mark is taken again after disconnecting so that traffic caused by the disconnect is
        // not counted.
        m_mark = m_ups->log().size();
        select(kZnx);
        setUpsLockState(kZnx, "1");
        typeNewUpsPassword("1a2b");
        m_pwdPage->execButton()->click();
        QCOMPARE(m_pwdPage->messageText(), dictText("设置失败"));
        QCOMPARE(getUpsLockState(kZnx), QString("1"));

        setUpsLockState(kZnx, "2");
        // A lock value is restored so the unlock is refused because the device is disconnected,
        // not because the lock value is missing.
        setUpsLockPwd(kZnx, kLock7c1);
        field(m_unlockPage.get(), "m_pwdLineEdit")->setText("7c1");
        m_unlockPage->execButton()->click();
        QCOMPARE(m_unlockPage->messageText(), dictText("设置失败"));
        QCOMPARE(getUpsLockState(kZnx), QString("2"));
        QTest::qWait(300);
        QCOMPARE(lineRequests(), QStringList());
    }

    // Runs last: the operation log as written by the program.
    void zz_operationLogHoldsNoSecret()
    {
        // Runs last because it is declared last, so the log holds what every earlier slot wrote.
        const QString log = QString::fromUtf8(readWholeFile(m_dir.path() + "/UsrOperateLog.txt"));
        QVERIFY(!log.isEmpty());
        // The request itself must be logged; only its values must not be.
        QVERIFY(log.contains(QString("UPS password change requested for %1").arg(kZnx)));
        // Each password typed in the slots, together with the numbers derived from them, such as
        // 1985 for 7C1 and its complement 63550; digests of the two software passwords are added
        // below.
        QStringList secrets = {"7C1", "7c1", "07c1", "7c2", "1985", kLock7c1, "1a2b", "58836", "6708", "4d2e",
                               "19758", "45777", "geheim", "8593"};
        for (const char* typed : {"geheim", "8593"})
            secrets << passwordDigestText(typed);
        for (const QString& secret : secrets)
            QVERIFY2(!log.contains(secret, Qt::CaseInsensitive), "the operation log holds a password or a value of one");
    }
};

QTEST_MAIN(TestUpsLockSim)
#include "tst_upslock_sim.moc"
