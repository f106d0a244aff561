// The setting pages' rules without a screen: the battery form's name in
// each edition, whose rated values reach the forms, what OK does, and the
// relay gate of settings writes.

#include "settings/settingpagerules.h"

#include <QtTest>

using namespace SettingPageRules;
// Registers OkAction with Qt's meta-type system, so the data table can hold it as a column type
// and QFETCH can read it back.
Q_DECLARE_METATYPE(SettingPageRules::OkAction)

class TestSettingPageRules : public QObject
{
    Q_OBJECT
private slots:
    void batteryFormDeviceName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("edition");
        QTest::addColumn<QString>("expected");
        QTest::newRow("serial keeps the card name") << "SNMP(Auto)_127.0.0.1" << 1 << "SNMP(Auto)_127.0.0.1";
        QTest::newRow("Auto") << "SNMP(Auto)_127.0.0.1" << 2 << "ZND(60-1200kVA)_127.0.0.1";
        QTest::newRow("VYZN33D") << "SNMP(VYZN33D)_10.0.0.5" << 2 << "ZND(60-1200kVA)_10.0.0.5";
        QTest::newRow("ZND") << "SNMP(ZND)_10.0.0.5" << 2 << "ZND(60-1200kVA)_10.0.0.5";
        QTest::newRow("ZNX") << "SNMP(ZNX)_10.0.0.5" << 2 << "ZNX/ZEX(10-600kVA)_10.0.0.5";
        QTest::newRow("ZND31") << "SNMP(ZND31)_10.0.0.5" << 2 << "ZND31(5-20kVA)_10.0.0.5";
        QTest::newRow("ZN") << "SNMP(ZN)_10.0.0.5" << 2 << "ZN(10-200kVA)_10.0.0.5";
        QTest::newRow("KVX") << "SNMP(KVX)_10.0.0.5" << 2 << "KVX(10-40kVA)_10.0.0.5";
        QTest::newRow("KVD") << "SNMP(KVD)_10.0.0.5" << 2 << "KVD(10-40kVA)_10.0.0.5";
        QTest::newRow("KPD") << "SNMP(KPD)_10.0.0.5" << 2 << "KPD(30-40kVA)_10.0.0.5";
        QTest::newRow("KVX31") << "SNMP(KVX31)_10.0.0.5" << 2 << "KVX31/11(6-20kVA)_10.0.0.5";
        QTest::newRow("KV11") << "SNMP(KV11)_10.0.0.5" << 2 << "KV11(1-3kVA)_10.0.0.5";
        QTest::newRow("other card model") << "SNMP(QLC1)_10.0.0.5" << 2 << "SNMP(QLC1)_10.0.0.5";
        QTest::newRow("case differs") << "snmp(auto)_10.0.0.5" << 2 << "snmp(auto)_10.0.0.5";
        QTest::newRow("serial name in the card edition") << "KV31(10-20kVA)_07001" << 2 << "KV31(10-20kVA)_07001";
    }
    void batteryFormDeviceName()
    {
        QFETCH(QString, name);
        QFETCH(int, edition);
        QFETCH(QString, expected);
        QCOMPARE(SettingPageRules::batteryFormDeviceName(name, edition), expected);
    }

    // The accepted names are both ZND forms, the Auto card and a bare model without an address.
    // "XZND(...)" is refused, so the model must match from the start of the name; an empty name is
    // refused too.
    void ratedValueModels()
    {
        for (const char* name : {"ZND(60-1200kVA)_07002", "SNMP(VYZN33D)_1.2.3.4", "SNMP(ZND)_1.2.3.4",
                                 "SNMP(Auto)_127.0.0.1", "ZND(60-1200kVA)"})
            QVERIFY2(takesBatteryRatedValues(name), name);
        for (const char* name : {"KV31(10-20kVA)_07001", "SNMP(ZNX)_1.2.3.4", "ZND31(5-20kVA)_07001", "",
                                 "XZND(60-1200kVA)_07002"})
            QVERIFY2(!takesBatteryRatedValues(name), name);
    }

    // The arguments are, in order, the device whose values arrived, the page's device and the
    // selected device. The result is true only when all three name the same device, and the empty
    // row shows that three empty names do not count as a match.
    void pageDeviceValue()
    {
        const QString a = "ZND(60-1200kVA)_07002";
        const QString b = "KV31(10-20kVA)_07001";
        QVERIFY(isPageDeviceValue(a, a, a));
        QVERIFY(!isPageDeviceValue(b, a, a)); // another device's values
        QVERIFY(!isPageDeviceValue(a, a, b)); // the page's device, another selected
        QVERIFY(!isPageDeviceValue(b, a, b)); // the selected device, the page filled for another
        QVERIFY(!isPageDeviceValue("", "", "")); // a page never filled
    }

    // These rows fix the order of the checks. No selection gives Nothing whatever the lock text.
    // Next, a selected device that differs from the page, or a page never filled, gives AskReopen
    // before the lock is read. Only then does lock text "1" give Write and "2" give AskUnlock; any
    // other text, including "", gives Nothing.
    void okAction_data()
    {
        QTest::addColumn<bool>("selection");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("lock");
        QTest::addColumn<OkAction>("expected");
        const QString a = "ZND(60-1200kVA)_07002";
        const QString b = "KV31(10-20kVA)_07001";
        QTest::newRow("unlocked") << true << a << a << "1" << OkAction::Write;
        QTest::newRow("locked") << true << a << a << "2" << OkAction::AskUnlock;
        QTest::newRow("no lock record") << true << a << a << "" << OkAction::Nothing;
        QTest::newRow("other lock text") << true << a << a << "0" << OkAction::Nothing;
        QTest::newRow("no selection") << false << "" << a << "1" << OkAction::Nothing;
        QTest::newRow("another device selected") << true << b << a << "1" << OkAction::AskReopen;
        QTest::newRow("another device, locked") << true << b << a << "2" << OkAction::AskReopen;
        QTest::newRow("page never filled") << true << a << "" << "1" << OkAction::AskReopen;
    }
    void okAction()
    {
        QFETCH(bool, selection);
        QFETCH(QString, selected);
        QFETCH(QString, page);
        QFETCH(QString, lock);
        QFETCH(OkAction, expected);
        QCOMPARE(SettingPageRules::okAction(selection, selected, page, lock), expected);
    }

    // Writes pass only when the first argument is true and the lock text is exactly "1". Both "2"
    // and an empty lock record block them.
    void relayGate()
    {
        QVERIFY(settingWritesAllowed(true, "1"));
        QVERIFY(!settingWritesAllowed(true, "2"));
        QVERIFY(!settingWritesAllowed(true, ""));
        QVERIFY(!settingWritesAllowed(false, "1"));
    }
};

// QTEST_APPLESS_MAIN creates no application object, so every rule tested here has to run without
// widgets or an event loop.
QTEST_APPLESS_MAIN(TestSettingPageRules)
#include "tst_settingpagerules.moc"
