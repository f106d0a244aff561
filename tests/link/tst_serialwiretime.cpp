// How long a request and its longest reply take on a serial line, and so how
// long the serial link waits for that reply (link/serialwiretime.h). The
// requests are built by a device's request builder as the program builds
// them; every expected value in the tables is counted by hand:
//
//   request characters: RTU  address, code, first register, count (or the
//                            code's own fields), CRC;
//                       ASCII ":", two digits a byte and for the LRC, CR LF;
//   reply characters:   RTU  address, code, byte count, data, CRC (a write's
//                            echo for code 16: the whole request again; 5 + 255
//                            when the reply cannot be told beforehand);
//                       ASCII ":", two digits a byte but the CRC's two and
//                            for the LRC, CR LF: twice the RTU length, plus 1;
//   wire time (ms):     (request + reply + 4 x 3.5 characters of silence)
//                       x 11 bits x 1000 / line speed;
//   reply time (ms):    1.5 x the wire time rounded up, at least the floor.
//
// Then the serial link itself on a pseudo-terminal nobody answers on: it
// gives a request up after that reply time, not after the floor.

#include "app/serialportaccessmanager.h"
#include "host/comportmap.h"
#include "link/imodbustaskmgr.h"
#include "link/modbusasciiortuconn.h"
#include "link/serialwiretime.h"
#include "observedseriallink.h"
#include "ptysupport.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using ModbusProtocal::ModbTaskStruct;
using Task = IModbusTaskMgr::Task;
using Make = std::function<Task(const IModbusTaskMgr&)>;

Q_DECLARE_METATYPE(Make)

namespace {

// Only its address travels in the records; it is never used as a port.
int g_portStandIn = 0;
ExtendSerialPort* const kPort = reinterpret_cast<ExtendSerialPort*>(&g_portStandIn);

constexpr int kFloorMs = ModbusASCIIOrRTUConn::kReplyTimeout; // 1500

EXmlParser::WriteReginfo registerWrite(int first, int count)
{
    EXmlParser::WriteReginfo write;
    write.registerIndex = QString::number(first);
    write.registerCount = count;
    for (int i = 0; i < count; ++i)
        write.values << QString::number(i * 7);
    return write;
}

// A request of a code whose reply length the program cannot tell beforehand.
Task unknownCode(const IModbusTaskMgr& builder)
{
    ModbTaskStruct task;
    if (!builder.fillModbusTask(task, 0, 1, 8))
        return std::nullopt;
    return task;
}

// The request as the device's builder makes it: the device framed RTU
// (protocol id 1) or ASCII (0), at slave 1, with the baud rate text of its
// record.
ModbTaskStruct build(const Make& make, int protocolId, const QString& baud)
{
    IModbusTaskMgr builder;
    builder.setProtocolId(protocolId);
    builder.setSlaveAddress("1");
    builder.setBaudRate(baud);
    builder.setDeviceName("ZND(60-1200kVA)_07001");
    builder.setSerialPort(kPort);
    const Task task = make(builder);
    return task.value_or(ModbTaskStruct());
}

} // namespace

class TestSerialWireTime : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void lineBaudRate_data()
    {
        QTest::addColumn<int>("requested");
        QTest::addColumn<int>("line");
        for (int speed : {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200})
            QTest::addRow("%d", speed) << speed << speed;
        // Anything else: 9600.
        QTest::newRow("0 (no number in the record)") << 0 << 9600;
        QTest::newRow("-1") << -1 << 9600;
        QTest::newRow("300") << 300 << 9600;
        QTest::newRow("600") << 600 << 9600;
        QTest::newRow("1201") << 1201 << 9600;
        QTest::newRow("14400") << 14400 << 9600;
        QTest::newRow("230400") << 230400 << 9600;
    }
    void lineBaudRate()
    {
        QFETCH(int, requested);
        QFETCH(int, line);
        QCOMPARE(SerialWireTime::lineBaudRate(requested), line);
    }

    void wireAndReplyTime_data()
    {
        QTest::addColumn<Make>("make");
        QTest::addColumn<int>("protocolId"); // of the device
        QTest::addColumn<QString>("baud");   // of the device's record
        QTest::addColumn<int>("framing");    // of the request: 105 always ASCII
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("requestChars");
        QTest::addColumn<int>("replyChars");
        QTest::addColumn<double>("wireMs");
        QTest::addColumn<int>("rawReplyMs"); // 1.5 x the wire time, rounded up
        QTest::addColumn<int>("replyMs");    // with the link's floor of 1500 ms

        const int rtu = ModbusProtocal::ProtocolRtu;
        const int ascii = ModbusProtocal::ProtocolAscii;

        // Code 4, 120 input registers (the unit status read of the polls).
        // RTU: request 8; reply 5 + 240 = 245; 8 + 245 + 14 = 267 characters.
        const Make unitStatus = [](const IModbusTaskMgr& b) { return b.createUnitStatusTask(); };
        QTest::newRow("code 4 x120, RTU, 1200") << unitStatus << rtu << "1200" << rtu << 1200 << 8 << 245
                                                << 2447.5 << 3672 << 3672; // 267 x 11000 / 1200; x 1.5 = 3671.25
        QTest::newRow("code 4 x120, RTU, 2400") << unitStatus << rtu << "2400" << rtu << 2400 << 8 << 245
                                                << 1223.75 << 1836 << 1836; // x 1.5 = 1835.625
        QTest::newRow("code 4 x120, RTU, 9600") << unitStatus << rtu << "9600" << rtu << 9600 << 8 << 245
                                                << 305.9375 << 459 << 1500; // x 1.5 = 458.90625
        QTest::newRow("code 4 x120, RTU, 14400 (as 9600)") << unitStatus << rtu << "14400" << rtu << 9600 << 8
                                                           << 245 << 305.9375 << 459 << 1500;
        QTest::newRow("code 4 x120, RTU, no number (as 9600)") << unitStatus << rtu << "fast" << rtu << 9600 << 8
                                                               << 245 << 305.9375 << 459 << 1500;
        // ASCII: request 1 + 2 x 7 + 2 = 17; reply 2 x 245 + 1 = 491;
        // 17 + 491 + 14 = 522 characters.
        QTest::newRow("code 4 x120, ASCII, 1200") << unitStatus << ascii << "1200" << ascii << 1200 << 17 << 491
                                                  << 4785.0 << 7178 << 7178; // x 1.5 = 7177.5
        QTest::newRow("code 4 x120, ASCII, 2400") << unitStatus << ascii << "2400" << ascii << 2400 << 17 << 491
                                                  << 2392.5 << 3589 << 3589; // x 1.5 = 3588.75
        QTest::newRow("code 4 x120, ASCII, 9600") << unitStatus << ascii << "9600" << ascii << 9600 << 17 << 491
                                                  << 598.125 << 898 << 1500; // x 1.5 = 897.1875
        // Code 4, 40 registers: short enough to keep the floor even at 1200.
        // RTU: 8 + (5 + 80) + 14 = 107 characters.
        const Make mainStatus = [](const IModbusTaskMgr& b) { return b.createMainStatusTask(); };
        QTest::newRow("code 4 x40, RTU, 1200") << mainStatus << rtu << "1200" << rtu << 1200 << 8 << 85
                                               << 980.833333 << 1472 << 1500; // 1177 / 1.2; x 1.5 = 1471.25

        // Code 105, a 100-register fault-wave block: ASCII even from an RTU
        // device. Request 17; reply 2 x (5 + 200) + 1 = 411; 17 + 411 + 14 = 442.
        const Make waveBlock = [](const IModbusTaskMgr& b) { return b.createFaultWaveTask(101, "Rectify"); };
        QTest::newRow("code 105 x100, 1200") << waveBlock << rtu << "1200" << ascii << 1200 << 17 << 411
                                             << 4051.666667 << 6078 << 6078; // 4862 / 1.2; x 1.5 = 6077.5
        QTest::newRow("code 105 x100, 2400") << waveBlock << rtu << "2400" << ascii << 2400 << 17 << 411
                                             << 2025.833333 << 3039 << 3039; // x 1.5 = 3038.75
        // At 4800 it fits within the old 1500 ms, yet its margin does not.
        QTest::newRow("code 105 x100, 4800") << waveBlock << rtu << "4800" << ascii << 4800 << 17 << 411
                                             << 1012.916667 << 1520 << 1520; // 4862 / 4.8; x 1.5 = 1519.375
        QTest::newRow("code 105 x100, 9600") << waveBlock << rtu << "9600" << ascii << 9600 << 17 << 411
                                             << 506.458333 << 760 << 1500; // x 1.5 = 759.6875
        QTest::newRow("code 105 x100, 4000 (as 9600)") << waveBlock << ascii << "4000" << ascii << 9600 << 17
                                                       << 411 << 506.458333 << 760 << 1500;
        // The fault mark (5 registers) is short: 17 + (2 x 15 + 1) + 14 = 62.
        const Make waveMark = [](const IModbusTaskMgr& b) { return b.createFaultMarkTask(4801, "Rectify"); };
        QTest::newRow("code 105 x5, 1200") << waveMark << rtu << "1200" << ascii << 1200 << 17 << 31
                                           << 568.333333 << 853 << 1500; // 682 / 1.2; x 1.5 = 852.5

        // Code 16: its longest reply is the echo of the whole request.
        // RTU request: 7 + 2n data + 2 CRC; ASCII: 1 + 2 x (7 + 2n + 1) + 2.
        const Make write10 = [](const IModbusTaskMgr& b) { return b.createWriteRegistersTask(registerWrite(330, 10)); };
        const Make write30 = [](const IModbusTaskMgr& b) { return b.createWriteRegistersTask(registerWrite(330, 30)); };
        const Make write60 = [](const IModbusTaskMgr& b) { return b.createWriteRegistersTask(registerWrite(300, 60)); };
        const Make write123 = [](const IModbusTaskMgr& b) { return b.createWriteRegistersTask(registerWrite(300, 123)); };
        // 10 registers RTU: 29 + 29 + 14 = 72 characters.
        QTest::newRow("code 16 x10, RTU, 1200") << write10 << rtu << "1200" << rtu << 1200 << 29 << 29 << 660.0
                                                << 990 << 1500;
        // 60 registers RTU: 129 + 129 + 14 = 272 characters.
        QTest::newRow("code 16 x60, RTU, 1200") << write60 << rtu << "1200" << rtu << 1200 << 129 << 129
                                                << 2493.333333 << 3740 << 3740; // 2992 / 1.2; x 1.5 = 3740
        // 123 registers RTU: 255 + 255 + 14 = 524 characters.
        QTest::newRow("code 16 x123, RTU, 2400") << write123 << rtu << "2400" << rtu << 2400 << 255 << 255
                                                 << 2401.666667 << 3603 << 3603; // 5764 / 2.4; x 1.5 = 3602.5
        QTest::newRow("code 16 x123, RTU, 9600") << write123 << rtu << "9600" << rtu << 9600 << 255 << 255
                                                 << 600.416667 << 901 << 1500; // x 1.5 = 900.625
        // 30 registers ASCII: 1 + 2 x 68 + 2 = 139 each way; 139 + 139 + 14 = 292.
        QTest::newRow("code 16 x30, ASCII, 2400") << write30 << ascii << "2400" << ascii << 2400 << 139 << 139
                                                  << 1338.333333 << 2008 << 2008; // 3212 / 2.4; x 1.5 = 2007.5
        QTest::newRow("code 16 x30, ASCII, 57600") << write30 << ascii << "57600" << ascii << 57600 << 139 << 139
                                                   << 55.763889 << 84 << 1500; // 3212 / 57.6; x 1.5 = 83.65

        // A code whose reply the program cannot tell (8): the longest frame,
        // 5 + 255 bytes. Its request has address, code and first register only:
        // RTU 4 + 2 = 6, ASCII 1 + 2 x 5 + 2 = 13.
        QTest::newRow("code 8, RTU, 1200") << Make(unknownCode) << rtu << "1200" << rtu << 1200 << 6 << 260
                                           << 2566.666667 << 3850 << 3850; // 3080 / 1.2; x 1.5 = 3850
        QTest::newRow("code 8, RTU, 9600") << Make(unknownCode) << rtu << "9600" << rtu << 9600 << 6 << 260
                                           << 320.833333 << 482 << 1500; // x 1.5 = 481.25
        QTest::newRow("code 8, ASCII, 2400") << Make(unknownCode) << ascii << "2400" << ascii << 2400 << 13 << 521
                                             << 2511.666667 << 3768 << 3768; // 6028 / 2.4; x 1.5 = 3767.5
        // A register read too long for a byte count (200 registers, 400 bytes):
        // no reply length either. RTU 8 + 260 + 14 = 282.
        const Make longRead = [](const IModbusTaskMgr& b) { return b.createSettingReadTask(1, 200); };
        QTest::newRow("code 101 x200, RTU, 1200") << longRead << rtu << "1200" << rtu << 1200 << 8 << 260
                                                  << 2585.0 << 3878 << 3878; // 3102 / 1.2; x 1.5 = 3877.5
        QTest::newRow("code 101 x200, RTU, 19201 (as 9600)") << longRead << rtu << "19201" << rtu << 9600 << 8
                                                             << 260 << 323.125 << 485 << 1500; // x 1.5 = 484.6875
    }
    void wireAndReplyTime()
    {
        QFETCH(Make, make);
        QFETCH(int, protocolId);
        QFETCH(QString, baud);
        QFETCH(int, framing);
        QFETCH(int, line);
        QFETCH(int, requestChars);
        QFETCH(int, replyChars);
        QFETCH(double, wireMs);
        QFETCH(int, rawReplyMs);
        QFETCH(int, replyMs);

        const ModbTaskStruct request = build(make, protocolId, baud);
        QVERIFY2(request.funcCode != 0, "the builder refused the request");
        QCOMPARE(request.protocolId, framing);
        QCOMPARE(SerialWireTime::lineBaudRate(request.baudRate), line);

        QCOMPARE(SerialWireTime::requestChars(request), requestChars);
        QCOMPARE(SerialWireTime::longestReplyChars(request), replyChars);
        const double wire = SerialWireTime::wireTimeMs(request);
        QVERIFY2(qAbs(wire - wireMs) < 0.001, qPrintable(QStringLiteral("wire time %1 ms, %2 expected")
                                                             .arg(wire, 0, 'f', 6)
                                                             .arg(wireMs, 0, 'f', 6)));

        // The margin alone (a floor below it), the link's floor, a floor above it.
        QCOMPARE(SerialWireTime::replyTimeMs(request, 1), rawReplyMs);
        QCOMPARE(SerialWireTime::replyTimeMs(request, kFloorMs), replyMs);
        QCOMPARE(SerialWireTime::replyTimeMs(request, 20000), 20000);
        QCOMPARE(replyMs == kFloorMs, rawReplyMs <= kFloorMs);

        // The link waits that long with its own timings, and with shorter ones
        // (tests) the floor moves, not the wire time.
        ModbusASCIIOrRTUConn link;
        QCOMPARE(link.replyTimeFor(request), replyMs);
        link.setTimings(ModbusASCIIOrRTUConn::kSendInterval, 800);
        QCOMPARE(link.replyTimeFor(request), qMax(800, rawReplyMs));
    }

    // What the mend is for: at 1200 and 2400 baud the polls' long reads and
    // the fault-wave blocks are awaited longer than the old fixed 1500 ms,
    // and longer than they take on the wire; from 4800 on they take less
    // than the floor on the wire, and the polls keep it.
    void slowLinesWaitLonger()
    {
        const QList<Make> polls = {
            [](const IModbusTaskMgr& b) { return b.createLiveDataTask(); },       // 3 / 1 / 80
            [](const IModbusTaskMgr& b) { return b.createAlarmBitsTask(); },      // 66 / 0 / 81
            [](const IModbusTaskMgr& b) { return b.createUnitStatusTask(); },     // 4 / 121 / 120
            [](const IModbusTaskMgr& b) { return b.createUnitStatus3071Task(); }, // 4 / 3071 / 120
        };
        const Make waveBlock = [](const IModbusTaskMgr& b) { return b.createFaultWaveTask(101, "Rectify"); };
        for (const Make& make : polls) {
            const ModbTaskStruct at1200 = build(make, ModbusProtocal::ProtocolRtu, "1200");
            QVERIFY(SerialWireTime::wireTimeMs(at1200) > kFloorMs);
            QVERIFY(SerialWireTime::replyTimeMs(at1200, kFloorMs) > SerialWireTime::wireTimeMs(at1200));
            for (const QString& baud : {"4800", "9600", "19200", "115200"})
                QCOMPARE(SerialWireTime::replyTimeMs(build(make, ModbusProtocal::ProtocolRtu, baud), kFloorMs),
                         kFloorMs);
        }
        for (const QString& baud : {"1200", "2400"}) {
            const ModbTaskStruct block = build(waveBlock, ModbusProtocal::ProtocolRtu, baud);
            QVERIFY(SerialWireTime::wireTimeMs(block) > kFloorMs);
            QVERIFY(SerialWireTime::replyTimeMs(block, kFloorMs) > SerialWireTime::wireTimeMs(block));
        }
        for (const QString& baud : {"4800", "9600", "19200", "115200"})
            QVERIFY(SerialWireTime::wireTimeMs(build(waveBlock, ModbusProtocal::ProtocolRtu, baud)) < kFloorMs);
    }

    // The link's own wait: a read of 120 registers written to a line where
    // nobody answers is given up after its reply time, at 1200 baud well
    // after the 1500 ms floor, at 9600 at the floor. Timers come late on a
    // busy machine, never early: the least time is exact, the most has slack.
    void linkGivesUpAfterTheReplyTime_data()
    {
        QTest::addColumn<QString>("baud");
        QTest::addColumn<int>("replyMs");
        QTest::newRow("1200") << "1200" << 3672; // as the table's "code 4 x120, RTU, 1200"
        QTest::newRow("9600") << "9600" << 1500;
    }
    void linkGivesUpAfterTheReplyTime()
    {
        QFETCH(QString, baud);
        QFETCH(int, replyMs);
        PseudoTerminal line;
        QVERIFY(!line.path().isEmpty());
        ComPortMap::setFilePath(m_dir.filePath("comPorts.ini"));
        QVERIFY(ComPortMap::mapPort(9, line.path()));
        SerialPortAccessManager registry;
        SerialTestDevice device;
        addSerialTestDevice(registry, device, "KV31(10-20kVA)_COM9_1", "COM9", "1", baud, "CREATE");
        QVERIFY(registry.openPort(device.item.get()));
        ObservedLink link;
        const Task request = device.builder->createUnitStatusTask();
        QVERIFY(request.has_value());
        QCOMPARE(link.replyTimeFor(*request), replyMs);

        QElapsedTimer clock;
        clock.start();
        link.addTask(*request, true);
        QVERIFY(waitInEventLoop([&link] { return link.linkState() == ModbusASCIIOrRTUConn::Waiting; }, kWaitSlackMs));
        QVERIFY(waitInEventLoop([&link] { return link.linkState() == ModbusASCIIOrRTUConn::Idle; },
                                replyMs + kWaitSlackMs));
        const qint64 gaveUp = clock.elapsed();
        QVERIFY2(gaveUp >= replyMs - 2, qPrintable(QStringLiteral("given up after %1 ms, %2 ms expected")
                                                       .arg(gaveUp)
                                                       .arg(replyMs)));
        QCOMPARE(link.failureCount(device.name), 1);
        QVERIFY(link.replies.isEmpty());
        registry.closePort("COM9");
    }
};

QTEST_MAIN(TestSerialWireTime)
#include "tst_serialwiretime.moc"
