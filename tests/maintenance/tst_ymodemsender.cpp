#include "maintenance/ymodemsender.h"

#include "app/finetimers.h"
#include "testsupport.h"
#include "ymodemsupport.h"

#include <QSerialPort>
#include <QTemporaryDir>
#include <QtTest>

#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace {

const char kAck = 0x06;
const char kNak = 0x15;
const char kCan = 0x18;
const char kEot = 0x04;

} // namespace

// The YMODEM sender against lrzsz's rb, and against a receiver the test
// plays byte by byte on a socat pseudo-terminal pair.
class TestYmodemSender : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<PtyPair> m_pair;
    QSerialPort m_peer;
    int m_case = 0;

    // Short waits: the test's receiver answers at once.
    static UpdateTiming quick()
    {
        UpdateTiming t;
        t.writeMs = 3000;
        t.handshakeMs = 1000;
        t.answerMs = 1000;
        t.answerSettleMs = 0;
        return t;
    }
    // rb drops its input right after each answer; a wider pause than the
    // default keeps a loaded test machine from losing a block.
    static UpdateTiming forRb()
    {
        UpdateTiming t;
        t.answerSettleMs = 20;
        return t;
    }

    // The receiver's part up to the first data block: "C", the header
    // block, `afterHeader` (ACK and "C").
    void handshake(const FirmwareImage& image, const QByteArray& afterHeader = QByteArray("\x06" "C", 2))
    {
        QVERIFY(writeBytes(m_peer, "C"));
        const QByteArray header = readBytes(m_peer, 133, 3000);
        QCOMPARE(header, YmodemSender::blockFrame(0, YmodemSender::headerPayload(image.name, image.bytes.size())));
        QVERIFY(writeBytes(m_peer, afterHeader));
    }
    QByteArray expectBlock(const FirmwareImage& image, int index, int packetSize = 1024)
    {
        const QByteArray frame = YmodemSender::blockFrame(quint8(index % 256),
                                                          YmodemSender::blockPayload(image.bytes, index, packetSize));
        const QByteArray got = readBytes(m_peer, frame.size(), 3000);
        return got == frame ? QByteArray() : QByteArray("block ") + QByteArray::number(index) + " differs";
    }

private slots:
    void init()
    {
        m_pair = std::make_unique<PtyPair>(m_dir.filePath(QString::number(++m_case)));
        QDir().mkpath(m_dir.filePath(QString::number(m_case)));
        QVERIFY(m_pair->start());
        m_peer.setPortName(m_pair->b());
        QVERIFY(m_peer.open(QIODevice::ReadWrite));
    }
    void cleanup()
    {
        m_peer.close();
        m_pair.reset();
    }

    // rb stores a byte-identical copy under the header's name.
    void rbStoresTheImage_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("1 byte") << 1;
        QTest::newRow("127 bytes") << 127;
        QTest::newRow("1024 bytes") << 1024;
        QTest::newRow("1100 bytes") << 1100;
        QTest::newRow("2 x 1024 + 700 bytes") << 2 * 1024 + 700;
    }
    void rbStoresTheImage()
    {
        QFETCH(int, size);
        RbReceiver rb(m_dir.filePath(QStringLiteral("rb%1").arg(size)));
        QVERIFY(rb.start());
        const FirmwareImage image = makeImage(size, QStringLiteral("fw_%1.bin").arg(size), "REC", quint32(size));
        SenderRun run;
        run.start(rb.linkPath(), image, 1024, 0, forRb());
        QVERIFY(run.wait());
        QVERIFY2(run.result(), qPrintable(run.events().join(QLatin1Char('\n'))));
        const QString stored = rb.storePath() + QStringLiteral("/fw_%1.bin").arg(size);
        QTRY_COMPARE_WITH_TIMEOUT(readWholeFile(stored), image.bytes, 5000);
        rb.stop();
        QCOMPARE(QDir(rb.storePath()).entryList(QDir::Files), QStringList{QFileInfo(stored).fileName()});

        const int blocks = YmodemSender::blockCount(size, 1024);
        QCOMPARE(run.events(QStringLiteral("frame ")).size(), blocks + 1);
        QVERIFY(run.events().contains(QStringLiteral("log File downloading... %1").arg(blocks)));
        QVERIFY(run.events().contains(QStringLiteral("log End-of-reception signal reply ACK command successful！ 1")));
    }

    // Started from a thread with a coarse timer slack (as some sessions hand
    // their processes), the sender's thread asks for fine timers: its pause
    // before each block stays a pause of a few milliseconds.
    void fineTimersUnderACoarseSlack()
    {
#ifdef __linux__
        const long long before = currentTimerSlackNs();
        prctl(PR_SET_TIMERSLACK, 10000000UL, 0, 0, 0); // new threads inherit it
        RbReceiver rb(m_dir.filePath(QStringLiteral("rb-slack")));
        QVERIFY(rb.start());
        const FirmwareImage image = makeImage(2 * 1024, QStringLiteral("slack.bin"));
        std::atomic<long long> slack{-1};
        SenderRun run;
        run.onLog = [&slack](const QString& text, qint64) {
            if (text.startsWith(QLatin1String("Receive device reply ACK")))
                slack = currentTimerSlackNs();
        };
        run.start(rb.linkPath(), image, 1024, 0, forRb());
        QVERIFY(run.wait());
        prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(before), 0, 0, 0);
        QVERIFY(run.result());
        QCOMPARE(slack.load(), 50000LL);
#else
        QSKIP("timer slack is a Linux setting");
#endif
    }

    // With four blocks the progress values 25, 50, 75 and 100 each come
    // before their block.
    void progressBeforeEachBlock()
    {
        RbReceiver rb(m_dir.filePath(QStringLiteral("rb-progress")));
        QVERIFY(rb.start());
        const FirmwareImage image = makeImage(3 * 1024 + 1, QStringLiteral("four.bin"));
        SenderRun run;
        run.start(rb.linkPath(), image, 1024, 0, forRb());
        QVERIFY(run.wait());
        QVERIFY(run.result());
        QStringList order;
        for (const QString& e : run.events()) {
            if (e.startsWith(QLatin1String("progress")) || e.startsWith(QLatin1String("frame")))
                order << e;
        }
        QCOMPARE(order, (QStringList{"frame 1", "progress 25", "frame 2", "progress 50", "frame 3", "progress 75",
                                     "frame 4", "progress 100", "frame 5"}));
        QTRY_COMPARE_WITH_TIMEOUT(readWholeFile(rb.storePath() + "/four.bin"), image.bytes, 5000);
    }

    // The ACK and the "C" after the header in one read are two answers;
    // each block gets its own ACK; one EOT, and the send is done.
    void ackAndCInOneRead()
    {
        const FirmwareImage image = makeImage(1500, QStringLiteral("two.bin"));
        SenderRun run;
        run.start(m_pair->a(), image, 1024, 0, quick());
        handshake(image);
        QVERIFY(expectBlock(image, 1).isEmpty());
        QVERIFY(writeBytes(m_peer, QByteArray(1, kAck)));
        QVERIFY(expectBlock(image, 2).isEmpty());
        QVERIFY(writeBytes(m_peer, QByteArray(1, kAck)));
        QCOMPARE(readBytes(m_peer, 1, 3000), QByteArray(1, kEot));
        QVERIFY(writeBytes(m_peer, QByteArray(1, kAck)));
        QVERIFY(run.wait());
        QVERIFY(run.result());
        // A REC image gets no more EOT; nothing else follows.
        QCOMPARE(readBytes(m_peer, 1, 300), QByteArray());
        QVERIFY(run.events().contains("log Receive device <handshake again> C command successful！ 1"));
    }

    // Bytes before the first "C" are passed over; block numbers wrap at 256
    // with packets of 128 bytes.
    void numbersWrap()
    {
        const FirmwareImage image = makeImage(258 * 128 - 5, QStringLiteral("wrap.bin"));
        SenderRun run;
        run.start(m_pair->a(), image, 128, 0, quick());
        QVERIFY(writeBytes(m_peer, "xyC"));
        QCOMPARE(readBytes(m_peer, 133, 3000).left(3), QByteArray::fromHex("0100FF"));
        QVERIFY(writeBytes(m_peer, QByteArray("\x06" "C", 2)));
        for (int i = 1; i <= 258; ++i) {
            const QByteArray block = readBytes(m_peer, 133, 3000);
            QCOMPARE(block, YmodemSender::blockFrame(quint8(i % 256), YmodemSender::blockPayload(image.bytes, i, 128)));
            if (i == 256)
                QCOMPARE(block.left(3), QByteArray::fromHex("0100FF"));
            if (i == 257)
                QCOMPARE(block.left(3), QByteArray::fromHex("0101FE"));
            QVERIFY(writeBytes(m_peer, QByteArray(1, kAck)));
        }
        QCOMPARE(readBytes(m_peer, 1, 3000), QByteArray(1, kEot));
        QVERIFY(writeBytes(m_peer, QByteArray(1, kAck)));
        QVERIFY(run.wait());
        QVERIFY(run.result());
    }

    // A stop seen after the handshake: five CAN bytes, no EOT, a failed send.
    void stopBeforeFirstBlock()
    {
        const FirmwareImage image = makeImage(3000, QStringLiteral("stop.bin"));
        SenderRun run;
        run.onLog = [&run](const QString& text, qint64) {
            if (text.startsWith(QLatin1String("Receive device <handshake again> C")))
                run.canRun = false;
        };
        run.start(m_pair->a(), image, 1024, 0, quick());
        handshake(image);
        QCOMPARE(readBytes(m_peer, 6, 1000), QByteArray(5, kCan));
        QVERIFY(run.wait());
        QVERIFY(!run.result());
        QCOMPARE(run.events(QStringLiteral("progress")), QStringList());
        QCOMPARE(run.events().last(), QStringLiteral("log Fail！cause：isCanRun val: 0"));
    }

    // A stop seen after block 2's ACK: CAN right after, no block 3, no EOT.
    void stopAfterBlockTwo()
    {
        const FirmwareImage image = makeImage(4 * 1024, QStringLiteral("stop2.bin"));
        SenderRun run;
        run.onLog = [&run](const QString& text, qint64 number) {
            if (text.startsWith(QLatin1String("Receive device reply ACK")) && number == 2)
                run.canRun = false;
        };
        run.start(m_pair->a(), image, 1024, 0, quick());
        handshake(image);
        for (int i = 1; i <= 2; ++i) {
            QVERIFY(expectBlock(image, i).isEmpty());
            QVERIFY(writeBytes(m_peer, QByteArray(1, kAck)));
        }
        QCOMPARE(readBytes(m_peer, 6, 1000), QByteArray(5, kCan));
        QVERIFY(run.wait());
        QVERIFY(!run.result());
        QCOMPARE(run.events(QStringLiteral("log Fail！cause：isCanRun")).size(), 2);
    }

    // A NAK is no ACK: the send fails and nothing is sent again.
    void nakFailsWithoutRetry()
    {
        const FirmwareImage image = makeImage(2048, QStringLiteral("nak.bin"));
        SenderRun run;
        run.start(m_pair->a(), image, 1024, 0, quick());
        handshake(image);
        QVERIFY(expectBlock(image, 1).isEmpty());
        QVERIFY(writeBytes(m_peer, QByteArray(1, kAck)));
        QVERIFY(expectBlock(image, 2).isEmpty());
        QVERIFY(writeBytes(m_peer, QByteArray(1, kNak)));
        QVERIFY(run.wait());
        QVERIFY(!run.result());
        QCOMPARE(readBytes(m_peer, 1, 300), QByteArray());
        QCOMPARE(run.events().last(), QStringLiteral("log Fail！cause：failure to receive device reply ACK command！ 1"));
    }

    // An inverter image ends with eleven EOT; only the first is answered.
    void inverterImageEndsWithElevenEot()
    {
        const FirmwareImage image = makeImage(100, QStringLiteral("inv.bin"), "INV");
        SenderRun run;
        run.start(m_pair->a(), image, 1024, 0, quick());
        handshake(image);
        QVERIFY(expectBlock(image, 1).isEmpty());
        QVERIFY(writeBytes(m_peer, QByteArray(1, kAck)));
        QCOMPARE(readBytes(m_peer, 1, 3000), QByteArray(1, kEot));
        QVERIFY(writeBytes(m_peer, QByteArray(1, kAck)));
        QCOMPARE(readBytes(m_peer, 11, 1000), QByteArray(10, kEot));
        QVERIFY(run.wait());
        QVERIFY(run.result());
    }

    // Failures of the handshake, each with its own log line.
    void handshakeFailures_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("afterHeader");
        QTest::addColumn<QString>("line");
        QTest::newRow("no C") << QByteArray("xx") << QByteArray()
                              << "log Fail！cause：failed to send SOH frame to receive C instruction！ 0";
        QTest::newRow("no ACK to the header") << QByteArray("C") << QByteArray()
                                              << "log Fail！cause：failed to send SOH frame to receive ACK instruction！ 0";
        QTest::newRow("NAK to the header") << QByteArray("C") << QByteArray(1, kNak)
                                           << "log Fail！cause：failed to send SOH frame to receive ACK instruction！ 0";
        QTest::newRow("no second C") << QByteArray("C") << QByteArray(1, kAck)
                                     << "log Fail！cause：receive device <handshake again> C command failed！ 0";
    }
    void handshakeFailures()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, afterHeader);
        QFETCH(QString, line);
        const FirmwareImage image = makeImage(10, QStringLiteral("h.bin"));
        SenderRun run;
        UpdateTiming timing = quick();
        timing.handshakeMs = 400;
        timing.answerMs = 400;
        run.start(m_pair->a(), image, 1024, 0, timing);
        QVERIFY(writeBytes(m_peer, first));
        if (first == "C") {
            QCOMPARE(readBytes(m_peer, 133, 3000).size(), 133);
            if (!afterHeader.isEmpty())
                QVERIFY(writeBytes(m_peer, afterHeader));
        }
        QVERIFY(run.wait());
        QVERIFY(!run.result());
        QCOMPARE(run.events().last(), line);
        QCOMPARE(readBytes(m_peer, 1, 200), QByteArray());
    }

    // An EOT without ACK fails the send.
    void eotWithoutAck()
    {
        const FirmwareImage image = makeImage(10, QStringLiteral("e.bin"));
        SenderRun run;
        UpdateTiming timing = quick();
        timing.answerMs = 400;
        run.start(m_pair->a(), image, 1024, 0, timing);
        handshake(image);
        QVERIFY(expectBlock(image, 1).isEmpty());
        QVERIFY(writeBytes(m_peer, QByteArray(1, kAck)));
        QCOMPARE(readBytes(m_peer, 1, 3000), QByteArray(1, kEot));
        QVERIFY(run.wait());
        QVERIFY(!run.result());
        QCOMPARE(run.events().last(), QStringLiteral("log Fail！cause：receive end signal reply ACK command failed！ 0"));
    }
};

QTEST_GUILESS_MAIN(TestYmodemSender)
#include "tst_ymodemsender.moc"
