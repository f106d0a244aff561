// The program as a process started with remembered devices: the files are
// laid out before the start, the devices are reached on the card simulator
// (card edition) or the UPS simulator (serial edition), and the remote
// control reports the rows of the device list.

#include "cardsimsupport.h"
#include "harnesssupport.h"
#include "upssimulator.h"

#include <QSettings>
#include <QtTest>

namespace {

using Keys = QMap<QString, QString>;

} // namespace

class TestRestartProcess : public QObject
{
    Q_OBJECT

    static void writeGroup(HarnessFolder& folder, const QString& group, const Keys& keys)
    {
        writeIniGroup(folder.path() + "/restartSetting.ini", group, keys);
    }
    static QStringList groups(HarnessFolder& folder)
    {
        return IniFileSettings(folder.path() + "/restartSetting.ini")->childGroups();
    }
    static void quit(HarnessFolder& folder, QProcess* program)
    {
        QVERIFY(folder.command("quit"));
        QVERIFY(program->waitForFinished(15000));
        QCOMPARE(program->exitCode(), 0);
    }

private slots:
    // Card edition: P and Q, both remembered as "Auto" (the card edition
    // creates every card so), come back connected in the file's order; Q,
    // the last, ends polled and re-created under its card's model, P waits
    // in the background under its key. R (serial) and the card at
    // "999.1.1.1" stay in the file, S (not marked) goes.
    void cardEdition()
    {
        QTemporaryDir simFolder;
        CardSim cardP;
        CardSim cardQ;
        QVERIFY(cardP.start(simFolder.path(), {}, "127.0.0.1"));
        QDir(simFolder.path()).mkpath("q");
        cardQ.setPort(cardP.port());
        QVERIFY(cardQ.start(simFolder.path() + "/q", {}, "127.0.0.2"));

        HarnessFolder folder;
        QVERIFY(folder.prepare());
        folder.setIni("qt_config.ini", "user_Info/languageId", "0");
        folder.setIni("connProtocol.ini", "CONN/PROTOCOL", "2");
        QFile::setPermissions(folder.path() + "/Config/defaults.ini", QFile::ReadOwner | QFile::WriteOwner);
        folder.setIni("Config/defaults.ini", "Card/HttpPort", QString::number(cardP.port()));
        const QString p = "SNMP(Auto)_127.0.0.1";
        const QString q = "SNMP(Auto)_127.0.0.2";
        const QString detected = "SNMP(ZNX)_127.0.0.2";
        writeGroup(folder, p, {{"RESCONNEN", "1"}, {"DEVNAME", p}, {"PROTOCALTYPE", "HTTP"}, {"IPHOST", "127.0.0.1"}});
        writeGroup(folder, q, {{"RESCONNEN", "1"}, {"DEVNAME", q}, {"PROTOCALTYPE", "HTTP"}, {"IPHOST", "127.0.0.2"}});
        writeGroup(folder, "KV11(1-3kVA)_02001", {{"RESCONNEN", "1"}, {"DEVNAME", "KV11(1-3kVA)_02001"},
                                                  {"PROTOCALTYPE", "RTU"}, {"SERIALNUM", "COM2"}, {"ADDRESS", "1"}});
        writeGroup(folder, "SNMP(ZNX)_127.0.0.3", {{"DEVNAME", "SNMP(ZNX)_127.0.0.3"}, {"PROTOCALTYPE", "HTTP"},
                                                   {"IPHOST", "127.0.0.3"}});
        writeGroup(folder, "SNMP(ZNX)_999.1.1.1", {{"RESCONNEN", "1"}, {"DEVNAME", "SNMP(ZNX)_999.1.1.1"},
                                                   {"PROTOCALTYPE", "HTTP"}, {"IPHOST", "999.1.1.1"}});

        QProcess* program = folder.startUp(this);
        QVERIFY(program);
        const QString expected = QString("2 %1=CONN,0 %2=CONN,1").arg(p, detected);
        QCOMPARE(folder.waitForReport(program, "rows", expected, 20000),
                 QString("rows %1 %2").arg(program->processId()).arg(expected));
        quit(folder, program);

        // The re-created device is remembered under its new key; the
        // remembered groups of the start stay as they were.
        QCOMPARE(groups(folder), (QStringList{"KV11(1-3kVA)_02001", p, q, detected, "SNMP(ZNX)_999.1.1.1"}));
        QCOMPARE(folder.ini("restartSetting.ini", detected + "/IPHOST"), QString("127.0.0.2"));
        QCOMPARE(folder.ini("restartSetting.ini", detected + "/DEVNAME"), detected);
        QVERIFY(QString::fromUtf8(readWholeFile(folder.path() + "/UsrOperateLog.txt"))
                    .contains("[SNMP(ZNX)_999.1.1.1] not reconnected"));
        QVERIFY(!readWholeFile(folder.path() + "/prompts.txt").contains("通信失败"));
    }

    // Serial edition: a remembered "Auto" device on a slave reporting code
    // 12 comes back connected and polled and takes its model; a group at
    // address 0 is skipped and kept.
    void serialEdition()
    {
        QTemporaryDir simFolder;
        UpsSimulator ups(simFolder.path());
        QVERIFY(ups.start({"--frozen", "--slave", "addr=5,model=KVC11/KPC11(1-3kVA),code=12"}));

        HarnessFolder folder;
        QVERIFY(folder.prepare());
        folder.setIni("qt_config.ini", "user_Info/languageId", "0");
        folder.setIni("connProtocol.ini", "CONN/PROTOCOL", "1");
        folder.setIni("comPorts.ini", "COMPORTS/2", ups.linkPath());
        writeGroup(folder, "Auto_02005", {{"RESCONNEN", "1"}, {"DEVNAME", "Auto_02005"}, {"BAUDRATED", "9600"},
                                          {"PROTOCALTYPE", "RTU"}, {"SERIALNUM", "COM2"}, {"ADDRESS", "5"}});
        writeGroup(folder, "KV11(1-3kVA)_02000", {{"RESCONNEN", "1"}, {"DEVNAME", "KV11(1-3kVA)_02000"},
                                                  {"BAUDRATED", "9600"}, {"PROTOCALTYPE", "RTU"},
                                                  {"SERIALNUM", "COM2"}, {"ADDRESS", "0"}});

        QProcess* program = folder.startUp(this);
        QVERIFY(program);
        const QString expected = "1 KVC11/KPC11(1-3kVA)_02005=CONN,1";
        QCOMPARE(folder.waitForReport(program, "rows", expected, 20000),
                 QString("rows %1 %2").arg(program->processId()).arg(expected));
        quit(folder, program);

        QCOMPARE(groups(folder), (QStringList{"Auto_02005", "KV11(1-3kVA)_02000", "KVC11.KPC11(1-3kVA)_02005"}));
        QCOMPARE(folder.ini("restartSetting.ini", "KVC11.KPC11(1-3kVA)_02005/DEVNAME"),
                 QString("KVC11/KPC11(1-3kVA)_02005"));
        QVERIFY(QString::fromUtf8(readWholeFile(folder.path() + "/UsrOperateLog.txt"))
                    .contains("[KV11(1-3kVA)_02000] not reconnected"));
    }
};

QTEST_MAIN(TestRestartProcess)
#include "tst_restart_process.moc"
