// The description loader over index files of its own and over the built
// sample set, and the application context's lazy loading of a device.

#include "app/appcontext.h"
#include "app/settingsfiles.h"
#include "configsupport.h"
#include "model/descriptionxml.h"
#include "model/deviceinfomgr.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>

using namespace EXmlParser;

namespace {

// Removes the old protocol file before initConnProtocolIni runs, then sets the edition, and resets
// the settings caches last, so no value from an earlier test or data row carries into the next
// read of the edition.
void useEdition(const QString& folder, int edition)
{
    QFile::remove(folder + "/connProtocol.ini");
    initConnProtocolIni(folder);
    setConnProtocol(edition);
    resetSettingsCaches();
}

} // namespace

// The two context tests share the AppContext singleton and the loader it holds, so the read counts
// in the sharing test start from whatever the sample-set test already read.
class TestDeviceInfoMgr : public QObject
{
    Q_OBJECT
    QTemporaryDir m_settings;

    // The context started on a private copy of the built Config tree next
    // to this test program (serial edition).
    bool startOnBuiltConfig()
    {
        // Removing the copy first drops what an earlier test left behind, such as the setting
        // folder the sample-set test deletes.
        const QString config = QCoreApplication::applicationDirPath() + "/Config";
        QDir(config).removeRecursively();
        // A failed copy returns false, so the calling QVERIFY stops the test before init runs on a
        // partial tree.
        if (!copyTree(QStringLiteral(UPS_BIN_DIR) + "/Config", config))
            return false;
        // Edition 1 is the serial edition, so only serial index files become templates and card
        // templates such as SNMP(KV11) are not found.
        useEdition(m_settings.path(), 1);
        // init runs again on the same singleton in each test that calls this, so each one starts
        // the context on a fresh copy.
        return AppContext::instance().init();
    }

private slots:
    void initTestCase() { useProgramKey(); }

    // Every row writes the same six entries: a named serial file, a named card file, a lower-case
    // spelling of the serial pattern, a serial file without a Name and two folders named like
    // index files. Each row lists the only templates its edition may produce, in QMap key order.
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
        // No row expects "lower", so file names are matched with case in every edition.
        QVERIFY(writeWholeFile(dir + "/dorazozazev_kx20_c.conf", "[DeviceInfo]\nName=lower\n"));
        // Without a Name key, the serial edition logs the file as without Name and, as the
        // empty-key check shows, stores nothing for it.
        QVERIFY(writeWholeFile(dir + "/DORAzozaZEV_KC3_C.conf", "[DeviceInfo]\nDeviceModelType=KV\n"));
        // Folders that carry index-file names must be passed over rather than read as files.
        QVERIFY(QDir().mkpath(dir + "/SNMP_ZN_E.conf"));
        QVERIFY(QDir().mkpath(dir + "/DORAzozaZEV_Z20_C.conf"));
        // The edition is set after the files exist and before the loader is built, so the load
        // sees this row's edition.
        useEdition(m_settings.path(), edition);

        DeviceInfoMgr loader(program.path());
        QMap<QString, DeviceProfile> map;
        // The capture is created before the load so that the messages logged during the load are
        // kept.
        LogCapture log;
        QVERIFY(loader.loadDeviceConfigs(map));
        // map.keys() is sorted and must equal the list exactly, so any extra template, such as one
        // from the lower-case or nameless file, fails the row.
        QCOMPARE(map.keys(), templates);
        QVERIFY(!map.contains(QString())); // no template under an empty name
        if (edition == 1)
            QVERIFY(log.containsPart("without Name"));
    }

    // With no Config tree under the program folder, loading the index files fails with the
    // missing-path message, and the log descriptions fail too because none of their files exist.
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

    // The history and SCode texts: a missing or damaged file fails the load
    // at once; the XML of the deciphered files is read at the first text
    // asked for, in the order a full load reads it.
    void logTextsReadWhenFirstAskedFor()
    {
        // The log files are copied from the built tree so the lazy and the full loader read the
        // same bytes, and the later damage to SCodeLog.xml touches only this copy.
        const QString built = QStringLiteral(UPS_BIN_DIR) + "/Config/";
        QTemporaryDir program;
        QVERIFY(QDir().mkpath(program.path() + "/Config"));
        for (const QString name : {"HistoryLog.xml", "KV11HistoryLog.xml", "SCodeLog.xml"})
            QVERIFY(QFile::copy(built + name, program.path() + "/Config/" + name));
        DeviceInfoMgr full(program.path());
        // The flag chooses the table: true fills the general history texts and false the KV11
        // ones. The general.xml load below shows this by changing only the general texts.
        QVERIFY(full.loadHistoryLog(program.path() + "/Config/HistoryLog.xml", true));
        QVERIFY(full.loadHistoryLog(program.path() + "/Config/KV11HistoryLog.xml", false));
        QVERIFY(full.loadSCodeLog(program.path() + "/Config/SCodeLog.xml"));

        DeviceInfoMgr lazy(program.path());
        // The load succeeds while the texts are still pending: the files were accepted, but their
        // XML is not parsed yet.
        QVERIFY(lazy.loadLogDescriptions());
        QVERIFY(lazy.logTextsPending());
        // This guards against two empty lists comparing equal.
        QVERIFY(!full.getHistoryTexts().isEmpty());
        // The first getter parses every pending file, so the texts match the full load and nothing
        // stays pending afterwards.
        QCOMPARE(lazy.getHistoryTexts(), full.getHistoryTexts());
        QVERIFY(!lazy.logTextsPending());
        QCOMPARE(lazy.getKV11HistoryTexts(), full.getKV11HistoryTexts());
        QCOMPARE(lazy.getHistoryStatusTexts(), full.getHistoryStatusTexts());
        QCOMPARE(lazy.getSCodeLogTable(), full.getSCodeLogTable());

        // A file loaded by itself afterwards still comes last.
        DeviceInfoMgr later(program.path());
        QVERIFY(later.loadLogDescriptions());
        // The file is enciphered with a single history entry, so its texts cannot equal those of
        // the built file.
        QVERIFY(writeEnciphered(program.path() + "/general.xml",
                                "<HistoryLogInfo><HistoryLogs><HistoryLog name=\"only\"/></HistoryLogs></HistoryLogInfo>"));
        QVERIFY(later.loadHistoryLog(program.path() + "/general.xml", true));
        QVERIFY(!later.logTextsPending());
        QCOMPARE(later.getKV11HistoryTexts(), full.getKV11HistoryTexts());
        QVERIFY(later.getHistoryTexts() != full.getHistoryTexts());

        // A damaged SCode file fails at once, the history texts stay.
        QVERIFY(writeWholeFile(program.path() + "/Config/SCodeLog.xml", QByteArray(32, 'x')));
        DeviceInfoMgr damaged(program.path());
        {
            LogCapture log;
            QVERIFY(!damaged.loadLogDescriptions());
            QVERIFY(log.containsPart("SCodeLog.xml"));
        }
        QCOMPARE(damaged.getHistoryTexts(), full.getHistoryTexts());
        QVERIFY(damaged.getSCodeLogTable().isEmpty());

        // Deciphered but no XML: found when a text is asked for, logged then.
        QVERIFY(writeEnciphered(program.path() + "/Config/SCodeLog.xml", "no <xml"));
        DeviceInfoMgr broken(program.path());
        QVERIFY(broken.loadLogDescriptions());
        LogCapture log;
        QVERIFY(broken.getSCodeLogTable().isEmpty());
        QVERIFY(log.containsPart("not XML"));
        QCOMPARE(broken.getHistoryTexts(), full.getHistoryTexts());
    }

    void sampleSetLoadsEveryKindOnce()
    {
        const QString program = QCoreApplication::applicationDirPath();
        QVERIFY(startOnBuiltConfig());
        AppContext& ctx = AppContext::instance();
        QCOMPARE(ctx.pollIntervals(), qMakePair(2000, 1000));
        QVERIFY(!ctx.deviceInfoMgr()->getHistoryTexts().isEmpty());
        QVERIFY(!ctx.deviceInfoMgr()->getSCodeLogTable().isEmpty());

        DeviceProfile model;
        QVERIFY(ctx.getDeviceProfile("KV31(10-20kVA)", model));
        // The serial edition keeps no card template, so this lookup fails.
        QVERIFY(!ctx.getDeviceProfile("SNMP(KV11)", model)); // card files in the serial edition
        // The template is fetched again so that model holds it, whatever the failed lookup left in
        // it.
        QVERIFY(ctx.getDeviceProfile("KV31(10-20kVA)", model));
        const QString device = "KV31(10-20kVA)_01001";
        // The device starts as a copy of the template, with no description loaded yet.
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
        // Loading descriptions into the device does not write back into the template, whose
        // setting table stays unloaded.
        QVERIFY(!model.settingTable.loaded);
        QDir(program + "/Config").removeRecursively();
    }

    // Devices of one model share the lists read from the model's files: a
    // second device reads no file, its description is the same data, and a
    // value one device stores stays its own. A changed file is read again,
    // a file that cannot be read is tried again at the next load.
    void devicesOfOneModelShareTheirDescription()
    {
        const QString program = QCoreApplication::applicationDirPath();
        QVERIFY(startOnBuiltConfig());
        AppContext& ctx = AppContext::instance();
        DeviceInfoMgr* loader = ctx.deviceInfoMgr();
        DeviceProfile model;
        QVERIFY(ctx.getDeviceProfile("KV31(10-20kVA)", model));
        // The helper registers a device from the template, loads every kind and returns a copy of
        // what the context stores. The lookup result is not checked, so a missing device shows up
        // as an unloaded profile in the checks that follow.
        auto addDevice = [&](const QString& name) {
            ctx.setDeviceProfile(name, model);
            for (const QString& kind : DeviceInfoMgr::kinds())
                ctx.loadDeviceDescription(name, kind);
            DeviceProfile p;
            ctx.getDeviceProfile(name, p);
            return p;
        };

        // The files an earlier test read are known by their bytes already.
        int before = loader->descriptionFilesRead();
        const DeviceProfile first = addDevice("KV31(10-20kVA)_01001");
        // The bound is an upper one only: for the first device, each kind reads at most one file.
        QVERIFY(loader->descriptionFilesRead() - before <= DeviceInfoMgr::kinds().size());
        before = loader->descriptionFilesRead();
        const DeviceProfile second = addDevice("KV31(10-20kVA)_01002");
        // The second device reads nothing. The counter base set here is kept through the
        // touched-file check below.
        QCOMPARE(loader->descriptionFilesRead() - before, 0);
        for (const QString& kind : DeviceInfoMgr::kinds())
            QVERIFY2(DeviceInfoMgr::isLoaded(kind, second), qPrintable(kind));
        QCOMPARE(second.settingTable, first.settingTable);
        QCOMPARE(second.statusTable.status, first.statusTable.status);
        QCOMPARE(second.runInfo.mainRoad, first.runInfo.mainRoad);
        QCOMPARE(second.vertifyTable.model, first.vertifyTable.model);
        QCOMPARE(second.commandTable, first.commandTable);
        QCOMPARE(second.rectifyWave, first.rectifyWave);
        // isSharedWith checks that the lists use the same data, not only that they hold equal
        // values.
        QVERIFY(second.settingTable.systemSettings.isSharedWith(first.settingTable.systemSettings));
        QVERIFY(second.statusTable.status.isSharedWith(first.statusTable.status));
        QVERIFY(second.statusTable.unitStatus.isSharedWith(first.statusTable.unitStatus));
        QVERIFY(second.runInfo.mainRoad.groups.isSharedWith(first.runInfo.mainRoad.groups));
        QVERIFY(second.vertifyTable.model.items.isSharedWith(first.vertifyTable.model.items));
        QVERIFY(second.commandTable.groups.isSharedWith(first.commandTable.groups));
        QVERIFY(second.rectifyWave.formats.isSharedWith(first.rectifyWave.formats));

        // A value stored for one device is not seen by the other.
        QVERIFY(!first.statusTable.status.isEmpty() && !first.settingTable.systemSettings.isEmpty());
        DeviceStatusTable status = second.statusTable;
        status.deviceName = "KV31(10-20kVA)_01002";
        // Writing into the copy detaches it from the shared list, so only this device's stored
        // table changes.
        status.status[0].value = 1;
        ctx.setDeviceStatusWords(status, 1, 2, 3);
        DeviceSettingTable settings = second.settingTable;
        settings.systemSettings[0].value = "42";
        ctx.setDeviceSettingTable(status.deviceName, settings);
        DeviceProfile stored;
        QVERIFY(ctx.getDeviceProfile("KV31(10-20kVA)_01002", stored));
        QCOMPARE(stored.statusTable.status[0].value, 1);
        QCOMPARE(stored.settingTable.systemSettings[0].value, QString("42"));
        QVERIFY(ctx.getDeviceProfile("KV31(10-20kVA)_01001", stored));
        QCOMPARE(stored.statusTable.status, first.statusTable.status);
        QCOMPARE(stored.settingTable, first.settingTable);
        // 100 is the default StatusInfo value, so the first device still holds the value read from
        // the files.
        QCOMPARE(stored.statusTable.status[0].value, 100);
        // A device added after the writes gets the lists as they were read from the files, not the
        // values stored for the second device.
        const DeviceProfile third = addDevice("KV31(10-20kVA)_01003");
        QCOMPARE(third.statusTable.status, first.statusTable.status);
        QCOMPARE(third.settingTable, first.settingTable);

        // A file touched with the same bytes is not read again; a file
        // whose bytes changed is, even at the same size and time.
        const QString settingFile =
            loader->getDeviceInfoDir() + "/DeviceSettingInfo/" + model.baseInfo.SettingInfo;
        QFile touched(settingFile);
        QVERIFY(touched.open(QIODevice::ReadWrite));
        const QDateTime modified = touched.fileTime(QFileDevice::FileModificationTime);
        // The time moves an hour earlier while the bytes stay the same. The fourth device still
        // reads no file, counted together with the third since the second device was added.
        QVERIFY(touched.setFileTime(modified.addSecs(-3600), QFileDevice::FileModificationTime));
        touched.close();
        const DeviceProfile fourth = addDevice("KV31(10-20kVA)_01004");
        QCOMPARE(loader->descriptionFilesRead() - before, 0);
        QCOMPARE(fourth.settingTable, first.settingTable);
        QByteArray plain;
        QVERIFY(decipherDescriptionFile(settingFile, plain));
        // value(0) gives an empty name when there is no trigger control, and the next check
        // rejects that before renaming.
        const QByteArray firstTrigger = first.settingTable.triggerControls.value(0).typeName.toUtf8();
        QVERIFY(!firstTrigger.isEmpty() && plain.contains("\"" + firstTrigger + "\""));
        QByteArray renamed = firstTrigger;
        // Only the first character changes, to 'X', or to 'Y' when it already is 'X'. The name
        // therefore differs but keeps its length: "Reset" becomes "Xeset" and "Xfer" becomes
        // "Yfer".
        renamed[0] = renamed.at(0) == 'X' ? 'Y' : 'X';
        plain.replace("\"" + firstTrigger + "\"", "\"" + renamed + "\"");
        const qint64 size = QFileInfo(settingFile).size();
        QVERIFY(writeEnciphered(settingFile, QString::fromUtf8(plain)));
        // The enciphered file keeps its size, so size alone cannot reveal the change.
        QCOMPARE(QFileInfo(settingFile).size(), size);
        QVERIFY(touched.open(QIODevice::ReadWrite));
        // The file gets the same earlier time as before, so its size and time match what the
        // loader last saw and only its bytes differ.
        QVERIFY(touched.setFileTime(modified.addSecs(-3600), QFileDevice::FileModificationTime));
        touched.close();
        const DeviceProfile renamedTrigger = addDevice("KV31(10-20kVA)_01006");
        // Exactly one file has been read since the second device was added: the changed setting
        // file.
        QCOMPARE(loader->descriptionFilesRead() - before, 1);
        QCOMPARE(renamedTrigger.settingTable.triggerControls.value(0).typeName, QString::fromUtf8(renamed));

        // A damaged file is not served from memory, and is read once it is mended.
        const QString statusFile = loader->getDeviceInfoDir() + "/DeviceStatusInfo/" + model.baseInfo.StatusInfo;
        QFile statusIn(statusFile);
        QVERIFY(statusIn.open(QIODevice::ReadOnly));
        // The original bytes are kept so the file can be mended afterwards.
        const QByteArray original = statusIn.readAll();
        statusIn.close();
        QVERIFY(writeWholeFile(statusFile, "damaged"));
        {
            LogCapture log;
            const DeviceProfile fifth = addDevice("KV31(10-20kVA)_01005");
            // Only the damaged kind stays unloaded; the same device's setting table still loads.
            QVERIFY(!fifth.statusTable.loaded);
            QVERIFY(fifth.settingTable.loaded);
            QVERIFY(log.containsPart("DeviceStatusInfo"));
        }
        QVERIFY(writeWholeFile(statusFile, original));
        // Loading just this kind again reads the mended file, rather than keeping the failed
        // state.
        ctx.loadDeviceDescription("KV31(10-20kVA)_01005", "DeviceStatusInfo");
        QVERIFY(ctx.getDeviceProfile("KV31(10-20kVA)_01005", stored));
        QVERIFY(stored.statusTable.loaded);
        QCOMPARE(stored.statusTable.status, first.statusTable.status);
        // Two reads in all since the second device was added: the renamed setting file, and one
        // more across the damaged and the mended status file.
        QCOMPARE(loader->descriptionFilesRead() - before, 2);

        // The loop builds the names _01001 to _01006, which covers every device this test added.
        for (int i = 1; i <= 6; ++i)
            ctx.removeDevice(QString("KV31(10-20kVA)_0100%1").arg(i));
        QDir(program + "/Config").removeRecursively();
    }
};

// QTEST_GUILESS_MAIN starts a QCoreApplication, which applicationDirPath relies on.
QTEST_GUILESS_MAIN(TestDeviceInfoMgr)
#include "tst_deviceinfomgr.moc"
