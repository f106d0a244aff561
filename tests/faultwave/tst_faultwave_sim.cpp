// The fault-wave road end to end: the debug-command page and the fault-wave
// viewer of the main window, a "ZND(60-1200kVA)" and a "KV11(1-3kVA)" on
// the UPS simulator's own pseudo-terminal, created and connected through
// the device list. What the simulator logs is what went on the line.

#include "app/appcontext.h"
#include "app/lockmap.h"
#include "app/mainexe.h"
#include "app/messagebus.h"
#include "app/serialportaccessmanager.h"
#include "decode/downloadflags.h"
#include "faultwave/faultremotecontrolwgt.h"
#include "faultwave/faultwavedebugingwgt.h"
#include "widgets/extendpagenavigator.h"

#include "app/retranslate.h"
#include "frame/framelesswgt.h"
#include "frame/framelesswgtfactory.h"

#include "faultwave/faultdatafile.h"

#include "../monitor/devicemgrsupport.h"
#include "filedialogstub.h"
#include "grabsupport.h"
#include "mainexesupport.h"
#include "testsupport.h"
#include "upssimulator.h"

#include <QCheckBox>
#include <QJsonObject>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Key of the ZND device: the name AppContext reports as current after selection, and the key row()
// and createAndConnectSerialDevices look it up by.
const QString kZnd = "ZND(60-1200kVA)_07002";
const QString kKv11 = "KV11(1-3kVA)_07001";

} // namespace

// QtTest runs the private slots in the order they are declared, and all of them share one
// simulator, one window and the devices' stored dumps. Later tests rely on earlier ones:
// reselectionShowsTheDump expects the rectifier wave from rectifierWaveDownloaded, and
// givenUpDownload expects the debug data from debugDataDownloaded. Reordering or skipping slots
// changes what they see.
class TestFaultWaveSim : public DeviceMgrFixture
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Simulator behind the serial link. Its log is the record of every request that went on the
    // line, and m_mark indexes into that log.
    std::unique_ptr<UpsSimulator> m_ups;
    // Collects the texts of the boxes the program pops up. init() clears it before each test
    // function.
    std::unique_ptr<PromptRecorder> m_prompts;
    std::unique_ptr<CMainExe> m_window;
    // Log size when selectAndOpen last ran. lineRequests() reads only from here onward.
    int m_mark = 0;

    // Returns null before initTestCase builds the window and after cleanupTestCase resets it.
    SurveilanceInfoMgr* manager() const override
    {
        return m_window ? m_window->overview()->surveilanceInfoMgr() : nullptr;
    }
    // These accessors dereference m_window without a check, so they are usable only between
    // initTestCase and cleanupTestCase.
    FaultWaveDebugingWgt* viewer() const { return m_window->overview()->faultWavePage(); }
    FaultRemoteControlWgt* page() const { return viewer()->commandPage(); }
    FaultTableWgt* table() const { return viewer()->faultTable(); }

    // "fc/start/count" ("fc/reg=value" for 6) of the fault-wave road's requests since the mark.
    QStringList lineRequests() const
    {
        QStringList list;
        for (const auto& line : m_ups->requests(m_mark)) {
            // A request with a function code other than 6, 104, 105 or 108 is dropped from the
            // list. For example, fc=105, start=101, count=100 becomes "105/101/100".
            const int fc = line.field("fc");
            // Code 6 is the Modbus single-register write, so it is listed by register and value
            // rather than by a range.
            if (fc == 6)
                list << QStringLiteral("6/%1=%2").arg(line.field("reg")).arg(line.field("value"));
            else if (fc == 104 || fc == 105 || fc == 108)
                list << QStringLiteral("%1/%2/%3").arg(fc).arg(line.field("start")).arg(line.field("count"));
        }
        return list;
    }
    // Opens the debug page for one device the way a user would. The mark is taken last, so
    // requests sent while selecting and opening are not counted by lineRequests().
    void selectAndOpen(const QString& key)
    {
        manager()->selectDevice(row(key)); // as a click on its row
        // A failing QCOMPARE returns only from this helper. The calling test goes on, and its
        // later checks fail instead.
        QCOMPARE(AppContext::instance().currentDeviceName(), key);
        // The page is given a JSON object that holds only DeviceName.
        QJsonObject device;
        device.insert("DeviceName", key);
        page()->setDeviceJson(device);
        m_mark = m_ups->log().size();
    }
    // Both buttons are disabled while a download runs, so their coming back enabled is how the
    // tests know a transfer has ended, whether it succeeded or gave up.
    bool buttonsBack() const { return page()->debugButton()->isEnabled() && page()->setButton()->isEnabled(); }

private slots:
    // The order matters. The simulator must be running and COM7 mapped to its pseudo-terminal
    // before AppContext initialises and the devices connect.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(startProgramFiles(m_dir.path()));
        QDir(m_dir.path()).mkpath("ups");
        m_ups = std::make_unique<UpsSimulator>(m_dir.filePath("ups"));
        // Two slaves on one line: address 1 is the KV11 and address 2 is the ZND. The slave
        // numbers in the later "slave N fault" commands and registers() calls follow these
        // addresses.
        QVERIFY(m_ups->start({"--frozen", "--slave", "addr=1,model=KV11(1-3kVA)", "--slave",
                              "addr=2,model=ZND(60-1200kVA)"}));
        // Port 7 is the "COM7" that cleanupTestCase closes.
        QVERIFY(ComPortMap::mapPort(7, m_ups->linkPath()));
        QVERIFY(AppContext::instance().init());
        m_prompts = std::make_unique<PromptRecorder>();
        m_window = std::make_unique<CMainExe>();
        m_window->init();
        QVERIFY(page());
        // The call returns how many devices it created and connected; both must succeed.
        QCOMPARE(createAndConnectSerialDevices(*manager(), {kKv11, kZnd}), 2);
        // With polling stopped, the fault-wave road's own requests are the only traffic, which
        // keeps lineRequests() predictable.
        for (const QString& key : {kKv11, kZnd})
            scheduler(key)->StopPollTimer();
        QTRY_VERIFY_WITH_TIMEOUT(deviceLinksIdle(), 10000);
    }
    // Clearing the recorder before each test function means each test's prompt comparisons see
    // only its own boxes.
    void init() { m_prompts->clear(); }
    void cleanupTestCase()
    {
        // The window goes first, then the recorder, and the port is closed last.
        m_window.reset();
        m_prompts.reset();
        AppContext::instance().serialPortMgr()->closePort("COM7");
    }

    // The page's buttons depend on the model. The KV11 shows the fault-wave button and its own
    // box, while the ZND shows the rectifier and inverter buttons instead.
    void formByModel()
    {
        selectAndOpen(kKv11);
        QVERIFY(!page()->faultWaveButton()->isHidden() && !page()->kvx11Box()->isHidden());
        QVERIFY(page()->rectifyButton()->isHidden() && page()->inverterButton()->isHidden());
        selectAndOpen(kZnd);
        QVERIFY(page()->faultWaveButton()->isHidden() && page()->kvx11Box()->isHidden());
        QVERIFY(!page()->rectifyButton()->isHidden() && !page()->inverterButton()->isHidden());
        QVERIFY(buttonsBack());
    }

    void rectifierWaveDownloaded()
    {
        selectAndOpen(kZnd);
        QList<QPair<int, int>> progress;
        // The connection is kept so it can be cut before `progress`, which the lambda captures by
        // reference, goes out of scope.
        const QMetaObject::Connection watch = connect(bus(), &CMessageBus::sigFaultDataProcess, this,
                [&] { progress << qMakePair(page()->progressBar()->value(), page()->progressBar()->maximum()); });
        page()->rectifyButton()->click();
        QVERIFY(!buttonsBack());
        QVERIFY(QTest::qWaitFor([this] { return buttonsBack(); }, 60000));
        disconnect(watch);

        QStringList expected;
        // There are 48 reads of 100 starting at 1, 101, …; block 48 starts at 48 × 100 − 99 =
        // 4701. After them comes one short read of 5 at 4801.
        for (int block = 1; block <= 48; ++block)
            expected << QStringLiteral("105/%1/100").arg(block * 100 - 99);
        expected << "105/4801/5";
        QCOMPARE(lineRequests(), expected);
        // The bar is sampled once per progress signal. The first sample already reads 2 of 48, and
        // the last reads 48 of 48.
        QCOMPARE(progress.size(), 48);
        QCOMPARE(progress.first(), qMakePair(2, 48));
        QCOMPARE(progress.last(), qMakePair(48, 48));
        QCOMPARE(page()->progressBar()->value(), page()->progressBar()->maximum());

        QCOMPARE(table()->kindText(), QString("Rectify"));
        // The dump holds 12 channels of 800 samples each, and the navigator shows them over 80
        // pages.
        QCOMPARE(table()->waveStore().size(), 12);
        QCOMPARE(table()->waveStore().value(12).size(), 800);
        QCOMPARE(table()->navigator()->getMaxPage(), 80);
        QVERIFY(table()->nextButton()->isEnabled());
        QVERIFY2(QRegularExpression("^20\\d\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$")
                     .match(table()->faultTimeEdit()->text())
                     .hasMatch(),
                 qPrintable(table()->faultTimeEdit()->text()));
        // At least one sample of channel 1 must have both a non-zero raw value and a non-zero
        // converted value.
        bool scaled = false;
        for (const FaultSample& s : table()->waveStore().value(1))
            scaled = scaled || (s.raw != 0 && s.value != 0);
        QVERIFY(scaled);
        QVERIFY(m_prompts->texts().isEmpty());
    }

    // The ZND's dump is still there from rectifierWaveDownloaded. Selecting the KV11, which has
    // none, empties the table and disables export. Going back to the ZND restores the 12 channels.
    void reselectionShowsTheDump()
    {
        selectAndOpen(kKv11); // no dump: the table empties
        QVERIFY(table()->waveStore().isEmpty());
        QVERIFY(!table()->exportButton()->isEnabled());
        selectAndOpen(kZnd);
        QCOMPARE(table()->waveStore().size(), 12);
        QCOMPARE(table()->waveStore().value(1).size(), 800);
        QCOMPARE(table()->kindText(), QString("Rectify"));
    }

    // For a person to look at: the fault-wave page and the debug-command
    // page on the X display, in Chinese and in English; only with
    // UPS_SCREENSHOT_DIR set.
    void screenshots()
    {
        // This slot is skipped unless both the display and the screenshot folder are set.
        if (qEnvironmentVariableIsEmpty("UPS_SCREENSHOT_DIR") || qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("screenshots only on a display with UPS_SCREENSHOT_DIR");
        QFile style(QCoreApplication::applicationDirPath() + "/Config/QSS/stylesheet.qss");
        QVERIFY(style.open(QIODevice::ReadOnly));
        // The program's style sheet is applied only for these grabs and is cleared again at the
        // end, so later tests run unstyled.
        qApp->setStyleSheet(QString::fromLatin1(style.readAll()));
        selectAndOpen(kZnd);
        m_window->resize(1500, 950);
        m_window->show();
        m_window->overview()->slotShowFaultWaveDebuggingWgt();
        // Moves the table to its next page before the grabs.
        table()->slotNextBtn();
        CFramelessWgt* frame = createFramelessWgt(PageDebugCommands);
        QVERIFY(frame);
        frame->showWgt();
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        // Language 0 is saved with the "zh" suffix and language 1 with "en".
        for (int language : {0, 1}) {
            QVERIFY(installLanguageFile(language));
            postRetranslateEvents();
            QTest::qWait(500);
            const QString suffix = language == 0 ? "zh" : "en";
            viewer()->grab().save(screenshotFolder() + "/faultwave_page_" + suffix + ".png");
            grabFromDisplay(frame, "debug_commands_" + suffix);
        }
        // Chinese is restored because later tests compare Chinese prompt texts.
        QVERIFY(installLanguageFile(0));
        postRetranslateEvents();
        frame->hide();
        m_window->hide();
        qApp->setStyleSheet(QString());
    }

    void debugDataDownloaded()
    {
        selectAndOpen(kZnd);
        page()->debugButton()->click();
        QVERIFY(QTest::qWaitFor([this] { return buttonsBack(); }, 30000));
        // The debug data is read as four 100-register blocks from 1001 to 1301 with code 108,
        // giving 400 values and a bar at 4 of 4.
        QCOMPARE(lineRequests(), QStringList({"108/1001/100", "108/1101/100", "108/1201/100", "108/1301/100"}));
        QCOMPARE(table()->debugValues().size(), 400);
        QCOMPARE(page()->progressBar()->value(), 4);
        QCOMPARE(page()->progressBar()->maximum(), 4);
    }

    void registerWrite()
    {
        selectAndOpen(kZnd);
        page()->registerValueEdit()->setText("12");
        // With the lock state set to "2", the set button only shows the "UPS解锁" box.
        setUpsLockState(kZnd, "2");
        page()->setButton()->click();
        QCOMPARE(m_prompts->texts(), QStringList{"UPS解锁"});
        setUpsLockState(kZnd, "1");
        page()->registerValueEdit()->setText("70000");
        page()->setButton()->click();
        // In lock state "1", the value 70000 (above 65535) puts no request on the line within the
        // wait. Its prompt is cleared without being checked.
        QTest::qWait(300);
        QCOMPARE(lineRequests(), QStringList());
        m_prompts->clear();

        page()->registerValueEdit()->setText("12");
        page()->setButton()->click();
        QVERIFY(QTest::qWaitFor([this] { return !m_prompts->texts().isEmpty(); }, 10000));
        QCOMPARE(m_prompts->texts(), QStringList{"设置成功"});
        QCOMPARE(lineRequests(), QStringList{"6/392=12"});
        // The write shows up both on the line as "6/392=12" and in register 392 of simulator slave
        // 2.
        QCOMPARE(m_ups->registers(2, 392, 1), QList<quint16>{12});
    }

    void givenUpDownload()
    {
        selectAndOpen(kKv11);
        // Slave 1 stops answering code 105, so the KV11's first block never arrives.
        QVERIFY(m_ups->command("slave 1 fault silent@105").startsWith("ok"));
        page()->faultWaveButton()->click();
        // The transfer flag is set as soon as the button is clicked and is clear again once the
        // program gives up.
        QVERIFY(downloadFlags().faultTransferActive);
        QVERIFY(!buttonsBack());
        QVERIFY(QTest::qWaitFor([this] { return buttonsBack(); }, 60000));
        QVERIFY(!downloadFlags().faultTransferActive);
        QCOMPARE(page()->progressBar()->value(), 0);
        QCOMPARE(m_prompts->texts(), QStringList{"通信失败"});
        QCOMPARE(page()->endingLabel()->text(), QStringLiteral("通信失败 (0/%1)").arg(page()->progressBar()->maximum()));
        QVERIFY(lineRequests().size() >= 1);
        // Every request on the line is the first block, 105/1/100, so the program never moved past
        // it.
        for (const QString& request : lineRequests())
            QCOMPARE(request, QString("105/1/100"));
        QVERIFY(m_ups->command("slave 1 fault none").startsWith("ok"));
        // Reselected, the ZND shows what it holds now: its debug data.
        selectAndOpen(kZnd);
        // The ZND still holds the 400 debug values from debugDataDownloaded.
        QCOMPARE(table()->debugValues().size(), 400);
    }

    // The ZND stops answering midway: the download ends with one box and a
    // line under the progress bar that counts the blocks it got; the line
    // follows the selection and goes with the next request.
    void failedDownloadSaysSo_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("debug");
        QTest::addColumn<QString>("count");
        // Address 1201 is the start of block 13 (12 × 100 + 1), so 12 of the 48 blocks arrive. In
        // the next row, 1101 is the second debug block, so 1 of 4 arrives.
        QTest::newRow("rectifier wave, block 13") << "silent@105#1201" << false << "(12/48)";
        QTest::newRow("debug data, block 2") << "silent@108#1101" << true << "(1/4)";
    }
    void failedDownloadSaysSo()
    {
        QFETCH(QString, fault);
        QFETCH(bool, debug);
        QFETCH(QString, count);
        selectAndOpen(kZnd);
        QVERIFY(m_ups->command("slave 2 fault " + fault).startsWith("ok"));
        (debug ? page()->debugButton() : page()->rectifyButton())->click();
        QVERIFY(!buttonsBack());
        // The result is kept so the simulator's fault is cleared before QVERIFY(back) can return
        // early and leave slave 2 silent for the tests that follow.
        const bool back = QTest::qWaitFor([this] { return buttonsBack(); }, 60000);
        QVERIFY(m_ups->command("slave 2 fault none").startsWith("ok"));
        QVERIFY(back);
        QVERIFY(!downloadFlags().faultTransferActive);
        QCOMPARE(m_prompts->texts(), QStringList{"通信失败"});
        QCOMPARE(page()->endingLabel()->text(), "通信失败 " + count);
        QVERIFY(page()->endingLabel()->isVisibleTo(page()));
        QCOMPARE(page()->progressBar()->value(), 0);

        // The KV11 shows its own download's end, not the ZND's.
        selectAndOpen(kKv11);
        // Whatever the KV11's label shows, it must not carry the ZND's block count.
        QVERIFY(page()->endingLabel()->isHidden() || !page()->endingLabel()->text().endsWith(count));
        selectAndOpen(kZnd);
        QCOMPARE(page()->endingLabel()->text(), "通信失败 " + count);
        // A new request hides the ZND's failure line at once. The line stays hidden after this
        // download succeeds, and no new box appears.
        page()->debugButton()->click();
        QVERIFY(page()->endingLabel()->isHidden());
        QVERIFY(QTest::qWaitFor([this] { return buttonsBack(); }, 30000));
        QVERIFY(page()->endingLabel()->isHidden());
        QCOMPARE(m_prompts->texts(), QStringList{"通信失败"});
    }

    // The ZND's rectifier wave, then the KV11's debug data (all it holds);
    // the ZND selected, then the KV11: the table and its export hold the
    // KV11's debug values only, nothing of the ZND's wave, time or id.
    void exportHoldsTheSelectedDeviceOnly()
    {
        selectAndOpen(kZnd);
        page()->rectifyButton()->click();
        QVERIFY(QTest::qWaitFor([this] { return buttonsBack(); }, 60000));
        QCOMPARE(table()->waveStore().value(1).size(), 800);
        // The ZND's fault time is kept to check that reselection brings it back unchanged.
        const QString zndTime = table()->faultTimeEdit()->text();
        QVERIFY(!zndTime.isEmpty());

        selectAndOpen(kKv11);
        page()->debugButton()->click();
        QVERIFY(QTest::qWaitFor([this] { return buttonsBack(); }, 30000));
        QCOMPARE(table()->debugValues().size(), 400);

        selectAndOpen(kZnd);
        QCOMPARE(table()->faultTimeEdit()->text(), zndTime);
        selectAndOpen(kKv11);
        QCOMPARE(table()->debugValues().size(), 400);
        QVERIFY(table()->faultTimeEdit()->text().isEmpty());
        QVERIFY(table()->faultIdEdit()->text().isEmpty());
        // Any wave shown under the KV11 must be all zeros, in both the raw and the converted
        // values.
        for (const QList<FaultSample>& channel : table()->waveStore()) {
            for (const FaultSample& sample : channel)
                QVERIFY(sample.raw == 0 && sample.value == 0);
        }
        QVERIFY(table()->exportButton()->isEnabled());

        // The stub answers the save dialog with `path`, so the export writes to the file read back
        // below.
        FileDialogStub dialogs;
        const QString path = m_dir.filePath("kv11.csv");
        dialogs.answer(path);
        table()->exportButton()->click();
        QCOMPARE(m_prompts->texts().value(0), QString("导出成功"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The second line of the file holds two empty fields and then the kind, Rectify.
        QCOMPARE(bytes.split('\n').value(1).trimmed(), QByteArray(",,Rectify"));
        FaultDataImport read;
        // Parsing the export back checks that the file carries no time or id, the KV11's own debug
        // values, and a wave of zeros only.
        QVERIFY(parseFaultDataFile(bytes, read));
        QVERIFY(read.time.isEmpty() && read.id.isEmpty());
        QCOMPARE(read.debug, table()->debugValues());
        QVERIFY(!read.wave.isEmpty());
        for (const QList<FaultSample>& channel : qAsConst(read.wave)) {
            for (const FaultSample& sample : channel)
                QVERIFY2(sample.raw == 0 && sample.value == 0, "a sample of the ZND's wave exported under the KV11");
        }
    }
};

// Builds the test's main(), which runs the slots in declaration order.
QTEST_MAIN(TestFaultWaveSim)
#include "tst_faultwave_sim.moc"
