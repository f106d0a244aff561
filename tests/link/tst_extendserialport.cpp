#include "host/comportmap.h"
#include "link/extendserialport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// The framed port on one end of a socat pseudo-terminal pair; the test
// writes into the other end.
class TestExtendSerialPort : public QObject
{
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
        QTRY_COMPARE_WITH_TIMEOUT(frames.count(), 1, 2000);
        QVERIFY(clock.elapsed() >= 300); // 200 ms after the last byte
        QCOMPARE(port.receiveBuffer(), QByteArray("\x00\x01\x02", 3));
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
        QTest::qWait(200);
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
