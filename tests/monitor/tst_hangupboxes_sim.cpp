// A line hung up while the user leaves the boxes that follow open: a
// "ZND(60-1200kVA)" at slave 1 (selected), a "KV31(10-20kVA)" at 2 and a
// "ZNX/ZEX(10-600kVA)" at 3 on one half-duplex line of the UPS simulator,
// created and connected through the main window's device list. The ZND's
// next request hangs the line up (the port gets an I/O error and the link
// takes it down), with no download running, during a fault-wave download
// and during a history download; or the KV31's next request does during the
// ZND's history download (each record answered after 700 ms), whose next
// request then waits for the line. Every box is held open for 10 s by an
// event loop of its own, as a real modal box is.
//
// Whatever box is open: the rows show the disconnection and the devices'
// polls stop at once, nothing is written to or awaited on the closed port,
// no device of it is declared lost, and "设备断开连接" comes once (after the
// download's own "通信失败", when one ran: at once, also for a request that
// waited for the line).

#include "app/textdictionary.h"

#include "configsupport.h"
#include "downloadpagesupport.h"
#include "heldmodalsupport.h"

#include <QTimer>
#include <QtTest>

#include <optional>

namespace {

constexpr int kHoldMs = 10000;
constexpr int kAfterMs = 3000; // watched on after the boxes closed

} // namespace

class TestHangupBoxesSim : public DownloadLineFixture
{
    Q_OBJECT

    bool allDisconnected() const
    {
        for (const QString& device : keys()) {
            if (state(device) != QLatin1String("UNCONN") || polled(device))
                return false;
        }
        return true;
    }

private slots:
    void initTestCase()
    {
        startLine(11, {"--half-duplex", "--reply-delay-ms", "60"}, ",history=40");
        m_prompts.reset(); // each test holds its own boxes
    }
    // The line served again and its devices connected, the ZND selected
    // and every device answered.
    void init()
    {
        if (!portOpen(portName())) {
            QVERIFY(m_ups->command("reopen").startsWith("ok"));
            for (const QString& device : keys())
                connectRow(device);
        }
        manager()->selectDevice(row(znd()));
        QVERIFY(waitInEventLoop(
            [this] {
                for (const QString& device : keys()) {
                    if (AppContext::instance().serialConn()->failureCount(device) != 0)
                        return false;
                }
                return true;
            },
            2 * 4000 + kWaitSlackMs));
    }
    void cleanupTestCase() { endLine(); }

    void hungUp_data()
    {
        QTest::addColumn<bool>("running"); // a download runs
        QTest::addColumn<PageDownload>("kind");
        QTest::addColumn<bool>("byOther"); // the KV31's request hangs the line up
        QTest::newRow("no download") << false << PageDownload::Wave << false;
        QTest::newRow("fault-wave download") << true << PageDownload::Wave << false;
        QTest::newRow("history download") << true << PageDownload::History << false;
        QTest::newRow("history download, waiting for the line") << true << PageDownload::History << true;
    }
    void hungUp()
    {
        QFETCH(bool, running);
        QFETCH(PageDownload, kind);
        QFETCH(bool, byOther);
        const std::optional<PageDownload> download = running ? std::optional<PageDownload>(kind) : std::nullopt;
        HeldPromptBoxes boxes(kHoldMs, QString()); // every box
        // Slow enough records that the KV31 is read while they come.
        QVERIFY(setFault(znd(), byOther ? "late:700@102" : "none"));
        if (download) {
            QVERIFY(m_pages->open(*download));
            m_pages->startButton(*download)->click();
            // A few blocks or records in.
            QVERIFY(waitInEventLoop(
                [&] { return requestsOf(*m_ups, slaveOf(znd()), funcCodeOf(*download)).size() >= 4; },
                kWaitSlackMs));
        }

        LogCapture log;
        qint64 disconnectedMs = 0; // when every row showed the disconnection
        QTimer probe;
        connect(&probe, &QTimer::timeout, this, [&] {
            if (!disconnectedMs && allDisconnected())
                disconnectedMs = wallClockMs();
        });
        probe.start(20);
        const qint64 hungUpMs = wallClockMs();
        QVERIFY(setFault(byOther ? kv31() : znd(), "hangup"));

        // Every box came and was closed; then the line is watched on.
        const bool closed = waitInEventLoop(
            [&] {
                return boxes.texts().contains(dictText("设备断开连接"))
                    && boxes.windows().last().closedMs > 0 && boxes.windows().first().closedMs > 0;
            },
            3 * kHoldMs + kWaitSlackMs);
        QTest::qWait(kAfterMs);
        probe.stop();
        const QStringList messages = log.messages();
        QVERIFY2(closed, qPrintable(boxes.texts().join('|')));

        // One "设备断开连接", after the download's own failure when one ran;
        // no device of the line declared lost.
        QStringList expected;
        if (download)
            expected << dictText("通信失败");
        expected << dictText("设备断开连接");
        QCOMPARE(boxes.texts(), expected);
        // The rows showed it while the first box was open.
        const HeldWindow first = boxes.windows().first();
        QVERIFY2(disconnectedMs > 0 && disconnectedMs < first.closedMs,
                 qPrintable(QStringLiteral("rows disconnected %1 ms after the hang-up, first box open for %2 ms")
                                .arg(disconnectedMs ? disconnectedMs - hungUpMs : -1)
                                .arg(first.closedMs - first.openedMs)));
        QVERIFY(allDisconnected());
        // Nothing written to or awaited on the closed port, and no watch of
        // the ended download runs on behind the boxes.
        for (const QString& message : messages) {
            QVERIFY2(!message.contains("is not open") && !message.contains("stopped answering")
                         && !message.contains("after its last write"),
                     qPrintable(message));
        }
        if (download)
            m_pages->frameButton(*download)->click();
    }
};

QTEST_MAIN(TestHangupBoxesSim)
#include "tst_hangupboxes_sim.moc"
