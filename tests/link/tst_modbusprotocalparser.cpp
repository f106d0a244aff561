/*
 * Exercises ModbusProtocalParser's static helpers through Qt Test: the checksum functions, request
 * frame building, reply parsing and frame checking. Rows built with rtu() or ascii() take their
 * checksum from the parser itself, so they test only the layout. Rows with literal trailing bytes
 * pin the checksum as well. The message handler installed in init() collects every logged line
 * into g_log, and cleanup() puts back the default handler. Reply rows give the expected resultCode
 * as a bare number, and replies() also checks that the fields naming the request come back
 * whatever the outcome.
 */
#include "link/modbusprotocalparser.h"

#include <QtTest>

using ModbusProtocal::ModbTaskStruct;

namespace {

// Shared by captureLog and the tests; init() clears it so each test sees only the messages it
// caused itself.
QStringList g_log;
// Drops the message type and context and keeps only the text, so log comparisons see the exact
// strings, leading newlines included.
void captureLog(QtMsgType, const QMessageLogContext&, const QString& message) { g_log << message; }

// fromHex skips characters that are not hex digits, so the space in an expected frame such as
// "01060131FFFE 1989" only marks where the checksum begins.
QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

// An RTU frame: the body and its CRC, low byte first.
QByteArray rtu(const QByteArray& body)
{
    // crc >> 8 yields the high byte, so a CRC of 0x8776 puts 76 and then 87 at the end of the
    // frame.
    const quint16 crc = ModbusProtocalParser::crc16(body);
    return body + char(crc & 0xFF) + char(crc >> 8);
}

// An ASCII frame: ":" the hex digits of the body and its LRC, CR LF.
QByteArray ascii(const QByteArray& body)
{
    // The LRC byte is appended to the body before toHex, so it becomes the last two upper-case
    // digits before CR LF.
    return ":" + (body + char(ModbusProtocalParser::lrc(body))).toHex().toUpper() + "\r\n";
}

// Fills only the fields a request needs. byteCount is derived as two bytes per register and
// narrowed to quint8, so 73 registers give 146.
ModbTaskStruct request(int protocolId, int funcCode, int startReg, int regCount)
{
    ModbTaskStruct task;
    task.protocolId = protocolId;
    task.funcCode = quint8(funcCode);
    task.startReg = quint16(startReg);
    task.regCount = quint16(regCount);
    task.byteCount = quint8(2 * regCount);
    return task;
}

} // namespace

// Qt Test runs each private slot as a test and calls init before and cleanup after every one; a
// slot ending in _data supplies the rows for the slot of the same name.
class TestModbusProtocalParser : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        g_log.clear();
        qInstallMessageHandler(captureLog);
    }
    void cleanup() { qInstallMessageHandler(nullptr); }

    void checksumsMatchPublishedValues()
    {
        // The CRC catalogue's check value and the Modicon guide's examples.
        QCOMPARE(ModbusProtocalParser::crc16(QByteArray("123456789")), quint16(0x4B37));
        QCOMPARE(ModbusProtocalParser::crc16(hex("1103006B0003")), quint16(0x8776));
        QCOMPARE(ModbusProtocalParser::lrc(hex("1103006B0003")), quint8(0x7E));
        // Empty input leaves the CRC at its starting value, and the LRC of no bytes is zero.
        QCOMPARE(ModbusProtocalParser::crc16(QByteArray()), quint16(0xFFFF));
        QCOMPARE(ModbusProtocalParser::lrc(QByteArray()), quint8(0));
    }

    void requestFrames_data()
    {
        QTest::addColumn<ModbTaskStruct>("task");
        QTest::addColumn<QByteArray>("frame");

        ModbTaskStruct read = request(1, 3, 1, 80);
        QTest::newRow("read 3/1/80 RTU") << read << hex("01030001005014 36");
        // The same task with protocolId 0 gives the ASCII form: the same body, an LRC instead of
        // the CRC, and colon and CR LF around it.
        read.protocolId = 0;
        QTest::newRow("read 3/1/80 ASCII") << read << QByteArray(":010300010050AB\r\n");
        QTest::newRow("fault wave 105/0/100 ASCII") << request(0, 105, 0, 100) << QByteArray(":01690000006432\r\n");

        ModbTaskStruct module = request(1, 109, 2000, 73);
        // In the expected frame, byteCount 0x92 (146) follows the register count, and moduleIndex
        // follows as the two bytes 0003.
        module.moduleIndex = 3;
        QTest::newRow("module 109/2000/73 RTU") << module << hex("016D07D00049920003 5231");

        ModbTaskStruct command = request(1, 104, 352, 1);
        // Code 104 carries a one-register write, so byteCount 02 and regValue 34 as 0022 follow
        // the count.
        command.regValue = 34;
        QTest::newRow("command 104/352 RTU") << command << hex("016801600001020022 39AB");
        command.protocolId = 0;
        QTest::newRow("command 104/352 ASCII") << command << QByteArray(":01680160000102002211\r\n");

        ModbTaskStruct single = request(1, 6, 305, 1);
        // For code 6, regValue goes out big-endian as FFFE in the place of a register count.
        single.regValue = 0xFFFE;
        QTest::newRow("write 6 RTU") << single << hex("01060131FFFE 1989");
        // Code 5 uses the same layout as code 6 and writes the value unchanged, with no mapping to
        // a coil state.
        single.funcCode = 5;
        QTest::newRow("write 5 RTU") << single << rtu(hex("01050131FFFE"));

        // Code 16 carries exactly its data bytes, whatever the counts say.
        ModbTaskStruct write = request(1, 16, 330, 3);
        write.data = hex("0001FFFF9C40");
        QTest::newRow("write 16 RTU") << write << hex("0110014A0003060001FFFF9C40 959C");
        // These counts disagree with the data on purpose: regCount 9 and byteCount 1 are written
        // as given, and only the two data bytes follow them.
        write.regCount = 9;
        write.byteCount = 1;
        write.data = hex("ABCD");
        QTest::newRow("write 16, data decides") << write << rtu(hex("0110014A000901ABCD"));

        ModbTaskStruct coils = request(1, 15, 10, 4);
        // Without data, code 15 still writes byteCount, 08 for four registers, and nothing after
        // it.
        QTest::newRow("code 15 without data") << coils << rtu(hex("010F000A000408"));

        QTest::newRow("code 1") << request(1, 1, 2, 3) << rtu(hex("010100020003"));
        QTest::newRow("code 2") << request(1, 2, 2, 3) << rtu(hex("010200020003"));
        QTest::newRow("code 65") << request(1, 65, 2, 3) << rtu(hex("014100020003"));
        QTest::newRow("alarm bits 66") << request(1, 66, 0, 81) << hex("014200000051 B839");
        // For a code the builder does not know, regCount is dropped and only the address, the code
        // and the start register are sent.
        QTest::newRow("unknown code: address, code, register") << request(1, 7, 0x1234, 9) << rtu(hex("01071234"));

        ModbTaskStruct other = request(3, 3, 1, 80);
        other.slaveAddr = 17;
        // protocolId 3 is neither 0 nor 1, yet it gets an RTU frame; slaveAddr 17 shows up as
        // 0x11.
        QTest::newRow("any id but ASCII is RTU") << other << rtu(hex("110300010050"));
    }
    void requestFrames()
    {
        QFETCH(ModbTaskStruct, task);
        QFETCH(QByteArray, frame);
        // Starting from stale bytes shows that buildRequestFrame replaces its output rather than
        // appending to it.
        QByteArray out("stale");
        ModbusProtocalParser::buildRequestFrame(task, out);
        // Comparing spaced hex gives a byte-by-byte diff that is easy to read when a row fails.
        QCOMPARE(out.toHex(' '), frame.toHex(' '));
    }

    void replies_data()
    {
        QTest::addColumn<int>("protocolId");
        QTest::addColumn<int>("expectedSlave");
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("funcCode");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("startReg");
        QTest::addColumn<int>("regCount");
        QTest::addColumn<int>("byteCount");

        // Rows whose reply carries no register expect this value, so parseResponse keeps the
        // request's first register in startReg.
        const int R = 100; // the request's first register
        const QByteArray none;
        QTest::newRow("ASCII data reply") << 0 << 1 << QByteArray(":010304000A0014DA\r\n") << 0 << 3
                                          << hex("000A0014") << R << 0 << 0;
        // Lower-case hex digits are turned down with the same result as a wrong LRC.
        QTest::newRow("ASCII lower-case digits") << 0 << 1 << QByteArray(":010304000a0014da\r\n") << 5 << 0 << none
                                                 << R << 0 << 0;
        // Result 8 covers each missing framing mark: no CR LF, LF alone, no colon, or nothing
        // after the colon.
        QTest::newRow("ASCII colon alone") << 0 << 1 << QByteArray(":") << 8 << 0 << none << R << 0 << 0;
        QTest::newRow("ASCII without CR LF") << 0 << 1 << QByteArray(":010304000A0014DA") << 8 << 0 << none << R
                                             << 0 << 0;
        QTest::newRow("ASCII LF only") << 0 << 1 << QByteArray(":010304000A0014DA\n") << 8 << 0 << none << R << 0
                                       << 0;
        QTest::newRow("ASCII without colon") << 0 << 1 << QByteArray("010304000A0014DA\r\n") << 8 << 0 << none << R
                                             << 0 << 0;
        // Result 6 marks a frame too short to carry address, code and checksum: an empty body, a
        // lone LRC, or a body of two bytes.
        QTest::newRow("ASCII without body") << 0 << 1 << QByteArray(":\r\n") << 6 << 0 << none << R << 0 << 0;
        QTest::newRow("ASCII LRC alone") << 0 << 1 << QByteArray(":00\r\n") << 6 << 0 << none << R << 0 << 0;
        // The expected slave 155 matches the address byte 0x9B, so this row fails on length and
        // not on address.
        QTest::newRow("ASCII two bytes") << 0 << 155 << QByteArray(":9B65\r\n") << 6 << 0 << none << R << 0 << 0;
        QTest::newRow("ASCII wrong LRC") << 0 << 1 << QByteArray(":010304000A0014DB\r\n") << 5 << 0 << none << R
                                         << 0 << 0;
        // An exception reply, a function code with its high bit set, gives result 1 and keeps the
        // raw code 0x83.
        QTest::newRow("ASCII exception") << 0 << 1 << ascii(hex("018302")) << 1 << 0x83 << none << R << 0 << 0;
        QTest::newRow("ASCII fault-wave block") << 0 << 1 << ascii(hex("016904") + hex("01020304")) << 0 << 105
                                                << hex("01020304") << R << 0 << 0;
        // A code 6 echo puts the written register into startReg and the written value into
        // regCount. One extra byte gives result 6, but the function code is still reported.
        QTest::newRow("ASCII write 6 echo") << 0 << 1 << ascii(hex("01060131FFFE")) << 0 << 6 << none << 305
                                            << 0xFFFE << 0;
        QTest::newRow("ASCII write 6 echo too long") << 0 << 1 << ascii(hex("01060131FFFE00")) << 6 << 6 << none
                                                     << R << 0 << 0;
        QTest::newRow("ASCII command 104 echo") << 0 << 1 << ascii(hex("016801600001020022")) << 0 << 104 << none
                                                << 352 << 1 << 2;
        // A code 16 reply of address, code, register and count is turned down with result 6.
        QTest::newRow("ASCII write 16 reply") << 0 << 1 << ascii(hex("0110014A0003")) << 6 << 16 << none << R << 0
                                              << 0;

        QTest::newRow("RTU data reply") << 1 << 1 << rtu(hex("010304000A0014")) << 0 << 3 << hex("000A0014") << R
                                        << 0 << 0;
        // The byte count says 4 but only 3 data bytes arrive, which gives result 3 and no data.
        QTest::newRow("RTU data byte missing") << 1 << 1 << rtu(hex("010304000A00")) << 3 << 3 << none << R << 0
                                               << 0;
        QTest::newRow("RTU four bytes") << 1 << 1 << hex("01030000") << 6 << 0 << none << R << 0 << 0;
        QTest::newRow("RTU wrong CRC") << 1 << 1 << hex("010304000A0014DA3F") << 5 << 0 << none << R << 0 << 0;
        // A reply from slave 2 when slave 1 is expected gives result 14 and keeps the reply's own
        // address, which replies() checks at its end.
        QTest::newRow("RTU other slave") << 1 << 1 << rtu(hex("020304000A0014")) << 14 << 3 << none << R << 0 << 0;
        QTest::newRow("RTU exception") << 1 << 1 << rtu(hex("018302")) << 1 << 0x83 << none << R << 0 << 0;
        QTest::newRow("RTU write 6 echo") << 1 << 1 << hex("01060131FFFE1989") << 0 << 6 << none << 305 << 0xFFFE
                                          << 0;
        // Code 5 also puts the register into startReg, but regCount stays 0, unlike codes 6 and
        // 65, which report the value there.
        QTest::newRow("RTU write 5 echo") << 1 << 1 << rtu(hex("01050131FF00")) << 0 << 5 << none << 305 << 0 << 0;
        QTest::newRow("RTU code 65 echo") << 1 << 1 << rtu(hex("01410131ABCD")) << 0 << 65 << none << 305 << 0xABCD
                                          << 0;
        QTest::newRow("RTU write 16 reply") << 1 << 1 << rtu(hex("0110014A0003")) << 6 << 16 << none << R << 0 << 0;
        QTest::newRow("RTU command 104 echo") << 1 << 1 << hex("01680160000102002239AB") << 0 << 104 << none << 352
                                              << 1 << 2;
        // A coil read is reported as a success, but no data is taken from it, unlike the block
        // reads of codes 3 and 109.
        QTest::newRow("RTU read coils") << 1 << 1 << rtu(hex("01010105")) << 0 << 1 << none << R << 0 << 0;
        QTest::newRow("RTU module block") << 1 << 7 << rtu(hex("076D04") + hex("0A0B0C0D")) << 0 << 109
                                          << hex("0A0B0C0D") << R << 0 << 0;
        QTest::newRow("RTU unknown code") << 1 << 1 << rtu(hex("01070000")) << 1 << 7 << none << R << 0 << 0;
        // Empty input is neither checked nor refused: the result and the function code both come
        // back 0.
        QTest::newRow("empty frame") << 1 << 1 << QByteArray() << 0 << 0 << none << R << 0 << 0;
        QTest::newRow("empty ASCII frame") << 0 << 1 << QByteArray() << 0 << 0 << none << R << 0 << 0;
    }
    void replies()
    {
        QFETCH(int, protocolId);
        QFETCH(int, expectedSlave);
        QFETCH(QByteArray, raw);
        QFETCH(int, result);
        QFETCH(int, funcCode);
        QFETCH(QByteArray, data);
        QFETCH(int, startReg);
        QFETCH(int, regCount);
        QFETCH(int, byteCount);

        // 100 is the request's first register and comes back as startReg whenever the reply
        // decodes none; the name and the tag are copied through.
        const ModbTaskStruct reply = ModbusProtocalParser::parseResponse(protocolId, quint8(expectedSlave), "KV31_COM3_1",
                                                                         100, "Rectify", raw);
        QCOMPARE(reply.resultCode, result);
        QCOMPARE(int(reply.funcCode), funcCode);
        QCOMPARE(reply.data.toHex(), data.toHex());
        QCOMPARE(int(reply.dataLen), data.size());
        QCOMPARE(int(reply.startReg), startReg);
        QCOMPARE(int(reply.regCount), regCount);
        QCOMPARE(int(reply.byteCount), byteCount);
        // What tells the decoder which request this was survives every failure.
        QCOMPARE(reply.protocolId, protocolId);
        QCOMPARE(reply.deviceName, QString("KV31_COM3_1"));
        QCOMPARE(reply.tag, QString("Rectify"));
        // regValue stays 0 even for write echoes, because their value goes into regCount.
        QCOMPARE(reply.regValue, quint16(0));
        QVERIFY(!reply.serialPort);
        // slaveAddr is checked only where the row defines it: the foreign address for result 14,
        // and otherwise only when a function code was decoded or the input was empty.
        if (result == 14)
            QCOMPARE(int(reply.slaveAddr), 2);
        else if (funcCode != 0 || raw.isEmpty())
            QCOMPARE(int(reply.slaveAddr), raw.isEmpty() ? 1 : expectedSlave);
    }

    void byteCountMismatchWritesTwoDebugLines()
    {
        // Six bytes before the CRC leave 3 data bytes against a declared count of 4. The log gives
        // that count and the frame length of 8, CRC included.
        const auto reply = ModbusProtocalParser::parseResponse(1, 1, "d", 1, {}, rtu(hex("010304000A00")));
        QCOMPARE(reply.resultCode, 3);
        QCOMPARE(g_log, QStringList({"\n---> err bytes: 4", "\n---> err hexRxBuff.size(): 8"}));

        g_log.clear();
        // A frame whose CRC fails is refused without ever reaching the byte-count messages, so
        // nothing is logged.
        ModbusProtocalParser::parseResponse(1, 1, "d", 1, {}, hex("010304000A0014DA3F"));
        QVERIFY(g_log.isEmpty());
    }

    void checkFrameKeepsChecksumAndStaysInsideTheFrame()
    {
        ModbTaskStruct result;
        result.protocolId = 0;
        QByteArray body;
        // For ASCII, body receives the decoded bytes between the colon and CR LF with the LRC
        // still on the end; 19 is the length of the whole frame.
        ModbusProtocalParser::checkFrame(result, body, ":010304000A0014DA\r\n", 19);
        QCOMPARE(result.resultCode, 0);
        QCOMPARE(body, hex("010304000A0014DA"));

        // A length beyond the bytes held reads only the bytes held.
        result.protocolId = 1;
        // 500 is beyond the 9 bytes held, yet the body is just the full frame, CRC included.
        ModbusProtocalParser::checkFrame(result, body, hex("010304000A0014DA3E"), 500);
        QCOMPARE(result.resultCode, 0);
        QCOMPARE(body, hex("010304000A0014DA3E"));
        // A negative length is treated as a frame that is too short, giving result 6.
        ModbusProtocalParser::checkFrame(result, body, hex("010304000A0014DA3E"), -3);
        QCOMPARE(result.resultCode, 6);
    }

    void builtFramesParseBack_data()
    {
        QTest::addColumn<int>("protocolId");
        QTest::newRow("ASCII") << 0;
        QTest::newRow("RTU") << 1;
    }
    void builtFramesParseBack()
    {
        // A request frame of code 104 has the layout of its own echo.
        QFETCH(int, protocolId);
        // The request is parsed back as its own reply, and startReg, regCount and byteCount must
        // come back as they were sent.
        ModbTaskStruct command = request(protocolId, 104, 352, 1);
        command.slaveAddr = 247;
        command.regValue = 34;
        QByteArray frame;
        ModbusProtocalParser::buildRequestFrame(command, frame);
        const auto reply = ModbusProtocalParser::parseResponse(protocolId, 247, "d", 0, {}, frame);
        QCOMPARE(reply.resultCode, 0);
        QCOMPARE(int(reply.startReg), 352);
        QCOMPARE(int(reply.regCount), 1);
        QCOMPARE(int(reply.byteCount), 2);
    }
};

QTEST_APPLESS_MAIN(TestModbusProtocalParser)
#include "tst_modbusprotocalparser.moc"
