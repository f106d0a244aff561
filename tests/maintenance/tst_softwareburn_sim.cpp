// The firmware-burn page with the real update worker: the UPS simulator in
// its update mode on a pseudo-terminal mapped as "COM5", rb behind it
// receiving the image. A whole burn, one that goes on while the window is
// minimised, and a Cancel during a transfer that keeps start disabled until
// the stopped run has ended.

#include "app/lockmap.h"
#include "burnpagesupport.h"
#include "filedialogstub.h"
#include "pagesupport.h"
#include "updaterunsupport.h"

#include <QComboBox>
#include <QJsonObject>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

namespace {

// This model matches the simulator slave's model, and initTestCase sets this name's lock state to
// 1 so the page may write.
const QString kDevice = QStringLiteral("KVD(10-40kVA)_01001");

// Counts the hide events of a widget, by their origin.
class HideWatch : public QObject
{
public:
    // Spontaneous hides come from the window system, such as a minimise; the other hides come from
    // hide() or close() calls in the program.
    int spontaneousHides = 0;
    int otherHides = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide)
            ++(event->spontaneous() ? spontaneousHides : otherHides);
        // Passes the base result on, so the watched page still receives every event.
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

class TestSoftwareBurnSim : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<UpsSimulator> m_sim;
    std::unique_ptr<SoftwareBurnWgt> m_page;
    FileDialogStub m_files;
    PromptRecorder m_prompts;

    QString storePath() const { return m_dir.filePath(QStringLiteral("store")); }

    void loadImage(const QString& name, int size)
    {
        File scratch;
        // The leading :: calls the free loadImage helper rather than recursing into this method;
        // the stub then answers the page's file dialog with that path.
        QVERIFY(::loadImage(scratch, m_dir.filePath(name), "REC", size));
        m_files.answer(m_dir.filePath(name));
        m_page->slotSelectBinFiles();
        QVERIFY(m_page->isLoaded());
    }

    void startOnCom5()
    {
        // COM5 is listed because initTestCase mapped port 5 to the simulator's link.
        const int com5 = m_page->portCombo()->findText(QStringLiteral("COM5"));
        QVERIFY(com5 >= 0);
        m_page->portCombo()->setCurrentIndex(com5);
        m_page->startButton()->click();
        // The click sets the phase to Running at once, before the worker has exchanged anything
        // with the device.
        QCOMPARE(m_page->runPhase(), BurnRules::RunState::Phase::Running);
    }

private slots:
    void initTestCase()
    {
        initProgramResources();
        useSettingsFolder(m_dir.path(), 1);
        QVERIFY(installLanguageFile(0));
        ComPortMap::setFilePath(m_dir.filePath(QStringLiteral("comPorts.ini")));
        m_sim = std::make_unique<UpsSimulator>(m_dir.path());
        // One slave at address 1 with the KVD model, storing the images it receives under
        // storePath().
        QVERIFY(m_sim->start({"--frozen", "--slave", "addr=1,model=KVD(10-40kVA),framing=ascii,update=6",
                              "--update-dir", storePath()}));
        QVERIFY(ComPortMap::mapPort(5, m_sim->linkPath()));
        setUpsLockState(kDevice, "1");
        m_page = std::make_unique<SoftwareBurnWgt>();
        QVERIFY(m_page->worker());
        // The simulator's timing is set on the worker before any run starts.
        m_page->worker()->setTiming(simulatorTiming());
        m_page->setDeviceJson(QJsonObject{{"DeviceName", kDevice}});
        m_page->show();
        QCOMPARE(m_page->size(), QSize(950, 400));
    }

    void cleanupTestCase()
    {
        m_page.reset();
        // The page, and the worker with it, is destroyed before the simulator stops.
        m_sim->stop();
    }

    void init()
    {
        // Puts the slave back into its update state before each test and empties the store, so
        // each file comparison sees only that test's image.
        QVERIFY(m_sim->command(QStringLiteral("slave 1 update status=6 rec=0 inv=0 mute=none kill=none"))
                    .startsWith(QLatin1String("ok")));
        QDir(storePath()).removeRecursively();
    }

    void wholeBurn()
    {
        const QString name = QStringLiteral("kvd_app.bin");
        // 2 * 1024 + 300 = 2348 bytes, not a whole number of kilobytes.
        loadImage(name, 2 * 1024 + 300);
        startOnCom5();
        QVERIFY(!m_page->startButton()->isEnabled());
        QVERIFY(QTest::qWaitFor(
            [this] { return m_page->runPhase() == BurnRules::RunState::Phase::Idle
                            && m_page->logPane()->toPlainText().contains(QStringLiteral("code: 0x")); },
            30000));
        QCOMPARE(paneLines(m_page->logPane()), QStringList{"Update success！code: 0x60b7"});
        QCOMPARE(m_page->progressBar()->value(), 100);
        QVERIFY(m_page->startButton()->isEnabled());
        // The simulator's stored copy must equal the loaded image byte for byte.
        QCOMPARE(readWholeFile(storePath() + QLatin1Char('/') + name), readWholeFile(m_dir.filePath(name)));
        QVERIFY(m_prompts.texts().isEmpty());
    }

    // Minimising the window that shows the page hides it spontaneously:
    // that is no close, so the burn goes on to its end, and the restored
    // page shows the outcome.
    void burnSurvivesMinimising()
    {
        HideWatch watch;
        m_page->installEventFilter(&watch);
        const QString name = QStringLiteral("minimised.bin");
        loadImage(name, 40 * 1024);
        startOnCom5();
        // Waiting for 5 % makes the minimise fall in the middle of the transfer.
        QVERIFY(QTest::qWaitFor([this] { return m_page->progressBar()->value() >= 5; }, 20000));
        m_page->showMinimized();
        QVERIFY(QTest::qWaitFor([&watch] { return watch.spontaneousHides > 0; }, 5000));
        // No hide was made by the program itself, so the page was never closed.
        QCOMPARE(watch.otherHides, 0);
        QCOMPARE(m_page->runPhase(), BurnRules::RunState::Phase::Running);
        QVERIFY(QTest::qWaitFor(
            [this] { return m_page->runPhase() == BurnRules::RunState::Phase::Idle
                            && m_page->logPane()->toPlainText().contains(QStringLiteral("code: 0x")); },
            60000));
        m_page->showNormal();
        QVERIFY(QTest::qWaitFor([this] { return !m_page->isMinimized(); }, 5000));
        m_page->removeEventFilter(&watch);
        QCOMPARE(paneLines(m_page->logPane()), QStringList{"Update success！code: 0x60b7"});
        QCOMPARE(m_page->progressBar()->value(), 100);
        QCOMPARE(readWholeFile(storePath() + QLatin1Char('/') + name), readWholeFile(m_dir.filePath(name)));
        QVERIFY(m_prompts.texts().isEmpty());
    }

    // Cancel during the transfer: the stop line, start disabled until the
    // worker has finished the stopped run; then a new burn succeeds.
    void cancelThenBurnAgain()
    {
        // 100 KiB keeps the transfer running long enough to cancel it partway through.
        loadImage(QStringLiteral("long.bin"), 100 * 1024);
        startOnCom5();
        QVERIFY(QTest::qWaitFor([this] { return m_page->progressBar()->value() >= 5; }, 20000));
        m_page->CancelBtnClicked();
        QCOMPARE(paneLines(m_page->logPane()), QStringList{"/***********Update Stop*************/"});
        // Cancel only asks for the stop. The phase stays Stopping until the worker ends its run,
        // and start and open stay disabled during that time.
        QCOMPARE(m_page->runPhase(), BurnRules::RunState::Phase::Stopping);
        QVERIFY(!m_page->startButton()->isEnabled());
        QVERIFY(!m_page->openButton()->isEnabled());
        // The start button's tooltip keeps its normal text while stopping.
        QCOMPARE(m_page->startButton()->toolTip(), dictText("开始烧录"));
        QVERIFY(QTest::qWaitFor([this] { return m_page->runPhase() == BurnRules::RunState::Phase::Idle; }, 30000));
        QVERIFY(m_page->startButton()->isEnabled());
        QVERIFY(m_page->logPane()->toPlainText().contains(QStringLiteral("Fail！cause：isCanRun val: 0")));
        QVERIFY(!m_page->logPane()->toPlainText().contains(QStringLiteral("Update success")));

        // init() resets the simulator and the store, then wholeBurn shows that the page recovers
        // fully.
        init();
        wholeBurn();
    }
};

QTEST_MAIN(TestSoftwareBurnSim)
#include "tst_softwareburn_sim.moc"
