// Downloads started again while answers to the requests of the download
// before are still owed, through the main window: a "ZND(60-1200kVA)" at
// slave 1 (selected, 40 history and 12 SCode records), a "KV31(10-20kVA)"
// at 2 and a "ZNX/ZEX(10-600kVA)" at 3 on one full-duplex line of the UPS
// simulator (as RS-232 or a 4-wire line: a device that takes its time still
// answers every request it got, while later requests pass its answers).
// Every answer takes 60 ms, longer than the link's least interval between
// two writes, so while a download runs the line awaits an answer nearly
// all the time, as on a slower line: an answer that comes late meets the
// wait for another request.
//
// Modbus RTU carries no request number: an answer that comes after its
// request's reply time looks like the answer to whatever request the line
// awaits then. For each download a clean one is taken first; then
// - "取消" is pressed 150 ms after the request for record 5 went out, which
//   the ZND answers 1.8 s late (past the reply time of 1.5 s), and the
//   download is started again 0.3 s later;
// - the ZND answers every history request 7 s late, so the download is
//   given up after four writes of record 1 ("通信失败"); then it answers on
//   time and the download is started again at once.
// The new download ends complete with every record equal to the clean
// download's and asks for each record once: no owed answer is taken for
// one of its records.

#include "downloadpagesupport.h"

#include <QtTest>

namespace {

constexpr int kHistory = 40;
constexpr int kScode = 12;
constexpr int kEndMs = 120000; // a whole download, with a wide margin
constexpr int kReplyDelayMs = 60;

} // namespace

class TestOwedAnswersSim : public DownloadLineFixture
{
    Q_OBJECT
    int records(PageDownload kind) const { return kind == PageDownload::History ? kHistory : kScode; }

private slots:
    void initTestCase()
    {
        startLine(7, {"--reply-delay-ms", QString::number(kReplyDelayMs)},
                  QStringLiteral(",history=%1,scode=%2").arg(kHistory).arg(kScode));
    }
    void init() { startRow(kEndMs); }
    void cleanupTestCase() { endLine(); }

    void cancelledWhileAnAnswerIsOwed_data()
    {
        QTest::addColumn<PageDownload>("kind");
        QTest::newRow("history") << PageDownload::History;
        QTest::newRow("SCode") << PageDownload::Scode;
    }
    void cancelledWhileAnAnswerIsOwed()
    {
        QFETCH(PageDownload, kind);
        const int fc = funcCodeOf(kind);
        const QStringList reference = cleanDownload(kind, kEndMs);
        QVERIFY(!reference.isEmpty());

        QVERIFY(setFault(znd(), QStringLiteral("late:1800@%1#5*1").arg(fc)));
        QVERIFY(m_pages->open(kind));
        m_pages->startButton(kind)->click();
        QVERIFY(waitInEventLoop([&] { return requestOnLine(znd(), fc, 5); }, kEndMs));
        QTest::qWait(150);
        QPushButton* cancel = m_pages->frameButton(kind, "取消");
        QVERIFY(cancel && cancel->isEnabled());
        cancel->click();
        QVERIFY(m_pages->idle(kind));
        QTest::qWait(300);

        startAgainAndCheck(kind, reference, records(kind), kEndMs);
    }

    void startedAgainAfterItsFailure()
    {
        const PageDownload kind = PageDownload::History;
        const QStringList reference = cleanDownload(kind, kEndMs);
        QVERIFY(!reference.isEmpty());

        QVERIFY(setFault(znd(), "late:7000@102"));
        QVERIFY(m_pages->open(kind));
        m_pages->startButton(kind)->click();
        QVERIFY(waitInEventLoop([&] { return m_pages->idle(kind); }, kEndMs));
        QVERIFY2(m_pages->endingLabel(kind)->text().startsWith(dictText("通信失败")),
                 qPrintable(m_pages->endingLabel(kind)->text()));
        QCOMPARE(startsOf(znd(), kind, 0).mid(startsOf(znd(), kind, 0).size() - 4), (QList<int>{1, 1, 1, 1}));
        QVERIFY(setFault(znd(), "none"));
        m_prompts->clear();

        startAgainAndCheck(kind, reference, records(kind), kEndMs);
    }
};

QTEST_MAIN(TestOwedAnswersSim)
#include "tst_owedanswers_sim.moc"
