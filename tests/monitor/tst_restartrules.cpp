// The rules of reconnecting remembered devices without a screen: which
// protocols belong to an edition, the checks of a remembered record, and
// the records and marked groups read from a "restartSetting.ini" in a
// temporary folder.

#include "monitor/restartrules.h"

#include "app/settingsfiles.h"
#include "testsupport.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace RestartRules;

namespace {

// Template names handed to refusal; a record whose model is not among them is refused for "no
// template", as the "ZN(10-200kVA)" and "SNMP(KVD)" rows expect.
const QStringList kTemplates = {"Auto", "KV11(1-3kVA)", "KVC11/KPC11(1-3kVA)", "SNMP(Auto)", "SNMP(ZNX)"};

// Builds a remembered record with a fixed baud rate of 9600; nickname and port keep their
// defaults, since no check row depends on them.
EXmlParser::DeviceBaseInfo record(const QString& name, const QString& protocol, const QString& comPort,
                                  const QString& address, const QString& ip)
{
    EXmlParser::DeviceBaseInfo r;
    r.Name = name;
    r.protocol = protocol;
    r.comPort = comPort;
    r.address = address;
    r.ip = ip;
    r.baudRate = "9600";
    return r;
}

} // namespace

// Each slot starts from an empty "restartSetting.ini" in one temporary folder kept for the whole
// run.
class TestRestartRules : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    // This path lies in the folder handed to initRestartSettingIni, so readGroup and markedGroups
    // see what writeGroup puts there.
    QString iniPath() const { return m_dir.filePath("restartSetting.ini"); }
    void writeGroup(const QString& group, const QMap<QString, QString>& keys) { writeIniGroup(iniPath(), group, keys); }

private slots:
    // Removing the file and then resetting the settings caches keeps an earlier slot's groups, or
    // a cached read of them, from reaching the next slot.
    void init()
    {
        QVERIFY(m_dir.isValid());
        QFile::remove(iniPath());
        resetSettingsCaches();
        initRestartSettingIni(m_dir.path());
    }

    // By these rows, edition 1 takes RTU, ASCII and TCP, edition 2 takes only HTTP, and edition 0
    // takes both kinds.
    void editions_data()
    {
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<int>("edition");
        QTest::addColumn<bool>("fits");
        QTest::newRow("RTU, serial edition") << "RTU" << 1 << true;
        QTest::newRow("ASCII, serial edition") << "ASCII" << 1 << true;
        QTest::newRow("TCP, serial edition") << "TCP" << 1 << true;
        QTest::newRow("HTTP, serial edition") << "HTTP" << 1 << false;
        QTest::newRow("HTTP, card edition") << "HTTP" << 2 << true;
        QTest::newRow("RTU, card edition") << "RTU" << 2 << false;
        QTest::newRow("TCP, card edition") << "TCP" << 2 << false;
        QTest::newRow("HTTP, edition 0") << "HTTP" << 0 << true;
        QTest::newRow("RTU, edition 0") << "RTU" << 0 << true;
    }
    void editions()
    {
        QFETCH(QString, protocol);
        QFETCH(int, edition);
        QFETCH(bool, fits);
        QCOMPARE(fitsEdition(protocol, edition), fits);
    }

    // refusedFor need only occur somewhere in the reason text, so the rows do not pin its wording.
    void checks_data()
    {
        QTest::addColumn<EXmlParser::DeviceBaseInfo>("device");
        QTest::addColumn<QString>("refusedFor"); // a part of the reason; empty: restored
        QTest::newRow("serial RTU") << record("KV11(1-3kVA)_07003", "RTU", "COM7", "3", "") << "";
        // Address 247 passes while 0 and 248 are refused: the rows bound the slave address to
        // 1..247.
        QTest::newRow("serial ASCII, address 247") << record("Auto_07247", "ASCII", "COM7", "247", "") << "";
        QTest::newRow("KVC11 with its slash") << record("KVC11/KPC11(1-3kVA)_02005", "RTU", "COM2", "5", "") << "";
        // A card record has no port and no address; its IP is checked instead.
        QTest::newRow("card") << record("SNMP(ZNX)_127.0.0.1", "HTTP", "", "", "127.0.0.1") << "";
        QTest::newRow("TCP") << record("KV11(1-3kVA)_127.0.0.1", "TCP", "", "1", "127.0.0.1") << "";
        QTest::newRow("unknown protocol") << record("KV11(1-3kVA)_07003", "MODBUS", "COM7", "3", "") << "protocol";
        QTest::newRow("no protocol") << record("KV11(1-3kVA)_07003", "", "COM7", "3", "") << "protocol";
        QTest::newRow("address 0") << record("KV11(1-3kVA)_07000", "RTU", "COM7", "0", "") << "slave address";
        QTest::newRow("address 248") << record("KV11(1-3kVA)_07248", "RTU", "COM7", "248", "") << "slave address";
        QTest::newRow("address not a number") << record("KV11(1-3kVA)_07003", "RTU", "COM7", "3a", "")
                                              << "slave address";
        QTest::newRow("no address") << record("KV11(1-3kVA)_07003", "RTU", "COM7", "", "") << "slave address";
        // Both a device path and "COM0" are refused, while "COM7" and "COM2" pass.
        QTest::newRow("a path for a port") << record("KV11(1-3kVA)_07003", "RTU", "/dev/ttyS0", "3", "")
                                           << "serial port";
        QTest::newRow("COM0") << record("KV11(1-3kVA)_00003", "RTU", "COM0", "3", "") << "serial port";
        QTest::newRow("no port") << record("KV11(1-3kVA)_07003", "RTU", "", "3", "") << "serial port";
        // Each part of the IP must lie in 0..255, there must be four parts, and a host name does
        // not count as an IP.
        QTest::newRow("IP out of range") << record("SNMP(ZNX)_999.1.1.1", "HTTP", "", "", "999.1.1.1") << "IP address";
        QTest::newRow("IP of three parts") << record("SNMP(ZNX)_1.2.3", "HTTP", "", "", "1.2.3") << "IP address";
        QTest::newRow("host name") << record("SNMP(ZNX)_card", "HTTP", "", "", "card.local") << "IP address";
        QTest::newRow("TCP without IP") << record("KV11(1-3kVA)_x", "TCP", "", "1", "") << "IP address";
        QTest::newRow("model without template") << record("ZN(10-200kVA)_07003", "RTU", "COM7", "3", "")
                                                << "no template";
        QTest::newRow("card model of the other edition") << record("SNMP(KVD)_127.0.0.1", "HTTP", "", "",
                                                                   "127.0.0.1")
                                                         << "no template";
        // A name that is only a template name, with no "_" endpoint after it, is refused the same
        // way as an empty name.
        QTest::newRow("no device name") << record("", "RTU", "COM7", "3", "") << "without endpoint";
        QTest::newRow("a template's own name") << record("KV11(1-3kVA)", "RTU", "COM7", "3", "")
                                               << "without endpoint";
    }
    void checks()
    {
        QFETCH(EXmlParser::DeviceBaseInfo, device);
        QFETCH(QString, refusedFor);
        // An empty reason means the record would be restored.
        const QString reason = refusal(device, kTemplates);
        if (refusedFor.isEmpty())
            QCOMPARE(reason, QString());
        else
            QVERIFY2(reason.contains(refusedFor), qPrintable(reason));
    }

    // The record of a group, and the marked groups of each edition in file
    // order ("RES" and unmarked groups left out).
    void groupsOfTheFile()
    {
        // The group name has "." where DEVNAME has "/", because QSettings would read "/" as a
        // nested group; readGroup finds the group by this name and takes the device name from
        // DEVNAME.
        writeGroup("KVC11.KPC11(1-3kVA)_02005", {{"RESCONNEN", "1"},
                                                 {"DEVNAME", "KVC11/KPC11(1-3kVA)_02005"},
                                                 {"DEVNICKNAME", "机房B"},
                                                 {"BAUDRATED", "19200"},
                                                 {"PROTOCALTYPE", "ASCII"},
                                                 {"SERIALNUM", "COM2"},
                                                 {"ADDRESS", "5"},
                                                 {"PORT", "502"}});
        writeGroup("SNMP(ZNX)_127.0.0.1", {{"RESCONNEN", "1"},
                                           {"DEVNAME", "SNMP(ZNX)_127.0.0.1"},
                                           {"PROTOCALTYPE", "HTTP"},
                                           {"IPHOST", "127.0.0.1"}});
        // A RESCONNEN of "0" and a missing RESCONNEN both leave a group unmarked, so neither KV11
        // group appears in markedGroups.
        writeGroup("KV11(1-3kVA)_07003", {{"RESCONNEN", "0"}, {"DEVNAME", "KV11(1-3kVA)_07003"}, {"PROTOCALTYPE", "RTU"}});
        writeGroup("KV11(1-3kVA)_07004", {{"DEVNAME", "KV11(1-3kVA)_07004"}, {"PROTOCALTYPE", "RTU"}});
        // This group has no port or address, yet markedGroups lists it: marking looks only at
        // RESCONNEN and the protocol, not at the refusal checks.
        writeGroup("Auto_07001", {{"RESCONNEN", "1"}, {"DEVNAME", "Auto_07001"}, {"PROTOCALTYPE", "RTU"}});

        const EXmlParser::DeviceBaseInfo r = readGroup("KVC11.KPC11(1-3kVA)_02005");
        QCOMPARE(r.Name, QString("KVC11/KPC11(1-3kVA)_02005"));
        QCOMPARE(r.nickname, QString("机房B"));
        QCOMPARE(r.baudRate, QString("19200"));
        QCOMPARE(r.protocol, QString("ASCII"));
        QCOMPARE(r.comPort, QString("COM2"));
        QCOMPARE(r.address, QString("5"));
        // PORT is read as an integer, and ip stays empty because the group has no IPHOST key.
        QCOMPARE(r.port, 502);
        QCOMPARE(r.ip, QString());
        QCOMPARE(refusal(r, kTemplates), QString());

        // QSettings lists the groups sorted by name.
        QCOMPARE(markedGroups(1), (QStringList{"Auto_07001", "KVC11.KPC11(1-3kVA)_02005"}));
        // Edition 2 lists only the HTTP group, while edition 0 lists every marked group.
        QCOMPARE(markedGroups(2), QStringList{"SNMP(ZNX)_127.0.0.1"});
        QCOMPARE(markedGroups(0), (QStringList{"Auto_07001", "KVC11.KPC11(1-3kVA)_02005", "SNMP(ZNX)_127.0.0.1"}));

        // Without the file nothing is marked.
        QFile::remove(iniPath());
        QCOMPARE(markedGroups(1), QStringList());
    }
};

// The rules need no widgets, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestRestartRules)
#include "tst_restartrules.moc"
