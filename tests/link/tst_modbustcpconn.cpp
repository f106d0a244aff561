// The Modbus TCP link class as far as it goes, against pymodbus's Modbus TCP
// server on loopback. The class keeps its queue operations abstract, so the
// test gives them bodies of its own.

#include "app/appcontext.h"
#include "link/modbustcpconn.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QModbusReply>
#include <QModbusTcpClient>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

class CompleteTcpConn : public ModbusTCPConn
{
public:
    void clearPeriodicTasks() override {}
    void clearRealTimeTasks() override {}
    void stopReplyTimer() override {}
};

// A read of holding registers: the data bytes carry first register and count.
ModbusProtocal::ModbTaskStruct holdingRead(int first, int count)
{
    ModbusProtocal::ModbTaskStruct task;
    task.funcCode = 3;
    task.slaveAddr = 1;
    task.data = QByteArray::fromHex(QByteArray::number(first << 16 | count, 16).rightJustified(8, '0'));
    return task;
}

} // namespace

class TestModbusTcpConn : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QProcess m_server;
    int m_port = 0;

    bool connectToServer(ModbusTCPConn& conn)
    {
        conn.setConnectionParameters(m_port, "127.0.0.1");
        if (!conn.connectDevice())
            return false;
        QElapsedTimer clock;
        clock.start();
        while (!conn.isConnected() && clock.elapsed() < 5000)
            QTest::qWait(10);
        return conn.isConnected();
    }

private slots:
    void initTestCase()
    {
        const QString ready = m_dir.path() + "/server.ready";
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.start("/usr/bin/python3", {QStringLiteral(UPS_SOURCE_ROOT "/tests/link/pymodbus_tcp_server.py"), ready});
        QVERIFY(m_server.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ready), 15000);
        m_port = readWholeFile(ready).trimmed().toInt();
        QVERIFY(m_port > 0);
    }

    void cleanupTestCase()
    {
        m_server.closeWriteChannel();
        if (!m_server.waitForFinished(3000)) {
            m_server.kill();
            m_server.waitForFinished(3000);
        }
    }

    void noLinkForProtocolTwo() { QVERIFY(!AppContext::instance().getConn(ModbusProtocal::ProtocolTcp)); }

    void connectionParameters()
    {
        CompleteTcpConn conn;
        QVERIFY(conn.client());
        QVERIFY(!conn.isConnected());
        conn.setConnectionParameters(502, "10.0.0.7");
        QCOMPARE(conn.client()->connectionParameter(QModbusDevice::NetworkPortParameter).toInt(), 502);
        QCOMPARE(conn.client()->connectionParameter(QModbusDevice::NetworkAddressParameter).toString(),
                 QString("10.0.0.7"));
        QCOMPARE(conn.client()->timeout(), 2000);
        QCOMPARE(conn.client()->numberOfRetries(), 3);
        // The base behaviour of the rest.
        QCOMPARE(conn.periodicTaskCount(), 0);
    }

    // The request is the function code and the record's data bytes, sent at
    // once; the finished reply is forgotten and released.
    void requestAndReply()
    {
        CompleteTcpConn conn;
        QVERIFY(connectToServer(conn));
        ModbusProtocal::ModbTaskStruct task = holdingRead(5, 2);
        task.deviceName = "KV31(10-20kVA)_10.0.0.7";
        conn.addTask(task, true);
        QCOMPARE(conn.pendingReplyCount(), 1);
        QModbusReply* reply = conn.client()->findChild<QModbusReply*>();
        QVERIFY(reply);
        QCOMPARE(reply->property("DeviceName").toString(), task.deviceName);
        QPointer<QModbusReply> watched = reply;
        QSignalSpy finished(reply, &QModbusReply::finished);
        QVERIFY(finished.wait(5000));
        QCOMPARE(reply->error(), QModbusDevice::NoError);
        QCOMPARE(reply->rawResult().data().toHex(), QByteArray("0403ee03ef")); // 1006, 1007
        QCOMPARE(conn.pendingReplyCount(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!watched, kWaitSlackMs);
        conn.client()->disconnectDevice();
    }

    // Not connected: the client gives no reply object, nothing is pending.
    void requestWithoutConnection()
    {
        CompleteTcpConn conn;
        conn.addTask(holdingRead(0, 1), false);
        QCOMPARE(conn.pendingReplyCount(), 0);
    }

    void foreignReplyIsLeftAlone()
    {
        CompleteTcpConn conn;
        auto* foreign = new QModbusReply(QModbusReply::Common, 1, this);
        connect(foreign, &QModbusReply::finished, &conn, &ModbusTCPConn::slotConnFinish);
        QPointer<QModbusReply> watched = foreign;
        foreign->setFinished(true);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(50);
        QVERIFY(watched);
        delete foreign;
    }

    // A reply still pending when the link goes is released with it.
    void pendingReplyGoesWithTheLink()
    {
        QPointer<QModbusReply> watched;
        {
            CompleteTcpConn conn;
            QVERIFY(connectToServer(conn));
            conn.addTask(holdingRead(0, 1), false);
            QCOMPARE(conn.pendingReplyCount(), 1);
            watched = conn.client()->findChild<QModbusReply*>();
            QVERIFY(watched);
        }
        QVERIFY(!watched);
    }
};

QTEST_MAIN(TestModbusTcpConn)
#include "tst_modbustcpconn.moc"
