// The rules of the device list without a screen: the shown name of a new
// row, the nickname of the information page, the connection rows by
// protocol, the endpoint of a key and the alarm texts of a row. (The
// context menu's entries are tried on a list, with presses.)

#include "monitor/devicelistrules.h"

#include <QtTest>

using namespace DeviceListRules;

// Registers ConnectionRows with the meta-type system so it can serve as a column type in addColumn
// and QFETCH.
Q_DECLARE_METATYPE(DeviceListRules::ConnectionRows)

class TestDeviceListRules : public QObject
{
    Q_OBJECT

private slots:
    void displayNameAndNickname_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("pageNickname");
        // Without a nickname the expected shown name is the key up to the first underscore, so
        // "ZND(60-1200kVA)_05002" shows "ZND(60-1200kVA)".
        QTest::newRow("no nickname") << "ZND(60-1200kVA)_05002" << "" << "ZND(60-1200kVA)" << "";
        QTest::newRow("small model") << "KV11(1-3kVA)_03001" << "" << "KV11(1-3kVA)" << "";
        QTest::newRow("nickname") << "ZND(60-1200kVA)_05002" << "机房A" << "机房A" << "机房A";
        // A nickname equal to the model part is shown, but the page reports no nickname for it.
        QTest::newRow("nickname is the model name") << "KV31(10-20kVA)_01002" << "KV31(10-20kVA)"
                                                   << "KV31(10-20kVA)" << "";
        QTest::newRow("card key") << "SNMP(Auto)_192.168.1.20" << "" << "SNMP(Auto)" << "";
        QTest::newRow("empty model part kept") << "_05002" << "" << "" << "";
        QTest::newRow("key without endpoint") << "KV31(10-20kVA)" << "" << "KV31(10-20kVA)" << "";
    }
    void displayNameAndNickname()
    {
        QFETCH(QString, key);
        QFETCH(QString, nickname);
        QFETCH(QString, shown);
        QFETCH(QString, pageNickname);
        QCOMPARE(displayName(key, nickname), shown);
        // The page nickname is computed from the shown name, not from the raw nickname.
        QCOMPARE(shownNickname(key, displayName(key, nickname)), pageNickname);
    }

    void connectionRows_data()
    {
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<ConnectionRows>("rows");
        QTest::newRow("RTU") << "RTU" << ConnectionRows::Serial;
        QTest::newRow("ASCII") << "ASCII" << ConnectionRows::Serial;
        QTest::newRow("HTTP") << "HTTP" << ConnectionRows::Card;
        QTest::newRow("TCP") << "TCP" << ConnectionRows::Card;
        // Protocol names are matched case-sensitively, so "rtu" and the empty string leave the
        // connection rows unchanged.
        QTest::newRow("lower case") << "rtu" << ConnectionRows::Unchanged;
        QTest::newRow("empty") << "" << ConnectionRows::Unchanged;
    }
    void connectionRows()
    {
        QFETCH(QString, protocol);
        QFETCH(ConnectionRows, rows);
        QCOMPARE(connectionRowsFor(protocol), rows);
    }

    void endpoint_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("endpoint");
        QTest::newRow("serial") << "KV31(10-20kVA)_03001" << "03001";
        QTest::newRow("card") << "SNMP(Auto)_192.168.1.20" << "192.168.1.20";
        QTest::newRow("empty endpoint") << "SNMP(Auto)_" << "";
        QTest::newRow("empty model") << "_10012" << "10012";
        // The endpoint is the part between the first and second underscore. A third part is
        // dropped, and a key with no underscore gives an empty endpoint.
        QTest::newRow("third part left out") << "KV31(10-20kVA)_COM7_1" << "COM7";
        QTest::newRow("no endpoint") << "KV31(10-20kVA)" << "";
    }
    void endpoint()
    {
        QFETCH(QString, key);
        QFETCH(QString, endpoint);
        QCOMPARE(endpointOf(key), endpoint);
    }

    void alarmList()
    {
        QCOMPARE(alarmListText({}), QString());
        // Each text, empty ones included, ends with a newline, so three entries give three lines.
        // An empty list gives a null string.
        QCOMPARE(alarmListText({"旁路故障", "", "风扇故障"}), QString("旁路故障\n\n风扇故障\n"));
    }

    void deviceAlarms()
    {
        DeviceAlarms alarms;
        QVERIFY(alarms.texts("A").isEmpty());
        // Texts are kept per device and per kind, and texts() lists main alarms before unit
        // alarms.
        QVERIFY(alarms.apply("A", {"u1"}, "UnitAlarm"));
        QVERIFY(alarms.apply("A", {"m1", "m2"}, "MainAlarm"));
        QVERIFY(alarms.apply("B", {"b"}, "MainAlarm"));
        QCOMPARE(alarms.texts("A"), QStringList({"m1", "m2", "u1"}));
        // The kind is compared case-sensitively. An unknown or empty kind returns false and
        // changes nothing.
        QVERIFY(!alarms.apply("A", {"x"}, "mainalarm"));
        QVERIFY(!alarms.apply("A", {"x"}, ""));
        QCOMPARE(alarms.texts("A"), QStringList({"m1", "m2", "u1"}));
        // A new MainAlarm set replaces the old one whole (m1 and m2 become m3), while the unit
        // alarms stay.
        QVERIFY(alarms.apply("A", {"m3"}, "MainAlarm"));
        QCOMPARE(alarms.texts("A"), QStringList({"m3", "u1"}));
        // Clear drops the whole entry of device A and ignores the texts passed. Device B is
        // untouched.
        QVERIFY(alarms.apply("A", {"ignored"}, "Clear"));
        QVERIFY(!alarms.contains("A"));
        QVERIFY(alarms.texts("A").isEmpty());
        QCOMPARE(alarms.texts("B"), QStringList{"b"});
        alarms.forget("B");
        QVERIFY(!alarms.contains("B"));
    }
};

// Runs without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(TestDeviceListRules)
#include "tst_devicelistrules.moc"
