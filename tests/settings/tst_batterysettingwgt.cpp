// The battery settings form offscreen: the option lists, validators and
// frozen rows of the battery kinds by model, the module limits from the
// rated values, the peak-shaving rows and the BCD time writes, on the
// sample set's battery groups and on a group made in code; what it
// collects goes through the register-write builder.

#include "rowformsupport.h"

#include "app/textdictionary.h"
#include "pagesupport.h"
#include "settings/batterysettingwgt.h"
#include "settings/registerwritebuilder.h"
#include "testsupport.h"

#include <QDockWidget>
#include <QRegExpValidator>
#include <QTableWidget>
#include <QTimeEdit>
#include <QtTest>

using namespace EXmlParser;

namespace {

// Drives BatterySettingWgt offscreen through the call order that open() fixes: setDeviceName, then
// buildItems, then loadValues. The model the form's rules depend on comes from the device name,
// and values can only be loaded into rows that were already built. Groups come either from a
// sample settings file, with every item given a device value by sampleGroups, or from znd31Groups,
// which is built in code. The helpers reach the editor in column 2, the device value in column 1
// and the label item in column 0. Edits become register writes by feeding collectChangedItems into
// RegisterWriteBuilder, so each test states what it expects as "register=values" strings.
QString u(const char* text) { return QString::fromUtf8(text); }

// Device names carry a suffix after the model; frameAndEditors checks that form.model() is the
// text before that suffix.
const QString kZndDevice = "ZND(60-1200kVA)_COM3_1";
const QString kZnxDevice = "ZNX/ZEX(10-600kVA)_COM3_1";
const QString kZnd31Device = "ZND31(5-20kVA)_COM5_2";

// Rows of the sample ZND group.
enum ZndRow { Type = 0, Cells = 1, Volt3 = 3, Volt4 = 4, Volt5 = 5, Volt6 = 6, Charge = 7, Module = 8, Backup = 14,
              // PeakStart is the first of three time rows, PeakStart to PeakStart + 2, that the
              // peak-shaving tests step through. The value of PeakEnable decides whether those
              // rows are editable. znd31Groups shares the indexes Type through Module, but its
              // backup time is row 9, not Backup.
              PeakEnable = 16, PeakAbove = 17, PeakStart = 18 };

// Gives the numbers from first to last inclusive, as text, in steps of step; range(70, 100, 2)
// gives the 16 entries 70, 72, …, 100.
QStringList range(int first, int last, int step = 1)
{
    QStringList list;
    for (int v = first; v <= last; v += step)
        list << QString::number(v);
    return list;
}

// Appends the single-space entry that the form's combos show after their options. The tests
// compare whole lists, so the blank must come last.
QStringList withBlank(QStringList list) { return list << " "; }

// The first group of a sample file with device values in every item.
QList<BatteryGroup> sampleGroups(const QString& file, const QString& kind)
{
    // Only the first group is filled and changed; every test reads groups[0].
    QList<BatteryGroup> groups = sampleSettings(file).batteryGroups;
    // Combos take their first option value, time rows 07:00 and every other row 30. Each row then
    // has a device value that a later edit can differ from; frameAndEditors expects this 07:00 in
    // the peak start editor.
    for (SettingInfo& s : groups[0].items) {
        if (s.dataType == "ComboBox")
            s.value = s.optionValList.value(0);
        else if (s.dataType == "TimeEdit")
            s.value = "07:00";
        else
            s.value = "30";
    }
    // Row 0 is the battery type. Kind "1" picks the lithium voltages and any other kind picks the
    // lead-acid ones.
    QList<SettingInfo>& items = groups[0].items;
    items[0].value = kind;
    // Voltages inside the ranges of the kind.
    const QStringList volts = kind == "1" ? QStringList{"3.45", "3.50", "2.70", "2.70"}
                                          : QStringList{"2.25", "2.30", "1.65", "1.75"};
    // Rows Volt3 to Volt6 take the four voltages in order, so for lithium row Volt4 gets the
    // second entry, 3.50.
    for (int row = Volt3; row <= Volt6; ++row)
        items[row].value = volts.at(row - Volt3);
    return groups;
}

// A "ZND31(5-20kVA)" group: type, cells, capacity, four voltages, charge
// limit, module limit, backup time.
QList<BatteryGroup> znd31Groups(const QString& kind, const QString& module)
{
    // Position 0 shows 0.20 with value 0, and positions 1 to 30 show k × 0.01 with value k. So
    // 0.20 appears twice, at position 0 and at position 20, and switchedTypeSurvivesLaterLoads
    // tells the two apart by index.
    QStringList chargeTexts{"0.20"}, chargeValues{"0"};
    for (int k = 1; k <= 30; ++k) {
        chargeTexts << QString::number(k * 0.01, 'f', 2);
        chargeValues << QString::number(k);
    }
    // Fourteen texts, 0.5 to 1.8, whose values equal the texts. A module value of "1" therefore
    // matches no value exactly, yet znd31ModuleLimitOne expects the form to show 1.0 for it.
    QStringList moduleTexts;
    for (int k = 5; k <= 18; ++k)
        moduleTexts << QString::number(k * 0.1, 'f', 1);
    BatteryGroup g;
    g.batteryType = "BATTERY_ZND31";
    g.items = {rowItem(u("电池类型"), "ComboBox", kind, {u("铅酸电池"), u("锂电池")}, {"0", "1"}),
               rowItem(u("电池节数"), "ComboBox", "12", {"12", "13", "14"}, {"12", "13", "14"}),
               lineItem(u("电池容量(AH)"), "40"),
               lineItem("v3", kind == "1" ? "3.45" : "2.25"),
               lineItem("v4", kind == "1" ? "3.45" : "2.15"),
               lineItem("v5", kind == "1" ? "2.7" : "1.65"),
               lineItem("v6", kind == "1" ? "2.7" : "1.75"),
               rowItem(u("电池充电电流限值(C)"), "ComboBox", "5", chargeTexts, chargeValues),
               rowItem(u("功率模块充电电流限值(%)"), "ComboBox", module, moduleTexts, moduleTexts),
               lineItem(u("电池备用时间"), "12")};
    // Only the module row gets a register and a coefficient, so it is the only row of this group
    // that RegisterWriteBuilder turns into a write: 1.5 / 0.1 gives 317=15.
    g.items[Module].registerIndex = "317";
    g.items[Module].coefficient = "0.1";
    return {g};
}

// The editor of a row sits in column 2. qobject_cast yields null when the cell holds another
// widget or none, and noRulesWithoutAGroupOrAModel uses that to see that a row was never built.
QComboBox* comboIn(const BatterySettingWgt& form, int row)
{
    return qobject_cast<QComboBox*>(form.table()->cellWidget(row, 2));
}
QLineEdit* editIn(const BatterySettingWgt& form, int row)
{
    return qobject_cast<QLineEdit*>(form.table()->cellWidget(row, 2));
}
QTimeEdit* timeIn(const BatterySettingWgt& form, int row)
{
    return qobject_cast<QTimeEdit*>(form.table()->cellWidget(row, 2));
}
// Column 1 holds a line edit with the device's value, which the tests compare against the editor
// after edits or type switches.
QString shownValue(const BatterySettingWgt& form, int row)
{
    return qobject_cast<QLineEdit*>(form.table()->cellWidget(row, 1))->text();
}

// The model must be set before buildItems, and loadValues fills the rows that buildItems made.
// Both calls take the battery type of the first group.
void open(BatterySettingWgt& form, const QString& device, const QList<BatteryGroup>& groups)
{
    form.setDeviceName(device);
    form.buildItems(groups, groups.at(0).batteryType);
    form.loadValues(groups, groups.at(0).batteryType);
}

// Turns the items the form reports as changed, measured against the given groups, into writes.
// Each write is listed as "register=comma-joined values", and an item the builder rejects adds
// "invalid <name>" to the same list. An empty list means nothing would be written.
QStringList collectWrites(BatterySettingWgt& form, const QList<BatteryGroup>& groups)
{
    QList<SettingInfo> changed;
    form.collectChangedItems(groups, groups.at(0).batteryType, changed);
    const RegisterWriteBuilder::ModbusWrites built = RegisterWriteBuilder().modbusWrites(changed);
    QStringList list;
    for (const auto& w : built.writes)
        list << w.registerIndex + "=" + w.values.join(",");
    if (built.invalidItem >= 0)
        list << "invalid " + changed.at(built.invalidItem).typeName;
    return list;
}

} // namespace

class TestBatterySettingWgt : public QObject
{
    Q_OBJECT
private slots:
    // Every test starts from language 0; tests that need translated text install language 1
    // themselves.
    void initTestCase() { QVERIFY(installLanguageFile(0)); }
    // Reloading dictionary 0 undoes any language 1 install, so the next test's dictText values are
    // the language 0 texts again.
    void cleanup() { loadTextDictionary(0); }

    // Checks the dock's title and minimum size, the language 1 texts in the type combo, and that a
    // label's tooltip repeats the label. It also checks that the ZND peak start row uses a
    // calendar-popup time editor named ExtendTimeEdit holding the loaded 07:00.
    void frameAndEditors()
    {
        QVERIFY(installLanguageFile(1));
        BatterySettingWgt form;
        QCOMPARE(form.dock()->windowTitle(), dictText("电池设置"));
        QCOMPARE(form.dock()->minimumSize(), QSize(200, 100));
        open(form, "KV31(10-20kVA)_COM1_1", sampleGroups("KV31Setting.xml", "0"));
        QCOMPARE(form.model(), QString("KV31(10-20kVA)"));
        QCOMPARE(comboItems(comboIn(form, Type)), (QStringList{"Lead-acid battery", "Lithium battery"}));
        QCOMPARE(form.table()->item(0, 0)->toolTip(), form.table()->item(0, 0)->text());

        BatterySettingWgt znd;
        open(znd, kZndDevice, sampleGroups("ZNDSetting.xml", "0"));
        QTimeEdit* start = timeIn(znd, PeakStart);
        QVERIFY(start);
        QCOMPARE(start->objectName(), QString("ExtendTimeEdit"));
        QVERIFY(start->calendarPopup());
        QCOMPARE(start->time(), QTime(7, 0));
    }

    // With rated values 150 and 120 the ZND cell list is 70 to 100 in steps of 2. With 120 and 151
    // it is 112 to 188, and a loaded 80 outside that list leaves the blank entry selected.
    void zndCellCountsFollowTheRatedValues()
    {
        BatterySettingWgt form;
        QList<BatteryGroup> groups = sampleGroups("ZNDSetting.xml", "1");
        groups[0].items[Cells].value = "80";
        // Rated values are set before open, so the first build already uses them.
        form.setRatedValues({"150", "120", "0", "0"});
        open(form, kZndDevice, groups);
        QCOMPARE(comboItems(comboIn(form, Cells)), withBlank(range(70, 100, 2)));
        QCOMPARE(comboIn(form, Cells)->currentText(), QString("80"));
        QCOMPARE(shownValue(form, Cells), QString("80"));

        // loadValues alone rebuilds the cell list from new rated values; no second buildItems is
        // needed.
        form.setRatedValues({"120", "151", "0", "0"});
        form.loadValues(groups, groups.at(0).batteryType);
        QCOMPARE(comboItems(comboIn(form, Cells)), withBlank(range(112, 188, 2)));
        QCOMPARE(comboIn(form, Cells)->currentText(), QString(" ")); // 80 is no longer offered

        // A short list changes nothing.
        form.setRatedValues({"150", "120"});
        QCOMPARE(form.ratedValues(), (QList<uint>{120, 151, 0, 0}));
        // A text that is no number is stored as 0, and the others convert as given.
        form.setRatedValues({"x", "7", "8", "9"});
        QCOMPARE(form.ratedValues(), (QList<uint>{0, 7, 8, 9}));

        // A cell count is written as its text.
        form.setRatedValues({"150", "120", "0", "0"});
        // With the list back at 70 to 100, reloading with no edits yields no writes. Choosing 96
        // then writes its text to 311, the cell row's register in the sample file.
        form.loadValues(groups, groups.at(0).batteryType);
        QVERIFY(collectWrites(form, groups).isEmpty());
        comboIn(form, Cells)->setCurrentText("96");
        QCOMPARE(collectWrites(form, groups), QStringList{"311=96"});
    }

    // A device charge value is a position in the entries: 7 shows 0.07, 0 shows the text at
    // position 0 (0.20), and 30 shows the last entry. Both 31 and a non-number fall outside the
    // entries and show the blank entry.
    void chargeLimitIsAPosition_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("7") << "7" << "0.07";
        QTest::newRow("0") << "0" << "0.20";
        QTest::newRow("30") << "30" << "0.30";
        QTest::newRow("31") << "31" << " ";
        QTest::newRow("no number") << "x" << " ";
    }
    void chargeLimitIsAPosition()
    {
        QFETCH(QString, value);
        QFETCH(QString, shown);
        BatterySettingWgt form;
        QList<BatteryGroup> groups = sampleGroups("ZNDSetting.xml", "0");
        groups[0].items[Charge].value = value;
        open(form, kZndDevice, groups);
        QComboBox* charge = comboIn(form, Charge);
        // 31 entries plus the blank one, whatever value was loaded.
        QCOMPARE(charge->count(), 32);
        QCOMPARE(charge->currentText(), shown);
        // Untouched, or left on the blank entry: nothing written.
        QVERIFY(collectWrites(form, groups).isEmpty());
        // Index 31 is the blank entry; choosing it counts as no change.
        charge->setCurrentIndex(31);
        QVERIFY(collectWrites(form, groups).isEmpty());
        // The description's value at the chosen position.
        charge->setCurrentIndex(8);
        // When the loaded value was already 8, choosing position 8 is no change and nothing is
        // written.
        QCOMPARE(collectWrites(form, groups), value == "8" ? QStringList() : QStringList{"451=8"});
    }

    // The lead-acid range of row 4 depends on the model. ZNX accepts 2.15-2.45, so 2.18 stays; ZND
    // accepts 2.20-2.45, so 2.18 is replaced by 2.25. The placeholder columns hold dictionary keys
    // that the test compares through dictText.
    void leadAcidVoltageRowFour_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("placeholder");
        QTest::newRow("ZNX keeps 2.18") << "ZNXSetting.xml" << kZnxDevice << "2.18" << u("范围2.15-2.45V");
        QTest::newRow("ZND resets 2.18") << "ZNDSetting.xml" << kZndDevice << "2.25" << u("范围2.20-2.45V");
    }
    void leadAcidVoltageRowFour()
    {
        QFETCH(QString, file);
        QFETCH(QString, device);
        QFETCH(QString, shown);
        QFETCH(QString, placeholder);
        QVERIFY(installLanguageFile(1));
        BatterySettingWgt form;
        QList<BatteryGroup> groups = sampleGroups(file, "0");
        // 2.18 lies inside the ZNX range and below the ZND one. The empty row 6 checks that the
        // lead-acid default is filled in.
        groups[0].items[Volt4].value = "2.18";
        groups[0].items[Volt6].value = "";
        open(form, device, groups);
        QCOMPARE(editIn(form, Volt4)->text(), shown);
        QCOMPARE(editIn(form, Volt4)->placeholderText(), dictText(placeholder));
        // With language 1 installed, the translated placeholder must start with the English
        // "Range".
        QVERIFY(editIn(form, Volt4)->placeholderText().startsWith("Range"));
        QCOMPARE(editIn(form, Volt3)->text(), QString("2.25"));
        QCOMPARE(editIn(form, Volt6)->text(), QString("1.75")); // empty: the default
        // Exactly one validator child after open.
        QCOMPARE(editIn(form, Volt4)->findChildren<QValidator*>().size(), 1);
        // Lithium voltages replace the lead-acid ones.
        groups[0].items[0].value = "1";
        // Only loadValues runs here, with the type now 1 but the voltage values still lead-acid.
        // The form shows lithium defaults in their place and uses lithium validators.
        form.loadValues(groups, groups.at(0).batteryType);
        QCOMPARE(editIn(form, Volt3)->text(), QString("3.45"));
        QCOMPARE(editIn(form, Volt5)->text(), QString("2.7"));
        // The lithium pattern of row 5 is compared as exact text, so any change to that rule must
        // update this string.
        QCOMPARE(qobject_cast<const QRegExpValidator*>(editIn(form, Volt5)->validator())->regExp().pattern(),
                 QString("^2\\.[6-7]\\d?|2\\.8[0]?$"));
    }

    // Each row switches the type combo away from the loaded kind. It names the entries the form
    // then selects: the first cell count, the charge entry 0.20, the module text, and whether the
    // backup row is editable (only for lithium).
    void switchingTheTypeSelectsTheFirstEntries_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("cells");
        QTest::addColumn<QString>("charge");
        QTest::addColumn<QString>("module");
        QTest::addColumn<bool>("backupEnabled");
        QTest::newRow("ZND31 to lithium") << kZnd31Device << "1" << "44" << "0.20" << "1.0" << true;
        QTest::newRow("ZND31 to lead-acid") << kZnd31Device << "0" << "12" << "0.20" << "1.4" << false;
        QTest::newRow("ZNX to lead-acid") << kZnxDevice << "0" << "20" << "0.20" << "10" << false;
        QTest::newRow("ZNX to lithium") << kZnxDevice << "1" << "70" << "0.20" << "10" << true;
    }
    void switchingTheTypeSelectsTheFirstEntries()
    {
        QFETCH(QString, device);
        QFETCH(QString, kind);
        QFETCH(QString, cells);
        QFETCH(QString, charge);
        QFETCH(QString, module);
        QFETCH(bool, backupEnabled);
        const bool znd31 = device == kZnd31Device;
        // The loaded kind is always the opposite of the one switched to, so the switch changes the
        // type in every row.
        const QString loaded = kind == "1" ? "0" : "1";
        // ZND31 uses the group built in code with module value 1.2; ZNX uses its sample file.
        QList<BatteryGroup> groups = znd31 ? znd31Groups(loaded, "1.2") : sampleGroups("ZNXSetting.xml", loaded);
        // The backup time is row 9 in the ZND31 group and row 14 in the sample files.
        const int backupRow = znd31 ? 9 : Backup;
        BatterySettingWgt form;
        open(form, device, groups);
        // The switch must overwrite this typed voltage with the new kind's default.
        editIn(form, Volt3)->setText("9.99");
        comboIn(form, Type)->setCurrentIndex(kind.toInt());
        QCOMPARE(comboIn(form, Cells)->currentText(), cells);
        QCOMPARE(comboIn(form, Charge)->currentText(), charge);
        QCOMPARE(comboIn(form, Module)->currentText(), module);
        // Index 9 in both models, even though the texts there differ: 1.0 or 1.4 for ZND31, 10 for
        // ZNX.
        QCOMPARE(comboIn(form, Module)->currentIndex(), 9);
        QCOMPARE(editIn(form, Volt3)->text(), kind == "1" ? QString("3.45") : QString("2.25"));
        QCOMPARE(editIn(form, backupRow)->isEnabled(), backupEnabled);
        // A disabled backup row shows the device's value from column 1 instead of anything typed.
        if (!backupEnabled)
            QCOMPARE(editIn(form, backupRow)->text(), shownValue(form, backupRow));
    }

    // The battery type the operator switched keeps its kind through the
    // device's later blocks (which still say lead-acid): the lithium lists,
    // the chosen entries and the typed voltage stay, column 1 shows the
    // device. Once written (forgetEdits) the next load is the device's.
    void switchedTypeSurvivesLaterLoads()
    {
        const QList<BatteryGroup> groups = znd31Groups("0", "1.2");
        BatterySettingWgt form;
        open(form, kZnd31Device, groups);
        // Switches to lithium, picks 48 cells, charge position 20 and a typed voltage; each of
        // these must survive the loads below.
        comboIn(form, Type)->setCurrentIndex(1);
        comboIn(form, Cells)->setCurrentIndex(comboIn(form, Cells)->findText("48"));
        comboIn(form, Charge)->setCurrentIndex(20); // "0.20" at position 20, not the first entry
        editIn(form, Volt3)->setText("4.10");
        QVERIFY(form.hasEdits());

        // Two loads in a row, so the kept state is not just the effect of one reload.
        form.loadValues(groups, groups.at(0).batteryType);
        form.loadValues(groups, groups.at(0).batteryType);
        QCOMPARE(comboIn(form, Type)->currentIndex(), 1);
        QCOMPARE(comboItems(comboIn(form, Cells)), withBlank(range(44, 54, 2)));
        QCOMPARE(comboIn(form, Cells)->currentText(), QString("48"));
        QCOMPARE(comboIn(form, Charge)->currentIndex(), 20);
        // The module row keeps 1.0, the first-entry pick from the switch, although it was never
        // touched, among 19 entries.
        QCOMPARE(comboIn(form, Module)->currentText(), QString("1.0"));
        QCOMPARE(comboIn(form, Module)->count(), 19);
        QCOMPARE(editIn(form, Volt3)->text(), QString("4.10"));
        QCOMPARE(editIn(form, Volt4)->text(), QString("3.45"));
        QVERIFY(editIn(form, 9)->isEnabled()); // the backup time of lithium
        // Column 1 still shows the device's lead-acid values while the editors keep the switch.
        QCOMPARE(shownValue(form, Type), dictText(u("铅酸电池")));
        QCOMPARE(shownValue(form, Cells), QString("12"));
        // Lists each changed item's name and raw value before any register mapping, so rows
        // without a register show up too.
        auto collected = [&form, &groups] {
            QList<SettingInfo> changed;
            form.collectChangedItems(groups, groups.at(0).batteryType, changed);
            QStringList list;
            for (const SettingInfo& item : changed)
                list << item.typeName + "=" + item.value;
            return list;
        };
        // Charge is reported as position 20 and module as its text 1.0. v4 to v6 carry lithium
        // defaults because the switch replaced the lead-acid values.
        QCOMPARE(collected(), (QStringList{u("电池类型=1"), u("电池节数=48"), "v3=4.10", "v4=3.45", "v5=2.7", "v6=2.7",
                                           u("电池充电电流限值(C)=20"), u("功率模块充电电流限值(%)=1.0")}));

        // After forgetEdits the next load follows the device again: lead-acid, cells 12 to 14,
        // module 1.2, the backup row disabled and nothing changed.
        form.forgetEdits();
        QVERIFY(!form.hasEdits());
        form.loadValues(groups, groups.at(0).batteryType);
        QCOMPARE(comboIn(form, Type)->currentIndex(), 0);
        QCOMPARE(comboItems(comboIn(form, Cells)), withBlank(range(12, 14)));
        QCOMPARE(comboIn(form, Cells)->currentText(), QString("12"));
        QCOMPARE(editIn(form, Volt3)->text(), QString("2.25"));
        QCOMPARE(comboIn(form, Module)->currentText(), QString("1.2"));
        QVERIFY(!editIn(form, 9)->isEnabled());
        QVERIFY(collected().isEmpty());
    }

    // Module value 1 shows as 1.0 in both the combo and column 1, while the group itself keeps the
    // text 1.
    void znd31ModuleLimitOne()
    {
        BatterySettingWgt form;
        QList<BatteryGroup> groups = znd31Groups("1", "1");
        open(form, kZnd31Device, groups);
        QCOMPARE(comboIn(form, Module)->currentText(), QString("1.0"));
        QCOMPARE(shownValue(form, Module), QString("1.0"));
        QCOMPARE(groups.at(0).items.at(Module).value, QString("1")); // the profile keeps its text
        // Written as the entry's text.
        comboIn(form, Module)->setCurrentText("1.5");
        // 1.5 divided by the coefficient 0.1 gives the 15 written to register 317.
        QCOMPARE(collectWrites(form, groups), QStringList{"317=15"});
    }

    // A non-zero fourth rated value switches the ZND module row to amperes: 50 gives entries 1 to
    // 45 and 30 gives 1 to 25. A third value of 64 keeps percent with 1 to 50, and all zeros give
    // 1 to 30.
    void zndModuleLimitsFromTheRatedValues_data()
    {
        QTest::addColumn<QStringList>("rated");
        QTest::addColumn<int>("last");
        QTest::addColumn<bool>("amperes");
        QTest::newRow("fourth 50") << QStringList{"0", "0", "0", "50"} << 45 << true;
        QTest::newRow("fourth 30") << QStringList{"0", "0", "0", "30"} << 25 << true;
        QTest::newRow("third 64") << QStringList{"0", "0", "64", "0"} << 50 << false;
        QTest::newRow("none") << QStringList{"0", "0", "0", "0"} << 30 << false;
    }
    void zndModuleLimitsFromTheRatedValues()
    {
        QFETCH(QStringList, rated);
        QFETCH(int, last);
        QFETCH(bool, amperes);
        QVERIFY(installLanguageFile(1));
        BatterySettingWgt form;
        QList<BatteryGroup> groups = sampleGroups("ZNDSetting.xml", "0");
        groups[0].items[Module].value = "10";
        form.setRatedValues(rated);
        open(form, kZndDevice, groups);
        QCOMPARE(comboItems(comboIn(form, Module)), withBlank(range(1, last)));
        QCOMPARE(comboIn(form, Module)->currentText(), QString("10"));
        // With language 1, the ampere label is fixed English text and the percent label is the
        // dictionary's translation. The tooltip repeats whichever label is shown.
        const QString label = form.table()->item(Module, 0)->text();
        QCOMPARE(label, amperes ? QString("Module charge current limit (A)")
                                : dictText("功率模块充电电流限值(%)"));
        QCOMPARE(form.table()->item(Module, 0)->toolTip(), label);
        // The last entry is written unscaled to register 317.
        comboIn(form, Module)->setCurrentText(QString::number(last));
        QCOMPARE(collectWrites(form, groups), QStringList{QString("317=%1").arg(last)});
    }

    // Right after buildItems, before any load, the three time rows are read-only and the threshold
    // row is editable. Loading 1 unlocks the times, and loading 0 locks both the times and the
    // threshold.
    void peakShavingRows()
    {
        BatterySettingWgt form;
        QList<BatteryGroup> groups = sampleGroups("ZNDSetting.xml", "0");
        form.setDeviceName(kZndDevice);
        // No loadValues yet: the state checked first is what the build alone leaves.
        form.buildItems(groups, "BATTERY_ZND");
        for (int row = PeakStart; row < PeakStart + 3; ++row)
            QVERIFY(timeIn(form, row)->isReadOnly());
        QVERIFY(!editIn(form, PeakAbove)->isReadOnly());

        groups[0].items[PeakEnable].value = "1";
        form.loadValues(groups, "BATTERY_ZND");
        for (int row = PeakStart; row < PeakStart + 3; ++row)
            QVERIFY(!timeIn(form, row)->isReadOnly());
        QVERIFY(!editIn(form, PeakAbove)->isReadOnly());

        groups[0].items[PeakEnable].value = "0";
        form.loadValues(groups, "BATTERY_ZND");
        for (int row = PeakStart; row < PeakStart + 3; ++row)
            QVERIFY(timeIn(form, row)->isReadOnly());
        QVERIFY(editIn(form, PeakAbove)->isReadOnly());

        // Other models make no connection.
        BatterySettingWgt other;
        open(other, kZnxDevice, sampleGroups("ZNXSetting.xml", "0"));
        // ZNX builds no time editor at all.
        QVERIFY(!other.table()->findChild<QTimeEdit*>());
    }

    // Times are written as BCD words: 22:30 becomes 0x2230 = 8752 at register 489, and 06:15
    // becomes 0x0615 = 1557 at 490. Setting the third time row adds no entry to the list.
    void timesAreWrittenAsBcd()
    {
        BatterySettingWgt form;
        QList<BatteryGroup> groups = sampleGroups("ZNDSetting.xml", "0");
        groups[0].items[PeakEnable].value = "1";
        groups[0].items[PeakStart + 2].value = "7:5"; // does not read as hh:mm
        open(form, kZndDevice, groups);
        // Unchanged 07:00 times and the unreadable third value produce no writes.
        QVERIFY(collectWrites(form, groups).isEmpty());
        timeIn(form, PeakStart)->setTime(QTime(22, 30));
        timeIn(form, PeakStart + 1)->setTime(QTime(6, 15));
        timeIn(form, PeakStart + 2)->setTime(QTime(5, 5));
        QCOMPARE(collectWrites(form, groups), (QStringList{"489=8752", "490=1557"}));
        // The groups given stay as they were.
        QCOMPARE(groups.at(0).items.at(PeakStart).value, QString("07:00"));
        // Back at the loaded 07:00, register 489 drops out, and 07:05 gives 0x0705 = 1797.
        timeIn(form, PeakStart)->setTime(QTime(7, 0));
        timeIn(form, PeakStart + 1)->setTime(QTime(7, 5));
        QCOMPARE(collectWrites(form, groups), QStringList{"490=1797"});
    }

    // The KVC11 cell list is 15 to 30, and the charge texts run from 1.0 at index 0 to 1.50 at
    // index 30. A cleared line edit and the blank combo entry give no writes; filled in again,
    // they write 16 to 311 and 120 to 312.
    void linesAndBlankEntriesNotWritten()
    {
        BatterySettingWgt form;
        QList<BatteryGroup> groups = sampleGroups("KVC11Setting.xml", "1");
        groups[0].items[Cells].value = "20";
        open(form, "KVC11/KPC11(1-3kVA)_COM4_1", groups);
        QCOMPARE(comboItems(comboIn(form, Cells)), withBlank(range(15, 30)));
        QCOMPARE(comboIn(form, Cells)->currentText(), QString("20"));
        QCOMPARE(comboIn(form, Charge)->itemText(0), QString("1.0"));
        QCOMPARE(comboIn(form, Charge)->itemText(30), QString("1.50"));
        editIn(form, 2)->clear();
        comboIn(form, Cells)->setCurrentText(" ");
        QVERIFY(collectWrites(form, groups).isEmpty());
        editIn(form, 2)->setText("120");
        comboIn(form, Cells)->setCurrentText("16");
        QCOMPARE(collectWrites(form, groups), (QStringList{"311=16", "312=120"}));
    }

    void noRulesWithoutAGroupOrAModel()
    {
        // Catches prompts the form raises; only the broken build at the end may raise one.
        PromptRecorder prompts;
        BatterySettingWgt form;
        QList<BatteryGroup> groups = sampleGroups("KV31Setting.xml", "1");
        open(form, "KV31(10-20kVA)_COM1_1", groups);
        // Not a rule model: the description's own entries.
        QCOMPARE(comboItems(comboIn(form, Cells)), groups.at(0).items.at(Cells).optionList);
        const int rows = form.table()->rowCount();

        // Another battery type: the rows stay, nothing is collected.
        form.buildItems(groups, "BATTERY_NONE");
        QCOMPARE(form.table()->rowCount(), rows);
        comboIn(form, Cells)->setCurrentIndex(2);
        QList<SettingInfo> changed;
        form.collectChangedItems(groups, "BATTERY_NONE", changed);
        QVERIFY(changed.isEmpty());
        // Loading a type that has no group must raise no prompt, as the check at the end confirms.
        form.loadValues(groups, "BATTERY_NONE");

        // A group of one item gets no rules.
        BatteryGroup tiny;
        tiny.batteryType = "T";
        tiny.items = {rowItem(u("电池类型"), "ComboBox", "1", {u("铅酸电池"), u("锂电池")}, {"0", "1"})};
        form.setDeviceName(kZndDevice);
        // The ZND model with a one-item group: the type loads as 1 and no rule acts on it.
        form.buildItems({tiny}, "T");
        form.loadValues({tiny}, "T");
        QCOMPARE(form.table()->rowCount(), 1);
        QCOMPARE(comboIn(form, Type)->currentIndex(), 1);
        QVERIFY(prompts.texts().isEmpty());

        // A broken combo ends the build: no connections.
        QList<BatteryGroup> broken = sampleGroups("ZNDSetting.xml", "0");
        // One value fewer than options makes the cell combo inconsistent. The build raises exactly
        // one prompt and stops there.
        broken[0].items[Cells].optionValList.removeLast();
        form.buildItems(broken, "BATTERY_ZND");
        QCOMPARE(prompts.texts().size(), 1);
        // Switching the type after the stopped build finds no cell combo to update.
        comboIn(form, Type)->setCurrentIndex(1);
        QVERIFY(!comboIn(form, Cells));
    }
};

QTEST_MAIN(TestBatterySettingWgt)
#include "tst_batterysettingwgt.moc"
