// The main window in one process: labels, tray menu, the relock cycle on an
// injected clock, the page opener with the settings login, the OK and
// Cancel slots of the bus, the frame actions of the menu file, the style,
// closing, and the language change with the about and language pages.

#include "app/aboutwgt.h"
#include "app/appcontext.h"
#include "app/lockmap.h"
#include "app/mainexe.h"
#include "faultwave/faultremotecontrolwgt.h"
#include "app/messagebus.h"
#include "frame/framelesswgt.h"
#include "frame/framelesswgtfactory.h"
#include "frame/frmdockwidget.h"
#include "frame/frmmenu.h"
#include "maintenance/devicevertifywgt.h"
#include "maintenance/remotecontrolwgt.h"
#include "maintenance/softwareburnwgt.h"
#include "maintenance/triggercontrolwgt.h"
#include "monitor/overviewwgt.h"
#include "monitor/surveilancebaseinfowgt.h"
#include "filesizelimit.h"
#include "pagesupport.h"
#include "records/historyalarmwgt.h"
#include "records/historyrecordwgt.h"
#include "records/scodedatainfowgt.h"
#include "security/syssettinglogin.h"
#include "settings/settingpage.h"
#include "settings/syspwdsettingwgt.h"

#include <QAction>
#include <QCheckBox>
#include <QDockWidget>
#include <QPointer>
#include <QStackedWidget>
#include <QLabel>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QToolButton>
#include <QStyleFactory>
#include <QStyleOption>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// The injected clock: every tick() is one second.
class Ticker : public QObject
{
    Q_OBJECT
signals:
    // setTickSource in initTestCase connects this signal, so the tests step the window's counter
    // by emitting it instead of waiting in real time.
    void tick();
};

// A function-static list, because captureLog is a plain message handler and cannot reach the test
// object. It is filled only while window().init() runs, and trayMenu reads it to find the no-tray
// warning.
QStringList& logLines()
{
    static QStringList lines;
    return lines;
}

// Only the message text is kept; the type and context are dropped.
void captureLog(QtMsgType, const QMessageLogContext&, const QString& message)
{
    logLines() << message;
}

// Matches against dictText(source), so the button is found by its text in whichever language is
// current. Returns nullptr when no frame button shows that text.
QPushButton* frameButton(CFramelessWgt* frame, const char* source)
{
    // The frame's own buttons, not those of its page (the PC-shutdown
    // sub-page of the other-settings page has a "确定" of its own).
    for (QPushButton* b : frame->findChildren<QPushButton*>()) {
        if (b->text() == dictText(source) && !frame->contentWgt()->isAncestorOf(b))
            return b;
    }
    return nullptr;
}

// Answers the next settings login with a password, or cancels it.
void answerLogin(const QString& password, bool* asked = nullptr)
{
    // A null password cancels the dialog. An empty but non-null password would be typed in and
    // submitted.
    whenModalShows<SysSettingLogin>([password, asked](SysSettingLogin* login) {
        if (asked)
            *asked = true;
        if (password.isNull()) {
            login->findChild<QPushButton*>("m_cancelBtn")->click();
            return;
        }
        login->findChild<QLineEdit*>("m_pwdLineEdit")->setText(password);
        login->findChild<QPushButton*>("m_okBtn")->click();
    });
}

// The device shared by most tests. Its state comes from select(), and versionLabels removes its
// profile from the context at the end.
const char* const kDevice = "KV31(10-20kVA)_01002";

} // namespace

class TestMainExe : public QObject
{
    Q_OBJECT
    QTemporaryDir m_settings;
    // Held by pointer so that cleanupTestCase can destroy the window before the menus and docks,
    // and then check what the context forgets.
    std::unique_ptr<CMainExe> m_window;
    std::unique_ptr<CFrmMenu> m_menus;
    std::unique_ptr<CFrmDockWidget> m_docks;
    Ticker m_ticker;
    // One list item reused by select(). The context keeps a pointer to it, and cleanup() clears
    // that pointer after every test.
    QListWidgetItem m_item;

    CMainExe& window() { return *m_window; }
    QLabel* label(const char* name) { return window().findChild<QLabel*>(name); }
    QList<QAction*> trayActions() { return window().findChild<QSystemTrayIcon*>()->contextMenu()->actions(); }
    CMessageBus* bus() { return AppContext::instance().messageBus(); }

    void select(const QString& device, const QString& state)
    {
        // Role 200 carries the device name and role 205 carries its state.
        m_item.setData(200, device);
        m_item.setData(205, state);
        AppContext::instance().setCurrentItem(&m_item);
    }

    // Emits at most 600 ticks, which is one full round of the counter, so any value in that round
    // is reached even when the counter has to wrap. If the target is never hit, the final
    // comparison fails.
    void tickUntil(int counter)
    {
        for (int i = 0; i < 600 && window().tickCounter() != counter; ++i)
            emit m_ticker.tick();
        QCOMPARE(window().tickCounter(), counter);
    }

    // Runs the application's event loop with `action` as its first task and
    // returns the loop's code: 7 when the loop still ran guardMs after the
    // action. The guard starts only once the action has returned: started
    // before the loop, a machine slow to enter the loop would find it
    // expired too, and it would end a loop the action had ended already
    // with its own code.
    int execAfter(const std::function<void()>& action, int guardMs)
    {
        QTimer guard;
        guard.setSingleShot(true);
        // Exit code 7 marks that the guard fired. An action that ends the loop itself, for example
        // by quitting, makes exec return its own code, 0 in the closing tests.
        connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
        // A zero-delay timer queued before exec, so the action runs once the loop has started.
        // Tying it to the window drops it if the window is gone.
        QTimer::singleShot(0, &window(), [&] {
            action();
            guard.start(guardMs);
        });
        return QApplication::exec();
    }

    // existingFramelessWgt gives null for a kind not built yet, so a page that was never built
    // counts as not shown rather than being built.
    static bool shown(int kind)
    {
        CFramelessWgt* frame = existingFramelessWgt(kind);
        return frame && frame->isVisible();
    }

private slots:
    // The order matters. The digest of "abcd" is stored so that later logins with "abcd" succeed,
    // and language file 0 is installed before the window so its texts come out in Chinese. The
    // tick source is set before init(), since init runs the clock once. The message handler is
    // active only around init(), which catches the tray warning.
    void initTestCase()
    {
        initProgramResources();
        useSettingsFolder(m_settings.path(), 1);
        QVERIFY(setSoftwarePwd(passwordDigestText("abcd")));
        QVERIFY(installLanguageFile(0));

        m_window.reset(new CMainExe);
        CFrmModuleMgr::instance()->setMainWindow(m_window.get());
        m_menus.reset(new CFrmMenu(QStringLiteral(UPS_BIN_DIR) + "/Config/Menu.xml"));
        m_menus->load();
        m_docks.reset(new CFrmDockWidget(QStringLiteral(UPS_BIN_DIR) + "/Config/DockWidget.xml"));
        m_docks->load();
        window().setTickSource(&m_ticker, SIGNAL(tick()));
        qInstallMessageHandler(captureLog);
        window().init();
        qInstallMessageHandler(nullptr);
        window().show();
    }

    void cleanup()
    {
        // A device selected in one test must not leak into the next. devicePageWithoutDevice and
        // pagesWithoutDevice depend on having no current item.
        AppContext::instance().clearCurrentItem();
        // Hides every built page kind from 0 to 22, so each test starts with no page shown. Frames
        // are hidden, not destroyed, so pages built by earlier tests stay in existence.
        for (int kind = 0; kind <= 22; ++kind) {
            if (CFramelessWgt* frame = existingFramelessWgt(kind))
                frame->hide();
        }
    }

    void windowAndLabels()
    {
        // The size is fixed: minimum, maximum and current size all equal 1172x680.
        QCOMPARE(window().size(), QSize(1172, 680));
        QCOMPARE(window().minimumSize(), QSize(1172, 680));
        QCOMPARE(window().maximumSize(), QSize(1172, 680));
        QCOMPARE(AppContext::instance().mainWidget(), m_window.get());

        struct Expected {
            const char* name;
            QRect geometry;
        };
        for (const Expected& e : {Expected{"m_dateLabel", {10, 0, 75, 40}}, Expected{"m_timeLabel", {95, 0, 75, 40}},
                                  Expected{"m_editionLabel", {175, 0, 105, 40}},
                                  Expected{"m_versionLabel", {275, 0, 125, 40}}}) {
            QLabel* l = label(e.name);
            QVERIFY2(l, e.name);
            QCOMPARE(l->geometry(), e.geometry);
            QCOMPARE(l->minimumSize(), e.geometry.size());
            QCOMPARE(l->maximumSize(), e.geometry.size());
        }
        QCOMPARE(label("m_dateLabel")->text(), QDate::currentDate().toString("yyyy/MM/dd"));
        QVERIFY(QTime::fromString(label("m_timeLabel")->text(), "hh:mm:ss").isValid());
        QVERIFY(label("m_dateLabel")->isVisible());
        // At first build the edition label is the dictionary text followed by ": ". languageChange
        // shows that a later language change leaves out the blank.
        QCOMPARE(label("m_editionLabel")->text(), dictText("UPS监控版本") + ": ");
        QCOMPARE(label("m_versionLabel")->text(), QString("00.000.000"));
        QVERIFY(label("m_editionLabel")->isHidden());
        QVERIFY(label("m_versionLabel")->isHidden());
        QCOMPARE(window().tickCounter(), 1); // init runs the clock once
    }

    // The monitoring workspace fills the overview dock and gives the
    // context its page stack.
    void overviewDock()
    {
        QObject* object = nullptr;
        // findObject looks the dock up by the id it was registered under when the dock file was
        // loaded.
        QVERIFY(CEnvironment::instance()->findObject(QString("{C168E476-E504-4526-B963-EAF96161881E}"), object));
        auto* dock = qobject_cast<QDockWidget*>(object);
        QVERIFY(dock);
        QVERIFY(window().overview());
        QCOMPARE(dock->widget(), static_cast<QWidget*>(window().overview()));
        QCOMPARE(AppContext::instance().getOverviewStack(), window().overview()->pageStack());
        // The signal passes index by reference. Matching the page stack's index afterwards shows
        // that the handler wrote into it.
        int index = 7;
        emit bus()->sigGetOverViewWgtcurrentIndex(index);
        QCOMPARE(index, window().overview()->pageStack()->currentIndex());
    }

    void trayMenu()
    {
        auto* tray = window().findChild<QSystemTrayIcon*>();
        QVERIFY(tray);
        QCOMPARE(tray->toolTip(), QCoreApplication::applicationName());
        QCOMPARE(tray->contextMenu()->minimumWidth(), 150);
        QStringList texts;
        for (QAction* a : trayActions())
            texts << (a->isSeparator() ? QString("-") : a->text());
        // The texts are compared in the current language, and a separator is written as "-".
        QCOMPARE(texts, QStringList({dictText("显示主窗口"), dictText("软件设置"), dictText("关于"), "-", dictText("退出")}));
        // With language 0 the dictionary gives back the Chinese source text itself.
        QCOMPARE(texts.first(), QString("显示主窗口"));
        // No tray on the offscreen platform.
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        QVERIFY(logLines().contains("系统托盘不可用"));

        // The action order is show, settings, about, separator, exit. Index 2 therefore opens the
        // about page (kind 8) and index 1 opens the software settings (kind 17), which opens here
        // without a login.
        trayActions().at(2)->trigger(); // about
        QVERIFY(shown(8));
        existingFramelessWgt(8)->hide();
        trayActions().at(1)->trigger(); // software settings
        QVERIFY(shown(17));
    }

    // The expected counts fit this rule. An unlock joins the 60-tick slot that holds the counter
    // (125 falls in slot 120). It is relocked when the counter next reaches that slot after the
    // current tick. From 125 the counter passes 599, wraps to 0 and reaches 120 after 595 ticks.
    // From 599, slot 540 comes after 541 ticks. Unlocks at 120 or 0 wait a whole round of 600
    // ticks.
    void relock_data()
    {
        QTest::addColumn<int>("unlockedAt");
        QTest::addColumn<bool>("afterItsSlotTick");
        QTest::addColumn<int>("ticks");
        QTest::newRow("tick 125") << 125 << false << 595;
        QTest::newRow("tick 59") << 59 << false << 541;
        QTest::newRow("tick 120, after its slot was served") << 120 << true << 600;
        QTest::newRow("tick 0, after the wrap") << 0 << true << 600;
        QTest::newRow("tick 599") << 599 << false << 541;
    }

    void relock()
    {
        QFETCH(int, unlockedAt);
        QFETCH(bool, afterItsSlotTick);
        QFETCH(int, ticks);
        Q_UNUSED(afterItsSlotTick)
        const QString device = QString("dev_%1").arg(unlockedAt);
        tickUntil(unlockedAt);
        // The state is set to "1" (unlocked) before the signal, because relocking turns that state
        // into "2".
        setUpsLockState(device, "1");
        emit bus()->sigAddUpsUnclock(device);
        int count = 0;
        // Capped at 700 ticks, which is more than one round, so a missed slot shows up as a wrong
        // count instead of an endless loop.
        while (getUpsLockState(device) == "1" && count < 700) {
            emit m_ticker.tick();
            ++count;
        }
        QCOMPARE(getUpsLockState(device), QString("2"));
        QCOMPARE(count, ticks);
    }

    void relockServesEveryEntryOfTheSlot()
    {
        tickUntil(200);
        setUpsLockState("a", "1");
        setUpsLockState("b", "1");
        emit bus()->sigAddUpsUnclock("a");
        // Adding the same device twice, and adding another one through the slot directly, still
        // relocks each of them at slot 180.
        emit bus()->sigAddUpsUnclock("a");
        window().slotAddUpsUnclock("b");
        // From 200 the counter wraps past 599 to reach 179. The next tick reaches slot 180, which
        // serves every entry of that slot at once.
        tickUntil(179);
        QCOMPARE(getUpsLockState("a"), QString("1"));
        emit m_ticker.tick();
        QCOMPARE(getUpsLockState("a"), QString("2"));
        QCOMPARE(getUpsLockState("b"), QString("2"));
        // Served once: a later unlock of the same slot waits for the next round.
        setUpsLockState("a", "1");
        tickUntil(181);
        tickUntil(180);
        QCOMPARE(getUpsLockState("a"), QString("1"));
    }

    void trayClicks()
    {
        window().showNormal();
        // A double click restores the window, a single click (Trigger) toggles minimising, and the
        // context click leaves the window as it is.
        window().slotTrayiconActivated(QSystemTrayIcon::DoubleClick);
        QVERIFY(!window().isMinimized());
        window().slotTrayiconActivated(QSystemTrayIcon::Trigger);
        QVERIFY(window().isMinimized());
        window().slotTrayiconActivated(QSystemTrayIcon::Context);
        QVERIFY(window().isMinimized());
        window().slotTrayiconActivated(QSystemTrayIcon::Trigger);
        QVERIFY(!window().isMinimized());
        QVERIFY(window().isVisible());
        window().hide();
        // The tray's first action brings back a hidden window, not only a minimised one.
        trayActions().at(0)->trigger(); // show the main window
        QVERIFY(window().isVisible());
        QVERIFY(!window().isMinimized());
    }

    void versionLabels()
    {
        EXmlParser::DeviceProfile profile;
        profile.runInfo.upsVersion = "01.002.003";
        AppContext::instance().setDeviceProfile(kDevice, profile);

        emit bus()->sigGetUpsDevZEVVer(kDevice); // nothing selected
        QVERIFY(label("m_versionLabel")->isHidden());

        // The version is shown only for the selected device and only while it is connected. A
        // signal for another device changes nothing.
        select(kDevice, "CONN");
        emit bus()->sigGetUpsDevZEVVer("other_01003");
        QVERIFY(label("m_versionLabel")->isHidden());
        emit bus()->sigGetUpsDevZEVVer(kDevice);
        QVERIFY(label("m_versionLabel")->isVisible());
        QVERIFY(label("m_editionLabel")->isVisible());
        QCOMPARE(label("m_versionLabel")->text(), QString("01.002.003"));

        // A device that is not connected keeps the labels visible but shows zeros in place of its
        // version.
        select(kDevice, "UNCONN");
        emit bus()->sigSelSurvelilItemChanged(kDevice, true);
        QCOMPARE(label("m_versionLabel")->text(), QString("00.000.000"));
        QVERIFY(label("m_versionLabel")->isVisible());
        select(kDevice, "CONN");
        emit bus()->sigSelSurvelilItemChanged(kDevice, true);
        QCOMPARE(label("m_versionLabel")->text(), QString("01.002.003"));

        // A disconnect also falls back to zeros. A delete hides both labels, but only once no
        // device is selected.
        window().slotDeviceDisConn();
        QCOMPARE(label("m_versionLabel")->text(), QString("00.000.000"));
        QVERIFY(label("m_versionLabel")->isVisible());
        window().slotDeviceDelete(); // the device is still selected: labels stay
        QVERIFY(label("m_versionLabel")->isVisible());
        AppContext::instance().clearCurrentItem();
        window().slotDeviceDelete();
        QVERIFY(label("m_versionLabel")->isHidden());
        QVERIFY(label("m_editionLabel")->isHidden());
        AppContext::instance().removeDevice(kDevice);
    }

    void devicePageWithoutDevice()
    {
        PromptRecorder prompts;
        // cleanup() left no device selected, so the page asks for a device with one "PROMPT".
        window().slotShowFaultSerialInfoWgt();
        QCOMPARE(prompts.prompts().size(), 1);
        QCOMPARE(prompts.prompts().first().first, QString("PROMPT"));
        QCOMPARE(prompts.prompts().first().second, dictText("创建设备"));
        // Without this line, the equality check above would still hold if the dictionary lacked
        // the text and both sides were empty.
        QVERIFY(!dictText("创建设备").isEmpty());
        CFramelessWgt* frame = existingFramelessWgt(1);
        // The frame is built even though the prompt keeps it hidden.
        QVERIFY(frame); // built, but not shown
        QVERIFY(frame->isHidden());
    }

    void settingsLogin()
    {
        select(kDevice, "CONN");
        // Every route to the setting pages asks, the rated page's second one too.
        bool asked = false;
        // The rated page is kind 6. Cancelling the login leaves it closed, and the flag proves the
        // dialog was actually asked.
        answerLogin(QString(), &asked);
        window().slotShowRatedSettingWgt();
        QVERIFY(asked);
        QVERIFY(!shown(6));

        // A wrong password keeps the dialog open; cancelling it then leaves the page closed.
        QString message;
        whenModalShows<SysSettingLogin>([&message](SysSettingLogin* login) {
            login->findChild<QLineEdit*>("m_pwdLineEdit")->setText("wrong");
            login->findChild<QPushButton*>("m_okBtn")->click();
            message = login->messageText();
            login->findChild<QPushButton*>("m_cancelBtn")->click();
        });
        window().slotShowSysSettingWgt();
        QCOMPARE(message, dictText("密码错误"));
        QVERIFY(!shown(2));

        // The right password, "abcd", whose digest initTestCase stored, opens the system settings
        // page (kind 2).
        answerLogin("abcd");
        window().slotShowSysSettingWgt();
        QVERIFY(shown(2));

        // Asked once per run.
        asked = false;
        answerLogin("abcd", &asked);
        window().slotShowBattSettingWgt();
        QVERIFY(shown(3));
        // Gives a login dialog time to appear, if one were going to. Neither the flag nor the
        // active modal widget may show one.
        QTest::qWait(100);
        QVERIFY(!asked);
        QVERIFY(!qobject_cast<SysSettingLogin*>(QApplication::activeModalWidget()));
    }

    void devicePages_data()
    {
        QTest::addColumn<QString>("slot");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("state");
        // Whether the frame's Cancel button is enabled right after opening. The OK button is
        // always disabled at opening, in every row.
        QTest::addColumn<bool>("cancelEnabled");
        QTest::newRow("device information, connected") << "slotShowFaultSerialInfoWgt" << 1 << "CONN" << true;
        QTest::newRow("device information, not connected") << "slotShowFaultSerialInfoWgt" << 1 << "UNCONN" << false;
        QTest::newRow("system settings, timed out") << "slotShowSysSettingWgt" << 2 << "TIMEOUT" << false;
        QTest::newRow("system settings, connected") << "slotShowSysSettingWgt" << 2 << "CONN" << false;
        QTest::newRow("rated settings") << "slotShowRatedSettingWgt" << 6 << "CONN" << false;
        QTest::newRow("debug commands") << "slotShowRemoteControlWgt" << 7 << "CONN" << true;
        QTest::newRow("remote commands") << "slotShowCommandContorlWgt" << 10 << "CONN" << true;
        QTest::newRow("history") << "slotHistoryRecordWgt" << 11 << "CONN" << false;
        QTest::newRow("alarm history") << "slotHistoryAlarmWgt" << 12 << "CONN" << false;
        QTest::newRow("calibration") << "slotShowDeviceVertifyWgt" << 13 << "CONN" << true;
        QTest::newRow("other settings") << "slotShowPwdSettingWgt" << 16 << "CONN" << false;
        QTest::newRow("trigger control") << "slotShowTriggerControlWgt" << 18 << "CONN" << false;
        QTest::newRow("SCode records") << "slotShowSCodeRecordWgt" << 19 << "CONN" << false;
        QTest::newRow("firmware, connected") << "slotShowFlashSoft" << 20 << "CONN" << true;
        QTest::newRow("firmware, created") << "slotShowFlashSoft" << 20 << "CREATE" << false;
    }

    void devicePages()
    {
        QFETCH(QString, slot);
        QFETCH(int, kind);
        QFETCH(QString, state);
        QFETCH(bool, cancelEnabled);
        select(kDevice, state);
        PromptRecorder prompts;
        // The slot is called by its name, so it must be invokable through the meta-object system.
        // An empty prompt list means the page opened without asking for a device.
        QVERIFY(QMetaObject::invokeMethod(&window(), slot.toLatin1().constData()));
        QVERIFY(prompts.prompts().isEmpty());
        QVERIFY(shown(kind));
        CFramelessWgt* frame = existingFramelessWgt(kind);
        QVERIFY(!frameButton(frame, "确定")->isEnabled());
        QCOMPARE(frameButton(frame, "取消")->isEnabled(), cancelEnabled);
        // Each page type is matched to check which device it was given. A page type that no branch
        // knows ends in QFAIL, so a new page kind needs a branch here.
        if (auto* info = qobject_cast<SurveilanceBaseInfoWgt*>(frame->contentWgt())) {
            QCOMPARE(info->field(SurveilanceBaseInfoWgt::RowDeviceName)->text(), QString(kDevice));
            return;
        }
        // A setting page takes a device of the device map.
        if (auto* settings = qobject_cast<SettingPage*>(frame->contentWgt())) {
            EXmlParser::DeviceProfile profile;
            // The name is compared only when the device map holds a profile for kDevice.
            if (AppContext::instance().getDeviceProfile(kDevice, profile))
                QCOMPARE(settings->deviceName(), QString(kDevice));
            return;
        }
        if (auto* burn = qobject_cast<SoftwareBurnWgt*>(frame->contentWgt())) {
            QCOMPARE(burn->deviceName(), QString(kDevice));
            return;
        }
        if (auto* commands = qobject_cast<FaultRemoteControlWgt*>(frame->contentWgt())) {
            QCOMPARE(commands->deviceName(), QString(kDevice));
            return;
        }
        if (auto* calibration = qobject_cast<DeviceVertifyWgt*>(frame->contentWgt())) {
            QCOMPARE(calibration->deviceName(), QString(kDevice));
            return;
        }
        if (auto* alarms = qobject_cast<HistoryAlarmWgt*>(frame->contentWgt())) {
            QCOMPARE(alarms->deviceName(), QString(kDevice));
            return;
        }
        if (auto* history = qobject_cast<HistoryRecordWgt*>(frame->contentWgt())) {
            QCOMPARE(history->deviceName(), QString(kDevice));
            return;
        }
        // The remote-command and trigger pages keep the device they were
        // opened for; the trigger page only a device of the device map.
        if (auto* remote = qobject_cast<RemoteControlWgt*>(frame->contentWgt())) {
            QCOMPARE(remote->deviceName(), QString(kDevice));
            return;
        }
        if (auto* trigger = qobject_cast<TriggerControlWgt*>(frame->contentWgt())) {
            EXmlParser::DeviceProfile profile;
            if (AppContext::instance().getDeviceProfile(kDevice, profile))
                QCOMPARE(trigger->deviceName(), QString(kDevice));
            return;
        }
        if (auto* scode = qobject_cast<SCodeDataInfoWgt*>(frame->contentWgt())) {
            QCOMPARE(scode->deviceName(), QString(kDevice));
            return;
        }
        if (auto* other = qobject_cast<SysPwdSettingWgt*>(frame->contentWgt())) {
            QCOMPARE(other->deviceName(), QString(kDevice));
            return;
        }
        QFAIL(qPrintable(QStringLiteral("no device check for %1").arg(frame->contentWgt()->metaObject()->className())));
    }

    // The burn page's serial view has the frame's Cancel enabled through the
    // bus, whatever the device's state: it stops a burn.
    void firmwareSerialViewEnablesCancel()
    {
        // A second device name, given the CREATE state, so Cancel is enabled by the serial view
        // and not by the connection state.
        const QString kvd = QStringLiteral("KVD(10-40kVA)_01001");
        select(kvd, "CREATE");
        window().slotShowFlashSoft();
        CFramelessWgt* frame = existingFramelessWgt(PageFirmwareBurn);
        QVERIFY(shown(PageFirmwareBurn));
        QVERIFY(!frameButton(frame, "确定")->isEnabled());
        QVERIFY(frameButton(frame, "取消")->isEnabled());
        auto* burn = qobject_cast<SoftwareBurnWgt*>(frame->contentWgt());
        QVERIFY(burn);
        QCOMPARE(burn->deviceName(), kvd);
        // The burn page has a fixed size of 950x400.
        QCOMPARE(burn->size(), QSize(950, 400));
        frame->hide();
    }

    void pagesWithoutDevice_data()
    {
        QTest::addColumn<QString>("slot");
        QTest::addColumn<int>("kind");
        // None of these pages needs a selected device, and cleanup() has left none. Each page must
        // open without a prompt.
        QTest::newRow("device creation") << "slotShowSurveyWgt" << 0;
        QTest::newRow("about") << "slotShowAboutWgt" << 8;
        QTest::newRow("user manual") << "slotShowHelperWgt" << 9;
        QTest::newRow("language") << "slotLanguageSetting" << 15;
        QTest::newRow("software settings") << "slotShowSoftwareSettingWgt" << 17;
    }

    void pagesWithoutDevice()
    {
        QFETCH(QString, slot);
        QFETCH(int, kind);
        PromptRecorder prompts;
        QVERIFY(QMetaObject::invokeMethod(&window(), slot.toLatin1().constData()));
        QVERIFY(prompts.prompts().isEmpty());
        QVERIFY(shown(kind));
    }

    void okAndCancelThroughTheBus()
    {
        // The debug command page opens with Cancel enabled (see devicePages), so Cancel is
        // switched off directly below before its bus signal is tested.
        select(kDevice, "CONN");
        window().slotShowRemoteControlWgt();
        CFramelessWgt* frame = existingFramelessWgt(7);
        QPushButton* ok = frameButton(frame, "确定");
        QPushButton* cancel = frameButton(frame, "取消");
        QVERIFY(!ok->isEnabled());
        // Each signal carries a device name and a page kind. Only the frame for the selected
        // device reacts, so "other_01003" leaves the buttons as they are.
        emit bus()->sigWgtOkBtnEnable("other_01003", PageDebugCommands);
        QVERIFY(!ok->isEnabled());
        emit bus()->sigWgtOkBtnEnable(kDevice, PageDebugCommands);
        QVERIFY(ok->isEnabled());
        emit bus()->sigWgtOkBtnDisenable(kDevice, PageDebugCommands);
        QVERIFY(!ok->isEnabled());
        frame->setCancelBtnEnabled(false);
        emit bus()->sigWgtCancleBtnEnable("other_01003", PageDebugCommands);
        QVERIFY(!cancel->isEnabled());
        emit bus()->sigWgtCancleBtnEnable(kDevice, PageDebugCommands);
        QVERIFY(cancel->isEnabled());
        emit bus()->sigWgtOkBtnEnable(kDevice, static_cast<FRAMELESSWGTTYPE>(14)); // no page: ignored

        // A kind not built yet is built (hidden) to take the state.
        QVERIFY(!existingFramelessWgt(21));
        emit bus()->sigWgtOkBtnEnable(kDevice, PageScodeParser);
        QVERIFY(existingFramelessWgt(21));
        QVERIFY(frameButton(existingFramelessWgt(21), "确定")->isEnabled());
        QVERIFY(existingFramelessWgt(21)->isHidden());
    }

    void modelDetectionClosesTheDevicePages()
    {
        select(kDevice, "CONN");
        window().slotShowSysSettingWgt();
        window().slotHistoryRecordWgt();
        window().slotShowRemoteControlWgt();
        window().slotShowAboutWgt();
        window().slotShowFaultSerialInfoWgt();
        QVERIFY(shown(2) && shown(11) && shown(7) && shown(8) && shown(1));
        // The update closes the settings (2), history (11) and debug (7) pages. The about page (8)
        // and the device information page (1) stay open.
        emit bus()->sigOverViewUpData(kDevice);
        QVERIFY(!shown(2));
        QVERIFY(!shown(11));
        QVERIFY(!shown(7));
        QVERIFY(shown(8));
        QVERIFY(shown(1));
    }

    void menuActionsOpenPages_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("kind");
        // Ids of menu actions, looked up in the environment where loading the menu file in
        // initTestCase registered them.
        QTest::newRow("new device") << "{789E63E2-224B-43CB-99E3-4D773E3A8027}" << 0;
        QTest::newRow("about") << "{3CB0DC52-DBCE-4F14-BEB9-CF1064C00A68}" << 8;
        QTest::newRow("language") << "{6439CE16-A2A6-46B3-BFC6-A54B6F9006FC}" << 15;
        QTest::newRow("other settings") << "{B2C3550D-B65D-4FC2-93DB-9C534G39C927}" << 16;
        QTest::newRow("history") << "{FB571149-D4A7-4FA2-80DE-16535CD2680A}" << 11;
        QTest::newRow("calibration") << "{2C56F157-3946-46A4-8568-29A291CCD8FC}" << 13;
        QTest::newRow("trigger control") << "{A09CEAC5-D368-4785-8DB4-5581D57C99DA}" << 18;
        QTest::newRow("firmware") << "{FF69885F-562B-495C-920D-9CF1AFAB585A}" << 20;
    }

    void menuActionsOpenPages()
    {
        QFETCH(QString, id);
        QFETCH(int, kind);
        select(kDevice, "CONN");
        QObject* object = nullptr;
        QVERIFY(CEnvironment::instance()->findObject(id, object) && object);
        // findObject gives a plain object, and CFrmAction::toAction turns it into the action that
        // is triggered.
        QAction* action = CFrmAction::toAction(object);
        QVERIFY(action);
        action->trigger();
        QVERIFY(shown(kind));
    }

    void applyStyle()
    {
        const QString qss = QCoreApplication::applicationDirPath() + "/Config/QSS/stylesheet.qss";
        // Read as Latin-1 up to the first zero byte.
        static const char bytes[] = "QLabel { color: #123456; } /* \xe9 */\0QLabel { color: red; }";
        // sizeof - 1 drops only the zero the literal adds at its end. The zero inside the literal,
        // and the rule after it, go into the file.
        QVERIFY(writeWholeFile(qss, QByteArray(bytes, sizeof(bytes) - 1)));
        window().applyStyle();
        QCOMPARE(window().windowTitle(), QString("ZEV"));
        // The sheet stops before the embedded zero. The byte 0xE9 arrives as its Latin-1
        // character, and the red rule is never read.
        QCOMPARE(qApp->styleSheet(), QString::fromLatin1("QLabel { color: #123456; } /* \xe9 */"));
        QVERIFY(window().isMaximized());
        QFile::remove(qss);
        qApp->setStyleSheet(QString()); // (a style sheet wraps the style)
        // Clearing the sheet brings back the plain "windows" style by name.
        QCOMPARE(QApplication::style()->objectName(), QString("windows"));
        // A standard icon is made once: a dock widget asking again (at
        // every style or style sheet change) gets the same icon.
        QStyle* style = QApplication::style();
        QStyleOption option;
        const QIcon first = style->standardIcon(QStyle::SP_TitleBarCloseButton, &option, &window());
        const QIcon again = style->standardIcon(QStyle::SP_TitleBarCloseButton, nullptr, nullptr);
        QVERIFY(!first.isNull());
        // An equal cache key shows that the second request, made without option or widget,
        // returned the icon made by the first.
        QCOMPARE(again.cacheKey(), first.cacheKey());
        const std::unique_ptr<QStyle> plain(QStyleFactory::create("windows"));
        // The cached icon offers the same sizes as that of a freshly created "windows" style.
        QCOMPARE(first.availableSizes(), plain->standardIcon(QStyle::SP_TitleBarCloseButton).availableSizes());
    }

    void closing_data()
    {
        QTest::addColumn<QString>("trayOption");
        QTest::addColumn<bool>("ends");
        // With the option off, exit quits the loop with code 0 and the window is hidden.
        QTest::newRow("tray option off: the program ends") << "0" << true;
        // With the option on but no tray available, the window only minimises. The loop keeps
        // running until the guard exits it with 7.
        QTest::newRow("tray option on, no tray: minimised") << "1" << false;
    }

    void closing()
    {
        QFETCH(QString, trayOption);
        QFETCH(bool, ends);
        QVERIFY(setSystemTrayEn(trayOption));
        window().showNormal();
        const int result = execAfter([this] { window().slotSoftwareExit(); }, 500);
        QCOMPARE(result, ends ? 0 : 7);
        QCOMPARE(window().isVisible(), !ends);
        if (!ends)
            QVERIFY(window().isMinimized());
        // Switched back off so that later tests, and the end of the run, close normally.
        QVERIFY(setSystemTrayEn("0"));
        window().showNormal();
    }

    void trayExitEndsTheProgram()
    {
        QVERIFY(setSystemTrayEn("1"));
        // The last tray action is exit, and it ends the loop with code 0 even when the tray option
        // is on.
        QCOMPARE(execAfter([this] { trayActions().last()->trigger(); }, 2000), 0);
        QVERIFY(setSystemTrayEn("0"));
    }

    void languageChange()
    {
        window().slotShowAboutWgt();
        CFramelessWgt* about = existingFramelessWgt(8);
        auto* aboutPage = qobject_cast<AboutWgt*>(about->contentWgt());
        QVERIFY(aboutPage);
        QVERIFY(aboutPage->findChildren<QLabel*>().size() >= 3);
        auto labelTexts = [aboutPage] {
            QStringList texts;
            for (QLabel* l : aboutPage->findChildren<QLabel*>())
                texts << l->text();
            return texts;
        };
        QVERIFY(labelTexts().contains("UPS监控"));
        // The version text is not translated, so it appears unchanged in both languages.
        QVERIFY(labelTexts().contains("Version 1.43_C"));

        window().slotLanguageSetting();
        CFramelessWgt* language = existingFramelessWgt(15);
        QCoreApplication::processEvents(); // its first build retranslates everything
        const QList<QCheckBox*> boxes = language->contentWgt()->findChildren<QCheckBox*>();
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes[0]->text(), QString("中文"));
        QCOMPARE(boxes[1]->text(), QString("English"));
        QVERIFY(boxes[0]->isChecked());
        // The language page has no OK button. A click on a box applies the language at once.
        QVERIFY(frameButton(language, "确定")->isHidden());

        boxes[1]->click();
        QCoreApplication::processEvents();
        // The choice is stored as languageId under user_Info in qt_config.ini, inside the
        // temporary settings folder.
        QCOMPARE(getLanguageId(), 1);
        QCOMPARE(IniFileSettings(m_settings.path() + "/qt_config.ini")->value("user_Info/languageId").toString(),
                 QString("1"));
        // Frames that are already built have their title buttons retranslated.
        QCOMPARE(about->findChild<QToolButton*>("ExtendDockTitleBtn")->text(), QString("About"));
        QCOMPARE(language->findChild<QToolButton*>("ExtendDockTitleBtn")->text(), QString("Language"));
        QVERIFY(labelTexts().contains("UPS Monitor"));
        QVERIFY(labelTexts().contains("Version 1.43_C"));
        QCOMPARE(label("m_editionLabel")->text(), QString("UPS Edition:")); // no blank after a change
        QCOMPARE(trayActions().at(0)->text(), QString("Show Main Window"));
        QCOMPARE(trayActions().last()->text(), QString("Exit"));
        QCOMPARE(boxes[1]->text(), QString("English")); // the names stay as built

        boxes[1]->click(); // already on: nothing changes
        QVERIFY(boxes[1]->isChecked());
        boxes[0]->click();
        QCoreApplication::processEvents();
        QCOMPARE(getLanguageId(), 0);
        QCOMPARE(about->findChild<QToolButton*>("ExtendDockTitleBtn")->text(), QString("关于"));
        // Going back to Chinese also gives the edition text without the blank that the first build
        // had.
        QCOMPARE(label("m_editionLabel")->text(), QString("UPS监控版本:"));
    }

    // A language that cannot be stored is not taken: the boxes show the
    // language in use again, every text stays, and the user is told which
    // file and why.
    void languageNotStored()
    {
        window().slotLanguageSetting();
        CFramelessWgt* language = existingFramelessWgt(15);
        QCoreApplication::processEvents();
        const QList<QCheckBox*> boxes = language->contentWgt()->findChildren<QCheckBox*>();
        QCOMPARE(boxes.size(), 2);
        QVERIFY(boxes[0]->isChecked());
        const QString ini = m_settings.path() + "/qt_config.ini";
        const QByteArray before = readWholeFile(ini);
        PromptRecorder prompts;
        {
            // The limit is in scope only around the click, so only the write of the choice is
            // refused.
            const FileSizeLimit limit(4);
            boxes[1]->click();
        }
        QCoreApplication::processEvents();
        // A single prompt names the ini file and the reason.
        QCOMPARE(prompts.texts(), QStringList{QString("设置未能保存：\n“%1”：文件过大").arg(ini)});
        QVERIFY(boxes[0]->isChecked());
        QVERIFY(!boxes[1]->isChecked());
        QCOMPARE(getLanguageId(), 0);
        // The ini file is compared byte for byte, so a failed write must leave no partial change.
        QCOMPARE(readWholeFile(ini), before);
        QCOMPARE(label("m_editionLabel")->text(), QString("UPS监控版本:"));
        QCOMPARE(trayActions().last()->text(), QString("退出"));
    }

    // Each row gives the page kind, device name, device state and edition, and what is read once
    // the page opens. Only connected devices get a read. Card devices (edition 2, "SNMP" names)
    // get card reads, except the QLC1 and QLC3 cards. Edition 0 reads nothing. Calibration reads
    // only for ZND, and trigger control reads nothing for KV11 and KVC11.
    void readAfterOpening_data()
    {
        using R = CMainExe::ReadAfterOpening;
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("edition");
        QTest::addColumn<int>("read");
        QTest::newRow("settings, serial") << 2 << kDevice << "CONN" << 1 << int(R::SettingValues);
        QTest::newRow("settings, timed out") << 3 << kDevice << "TIMEOUT" << 1 << int(R::None);
        QTest::newRow("settings, card") << 4 << "SNMP(KS)_10.0.0.5" << "CONN" << 2 << int(R::CardSettingValues);
        QTest::newRow("settings, QLC1 card") << 5 << "SNMP(QLC1)_10.0.0.5" << "CONN" << 2 << int(R::None);
        QTest::newRow("settings, QLC3 card") << 6 << "SNMP(QLC3)_10.0.0.5" << "CONN" << 2 << int(R::None);
        QTest::newRow("settings, edition 0") << 6 << kDevice << "CONN" << 0 << int(R::None);
        QTest::newRow("history, card") << 11 << "SNMP(KS)_10.0.0.5" << "CONN" << 2 << int(R::CardHistoryFirstPage);
        QTest::newRow("history, card, not connected") << 11 << "SNMP(KS)_10.0.0.5" << "UNCONN" << 2 << int(R::None);
        QTest::newRow("history, serial") << 11 << kDevice << "CONN" << 1 << int(R::None);
        QTest::newRow("alarm history") << 12 << kDevice << "CONN" << 1 << int(R::CardAlarmsFirstPage);
        QTest::newRow("alarm history, not connected") << 12 << kDevice << "TIMEOUT" << 1 << int(R::None);
        QTest::newRow("calibration, ZND") << 13 << "ZND(60-1200kVA)_01002" << "CONN" << 1
                                          << int(R::SystemConfigValues);
        QTest::newRow("calibration, other model") << 13 << kDevice << "CONN" << 1 << int(R::None);
        QTest::newRow("other settings, serial") << 16 << kDevice << "CONN" << 1 << int(R::UpsLockValues);
        QTest::newRow("other settings, card") << 16 << kDevice << "CONN" << 2 << int(R::None);
        QTest::newRow("trigger control") << 18 << kDevice << "CONN" << 1 << int(R::TriggerControlValues);
        QTest::newRow("trigger control, KV11") << 18 << "KV11(1-3kVA)_01002" << "CONN" << 1 << int(R::None);
        QTest::newRow("trigger control, KVC11")
            << 18 << "KVC11/KPC11(1-3kVA)_01002" << "CONN" << 1 << int(R::None);
        QTest::newRow("no device") << 2 << "" << "" << 1 << int(R::None);
        QTest::newRow("device information") << 1 << kDevice << "CONN" << 1 << int(R::None);
    }

    void readAfterOpening()
    {
        QFETCH(int, kind);
        QFETCH(QString, device);
        QFETCH(QString, state);
        QFETCH(int, edition);
        QFETCH(int, read);
        // readAfterOpening is static and is given every input, so no window state is involved.
        QCOMPARE(int(CMainExe::readAfterOpening(kind, device, state, edition)), read);
    }

    void cleanupTestCase()
    {
        // A guarded pointer, so the check below can see whether destroying the window also
        // destroyed its overview.
        QPointer<OverViewWgt> overview = window().overview();
        m_window.reset();
        QVERIFY(!overview);
        QVERIFY(!AppContext::instance().getOverviewStack());
        QVERIFY(!AppContext::instance().mainWidget());
        // Once the main window is gone, no frameless page can be created.
        QVERIFY(!createFramelessWgt(8));
        // The menus and docks are dropped only after the window they were loaded for.
        m_menus.reset();
        m_docks.reset();
    }
};

// The full application object is needed here, because the tests build real widgets, unlike the
// GUI-less language and lock-map tests.
QTEST_MAIN(TestMainExe)
#include "tst_mainexe.moc"
