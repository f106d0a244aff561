/*
 * Runs SerialPortAccessManager against a pair of pseudo-terminals made by socat. Devices are
 * registered from their base info. List items carry the same fields in data roles 200 to 205 and
 * are opened and closed through the registry, and each test reads the port's state, the item's
 * status role and the prompts recorded. initTestCase must run first: it maps COM5 to one pty and
 * gives the failure prompt its text; COM9 is never mapped, so opening it fails.
 */
#include "app/appcontext.h"
#include "app/serialportaccessmanager.h"
#include "app/textdictionary.h"
#include "host/comportmap.h"
#include "link/extendserialport.h"
#include "testsupport.h"

#include <QListWidgetItem>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace EXmlParser;

class TestSerialPortAccessManager : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Kept running for the whole test case so the pty links stay; cleanupTestCase terminates it.
    QProcess m_socat;

    static DeviceBaseInfo serialDevice(const QString& name, const QString& com, const QString& address)
    {
        DeviceBaseInfo info;
        info.Name = name;
        info.protocol = "RTU";
        info.comPort = com;
        info.address = address;
        info.baudRate = "9600";
        return info;
    }
    // Role 205 holds the connection status; it starts as "CREATE" and openPort rewrites it to
    // "CONN" or "UNCONN".
    static void fillItem(QListWidgetItem& item, const DeviceBaseInfo& info)
    {
        item.setData(200, info.Name);
        item.setData(201, info.baudRate);
        item.setData(202, info.protocol);
        item.setData(203, info.comPort);
        item.setData(204, info.address);
        item.setData(205, "CREATE");
    }

private slots:
    void initTestCase()
    {
        // The failure prompt is looked up in TextDictionary, so this key is given the English text
        // that missingPortFailsOnce compares against.
        TextDictionary.insert("串口连接失败", "serial port failed");
        ComPortMap::setFilePath(m_dir.path() + "/comPorts.ini");
        const QString a = m_dir.path() + "/ptyA";
        m_socat.start("socat", {"pty,raw,echo=0,link=" + a, "pty,raw,echo=0,link=" + m_dir.path() + "/ptyB"});
        QVERIFY(m_socat.waitForStarted());
        // socat makes the link only after it has started, so the check polls for up to 5 s.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(a), 5000);
        QVERIFY(ComPortMap::mapPort(5, a));
    }
    void cleanupTestCase()
    {
        m_socat.terminate();
        m_socat.waitForFinished();
    }

    void devicesShareOnePort()
    {
        SerialPortAccessManager registry;
        const DeviceBaseInfo first = serialDevice("KV31(10-20kVA)_05001", "COM5", "1");
        DeviceBaseInfo second = serialDevice("KV31(10-20kVA)_05002", "COM5", "2");
        second.baudRate = "19200";
        registry.addDevice(first);
        registry.addDevice(second);
        // Both devices name COM5, so the registry holds one port object for the two of them.
        ExtendSerialPort* port = registry.portByName("COM5");
        QVERIFY(port);

        PromptRecorder prompts;
        QListWidgetItem item1, item2;
        fillItem(item1, first);
        fillItem(item2, second);
        QVERIFY(registry.openPort(&item1));
        QCOMPARE(item1.data(205).toString(), QString("CONN"));
        QVERIFY(port->isOpen());
        QVERIFY(port->property("SerialConnStatus").toBool());
        QCOMPARE(port->protocolMode(), QString("RTU"));
        QCOMPARE(port->silenceInterval(), 200);
        // A second open of a port that is already open returns true without reconfiguring it, so
        // the baud rate stays at the first device's 9600, not 19200.
        QVERIFY(registry.openPort(&item2)); // already open: kept as it is
        QCOMPARE(port->baudRate(), 9600);
        QVERIFY(registry.checkPort());
        QVERIFY(prompts.prompts().isEmpty());

        // port() finds a device's port through its profile in AppContext, so the profile is
        // registered first and removed afterwards, leaving the shared instance as it was for the
        // other tests.
        AppContext::instance().setDeviceProfile(second.Name, [&] {
            DeviceProfile p;
            p.baseInfo = second;
            return p;
        }());
        ExtendSerialPort* out = nullptr;
        registry.port(second.Name, out);
        QCOMPARE(out, port);
        // A sentinel pointer shows that port() leaves the out parameter untouched when the name is
        // unknown.
        ExtendSerialPort* untouched = reinterpret_cast<ExtendSerialPort*>(0x1);
        registry.port("nobody_05009", untouched);
        QCOMPARE(untouched, reinterpret_cast<ExtendSerialPort*>(0x1));
        AppContext::instance().removeDevice(second.Name);

        registry.closePort("COM5");
        QVERIFY(!port->isOpen());
        QVERIFY(!port->property("SerialConnStatus").toBool());
        registry.closePort("COM77"); // never registered: nothing
    }

    void missingPortFailsOnce()
    {
        SerialPortAccessManager registry;
        const DeviceBaseInfo info = serialDevice("KV31(10-20kVA)_09001", "COM9", "1");
        registry.addDevice(info);
        QListWidgetItem item;
        fillItem(item, info);
        PromptRecorder prompts;
        QVERIFY(!registry.openPort(&item));
        QCOMPARE(prompts.prompts(), (QList<QPair<QString, QString>>{{"PROMPT", "serial port failed"}}));
        QCOMPARE(item.data(205).toString(), QString("UNCONN"));
        // The port object exists even though it could not be opened; only its status flag is
        // false.
        QVERIFY(!registry.portByName("COM9")->property("SerialConnStatus").toBool());
        QVERIFY(!registry.openPort(&item)); // tried again
        // Each failed attempt records its own prompt, so two tries give two prompts.
        QCOMPARE(prompts.prompts().size(), 2);
    }

    void cardDevicesHaveNoPort()
    {
        SerialPortAccessManager registry;
        DeviceBaseInfo card;
        card.Name = "SNMP(Auto)_192.168.1.9";
        card.protocol = "HTTP";
        registry.addDevice(card);
        // An HTTP device has no com port, so nothing is registered under the empty name, checkPort
        // reports false and a null item is refused.
        QCOMPARE(registry.portByName(QString()), nullptr);
        QVERIFY(!registry.checkPort());
        QVERIFY(!registry.openPort(nullptr));
    }
};

QTEST_GUILESS_MAIN(TestSerialPortAccessManager)
#include "tst_serialportaccessmanager.moc"
