// Downloads whose device answers one request after its reply time, through
// the main window: a "ZND(60-1200kVA)" at slave 1 (selected, 40 history and
// 12 SCode records), a "KV31(10-20kVA)" at 2 and a "ZNX/ZEX(10-600kVA)" at 3
// on one line of the UPS simulator where requests and replies pass each
// other (a device that takes its time answers every request it got).
//
// For each download (rectifier wave, debug data, history, SCode) a clean
// download is taken first. Then the ZND answers the download's requests
// 200 ms after they came, and the first write of one of them 1.6 s late:
// the link writes a block or record request again (a debug-data request it
// gives up), and answers come while later requests are on the line. None may
// be taken for theirs: the download ends complete with every block or record
// equal to the clean download's, or says that it failed; it never reads
// complete with wrong data.

#include "downloadpagesupport.h"

#include <QtTest>

namespace {

// One write of a request is answered after the link's reply time of 1500 ms
// (it writes the request again), the other requests of the download 200 ms
// after they came: the late answer comes while the link awaits the answer
// to the request written again, and that answer comes while it awaits the
// next request's, 100 ms from either side.
constexpr int kLateMs = 1600;
constexpr int kSlowMs = 200;
constexpr int kEndMs = 120000; // a whole download, with a wide margin

} // namespace

class TestLateAnswersSim : public DownloadLineFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { startLine(7, {}, ",history=40,scode=12"); }
    void init() { startRow(kEndMs); }
    void cleanupTestCase() { endLine(); }

    void answeredLate_data()
    {
        QTest::addColumn<PageDownload>("kind");
        QTest::addColumn<int>("late"); // the first register of the request answered late
        // Blocks and records are written again when unanswered; debug data
        // are not, so that download ends failed.
        QTest::newRow("wave") << PageDownload::Wave << 501;
        QTest::newRow("debug data") << PageDownload::Debug << 1101;
        QTest::newRow("history") << PageDownload::History << 5;
        QTest::newRow("SCode") << PageDownload::Scode << 5;
    }
    void answeredLate()
    {
        QFETCH(PageDownload, kind);
        QFETCH(int, late);
        QVERIFY(download(kind, kEndMs));
        const QStringList clean = storedDownload(znd(), kind);
        QVERIFY(!clean.isEmpty());
        QVERIFY2(m_prompts->texts().isEmpty(), qPrintable(m_prompts->texts().join('|')));
        m_pages->frameButton(kind)->click();

        // The request's first write only is answered late (of two faults
        // that match a request, the later one acts).
        const int fc = funcCodeOf(kind);
        QVERIFY(setFault(znd(), QStringLiteral("late:%1@%2,late:%3@%2#%4*1").arg(kSlowMs).arg(fc).arg(kLateMs).arg(late)));
        QVERIFY(download(kind, kEndMs));
        const QStringList stored = storedDownload(znd(), kind);
        if (kind == PageDownload::Debug && stored.isEmpty()) {
            // Given up (on a machine so busy that the late answer was read
            // before the reply time ran out, the download is complete).
            QCOMPARE(m_prompts->texts(), QStringList{dictText("通信失败")});
            QVERIFY(m_pages->endingLabel(kind)->text().startsWith(dictText("通信失败")));
        } else {
            QVERIFY2(!stored.isEmpty(), qPrintable(m_prompts->texts().join('|')));
            QVERIFY2(stored == clean,
                     qPrintable(QStringLiteral("%1 of %2 blocks or records differ from a clean download")
                                    .arg(differingParts(stored, clean))
                                    .arg(clean.size())));
            QVERIFY2(m_prompts->texts().isEmpty(), qPrintable(m_prompts->texts().join('|')));
        }
        // The late answer was not taken for another request: the devices'
        // polls went on with good answers, and nobody was lost.
        for (const QString& device : keys())
            QCOMPARE(state(device), QString("CONN"));
        m_pages->frameButton(kind)->click();
    }
};

QTEST_MAIN(TestLateAnswersSim)
#include "tst_lateanswers_sim.moc"
