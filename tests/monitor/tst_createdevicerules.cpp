// The rules of the device creation page without a screen: the device key
// and record of each form, the checks of an entry and the texts of the
// refusals in both languages.

#include "configsupport.h"
#include "monitor/createdevicerules.h"

#include <QtTest>

using namespace CreateDeviceRules;

// Registers Refusal with the meta-type system so that check_data can use it as a column type.
Q_DECLARE_METATYPE(CreateDeviceRules::Refusal)

class TestCreateDeviceRules : public QObject
{
    Q_OBJECT
private slots:
    // Each row traces the key: model, underscore, the COM number padded to two digits, then the
    // address padded to three. COM7 and 12 give "07"+"012", and COM123 and 247 give "123"+"247"
    // with no cut. A name with no number counts as 00, and an empty address counts as 000.
    void serialKey_data()
    {
        QTest::addColumn<QString>("com");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("key");
        QTest::newRow("COM7, 12") << "COM7" << "12" << "KV11(1-3kVA)_07012";
        QTest::newRow("COM3, 1") << "COM3" << "1" << "KV11(1-3kVA)_03001";
        QTest::newRow("COM10, 12") << "COM10" << "12" << "KV11(1-3kVA)_10012";
        QTest::newRow("COM123, 247") << "COM123" << "247" << "KV11(1-3kVA)_123247";
        QTest::newRow("no COM name") << "" << "5" << "KV11(1-3kVA)_00005";
        QTest::newRow("name without number") << "ttyS" << "5" << "KV11(1-3kVA)_00005";
        QTest::newRow("empty address") << "COM7" << "" << "KV11(1-3kVA)_07000";
    }
    // Only the row's port and address change; every other entry is fixed, so the record must carry
    // them through as given. The TCP port text "502" comes back as the integer 502, and the IP and
    // serial number stay empty.
    void serialKey()
    {
        QFETCH(QString, com);
        QFETCH(QString, address);
        QFETCH(QString, key);
        SerialEntry entry;
        entry.model = "KV11(1-3kVA)";
        entry.baudRate = "19200";
        entry.framing = "RTU";
        entry.comPort = com;
        entry.address = address;
        entry.tcpPort = "502";
        entry.nickname = "机房A";
        const EXmlParser::DeviceBaseInfo record = serialRecord(entry);
        QCOMPARE(record.Name, key);
        QCOMPARE(record.baudRate, QString("19200"));
        QCOMPARE(record.protocol, QString("RTU"));
        QCOMPARE(record.comPort, com);
        QCOMPARE(record.address, address);
        QCOMPARE(record.port, 502);
        QCOMPARE(record.nickname, QString("机房A"));
        QVERIFY(record.ip.isEmpty());
        QVERIFY(record.serialNumber.isEmpty());
    }

    // The IP in the key and record is the typed address when there is one, else the found one.
    // With neither, the key ends in a bare underscore and the IP is empty.
    void cardKey_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("found");
        QTest::addColumn<QString>("ip");
        QTest::newRow("typed only") << "10.1.2.3" << "" << "10.1.2.3";
        QTest::newRow("found only") << "" << "10.20.30.40" << "10.20.30.40";
        QTest::newRow("typed wins") << "10.1.2.3" << "10.20.30.40" << "10.1.2.3";
        QTest::newRow("neither") << "" << "" << "";
    }
    void cardKey()
    {
        QFETCH(QString, typed);
        QFETCH(QString, found);
        QFETCH(QString, ip);
        // The record is expected to end up with the fourth value, "柜1", as its nickname, with the
        // model and a chosen address before it.
        const EXmlParser::DeviceBaseInfo record = cardRecord({cardModel(), typed, found, "柜1"});
        QCOMPARE(record.Name, cardModel() + "_" + ip);
        QCOMPARE(record.ip, ip);
        QCOMPARE(record.protocol, QString("HTTP"));
        QCOMPARE(record.nickname, QString("柜1"));
        // A card record always carries the HTTP protocol and port 0, whatever address is chosen.
        QCOMPARE(record.port, 0);
    }

    void lists()
    {
        // The list order is not sorted; the page takes the first entry, 9600, as its default baud
        // rate.
        QCOMPARE(baudRates(), QStringList({"9600", "2400", "4800", "1200", "14400", "19200", "38400", "115200"}));
        QCOMPARE(framings(), QStringList({"ASCII", "RTU"}));
        // Names that are a template followed by an underscore and an endpoint are dropped. The
        // plain names stay in input order, "Auto" included.
        QCOMPARE(modelTemplates({"Auto", "KV11(1-3kVA)", "KV11(1-3kVA)_07012", "SNMP(Auto)", "SNMP(Auto)_1.2.3.4"}),
                 QStringList({"Auto", "KV11(1-3kVA)", "SNMP(Auto)"}));
    }

    // Only plain digits from 1 to 247 pass. Address 0 and 248 to 254 are refused, as are empty
    // text, a sign and letters, but leading zeros are accepted.
    void slaveAddress_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("0 (broadcast)") << "0" << false;
        QTest::newRow("1") << "1" << true;
        QTest::newRow("247") << "247" << true;
        QTest::newRow("248") << "248" << false;
        QTest::newRow("254") << "254" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("leading zeros") << "012" << true;
        QTest::newRow("sign") << "+5" << false;
        QTest::newRow("letters") << "1a" << false;
    }
    void slaveAddress()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(slaveAddressValid(text), valid);
    }

    // Complete means four dotted octets from 0 to 255, with no leading zeros, no missing parts and
    // no surrounding blanks.
    void ipAddress_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("complete");
        QTest::newRow("complete") << "10.20.30.40" << true;
        QTest::newRow("bounds") << "0.0.0.255" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("partial") << "10.20." << false;
        QTest::newRow("three parts") << "10.20.30" << false;
        QTest::newRow("octet 256") << "10.20.30.256" << false;
        QTest::newRow("leading zero") << "10.20.30.040" << false;
        QTest::newRow("host name") << "card.example" << false;
        QTest::newRow("trailing blank") << "10.20.30.40 " << false;
    }
    // Both the check and the field's pattern are compared with the same expectation, so the two
    // cannot drift apart.
    void ipAddress()
    {
        QFETCH(QString, text);
        QFETCH(bool, complete);
        QCOMPARE(ipAddressComplete(text), complete);
        // The typed field's pattern takes a complete address the same way.
        QCOMPARE(QRegularExpression(ipPattern()).match(text).hasMatch(), complete);
    }

    void check_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<CreateDeviceRules::Refusal>("refusal");
        QTest::newRow("serial ok") << 1 << "KV11(1-3kVA)_08012" << "12" << "" << Refusal::None;
        QTest::newRow("serial endpoint in use, other model")
            << 1 << "KV31(10-20kVA)_07012" << "12" << "" << Refusal::EndpointInUse;
        QTest::newRow("serial address 0") << 1 << "KV11(1-3kVA)_08000" << "0" << "" << Refusal::BadSlaveAddress;
        QTest::newRow("serial address 248") << 1 << "KV11(1-3kVA)_08248" << "248" << "" << Refusal::BadSlaveAddress;
        QTest::newRow("serial no template") << 1 << "ZND(60-1200kVA)_08012" << "12" << "" << Refusal::NoModelTemplate;
        QTest::newRow("serial no model") << 1 << "_08012" << "12" << "" << Refusal::NoModelTemplate;
        QTest::newRow("card ok") << 2 << "SNMP(Auto)_10.20.30.41" << "" << "10.20.30.41" << Refusal::None;
        QTest::newRow("card in use") << 2 << "SNMP(Auto)_10.20.30.40" << "" << "10.20.30.40" << Refusal::EndpointInUse;
        QTest::newRow("card empty") << 2 << "SNMP(Auto)_" << "" << "" << Refusal::BadIpAddress;
        QTest::newRow("card partial") << 2 << "SNMP(Auto)_10.20." << "" << "10.20." << Refusal::BadIpAddress;
        QTest::newRow("card without template") << 2 << "_10.20.30.41" << "" << "10.20.30.41" << Refusal::NoModelTemplate;
    }
    void check()
    {
        QFETCH(int, edition);
        QFETCH(QString, key);
        QFETCH(QString, address);
        QFETCH(QString, ip);
        QFETCH(CreateDeviceRules::Refusal, refusal);
        EXmlParser::DeviceBaseInfo record;
        record.Name = key;
        record.address = address;
        record.ip = ip;
        const QStringList templates = {"KV11(1-3kVA)", "KV31(10-20kVA)", "SNMP(Auto)"};
        // The endpoint list holds the parts of existing keys after the model, so the check
        // compares endpoints and not whole keys.
        QCOMPARE(CreateDeviceRules::check(record, edition, {"07012", "10.20.30.40"}, templates), refusal);
    }

    // The language tables must load before any text can be checked. The EndpointInUse text differs
    // by edition, and None has no text. Every real refusal text in both editions must be found in
    // the tables.
    void refusalTextsAreTranslated()
    {
        LanguageTables tables;
        QVERIFY(tables.load());
        QCOMPARE(refusalText(Refusal::EndpointInUse, 1), QString("设备地址重复"));
        QCOMPARE(refusalText(Refusal::EndpointInUse, 2), QString("IP地址重复"));
        QVERIFY(refusalText(Refusal::None, 1).isEmpty());
        for (Refusal r : {Refusal::BadSlaveAddress, Refusal::BadIpAddress, Refusal::EndpointInUse,
                          Refusal::NoModelTemplate}) {
            for (int edition : {1, 2}) {
                const QString text = refusalText(r, edition);
                QVERIFY2(tables.translates(text), qPrintable(text));
            }
        }
    }
};

// No widget is built, so a GUI-less application is enough.
QTEST_GUILESS_MAIN(TestCreateDeviceRules)
#include "tst_createdevicerules.moc"
