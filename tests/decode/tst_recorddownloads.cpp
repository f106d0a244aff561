// Whole downloads against the serial UPS simulator on a pseudo-terminal:
// requests built by the request builder and framed by the codec, replies
// parsed by the codec and handed to the reply decoder, and every next
// request taken from what the decoder asks for on the bus, as the main
// window's relays and the serial link do it.

#include "decode/modbusdataparser.h"

#include "app/programdefaults.h"
#include "app/textdictionary.h"
#include "decodesupport.h"
#include "link/imodbustaskmgr.h"
#include "link/modbusprotocalparser.h"
#include "model/deviceinfomgr.h"
#include "recordsupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

using namespace EXmlParser;
using ModbusProtocal::ModbTaskStruct;

namespace {

const QString kKv31 = QStringLiteral("KV31(10-20kVA)_COM7-1");
const QString kZnd = QStringLiteral("ZND(60-1200kVA)_COM7-2");

DeviceProfile simProfile(const QString& name, const QString& modelType, const QString& triphase)
{
    DeviceProfile p;
    p.baseInfo.Name = name;
    p.baseInfo.DeviceModelType = modelType;
    p.baseInfo.DeviceTriphaseType = triphase;
    for (FaultWaveInfo* wave : {&p.rectifyWave, &p.inverterWave}) {
        wave->WaveNums = 12;
        wave->ByteNumPerWave = 800;
    }
    SettingInfo s;
    s.registerIndex = QStringLiteral("305");
    p.settingTable.systemSettings << s;
    return p;
}

// The request loop of one serial line: sends the queued requests one at a
// time and hands each reply to the decoder.
class Line : public QObject
{
public:
    QStringList sent; // "code/first/count" of every request written
    std::function<void(int)> beforeSend; // called with the number of the request about to go

    bool open(const QString& path)
    {
        port.setPortName(path);
        if (!port.open(QIODevice::ReadWrite))
            return false;
        port.setBaudRate(9600);
        return true;
    }

    void addDevice(const QString& name, int protocolId, int address)
    {
        auto builder = std::make_shared<IModbusTaskMgr>();
        builder->setProtocolId(protocolId);
        builder->setDeviceName(name);
        builder->setSlaveAddress(QString::number(address));
        builder->setBaudRate(QStringLiteral("9600"));
        builders.insert(name, builder);
    }
    IModbusTaskMgr& builder(const QString& name) { return *builders.value(name); }

    void queue(const IModbusTaskMgr::Task& task)
    {
        QVERIFY(task.has_value());
        tasks << *task;
    }

    // The relays of the main window: what the decoder asks for is queued.
    void followTheBus()
    {
        CMessageBus* bus = AppContext::instance().messageBus();
        connect(bus, &CMessageBus::sigHistoryRecordDownload, this,
                [this](QString d, int n) { queue(builder(d).createHistoryRecordTask(n)); });
        connect(bus, &CMessageBus::sigScodeRecordDownload, this,
                [this](QString d, int n) { queue(builder(d).createScodeRecordTask(n)); });
        connect(bus, &CMessageBus::sigGetFaultWave, this,
                [this](QString d, int s, QString t) { queue(builder(d).createFaultWaveTask(s, t)); });
        connect(bus, &CMessageBus::sigGetFaultMark, this,
                [this](QString d, int s, QString t) { queue(builder(d).createFaultMarkTask(s, t)); });
        connect(bus, &CMessageBus::sigGetFaultDebug, this,
                [this](QString d, int s) { queue(builder(d).createFaultDebugTask(s)); });
        connect(bus, &CMessageBus::sigChangedSettingData, this, [this](QString d, WriteReginfoListType writes) {
            for (const WriteReginfo& w : writes)
                queue(builder(d).createWriteRegistersTask(w));
        });
    }

    void run()
    {
        ModbusDataParser* parser = AppContext::instance().modbusDataParser();
        while (!tasks.isEmpty() && sent.size() < 200) {
            const ModbTaskStruct task = tasks.takeFirst();
            if (beforeSend)
                beforeSend(sent.size() + 1);
            QByteArray frame;
            ModbusProtocalParser::buildRequestFrame(task, frame);
            port.clear(QSerialPort::Input);
            port.write(frame);
            QVERIFY(port.waitForBytesWritten(1000));
            sent << QStringLiteral("%1/%2/%3").arg(task.funcCode).arg(task.startReg).arg(task.regCount);
            const QByteArray raw = readReply(task.protocolId == ModbusProtocal::ProtocolAscii);
            ModbTaskStruct reply = ModbusProtocalParser::parseResponse(task.protocolId, task.slaveAddr,
                                                                       task.deviceName, task.startReg, task.tag, raw);
            parser->dispatchReply(reply);
        }
    }

    // The sent requests of one function code.
    QStringList sentOf(int code) const
    {
        QStringList list;
        for (const QString& s : sent)
            if (s.startsWith(QString::number(code) + "/"))
                list << s;
        return list;
    }

private:
    QByteArray readReply(bool ascii)
    {
        QByteArray raw;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 3000) {
            if (!port.waitForReadyRead(raw.isEmpty() ? 100 : 40)) {
                if (!raw.isEmpty() && !ascii)
                    break; // the silence that ends an RTU frame
                continue;
            }
            raw += port.readAll();
            if (ascii && raw.endsWith('\n'))
                break;
        }
        return raw;
    }

    QSerialPort port;
    QList<ModbTaskStruct> tasks;
    QMap<QString, std::shared_ptr<IModbusTaskMgr>> builders;
};

} // namespace

class TestRecordDownloads : public QObject
{
    Q_OBJECT
    AppContext& ctx = AppContext::instance();
    QTemporaryDir dir;
    QProcess sim;
    std::unique_ptr<Line> line;

    DeviceProfile stored(const QString& name)
    {
        DeviceProfile p;
        ctx.getDeviceProfile(name, p);
        return p;
    }

    QString control(const QString& command)
    {
        QLocalSocket socket;
        socket.connectToServer(dir.path() + "/ctl");
        if (!socket.waitForConnected(2000))
            return QStringLiteral("no control channel");
        socket.write(command.toUtf8() + "\n");
        socket.waitForBytesWritten(1000);
        QByteArray answer;
        while (!answer.contains('\n') && socket.waitForReadyRead(2000))
            answer += socket.readAll();
        return QString::fromUtf8(answer).trimmed();
    }

private slots:
    void initTestCase()
    {
        // The sample history texts, looked up as themselves.
        ProgramDefaults::setPath(QStringLiteral(UPS_BIN_DIR) + "/Config/defaults.ini");
        DeviceInfoMgr* loader = ctx.deviceInfoMgr();
        QVERIFY(loader->loadHistoryLog(QStringLiteral(UPS_BIN_DIR) + "/Config/HistoryLog.xml", true));
        QVERIFY(loader->loadHistoryLog(QStringLiteral(UPS_BIN_DIR) + "/Config/KV11HistoryLog.xml", false));
        for (const QString& text : loader->getHistoryTexts() + loader->getHistoryStatusTexts())
            TextDictionary.insert(text, text);

        const QString ready = dir.path() + "/ready";
        sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        sim.start(QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral(UPS_SOURCE_ROOT) + "/tools/upssim/upssim.py", "--pty-link", dir.path() + "/ups",
                   "--ready-file", ready, "--control", dir.path() + "/ctl", "--log", dir.path() + "/log",
                   "--frozen", "--max-seconds", "300", "--slave",
                   "addr=1,model=KV31(10-20kVA),framing=rtu,history=3,scode=3", "--slave",
                   "addr=2,model=ZND(60-1200kVA),framing=ascii,history=3,scode=3"});
        QVERIFY(sim.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ready), 10000);
    }
    void cleanupTestCase()
    {
        sim.terminate();
        sim.waitForFinished(5000);
    }
    void init()
    {
        downloadFlags().reset();
        ctx.setDeviceProfile(kKv31, simProfile(kKv31, "KV", "31"));
        ctx.setDeviceProfile(kZnd, simProfile(kZnd, "ZND", "33"));
        line = std::make_unique<Line>();
        QVERIFY(line->open(dir.path() + "/ups"));
        line->addDevice(kKv31, ModbusProtocal::ProtocolRtu, 1);
        line->addDevice(kZnd, ModbusProtocal::ProtocolAscii, 2);
        line->followTheBus();
        QCOMPARE(control("fault none"), QString("ok"));
    }
    void cleanup()
    {
        line.reset();
        ctx.removeDevice(kKv31);
        ctx.removeDevice(kZnd);
        ctx.clearCurrentItem();
        removeUpsLockInfo(kKv31);
    }

    // The history page asks for record 1; the decoder drives the rest.
    void historyDownload()
    {
        RecordBusLog log;
        downloadFlags().startHistoryDownload();
        line->queue(line->builder(kKv31).createHistoryRecordTask(1));
        line->run();
        QCOMPARE(line->sent, (QStringList{"102/1/5", "102/1/5", "102/2/5", "102/3/5"}));
        const HistoryDownload block = stored(kKv31).historyDownload;
        QCOMPARE(block.transferState, 1);
        QCOMPARE(block.records.size(), 3);
        // The simulator's first records: switched on (operated), AC input
        // fault (occurred), transfer to bypass (occurred), in running time.
        QCOMPARE(block.records.at(0),
                 (QStringList{"11", QString::fromUtf8("开机"), QString::fromUtf8("操作"), "01007:05:07"}));
        QCOMPARE(block.records.at(1),
                 (QStringList{"1", QString::fromUtf8("交流输入故障"), QString::fromUtf8("发生"), "01014:05:07"}));
        QCOMPARE(block.records.at(2).at(1), QString::fromUtf8("切换到旁路"));
        QCOMPARE(log.only("history|").size(), 4);
        QCOMPARE(log.only("history|").last(), "history|" + kKv31 + "|3");
    }

    // An ASCII device with calendar time stamps and the other record layout.
    void historyDownloadOfAModularDevice()
    {
        downloadFlags().startHistoryDownload();
        line->queue(line->builder(kZnd).createHistoryRecordTask(1));
        line->run();
        QCOMPARE(line->sent.size(), 4);
        const HistoryDownload block = stored(kZnd).historyDownload;
        QCOMPARE(block.records.size(), 3);
        QCOMPARE(block.records.at(0).mid(0, 3),
                 (QStringList{"11", QString::fromUtf8("开机"), QString::fromUtf8("操作")}));
        const QRegularExpression calendar("^20\\d\\d-[01]\\d-[0-3]\\d [0-2]\\d:[0-5]\\d:[0-5]\\d$");
        for (const QStringList& row : block.records)
            QVERIFY2(calendar.match(row.at(3)).hasMatch(), qPrintable(row.at(3)));
    }

    // A reply that comes back cut short is asked for once more.
    void historyDownloadWithAShortReply()
    {
        line->beforeSend = [this](int n) {
            if (n == 2)
                QCOMPARE(control("slave 1 fault truncated@102*1"), QString("ok"));
        };
        downloadFlags().startHistoryDownload();
        line->queue(line->builder(kKv31).createHistoryRecordTask(1));
        line->run();
        QCOMPARE(line->sent, (QStringList{"102/1/5", "102/1/5", "102/1/5", "102/2/5", "102/3/5"}));
        QCOMPARE(stored(kKv31).historyDownload.records.size(), 3);
        QCOMPARE(stored(kKv31).historyDownload.transferState, 1);
    }

    void scodeDownload_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("three records") << 3 << QStringList{"106/1/36", "106/1/36", "106/2/36", "106/3/36"};
        QTest::newRow("one record") << 1 << QStringList{"106/1/36"};
    }
    void scodeDownload()
    {
        QFETCH(int, records);
        QFETCH(QStringList, sent);
        QCOMPARE(control(QStringLiteral("slave 2 scode %1").arg(records)), QString("ok"));
        RecordBusLog log;
        downloadFlags().startScodeDownload();
        line->queue(line->builder(kZnd).createScodeRecordTask(1));
        line->run();
        QCOMPARE(line->sent, sent);
        const SCodeDownload block = stored(kZnd).scodeDownload;
        QCOMPARE(block.transferState, 1);
        QCOMPARE(block.records.size(), records);
        for (int n = 1; n <= records; ++n) {
            const DeviceScodeData& record = block.records.at(n - 1);
            QCOMPARE(record.modID, QString::number(n)); // module 1 + (n-1) mod 4
            QCOMPARE(record.items.size(), 8);
            QCOMPARE(record.items.at(0).content, (QStringList{"1100", QStringLiteral("001%1").arg(n - 1), "2000", "0001"}));
            QCOMPARE(record.items.at(6).category, QString("A4"));
            QCOMPARE(record.items.at(6).content, (QStringList{"0000", "0000", "0C00", "0000"}));
        }
        QCOMPARE(log.only("scode|").size(), sent.size());
    }

    // WaveNums 12 x ByteNumPerWave 800: 48 blocks, then the mark.
    void faultWaveDownload()
    {
        RecordBusLog log;
        ctx.resetFaultTransfer(kKv31);
        downloadFlags().faultTransferActive = true;
        line->queue(line->builder(kKv31).createFaultWaveTask(1, QStringLiteral("Inverter")));
        line->run();
        QStringList expected;
        for (int b = 0; b < 48; ++b)
            expected << QStringLiteral("105/%1/100").arg(b * 100 + 1);
        expected << QStringLiteral("105/4801/5");
        QCOMPARE(line->sent, expected);
        const FaultWaveInfo wave = stored(kKv31).inverterWave;
        QCOMPARE(wave.transferState, 1);
        QCOMPARE(wave.waveData.size(), 9600);
        QCOMPARE(wave.faultMark.size(), 10);
        QCOMPARE(wave.faultMark.mid(2, 2), QByteArray::fromHex("0007")); // fault id
        QVERIFY(wave.waveData.count(char(0)) < 9600 / 2);
        QCOMPARE(log.only("wave|"), QStringList{"wave|" + kKv31 + "|9600|10"});
        QCOMPARE(log.only("progress|").last(), "progress|" + kKv31 + "|48/48");
    }

    void faultDebugDownload()
    {
        RecordBusLog log;
        ctx.resetFaultTransfer(kZnd);
        downloadFlags().faultTransferActive = true;
        line->queue(line->builder(kZnd).createFaultDebugTask(1001));
        line->run();
        QCOMPARE(line->sent, (QStringList{"108/1001/100", "108/1101/100", "108/1201/100", "108/1301/100"}));
        QCOMPARE(log.debugValues.size(), 400);
        for (int v : log.debugValues)
            QVERIFY(v >= 2048 - 1500 && v <= 2048 + 1500);
        QCOMPARE(stored(kZnd).faultDebug.transferState, 1);
    }

    // Settings read from the device, saved and loaded back with one change:
    // that one register is written to the device.
    void storedSettingsWriteBack()
    {
        line->queue(line->builder(kKv31).createSetting301Task());
        line->run();
        QVector<quint16> regs;
        for (const QString& t : ctx.modbusDataParser()->getRegs301to335(kKv31))
            regs << static_cast<quint16>(t.toUInt());
        QCOMPARE(regs.size(), 35);
        QCOMPARE(regs.at(323 - 301), quint16(20000)); // volt-amperes, kept exact
        regs[305 - 301] = 7;
        regs[308 - 301] = 1999; // the serial number is never written back

        setUpsLockState(kKv31, "1");
        SelectedDevice selected(kKv31, "CONN");
        QVERIFY(ctx.modbusDataParser()->decodeSettingRegs301(regs, kKv31));
        line->queue(line->builder(kKv31).createSetting301Task());
        line->run();
        QCOMPARE(line->sent.mid(1), (QStringList{"16/305/1", "101/301/35"}));
        QCOMPARE(control("slave 1 get 305"), QString("ok 7"));
        QCOMPARE(control("slave 1 get 308"), QString("ok 2024"));
        QCOMPARE(stored(kKv31).settingTable.systemSettings.value(0).value, QString("7"));
    }
};

QTEST_GUILESS_MAIN(TestRecordDownloads)
#include "tst_recorddownloads.moc"
