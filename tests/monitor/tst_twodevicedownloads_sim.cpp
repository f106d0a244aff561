// Downloads of two devices through the real main window: a
// "ZND(60-1200kVA)" at address 1 and a "ZNX/ZEX(10-600kVA)" at address 3
// on the UPS simulator's pseudo-terminal, both connected and polled as the
// main window polls them.
// - History and SCode records: the ZND's download starts, the ZNX is
//   selected midway, its page opened and its own download started. Each
//   device ends with exactly its own records, each asked for on the wire
//   for that device alone, nothing left running and no box.
// - The debug-command page closed while the other device is selected: the
//   ZND's transfer does not stay running, and its page opens usable again.
// - The progress bar of the debug-command page follows the selected device
//   when a download finished while another one was selected.

#include "app/appcontext.h"
#include "app/mainexe.h"
#include "app/messagebus.h"
#include "app/serialportaccessmanager.h"
#include "decode/downloadflags.h"
#include "faultwave/faultremotecontrolwgt.h"
#include "faultwave/faultwavedebugingwgt.h"
#include "frame/framelesswgt.h"
#include "frame/framelesswgtfactory.h"
#include "records/historyrecordwgt.h"
#include "records/scodedatainfowgt.h"

#include "devicemgrsupport.h"
#include "mainexesupport.h"
#include "testsupport.h"
#include "upssimulator.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

namespace {

const QString kZnd = "ZND(60-1200kVA)_07001";
const QString kZnx = "ZNX/ZEX(10-600kVA)_07003";
constexpr int kRecords = 40; // history and SCode records of both devices
constexpr int kEndMs = 120000; // a whole download, with a wide margin

} // namespace

class TestTwoDeviceDownloadsSim : public DeviceMgrFixture
{
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<UpsSimulator> m_ups;
    std::unique_ptr<PromptRecorder> m_prompts;
    std::unique_ptr<CMainExe> m_window;
    int m_mark = 0;

    SurveilanceInfoMgr* manager() const override
    {
        return m_window ? m_window->overview()->surveilanceInfoMgr() : nullptr;
    }
    FaultWaveDebugingWgt* viewer() const { return m_window->overview()->faultWavePage(); }
    FaultRemoteControlWgt* commandPage() const { return viewer()->commandPage(); }
    template <typename Page>
    Page* contentOf(int kind) const
    {
        CFramelessWgt* frame = existingFramelessWgt(kind);
        return frame ? qobject_cast<Page*>(frame->contentWgt()) : nullptr;
    }
    // The title bar's close button of a page's frame, as the user presses it.
    void pressClose(int kind)
    {
        CFramelessWgt* frame = existingFramelessWgt(kind);
        QVERIFY(frame);
        auto* close = frame->findChild<QPushButton*>(QStringLiteral("CloseBtn"));
        QVERIFY(close);
        close->click();
    }
    void select(const QString& key)
    {
        manager()->selectDevice(row(key));
        QCOMPARE(AppContext::instance().currentDeviceName(), key);
    }
    static int slaveOf(const QString& key) { return key.right(3).toInt(); }
    // "start" of the device's requests of a function code since the mark.
    QList<int> requests(const QString& key, int fc) const
    {
        QList<int> list;
        for (const auto& line : m_ups->requests(m_mark)) {
            if (line.field("fc") == fc && line.field("slave") == slaveOf(key))
                list << line.field("start");
        }
        return list;
    }
    // Record 1 twice (the first reply restarts the list), then 2 to n once.
    static QList<int> recordRequests(int n)
    {
        QList<int> list{1};
        for (int k = 1; k <= n; ++k)
            list << k;
        return list;
    }
    static EXmlParser::DeviceProfile profile(const QString& key)
    {
        EXmlParser::DeviceProfile p;
        AppContext::instance().getDeviceProfile(key, p);
        return p;
    }
    // True once the device's new download holds n records (the list of a
    // download before is emptied by the first reply).
    static bool historyUnderWay(const QString& key, int n)
    {
        const EXmlParser::HistoryDownload block = profile(key).historyDownload;
        return block.transferState == 0 && block.records.size() >= n;
    }
    static bool scodeUnderWay(const QString& key, int n)
    {
        const EXmlParser::SCodeDownload block = profile(key).scodeDownload;
        return block.transferState == 0 && block.records.size() >= n;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(startProgramFiles(m_dir.path()));
        QDir(m_dir.path()).mkpath("ups");
        m_ups = std::make_unique<UpsSimulator>(m_dir.filePath("ups"));
        QVERIFY(m_ups->start({"--frozen", "--slave",
                              QStringLiteral("addr=1,model=ZND(60-1200kVA),history=%1,scode=%1").arg(kRecords), "--slave",
                              QStringLiteral("addr=3,model=ZNX/ZEX(10-600kVA),history=%1,scode=%1").arg(kRecords)}));
        QVERIFY(ComPortMap::mapPort(7, m_ups->linkPath()));
        QVERIFY(AppContext::instance().init());
        m_prompts = std::make_unique<PromptRecorder>();
        m_window = std::make_unique<CMainExe>();
        m_window->init();
        QVERIFY(commandPage());
        QCOMPARE(createAndConnectSerialDevices(*manager(), {kZnd, kZnx}), 2);
    }
    void init()
    {
        m_prompts->clear();
        select(kZnx);
        select(kZnd);
        QVERIFY(polled(kZnd) && scheduler(kZnd)->isPolling());
        m_mark = m_ups->log().size();
    }
    void cleanupTestCase()
    {
        m_window.reset();
        m_prompts.reset();
        AppContext::instance().serialPortMgr()->closePort("COM7");
    }

    void historyOfTwoDevices()
    {
        m_window->slotHistoryRecordWgt();
        auto* page = contentOf<HistoryRecordWgt>(PageHistoryRecords);
        QVERIFY(page);
        QCOMPARE(page->deviceName(), kZnd);
        page->downloadButton()->click();
        QVERIFY(QTest::qWaitFor([] { return historyUnderWay(kZnd, 5); }, 30000));

        // The ZNX selected and its page opened: the ZND's download goes on.
        select(kZnx);
        m_window->slotHistoryRecordWgt();
        QCOMPARE(page->deviceName(), kZnx);
        QVERIFY(downloadFlags().running(RecordKind::History, kZnd));
        QVERIFY(!page->downloadRunning());
        QVERIFY(page->downloadButton()->isEnabled());
        page->downloadButton()->click();
        QVERIFY(page->downloadRunning());

        QVERIFY2(QTest::qWaitFor([] { return downloadFlags().runningDevices(RecordKind::History).isEmpty(); }, kEndMs),
                 qPrintable(downloadFlags().runningDevices(RecordKind::History).join(',')));
        for (const QString& key : {kZnd, kZnx}) {
            QCOMPARE(requests(key, 102), recordRequests(kRecords));
            const EXmlParser::HistoryDownload block = profile(key).historyDownload;
            QCOMPARE(block.total, kRecords);
            QCOMPARE(block.records.size(), kRecords);
            QCOMPARE(block.transferState, 1);
        }
        QCOMPARE(page->table()->rowCount(), kRecords);
        QCOMPARE(page->shownRecords().size(), kRecords);
        QVERIFY(page->stateLabel()->isHidden());

        // The ZND's page shows its whole list, ready for another download.
        select(kZnd);
        m_window->slotHistoryRecordWgt();
        QCOMPARE(page->deviceName(), kZnd);
        QCOMPARE(page->shownRecords(), profile(kZnd).historyDownload.records);
        QVERIFY(page->downloadButton()->isEnabled());
        QVERIFY(page->progressBar()->isHidden() && page->stateLabel()->isHidden());
        QVERIFY2(m_prompts->texts().isEmpty(), qPrintable(m_prompts->texts().join('|')));
        pressClose(PageHistoryRecords);
    }

    void scodeOfTwoDevices()
    {
        m_window->slotShowSCodeRecordWgt();
        auto* page = contentOf<SCodeDataInfoWgt>(PageScodeRecords);
        QVERIFY(page);
        QCOMPARE(page->deviceName(), kZnd);
        page->downloadButton()->click();
        QVERIFY(QTest::qWaitFor([] { return scodeUnderWay(kZnd, 5); }, 30000));

        select(kZnx);
        m_window->slotShowSCodeRecordWgt();
        QCOMPARE(page->deviceName(), kZnx);
        QVERIFY(downloadFlags().running(RecordKind::Scode, kZnd));
        QVERIFY(page->downloadButton()->isEnabled());
        page->downloadButton()->click();
        QVERIFY(page->downloadRunning());

        QVERIFY2(QTest::qWaitFor([] { return downloadFlags().runningDevices(RecordKind::Scode).isEmpty(); }, kEndMs),
                 qPrintable(downloadFlags().runningDevices(RecordKind::Scode).join(',')));
        for (const QString& key : {kZnd, kZnx}) {
            QCOMPARE(requests(key, 106), recordRequests(kRecords));
            const EXmlParser::SCodeDownload block = profile(key).scodeDownload;
            QCOMPARE(block.records.size(), kRecords);
            QCOMPARE(block.transferState, 1);
        }
        QCOMPARE(page->recordTree()->topLevelItemCount(), kRecords);

        select(kZnd);
        m_window->slotShowSCodeRecordWgt();
        QCOMPARE(page->recordTree()->topLevelItemCount(), kRecords);
        QVERIFY(page->downloadButton()->isEnabled());
        QVERIFY2(m_prompts->texts().isEmpty(), qPrintable(m_prompts->texts().join('|')));
        pressClose(PageScodeRecords);
    }

    // A download stopped by Close while another device is shown says so
    // when its device is shown again, with the records it got.
    void closedWhileAnotherIsShown()
    {
        m_window->slotHistoryRecordWgt();
        auto* page = contentOf<HistoryRecordWgt>(PageHistoryRecords);
        QVERIFY(page);
        page->downloadButton()->click();
        QVERIFY(QTest::qWaitFor([] { return historyUnderWay(kZnd, 3); }, 30000));
        select(kZnx);
        m_window->slotHistoryRecordWgt();
        pressClose(PageHistoryRecords);
        QVERIFY(downloadFlags().runningDevices(RecordKind::History).isEmpty());
        // What was on the wire has landed; nothing more is asked for.
        QTRY_VERIFY_WITH_TIMEOUT(deviceLinksIdle(), 10000);
        const int asked = requests(kZnd, 102).size();
        QTest::qWait(1000);
        QCOMPARE(requests(kZnd, 102).size(), asked);
        const EXmlParser::HistoryDownload block = profile(kZnd).historyDownload;
        QCOMPARE(block.transferState, EXmlParser::TransferStopped);
        QVERIFY(block.records.size() < kRecords);

        select(kZnd);
        m_window->slotHistoryRecordWgt();
        QVERIFY(page->downloadButton()->isEnabled());
        QCOMPARE(page->stateLabel()->text(), QStringLiteral("%1 (%2/%3)")
                                                 .arg(dictText("下载已停止"))
                                                 .arg(block.records.size())
                                                 .arg(kRecords));
        QVERIFY(page->stateLabel()->isVisibleTo(page));
        QVERIFY(labelShowsWholeText(page->stateLabel()) && labelShowsWholeText(page->hintLabel()));
        QVERIFY(m_prompts->texts().isEmpty());
        pressClose(PageHistoryRecords);
    }

    // The debug-command page closed while it shows the other device.
    void faultPageClosedWhileAnotherIsSelected_data()
    {
        QTest::addColumn<bool>("wave");
        QTest::newRow("rectifier wave") << true;
        QTest::newRow("debug data") << false;
    }
    void faultPageClosedWhileAnotherIsSelected()
    {
        QFETCH(bool, wave);
        m_window->slotShowRemoteControlWgt();
        QCOMPARE(commandPage()->deviceName(), kZnd);
        QVERIFY(commandPage()->rectifyButton()->isEnabled());
        (wave ? commandPage()->rectifyButton() : commandPage()->debugButton())->click();
        QVERIFY(QTest::qWaitFor(
            [wave] { return (wave ? profile(kZnd).rectifyWave.nextBlock : profile(kZnd).faultDebug.nextBlock) >= 2; },
            30000));
        select(kZnx);
        m_window->slotShowRemoteControlWgt();
        QCOMPARE(commandPage()->deviceName(), kZnx);
        pressClose(PageDebugCommands);

        // Nothing is left waiting: the ZND's transfer is not running.
        QTRY_VERIFY_WITH_TIMEOUT(deviceLinksIdle(), 10000);
        const EXmlParser::DeviceProfile znd = profile(kZnd);
        QVERIFY(znd.rectifyWave.transferState != 0 && znd.inverterWave.transferState != 0 &&
                znd.faultDebug.transferState != 0);
        const int asked = requests(kZnd, wave ? 105 : 108).size();
        QTest::qWait(1000);
        QCOMPARE(requests(kZnd, wave ? 105 : 108).size(), asked);

        // Opened again for the ZND, the page is usable and can start anew.
        select(kZnd);
        m_window->slotShowRemoteControlWgt();
        QCOMPARE(commandPage()->deviceName(), kZnd);
        QVERIFY(commandPage()->rectifyButton()->isEnabled());
        QVERIFY(commandPage()->debugButton()->isEnabled());
        commandPage()->debugButton()->click();
        QVERIFY(QTest::qWaitFor([] { return profile(kZnd).faultDebug.transferState == 1; }, 30000));
        QVERIFY(commandPage()->debugButton()->isEnabled());
        QVERIFY2(m_prompts->texts().isEmpty(), qPrintable(m_prompts->texts().join('|')));
        pressClose(PageDebugCommands);
    }

    // A download that finished while the other device was selected: back on
    // its device, the progress bar shows it whole.
    void faultProgressFollowsTheSelection_data()
    {
        QTest::addColumn<bool>("wave");
        QTest::addColumn<int>("blocks");
        QTest::newRow("rectifier wave") << true << 48;
        QTest::newRow("debug data") << false << 4;
    }
    void faultProgressFollowsTheSelection()
    {
        QFETCH(bool, wave);
        QFETCH(int, blocks);
        m_window->slotShowRemoteControlWgt();
        (wave ? commandPage()->rectifyButton() : commandPage()->debugButton())->click();
        QVERIFY(QTest::qWaitFor(
            [wave] { return (wave ? profile(kZnd).rectifyWave.nextBlock : profile(kZnd).faultDebug.nextBlock) >= 2; },
            30000));
        select(kZnx);
        QProgressBar* bar = commandPage()->progressBar();
        const QPair<int, int> other{bar->value(), bar->maximum()};
        QVERIFY(QTest::qWaitFor(
            [wave] {
                return (wave ? profile(kZnd).rectifyWave.transferState : profile(kZnd).faultDebug.transferState) == 1;
            },
            kEndMs));
        // The ZND's blocks did not move the bar while the ZNX was selected.
        QCOMPARE(qMakePair(bar->value(), bar->maximum()), other);

        select(kZnd);
        QCOMPARE(bar->maximum(), blocks);
        QCOMPARE(bar->value(), blocks);
        QVERIFY(commandPage()->debugButton()->isEnabled());
        QVERIFY2(m_prompts->texts().isEmpty(), qPrintable(m_prompts->texts().join('|')));
    }
};

QTEST_MAIN(TestTwoDeviceDownloadsSim)
#include "tst_twodevicedownloads_sim.moc"
