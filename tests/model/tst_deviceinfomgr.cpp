// The description loader over index files of its own and over the built
// sample set, and the application context's lazy loading of a device.

#include "app/appcontext.h"
#include "app/settingsfiles.h"
#include "configsupport.h"
#include "model/deviceinfomgr.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>

using namespace EXmlParser;

namespace {

void useEdition(const QString& folder, int edition)
{
    QFile::remove(folder + "/connProtocol.ini");
    initConnProtocolIni(folder);
    setConnProtocol(edition);
    resetSettingsCaches();
}

} // namespace

class TestDeviceInfoMgr : public QObject
{
    Q_OBJECT
    QTemporaryDir m_settings;

private slots:
    void initTestCase() { useProgramKey(); }

    void editionsAcceptTheirOwnIndexFiles_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QStringList>("templates");
        QTest::newRow("serial") << 1 << QStringList{"KV11(1-3kVA)"};
        QTest::newRow("card") << 2 << QStringList{"SNMP(KV11)"};
        QTest::newRow("none") << 0 << QStringList{};
    }
    void editionsAcceptTheirOwnIndexFiles()
    {
        QFETCH(int, edition);
        QFETCH(QStringList, templates);
        QTemporaryDir program;
        const QString dir = program.path() + "/Config/DeviceInfoMgr";
        QVERIFY(writeWholeFile(dir + "/DORAzozaZEV_K3_C.conf", "[DeviceInfo]\nName=KV11(1-3kVA)\n"));
        QVERIFY(writeWholeFile(dir + "/SNMP_KV11_E.conf", "[DeviceInfo]\nName=SNMP(KV11)\n"));
        QVERIFY(writeWholeFile(dir + "/dorazozazev_kx20_c.conf", "[DeviceInfo]\nName=lower\n"));
        QVERIFY(writeWholeFile(dir + "/DORAzozaZEV_KC3_C.conf", "[DeviceInfo]\nDeviceModelType=KV\n"));
        QVERIFY(QDir().mkpath(dir + "/SNMP_ZN_E.conf"));
        QVERIFY(QDir().mkpath(dir + "/DORAzozaZEV_Z20_C.conf"));
        useEdition(m_settings.path(), edition);

        DeviceInfoMgr loader(program.path());
        QMap<QString, DeviceProfile> map;
        LogCapture log;
        QVERIFY(loader.loadDeviceConfigs(map));
        QCOMPARE(map.keys(), templates);
        QVERIFY(!map.contains(QString())); // no template under an empty name
        if (edition == 1)
            QVERIFY(log.containsPart("without Name"));
    }

    void missingFolder()
    {
        QTemporaryDir program;
        DeviceInfoMgr loader(program.path());
        QMap<QString, DeviceProfile> map;
        LogCapture log;
        QVERIFY(!loader.loadDeviceConfigs(map));
        QVERIFY(log.containsPart("路径不存在"));
        QVERIFY(!loader.loadLogDescriptions());
    }

    void sampleSetLoadsEveryKindOnce()
    {
        // A private copy of the built Config tree next to this test program.
        const QString program = QCoreApplication::applicationDirPath();
        QDir(program + "/Config").removeRecursively();
        QVERIFY(copyTree(QStringLiteral(UPS_BIN_DIR) + "/Config", program + "/Config"));
        useEdition(m_settings.path(), 1);

        AppContext& ctx = AppContext::instance();
        QVERIFY(ctx.init());
        QCOMPARE(ctx.pollIntervals(), qMakePair(2000, 1000));
        QVERIFY(!ctx.deviceInfoMgr()->getHistoryTexts().isEmpty());
        QVERIFY(!ctx.deviceInfoMgr()->getSCodeLogTable().isEmpty());

        DeviceProfile model;
        QVERIFY(ctx.getDeviceProfile("KV31(10-20kVA)", model));
        QVERIFY(!ctx.getDeviceProfile("SNMP(KV11)", model)); // card files in the serial edition
        QVERIFY(ctx.getDeviceProfile("KV31(10-20kVA)", model));
        const QString device = "KV31(10-20kVA)_01001";
        ctx.setDeviceProfile(device, model);

        for (const QString& kind : DeviceInfoMgr::kinds())
            ctx.loadDeviceDescription(device, kind);
        DeviceProfile p;
        QVERIFY(ctx.getDeviceProfile(device, p));
        for (const QString& kind : DeviceInfoMgr::kinds())
            QVERIFY2(DeviceInfoMgr::isLoaded(kind, p), qPrintable(kind));
        QVERIFY(!p.runInfo.mainRoad.groups.isEmpty());
        QVERIFY(!p.settingTable.systemSettings.isEmpty());
        QVERIFY(!p.statusTable.status.isEmpty());
        QVERIFY(!p.commandTable.groups.isEmpty());
        QVERIFY(p.rectifyWave.WaveNums > 0);

        // Loaded kinds are not read again: the files may go.
        QVERIFY(QDir(program + "/Config/DeviceInfoMgr/DeviceSettingInfo").removeRecursively());
        LogCapture log;
        ctx.loadDeviceDescription(device, "DeviceSettingInfo");
        QVERIFY(log.messages().isEmpty());

        // The template itself stays unloaded.
        QVERIFY(ctx.getDeviceProfile("KV31(10-20kVA)", model));
        QVERIFY(!model.settingTable.loaded);
        QDir(program + "/Config").removeRecursively();
    }
};

QTEST_GUILESS_MAIN(TestDeviceInfoMgr)
#include "tst_deviceinfomgr.moc"
