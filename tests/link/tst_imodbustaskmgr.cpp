/*
 * Checks that the request builder turns each kind of request into the expected task record and
 * wire frame, and that it refuses requests it cannot build. A table pairs each builder method with
 * its expected function code, registers, value, module, tag, payload and two frames. Each row is
 * built twice, once with protocol id 1 and once with 0, and the protocol parser's
 * buildRequestFrame turns the record into the frame. A message handler collects log output into a
 * global list, so each test expects either an empty log or exactly one refusal line. A bare
 * subclass of the connection interface checks its default answers and the order of its
 * meta-methods.
 */
#include "link/imodbusconnmode.h"
#include "link/imodbustaskmgr.h"
#include "link/modbusprotocalparser.h"

#include <QtTest>

#include <functional>

using ModbusProtocal::ModbTaskStruct;
using Task = IModbusTaskMgr::Task;

namespace {

// Cleared and hooked up in init, unhooked in cleanup, so it only ever holds the messages of the
// running test function.
QStringList g_log;
// Message type and context are ignored; the refusal checks only look at the text.
void captureLog(QtMsgType, const QMessageLogContext&, const QString& message) { g_log << message; }

// Only its address travels in the records; it is never used as a port.
int g_portStandIn = 0;
// Tests compare each record's serialPort against this exact pointer, so a builder that passes the
// pointer through unchanged satisfies them.
ExtendSerialPort* const kPort = reinterpret_cast<ExtendSerialPort*>(&g_portStandIn);

// One expected request per builder method: make calls the builder, and the remaining fields are
// the values the resulting record and frames must hold.
struct RequestRow {
    const char* name;
    // The builder arrives as a const reference, so every create method called through these
    // lambdas must be callable on a const builder.
    std::function<Task(const IModbusTaskMgr&)> make;
    int code;
    int start;
    int count;
    int value;  // regValue
    int module; // moduleIndex
    // Only the fault-wave and fault-mark rows expect a non-empty tag; every other row expects an
    // empty string.
    QString tag;
    QByteArray data; // code 16 payload
    QByteArray rtu;  // frame from an RTU device (105 and 108 stay ASCII)
    QByteArray ascii;
};

// QByteArray::fromHex skips characters that are not hex digits, so the spaces inside some expected
// frames do not change the bytes.
QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

// The first register is passed as text, which lets the refusal test hand in a register name that
// does not parse as a number.
EXmlParser::WriteReginfo registerWrite(const QString& first, int count, const QStringList& values)
{
    EXmlParser::WriteReginfo write;
    write.registerIndex = first;
    write.registerCount = count;
    write.values = values;
    return write;
}

// Every request the program sends, for slave 1.
const QList<RequestRow>& requestRows()
{
    // A function-local static is built once on first use, so the data function can call
    // requestRows on every loop pass without rebuilding the table.
    static const QList<RequestRow> rows = {
        {"createLiveDataTask", [](auto& b) { return b.createLiveDataTask(); }, 3, 1, 80, 0, 0, {}, {},
         hex("0103000100501436"), ":010300010050AB\r\n"},
        {"createAlarmBitsTask", [](auto& b) { return b.createAlarmBitsTask(); }, 66, 0, 81, 0, 0, {}, {},
         hex("014200000051B839"), ":0142000000516C\r\n"},
        {"createUnitStatus3071Task", [](auto& b) { return b.createUnitStatus3071Task(); }, 4, 3071, 120, 0, 0, {},
         {}, hex("01040BFF0078C23C"), ":01040BFF007879\r\n"},
        {"createMainStatusTask", [](auto& b) { return b.createMainStatusTask(); }, 4, 81, 40, 0, 0, {}, {},
         hex("0104005100 28A1C5"), ":01040051002882\r\n"},
        {"createUnitStatusTask", [](auto& b) { return b.createUnitStatusTask(); }, 4, 121, 120, 0, 0, {}, {},
         hex("010400790078 21F1"), ":0104007900780A\r\n"},
        {"createFaultWaveTask", [](auto& b) { return b.createFaultWaveTask(1200, "Rectify"); }, 105, 1200, 100, 0,
         0, "Rectify", {}, ":016904B000647E\r\n", ":016904B000647E\r\n"},
        {"createFaultWaveTask first block", [](auto& b) { return b.createFaultWaveTask(0, "Inverter"); }, 105, 0,
         100, 0, 0, "Inverter", {}, ":01690000006432\r\n", ":01690000006432\r\n"},
        {"createFaultMarkTask", [](auto& b) { return b.createFaultMarkTask(3000, "Inverter"); }, 105, 3000, 5, 0, 0,
         "Inverter", {}, ":01690BB80005CE\r\n", ":01690BB80005CE\r\n"},
        {"createFaultDebugTask", [](auto& b) { return b.createFaultDebugTask(500); }, 108, 500, 100, 0, 0, {}, {},
         ":016C01F400643A\r\n", ":016C01F400643A\r\n"},
        {"createClearFaultWaveTask", [](auto& b) { return b.createClearFaultWaveTask(); }, 104, 352, 1, 34, 0, {},
         {}, hex("01680160000102002239AB"), ":01680160000102002211\r\n"},
        {"createHistoryRecordTask", [](auto& b) { return b.createHistoryRecordTask(7); }, 102, 7, 5, 0, 0, {}, {},
         hex("0166000700057800"), ":0166000700058D\r\n"},
        {"createScodeRecordTask", [](auto& b) { return b.createScodeRecordTask(12); }, 106, 12, 36, 0, 0, {}, {},
         hex("016A000C0024D9DB"), ":016A000C002465\r\n"},
        {"createModuleBlock1Task", [](auto& b) { return b.createModuleBlock1Task(3); }, 109, 2000, 73, 0, 3, {}, {},
         hex("016D07D000499200035231"), ":016D07D00049920003DD\r\n"},
        {"createModuleBlock2Task", [](auto& b) { return b.createModuleBlock2Task(3); }, 109, 2073, 80, 0, 3, {}, {},
         hex("016D08190050A000031A3B"), ":016D08190050A000037E\r\n"},
        {"createSetting301Task", [](auto& b) { return b.createSetting301Task(); }, 101, 301, 35, 0, 0, {}, {},
         hex("0165012D00239DEE"), ":0165012D002349\r\n"},
        {"createSetting301SingleTask", [](auto& b) { return b.createSetting301SingleTask(); }, 101, 301, 1, 0, 0,
         {}, {}, hex("0165012D00011DF7"), ":0165012D00016B\r\n"},
        {"createSysConfigTask", [](auto& b) { return b.createSysConfigTask(); }, 101, 321, 9, 0, 0, {}, {},
         hex("016501410009DC2C"), ":0165014100094F\r\n"},
        {"createSetting361Task", [](auto& b) { return b.createSetting361Task(); }, 101, 361, 30, 0, 0, {}, {},
         hex("01650169001E1C2A"), ":01650169001E12\r\n"},
        {"createTriggerTask", [](auto& b) { return b.createTriggerTask(); }, 101, 361, 8, 0, 0, {}, {},
         hex("0165016900089DE4"), ":01650169000828\r\n"},
        {"createSetting369Task", [](auto& b) { return b.createSetting369Task(); }, 101, 369, 22, 0, 0, {}, {},
         hex("0165017100169DEB"), ":01650171001612\r\n"},
        {"createSetting401Task", [](auto& b) { return b.createSetting401Task(); }, 101, 401, 50, 0, 0, {}, {},
         hex("0165019100329C06"), ":016501910032D6\r\n"},
        {"createSetting421x60Task", [](auto& b) { return b.createSetting421x60Task(); }, 101, 421, 60, 0, 0, {}, {},
         hex("016501A5003C5C0C"), ":016501A5003CB8\r\n"},
        {"createSetting421x71Task", [](auto& b) { return b.createSetting421x71Task(); }, 101, 421, 71, 0, 0, {}, {},
         hex("016501A500471C2F"), ":016501A50047AD\r\n"},
        {"createSetting421x80Task", [](auto& b) { return b.createSetting421x80Task(); }, 101, 421, 80, 0, 0, {}, {},
         hex("016501A500505C21"), ":016501A50050A4\r\n"},
        {"createSettingReadTask", [](auto& b) { return b.createSettingReadTask(389, 2); }, 101, 389, 2, 0, 0, {}, {},
         hex("016501850002DC16"), ":01650185000212\r\n"},
        {"createWriteRegistersTask",
         [](auto& b) { return b.createWriteRegistersTask(registerWrite("330", 3, {"1", "-1", "40000"})); }, 16, 330,
         3, 0, 0, {}, hex("0001FFFF9C40"), hex("0110014A0003060001FFFF9C40959C"),
         ":0110014A0003060001FFFF9C40C0\r\n"},
        {"createWriteOneTask", [](auto& b) { return b.createWriteOneTask(390, 4660); }, 16, 390, 1, 0, 0, {},
         hex("1234"), hex("0110018600010212 34A441"), ":0110018600010212341F\r\n"},
        {"createWriteSingleTask", [](auto& b) { return b.createWriteSingleTask(305, -2); }, 6, 305, 1, 0xFFFE, 0,
         {}, {}, hex("01060131FFFE1989"), ":01060131FFFECA\r\n"},
        {"createCommandTask", [](auto& b) { return b.createCommandTask(352, 34); }, 104, 352, 1, 34, 0, {}, {},
         hex("01680160000102002239AB"), ":01680160000102002211\r\n"},
    };
    return rows;
}

// Baud rate and slave address are given as text; everyRequest expects the text "19200" to come
// back as the integer 19200 in each record.
void setUp(IModbusTaskMgr& builder, int protocolId, const QString& slave = "1")
{
    builder.setProtocolId(protocolId);
    builder.setSlaveAddress(slave);
    builder.setBaudRate("19200");
    builder.setDeviceName("KV31(10-20kVA)_COM3_1");
    builder.setSerialPort(kPort);
}

// A link that only has to be instantiable, for the interface's defaults.
class BareLink : public IModbusConnMode
{
public:
    // Empty overrides, enough for BareLink to be constructed so the base class's other methods can
    // be called.
    void addTask(const ModbTaskStruct&, bool) override {}
    void stopReplyTimer() override {}
};

} // namespace

class TestIModbusTaskMgr : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function, so a refusal logged by one test cannot show up in the next
    // test's log count.
    void init()
    {
        g_log.clear();
        qInstallMessageHandler(captureLog);
    }
    // Passing nullptr restores Qt's default handler.
    void cleanup() { qInstallMessageHandler(nullptr); }

    // A record built with no arguments must default the slave address to 1 and leave every other
    // field zero, empty or null.
    void defaultRecord()
    {
        const ModbTaskStruct task;
        QCOMPARE(task.protocolId, 0);
        QCOMPARE(task.slaveAddr, quint8(1));
        QCOMPARE(task.funcCode, quint8(0));
        QVERIFY(!task.startReg && !task.regCount && !task.regValue && !task.byteCount && !task.dataLen);
        QVERIFY(!task.moduleIndex && !task.resultCode && !task.baudRate);
        QVERIFY(task.data.isEmpty() && task.deviceName.isEmpty() && task.tag.isEmpty());
        QVERIFY(task.params.isEmpty() && task.url.isEmpty() && task.token.isEmpty());
        QVERIFY(!task.serialPort);
    }

    // Each data row is named after its builder method and carries only an index into requestRows.
    void everyRequest_data()
    {
        QTest::addColumn<int>("row");
        for (int i = 0; i < requestRows().size(); ++i)
            QTest::newRow(requestRows().at(i).name) << i;
    }
    void everyRequest()
    {
        QFETCH(int, row);
        const RequestRow& r = requestRows().at(row);
        // Function codes 105 and 108 are built with protocol id 0 whatever framing the builder was
        // set to, which is why their rtu and ascii columns hold the same text.
        const bool alwaysAscii = r.code == 105 || r.code == 108;

        // A fresh builder for each framing, 1 then 0, so nothing from the first pass can carry
        // into the second.
        for (const int framing : {1, 0}) {
            IModbusTaskMgr builder;
            setUp(builder, framing);
            const Task task = r.make(builder);
            QVERIFY(task.has_value());
            QCOMPARE(task->protocolId, alwaysAscii ? 0 : framing);
            QCOMPARE(int(task->slaveAddr), 1);
            QCOMPARE(int(task->funcCode), r.code);
            QCOMPARE(int(task->startReg), r.start);
            QCOMPARE(int(task->regCount), r.count);
            // The byte count is always twice the register count, for reads and writes alike.
            QCOMPARE(int(task->byteCount), 2 * r.count);
            QCOMPARE(int(task->regValue), r.value);
            QCOMPARE(int(task->moduleIndex), r.module);
            QCOMPARE(task->tag, r.tag);
            // Comparing hex strings makes a failure print readable payloads.
            QCOMPARE(task->data.toHex(), r.data.toHex());
            QCOMPARE(task->baudRate, 19200);
            QCOMPARE(task->deviceName, QString("KV31(10-20kVA)_COM3_1"));
            QCOMPARE(task->serialPort, kPort);
            // A newly built request has no result code and no data length yet; both must be zero.
            QCOMPARE(task->resultCode, 0);
            QCOMPARE(int(task->dataLen), 0);

            QByteArray frame;
            // The frame is written into the output argument.
            ModbusProtocalParser::buildRequestFrame(*task, frame);
            QCOMPARE(frame, framing == 1 ? r.rtu : r.ascii);
        }
        // No valid request may log anything, on either pass.
        QVERIFY(g_log.isEmpty());
    }

    // Values may be signed or unsigned 16-bit numbers: "-1" becomes FFFF, "40000" becomes 9C40,
    // "-32768" becomes 8000, and a leading "+" or surrounding spaces are accepted, so " 12 "
    // becomes 000C.
    void writeValues_data()
    {
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("signed and unsigned") << QStringList{"1", "-1", "40000"} << hex("0001FFFF9C40");
        QTest::newRow("16-bit limits") << QStringList{"-32768", "65535", "0"} << hex("8000FFFF0000");
        QTest::newRow("sign and spaces") << QStringList{"+7", " 12 "} << hex("0007000C");
    }
    // The byte count must match the payload size: three values give six bytes.
    void writeValues()
    {
        QFETCH(QStringList, values);
        QFETCH(QByteArray, data);
        IModbusTaskMgr builder;
        setUp(builder, 1);
        const Task task = builder.createWriteRegistersTask(registerWrite("300", values.size(), values));
        QVERIFY(task.has_value());
        QCOMPARE(task->data.toHex(), data.toHex());
        QCOMPARE(int(task->byteCount), data.size());
    }

    // Requests that would reach the wrong device or write a wrong value are not built.
    void refusals_data()
    {
        // Each row holds the slave text, an index into the makers list built in refusals, and a
        // fragment the single log line must contain.
        QTest::addColumn<QString>("slave");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("logged");

        auto add = [](const char* name, const QString& slave, int row, const QString& logged) {
            QTest::newRow(name) << slave << row << logged;
        };
        // The first four rows vary only the slave address and use maker 0, a plain read; the rest
        // keep slave "1" so that only the maker's own arguments can cause the refusal.
        add("broadcast address", "0", 0, "slave address \"0\"");
        add("address above 247", "248", 0, "slave address \"248\"");
        add("address not a number", "COM3", 0, "slave address \"COM3\"");
        add("empty address", "", 0, "slave address \"\"");
        add("value not a number", "1", 1, "value \"x\"");
        add("value above 16 bits", "1", 2, "value \"65536\"");
        add("value below 16 bits", "1", 3, "value \"-32769\"");
        add("register not a number", "1", 4, "register \"R300\"");
        add("fewer values than registers", "1", 5, "1 values for 2 registers");
        add("no values", "1", 6, "0 values for 0 registers");
        add("code 6 value above 16 bits", "1", 7, "value 70000");
        add("command value below 16 bits", "1", 8, "value -40000");
        add("register beyond 65535", "1", 9, "register 65536");
        add("negative record number", "1", 10, "register -1");
        add("module beyond one byte", "1", 11, "module 256");
    }
    void refusals()
    {
        QFETCH(QString, slave);
        QFETCH(int, row);
        QFETCH(QString, logged);
        IModbusTaskMgr builder;
        setUp(builder, 1, slave);
        // The order of this list must match the row indices in refusals_data; inserting or
        // reordering entries changes which request each data row checks.
        const QList<std::function<Task()>> makers = {
            [&] { return builder.createLiveDataTask(); },
            [&] { return builder.createWriteRegistersTask(registerWrite("300", 2, {"1", "x"})); },
            [&] { return builder.createWriteRegistersTask(registerWrite("300", 1, {"65536"})); },
            [&] { return builder.createWriteRegistersTask(registerWrite("300", 1, {"-32769"})); },
            [&] { return builder.createWriteRegistersTask(registerWrite("R300", 1, {"1"})); },
            [&] { return builder.createWriteRegistersTask(registerWrite("300", 2, {"1"})); },
            [&] { return builder.createWriteRegistersTask(registerWrite("300", 0, {})); },
            [&] { return builder.createWriteSingleTask(305, 70000); },
            [&] { return builder.createCommandTask(352, -40000); },
            [&] { return builder.createFaultDebugTask(65536); },
            [&] { return builder.createHistoryRecordTask(-1); },
            [&] { return builder.createModuleBlock1Task(256); },
        };
        // A refused request comes back as an empty optional instead of a partly filled record.
        QVERIFY(!makers.at(row)().has_value());
        // Exactly one log line per refusal, with a fixed prefix naming the device, followed by the
        // reason.
        QCOMPARE(g_log.size(), 1);
        QVERIFY2(g_log.first().startsWith("--->IModbusTaskMgr: request for KV31(10-20kVA)_COM3_1 not sent: "),
                 qPrintable(g_log.first()));
        QVERIFY2(g_log.first().contains(logged), qPrintable(g_log.first()));
    }

    // 247 is the highest address accepted, 248 is refused in refusals_data; a later
    // setSlaveAddress call takes effect on the next task built.
    void slaveAddressBounds()
    {
        IModbusTaskMgr builder;
        setUp(builder, 0, "247");
        QCOMPARE(int(builder.createLiveDataTask()->slaveAddr), 247);
        builder.setSlaveAddress("1");
        QCOMPARE(int(builder.createLiveDataTask()->slaveAddr), 1);
    }

    // With slave "0" both fill methods return false before touching the record: the caller's tag
    // and value survive, the function code stays 0 and no port is set.
    void refusedFillLeavesTheRecordAlone()
    {
        IModbusTaskMgr builder;
        setUp(builder, 1, "0");
        ModbTaskStruct task;
        task.tag = "keep";
        task.regValue = 9;
        QVERIFY(!builder.fillModbusTask(task, 1, 80, 3));
        QVERIFY(!builder.fillModuleTask(task, 2000, 73, 3, 109));
        QCOMPARE(task.tag, QString("keep"));
        QCOMPARE(task.regValue, quint16(9));
        QCOMPARE(task.funcCode, quint8(0));
        QVERIFY(!task.serialPort);
    }

    void baudRateTextAndMissingPort()
    {
        // The port turns baud rate 0 into its default; a card device's builder has no port.
        IModbusTaskMgr builder;
        // setUp is not called, so the protocol id keeps its default 0 and no port is set.
        builder.setSlaveAddress("1");
        builder.setBaudRate("");
        const Task task = builder.createLiveDataTask();
        QVERIFY(task.has_value());
        QCOMPARE(task->baudRate, 0);
        QVERIFY(!task->serialPort);
        QCOMPARE(task->protocolId, 0);
        // Baud text that does not parse yields 0, the same as empty text.
        builder.setBaudRate("fast");
        QCOMPARE(builder.createLiveDataTask()->baudRate, 0);
    }

    // Before any setter runs, the getters return protocol id 0, empty texts and a null port;
    // afterwards they return exactly what was set.
    void setters()
    {
        IModbusTaskMgr builder;
        QCOMPARE(builder.protocolId(), 0);
        QVERIFY(builder.slaveAddressText().isEmpty() && builder.baudRateText().isEmpty());
        QVERIFY(builder.deviceName().isEmpty() && builder.hostAddress().isEmpty() && !builder.serialPort());
        setUp(builder, 1, "17");
        // setUp does not set the host address, so it is set separately here.
        builder.setHostAddress("192.168.1.20");
        QCOMPARE(builder.protocolId(), 1);
        QCOMPARE(builder.slaveAddressText(), QString("17"));
        QCOMPARE(builder.baudRateText(), QString("19200"));
        QCOMPARE(builder.deviceName(), QString("KV31(10-20kVA)_COM3_1"));
        QCOMPARE(builder.hostAddress(), QString("192.168.1.20"));
        QCOMPARE(builder.serialPort(), kPort);
    }

    // The base interface's non-pure methods report zero periodic tasks, not connected, and a
    // failed connect.
    void linkInterface()
    {
        BareLink link;
        QCOMPARE(link.periodicTaskCount(), 0);
        QVERIFY(!link.isConnected());
        QVERIFY(!link.connectDevice());

        // Signals first, then the ten operations, all reachable by name.
        const QMetaObject* meta = &IModbusConnMode::staticMetaObject;
        // The comparison depends on order, so reordering the interface's signals or invokable
        // methods in its declaration makes this test fail.
        const QStringList expected = {
            "sigStopDevicePollTaskByName(QString)",
            "sigSurveyDeviceTimeout(QString)",
            "addTask(ModbusProtocal::ModbTaskStruct,bool)",
            "clearPeriodicTasks()",
            "periodicTaskCount()",
            "clearRealTimeTasks()",
            "isConnected()",
            "connectDevice()",
            "setConnectionParameters(int,QString)",
            "removeDeviceTasks(QString)",
            "forgetDevice(QString)",
            "stopReplyTimer()",
        };
        QStringList found;
        // Starting at methodOffset leaves out the methods inherited from QObject, so only the
        // interface's own signals and methods are listed.
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
            found << QString::fromLatin1(meta->method(i).methodSignature());
        QCOMPARE(found, expected);

        // The spy connects directly, so the emission is counted at once without an event loop.
        QSignalSpy lost(&link, &IModbusConnMode::sigSurveyDeviceTimeout);
        emit link.sigSurveyDeviceTimeout("KV31_COM3_1");
        QCOMPARE(lost.count(), 1);
    }
};

// Creates no application object: every check in this file runs synchronously.
QTEST_APPLESS_MAIN(TestIModbusTaskMgr)
#include "tst_imodbustaskmgr.moc"
