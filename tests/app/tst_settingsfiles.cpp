/*
 * Tests the option-file getters and setters on a fresh temporary folder for each test: init resets
 * the cached values and runs every initializer, which writes the defaults. The tests read the
 * files straight through IniFileSettings to tell what reached disk from what a getter keeps
 * cached. They check when cached values are kept or read again, when setters refuse, and what an
 * IniFile::Refusal reports for a missing file, an unreadable file or a failed write. Other cases
 * cover a named pipe, a hand-edited file or a dangling link in place of an option file, and the
 * autostart entry.
 */
#include "app/lockmap.h"
#include "app/programdefaults.h"
#include "app/settingsfiles.h"
#include "host/autostartentry.h"
#include "host/comportmap.h"
#include "configsupport.h"
#include "filesizelimit.h"
#include "pipesupport.h"
#include "testsupport.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

class TestSettingsFiles : public QObject
{
    Q_OBJECT
    QTemporaryDir* m_dir = nullptr;

    QString path(const QString& name) const { return m_dir->path() + "/" + name; }
    // Reads the file directly, bypassing the caches the getters keep.
    QVariant stored(const QString& file, const QString& key) const
    {
        return IniFileSettings(path(file))->value(key);
    }
    void initAll()
    {
        initQtConfigIni(m_dir->path());
        initSoftwarePwdIni(m_dir->path());
        initSmallMachineIni(m_dir->path());
        initConnProtocolIni(m_dir->path());
        initRestartSettingIni(m_dir->path());
    }

private slots:
    // The default passwords come from this file; missingDefaultsCreateNoPasswordFile points it
    // elsewhere and then sets it back to this path.
    void initTestCase() { ProgramDefaults::setPath(QStringLiteral(UPS_BIN_DIR) + "/Config/defaults.ini"); }

    void init()
    {
        m_dir = new QTemporaryDir;
        // Cached values from the previous test would otherwise survive, since getters return
        // cached values even when the file is gone.
        resetSettingsCaches();
        initAll();
    }
    void cleanup()
    {
        delete m_dir;
        m_dir = nullptr;
    }

    void firstStartWritesDefaults()
    {
        QCOMPARE(stored("qt_config.ini", "user_Info/languageId").toString(), QString("0"));
        QCOMPARE(stored("qt_config.ini", "user_Info/SYSTEMTRAYEN").toString(), QString("0"));
        const QString password = ProgramDefaults::defaultSoftwarePassword();
        // Only the lengths of the default passwords are pinned (4 and 5), not their values.
        QCOMPARE(password.size(), 4);
        // The software password is stored as its digest text, while the lock password is stored as
        // it is.
        QCOMPARE(stored("softwarePassword.ini", "PWDCONF/ZEV").toString(), passwordDigestText(password));
        QCOMPARE(stored("softwarePassword.ini", "PWDCONF/LOCKSTA").toString(), QString("1"));
        QCOMPARE(stored("softwarePassword.ini", "PWDCONF/LOCKPWD").toString(), ProgramDefaults::defaultLockPassword());
        QCOMPARE(ProgramDefaults::defaultLockPassword().size(), 5);
        const QStringList smallKeys = {"EN", "READEN", "CMBOXA", "CMBOXC", "TIMEA", "TIMEB", "TIMEC", "TIMED", "TIMEE",
                                       "PATH", "DIRPATH"};
        const QStringList smallValues = {"0", "0", "0", "0", "1", "5", "1", "5", "1", "", ""};
        for (int i = 0; i < smallKeys.size(); ++i)
            QCOMPARE(stored("smallMachine.ini", "SMALLM/" + smallKeys[i]).toString(), smallValues[i]);
        QCOMPARE(stored("connProtocol.ini", "CONN/PROTOCOL").toString(), QString("1"));
        QCOMPARE(stored("restartSetting.ini", "RES/RESEN").toString(), QString("0"));
        QCOMPARE(getConnProtocol(), 1);
        QCOMPARE(getSmallMachineTimeE(), 1);
        QCOMPARE(getSmallMachineTimeB(), QString("5"));
    }

    void secondStartLeavesFilesAlone()
    {
        // initAll on existing files does not restore a removed key, and the getter then yields 0.
        IniFileSettings(path("qt_config.ini"))->remove("user_Info/SYSTEMTRAYEN");
        QVERIFY(setSmallMachineTimeA("7"));
        initAll();
        QCOMPARE(getSmallMachineTimeA(), QString("7"));
        QVERIFY(!stored("qt_config.ini", "user_Info/SYSTEMTRAYEN").isValid());
        QCOMPARE(getSystemTrayEn(), 0u);
    }

    void languageId()
    {
        QCOMPARE(getLanguageId(), 0);
        // A value equal to the cached one is refused, and so are 2 and -1; only the accepted
        // change to 1 reaches the file.
        QVERIFY(!setLanguageId(0)); // same as cached
        QVERIFY(!setLanguageId(2));
        QVERIFY(!setLanguageId(-1));
        QVERIFY(setLanguageId(1));
        QCOMPARE(stored("qt_config.ini", "user_Info/languageId").toString(), QString("1"));
        QVERIFY(!setLanguageId(1));
        // Each bad stored value ("5", "-1", "x") reads back as 0.
        for (const char* bad : {"5", "-1", "x"}) {
            IniFileSettings(path("qt_config.ini"))->setValue("user_Info/languageId", bad);
            QCOMPARE(getLanguageId(), 0);
        }
    }

    // A language that cannot be stored is not taken for the run either.
    void languageNotTakenUnlessStored()
    {
        IniFile::Refusal refusal;
        {
            // The 4-byte size limit makes the write fail; it is lifted when the scope ends, before
            // the file is removed below.
            const FileSizeLimit limit(4);
            QVERIFY(!setLanguageId(1, &refusal));
        }
        QCOMPARE(refusal.stage, IniFile::Refusal::NotWritten);
        QCOMPARE(getLanguageId(), 0);
        QFile::remove(path("qt_config.ini"));
        QVERIFY(!setLanguageId(1, &refusal));
        QCOMPARE(refusal.stage, IniFile::Refusal::Missing);
        QCOMPARE(getLanguageId(), 0);
    }

    // Only 1 and 2 are tried as valid editions here, and 3 is refused. A stored change of edition
    // is written but not taken for the running process, so the getter keeps 1.
    void editionIsKeptForTheRun()
    {
        QVERIFY(!setConnProtocol(3));
        QCOMPARE(getConnProtocol(), 1);
        QVERIFY(setConnProtocol(2));
        QCOMPARE(stored("connProtocol.ini", "CONN/PROTOCOL").toString(), QString("2"));
        QCOMPARE(getConnProtocol(), 1);
    }

    // A cached 0 is not kept: the getter reads the file again, giving 2, and from then on it keeps
    // 2 even after 1 is stored.
    void editionZeroIsReadAgain()
    {
        QVERIFY(setConnProtocol(0));
        QCOMPARE(getConnProtocol(), 0);
        QVERIFY(setConnProtocol(2));
        QCOMPARE(getConnProtocol(), 2);
        QVERIFY(setConnProtocol(1));
        QCOMPARE(getConnProtocol(), 2);
    }

    // With the file gone, the getter keeps its last value, and the setter refuses rather than
    // creating the file.
    void missingFileKeepsLastValue()
    {
        QVERIFY(setSmallMachineTimeC("9"));
        QCOMPARE(getSmallMachineTimeC(), 9);
        QVERIFY(QFile::remove(path("smallMachine.ini")));
        QCOMPARE(getSmallMachineTimeC(), 9);
        QVERIFY(!setSmallMachineTimeC("3"));
        QVERIFY(!QFile::exists(path("smallMachine.ini")));
    }

    // QSettings treats "/" as a key separator, so a device name with slashes is stored under a
    // group with dots, while the name is passed in its original form.
    void deviceKeysUseDotsForSlashes()
    {
        const QString device = "ZNX/ZEX(10-600kVA)_01001";
        QVERIFY(setResDevName(device, device));
        QVERIFY(getResGroups().contains("ZNX.ZEX(10-600kVA)_01001"));
        QCOMPARE(getResDevName(device), device);
    }

    void deviceSetterRefusals()
    {
        // Refused: an empty name, port -1, conn-enable 2 and RESEN 2. Port 0 is accepted and
        // written.
        QVERIFY(!setResDevName("KV31(10-20kVA)_01002", ""));
        QVERIFY(!setResPort("KV31(10-20kVA)_01002", -1));
        QVERIFY(setResPort("KV31(10-20kVA)_01002", 0));
        QCOMPARE(stored("restartSetting.ini", "KV31(10-20kVA)_01002/PORT").toString(), QString("0"));
        QVERIFY(!setResConnEnable("KV31(10-20kVA)_01002", 2));
        QVERIFY(!setResEn(2));
    }

    // Caches are per device name: both survive the file's removal independently, and a device
    // never set reads as empty.
    void deviceCachesDoNotMix()
    {
        QVERIFY(setResAddress("A_01001", "1"));
        QVERIFY(setResAddress("B_01002", "2"));
        QCOMPARE(getResAddress("A_01001"), QString("1"));
        QCOMPARE(getResAddress("B_01002"), QString("2"));
        QVERIFY(QFile::remove(path("restartSetting.ini")));
        QCOMPARE(getResAddress("A_01001"), QString("1"));
        QCOMPARE(getResAddress("B_01002"), QString("2"));
        QCOMPARE(getResAddress("C_01003"), QString());
    }

    // Groups are compared by the part after the underscore. Enabling KV31_01002 removes ZND_01002
    // but keeps KV31_01003, and "RES" and "odd", which have no such part, are untouched.
    void reconnectRemovesOtherModelAtSameEndpoint()
    {
        {
            IniFileSettings restartIni(path("restartSetting.ini"));
            QSettings& s = restartIni.settings();
            s.setValue("ZND(60-1200kVA)_01002/RESCONNEN", 1);
            s.setValue("KV31(10-20kVA)_01003/RESCONNEN", 1);
            s.setValue("odd/RESCONNEN", 1);
        }
        QVERIFY(setResConnEnable("KV31(10-20kVA)_01002", 1));
        QStringList groups = getResGroups();
        groups.sort();
        QCOMPARE(groups, QStringList({"KV31(10-20kVA)_01002", "KV31(10-20kVA)_01003", "RES", "odd"}));
        QCOMPARE(getResConnEnable("KV31(10-20kVA)_01002"), 1);
        // Removal also happens when reconnection is switched off.
        QVERIFY(setResConnEnable("ZND(60-1200kVA)_01003", 0));
        QVERIFY(!getResGroups().contains("KV31(10-20kVA)_01003"));
        removeResGroup("odd");
        QVERIFY(!getResGroups().contains("odd"));
        // Removing a group that is absent is accepted, and "RES" can be removed too, leaving the
        // file with no groups.
        removeResGroups({"KV31(10-20kVA)_01002", "ZND(60-1200kVA)_01003", "RES"});
        QCOMPARE(getResGroups(), QStringList());
    }

    void autoStartMirrorsResEn()
    {
        QTemporaryDir config;
        // Redirects the autostart entry into a temporary config folder, so the user's own
        // autostart folder is never touched.
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        autoStartSetting(true);
        QVERIFY(AutoStartEntry::isEnabled());
        QVERIFY(AutoStartEntry::entryPath().startsWith(config.path() + "/autostart/"));
        QCOMPARE(getResEn(), 1);
        autoStartSetting(false);
        QVERIFY(!AutoStartEntry::isEnabled());
        QCOMPARE(getResEn(), 0);

        // An option that cannot be kept changes nothing: RES/RESEN not
        // written (the entry goes back), or the entry not written.
        IniFile::Refusal refusal;
        // Without restartSetting.ini, RESEN cannot be stored: the entry is taken back, the file is
        // not created, and the refusal names the ini file.
        QVERIFY(QFile::remove(path("restartSetting.ini")));
        QVERIFY(!autoStartSetting(true, &refusal));
        QVERIFY(!AutoStartEntry::isEnabled());
        QVERIFY(!QFile::exists(path("restartSetting.ini")));
        QCOMPARE(refusal.stage, IniFile::Refusal::Missing);
        QCOMPARE(refusal.path, path("restartSetting.ini"));

        initRestartSettingIni(m_dir->path());
        // A plain file given as the config home leaves no folder to hold the entry. The refusal
        // then names the entry's path, and RESEN stays 0.
        QVERIFY(writeWholeFile(config.path() + "/not-a-folder", "x"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path() + "/not-a-folder"));
        QVERIFY(!autoStartSetting(true, &refusal));
        QCOMPARE(refusal.stage, IniFile::Refusal::NotWritten);
        QCOMPARE(refusal.path, AutoStartEntry::entryPath());
        QCOMPARE(getResEn(), 0);
        // Unset so the redirect does not reach later tests.
        qunsetenv("XDG_CONFIG_HOME");
    }

    // A setter given a refusal says why a value it accepted was not
    // stored: no file, something there it cannot read, a write that fails
    // (a file size limit stands for a full disk); the file keeps its bytes.
    // A value the setter refuses itself says nothing.
    void refusalsSayWhy_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<int>("stage");
        QTest::addColumn<int>("systemError");
        // ENOENT comes from the missing file and EFBIG from the exceeded size limit. A folder in
        // the file's place reports no system error, only a problem text.
        QTest::newRow("no file") << "missing" << int(IniFile::Refusal::Missing) << ENOENT;
        QTest::newRow("a folder in its place") << "folder" << int(IniFile::Refusal::NotRead) << 0;
        QTest::newRow("a write that fails") << "limit" << int(IniFile::Refusal::NotWritten) << EFBIG;
        QTest::newRow("a value refused") << "value" << int(IniFile::Refusal::None) << 0;
    }
    void refusalsSayWhy()
    {
        QFETCH(QString, cause);
        QFETCH(int, stage);
        QFETCH(int, systemError);
        const QString file = path("connProtocol.ini");
        QByteArray before = readWholeFile(file);
        if (cause == "missing") {
            QVERIFY(QFile::remove(file));
            before.clear();
        } else if (cause == "folder") {
            QVERIFY(QFile::remove(file));
            QVERIFY(QDir().mkdir(file));
            before.clear();
        }
        IniFile::Refusal refusal;
        // Preset to a failing stage so the test proves that every call overwrites it, including
        // back to None for a refused value.
        refusal.stage = IniFile::Refusal::NotWritten; // whatever a call before left
        bool stored = true;
        {
            // RLIM_INFINITY leaves writes unlimited for every cause but "limit"; 4 bytes is too
            // small for the file.
            const FileSizeLimit limit(cause == "limit" ? 4 : RLIM_INFINITY);
            // 3 is a value the setter refuses by itself; 2 is valid and fails only through the
            // file.
            stored = setConnProtocol(cause == "value" ? 3 : 2, &refusal);
        }
        QVERIFY(!stored);
        QCOMPARE(int(refusal.stage), stage);
        QCOMPARE(refusal.systemError, systemError);
        // The path is empty only when the setter refused the value itself.
        QCOMPARE(refusal.path, stage == int(IniFile::Refusal::None) ? QString() : file);
        if (cause == "folder")
            QCOMPARE(refusal.problem, QString("not a plain file"));
        // For "missing" and "folder", the expected bytes were cleared above, so nothing may appear
        // where the file was.
        QCOMPARE(readWholeFile(file), before);
    }

    // Several keys of smallMachine.ini go in one change: all of them, or,
    // when the file cannot be written, none.
    void smallMachineValuesTogether()
    {
        const QByteArray before = readWholeFile(path("smallMachine.ini"));
        IniFile::Refusal refusal;
        {
            // An 8-byte limit makes the single write of all three keys fail, so none of them lands
            // and the file keeps its bytes.
            const FileSizeLimit limit(8);
            QVERIFY(!setSmallMachineValues({{"EN", "1"}, {"TIMEA", "3"}, {"PATH", "/bin/true"}}, &refusal));
        }
        QCOMPARE(refusal.stage, IniFile::Refusal::NotWritten);
        QCOMPARE(readWholeFile(path("smallMachine.ini")), before);
        QVERIFY(setSmallMachineValues({{"EN", "1"}, {"TIMEA", "3"}, {"PATH", "/bin/true"}}, &refusal));
        QVERIFY(!refusal.refused());
        QCOMPARE(getSmallMachineEn(), 1u);
        QCOMPARE(getSmallMachineTimeA(), QString("3"));
        QCOMPARE(getSmallMachinePath(), QString("/bin/true"));
        // Keys not in the change keep their values, here the default 5.
        QCOMPARE(getSmallMachineTimeB(), QString("5"));
    }

    // A named pipe in place of an option file: its getter returns the
    // value it read last and its setter refuses at once, neither waits for
    // a writer on the pipe; the log names the file once; the pipe stays.
    void pipeInPlaceOfAnOptionFile_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("qt_config.ini") << "qt_config.ini";
        QTest::newRow("softwarePassword.ini") << "softwarePassword.ini";
        QTest::newRow("smallMachine.ini") << "smallMachine.ini";
        QTest::newRow("connProtocol.ini") << "connProtocol.ini";
        QTest::newRow("restartSetting.ini") << "restartSetting.ini";
    }
    void pipeInPlaceOfAnOptionFile()
    {
        QFETCH(QString, file);
        // Pairs one setter with one getter of the same file, so every row runs the same steps.
        struct Access {
            std::function<bool()> set;
            std::function<QString()> get;
        };
        const QHash<QString, Access> accesses = {
            {"qt_config.ini", {[] { return setSystemTrayEn("1"); }, [] { return QString::number(getSystemTrayEn()); }}},
            {"softwarePassword.ini", {[] { return setSoftwarePwd("digest"); }, [] { return getSoftwarePwd(); }}},
            {"smallMachine.ini", {[] { return setSmallMachineTimeB("7"); }, [] { return getSmallMachineTimeB(); }}},
            {"connProtocol.ini",
             {[] { return setConnProtocol(0); }, [] { return QString::number(getConnProtocol()); }}},
            {"restartSetting.ini",
             {[] { return setResDevName("KV31_COM3_1", "KV31"); }, [] { return getResDevName("KV31_COM3_1"); }}},
        };
        const Access access = accesses.value(file);
        // Set once while the file is plain, so the getter has a value to keep once the pipe
        // replaces the file.
        QVERIFY(access.set());
        const QString before = access.get();
        QVERIFY(QFile::remove(path(file)));
        QVERIFY(makePipe(path(file)));

        LogCapture log;
        QString after;
        bool set = true;
        QVERIFY(returnsAtOnce(
            [&] {
                after = access.get();
                // Read twice so the log check below shows that the file is named once, not once
                // per read.
                after = access.get();
                set = access.set();
            },
            path(file)));
        QCOMPARE(after, before);
        QVERIFY(!set);
        // The read message appears once; the refused change has its own message with the "--->"
        // prefix.
        QCOMPARE(log.messages().filter(path(file) + " not read (not a plain file)").size(), 1);
        QVERIFY(log.messages().contains("--->" + path(file) + " not changed (not a plain file)"));
        QVERIFY(QFileInfo(path(file)).exists() && !QFileInfo(path(file)).isFile());
    }

    // An option file a user edited by hand (a note line, a byte order mark
    // as some editors save, a stray line, Windows line breaks) takes the
    // program's changes and keeps the values it held.
    void handEditedFilesTakeChanges_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("text");
        // Each row writes one option file as a user might leave it; the test then changes one
        // value in it.
        QTest::newRow("edition with a note")
            << "connProtocol.ini" << QByteArray("# edition: serial for now\n[CONN]\nPROTOCOL=1\n");
        QTest::newRow("language with a byte order mark")
            << "qt_config.ini" << QByteArray("\xEF\xBB\xBF[user_Info]\nlanguageId=0\nSYSTEMTRAYEN=1\n");
        QTest::newRow("ports with a note") << "comPorts.ini"
                                           << QByteArray("# mapped by hand\n[COMPORTS]\n1=/dev/ttyUSB0\n");
        QTest::newRow("devices with a stray line")
            << "restartSetting.ini" << QByteArray("[RES]\nRESEN=1\n[KV31_COM3_1]\nmy lab UPS\nDEVNAME=KV31\n");
        QTest::newRow("password with CRLF and a note")
            << "softwarePassword.ini" << QByteArray("; keep\r\n[PWDCONF]\r\nZEV=old\r\nLOCKPWD=12345\r\n");
    }
    void handEditedFilesTakeChanges()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, text);
        QVERIFY(writeWholeFile(path(file), text));
        // Points the port map at this folder for the comPorts.ini row; it is reset to empty after
        // the branch so later tests write nowhere.
        ComPortMap::setFilePath(path("comPorts.ini"));
        LogCapture log;
        if (file == "connProtocol.ini") {
            QVERIFY(setConnProtocol(2));
            // Resetting the caches makes the getter read the file again, so the comparison proves
            // the change reached disk.
            resetSettingsCaches();
            QCOMPARE(getConnProtocol(), 2);
        } else if (file == "qt_config.ini") {
            QVERIFY(setLanguageId(1));
            resetSettingsCaches();
            QCOMPARE(getLanguageId(), 1);
            // The tray value that sat after the byte order mark is still read.
            QCOMPARE(getSystemTrayEn(), 1u);
        } else if (file == "comPorts.ini") {
            QVERIFY(ComPortMap::mapPort(2, "/dev/ttyS1"));
            // The hand-mapped COM1 is kept beside the new COM2.
            QCOMPARE(ComPortMap::devicePath("COM1"), QString("/dev/ttyUSB0"));
            QCOMPARE(ComPortMap::devicePath("COM2"), QString("/dev/ttyS1"));
        } else if (file == "restartSetting.ini") {
            QVERIFY(setResDevNickName("KV31_COM3_1", "机房一号"));
            resetSettingsCaches();
            QCOMPARE(getResDevNickName("KV31_COM3_1"), QString("机房一号"));
            // The stray line does not stop the existing DEVNAME and RESEN from being read.
            QCOMPARE(getResDevName("KV31_COM3_1"), QString("KV31"));
            QCOMPARE(getResEn(), 1);
        } else {
            QVERIFY(setSoftwarePwd("new"));
            resetSettingsCaches();
            QCOMPARE(getSoftwarePwd(), QString("new"));
            QCOMPARE(stored(file, "PWDCONF/LOCKPWD").toString(), QString("12345"));
        }
        ComPortMap::setFilePath(QString());
        QVERIFY2(!log.containsPart("not changed"), qPrintable(log.messages().join('\n')));
        // The first line is taken up to LF or CR. Only a note starting with "#" or ";" must still
        // open the file, so the byte-order-mark row is not checked here.
        const QByteArray note = text.split('\n').first().split('\r').first();
        if (note.startsWith('#') || note.startsWith(';'))
            QVERIFY(readWholeFile(path(file)).startsWith(note));
    }

    // An option file that is a link to a file not there yet (a user who
    // keeps them elsewhere): the file is made where the link leads, takes
    // changes there, and the link stays.
    void linkedOptionFileMadeWhereItLeads()
    {
        QTemporaryDir elsewhere;
        for (const QString& name : {"qt_config.ini", "restartSetting.ini", "comPorts.ini"}) {
            QFile::remove(path(name));
            // Each link points to a file not yet there in another folder.
            QVERIFY(QFile::link(elsewhere.filePath(name), path(name)));
        }
        ComPortMap::setFilePath(path("comPorts.ini"));
        resetSettingsCaches();
        // initAll writes the defaults through the links, which is why RESEN reads 0 below.
        initAll();
        QVERIFY(setLanguageId(1));
        QVERIFY(setResDevName("KV31_COM3_1", "KV31"));
        QVERIFY(ComPortMap::mapPort(3, "/dev/ttyUSB1"));
        ComPortMap::setFilePath(QString());
        resetSettingsCaches();
        QCOMPARE(getLanguageId(), 1);
        QCOMPARE(getResDevName("KV31_COM3_1"), QString("KV31"));
        QCOMPARE(getResEn(), 0);
        QCOMPARE(IniFileSettings(elsewhere.filePath("comPorts.ini"))->value("COMPORTS/3").toString(),
                 QString("/dev/ttyUSB1"));
        for (const QString& name : {"qt_config.ini", "restartSetting.ini", "comPorts.ini"}) {
            // The names in the option folder stay links, and the real files exist where the links
            // lead.
            QVERIFY(QFileInfo(path(name)).isSymLink());
            QVERIFY(QFileInfo(elsewhere.filePath(name)).isFile());
        }
    }

    void missingDefaultsCreateNoPasswordFile()
    {
        QTemporaryDir other;
        // With no defaults file, the password file is not created at all; the path is then set
        // back for the tests after.
        ProgramDefaults::setPath(other.path() + "/none.ini");
        initSoftwarePwdIni(other.path());
        QVERIFY(!QFile::exists(other.path() + "/softwarePassword.ini"));
        ProgramDefaults::setPath(QStringLiteral(UPS_BIN_DIR) + "/Config/defaults.ini");
    }
};

QTEST_GUILESS_MAIN(TestSettingsFiles)
#include "tst_settingsfiles.moc"
