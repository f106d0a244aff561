// Checks the frame codec and the request builder against pymodbus, a
// second, independent Modbus implementation (tests/link/pymodbus_peer.py).

#include "link/imodbustaskmgr.h"
#include "link/modbusprotocalparser.h"

#include <QProcess>
#include <QtTest>

#include <functional>

using ModbusProtocal::ModbTaskStruct;
using Task = IModbusTaskMgr::Task;
using Make = std::function<Task(const IModbusTaskMgr&)>;
// Registers the builder-callback type with Qt's meta-type system so that QTest data columns can
// store it and QFETCH can read it back.
Q_DECLARE_METATYPE(Make)

namespace {

// The register count always follows the length of the value list, and the first register stays a
// decimal string, so {"1","-1","40000"} at "330" gives a count of 3.
EXmlParser::WriteReginfo registerWrite(const QString& first, const QStringList& values)
{
    EXmlParser::WriteReginfo write;
    write.registerIndex = first;
    write.registerCount = values.size();
    write.values = values;
    return write;
}

// Protocol id 0 selects ASCII framing and any other id selects RTU; the returned word is the
// framing argument in the peer's "decode" and "reply" commands.
QString framingName(int protocolId) { return protocolId == 0 ? "ascii" : "rtu"; }

} // namespace

class TestModbusCrossCheck : public QObject
{
    Q_OBJECT
    QProcess m_peer;

    // One command line to pymodbus, one answer line back.
    QString ask(const QString& line)
    {
        // Each command is a single newline-ended line; the loop waits up to 10 s per read until a
        // whole answer line has arrived, and on a timeout it returns the peer's stderr so the
        // failed comparison shows why.
        m_peer.write(line.toLatin1() + '\n');
        while (!m_peer.canReadLine()) {
            if (!m_peer.waitForReadyRead(10000))
                return QStringLiteral("no answer: ") + QString::fromLocal8Bit(m_peer.readAllStandardError());
        }
        return QString::fromLatin1(m_peer.readLine()).trimmed();
    }

private slots:
    void initTestCase()
    {
        // UPS_SOURCE_ROOT must be defined at build time for the script path to resolve.
        m_peer.start("/usr/bin/python3", {QStringLiteral(UPS_SOURCE_ROOT) + "/tests/link/pymodbus_peer.py"});
        QVERIFY2(m_peer.waitForStarted(10000), "python3 with pymodbus is needed (tools/deps.sh)");
        // A known RTU read request is decoded once before any data row runs, so a peer that starts
        // but cannot decode fails here rather than in every row.
        QCOMPARE(ask("decode rtu 0103000100501436"), QString("fc=3 unit=1 address=1 count=80"));
    }
    void cleanupTestCase()
    {
        // Closing stdin lets the peer see end of input and exit; it is killed if it is still
        // running after 10 s.
        m_peer.closeWriteChannel();
        if (!m_peer.waitForFinished(10000))
            m_peer.kill();
    }

    void pymodbusDecodesOurRequests_data()
    {
        QTest::addColumn<QString>("slave");
        QTest::addColumn<Make>("make");
        QTest::addColumn<QString>("decoded");

        QTest::newRow("live data") << "1" << Make([](auto& b) { return b.createLiveDataTask(); })
                                   << "fc=3 unit=1 address=1 count=80";
        QTest::newRow("main status") << "17" << Make([](auto& b) { return b.createMainStatusTask(); })
                                     << "fc=4 unit=17 address=81 count=40";
        QTest::newRow("unit status") << "2" << Make([](auto& b) { return b.createUnitStatusTask(); })
                                     << "fc=4 unit=2 address=121 count=120";
        QTest::newRow("unit status 3071") << "247" << Make([](auto& b) { return b.createUnitStatus3071Task(); })
                                          << "fc=4 unit=247 address=3071 count=120";
        // -2 is sent as its 16-bit two's-complement pattern, 65536 - 2 = 65534, which is what
        // pymodbus reports.
        QTest::newRow("write single negative") << "1" << Make([](auto& b) { return b.createWriteSingleTask(305, -2); })
                                               << "fc=6 unit=1 address=305 value=65534";
        QTest::newRow("write single") << "32" << Make([](auto& b) { return b.createWriteSingleTask(65535, 12345); })
                                      << "fc=6 unit=32 address=65535 value=12345";
        QTest::newRow("write one register") << "1" << Make([](auto& b) { return b.createWriteOneTask(390, 4660); })
                                            << "fc=16 unit=1 address=390 count=1 values=4660";
        // "-1" is written as 65535, while 40000 already fits in 16 bits and stays as it is.
        QTest::newRow("write registers")
            << "5" << Make([](auto& b) { return b.createWriteRegistersTask(registerWrite("330", {"1", "-1", "40000"})); })
            << "fc=16 unit=5 address=330 count=3 values=1,65535,40000";
        QTest::newRow("write ten registers")
            << "1"
            << Make([](auto& b) {
                   return b.createWriteRegistersTask(
                       registerWrite("421", {"0", "1", "2", "300", "-300", "32767", "-32768", "65535", "9", "10"}));
               })
            << "fc=16 unit=1 address=421 count=10 values=0,1,2,300,65236,32767,32768,65535,9,10";
    }
    void pymodbusDecodesOurRequests()
    {
        QFETCH(QString, slave);
        QFETCH(Make, make);
        QFETCH(QString, decoded);
        // Every row runs under RTU (1) and then ASCII (0), with a fresh builder each time so that
        // no settings carry over between framings.
        for (const int framing : {1, 0}) {
            IModbusTaskMgr builder;
            builder.setProtocolId(framing);
            builder.setSlaveAddress(slave);
            builder.setDeviceName("KV31(10-20kVA)_COM3_" + slave);
            const Task task = make(builder);
            QVERIFY(task.has_value());
            QByteArray frame;
            ModbusProtocalParser::buildRequestFrame(*task, frame);
            const QString prefix = "decode " + framingName(framing) + ' ';
            QCOMPARE(ask(prefix + QString::fromLatin1(frame.toHex())), decoded);

            // A damaged checksum is refused by the peer too.
            frame[frame.size() - (framing == 0 ? 3 : 1)] = char(frame.at(frame.size() - (framing == 0 ? 3 : 1)) ^ 0x01);
            // The flipped byte is the last one for RTU and the third from the end for ASCII, which
            // skips the trailing CR LF, so in both cases the checksum no longer matches and the
            // peer answers "none".
            QCOMPARE(ask(prefix + QString::fromLatin1(frame.toHex())), QString("none"));
        }
    }

    void ourCodecParsesPymodbusReplies_data()
    {
        QTest::addColumn<QString>("command"); // after "reply <framing>"
        QTest::addColumn<int>("slave");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("funcCode");
        QTest::addColumn<QString>("registers"); // data expected, as register values
        QTest::addColumn<int>("startReg");
        QTest::addColumn<int>("regCount");

        // Eighty distinct values, i*811 mod 65536 (i=2 gives 1622), which make 160 data bytes in
        // the reply.
        QStringList eighty;
        for (int i = 0; i < 80; ++i)
            eighty << QString::number(i * 811 % 65536);
        // R equals the 77 passed to parseResponse, and read replies are expected to report it as
        // startReg, with a regCount of 0.
        const int R = 77; // the request's first register

        QTest::newRow("holding registers") << "1 3 10,20" << 1 << 0 << 3 << "10,20" << R << 0;
        QTest::newRow("eighty registers") << "1 3 " + eighty.join(',') << 1 << 0 << 3 << eighty.join(',') << R << 0;
        QTest::newRow("input registers") << "247 4 65535,0,32768" << 247 << 0 << 4 << "65535,0,32768" << R << 0;
        // For a code-6 echo, the expected startReg and regCount are the echoed address 305 and
        // value 65534, and no data bytes are expected.
        QTest::newRow("write single echo") << "1 6 305 65534" << 1 << 0 << 6 << "" << 305 << 65534;
        // The standard reply to a code-16 write is shorter than the codec reads.
        QTest::newRow("write registers reply") << "1 16 330 3" << 1 << 6 << 16 << "" << R << 0;
        // The exception reply keeps the function code with the high bit set (0x83) and is expected
        // to give result 1 with no data.
        QTest::newRow("exception") << "1 exception 3 2" << 1 << 1 << 0x83 << "" << R << 0;
        // The reply comes from slave 2 while slave 1 is expected, so the expected result is 14 and
        // no data.
        QTest::newRow("another slave") << "2 3 10,20" << 1 << 14 << 3 << "" << R << 0;
    }
    void ourCodecParsesPymodbusReplies()
    {
        QFETCH(QString, command);
        QFETCH(int, slave);
        QFETCH(int, result);
        QFETCH(int, funcCode);
        QFETCH(QString, registers);
        QFETCH(int, startReg);
        QFETCH(int, regCount);

        QByteArray data;
        // Expected register values become big-endian byte pairs, so 10 gives 0x00 0x0A and 65535
        // gives 0xFF 0xFF.
        for (const QString& value : registers.split(',', Qt::SkipEmptyParts)) {
            const int v = value.toInt();
            data.append(char(v >> 8)).append(char(v & 0xFF));
        }
        for (const int framing : {1, 0}) {
            // The peer answers with the framed reply in hex; an empty frame means it produced no
            // usable reply.
            const QByteArray frame = QByteArray::fromHex(ask("reply " + framingName(framing) + ' ' + command).toLatin1());
            QVERIFY(!frame.isEmpty());
            const ModbTaskStruct reply = ModbusProtocalParser::parseResponse(framing, quint8(slave), "d", 77, "t", frame);
            QCOMPARE(reply.resultCode, result);
            QCOMPARE(int(reply.funcCode), funcCode);
            QCOMPARE(reply.data.toHex(), data.toHex());
            QCOMPARE(int(reply.dataLen), data.size());
            QCOMPARE(int(reply.startReg), startReg);
            QCOMPARE(int(reply.regCount), regCount);
        }
    }
};

// Runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestModbusCrossCheck)
#include "tst_modbuscrosscheck.moc"
