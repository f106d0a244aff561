// A download stopped while its request is on the line and started again at
// once, through the main window: a "ZND(60-1200kVA)" at slave 1 (selected,
// 40 history and 12 SCode records), a "KV31(10-20kVA)" at 2 and a
// "ZNX/ZEX(10-600kVA)" at 3 on one half-duplex line of the UPS simulator,
// created and connected through the device list. What the simulator logs is
// what went on the line; boxes go to a PromptRecorder.
//
// For each download (rectifier wave, debug data, history, SCode) a clean
// download is taken first. Then the ZND answers one request of the download
// late, within its reply time or, for debug data, after it; while the link
// awaits that answer the page is closed or "取消" pressed, and the download
// is started again at once. The late answer belongs to the stopped
// download: the new one ends complete with every block or record equal to
// the clean download's, asks for each of them once (one chain of
// requests), and no box comes. An answer due after the reply time keeps
// the line quiet until it came: the new download's first request does not
// meet it on the half-duplex line.

#include "downloadpagesupport.h"

#include <QMap>
#include <QtTest>

namespace {

constexpr int kHistory = 40;
constexpr int kScode = 12;
constexpr int kLateMs = 1300;  // within the link's least reply time of 1500 ms
constexpr int kPastReplyMs = 1800; // after it
constexpr int kEndMs = 120000; // a whole download, with a wide margin

} // namespace

class TestRestartedDownloadsSim : public DownloadLineFixture
{
    Q_OBJECT
    QMap<PageDownload, QStringList> m_clean; // a clean download of each kind

private slots:
    void initTestCase()
    {
        startLine(7, {"--half-duplex"}, QStringLiteral(",history=%1,scode=%2").arg(kHistory).arg(kScode));
    }
    void init() { startRow(kEndMs); }
    void cleanupTestCase() { endLine(); }

    void stoppedAndStartedAtOnce_data()
    {
        QTest::addColumn<PageDownload>("kind");
        QTest::addColumn<int>("late");    // the first register of the request answered late
        QTest::addColumn<bool>("cancel"); // stopped by "取消", else by the frame's close button
        QTest::addColumn<int>("lateMs");  // how late it is answered
        QTest::newRow("wave, closed") << PageDownload::Wave << 501 << false << kLateMs;
        QTest::newRow("debug data, closed") << PageDownload::Debug << 1301 << false << kLateMs;
        QTest::newRow("debug data, closed, answered after its reply time")
            << PageDownload::Debug << 1301 << false << kPastReplyMs;
        QTest::newRow("history, closed") << PageDownload::History << 5 << false << kLateMs;
        QTest::newRow("history, cancelled") << PageDownload::History << 5 << true << kLateMs;
        QTest::newRow("SCode, closed") << PageDownload::Scode << 5 << false << kLateMs;
        QTest::newRow("SCode, cancelled") << PageDownload::Scode << 5 << true << kLateMs;
    }
    void stoppedAndStartedAtOnce()
    {
        QFETCH(PageDownload, kind);
        QFETCH(int, late);
        QFETCH(bool, cancel);
        QFETCH(int, lateMs);
        const int fc = funcCodeOf(kind);
        if (!m_clean.contains(kind)) {
            QVERIFY(download(kind, kEndMs));
            m_clean.insert(kind, storedDownload(znd(), kind));
            m_pages->frameButton(kind)->click();
            QVERIFY(!m_clean.value(kind).isEmpty());
            QVERIFY2(m_prompts->texts().isEmpty(), qPrintable(m_prompts->texts().join('|')));
        }
        const QStringList clean = m_clean.value(kind);

        // The request answered late goes on the line; the page stops its download.
        QVERIFY(setFault(znd(), QStringLiteral("late:%1@%2#%3").arg(lateMs).arg(fc).arg(late)));
        QVERIFY(m_pages->open(kind));
        m_pages->startButton(kind)->click();
        QVERIFY(QTest::qWaitFor([&] { return requestOnLine(znd(), fc, late); }, kEndMs));
        QPushButton* stop = m_pages->frameButton(kind, cancel ? "取消" : nullptr);
        QVERIFY(stop && stop->isEnabled());
        stop->click();
        QVERIFY(setFault(znd(), "none"));
        QVERIFY(requestOnLine(znd(), fc, late)); // its answer is still due

        // Started again at once, while that answer is on its way.
        const int restart = m_ups->log().size();
        if (!cancel)
            QVERIFY(m_pages->open(kind));
        QVERIFY(m_pages->startButton(kind)->isEnabled());
        m_pages->startButton(kind)->click();
        QVERIFY(!m_pages->idle(kind));
        checkRestarted(kind, clean, restart, kind == PageDownload::History ? kHistory : kScode, kEndMs);
        if (QTest::currentTestFailed())
            return;
        for (const UpsSimulator::LogLine& line : m_ups->log().mid(restart))
            QVERIFY2(!line.text.contains("collision"), qPrintable(line.text));
        m_pages->frameButton(kind)->click();
    }
};

QTEST_MAIN(TestRestartedDownloadsSim)
#include "tst_restarteddownloads_sim.moc"
