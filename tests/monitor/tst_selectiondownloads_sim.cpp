// Downloads go on while another device is selected: a "ZND(60-1200kVA)"
// and a "KV31(10-20kVA)" on the UPS simulator's own pseudo-terminal, both
// connected and polled as the main window polls them. Each kind of download
// (fault wave, fault-debug data, history records, SCode records) starts on
// the ZND; after a few blocks the KV31 is selected in the device list. The
// download ends for the ZND all the same, every block on the wire once, and
// no page is left disabled. What the simulator logs is what went on the line.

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
constexpr int kRecords = 30; // history and SCode records of the ZND

} // namespace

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
    EXmlParser::DeviceProfile zndProfile() const
    {
        EXmlParser::DeviceProfile profile;
        AppContext::instance().getDeviceProfile(kZnd, profile);
        return profile;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(startProgramFiles(m_dir.path()));
        QDir(m_dir.path()).mkpath("ups");
        m_ups = std::make_unique<UpsSimulator>(m_dir.filePath("ups"));
        QVERIFY(m_ups->start({"--frozen", "--slave", "addr=1,model=KV31(10-20kVA)", "--slave",
                              QStringLiteral("addr=2,model=ZND(60-1200kVA),history=%1,scode=%1").arg(kRecords)}));
        QVERIFY(ComPortMap::mapPort(7, m_ups->linkPath()));
        QVERIFY(AppContext::instance().init());
        m_prompts = std::make_unique<PromptRecorder>();
        m_window = std::make_unique<CMainExe>();
        m_window->init();
        QVERIFY(commandPage());
        QCOMPARE(createAndConnectSerialDevices(*manager(), {kKv31, kZnd}), 2);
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
};

QTEST_MAIN(TestSelectionDownloadsSim)
#include "tst_selectiondownloads_sim.moc"
