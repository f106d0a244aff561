// The history and SCode record pages of the main window stopped while the
// serial link writes a record request again that the device left
// unanswered: a "KV31(10-20kVA)" and a "ZND(60-1200kVA)" with 30 records of
// each kind on the UPS simulator's own pseudo-terminal, created and
// connected through the device list and polled as the main window polls
// them (the ZND selected, the KV31 in the background rounds). What the
// simulator logs is what went on the line; boxes go to a PromptRecorder.
// The ZND answers records 1 to 4, then not record 5; once the link has
// written that request a second time, the frame's "取消" or its close button
// is pressed. For longer than the re-sends and the give-up would have taken,
// the request is not written again and no box comes; the page (opened again
// after Close) says "下载已停止 (4/30)", not "通信失败", and offers its
// download again; both devices go on being polled.

#include "app/appcontext.h"
#include "app/mainexe.h"
#include "app/serialportaccessmanager.h"
#include "app/textdictionary.h"
#include "decode/downloadflags.h"
#include "frame/framelesswgt.h"
#include "frame/framelesswgtfactory.h"
#include "link/modbusasciiortuconn.h"
#include "records/historyrecordwgt.h"
#include "records/scodedatainfowgt.h"

#include "../monitor/devicemgrsupport.h"
#include "../monitor/downloadpagesupport.h"
#include "configsupport.h"
#include "linkwatchsupport.h"
#include "mainexesupport.h"
#include "testsupport.h"
#include "upssimulator.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QString kKv31 = "KV31(10-20kVA)_07001";
const QString kZnd = "ZND(60-1200kVA)_07002";
constexpr int kRecords = 30;     // history and SCode records of the ZND
constexpr int kSilentRecord = 5; // the first record the ZND leaves unanswered
constexpr int kEndMs = 60000;    // a whole download, with a wide margin



} // namespace

Q_DECLARE_METATYPE(RecordKind)

class TestStoppedRecordsSim : public MainWindowFixture
{
    Q_OBJECT
    std::unique_ptr<UpsSimulator> m_ups;

    static PageDownload pageOf(RecordKind kind)
    {
        return kind == RecordKind::History ? PageDownload::History : PageDownload::Scode;
    }
    DownloadPages pages() const { return DownloadPages(m_window.get()); }
    // The page of the kind opened from the menu for the selected device.
    void open(RecordKind kind) { QVERIFY(pages().open(pageOf(kind))); }
    template <typename Page>
    Page* contentOf(RecordKind kind) const
    {
        return pages().content<Page>(pageOf(kind));
    }
    // A button of the page's frame: its close button, or the one with the text.
    QPushButton* frameButton(RecordKind kind, const char* text) const { return pages().frameButton(pageOf(kind), text); }
    bool setFault(const QString& fault)
    {
        return m_ups->command(QStringLiteral("slave %1 fault %2").arg(slaveOf(kZnd)).arg(fault)).startsWith("ok");
    }
    // Requests of the device from log line `from` on that are not record
    // requests: its polls.
    int pollsOf(const QString& key, int from) const
    {
        int polls = 0;
        for (const UpsSimulator::LogLine& line : requestsOf(*m_ups, slaveOf(key), -1, from))
            polls += line.field("fc") != 102 && line.field("fc") != 106 ? 1 : 0;
        return polls;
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
        QVERIFY(startWindow());
        QCOMPARE(createAndConnectSerialDevices(*manager(), {kKv31, kZnd}), 2);
        // The ZND selected and polled; the KV31 in the background rounds.
        manager()->selectDevice(row(kZnd));
        QCOMPARE(AppContext::instance().currentDeviceName(), kZnd);
        QVERIFY(polled(kZnd));
    }
    void init()
    {
        QVERIFY(setFault("none"));
        // Nothing of a test before left on the line.
        QTRY_VERIFY_WITH_TIMEOUT(noDownloadOnLine(), kEndMs);
        m_prompts->clear();
    }
    void cleanupTestCase()
    {
        endWindow();
        AppContext::instance().serialPortMgr()->closePort("COM7");
    }

    void stoppedDuringAResend_data()
    {
        QTest::addColumn<RecordKind>("kind");
        QTest::addColumn<bool>("close");
        QTest::newRow("history, Cancel") << RecordKind::History << false;
        QTest::newRow("history, Close") << RecordKind::History << true;
        QTest::newRow("SCode, Cancel") << RecordKind::Scode << false;
        QTest::newRow("SCode, Close") << RecordKind::Scode << true;
    }
    void stoppedDuringAResend()
    {
        QFETCH(RecordKind, kind);
        QFETCH(bool, close);
        const bool history = kind == RecordKind::History;
        const int fc = history ? 102 : 106;
        const int znd = slaveOf(kZnd);
        open(kind);
        auto* historyPage = contentOf<HistoryRecordWgt>(kind);
        auto* scodePage = contentOf<SCodeDataInfoWgt>(kind);
        QVERIFY(history ? historyPage != nullptr : scodePage != nullptr);
        QCOMPARE(history ? historyPage->deviceName() : scodePage->deviceName(), kZnd);
        QPushButton* download = history ? historyPage->downloadButton() : scodePage->downloadButton();
        QLabel* stateLabel = history ? historyPage->stateLabel() : scodePage->stateLabel();
        auto storedState = [history] {
            EXmlParser::DeviceProfile p;
            AppContext::instance().getDeviceProfile(kZnd, p);
            return history ? p.historyDownload.transferState : p.scodeDownload.transferState;
        };
        QVERIFY(setFault(QStringLiteral("silent@%1#%2").arg(fc).arg(kSilentRecord)));
        const int mark = m_ups->log().size();

        std::unique_ptr<LogCapture> log = std::make_unique<LogCapture>();
        QVERIFY(download->isEnabled());
        download->click();
        QVERIFY(downloadFlags().running(kind, kZnd));
        // The unanswered record request written a second time.
        const bool resent = QTest::qWaitFor(
            [&] { return log->containsPart("into resend proceedings") && requestOnLine(kZnd, fc, kSilentRecord); },
            kEndMs);
        log.reset();
        QVERIFY2(resent, qPrintable(QStringLiteral("%1 requests of code %2")
                                        .arg(requestsOf(*m_ups, znd, fc, mark).size())
                                        .arg(fc)));
        const int replyMs = serialLink()->replyTimeFor(serialLink()->currentTask());
        const int stopLine = m_ups->log().size();
        QPushButton* stop = frameButton(kind, close ? nullptr : "取消");
        QVERIFY(stop && stop->isEnabled());
        stop->click();
        QVERIFY(!downloadFlags().running(kind, kZnd));
        QCOMPARE(storedState(), EXmlParser::TransferStopped);

        // For longer than the re-sends left and the give-up would have
        // taken, with a wide margin: the request is not written again, no box.
        const int windowMs = (ModbusASCIIOrRTUConn::kBlockResends + 1) * replyMs + kWaitSlackMs;
        auto silentWrites = [&] { return requestsOf(*m_ups, znd, fc, mark, kSilentRecord).size(); };
        const bool quiet =
            neverWithin([&] { return silentWrites() > 2 || !m_prompts->texts().isEmpty(); }, windowMs);
        QVERIFY(setFault("none"));
        QVERIFY2(quiet, qPrintable(QStringLiteral("record %1 asked for %2 times; boxes: %3")
                                       .arg(kSilentRecord)
                                       .arg(silentWrites())
                                       .arg(m_prompts->texts().join('|'))));
        // Record 1 twice (the first reply restarts the list), 2 to 4 once,
        // 5 written and re-sent once.
        QList<int> starts;
        for (const UpsSimulator::LogLine& line : requestsOf(*m_ups, znd, fc, mark))
            starts << line.field("start");
        QCOMPARE(starts, QList<int>({1, 1, 2, 3, 4, 5, 5}));
        QCOMPARE(storedState(), EXmlParser::TransferStopped);
        QVERIFY(m_prompts->texts().isEmpty());
        for (const QString& key : {kKv31, kZnd}) {
            QVERIFY2(pollsOf(key, stopLine) > 0, qPrintable(key));
            QCOMPARE(state(key), QString("CONN"));
        }

        if (close)
            open(kind);
        const QString stopped =
            QStringLiteral("%1 (%2/%3)").arg(dictText("下载已停止")).arg(kSilentRecord - 1).arg(kRecords);
        QCOMPARE(stateLabel->text(), stopped);
        QVERIFY(!stateLabel->text().contains(dictText("通信失败")));
        QVERIFY(stateLabel->isVisibleTo(stateLabel->window()));
        QVERIFY(download->isEnabled());
        QVERIFY(m_prompts->texts().isEmpty());
        frameButton(kind, nullptr)->click();
    }
};

QTEST_MAIN(TestStoppedRecordsSim)
#include "tst_stoppedrecords_sim.moc"
