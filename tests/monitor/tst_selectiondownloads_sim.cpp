// Downloads go on while another device is selected: a "ZND(60-1200kVA)",
// a "KV31(10-20kVA)" and a "ZNX/ZEX(10-600kVA)" on the UPS simulator's own
// pseudo-terminal, all connected and polled as the main window polls them.
// What the simulator logs is what went on the line.
// - Each kind of download (fault wave, fault-debug data, history records,
//   SCode records) starts on the ZND; after a few blocks the KV31 is
//   selected in the device list. The download ends for the ZND all the
//   same, every block on the wire once, and no page is left disabled.
// - Two devices' history or SCode downloads: the ZNX's starts while the
//   ZND's runs. Each ends with exactly its own records, each asked for on
//   the wire for its device alone, nothing left running and no box.
// - A record page closed while it shows another device stops the running
//   download and says so when it shows that device again.
// - A re-download the device does not answer says "通信失败" with the
//   count of what it got, above the earlier list.
// - The debug-command page closed while another device is selected leaves
//   no transfer running, and its progress bar follows the selection.

#include "app/appcontext.h"
#include "app/mainexe.h"
#include "app/messagebus.h"
#include "app/serialportaccessmanager.h"
#include "decode/downloadflags.h"
#include "faultwave/faultremotecontrolwgt.h"
#include "faultwave/faulttablewgt.h"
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

#include <functional>
#include <memory>

namespace {

const QString kKv31 = "KV31(10-20kVA)_07001";
const QString kZnd = "ZND(60-1200kVA)_07002";
constexpr int kZndSlave = 2;
const QString kZnx = "ZNX/ZEX(10-600kVA)_07003";
constexpr int kRecords = 30;    // history and SCode records of the ZND
constexpr int kZnxRecords = 40; // and of the ZNX
constexpr int kEndMs = 120000;  // a whole download, with a wide margin

} // namespace

Q_DECLARE_METATYPE(RecordKind)

class TestSelectionDownloadsSim : public DeviceMgrFixture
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
    // As a click on the device's row.
    void select(const QString& key)
    {
        manager()->selectDevice(row(key));
        QCOMPARE(AppContext::instance().currentDeviceName(), key);
    }
    // "fc/start/count" of the ZND's requests of the function code since the mark.
    QStringList zndRequests(int fc) const
    {
        QStringList list;
        for (const auto& line : m_ups->requests(m_mark)) {
            if (line.field("fc") == fc && line.field("slave") == kZndSlave)
                list << QStringLiteral("%1/%2/%3").arg(fc).arg(line.field("start")).arg(line.field("count"));
        }
        return list;
    }
    // Record n asked for, record 1 twice (the first reply restarts the list).
    static QStringList recordRequests(int fc, int count)
    {
        QStringList list{QStringLiteral("%1/1/%2").arg(fc).arg(count)};
        for (int n = 1; n <= kRecords; ++n)
            list << QStringLiteral("%1/%2/%3").arg(fc).arg(n).arg(count);
        return list;
    }
    // Selects the KV31 once the ZND's download has passed a few blocks and
    // before it ends; then the KV31 is the polled device.
    void selectOtherMidway(const std::function<int()>& blocksIn, int blocks)
    {
        QVERIFY(QTest::qWaitFor([&] { return blocksIn() >= 3; }, 20000));
        QVERIFY2(blocksIn() < blocks, "the download ended before another device was selected");
        select(kKv31);
        QVERIFY(polled(kKv31));
        QVERIFY(!polled(kZnd));
        QVERIFY(!scheduler(kZnd)->isPolling());
    }
    static EXmlParser::DeviceProfile profileOf(const QString& key)
    {
        EXmlParser::DeviceProfile profile;
        AppContext::instance().getDeviceProfile(key, profile);
        return profile;
    }
    EXmlParser::DeviceProfile zndProfile() const { return profileOf(kZnd); }
    // "start" of the device's requests of a function code since the mark.
    QList<int> startsOf(const QString& key, int fc) const
    {
        QList<int> list;
        for (const auto& line : m_ups->requests(m_mark)) {
            if (line.field("fc") == fc && line.field("slave") == key.right(3).toInt())
                list << line.field("start");
        }
        return list;
    }
    static int totalOf(const QString& key) { return key == kZnx ? kZnxRecords : kRecords; }
    // Record 1 twice (the first reply restarts the list), then 2 to n once.
    static QList<int> recordStarts(int n)
    {
        QList<int> list{1};
        for (int k = 1; k <= n; ++k)
            list << k;
        return list;
    }
    // True once the device's new download holds n records (the first reply
    // empties the list a download before left).
    static bool underWay(RecordKind kind, const QString& key, int n)
    {
        const EXmlParser::DeviceProfile p = profileOf(key);
        const int state = kind == RecordKind::History ? p.historyDownload.transferState : p.scodeDownload.transferState;
        const int records = kind == RecordKind::History ? p.historyDownload.records.size() : p.scodeDownload.records.size();
        return state == 0 && records >= n;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(startProgramFiles(m_dir.path()));
        QDir(m_dir.path()).mkpath("ups");
        m_ups = std::make_unique<UpsSimulator>(m_dir.filePath("ups"));
        QVERIFY(m_ups->start({"--frozen", "--slave", "addr=1,model=KV31(10-20kVA)", "--slave",
                              QStringLiteral("addr=2,model=ZND(60-1200kVA),history=%1,scode=%1").arg(kRecords),
                              "--slave",
                              QStringLiteral("addr=3,model=ZNX/ZEX(10-600kVA),history=%1,scode=%1").arg(kZnxRecords)}));
        QVERIFY(ComPortMap::mapPort(7, m_ups->linkPath()));
        QVERIFY(AppContext::instance().init());
        m_prompts = std::make_unique<PromptRecorder>();
        m_window = std::make_unique<CMainExe>();
        m_window->init();
        QVERIFY(commandPage());
        QCOMPARE(createAndConnectSerialDevices(*manager(), {kKv31, kZnd, kZnx}), 3);
    }
    void init()
    {
        downloadFlags().reset();
        m_prompts->clear();
        // The ZND selected and polled; the KV31 in the background rounds.
        select(kKv31);
        select(kZnd);
        QVERIFY(polled(kZnd) && scheduler(kZnd)->isPolling());
        // As Cancel on the debug-command page: no transfer of the ZND left running.
        commandPage()->CancelBtnClicked();
        m_mark = m_ups->log().size();
    }
    void cleanupTestCase()
    {
        m_window.reset();
        m_prompts.reset();
        AppContext::instance().serialPortMgr()->closePort("COM7");
    }

    void faultWave()
    {
        m_window->slotShowRemoteControlWgt();
        QCOMPARE(commandPage()->deviceName(), kZnd);
        QVERIFY(commandPage()->rectifyButton()->isEnabled());
        commandPage()->rectifyButton()->click();
        QVERIFY(!commandPage()->rectifyButton()->isEnabled());
        const int blocks = zndProfile().rectifyWave.blockCount();
        QCOMPARE(blocks, 48);
        selectOtherMidway([this] { return zndProfile().rectifyWave.nextBlock - 1; }, blocks);

        QVERIFY2(QTest::qWaitFor([this] { return zndProfile().rectifyWave.transferState == 1; }, 60000),
                 qPrintable(zndRequests(105).join(' ')));
        QStringList expected;
        for (int block = 1; block <= blocks; ++block)
            expected << QStringLiteral("105/%1/100").arg(block * 100 - 99);
        expected << QStringLiteral("105/%1/5").arg(blocks * 100 + 1);
        QCOMPARE(zndRequests(105), expected);
        // While the KV31 is selected the table does not show the ZND's wave.
        QVERIFY(viewer()->faultTable()->waveStore().isEmpty());

        // The ZND selected again: its wave is shown and the page is usable.
        select(kZnd);
        QCOMPARE(viewer()->faultTable()->waveStore().size(), 12);
        QCOMPARE(viewer()->faultTable()->waveStore().value(1).size(), 800);
        m_window->slotShowRemoteControlWgt();
        QVERIFY(commandPage()->rectifyButton()->isEnabled());
        QVERIFY(commandPage()->debugButton()->isEnabled());
        QCOMPARE(commandPage()->progressBar()->value(), commandPage()->progressBar()->maximum());
        QVERIFY(m_prompts->texts().isEmpty());
    }

    void faultDebugData()
    {
        m_window->slotShowRemoteControlWgt();
        QCOMPARE(commandPage()->deviceName(), kZnd);
        QVERIFY(commandPage()->debugButton()->isEnabled());
        commandPage()->debugButton()->click();
        QVERIFY(!commandPage()->debugButton()->isEnabled());
        // Four blocks only: the KV31 is selected as soon as the first is in.
        QVERIFY(QTest::qWaitFor([this] { return zndProfile().faultDebug.nextBlock >= 2; }, 20000));
        QVERIFY(zndProfile().faultDebug.nextBlock <= 4);
        select(kKv31);
        QVERIFY(!polled(kZnd));

        QVERIFY2(QTest::qWaitFor([this] { return zndProfile().faultDebug.transferState == 1; }, 30000),
                 qPrintable(zndRequests(108).join(' ')));
        QCOMPARE(zndRequests(108), QStringList({"108/1001/100", "108/1101/100", "108/1201/100", "108/1301/100"}));

        select(kZnd);
        QCOMPARE(viewer()->faultTable()->debugValues().size(), 400);
        m_window->slotShowRemoteControlWgt();
        QVERIFY(commandPage()->debugButton()->isEnabled());
        QVERIFY(m_prompts->texts().isEmpty());
    }

    void historyRecords()
    {
        m_window->slotHistoryRecordWgt();
        auto* page = contentOf<HistoryRecordWgt>(PageHistoryRecords);
        QVERIFY(page);
        QCOMPARE(page->deviceName(), kZnd);
        page->downloadButton()->click();
        QVERIFY(page->downloadRunning());
        selectOtherMidway([this] { return zndProfile().historyDownload.records.size(); }, kRecords);

        QVERIFY2(QTest::qWaitFor([page] { return !page->downloadRunning(); }, 60000),
                 qPrintable(zndRequests(102).join(' ')));
        QCOMPARE(zndRequests(102), recordRequests(102, 5));
        QCOMPARE(zndProfile().historyDownload.records.size(), kRecords);
        QCOMPARE(page->table()->rowCount(), kRecords);
        QVERIFY(page->downloadButton()->isEnabled());
        QVERIFY(m_prompts->texts().isEmpty());
    }

    void scodeRecords()
    {
        m_window->slotShowSCodeRecordWgt();
        auto* page = contentOf<SCodeDataInfoWgt>(PageScodeRecords);
        QVERIFY(page);
        QCOMPARE(page->deviceName(), kZnd);
        page->downloadButton()->click();
        QVERIFY(!page->downloadButton()->isEnabled());
        selectOtherMidway([this] { return zndProfile().scodeDownload.records.size(); }, kRecords);

        QVERIFY2(QTest::qWaitFor([page] { return page->downloadButton()->isEnabled(); }, 60000),
                 qPrintable(zndRequests(106).join(' ')));
        QCOMPARE(zndRequests(106), recordRequests(106, 36));
        QCOMPARE(zndProfile().scodeDownload.records.size(), kRecords);
        QCOMPARE(page->recordTree()->topLevelItemCount(), kRecords);
        QVERIFY(m_prompts->texts().isEmpty());
    }
    // The ZND's download runs; the ZNX is selected, its page opened and its
    // own download started beside it.
    void recordsOfTwoDevices_data()
    {
        QTest::addColumn<RecordKind>("kind");
        QTest::newRow("history") << RecordKind::History;
        QTest::newRow("SCode") << RecordKind::Scode;
    }
    void recordsOfTwoDevices()
    {
        QFETCH(RecordKind, kind);
        const bool history = kind == RecordKind::History;
        const int pageKind = history ? PageHistoryRecords : PageScodeRecords;
        const int fc = history ? 102 : 106;
        auto open = [&] { history ? m_window->slotHistoryRecordWgt() : m_window->slotShowSCodeRecordWgt(); };
        open();
        auto* historyPage = contentOf<HistoryRecordWgt>(PageHistoryRecords);
        auto* scodePage = contentOf<SCodeDataInfoWgt>(PageScodeRecords);
        QVERIFY(history ? historyPage != nullptr : scodePage != nullptr);
        auto shownDevice = [&] { return history ? historyPage->deviceName() : scodePage->deviceName(); };
        auto button = [&] { return history ? historyPage->downloadButton() : scodePage->downloadButton(); };
        auto running = [&] { return history ? historyPage->downloadRunning() : scodePage->downloadRunning(); };
        auto shownRecords = [&] {
            return history ? historyPage->shownRecords().size() : scodePage->recordTree()->topLevelItemCount();
        };
        auto stateLabel = [&] { return history ? historyPage->stateLabel() : scodePage->stateLabel(); };

        QCOMPARE(shownDevice(), kZnd);
        button()->click();
        QVERIFY(QTest::qWaitFor([kind] { return underWay(kind, kZnd, 5); }, 30000));

        // The ZNX selected and its page opened: the ZND's download goes on.
        select(kZnx);
        open();
        QCOMPARE(shownDevice(), kZnx);
        QVERIFY(downloadFlags().running(kind, kZnd));
        QVERIFY(!running());
        QVERIFY(button()->isEnabled());
        button()->click();
        QVERIFY(running());

        QVERIFY2(QTest::qWaitFor([kind] { return downloadFlags().runningDevices(kind).isEmpty(); }, kEndMs),
                 qPrintable(downloadFlags().runningDevices(kind).join(',')));
        for (const QString& key : {kZnd, kZnx}) {
            QCOMPARE(startsOf(key, fc), recordStarts(totalOf(key)));
            const EXmlParser::DeviceProfile p = profileOf(key);
            QCOMPARE(history ? p.historyDownload.records.size() : p.scodeDownload.records.size(), totalOf(key));
            QCOMPARE(history ? p.historyDownload.transferState : p.scodeDownload.transferState, 1);
        }
        QCOMPARE(shownRecords(), kZnxRecords);
        QVERIFY(stateLabel()->isHidden());

        // The ZND's page shows its whole list, ready for another download.
        select(kZnd);
        open();
        QCOMPARE(shownDevice(), kZnd);
        QCOMPARE(shownRecords(), kRecords);
        QVERIFY(button()->isEnabled());
        QVERIFY(stateLabel()->isHidden());
        QVERIFY2(m_prompts->texts().isEmpty(), qPrintable(m_prompts->texts().join('|')));
        pressClose(pageKind);
    }

    // A download stopped by Close while another device is shown says so
    // when its device is shown again, with the records it got.
    void closedWhileAnotherIsShown()
    {
        m_window->slotHistoryRecordWgt();
        auto* page = contentOf<HistoryRecordWgt>(PageHistoryRecords);
        QVERIFY(page);
        page->downloadButton()->click();
        QVERIFY(QTest::qWaitFor([] { return underWay(RecordKind::History, kZnd, 3); }, 30000));
        select(kZnx);
        m_window->slotHistoryRecordWgt();
        pressClose(PageHistoryRecords);
        QVERIFY(downloadFlags().runningDevices(RecordKind::History).isEmpty());
        // What was on the wire has landed; nothing more is asked for.
        QTRY_VERIFY_WITH_TIMEOUT(deviceLinksIdle(), 10000);
        const int asked = startsOf(kZnd, 102).size();
        QTest::qWait(1000);
        QCOMPARE(startsOf(kZnd, 102).size(), asked);
        const EXmlParser::HistoryDownload block = profileOf(kZnd).historyDownload;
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

    // The ZND holds all its records; it stops answering and its download is
    // pressed again: the failed download counts what it got (none), not the
    // earlier list, which stays shown.
    void failedRedownloadCountsItsOwn_data()
    {
        QTest::addColumn<RecordKind>("kind");
        QTest::newRow("history") << RecordKind::History;
        QTest::newRow("SCode") << RecordKind::Scode;
    }
    void failedRedownloadCountsItsOwn()
    {
        QFETCH(RecordKind, kind);
        const bool history = kind == RecordKind::History;
        const int fc = history ? 102 : 106;
        if (history)
            m_window->slotHistoryRecordWgt();
        else
            m_window->slotShowSCodeRecordWgt();
        const int pageKind = history ? PageHistoryRecords : PageScodeRecords;
        auto* historyPage = contentOf<HistoryRecordWgt>(pageKind);
        auto* scodePage = contentOf<SCodeDataInfoWgt>(pageKind);
        QVERIFY(historyPage || scodePage);
        QPushButton* download = history ? historyPage->downloadButton() : scodePage->downloadButton();
        QLabel* state = history ? historyPage->stateLabel() : scodePage->stateLabel();
        auto shownRows = [&] {
            return history ? historyPage->table()->rowCount() : scodePage->recordTree()->topLevelItemCount();
        };
        auto storedRecords = [&] {
            const EXmlParser::DeviceProfile p = zndProfile();
            return history ? p.historyDownload.records.size() : p.scodeDownload.records.size();
        };

        download->click();
        QVERIFY(QTest::qWaitFor([&] { return download->isEnabled(); }, kEndMs));
        QCOMPARE(storedRecords(), kRecords);
        QCOMPARE(shownRows(), kRecords);
        QVERIFY(m_prompts->texts().isEmpty());

        QVERIFY(m_ups->command(QStringLiteral("slave %1 fault silent@%2").arg(kZndSlave).arg(fc)).startsWith("ok"));
        download->click();
        QVERIFY(!download->isEnabled());
        const bool ended = QTest::qWaitFor([&] { return download->isEnabled(); }, kEndMs);
        QVERIFY(m_ups->command(QStringLiteral("slave %1 fault none").arg(kZndSlave)).startsWith("ok"));
        QVERIFY(ended);
        QCOMPARE(m_prompts->texts(), QStringList{dictText("通信失败")});
        QCOMPARE(state->text(), QStringLiteral("%1 (0/%2)").arg(dictText("通信失败")).arg(kRecords));
        QVERIFY(state->isVisibleTo(state->window()));
        // The earlier list stays, stored and shown.
        QCOMPARE(storedRecords(), kRecords);
        QCOMPARE(shownRows(), kRecords);
        pressClose(pageKind);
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
            [wave] { return (wave ? profileOf(kZnd).rectifyWave.nextBlock : profileOf(kZnd).faultDebug.nextBlock) >= 2; },
            30000));
        select(kZnx);
        m_window->slotShowRemoteControlWgt();
        QCOMPARE(commandPage()->deviceName(), kZnx);
        pressClose(PageDebugCommands);

        // Nothing is left waiting: the ZND's transfer is not running.
        QTRY_VERIFY_WITH_TIMEOUT(deviceLinksIdle(), 10000);
        const EXmlParser::DeviceProfile znd = profileOf(kZnd);
        QVERIFY(znd.rectifyWave.transferState != 0 && znd.inverterWave.transferState != 0 &&
                znd.faultDebug.transferState != 0);
        const int asked = startsOf(kZnd, wave ? 105 : 108).size();
        QTest::qWait(1000);
        QCOMPARE(startsOf(kZnd, wave ? 105 : 108).size(), asked);

        // Opened again for the ZND, the page is usable and can start anew.
        select(kZnd);
        m_window->slotShowRemoteControlWgt();
        QCOMPARE(commandPage()->deviceName(), kZnd);
        QVERIFY(commandPage()->rectifyButton()->isEnabled());
        QVERIFY(commandPage()->debugButton()->isEnabled());
        commandPage()->debugButton()->click();
        QVERIFY(QTest::qWaitFor([] { return profileOf(kZnd).faultDebug.transferState == 1; }, 30000));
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
            [wave] { return (wave ? profileOf(kZnd).rectifyWave.nextBlock : profileOf(kZnd).faultDebug.nextBlock) >= 2; },
            30000));
        select(kZnx);
        QProgressBar* bar = commandPage()->progressBar();
        const QPair<int, int> other{bar->value(), bar->maximum()};
        QVERIFY(QTest::qWaitFor(
            [wave] {
                return (wave ? profileOf(kZnd).rectifyWave.transferState : profileOf(kZnd).faultDebug.transferState) == 1;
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

QTEST_MAIN(TestSelectionDownloadsSim)
#include "tst_selectiondownloads_sim.moc"
