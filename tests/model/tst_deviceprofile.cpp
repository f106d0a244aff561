/*
 * Checks DeviceProfile and the record types inside it: their starting values, what reset and clear
 * restore, the fault wave block arithmetic, and that a copy or an assigned profile never passes a
 * change back to its source. filledProfile puts at least one element into every nested list, so
 * each row of the copy test can edit index 0 at any depth. RecordRelay carries SCode records, base
 * info with a wave, and a whole profile through queued connections built from signature strings,
 * which need the types registered under the names those strings spell.
 */
#include "model/deviceprofile.h"

#include <QtTest>

#include <functional>

using namespace EXmlParser;

// The std::function type is registered so that it can serve as a QTest data column.
Q_DECLARE_METATYPE(std::function<void(DeviceProfile&)>)

namespace {

using Change = std::function<void(DeviceProfile&)>;

// The setting gets a register, two options and their values, so a reset or a copy has several
// fields to restore or carry.
SettingInfo settingItem(const QString& name)
{
    SettingInfo item;
    item.typeName = name;
    item.registerIndex = QStringLiteral("305");
    item.optionList = QStringList{"off", "on"};
    item.optionValList = QStringList{"0", "1"};
    return item;
}

// A profile with something in every block, as a device has after its
// descriptions were loaded and a few replies decoded.
DeviceProfile filledProfile()
{
    // Every list gets one element, default-constructed where its content does not matter, so the
    // changes below can index [0] into it.
    DeviceProfile p;
    FaultFormatInfo channel;
    channel.typeName = QStringLiteral("Ua");
    channel.format = QStringLiteral("InputVol/64");
    p.rectifyWave.name = QStringLiteral("Rectify");
    p.rectifyWave.formats << channel;
    p.rectifyWave.waveData = QByteArray(200, '\x01');
    p.inverterWave.name = QStringLiteral("Inverter");
    // The length 2 is needed because the literal starts with a NUL byte; without it the array
    // would be empty.
    p.faultDebug.data = QByteArray("\x00\x10", 2);
    p.liveState.mainStatus84 = QStringLiteral("1");
    p.liveState.cardStatus10056 = QStringLiteral("2");
    p.baseInfo.Name = QStringLiteral("KV31(10-20kVA)_COM3");
    p.baseInfo.SettingInfo = QStringLiteral("KV31Setting.xml");

    RegisterValueInfo measured;
    measured.typeName = QStringLiteral("Ua");
    measured.registerIndex = QStringLiteral("1");
    VisualDataGroup group;
    group.category = QStringLiteral("A");
    group.items << measured;
    p.runInfo.mainRoad.groups << group;
    p.runInfo.liveTexts << QStringLiteral("230");

    StatusInfo state;
    state.name = QStringLiteral("inverter on");
    p.statusTable.status << state;
    UnitStatus unit;
    unit.name = QStringLiteral("PFC");
    unit.bits << UnitStatusBit();
    p.statusTable.unitStatus << unit;
    p.statusTable.presentUnits << QStringLiteral("1");

    p.settingTable.systemSettings << settingItem(QStringLiteral("output voltage"));
    BatteryGroup battery;
    battery.batteryType = QStringLiteral("lead");
    battery.items << settingItem(QStringLiteral("cells"));
    p.settingTable.batteryGroups << battery;
    CodeGroup codes;
    codes.items << CodeBitInfo();
    p.settingTable.customCodeGroups << codes;

    VertifyInfo cal;
    cal.name = QStringLiteral("Ua");
    p.vertifyTable.equipment.items << cal;
    CommandGroup commands;
    commands.commands << CommandInfo();
    p.commandTable.groups << commands;

    p.historyDownload.records << QStringList{"1", "mains fail", "set", "2024-01-02 03:04:05"};
    DeviceScodeData scode;
    scode.modID = QStringLiteral("3");
    // The item has four words, so content[2] exists for the SCode row.
    scode.items << SCodeDataItem{QStringLiteral("S0"), QStringList{"1", "2", "3", "4"}};
    p.scodeDownload.records << scode;
    p.cardInfo.cardToken = QStringLiteral("tok");
    return p;
}

} // namespace

// Sends and receives records through queued connections made by signature text.
class RecordRelay : public QObject
{
    Q_OBJECT
public:
    // received counts the slot calls, and the other fields hold the last values each slot was
    // given.
    int received = 0;
    DeviceScodeDataListType scode;
    EXmlParser::DeviceBaseInfo baseInfo;
    EXmlParser::FaultWaveInfo wave;
    DeviceProfile lastProfile;

signals:
    // The argument types are spelled with their namespace, and the SIGNAL and SLOT strings below
    // repeat them exactly.
    void scodeRecords(EXmlParser::DeviceScodeDataListType records);
    void waveFinished(QString device, EXmlParser::DeviceBaseInfo baseInfo, EXmlParser::FaultWaveInfo wave);
    void profile(DeviceProfile profile);

public slots:
    void takeScodeRecords(EXmlParser::DeviceScodeDataListType records)
    {
        scode = records;
        ++received;
    }
    void takeWave(QString, EXmlParser::DeviceBaseInfo info, EXmlParser::FaultWaveInfo w)
    {
        baseInfo = info;
        wave = w;
        ++received;
    }
    void takeProfile(DeviceProfile p)
    {
        lastProfile = p;
        ++received;
    }
};

class TestDeviceProfile : public QObject
{
    Q_OBJECT

private slots:
    void defaultProfile()
    {
        const DeviceProfile p;
        QCOMPARE(p.cardInfo.cardKind, 99);
        QCOMPARE(p.vertifyTable.calibratableMask, -1);
        // The braced list copies both waves, and each copy must carry the same defaults.
        for (const FaultWaveInfo& wave : {p.rectifyWave, p.inverterWave}) {
            QCOMPARE(wave.transferState, 2);
            QCOMPARE(wave.nextBlock, 1);
            QCOMPARE(wave.ZoomInFactor, 64);
            QCOMPARE(wave.HasClock, QStringLiteral("false"));
            QVERIFY(!wave.loaded);
        }
        QCOMPARE(p.faultDebug.nextBlock, 1);
        QCOMPARE(p.faultDebug.transferState, 2);
        QVERIFY(p.faultDebug.data.isEmpty());
        QCOMPARE(p.historyDownload.total, 0);
        QCOMPARE(p.historyDownload.transferState, 2);
        QCOMPARE(p.scodeDownload.total, 0);
        QCOMPARE(p.scodeDownload.transferState, 2);
        QVERIFY(!p.liveState.settingFlag);
        QVERIFY(!p.runInfo.loaded && !p.statusTable.loaded && !p.settingTable.loaded && !p.vertifyTable.loaded
                && !p.commandTable.loaded);
        QCOMPARE(p.baseInfo, DeviceBaseInfo());
        QVERIFY(p.cardInfo.cardId.isEmpty() && p.cardInfo.cardToken.isEmpty() && p.cardInfo.cardPageText.isEmpty());
    }

    void itemInitialValuesAndResets()
    {
        QCOMPARE(SettingInfo().coefficient, QStringLiteral("1"));
        QCOMPARE(SettingInfo().rawValue, 0);
        QCOMPARE(CodeBitInfo().checkStatus, QStringLiteral("false"));
        QCOMPARE(StatusInfo().value, 100);
        QVERIFY(!UnitStatus().online && !UnitStatus().thirdWordSet);
        QCOMPARE(FaultFormatInfo().factor, 0.0);
        QCOMPARE(WriteReginfo().registerCount, 0);

        SettingInfo setting = settingItem(QStringLiteral("x"));
        // The coefficient is emptied and rawValue is set to 7, so reset() has to restore both,
        // together with the name, register and options from settingItem.
        setting.coefficient.clear();
        setting.rawValue = 7;
        setting.reset();
        QCOMPARE(setting, SettingInfo());

        CodeBitInfo bit;
        bit.name = QStringLiteral("b");
        bit.checkStatus = QStringLiteral("true");
        bit.bitStatus = QStringLiteral("true");
        bit.clear();
        QCOMPARE(bit, CodeBitInfo());
        // After clear, the check status is the text "false", not an empty string.
        QCOMPARE(bit.checkStatus, QStringLiteral("false"));

        // Aggregate initialisation fills all four fields, and clear() must return every one of
        // them to its default.
        VolDataPoint point{QStringLiteral("2024-01-01 00:00:00"), QStringLiteral("dev"), QStringLiteral("12"), 230};
        point.clear();
        QCOMPARE(point, VolDataPoint());
    }

    void baseInfoClearRestoresTheDefault()
    {
        DeviceBaseInfo info = filledProfile().baseInfo;
        info.port = 502;
        info.setRatedValues(FaultDebugInfo{240, 220, 220, 360, 30.0, true});
        // The outer parentheses keep the commas of the braced list from splitting QCOMPARE's
        // arguments.
        QCOMPARE(info.ratedValues(), (FaultDebugInfo{240, 220, 220, 360, 30.0, true}));
        // clear() resets every field, including port and the format flag, not only the name and
        // the setting file.
        info.clear();
        QCOMPARE(info, DeviceBaseInfo());
        QCOMPARE(info.port, 0);
        QVERIFY(!info.useKvx11Format);
    }

    void faultWaveBlocks_data()
    {
        QTest::addColumn<int>("waveNums");
        QTest::addColumn<int>("bytesPerWave");
        QTest::addColumn<int>("blocks");
        // 12 × 400 = 4800 bytes, and at 200 bytes per block (4800 / 24) that gives 24 blocks.
        QTest::newRow("12 x 400") << 12 << 400 << 24;
        // 199 bytes fill no whole block, so the count rounds down to 0.
        QTest::newRow("smaller than one block") << 1 << 199 << 0;
        QTest::newRow("exactly one block") << 2 << 100 << 1;
        // A negative layout gives no blocks rather than a negative count.
        QTest::newRow("negative layout") << -12 << 400 << 0;
        // 2e9 × 2e9 overflows int, and the count is capped at INT_MAX / 100 − 1 = 21474835.
        QTest::newRow("overflowing layout") << 2000000000 << 2000000000 << std::numeric_limits<int>::max() / 100 - 1;
    }
    void faultWaveBlocks()
    {
        QFETCH(int, waveNums);
        QFETCH(int, bytesPerWave);
        QFETCH(int, blocks);
        FaultWaveInfo wave;
        wave.WaveNums = waveNums;
        wave.ByteNumPerWave = bytesPerWave;
        QCOMPARE(wave.blockCount(), blocks);
        // The register after the last block must stay positive in every row. With the step shown
        // in the next test, the capped row gives block 21474836 at 21474835 × 100 + 1 =
        // 2147483501, below INT_MAX.
        QVERIFY(FaultWaveInfo::blockRegister(wave.blockCount() + 1) > 0);
    }
    void faultWaveRegisters()
    {
        FaultWaveInfo wave;
        wave.WaveNums = 12;
        wave.ByteNumPerWave = 400;
        // The registers here fit (n − 1) × 100 + 1: block 1 at 1, block 24 at 2301 and block 25 at
        // 2401.
        QCOMPARE(FaultWaveInfo::blockRegister(1), 1);
        QCOMPARE(FaultWaveInfo::blockRegister(wave.blockCount()), 2301);
        QCOMPARE(FaultWaveInfo::blockRegister(wave.blockCount() + 1), 2401);
    }

    // A copy changed afterwards leaves its source unchanged, whichever block
    // and however deep the change goes.
    void changedCopyLeavesSource_data()
    {
        // Each row changes one field of one block, several of them inside nested lists two or
        // three levels down.
        QTest::addColumn<Change>("change");
        QTest::newRow("wave bytes") << Change([](DeviceProfile& p) { p.rectifyWave.waveData[0] = 'x'; });
        QTest::newRow("wave channel") << Change([](DeviceProfile& p) { p.rectifyWave.formats[0].factor = 1.5; });
        QTest::newRow("debug bytes") << Change([](DeviceProfile& p) { p.faultDebug.data.append('y'); });
        QTest::newRow("live state") << Change([](DeviceProfile& p) { p.liveState.cardStatus10056 = "0"; });
        QTest::newRow("identity") << Change([](DeviceProfile& p) { p.baseInfo.Name = "other"; });
        QTest::newRow("measured value")
            << Change([](DeviceProfile& p) { p.runInfo.mainRoad.groups[0].items[0].value = "231"; });
        QTest::newRow("state value") << Change([](DeviceProfile& p) { p.statusTable.status[0].value = 4; });
        QTest::newRow("unit bit") << Change([](DeviceProfile& p) { p.statusTable.unitStatus[0].bits[0].value = 1; });
        QTest::newRow("unit flags") << Change([](DeviceProfile& p) { p.statusTable.unitStatus[0].thirdWordSet = true; });
        QTest::newRow("setting value") << Change([](DeviceProfile& p) { p.settingTable.systemSettings[0].value = "220"; });
        QTest::newRow("setting options")
            << Change([](DeviceProfile& p) { p.settingTable.systemSettings[0].optionList << "auto"; });
        QTest::newRow("battery item")
            << Change([](DeviceProfile& p) { p.settingTable.batteryGroups[0].items[0].rawValue = 12; });
        QTest::newRow("code bit")
            << Change([](DeviceProfile& p) { p.settingTable.customCodeGroups[0].items[0].bitStatus = "true"; });
        QTest::newRow("calibration value")
            << Change([](DeviceProfile& p) { p.vertifyTable.equipment.items[0].value = "1.5"; });
        QTest::newRow("command") << Change([](DeviceProfile& p) { p.commandTable.groups[0].commands[0].registerVal = "1"; });
        QTest::newRow("history record") << Change([](DeviceProfile& p) { p.historyDownload.records[0][1] = "other"; });
        QTest::newRow("scode word")
            << Change([](DeviceProfile& p) { p.scodeDownload.records[0].items[0].content[2] = "9"; });
        QTest::newRow("card kind") << Change([](DeviceProfile& p) { p.cardInfo.cardKind = 2; });
    }
    void changedCopyLeavesSource()
    {
        QFETCH(Change, change);
        const DeviceProfile source = filledProfile();
        // A second profile built the same way stands for the source's original state, because
        // comparing the source with itself would always pass.
        const DeviceProfile snapshot = filledProfile();
        DeviceProfile copy = source;
        change(copy);
        QCOMPARE(source, snapshot);
        // This confirms the row really changed something, so a change that does nothing cannot
        // pass.
        QVERIFY(copy != source);

        // The same change is applied through operator= on a default profile, not only through the
        // copy constructor.
        DeviceProfile assigned;
        assigned = source;
        change(assigned);
        QCOMPARE(source, snapshot);
    }

    void templateCopyFilledLeavesTemplateEmpty()
    {
        DeviceProfile model;
        model.baseInfo.Name = QStringLiteral("KV31(10-20kVA)");
        // The copy is filled the way a loaded description would be, and the template must keep its
        // name and its empty, unloaded setting table.
        DeviceProfile device = model;
        device.baseInfo.Name = QStringLiteral("KV31(10-20kVA)_COM3");
        device.settingTable.systemSettings << settingItem(QStringLiteral("output voltage"));
        device.settingTable.loaded = true;
        QVERIFY(model.settingTable.systemSettings.isEmpty());
        QVERIFY(!model.settingTable.loaded);
        QCOMPARE(model.baseInfo.Name, QStringLiteral("KV31(10-20kVA)"));
    }

    void assignmentReplacesEveryBlock()
    {
        DeviceProfile target;
        // The target starts with its loaded flags and card data set. After assignment they follow
        // the source, which leaves them unloaded and at their defaults (kind 99, empty id).
        target.settingTable.loaded = true;
        target.statusTable.loaded = true;
        target.cardInfo.cardKind = 3;
        target.cardInfo.cardId = QStringLiteral("card");
        const DeviceProfile source = filledProfile();
        target = source;
        QCOMPARE(target, source);
        QVERIFY(!target.settingTable.loaded);
        QCOMPARE(target.cardInfo.cardKind, 99);
        QVERIFY(target.cardInfo.cardId.isEmpty());
    }

    // Records travel in queued signals under the names the signals spell.
    void metaTypesTravelQueued()
    {
        // Registration is called twice; repeating it must leave every name registered.
        registerRecordMetaTypes();
        registerRecordMetaTypes();
        // Both the plain and the namespaced profile name are checked, because the profile signal
        // and slot spell it without the namespace.
        for (const char* name : {"EXmlParser::DeviceBaseInfo", "EXmlParser::FaultWaveInfo", "EXmlParser::DeviceScodeData",
                                 "EXmlParser::DeviceScodeDataListType", "EXmlParser::WriteReginfoListType",
                                 "DeviceProfile", "EXmlParser::DeviceProfile"})
            QVERIFY2(QMetaType::type(name) != QMetaType::UnknownType, name);

        RecordRelay from;
        RecordRelay to;
        QVERIFY(connect(&from, SIGNAL(scodeRecords(EXmlParser::DeviceScodeDataListType)), &to,
                        SLOT(takeScodeRecords(EXmlParser::DeviceScodeDataListType)), Qt::QueuedConnection));
        QVERIFY(connect(&from, SIGNAL(waveFinished(QString, EXmlParser::DeviceBaseInfo, EXmlParser::FaultWaveInfo)),
                        &to, SLOT(takeWave(QString, EXmlParser::DeviceBaseInfo, EXmlParser::FaultWaveInfo)),
                        Qt::QueuedConnection));
        QVERIFY(connect(&from, SIGNAL(profile(DeviceProfile)), &to, SLOT(takeProfile(DeviceProfile)),
                        Qt::QueuedConnection));
        const DeviceProfile sent = filledProfile();
        emit from.scodeRecords(sent.scodeDownload.records);
        emit from.waveFinished(QStringLiteral("dev"), sent.baseInfo, sent.rectifyWave);
        emit from.profile(sent);
        // QTRY_COMPARE spins the event loop until the three queued calls arrive or its timeout
        // expires, and the slots only run during that wait.
        QTRY_COMPARE(to.received, 3);
        QCOMPARE(to.scode, sent.scodeDownload.records);
        QCOMPARE(to.baseInfo, sent.baseInfo);
        QCOMPARE(to.wave, sent.rectifyWave);
        QCOMPARE(to.lastProfile, sent);
    }
};

QTEST_GUILESS_MAIN(TestDeviceProfile)
#include "tst_deviceprofile.moc"
