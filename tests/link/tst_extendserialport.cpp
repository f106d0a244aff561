#include "host/comportmap.h"
#include "link/extendserialport.h"
#include "link/modbusprotocalparser.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// The framed port on one end of a socat pseudo-terminal pair; the test
// writes into the other end.
class TestExtendSerialPort : public QObject
{
    static constexpr int kLongSilenceMs = 1000;

    Q_OBJECT
    QTemporaryDir m_dir;
    QProcess m_socat;
    QSerialPort m_peer;

    void openPair(ExtendSerialPort& port, const QString& mode)
    {
        port.setComPortName("COM3");
        port.setProtocolMode(mode);
        port.setEndCharCheck(true);
        port.setSilenceCheck(true);
        port.setSilenceInterval(200);
        QVERIFY(port.open(QIODevice::ReadWrite));
    }
    void send(const QByteArray& bytes)
    {
        m_peer.write(bytes);
        QVERIFY(m_peer.waitForBytesWritten(1000));
    }

private slots:
    void initTestCase()
    {
        ComPortMap::setFilePath(m_dir.path() + "/comPorts.ini");
        const QString a = m_dir.path() + "/ptyA", b = m_dir.path() + "/ptyB";
        m_socat.start("socat", {"pty,raw,echo=0,link=" + a, "pty,raw,echo=0,link=" + b});
        QVERIFY(m_socat.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(a) && QFileInfo::exists(b), 5000);
        QVERIFY(ComPortMap::mapPort(3, a));
        m_peer.setPortName(b);
        QVERIFY(m_peer.open(QIODevice::ReadWrite));
    }
    void cleanupTestCase()
    {
        m_peer.close();
        m_socat.terminate();
        m_socat.waitForFinished();
    }

    void asciiFrameEndsWithLineFeedChunk()
    {
        ExtendSerialPort port;
        openPair(port, "ASCII");
        QSignalSpy frames(&port, &ExtendSerialPort::sigSerialPortReadFinished);
        send(":0103");
        QTest::qWait(100);
        QCOMPARE(frames.count(), 0);
        send("00\r\n");
        QTRY_COMPARE(frames.count(), 1);
        QByteArray frame;
        port.takeFrame(frame);
        QCOMPARE(frame, QByteArray(":010300\r\n"));
        QByteArray kept("kept");
        port.takeFrame(kept);
        QCOMPARE(kept, QByteArray("kept"));
    }

    void rtuFrameEndsAfterSilence()
    {
        ExtendSerialPort port;
        openPair(port, "RTU");
        QSignalSpy frames(&port, &ExtendSerialPort::sigSerialPortReadFinished);
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 3; ++i) {
            send(QByteArray(1, char(i)));
            QTest::qWait(50);
        }
        QTRY_COMPARE_WITH_TIMEOUT(frames.count(), 1, kWaitSlackMs);
        QVERIFY(clock.elapsed() >= 300); // 200 ms after the last byte
        QCOMPARE(port.receiveBuffer(), QByteArray("\x00\x01\x02", 3));
    }

    // With the awaited reply named, a frame ends as soon as it is that
    // reply; anything else still ends by the silence (or, in ASCII, at LF).
    void awaitedReplyEndsAtOnce_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("asciiRequest");
        QTest::addColumn<QByteArray>("reply"); // RTU: body without CRC; ASCII: the frame
        QTest::addColumn<bool>("goodCrc");
        QTest::addColumn<bool>("early");
        const QByteArray read = QByteArray::fromHex("010304000A0014");
        QTest::newRow("read reply") << "RTU" << false << read << true << true;
        QTest::newRow("exception reply") << "RTU" << false << QByteArray::fromHex("018302") << true << true;
        QTest::newRow("one byte short") << "RTU" << false << read.left(6) << true << false;
        QTest::newRow("bad CRC") << "RTU" << false << read << false << false;
        QTest::newRow("another slave") << "RTU" << false << QByteArray::fromHex("020304000A0014") << true << false;
        QTest::newRow("another function code") << "RTU" << false << QByteArray::fromHex("010404000A0014") << true
                                               << false;
        QTest::newRow("ASCII reply on an RTU port") << "RTU" << true << QByteArray(":010304000A0014DA\r\n") << true
                                                    << true;
        QTest::newRow("read reply on an ASCII port") << "ASCII" << false << read << true << true;
    }
    void awaitedReplyEndsAtOnce()
    {
        QFETCH(QString, mode);
        QFETCH(bool, asciiRequest);
        QFETCH(QByteArray, reply);
        QFETCH(bool, goodCrc);
        QFETCH(bool, early);
        ExtendSerialPort port;
        openPair(port, mode);
        // A long silence, so that a reply ended at once and one ended by
        // the silence lie far apart even on a busy machine.
        port.setSilenceInterval(kLongSilenceMs);
        ModbusProtocal::ModbTaskStruct request;
        request.protocolId = asciiRequest ? ModbusProtocal::ProtocolAscii : ModbusProtocal::ProtocolRtu;
        request.slaveAddr = 1;
        request.funcCode = 3;
        request.regCount = 2;
        ExtendSerialPort::AwaitedReply awaited;
        awaited.ascii = asciiRequest;
        awaited.slave = request.slaveAddr;
        awaited.funcCode = request.funcCode;
        awaited.lengths = ModbusProtocalParser::rtuReplyLengths(request);
        port.awaitReply(awaited);

        QByteArray bytes = reply;
        if (!asciiRequest) {
            const quint16 crc = ModbusProtocalParser::crc16(reply) ^ (goodCrc ? 0 : 0x0101);
            bytes.append(char(crc & 0xFF)).append(char(crc >> 8));
        }
        QSignalSpy frames(&port, &ExtendSerialPort::sigSerialPortReadFinished);
        QElapsedTimer clock;
        clock.start();
        // When the port last read and when it announced, on the test's own
        // clock: a busy machine delays the bytes on their way; the reply is
        // announced at the event loop's next turn after the read that
        // completes it (this handler runs after the port's own one), far
        // sooner than the silence would end it.
        qint64 lastRead = -1;
        qint64 announcedAt = -1;
        connect(&port, &QSerialPort::readyRead, this, [&] { lastRead = clock.elapsed(); });
        connect(&port, &ExtendSerialPort::sigSerialPortReadFinished, this, [&] {
            if (announcedAt < 0)
                announcedAt = clock.elapsed();
        });
        // In two pieces, as a line delivers it.
        send(bytes.left(3));
        QTest::qWait(20);
        QCOMPARE(frames.count(), 0);
        send(bytes.mid(3));
        const bool announced = QTest::qWaitFor([&] { return frames.count() > 0; }, kWaitSlackMs);
        if (early) {
            QVERIFY(announced);
            QVERIFY2(announcedAt >= lastRead && announcedAt - lastRead < kLongSilenceMs / 2,
                     qPrintable(QStringLiteral("announced at %1 ms, last read at %2 ms").arg(announcedAt).arg(lastRead)));
        } else if (mode == "RTU") {
            QVERIFY(announced);
            QVERIFY2(clock.elapsed() >= kLongSilenceMs / 2, qPrintable(QString::number(clock.elapsed()))); // the silence
        }
        QTest::qWait(250);
        QCOMPARE(frames.count(), early || mode == "RTU" ? 1 : 0);
        QCOMPARE(port.receiveBuffer(), bytes);
    }

    // The lengths an RTU reply may have, by request.
    void rtuReplyLengths_data()
    {
        QTest::addColumn<int>("protocol");
        QTest::addColumn<int>("funcCode");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("dataBytes");
        QTest::addColumn<QVector<int>>("lengths");
        QTest::newRow("3, 40 registers") << 1 << 3 << 40 << 0 << QVector<int>{85};
        QTest::newRow("4, 120 registers") << 1 << 4 << 120 << 0 << QVector<int>{245};
        QTest::newRow("101 setting block") << 1 << 101 << 35 << 0 << QVector<int>{75};
        QTest::newRow("109 module data") << 1 << 109 << 73 << 0 << QVector<int>{151};
        QTest::newRow("more than a byte count holds") << 1 << 3 << 200 << 0 << QVector<int>{};
        QTest::newRow("6 write echo") << 1 << 6 << 0 << 0 << QVector<int>{8};
        QTest::newRow("16, standard or echo") << 1 << 16 << 2 << 4 << QVector<int>{8, 13};
        QTest::newRow("104 command echo") << 1 << 104 << 1 << 0 << QVector<int>{11};
        QTest::newRow("unknown code") << 1 << 77 << 1 << 0 << QVector<int>{};
        QTest::newRow("ASCII request") << 0 << 3 << 40 << 0 << QVector<int>{};
    }
    void rtuReplyLengths()
    {
        QFETCH(int, protocol);
        QFETCH(int, funcCode);
        QFETCH(int, count);
        QFETCH(int, dataBytes);
        QFETCH(QVector<int>, lengths);
        ModbusProtocal::ModbTaskStruct request;
        request.protocolId = protocol;
        request.funcCode = quint8(funcCode);
        request.regCount = quint16(count);
        request.data = QByteArray(dataBytes, '\0');
        QCOMPARE(ModbusProtocalParser::rtuReplyLengths(request), lengths);
    }

    void unknownModeOnlyGathers()
    {
        ExtendSerialPort port;
        openPair(port, "rtu");
        QSignalSpy frames(&port, &ExtendSerialPort::sigSerialPortReadFinished);
        send("abc\n");
        QTRY_COMPARE(port.receiveBuffer(), QByteArray("abc\n"));
        QTest::qWait(300);
        QCOMPARE(frames.count(), 0);
        port.clearReceiveBuffer();
        QCOMPARE(port.receiveBuffer(), QByteArray());
    }

    // A frame's announcement may open a box, whose event loop must go on
    // reading the port: a second frame ends and is announced while the
    // first one's handler still waits, in both modes.
    void frameHandlerMayWaitForTheNext_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("awaited"); // the link named the reply it awaits
        QTest::addColumn<QByteArray>("frame");
        const QByteArray rtu = QByteArray::fromHex("010302000a3843");
        QTest::newRow("RTU reply awaited") << "RTU" << true << rtu;
        QTest::newRow("ASCII end character") << "ASCII" << false << QByteArray(":010302000AF0\r\n");
    }
    void frameHandlerMayWaitForTheNext()
    {
        QFETCH(QString, mode);
        QFETCH(bool, awaited);
        QFETCH(QByteArray, frame);
        ExtendSerialPort port;
        openPair(port, mode);
        auto await = [&] {
            if (!awaited)
                return;
            ExtendSerialPort::AwaitedReply reply;
            reply.slave = 1;
            reply.funcCode = 3;
            reply.lengths = {frame.size()};
            port.awaitReply(reply);
        };
        await();
        int announced = 0;
        bool secondWhileWaiting = false;
        connect(&port, &ExtendSerialPort::sigSerialPortReadFinished, this, [&] {
            ++announced;
            QByteArray taken;
            port.takeFrame(taken);
            if (announced != 1)
                return;
            // As a box would: an event loop until the next frame came.
            await();
            send(frame);
            secondWhileWaiting = waitInEventLoop([&] { return announced == 2; }, 3000);
        });
        send(frame);
        QTRY_VERIFY_WITH_TIMEOUT(announced >= 2, 5000);
        QVERIFY(secondWhileWaiting);
    }

    // A closed port keeps nothing for the next open, and a frame cut short
    // by the close is not announced.
    void closeDropsWhatWasReceived()
    {
        ExtendSerialPort port;
        openPair(port, "RTU");
        QSignalSpy frames(&port, &ExtendSerialPort::sigSerialPortReadFinished);
        QSignalSpy closing(&port, &ExtendSerialPort::sigSerialPortClose);
        send("\x01\x03");
        QTRY_COMPARE(port.receiveBuffer(), QByteArray("\x01\x03"));
        port.close();
        QCOMPARE(closing.count(), 1);
        QVERIFY(port.receiveBuffer().isEmpty());
        QTest::qWait(300);
        QCOMPARE(frames.count(), 0);
    }

    void bufferLimit_data()
    {
        QTest::addColumn<int>("chunk");
        QTest::addColumn<int>("kept");
        QTest::newRow("1999 in all") << 1399 << 1999;
        QTest::newRow("2000 in all") << 1400 << 1400;
    }
    void bufferLimit()
    {
        QFETCH(int, chunk);
        QFETCH(int, kept);
        ExtendSerialPort port;
        openPair(port, "ASCII");
        send(QByteArray(600, 'a'));
        QTRY_COMPARE(port.receiveBuffer().size(), 600);
        // One chunk: the port reads what arrived at once.
        port.blockSignals(true);
        send(QByteArray(chunk, 'b'));
        QTRY_COMPARE_WITH_TIMEOUT(port.bytesAvailable(), qint64(chunk), kWaitSlackMs);
        port.blockSignals(false);
        port.slotLocalRead();
        QCOMPARE(port.receiveBuffer().size(), kept);
    }

    void baudRates_data()
    {
        QTest::addColumn<int>("requested");
        QTest::addColumn<int>("set");
        for (int rate : {1200, 2400, 4800, 19200, 38400, 57600, 115200})
            QTest::newRow(qPrintable(QString::number(rate))) << rate << rate;
        QTest::newRow("14400") << 14400 << 9600;
        QTest::newRow("9600") << 9600 << 9600;
        QTest::newRow("0") << 0 << 9600;
    }
    void baudRates()
    {
        QFETCH(int, requested);
        QFETCH(int, set);
        ExtendSerialPort port;
        port.setPortBaudRate(requested);
        QCOMPARE(port.baudRate(), set);
    }
};

QTEST_GUILESS_MAIN(TestExtendSerialPort)
#include "tst_extendserialport.moc"
