// Whole downloads against the serial UPS simulator on a pseudo-terminal,
// through the program's serial link: requests built by the request builder
// and queued on the link, replies handed by the link to the reply decoder,
// and every next request taken from what the decoder asks for on the bus,
// as the main window's relays do it.

#include "decode/modbusdataparser.h"

#include "app/programdefaults.h"
#include "app/serialportaccessmanager.h"
#include "app/textdictionary.h"
#include "decodesupport.h"
#include "host/comportmap.h"
#include "link/imodbustaskmgr.h"
#include "link/modbusasciiortuconn.h"
#include "model/deviceinfomgr.h"
#include "recordsupport.h"
#include "testsupport.h"
#include "upssimulator.h"

#include <QListWidgetItem>
#include <QTemporaryDir>
#include <QtTest>

#include <map>
#include <memory>

using namespace EXmlParser;
using ModbusProtocal::ModbTaskStruct;

namespace {

// The two names are the keys of the profiles, device rows, builders and stored downloads; each
// ends in the shared port and the simulator slave address, 1 and 2.
const QString kKv31 = QStringLiteral("KV31(10-20kVA)_COM7_1");
const QString kZnd = QStringLiteral("ZND(60-1200kVA)_COM7_2");

// A serial device on COM7: its profile, its device-list row and its
// request builder.
struct Device {
    // The row and the builder live on the heap so they stay put for the whole test case while the
    // map holds them.
    std::unique_ptr<QListWidgetItem> item;
    std::unique_ptr<IModbusTaskMgr> builder;
};

// Builds an RTU profile on COM7 at 9600 baud, which is what the simulator's slaves are started
// with in initTestCase.
DeviceProfile simProfile(const QString& name, const QString& address, const QString& modelType,
                         const QString& triphase)
{
    DeviceProfile p;
    p.baseInfo.Name = name;
    p.baseInfo.protocol = QStringLiteral("RTU");
    p.baseInfo.comPort = QStringLiteral("COM7");
    p.baseInfo.address = address;
    p.baseInfo.baudRate = QStringLiteral("9600");
    p.baseInfo.DeviceModelType = modelType;
    p.baseInfo.DeviceTriphaseType = triphase;
    // Both waves get 12 waves of 800 bytes, so an inverter wave download totals 9600 bytes.
    for (FaultWaveInfo* wave : {&p.rectifyWave, &p.inverterWave}) {
        wave->WaveNums = 12;
        wave->ByteNumPerWave = 800;
    }
    // One system setting at register 305 is given to the profile, so the write-back test can check
    // a stored value for that register.
    SettingInfo s;
    s.registerIndex = QStringLiteral("305");
    p.settingTable.systemSettings << s;
    return p;
}

} // namespace

// Every test shares one simulator with two slaves, one serial link and one set of bus relays, all
// set up once in initTestCase; init and cleanup reset transfer state and wait for the line to go
// quiet between tests.
class TestRecordDownloads : public QObject
{
    Q_OBJECT
    AppContext& ctx = AppContext::instance();
    // The temporary directory holds the simulator's files and the port map file, and is removed
    // with the test object.
    QTemporaryDir dir;
    std::unique_ptr<UpsSimulator> sim;
    std::map<QString, Device> devices;
    // Kept so cleanupTestCase can disconnect the relays before the port closes.
    QList<QMetaObject::Connection> relays;
    // This is the simulator log position at the start of the current test; sent() reads only from
    // here on.
    int logStart = 0;

    ModbusASCIIOrRTUConn* link() const { return ctx.serialConn(); }
    IModbusTaskMgr& builder(const QString& name) { return *devices[name].builder; }

    DeviceProfile stored(const QString& name)
    {
        DeviceProfile p;
        ctx.getDeviceProfile(name, p);
        return p;
    }

    // An empty task records a test failure and returns before anything reaches the link.
    void queue(const IModbusTaskMgr::Task& task)
    {
        QVERIFY(task.has_value());
        link()->addTask(*task, false);
    }

    // The requests on the line since the test began, as "code/first/count".
    QStringList sent()
    {
        QStringList list;
        // Each logged request line is turned into function code, start register and register
        // count, so expectations can be written as short strings.
        for (const UpsSimulator::LogLine& line : sim->requests(logStart))
            list << QStringLiteral("%1/%2/%3").arg(line.field("fc")).arg(line.field("start")).arg(line.field("count"));
        return list;
    }

    bool linkIdle() const
    {
        return link()->isIdle();
    }

    // Waits until the link has nothing left to do for a while.
    void waitUntilQuiet()
    {
        // One idle check can land in the gap between a reply and the next request the decoder asks
        // for, so idleness is checked again after a short pause.
        QTRY_VERIFY_WITH_TIMEOUT(linkIdle(), 20000);
        QTest::qWait(200);
        QTRY_VERIFY_WITH_TIMEOUT(linkIdle(), 20000);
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

        // The port map file is set before COM7 is mapped, so the mapping is written into the
        // temporary directory.
        ComPortMap::setFilePath(dir.path() + "/comPorts.ini");
        sim = std::make_unique<UpsSimulator>(dir.path());
        // Slave 1 runs the KV31 model and slave 2 the ZND model, both with RTU framing, three
        // history records and three scode records; --frozen is passed as given.
        QVERIFY(sim->start({"--frozen", "--slave", "addr=1,model=KV31(10-20kVA),framing=rtu,history=3,scode=3",
                            "--slave", "addr=2,model=ZND(60-1200kVA),framing=rtu,history=3,scode=3"}));
        // COM7 now opens the simulator's pseudo-terminal, so every device profile on COM7 talks to
        // the simulator.
        QVERIFY(ComPortMap::mapPort(7, sim->linkPath()));
        link()->setTimings(10, ModbusASCIIOrRTUConn::kReplyTimeout);

        // Slave 1 gets model KV with triphase 31, and slave 2 gets ZND with 33.
        for (const auto& d : {std::make_pair(kKv31, QStringLiteral("1")), std::make_pair(kZnd, QStringLiteral("2"))}) {
            const DeviceProfile p = d.first == kKv31 ? simProfile(d.first, d.second, "KV", "31")
                                                     : simProfile(d.first, d.second, "ZND", "33");
            ctx.setDeviceProfile(d.first, p);
            ctx.serialPortMgr()->addDevice(p.baseInfo);
            Device& device = devices[d.first];
            // The row carries the name, baud rate, protocol, port and address under data roles 200
            // to 204, and state CREATE under 205; openPort is given this row.
            device.item = std::make_unique<QListWidgetItem>();
            device.item->setData(200, d.first);
            device.item->setData(201, QStringLiteral("9600"));
            device.item->setData(202, QStringLiteral("RTU"));
            device.item->setData(203, QStringLiteral("COM7"));
            device.item->setData(204, d.second);
            device.item->setData(205, QStringLiteral("CREATE"));
            QVERIFY(ctx.serialPortMgr()->openPort(device.item.get()));
            // Every builder takes the shared COM7 port object from the port manager, so its tasks
            // go out on the same line as the link.
            device.builder = std::make_unique<IModbusTaskMgr>();
            device.builder->setProtocolId(ModbusProtocal::ProtocolRtu);
            device.builder->setDeviceName(d.first);
            device.builder->setSlaveAddress(d.second);
            device.builder->setBaudRate(QStringLiteral("9600"));
            device.builder->setSerialPort(ctx.serialPortMgr()->portByName(QStringLiteral("COM7")));
        }

        // The main window's relays of the decoder's requests.
        CMessageBus* bus = ctx.messageBus();
        // Each decoder request on the bus becomes a builder task queued on the link, so a download
        // drives itself after its first request.
        relays << connect(bus, &CMessageBus::sigHistoryRecordDownload, this,
                          [this](QString d, int n) { queue(builder(d).createHistoryRecordTask(n)); })
               << connect(bus, &CMessageBus::sigScodeRecordDownload, this,
                          [this](QString d, int n) { queue(builder(d).createScodeRecordTask(n)); })
               << connect(bus, &CMessageBus::sigGetFaultWave, this,
                          [this](QString d, int s, QString t) { queue(builder(d).createFaultWaveTask(s, t)); })
               << connect(bus, &CMessageBus::sigGetFaultMark, this,
                          [this](QString d, int s, QString t) { queue(builder(d).createFaultMarkTask(s, t)); })
               << connect(bus, &CMessageBus::sigGetFaultDebug, this,
                          [this](QString d, int s) { queue(builder(d).createFaultDebugTask(s)); })
               << connect(bus, &CMessageBus::sigChangedSettingData, this,
                          [this](QString d, WriteReginfoListType writes) {
                              // Every changed register is written first, then registers 301 to 335
                              // are read back; this is the write-read order checked in
                              // storedSettingsWriteBack.
                              for (const WriteReginfo& w : writes)
                                  queue(builder(d).createWriteRegistersTask(w));
                              queue(builder(d).createSetting301Task());
                          });
    }
    void cleanupTestCase()
    {
        // Disconnecting first stops late bus signals from queueing tasks on a port that is
        // closing.
        for (const auto& c : relays)
            disconnect(c);
        ctx.serialPortMgr()->closePort(QStringLiteral("COM7"));
        sim->stop();
    }
    void init()
    {
        downloadFlags().reset();
        // Clears any fault left over from the previous test, such as the one-shot truncation.
        QCOMPARE(sim->command("fault none"), QString("ok"));
        for (const QString& name : {kKv31, kZnd}) {
            ctx.resetHistoryTransfer(name);
            ctx.resetScodeTransfer(name);
            ctx.resetFaultTransfer(name);
        }
        // Any earlier requests are excluded from sent() by starting at the current end of the log.
        logStart = sim->log().size();
    }
    void cleanup()
    {
        // Pending decoder requests are let finish before the current item and KV31 lock info are
        // cleared, so nothing spills into the next test.
        waitUntilQuiet();
        ctx.clearCurrentItem();
        removeUpsLockInfo(kKv31);
    }

    // The history page asks for record 1; the decoder drives the rest.
    void historyDownload()
    {
        RecordBusLog log;
        // Marks a history download of KV31 as active before the first request goes out.
        downloadFlags().start(RecordKind::History, kKv31);
        queue(builder(kKv31).createHistoryRecordTask(1));
        QTRY_COMPARE_WITH_TIMEOUT(stored(kKv31).historyDownload.transferState, 1, 10000);
        waitUntilQuiet();
        // Record 1 shows up twice: once from the test's own request and once from the decoder's
        // first request after that reply. Then records 2 and 3 follow, one 5-register request
        // each.
        QCOMPARE(sent(), (QStringList{"102/1/5", "102/1/5", "102/2/5", "102/3/5"}));
        const HistoryDownload block = stored(kKv31).historyDownload;
        QCOMPARE(block.records.size(), 3);
        // The simulator's first records: switched on (operated), AC input
        // fault (occurred), transfer to bypass (occurred), in running time.
        QCOMPARE(block.records.at(0),
                 (QStringList{"11", QString::fromUtf8("开机"), QString::fromUtf8("操作"), "01007:05:07"}));
        QCOMPARE(block.records.at(1),
                 (QStringList{"1", QString::fromUtf8("交流输入故障"), QString::fromUtf8("发生"), "01014:05:07"}));
        QCOMPARE(block.records.at(2).at(1), QString::fromUtf8("切换到旁路"));
        // There are four history bus announcements, one per reply, and the last one carries the
        // record count 3.
        QCOMPARE(log.only("history|").size(), 4);
        QCOMPARE(log.only("history|").last(), "history|" + kKv31 + "|3");
    }

    // The other record layout, with calendar time stamps.
    void historyDownloadOfAModularDevice()
    {
        downloadFlags().start(RecordKind::History, kZnd);
        queue(builder(kZnd).createHistoryRecordTask(1));
        QTRY_COMPARE_WITH_TIMEOUT(stored(kZnd).historyDownload.transferState, 1, 10000);
        waitUntilQuiet();
        QCOMPARE(sent().size(), 4);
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
        // The decoder's own first request gets a reply without its last byte.
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = connect(ctx.messageBus(), &CMessageBus::sigHistoryRecordDownloadFinish, this, [this, once] {
            // The handler disconnects itself on its first run, so the truncation fault is armed
            // only once; the shared pointer lets the lambda reach its own connection.
            disconnect(*once);
            QCOMPARE(sim->command("slave 1 fault truncated@102*1"), QString("ok"));
        });
        downloadFlags().start(RecordKind::History, kKv31);
        queue(builder(kKv31).createHistoryRecordTask(1));
        QTRY_COMPARE_WITH_TIMEOUT(stored(kKv31).historyDownload.transferState, 1, 10000);
        waitUntilQuiet();
        // Record 1 is asked for three times: the test's request, the decoder's first request that
        // gets the cut reply, and the request made again after it. The record count still ends at
        // 3.
        QCOMPARE(sent(), (QStringList{"102/1/5", "102/1/5", "102/1/5", "102/2/5", "102/3/5"}));
        QCOMPARE(stored(kKv31).historyDownload.records.size(), 3);
    }

    void scodeDownload_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<QStringList>("requests");
        // With three records the first request is repeated as in the history case. With one record
        // the single 36-register reply is the whole download.
        QTest::newRow("three records") << 3 << QStringList{"106/1/36", "106/1/36", "106/2/36", "106/3/36"};
        QTest::newRow("one record") << 1 << QStringList{"106/1/36"};
    }
    void scodeDownload()
    {
        QFETCH(int, records);
        QFETCH(QStringList, requests);
        QCOMPARE(sim->command(QStringLiteral("slave 2 scode %1").arg(records)), QString("ok"));
        RecordBusLog log;
        downloadFlags().start(RecordKind::Scode, kZnd);
        queue(builder(kZnd).createScodeRecordTask(1));
        QTRY_COMPARE_WITH_TIMEOUT(stored(kZnd).scodeDownload.transferState, 1, 10000);
        waitUntilQuiet();
        QCOMPARE(sent(), requests);
        const SCodeDownload block = stored(kZnd).scodeDownload;
        QCOMPARE(block.records.size(), records);
        for (int n = 1; n <= records; ++n) {
            const DeviceScodeData& record = block.records.at(n - 1);
            // For n = 2 this expects module "2", and item 0's second field becomes "0011".
            QCOMPARE(record.modID, QString::number(n)); // module 1 + (n-1) mod 4
            QCOMPARE(record.items.size(), 8);
            QCOMPARE(record.items.at(0).content,
                     (QStringList{"1100", QStringLiteral("001%1").arg(n - 1), "2000", "0001"}));
            QCOMPARE(record.items.at(6).category, QString("A4"));
            QCOMPARE(record.items.at(6).content, (QStringList{"0000", "0000", "0C00", "0000"}));
        }
        QCOMPARE(log.only("scode|").size(), requests.size());
    }

    // WaveNums 12 x ByteNumPerWave 800: 48 blocks, then the mark.
    void faultWaveDownload()
    {
        RecordBusLog log;
        // Fault transfers are marked active through this flag, not through start().
        downloadFlags().faultTransferActive = true;
        queue(builder(kKv31).createFaultWaveTask(1, QStringLiteral("Inverter")));
        QTRY_COMPARE_WITH_TIMEOUT(stored(kKv31).inverterWave.transferState, 1, 20000);
        waitUntilQuiet();
        QStringList expected;
        // Each block reads 100 registers, or 200 bytes, so 9600 / 200 = 48 blocks starting at 1,
        // 101, …, 4701.
        for (int b = 0; b < 48; ++b)
            expected << QStringLiteral("105/%1/100").arg(b * 100 + 1);
        // The mark follows right after the last block, at 4801, and is 5 registers long, which
        // gives the 10-byte faultMark.
        expected << QStringLiteral("105/4801/5");
        QCOMPARE(sent(), expected);
        const FaultWaveInfo wave = stored(kKv31).inverterWave;
        QCOMPARE(wave.waveData.size(), 9600);
        QCOMPARE(wave.faultMark.size(), 10);
        QCOMPARE(wave.faultMark.mid(2, 2), QByteArray::fromHex("0007")); // fault id
        // This checks that real data was decoded: fewer than half of the 9600 bytes may be zero.
        QVERIFY(wave.waveData.count(char(0)) < 9600 / 2);
        QCOMPARE(log.only("wave|"), QStringList{"wave|" + kKv31 + "|9600|10"});
        QCOMPARE(log.only("progress|").size(), 48);
        QCOMPARE(log.only("progress|").last(), "progress|" + kKv31 + "|48/48");
    }

    void faultDebugDownload()
    {
        RecordBusLog log;
        downloadFlags().faultTransferActive = true;
        queue(builder(kZnd).createFaultDebugTask(1001));
        QTRY_COMPARE_WITH_TIMEOUT(stored(kZnd).faultDebug.transferState, 1, 10000);
        waitUntilQuiet();
        // Four 100-register reads starting at 1001 give the 400 values checked next.
        QCOMPARE(sent(), (QStringList{"108/1001/100", "108/1101/100", "108/1201/100", "108/1301/100"}));
        QCOMPARE(log.debugValues.size(), 400);
        // Each value must stay within 1500 of 2048, from 548 to 3548.
        for (int v : log.debugValues)
            QVERIFY(v >= 2048 - 1500 && v <= 2048 + 1500);
    }

    // Settings read from the device, saved and loaded back with one change:
    // that one register is written to the device, then read again.
    void storedSettingsWriteBack()
    {
        queue(builder(kKv31).createSetting301Task());
        // Registers 301 to 335 are 35 values; index = register − 301, so register 323 is index 22.
        QTRY_COMPARE_WITH_TIMEOUT(ctx.modbusDataParser()->getRegs301to335(kKv31).size(), 35, 5000);
        waitUntilQuiet();
        QVector<quint16> regs;
        for (const QString& t : ctx.modbusDataParser()->getRegs301to335(kKv31))
            regs << static_cast<quint16>(t.toUInt());
        // The simulator's register 323 is expected to hold 20000 after decoding, with nothing
        // rounded.
        QCOMPARE(regs.at(323 - 301), quint16(20000)); // volt-amperes, kept exact
        const quint16 changed = regs.at(305 - 301) + 2;
        regs[305 - 301] = changed;
        // Register 308 is set to 1999 here, but the simulator must keep 2024, which is checked
        // below.
        regs[308 - 301] = 1999; // the serial number is never written back

        // The device is locked and its row is marked CONN as the current item before decoding;
        // cleanup undoes the current item and the lock info.
        setUpsLockState(kKv31, "1");
        devices[kKv31].item->setData(205, QStringLiteral("CONN"));
        ctx.setCurrentItem(devices[kKv31].item.get());
        // Decoding the changed values sends the sigChangedSettingData relay, which writes register
        // 305 and then reads 301 to 335 again.
        QVERIFY(ctx.modbusDataParser()->decodeSettingRegs301(regs, kKv31));
        waitUntilQuiet();
        // Only register 305 is written, with one register, between the two full reads.
        QCOMPARE(sent(), (QStringList{"101/301/35", "16/305/1", "101/301/35"}));
        QCOMPARE(sim->registers(1, 305, 1), (QList<quint16>{changed}));
        // Register 308 keeps its value on the device even though the decoded list held 1999.
        QCOMPARE(sim->registers(1, 308, 1), (QList<quint16>{2024}));
        QCOMPARE(stored(kKv31).settingTable.systemSettings.value(0).value, QString::number(changed));
    }
};

// Runs the test without a GUI event loop; the moc include supplies the Q_OBJECT code for the class
// defined in this file.
QTEST_GUILESS_MAIN(TestRecordDownloads)
#include "tst_recorddownloads.moc"
