/*
 * Tests the shared AppContext singleton: which link each protocol number gets, how each
 * device-profile setter and reset changes only its own fields, the selected list item, the poll
 * intervals read from Config/general.ini, concurrent writes and copies from two threads, and
 * shutdown. Every test uses the same instance. init stores a template profile and a device profile
 * before each test, and cleanup removes both and clears the selection. QtTest runs the slots in
 * the order they are declared, so shutdownReleasesServices, which releases the services, must stay
 * last.
 */
#include "app/appcontext.h"
#include "app/messagebus.h"
#include "link/imodbusconnmode.h"
#include "testsupport.h"

#include <QListWidgetItem>
#include <QtTest>

#include <atomic>
#include <thread>

using namespace EXmlParser;

namespace {

// Holds the messages caught while captureLog is installed; pollIntervals clears it first and then
// counts its lines.
QStringList g_log;
void captureLog(QtMsgType, const QMessageLogContext&, const QString& message) { g_log << message; }

// The three name fields match, and every alarm field holds a non-reset value (status values 1, the
// unit online with its third word set, a bit of 1, present unit "1"), so clearAlarmState can see
// each one change.
DeviceProfile profileNamed(const QString& name)
{
    DeviceProfile p;
    p.baseInfo.Name = name;
    p.runInfo.deviceName = name;
    p.statusTable.deviceName = name;
    StatusInfo s;
    s.value = 1;
    p.statusTable.status << s << s;
    UnitStatus unit;
    unit.online = true;
    unit.thirdWordSet = true;
    UnitStatusBit bit;
    bit.value = 1;
    unit.bits << bit;
    p.statusTable.unitStatus << unit;
    p.statusTable.presentUnits << "1";
    return p;
}

} // namespace

// The reference binds the singleton once; state left by one test reaches the next unless cleanup
// removes it.
class TestAppContext : public QObject
{
    Q_OBJECT
    AppContext& ctx = AppContext::instance();
    const QString kDevice = "KV31(10-20kVA)_01001";
    const QString kTemplate = "KV31(10-20kVA)";

private slots:
    void init()
    {
        // The template goes in first and the device second, and each gets its own name in its
        // fields.
        ctx.setDeviceProfile(kTemplate, profileNamed(kTemplate));
        ctx.setDeviceProfile(kDevice, profileNamed(kDevice));
    }
    void cleanup()
    {
        ctx.removeDevice(kDevice);
        ctx.removeDevice(kTemplate);
        // Clearing the selection keeps selectedDevice from starting with a pointer to an item from
        // an earlier test.
        ctx.clearCurrentItem();
    }

    void linksByProtocol()
    {
        // ascii and rtu share one link, card has a link of its own, and tcp and -1 get nullptr.
        const int ascii = 0, rtu = 1, tcp = 2, card = 3, negative = -1;
        QVERIFY(ctx.getConn(ascii));
        QCOMPARE(ctx.getConn(ascii), ctx.getConn(rtu));
        QVERIFY(ctx.getConn(card));
        QVERIFY(ctx.getConn(card) != ctx.getConn(rtu));
        QCOMPARE(ctx.getConn(tcp), nullptr);
        QCOMPARE(ctx.getConn(negative), nullptr);
        QVERIFY(ctx.messageBus() && ctx.modbusDataParser() && ctx.snmpDataParser() && ctx.deviceInfoMgr() &&
                ctx.serialPortMgr() && ctx.serialConn());
    }

    void unknownNamesAddNothing()
    {
        // None of these calls may create an entry for a name that is not in the map.
        ctx.setDeviceVisualList("nobody_01009", {"x"});
        ctx.setCardToken("nobody_01009", "t");
        ctx.clearDeviceAlarmState("nobody_01009");
        DeviceProfile out;
        out.baseInfo.Name = "untouched";
        // A failed lookup returns false and leaves the caller's profile as it was.
        QVERIFY(!ctx.getDeviceProfile("nobody_01009", out));
        QCOMPARE(out.baseInfo.Name, QString("untouched"));
        const DeviceMap map = ctx.getDeviceMap();
        QVERIFY(map.contains(kTemplate));
        QVERIFY(map.contains(kDevice));
        QVERIFY(!map.contains("nobody_01009"));
    }

    void settersChangeOnlyTheirFields()
    {
        DeviceLiveState state;
        state.liveValue1 = "230";
        state.mainStatus81 = "2";
        state.cardStatus10056 = "2";
        // setDeviceFlowState copies only liveValue1 of the three set fields; the status fields
        // wait for setDeviceMainStatus.
        ctx.setDeviceFlowState(kDevice, state);
        DeviceProfile p;
        QVERIFY(ctx.getDeviceProfile(kDevice, p));
        QCOMPARE(p.liveState.liveValue1, QString("230"));
        QCOMPARE(p.liveState.mainStatus81, QString()); // only the flow fields
        ctx.setDeviceMainStatus(kDevice, state);
        QVERIFY(ctx.getDeviceProfile(kDevice, p));
        QCOMPARE(p.liveState.mainStatus81, QString("2"));
        QCOMPARE(p.liveState.cardStatus10056, QString("2"));

        FaultWaveInfo wave;
        wave.transferState = 0;
        ctx.setRectifyWaveTransfer(kDevice, wave);
        QVERIFY(ctx.getDeviceProfile(kDevice, p));
        // Only the rectifier wave takes the new state 0; the inverter wave keeps 3, the state the
        // test treats as idle.
        QCOMPARE(p.rectifyWave.transferState, 0);
        QCOMPARE(p.inverterWave.transferState, 3);

        ctx.setCardVersion(kDevice, "card-7");
        ctx.setCardProto(kDevice, 3);
        QVERIFY(ctx.getDeviceProfile(kDevice, p));
        QCOMPARE(p.cardInfo.cardId, QString("card-7"));
        QCOMPARE(p.cardInfo.cardKind, 3);
        QVERIFY(ctx.getDeviceProfile(kTemplate, p));
        QCOMPARE(p.cardInfo.cardKind, 99); // the template is another entry
    }

    void clearAlarmState()
    {
        // A cleared alarm state has every status value 100, no present units, and its unit flags
        // and bit values zeroed (profileNamed had set them to 1 and true).
        ctx.clearDeviceAlarmState(kDevice);
        DeviceProfile p;
        QVERIFY(ctx.getDeviceProfile(kDevice, p));
        for (const StatusInfo& s : p.statusTable.status)
            QCOMPARE(s.value, 100);
        QVERIFY(p.statusTable.presentUnits.isEmpty());
        QVERIFY(!p.statusTable.unitStatus[0].online);
        QVERIFY(!p.statusTable.unitStatus[0].thirdWordSet);
        QCOMPARE(p.statusTable.unitStatus[0].bits[0].value, 0);
    }

    void faultTransferResets()
    {
        FaultWaveInfo wave;
        wave.waveData = "abc";
        wave.nextBlock = 5;
        ctx.setInverterWaveTransfer(kDevice, wave);
        // After this reset the inverter wave is idle (3) with nextBlock 1 and no data, and the
        // fault-debug transfer is at 2 until setFaultTransferIdle moves it to 3.
        ctx.resetFaultTransfer(kDevice);
        DeviceProfile p;
        QVERIFY(ctx.getDeviceProfile(kDevice, p));
        QCOMPARE(p.inverterWave.transferState, 3);
        QCOMPARE(p.inverterWave.nextBlock, 1);
        QVERIFY(p.inverterWave.waveData.isEmpty());
        QCOMPARE(p.faultDebug.transferState, 2);
        ctx.setFaultTransferIdle(kDevice);
        QVERIFY(ctx.getDeviceProfile(kDevice, p));
        QCOMPARE(p.faultDebug.transferState, 3);
    }

    // The resets of one dump or of the fault-debug data: that transfer
    // starts again, the others go idle and keep their data.
    void singleTransferResets_data()
    {
        QTest::addColumn<QString>("which");
        QTest::newRow("rectifier") << "rectifier";
        QTest::newRow("inverter") << "inverter";
        QTest::newRow("fault debug") << "debug";
    }
    void singleTransferResets()
    {
        QFETCH(QString, which);
        DeviceProfile before;
        QVERIFY(ctx.getDeviceProfile(kDevice, before));
        for (FaultWaveInfo* wave : {&before.rectifyWave, &before.inverterWave}) {
            wave->transferState = 0;
            wave->nextBlock = 7;
            wave->waveData = "wave";
            wave->faultMark = "mark";
        }
        before.faultDebug.transferState = 0;
        before.faultDebug.nextBlock = 3;
        before.faultDebug.data = "debug";
        // All three transfers start busy (state 0) with data, so each reset shows what it clears
        // and what it keeps.
        ctx.setDeviceProfile(kDevice, before);

        if (which == "rectifier")
            ctx.resetRectifyWaveTransfer(kDevice);
        else if (which == "inverter")
            ctx.resetInverterWaveTransfer(kDevice);
        else
            ctx.resetFaultDebugTransfer(kDevice);
        ctx.resetRectifyWaveTransfer("not in the map");

        DeviceProfile p;
        QVERIFY(ctx.getDeviceProfile(kDevice, p));
        const bool debug = which == "debug";
        for (const auto& [wave, mine] : {std::pair{&p.rectifyWave, which == "rectifier"},
                                         std::pair{&p.inverterWave, which == "inverter"}}) {
            // For "rectifier", the rectifier wave expects 1, the inverter wave 3 and fault debug
            // 3. For "debug", both waves keep 0, so the fault-debug reset does not idle the waves.
            QCOMPARE(wave->transferState, mine ? 1 : (debug ? 0 : 3));
            QCOMPARE(wave->nextBlock, mine ? 1 : 7);
            QCOMPARE(wave->waveData, mine ? QByteArray() : QByteArray("wave"));
            QCOMPARE(wave->faultMark, mine ? QByteArray() : QByteArray("mark"));
        }
        QCOMPARE(p.faultDebug.transferState, debug ? 1 : 3);
        QCOMPARE(p.faultDebug.nextBlock, debug ? 1 : 3);
        QCOMPARE(p.faultDebug.data, debug ? QByteArray() : QByteArray("debug"));
        QVERIFY(!ctx.getDeviceProfile("not in the map", p));
    }

    void selectedDevice()
    {
        QCOMPARE(ctx.currentDeviceName(), QString());
        QVERIFY(!ctx.isCurrentDevice(QString()));
        DeviceProfile p;
        QVERIFY(!ctx.getCurrentDeviceProfile(p));
        QListWidgetItem item;
        // currentDeviceName reads the device name from the item's role 200.
        item.setData(200, kDevice);
        ctx.setCurrentItem(&item);
        QListWidgetItem* out = nullptr;
        // getCurrentItem both returns the item and writes it through out.
        QCOMPARE(ctx.getCurrentItem(out), &item);
        QCOMPARE(out, &item);
        QCOMPARE(ctx.currentDeviceName(), kDevice);
        QVERIFY(ctx.isCurrentDevice(kDevice));
        QVERIFY(ctx.getCurrentDeviceProfile(p));
        QCOMPARE(p.baseInfo.Name, kDevice);
        ctx.clearCurrentItem();
        QVERIFY(!ctx.isCurrentDevice(kDevice));
    }

    void baseInfoUpdateKeepsPortAndFiles()
    {
        DeviceProfile p = profileNamed(kDevice);
        p.baseInfo.port = 502;
        p.baseInfo.SettingInfo = "setting.xml";
        ctx.setDeviceProfile(kDevice, p);
        DeviceBaseInfo info;
        info.Name = kDevice;
        info.comPort = "COM1";
        info.address = "1";
        info.port = 9;
        info.SettingInfo = "other.xml";
        // Only comPort and address are meant to change; the stored port 502 and SettingInfo
        // survive the 9 and "other.xml" passed in info.
        ctx.updateDeviceBaseInfo(info);
        QVERIFY(ctx.getDeviceProfile(kDevice, p));
        QCOMPARE(p.baseInfo.comPort, QString("COM1"));
        QCOMPARE(p.baseInfo.port, 502);
        QCOMPARE(p.baseInfo.SettingInfo, QString("setting.xml"));
    }

    void descriptionOfUnknownDeviceLeavesLockFree()
    {
        // The lookup of an unknown device must release the map's lock on its early return, or the
        // next call blocks.
        ctx.loadDeviceDescription("nobody_01009", "DeviceSettingInfo");
        ctx.setSettingFlag(kDevice, true); // would block if the lock were held
        DeviceProfile p;
        QVERIFY(ctx.getDeviceProfile(kDevice, p));
        QVERIFY(p.liveState.settingFlag);
    }

    void pollIntervals_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<int>("card");
        QTest::addColumn<int>("serial");
        QTest::addColumn<int>("logLines");
        // Each interval that is missing, zero or not a number falls back to 1000 ms and logs one
        // line; "status only" logs one line, and "zero and text" and "no file" log two each.
        QTest::newRow("both") << QByteArray("[CONF]\nstatus=2000\nother=800\n") << 2000 << 800 << 0;
        QTest::newRow("status only") << QByteArray("[CONF]\nstatus=2000\n") << 2000 << 1000 << 1;
        QTest::newRow("zero and text") << QByteArray("[CONF]\nstatus=0\nother=abc\n") << 1000 << 1000 << 2;
        QTest::newRow("no file") << QByteArray() << 1000 << 1000 << 2;
    }
    void pollIntervals()
    {
        QFETCH(QByteArray, ini);
        QFETCH(int, card);
        QFETCH(int, serial);
        QFETCH(int, logLines);
        // The file is removed before and after each row, so no row reads another row's file.
        const QString path = QCoreApplication::applicationDirPath() + "/Config/general.ini";
        QFile::remove(path);
        if (!ini.isEmpty())
            QVERIFY(writeWholeFile(path, ini));
        g_log.clear();
        // The handler is installed only around readGeneralIni, so only that call's messages are
        // counted.
        qInstallMessageHandler(captureLog);
        ctx.readGeneralIni();
        qInstallMessageHandler(nullptr);
        QFile::remove(path);
        // The pair is (card, serial), taken from status= and other= in the [CONF] section.
        QCOMPARE(ctx.pollIntervals(), qMakePair(card, serial));
        QCOMPARE(g_log.size(), logLines);
    }

    void workerWritesWhileGuiReads()
    {
        // A workbook worker decodes into the map while the GUI thread copies.
        std::atomic<bool> stop{false};
        // The worker keeps changing kDevice and adding and removing a third device, so the map is
        // written while the main thread copies it.
        std::thread worker([&] {
            int i = 0;
            while (!stop) {
                ctx.setDeviceVisualList(kDevice, {QString::number(i++)});
                DeviceStatusTable t;
                t.deviceName = kDevice;
                ctx.setDeviceStatusWords(t, i, i, i);
                ctx.setDeviceProfile("KV31(10-20kVA)_01002", profileNamed("KV31(10-20kVA)_01002"));
                ctx.removeDevice("KV31(10-20kVA)_01002");
            }
        });
        int copies = 0;
        for (int i = 0; i < 2000; ++i) {
            DeviceProfile p;
            copies += ctx.getDeviceProfile(kDevice, p);
            copies += ctx.getDeviceMap().contains(kTemplate);
        }
        stop = true;
        worker.join();
        // Two hits in each of 2000 rounds give 4000, so neither copy ever missed kDevice or
        // kTemplate during the writes.
        QCOMPARE(copies, 4000);
    }

    void shutdownReleasesServices()
    {
        // After shutdown the services are null and the map is empty; this test's cleanup then
        // removes names that are already gone.
        ctx.shutdown();
        QCOMPARE(ctx.messageBus(), nullptr);
        QCOMPARE(ctx.serialConn(), nullptr);
        const int rtu = 1;
        QCOMPARE(ctx.getConn(rtu), nullptr);
        QVERIFY(ctx.getDeviceMap().isEmpty());
    }
};

// Creates a core application without a GUI and runs the slots in the order they are declared.
QTEST_GUILESS_MAIN(TestAppContext)
#include "tst_appcontext.moc"
