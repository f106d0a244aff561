// A download stopped and started again on a slow line, through the main
// window: a "ZND(60-1200kVA)" at slave 1 (selected), a "KV31(10-20kVA)" at 2
// and a "ZNX/ZEX(10-600kVA)" at 3, created and connected at 1200 baud on one
// half-duplex line of the UPS simulator, which holds each reply back by the
// time its request and reply take on the wire at that speed (a debug-data
// block about 4 s). Nothing is faulty.
//
// A clean debug-data download is taken first. Then the debug-command page is
// closed while the third block is on the wire, opened again 1.5 s later and
// the download started again, while that block's answer is still on its
// way: the answer belongs to the stopped download. The new one ends complete
// with its blocks equal to the clean download's, each asked for once.

#include "downloadpagesupport.h"

#include <QtTest>

namespace {

constexpr int kReopenMs = 1500;
constexpr int kEndMs = 120000; // a whole download at 1200 baud, with a wide margin

} // namespace

class TestSlowRestartSim : public DownloadLineFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { startLine(12, {"--half-duplex", "--wire-baud", "1200"}, QString(), "1200"); }
    void cleanupTestCase() { endLine(); }

    void closedAndStartedAgain()
    {
        const PageDownload kind = PageDownload::Debug;
        QVERIFY(download(kind, kEndMs));
        const QStringList clean = storedDownload(znd(), kind);
        QCOMPARE(clean.size(), 4);

        m_pages->startButton(kind)->click();
        QVERIFY(QTest::qWaitFor([this] { return requestOnLine(znd(), 108, 1201); }, kEndMs));
        m_pages->frameButton(kind)->click();
        QTest::qWait(kReopenMs);
        QVERIFY(requestOnLine(znd(), 108, 1201)); // its answer is still on the wire
        const int restart = m_ups->log().size();
        QVERIFY(m_pages->open(kind));
        m_pages->startButton(kind)->click();
        QVERIFY(waitInEventLoop([&] { return m_pages->idle(kind); }, kEndMs));

        const QStringList stored = storedDownload(znd(), kind);
        QVERIFY2(!stored.isEmpty(), "the download did not end complete");
        QVERIFY2(stored == clean, qPrintable(QStringLiteral("%1 of %2 blocks differ from a clean download")
                                                 .arg(differingParts(stored, clean))
                                                 .arg(clean.size())));
        QCOMPARE(startsOf(znd(), kind, restart), (QList<int>{1001, 1101, 1201, 1301}));
        QVERIFY(m_pages->endingLabel(kind)->text().isEmpty());
        QVERIFY2(m_prompts->texts().isEmpty(), qPrintable(m_prompts->texts().join('|')));
        m_pages->frameButton(kind)->click();
    }
};

QTEST_MAIN(TestSlowRestartSim)
#include "tst_slowrestart_sim.moc"
