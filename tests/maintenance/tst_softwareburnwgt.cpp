// The firmware-burn page with a stand-in worker: the view by model, the
// frame that holds the serial view, the start checks, loading an image,
// the worker's lines and outcomes, stopping by Cancel and by hiding, the
// UPS lock, and the outside-programmer action with a launcher script.

#include "app/appcontext.h"
#include "app/lockmap.h"
#include "app/messagebus.h"
#include "burnpagesupport.h"
#include "filedialogstub.h"
#include "frame/framelesswgt.h"
#include "frame/framelesswgtfactory.h"
#include "host/comportmap.h"
#include "pagesupport.h"

#include <QComboBox>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The KVD and KPD models get the serial view (stack index 0); ZND gets the other view (index 1),
// as viewByModel checks.
const QString kKvd = QStringLiteral("KVD(10-40kVA)_01001");
const QString kKpd = QStringLiteral("KPD(30-40kVA)_02001");
const QString kZnd = QStringLiteral("ZND(60-1200kVA)_01001");
// The line the log pane shows when a run is stopped by Cancel or by a serial port error.
const QString kStop = QStringLiteral("/***********Update Stop*************/");

} // namespace

// Each test gets a new page and worker from init; the temporary folder, the port map, the lock
// states and the prompt recorder last for the whole run.
class TestSoftwareBurnWgt : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Rebuilt in init and dropped in cleanup, so no run, load or view carries over between tests.
    std::unique_ptr<SoftwareBurnWgt> m_page;
    // Records each started run in runs and each stop request in stops, and emits the worker
    // signals that the tests drive by hand.
    std::unique_ptr<FakeBurnWorker> m_worker;
    // Answers the next file dialog with the path given to answer(); with no answer queued the
    // dialog counts as cancelled, as startChecks and programmerFileChoice show.
    std::unique_ptr<FileDialogStub> m_files;
    // Created once in initTestCase and cleared in init, so each test sees only its own prompts.
    std::unique_ptr<PromptRecorder> m_prompts;

    // Valid only between init and cleanup, while m_page exists.
    SoftwareBurnWgt& page() { return *m_page; }

    // Every file a test writes goes under the temporary folder, which is also the settings folder.
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // The page is hidden before the new device is set and shown after it, so the view is chosen at
    // the showing; a device change while the page is shown only renames it. A hide during a run
    // would also stop that run.
    void open(const QString& device)
    {
        page().hide();
        page().setDeviceJson(QJsonObject{{"DeviceName", device}});
        page().show();
    }

    // An image whose first bytes are `type`, loaded through the dialog.
    void load(const QString& name, const QByteArray& type = "REC", int size = 3000)
    {
        // With the defaults this is REC followed by 2997 x bytes, 3000 in all; the leading bytes
        // become the File type line.
        QByteArray bytes(size, 'x');
        bytes.replace(0, type.size(), type);
        QVERIFY(writeWholeFile(path(name), bytes));
        // Queues the path so the dialog opened by slotSelectBinFiles returns it; a failed QVERIFY
        // here returns from load only, and the caller goes on.
        m_files->answer(path(name));
        page().slotSelectBinFiles();
        QVERIFY(page().isLoaded());
    }

    // A run started on the serial view of the KVD (unlocked).
    void startRun()
    {
        // KVD was given lock state 1 in initTestCase, which lets a start through.
        open(kKvd);
        load(QStringLiteral("run.bin"));
        // Counted from the runs already recorded, so the helper also works after earlier runs.
        const int before = m_worker->runs.size();
        // COM5 is in the combo because port 5 was mapped in initTestCase.
        page().portCombo()->setCurrentText("COM5");
        page().slotFlashSoft();
        QCOMPARE(m_worker->runs.size(), before + 1);
        QCOMPARE(page().runPhase(), BurnRules::RunState::Phase::Running);
    }

    // Start and open follow enabled, while refresh and the port combo stay usable in every phase;
    // tip is the dictionary key of the start button's tooltip, which goes back to the start key as
    // soon as a stop begins even though the buttons stay off.
    void verifyControls(bool enabled, const char* tip)
    {
        QCOMPARE(page().startButton()->isEnabled(), enabled);
        QCOMPARE(page().openButton()->isEnabled(), enabled);
        QCOMPARE(page().startButton()->toolTip(), dictText(tip));
        QVERIFY(page().refreshButton()->isEnabled());
        QVERIFY(page().portCombo()->isEnabled());
    }

private slots:
    void initTestCase()
    {
        // The settings folder and language file are set up before any page is built, and the port
        // map file before any port is mapped.
        initProgramResources();
        useSettingsFolder(m_dir.path(), 1);
        QVERIFY(installLanguageFile(0));
        ComPortMap::setFilePath(path("comPorts.ini"));
        // An empty file mapped as port 5 is what makes COM5 appear in the port combo.
        QVERIFY(writeWholeFile(path("line5"), QByteArray()));
        QVERIFY(ComPortMap::mapPort(5, path("line5")));
        m_files = std::make_unique<FileDialogStub>();
        m_prompts = std::make_unique<PromptRecorder>();
        // State 1 counts as unlocked (see upsLock), so runs on these two models can start.
        setUpsLockState(kKvd, "1");
        setUpsLockState(kKpd, "1");
    }

    void init()
    {
        m_page = std::make_unique<SoftwareBurnWgt>();
        m_worker = std::make_unique<FakeBurnWorker>();
        // Joined to the new page before any test step; the page still reports no worker of its own
        // until a run is started.
        m_worker->attachTo(page());
        QVERIFY(!page().worker());
        // programmerAction builds its tool folder under this root.
        page().setToolRoot(path("tool-root"));
        m_prompts->clear();
    }

    void cleanup()
    {
        // The page goes first, so the worker still exists while the page is torn down.
        m_page.reset();
        m_worker.reset();
    }

    // The view follows the model at every showing; another device selected
    // while the page shows changes the name only.
    void viewByModel_data()
    {
        // Only the KVD and KPD models get the serial view; any other name, including an empty one,
        // gets view 1.
        QTest::addColumn<QString>("device");
        QTest::addColumn<int>("view");
        QTest::newRow("KVD") << kKvd << 0;
        QTest::newRow("KPD") << kKpd << 0;
        QTest::newRow("ZND") << kZnd << 1;
        QTest::newRow("KVC11") << "KVC11/KPC11(1-3kVA)_01001" << 1;
        QTest::newRow("no device") << QString() << 1;
    }
    void viewByModel()
    {
        QFETCH(QString, device);
        QFETCH(int, view);
        // Counts the bus's cancel-enable requests made while the page is opened.
        QSignalSpy cancelEnable(AppContext::instance().messageBus(), &CMessageBus::sigWgtCancleBtnEnable);
        open(device);
        QCOMPARE(page().stack()->currentIndex(), view);
        // The serial view sizes the page to 950x400 and asks once for the frame's Cancel, with the
        // device name and the burn page kind; the other view asks for nothing and shows its
        // message with the open button off and an empty path.
        if (view == 0) {
            QCOMPARE(page().size(), QSize(950, 400));
            QCOMPARE(cancelEnable.count(), 1);
            QCOMPARE(cancelEnable.first().at(0).toString(), device);
            QCOMPARE(cancelEnable.first().at(1).value<FRAMELESSWGTTYPE>(), PageFirmwareBurn);
        } else {
            QCOMPARE(cancelEnable.count(), 0);
            QVERIFY(!page().programmerOpenButton()->isEnabled());
            QCOMPARE(page().programmerMessage()->text(), dictText("不适配"));
            QVERIFY(page().programmerPathField()->text().isEmpty());
        }
        // Selecting a device of the other kind while the page is shown changes deviceName but not
        // the view; only the next hide and show switch it.
        emit AppContext::instance().messageBus()->sigSelSurvelilItemChanged(view == 0 ? kZnd : kKvd, true);
        QCOMPARE(page().deviceName(), view == 0 ? kZnd : kKvd);
        QCOMPARE(page().stack()->currentIndex(), view);
        page().hide();
        page().show();
        QCOMPARE(page().stack()->currentIndex(), view == 0 ? 1 : 0);
    }

    // The page factory's frame holds the whole serial view; its Cancel
    // stays usable for a stop.
    void frameHoldsSerialView()
    {
        QWidget mainWidget;
        // The frame is sized against this main widget, so it is set and shown before the frame is
        // created, and reset to null before the local widget goes away.
        mainWidget.resize(1400, 900);
        AppContext::instance().setMainWidget(&mainWidget);
        mainWidget.show();
        CFramelessWgt* frame = createFramelessWgt(PageFirmwareBurn);
        QVERIFY(frame);
        // The factory's frame holds the burn page as its content widget.
        auto* burn = qobject_cast<SoftwareBurnWgt*>(frame->contentWgt());
        QVERIFY(burn);
        for (const QString& device : {kKvd, kKpd}) {
            frame->setDeviceJson(QJsonObject{{"DeviceName", device}});
            frame->setCancelBtnEnabled(true);
            frame->showWgt();
            // Waits for the frame's layout to grow past the page's 400 pixel height.
            QTRY_VERIFY(frame->minimumHeight() > 400);
            QCOMPARE(burn->size(), QSize(950, 400));
            // The page's rectangle, mapped into frame coordinates, must lie wholly inside the
            // frame, and the frame must stay within its own maximum size.
            const QRect inFrame(burn->mapTo(frame, QPoint(0, 0)), burn->size());
            QVERIFY2(frame->rect().contains(inFrame), qPrintable(QStringLiteral("%1x%2 frame").arg(frame->width()).arg(frame->height())));
            QVERIFY(frame->width() <= frame->maximumWidth() && frame->height() <= frame->maximumHeight());
            // Cancel keeps the frame open for a stop.
            frame->slotCancelBtn();
            QVERIFY(frame->isVisible());
            frame->hide();
        }
        frame->setDeviceJson(QJsonObject{{"DeviceName", kZnd}});
        frame->showWgt();
        // Lets the view switch for ZND settle before the check; view 1 must fit inside the frame
        // as well.
        QCoreApplication::processEvents();
        QCOMPARE(burn->stack()->currentIndex(), 1);
        QVERIFY(frame->rect().contains(QRect(burn->mapTo(frame, QPoint(0, 0)), burn->size())));
        frame->hide();
        AppContext::instance().setMainWidget(nullptr);
    }

    void serialViewDefaults()
    {
        // Eleven rates from 1200 to 921600, with 115200 chosen; APP is the default software type.
        QCOMPARE(comboItems(page().baudCombo()),
                 (QStringList{"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200", "230400", "460800",
                              "921600"}));
        QCOMPARE(page().baudCombo()->currentText(), QString("115200"));
        QCOMPARE(comboItems(page().typeCombo()), (QStringList{"APP", "SBL"}));
        QCOMPARE(page().typeCombo()->currentText(), QString("APP"));
        QVERIFY(comboItems(page().portCombo()).contains("COM5"));
        verifyControls(true, "开始烧录");
        // Refresh reads the map again.
        QVERIFY(writeWholeFile(path("line6"), QByteArray()));
        QVERIFY(ComPortMap::mapPort(6, path("line6")));
        // A port mapped after the page was built stays out of the combo until refresh is clicked.
        QVERIFY(!comboItems(page().portCombo()).contains("COM6"));
        page().refreshButton()->click();
        QVERIFY(comboItems(page().portCombo()).contains("COM6"));
    }

    void startChecks()
    {
        open(kKvd);
        // With no port in the combo the start stops at the port check, before the file check.
        page().portCombo()->clear();
        page().slotFlashSoft();
        QCOMPARE(m_prompts->prompts().last(), qMakePair(QString("PROMPT"), QString("Serial port open failure！")));
        // Refresh fills the ports again, so the next start reaches the missing-file check.
        page().slotRefreshSerialNum();
        page().slotFlashSoft();
        QCOMPARE(m_prompts->texts().last(), QString("Please load bin file！"));
        load("first.bin");
        // The image dialog asks with this title and filter, no start folder and no parent widget.
        const FileDialogRequest request = m_files->requests().last();
        QCOMPARE(request.title, QString("Open Document"));
        QCOMPARE(request.filter, QString("BIN(*.bin)"));
        QVERIFY(request.directory.isEmpty());
        QVERIFY(!request.parent);
        // A cancelled second choice leaves nothing loaded.
        page().slotSelectBinFiles();
        QVERIFY(!page().isLoaded());
        // The failed choice drops the first image and writes one red error line.
        QCOMPARE(redPaneLines(page().logPane()), QStringList{"Add bin file error！"});
        page().slotFlashSoft();
        // Three prompts in all: the port failure and the missing-file prompt twice; no run was
        // recorded.
        QCOMPARE(m_prompts->texts().size(), 3);
        QCOMPARE(m_prompts->texts().last(), QString("Please load bin file！"));
        QVERIFY(m_worker->runs.isEmpty());
    }

    void loadShowsImage()
    {
        open(kKvd);
        // INV in the first bytes and 2500 bytes in all show up in the type and size lines; the
        // name line shows the file name without its folder, while the path field holds the full
        // path.
        load("kvd_app.bin", "INV", 2500);
        QCOMPARE(paneLines(page().logPane()),
                 (QStringList{"File name: kvd_app.bin", "File size: 2500", "File type: INV"}));
        QCOMPARE(page().pathField()->text(), path("kvd_app.bin"));
        QVERIFY(redPaneLines(page().logPane()).isEmpty());
    }

    // A missing, empty or too large file is a failed load.
    void failedLoads_data()
    {
        QTest::addColumn<qint64>("size");
        // -1 creates no file; 16 * 1024 * 1024 + 1 = 16777217 bytes is one byte past 16 MiB.
        QTest::newRow("missing") << qint64(-1);
        QTest::newRow("empty") << qint64(0);
        QTest::newRow("above 16 MiB") << qint64(16 * 1024 * 1024 + 1);
    }
    void failedLoads()
    {
        QFETCH(qint64, size);
        open(kKvd);
        // Loading a good image first shows that a failed load also clears it.
        load("good.bin");
        const QString file = path("bad.bin");
        // Removed first so the missing row really has no file and the other rows start from
        // nothing.
        QFile::remove(file);
        if (size >= 0) {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            // resize sets the length without writing any content.
            QVERIFY(out.resize(size));
        }
        m_files->answer(file);
        page().slotSelectBinFiles();
        QVERIFY(!page().isLoaded());
        // Only the error line remains: the earlier image's name, size and type lines are gone, the
        // path field is empty and the holder has no image.
        QCOMPARE(paneLines(page().logPane()), QStringList{"Add bin file error！"});
        QCOMPARE(redPaneLines(page().logPane()), QStringList{"Add bin file error！"});
        QVERIFY(page().pathField()->text().isEmpty());
        QCOMPARE(page().imageHolder()->imageSize(), 0);
    }

    void runLinesAndEnd()
    {
        startRun();
        // The run takes COM5, the default 115200 baud, the 3000-byte image from load, a packet
        // size of 1024, the page's own image holder and the APP type; the log is cleared when it
        // starts.
        const FakeBurnWorker::Run run = m_worker->runs.last();
        QCOMPARE(run.port, QString("COM5"));
        QCOMPARE(run.baud, 115200);
        QCOMPARE(run.size, 3000);
        QCOMPARE(run.packetSize, 1024);
        QCOMPARE(run.image, page().imageHolder());
        QCOMPARE(run.softType, QString("APP"));
        QVERIFY(page().logPane()->toPlainText().isEmpty());
        verifyControls(false, "停止烧录");

        // The update-start line and a bare line break are not shown; a download line is shown
        // without its trailing CR LF.
        emit m_worker->signalSendDownloadMsg("Start update app file ！update code: 16\r\n");
        emit m_worker->signalSendDownloadMsg("\r\n");
        QVERIFY(page().logPane()->toPlainText().isEmpty());
        emit m_worker->signalSendDownloadMsg("File downloading... 3\r\n");
        emit m_worker->signalSendDownloadProcess(66);
        QCOMPARE(page().progressBar()->value(), 66);
        // Check messages follow the same rule: an empty one is dropped, an error line is shown.
        emit m_worker->signalSendModbusCheckMsg("\r\n");
        emit m_worker->signalSendModbusCheckMsg("Update error reg 2157 rx error! reg 2165 rx code: 0x0\r\n");
        // The download end gives back the controls without asking the worker to stop.
        emit m_worker->signalSendDownloadEnd();
        verifyControls(true, "开始烧录");
        QCOMPARE(paneLines(page().logPane()),
                 (QStringList{"File downloading... 3", "Update error reg 2157 rx error! reg 2165 rx code: 0x0"}));
        QCOMPARE(m_worker->stops, 0);
    }

    void successLeavesOutcomeOnly()
    {
        startRun();
        // Success clears what came before, so the ACK line is gone and only the later check
        // outcome line is left; the worker is asked to stop once.
        emit m_worker->signalSendDownloadMsg("Receive device reply ACK command successfully！ 3\r\n");
        emit m_worker->signalSendUpdateSuccess();
        emit m_worker->signalSendModbusCheckMsg("Update success！code: 0x60b7\r\n");
        QCOMPARE(paneLines(page().logPane()).first(), QString("Update success！code: 0x60b7"));
        QCOMPARE(page().logPane()->toPlainText().trimmed(), QString("Update success！code: 0x60b7"));
        QCOMPARE(m_worker->stops, 1);
        verifyControls(true, "开始烧录");
    }

    // Cancel: the stop line alone; start and open wait for the stopped
    // run's end; then a new start runs normally.
    void cancelWaitsForTheEnd_data()
    {
        // Each way a run can end: download end, update success, or a serial port error with code
        // 9.
        QTest::addColumn<QString>("end");
        QTest::newRow("download end") << "end";
        QTest::newRow("success") << "success";
        QTest::newRow("port error") << "porterror";
    }
    void cancelWaitsForTheEnd()
    {
        QFETCH(QString, end);
        startRun();
        emit m_worker->signalSendDownloadMsg("File downloading... 3\r\n");
        // Cancel asks for one stop, clears the log down to the stop line, and leaves the phase at
        // Stopping with start and open off until the run ends.
        page().CancelBtnClicked();
        QCOMPARE(m_worker->stops, 1);
        QCOMPARE(paneLines(page().logPane()), QStringList{kStop});
        QCOMPARE(page().runPhase(), BurnRules::RunState::Phase::Stopping);
        verifyControls(false, "开始烧录");
        // Both requests are ignored while Stopping: no second run starts and no dialog runs, since
        // a cancelled dialog would have unloaded the image as in startChecks.
        page().slotFlashSoft();
        page().slotSelectBinFiles();
        QCOMPARE(m_worker->runs.size(), 1);
        QVERIFY(page().isLoaded());
        page().CancelBtnClicked(); // nothing more to stop
        QCOMPARE(m_worker->stops, 1);

        if (end == "end")
            emit m_worker->signalSendDownloadEnd();
        else if (end == "success")
            emit m_worker->signalSendUpdateSuccess();
        else
            emit m_worker->sigSerialPortError(9);
        // Any of the three endings returns the page to idle, and the next start records a second
        // run.
        verifyControls(true, "开始烧录");
        page().slotFlashSoft();
        QCOMPARE(m_worker->runs.size(), 2);
        verifyControls(false, "停止烧录");
    }

    void hidingStopsTheRun()
    {
        startRun();
        emit m_worker->signalSendDownloadProcess(50);
        emit m_worker->signalSendDownloadMsg("File downloading... 3\r\n");
        // Hiding during a run asks for one stop, resets the progress bar to 0, clears the log
        // without a stop line, and waits in Stopping for the end.
        page().hide();
        QCOMPARE(m_worker->stops, 1);
        QCOMPARE(page().progressBar()->value(), 0);
        QVERIFY(page().logPane()->toPlainText().isEmpty());
        QCOMPARE(page().runPhase(), BurnRules::RunState::Phase::Stopping);
        verifyControls(false, "开始烧录");
        emit m_worker->signalSendDownloadEnd();
        verifyControls(true, "开始烧录");
        // Hiding while idle only clears.
        page().show();
        // Hiding while idle resets the progress bar but sends no stop.
        emit m_worker->signalSendDownloadProcess(40);
        page().hide();
        QCOMPARE(m_worker->stops, 1);
        QCOMPARE(page().progressBar()->value(), 0);
    }

    void serialPortErrors()
    {
        startRun();
        emit m_worker->signalSendDownloadMsg("File downloading... 3\r\n");
        // Error code 0 is ignored: the run goes on and the log is unchanged.
        emit m_worker->sigSerialPortError(0);
        QCOMPARE(page().runPhase(), BurnRules::RunState::Phase::Running);
        QCOMPARE(paneLines(page().logPane()), QStringList{"File downloading... 3"});
        QCOMPARE(m_worker->stops, 0);
        // Code 9 ends the run at once, going straight to Idle without Stopping; it writes the stop
        // line and the error line, both in red, and asks for one stop.
        emit m_worker->sigSerialPortError(9);
        QCOMPARE(page().runPhase(), BurnRules::RunState::Phase::Idle);
        const QStringList lines{kStop, "SerialPortError: ResourceError"};
        QCOMPARE(paneLines(page().logPane()), lines);
        QCOMPARE(redPaneLines(page().logPane()), lines);
        QCOMPARE(m_worker->stops, 1);
        verifyControls(true, "开始烧录");
    }

    // Start is behind the device's UPS lock.
    void upsLock_data()
    {
        // These device names differ from kKpd, so only these rows set their lock; the last name
        // never gets a lock record.
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QStringList>("prompts");
        QTest::addColumn<int>("runs");
        QTest::newRow("unlocked") << "KPD(30-40kVA)_03001" << "1" << QStringList() << 1;
        // State 2 blocks the start with the prompt keyed UPS解锁; a device with no record is blocked
        // without a prompt.
        QTest::newRow("locked") << "KPD(30-40kVA)_03001" << "2" << QStringList{dictText("UPS解锁")} << 0;
        QTest::newRow("no lock record") << "KPD(30-40kVA)_04001" << "" << QStringList() << 0;
    }
    void upsLock()
    {
        QFETCH(QString, device);
        QFETCH(QString, state);
        QFETCH(QStringList, prompts);
        QFETCH(int, runs);
        // An empty state writes no lock record.
        if (!state.isEmpty())
            setUpsLockState(device, state);
        open(device);
        load("lock.bin");
        page().slotFlashSoft();
        QCOMPARE(m_prompts->texts(), prompts);
        QCOMPARE(m_worker->runs.size(), runs);
        // The phase is Running exactly when a run was recorded.
        QCOMPARE(page().runPhase(), runs ? BurnRules::RunState::Phase::Running : BurnRules::RunState::Phase::Idle);
    }

    void programmerFileChoice()
    {
        open(kZnd);
        // The tool dialog has its own title key and filter and, unlike the image dialog, the page
        // as its parent; a cancelled choice keeps the previous path.
        m_files->answer(path("tool.bin"));
        page().slotSelectFiles();
        const FileDialogRequest request = m_files->requests().last();
        QCOMPARE(request.title, dictText("选择文件"));
        QCOMPARE(request.filter, QString("Bin files (*.bin)"));
        QCOMPARE(request.parent, &page());
        QCOMPARE(page().programmerPathField()->text(), path("tool.bin"));
        page().slotSelectFiles(); // cancelled
        QCOMPARE(page().programmerPathField()->text(), path("tool.bin"));
    }

    // OK: the image as "KVC11.bin" in the tool's folder and its launcher
    // started there.
    void programmerAction_data()
    {
        // Each row changes one thing from the started case.
        QTest::addColumn<bool>("sourceExists");
        QTest::addColumn<QString>("launcher"); // "script", "plain" (not executable) or "none"
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<bool>("copied");
        QTest::newRow("started") << true << "script" << QString() << true;
        QTest::newRow("missing source") << false << "script" << dictText("文件读取失败") << false;
        QTest::newRow("no launcher") << true << "none" << dictText("烧录工具未安装") << false;
        QTest::newRow("launcher not executable") << true << "plain" << dictText("烧录工具未安装") << false;
    }
    void programmerAction()
    {
        QFETCH(bool, sourceExists);
        QFETCH(QString, launcher);
        QFETCH(QString, prompt);
        QFETCH(bool, copied);
        const QString root = path("tool-root");
        // The root is wiped for every row so that a launcher or image from an earlier row can't
        // leak in.
        QDir(root).removeRecursively();
        const QString folder = ProgrammerTool::folder(root);
        QVERIFY(QDir().mkpath(folder));
        const QString target = folder + "/KVC11.bin";
        // The target is filled in advance and still holds older image after every failure, which
        // shows that nothing was copied.
        QVERIFY(writeWholeFile(target, "older image"));
        const QString mark = path("launched");
        QFile::remove(mark);
        if (launcher != "none") {
            const QString script = folder + "/load.sh";
            // The script writes its working folder and then its argument count to the mark file;
            // only the script row makes it executable.
            QVERIFY(writeWholeFile(script, QStringLiteral("#!/bin/sh\npwd > '%1'\necho \"$#\" >> '%1'\n").arg(mark).toUtf8()));
            if (launcher == "script")
                QVERIFY(QFile::setPermissions(script, QFile::permissions(script) | QFileDevice::ExeOwner));
        }
        const QString source = path("programmer.bin");
        QFile::remove(source);
        if (sourceExists)
            QVERIFY(writeWholeFile(source, "REC new image"));

        open(kZnd);
        m_files->answer(source);
        page().slotSelectFiles();
        page().OkBtnClicked();
        // A missing source gives the read-failure prompt, and a missing or non-executable launcher
        // gives the not-installed prompt; neither case copies. The page hides only when no prompt
        // came.
        QCOMPARE(m_prompts->texts(), prompt.isEmpty() ? QStringList() : QStringList{prompt});
        QCOMPARE(readWholeFile(target), copied ? QByteArray("REC new image") : QByteArray("older image"));
        QCOMPARE(page().isHidden(), prompt.isEmpty());
        if (prompt.isEmpty()) {
            // The mark ending in a 0 line shows the launcher ran with no arguments, and its first
            // line shows it ran in the tool folder, compared by canonical path.
            QTRY_VERIFY_WITH_TIMEOUT(readWholeFile(mark).endsWith("\n0\n"), kWaitSlackMs);
            QCOMPARE(QString::fromUtf8(readWholeFile(mark)).split('\n').first(), QDir(folder).canonicalPath());
        } else {
            // Waits 100 ms so a launcher, had one been started, would have time to write the mark.
            QTest::qWait(100);
            QVERIFY(!QFile::exists(mark));
        }
    }

    void copyFileTo()
    {
        const QString source = path("copy-src.bin");
        QVERIFY(writeWholeFile(source, "abc"));
        // A copy over an existing destination succeeds and replaces its content.
        QVERIFY(page().copyFileTo(source, path("copy-dst.bin")));
        QVERIFY(writeWholeFile(source, "second"));
        QVERIFY(page().copyFileTo(source, path("copy-dst.bin")));
        QCOMPARE(readWholeFile(path("copy-dst.bin")), QByteArray("second"));
        // A missing source fails with the read-failure prompt and a missing destination folder
        // with the write-failure prompt; these two prompts come in that order and there are no
        // others.
        QVERIFY(!page().copyFileTo(path("nothing.bin"), path("copy-dst.bin")));
        QVERIFY(!page().copyFileTo(source, path("no-folder/copy-dst.bin")));
        QCOMPARE(m_prompts->texts(), (QStringList{dictText("文件读取失败"), dictText("文件写入失败")}));
    }

    // The serial view's texts come from the dictionary at each showing.
    void texts_data()
    {
        QTest::addColumn<int>("language");
        QTest::newRow("Chinese") << 0;
        QTest::newRow("English") << 1;
    }
    void texts()
    {
        QFETCH(int, language);
        // Loads dictionary 0 or 1 before opening, since the view's texts are read at each showing.
        loadTextDictionary(language);
        open(kKvd);
        QStringList labels;
        // Only labels of the serial view, stack widget 0, are gathered.
        for (QLabel* label : page().stack()->widget(0)->findChildren<QLabel*>())
            labels << label->text();
        for (const char* text : {"串口号", "波特率", "软件类型", "文件:"}) {
            QVERIFY(!dictText(text).isEmpty());
            QVERIFY2(labels.contains(dictText(text)), text);
        }
        // The progress label is the dictionary text with a colon appended by the page.
        QVERIFY(labels.contains(dictText("进度") + ":"));
        QCOMPARE(page().startButton()->toolTip(), dictText("开始烧录"));
        open(kZnd);
        QCOMPARE(page().programmerMessage()->text(), dictText("不适配"));
        // Sets the dictionary back to 0; a failed check above returns before this line and leaves
        // the other dictionary loaded.
        loadTextDictionary(0);
    }
};

// Builds the application object and runs the private slots in declaration order, with init and
// cleanup around each one.
QTEST_MAIN(TestSoftwareBurnWgt)
#include "tst_softwareburnwgt.moc"
