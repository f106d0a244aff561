// The rules of the status page and the module data page, without a screen.

#include "monitor/devicestatusrules.h"
#include "monitor/moduledatarules.h"

#include <QtTest>

using namespace DeviceStatusRules;
using namespace ModuleDataRules;

// Registers the two enums with Qt's meta-type system so addColumn and QFETCH can carry them as
// data columns in dockToggles and layouts.
Q_DECLARE_METATYPE(DeviceStatusRules::DockToggle)
Q_DECLARE_METATYPE(ModuleDataRules::Layout)

namespace {

// Returns prefix0 through prefix(count-1), e.g. numbered(3, "b") gives b0, b1, b2, and an empty
// list for zero; each text names its source index, so a cell's text shows which entry landed
// there.
QStringList numbered(int count, const QString& prefix = QStringLiteral("v"))
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << prefix + QString::number(i);
    return list;
}

} // namespace

// Each xxx_data slot fills a table of named rows, and QtTest runs the matching slot once per row,
// where QFETCH reads the columns by the names given to addColumn; the slots call the rule
// functions directly, with no widget built.
class TestStatusPageRules : public QObject
{
    Q_OBJECT
private slots:
    // ---- status page

    void systemColumns_data()
    {
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("columns");
        // Zero items returns the current count unchanged; from 1 to 10 items the answer is 2, 11
        // gives 4, 25 gives 6 and 32 gives 8, and the 9-item row shows a current count of 6 is
        // replaced rather than kept.
        QTest::newRow("none keeps the table's") << 0 << 4 << 4;
        QTest::newRow("1 item") << 1 << 0 << 2;
        QTest::newRow("7 items") << 7 << 0 << 2;
        QTest::newRow("9 items") << 9 << 6 << 2;
        QTest::newRow("10 items") << 10 << 0 << 2;
        QTest::newRow("11 items") << 11 << 0 << 4;
        QTest::newRow("25 items") << 25 << 0 << 6;
        QTest::newRow("32 items") << 32 << 0 << 8;
    }

    void systemColumns()
    {
        QFETCH(int, items);
        QFETCH(int, current);
        QFETCH(int, columns);
        QCOMPARE(systemColumnCount(items, current), columns);
    }

    void optionTexts_data()
    {
        const QStringList three{"正常", "告警", "故障"};
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << three << 0 << "正常";
        QTest::newRow("1") << three << 1 << "告警";
        QTest::newRow("2") << three << 2 << "故障";
        // A value equal to the option count still maps to the last option, here 3 to the third
        // text, while larger or negative values give an empty text.
        QTest::newRow("equal to the count: the last") << three << 3 << "故障";
        QTest::newRow("beyond") << three << 5 << "";
        QTest::newRow("no state") << three << 100 << "";
        QTest::newRow("negative") << three << -1 << "";
        // With two options, 2 maps to the second and 4 is beyond; with no options even 0 yields an
        // empty text.
        QTest::newRow("two options, 2") << QStringList{"正常", "故障"} << 2 << "故障";
        QTest::newRow("two options, 4") << QStringList{"正常", "故障"} << 4 << "";
        QTest::newRow("no options") << QStringList() << 0 << "";
    }

    void optionTexts()
    {
        QFETCH(QStringList, options);
        QFETCH(int, value);
        QFETCH(QString, text);
        QCOMPARE(statusOptionText(value, options), text);
    }

    void unitBits_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<int>("bit");
        QTest::addColumn<QString>("text");
        QTest::newRow("online, set") << true << 1 << "故障";
        // Any non-zero bit counts as set, so 8 reads like 1; offline, the text is empty whatever
        // the bit.
        QTest::newRow("online, any non-zero value") << true << 8 << "故障";
        QTest::newRow("online, clear") << true << 0 << "正常";
        QTest::newRow("offline, set") << false << 1 << "";
        QTest::newRow("offline, clear") << false << 0 << "";
    }

    void unitBits()
    {
        QFETCH(bool, online);
        QFETCH(int, bit);
        QFETCH(QString, text);
        QCOMPARE(unitBitText(online, bit), text);
    }

    void unitColumns()
    {
        // With true first, 4 shows the column; with false first, of 4, 10, 11 and 0 only 10 gives
        // true.
        QVERIFY(unitColumnShown(true, 4));
        QVERIFY(!unitColumnShown(false, 4));
        QVERIFY(unitColumnShown(false, 10));
        QVERIFY(!unitColumnShown(false, 11));
        QVERIFY(!unitColumnShown(false, 0));
    }

    void dockToggles_data()
    {
        QTest::addColumn<bool>("clickedExpanded");
        QTest::addColumn<bool>("otherExpanded");
        QTest::addColumn<DockToggle>("action");
        // Collapse when both are expanded, nothing when the clicked one alone is expanded, Expand
        // when the clicked one is collapsed while the other is expanded.
        QTest::newRow("both expanded") << true << true << DockToggle::Collapse;
        QTest::newRow("the other collapsed") << true << false << DockToggle::Nothing;
        QTest::newRow("this one collapsed") << false << true << DockToggle::Expand;
    }

    void dockToggles()
    {
        QFETCH(bool, clickedExpanded);
        QFETCH(bool, otherExpanded);
        QFETCH(DockToggle, action);
        QCOMPARE(dockToggle(clickedExpanded, otherExpanded), action);
    }

    // ---- module data page: models

    void cardModelNames_data()
    {
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("serial");
        QTest::newRow("ZND") << "SNMP(ZND)" << "ZND(60-1200kVA)";
        QTest::newRow("ZNX") << "SNMP(ZNX)" << "ZNX/ZEX(10-600kVA)";
        QTest::newRow("ZND31") << "SNMP(ZND31)" << "ZND31(5-20kVA)";
        QTest::newRow("ZN") << "SNMP(ZN)" << "ZN(10-200kVA)";
        QTest::newRow("KVX") << "SNMP(KVX)" << "KVX(10-40kVA)";
        QTest::newRow("KVD") << "SNMP(KVD)" << "KVD(10-40kVA)";
        QTest::newRow("KPD") << "SNMP(KPD)" << "KPD(30-40kVA)";
        QTest::newRow("KVX31") << "SNMP(KVX31)" << "KVX31/11(6-20kVA)";
        QTest::newRow("KV11") << "SNMP(KV11)" << "KV11(1-3kVA)";
        // KVC11, QLC1, QLC3 and VYKV31D share the KV11 serial name, as VYZN33D and Auto share the
        // ZND one.
        QTest::newRow("KVC11") << "SNMP(KVC11)" << "KV11(1-3kVA)";
        QTest::newRow("QLC1") << "SNMP(QLC1)" << "KV11(1-3kVA)";
        QTest::newRow("QLC3") << "SNMP(QLC3)" << "KV11(1-3kVA)";
        QTest::newRow("VYZN33D") << "SNMP(VYZN33D)" << "ZND(60-1200kVA)";
        QTest::newRow("Auto") << "SNMP(Auto)" << "ZND(60-1200kVA)";
        QTest::newRow("VYKV31D") << "SNMP(VYKV31D)" << "KV11(1-3kVA)";
    }

    // Every card model lands on a modular model or one without unit data,
    // in the card edition only.
    void cardModelNames()
    {
        QFETCH(QString, card);
        QFETCH(QString, serial);
        // The suffix after the card name must come through unchanged in edition 2, while edition 1
        // returns the name as given and knows no layout for it.
        const QString device = card + "_127.0.0.1";
        QCOMPARE(mapCardModelName(device, 2), serial + "_127.0.0.1");
        QCOMPARE(mapCardModelName(device, 1), device);
        const Layout layout = layoutOfDevice(device, 2);
        QVERIFY(layout == Layout::Modular || layout == Layout::WithoutUnitData);
        QCOMPARE(layoutOfDevice(device, 1), Layout::Unknown);
    }

    void layouts_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<int>("edition");
        QTest::addColumn<Layout>("layout");
        // Serial names match only as written: lower-case znd and Auto give Unknown, KVC11/KPC11
        // alone is Small, and a serial name keeps its Modular layout in the card edition too.
        QTest::newRow("ZND") << "ZND(60-1200kVA)_COM1_1" << 1 << Layout::Modular;
        QTest::newRow("ZNX") << "ZNX/ZEX(10-600kVA)_COM1_1" << 1 << Layout::Modular;
        QTest::newRow("ZND31") << "ZND31(5-20kVA)_COM1_1" << 1 << Layout::Modular;
        QTest::newRow("ZN") << "ZN(10-200kVA)_COM1_1" << 1 << Layout::Modular;
        QTest::newRow("KVC11") << "KVC11/KPC11(1-3kVA)_COM1_1" << 1 << Layout::Small;
        QTest::newRow("KV31") << "KV31(10-20kVA)_COM1_1" << 1 << Layout::WithoutUnitData;
        QTest::newRow("KV11 small") << "KV11(1-3kVA)_COM1_1" << 1 << Layout::WithoutUnitData;
        QTest::newRow("KV33") << "KV33(40-200kVA)_COM1_1" << 1 << Layout::WithoutUnitData;
        QTest::newRow("Auto") << "Auto_COM1_1" << 1 << Layout::Unknown;
        QTest::newRow("letter case counts") << "znd(60-1200kVA)_COM1_1" << 1 << Layout::Unknown;
        QTest::newRow("card ZND") << "SNMP(ZND)_127.0.0.1" << 2 << Layout::Modular;
        QTest::newRow("card ZND31") << "SNMP(ZND31)_127.0.0.1" << 2 << Layout::Modular;
        QTest::newRow("card KV11") << "SNMP(KV11)_127.0.0.1" << 2 << Layout::WithoutUnitData;
        QTest::newRow("card KVC11") << "SNMP(KVC11)_127.0.0.1" << 2 << Layout::WithoutUnitData;
        QTest::newRow("serial name, card edition") << "ZND(60-1200kVA)_COM1_1" << 2 << Layout::Modular;
    }

    void layouts()
    {
        QFETCH(QString, device);
        QFETCH(int, edition);
        QFETCH(Layout, layout);
        QCOMPARE(layoutOfDevice(device, edition), layout);
    }

    // ---- module table

    void modularColumns_data()
    {
        QTest::addColumn<int>("names");
        QTest::addColumn<int>("columns");
        // In these rows the expected counts agree with one pair per name beyond the last two and
        // 14 pairs to each column pair: 66 names make 64 pairs, five column pairs, ten columns; 80
        // make 78 pairs and 12 columns; 2 names make no pair and keep the current 3.
        QTest::newRow("66 names: ten columns") << 66 << 10;
        QTest::newRow("none keeps the table's") << 0 << 3;
        QTest::newRow("two names, no pair") << 2 << 3;
        QTest::newRow("3 names") << 3 << 2;
        QTest::newRow("16 names") << 16 << 2;
        QTest::newRow("17 names") << 17 << 4;
        QTest::newRow("80 names: every pair has a place") << 80 << 12;
    }

    void modularColumns()
    {
        QFETCH(int, names);
        QFETCH(int, columns);
        QCOMPARE(modularColumnCount(names, 3), columns);
        // Every pair has its two columns.
        const int pairs = modularPairCount(names);
        // The check takes a pair's second column as the one after its name column, which must lie
        // inside the count; for 66 names pair 63 sits at column 8 and its second column at 9,
        // below 10.
        if (pairs > 0)
            QVERIFY(modularNameColumn(pairs - 1) + 1 < columns);
    }

    void modularPlaces()
    {
        // Placing runs down 14 rows, then two columns right: pair 14 starts row 0 of column 2,
        // pair 27 ends row 13 there, and pair 63 = 4 × 14 + 7 lands at row 7 of column 8.
        QCOMPARE(modularPairCount(66), 64);
        QCOMPARE(modularPairCount(1), 0);
        const QList<QPair<int, QPair<int, int>>> places = {
            {0, {0, 0}}, {13, {13, 0}}, {14, {0, 2}}, {27, {13, 2}}, {63, {7, 8}}};
        // Structured bindings unpack each pair index and its expected row and column from the
        // nested QPair.
        for (const auto& [pair, place] : places) {
            QCOMPARE(modularNameRow(pair), place.first);
            QCOMPARE(modularNameColumn(pair), place.second);
        }
    }

    // Block 1 from cell 0, negative quantities with "-"; block 2 from cell
    // 52 and the joined firmware versions in cells 62 and 63.
    void modularCells()
    {
        QStringList block1 = numbered(52, "b");
        // A numeric text at a signed cell shows the sign is prefixed to the text as it stands:
        // "3.5" becomes "-3.5".
        block1[15] = "3.5";
        QStringList block2 = numbered(18, "m");
        // Entries 11 to 13 and 15 to 17 get digits so the dot-joined versions are easy to compare.
        block2[11] = "1";
        block2[12] = "2";
        block2[13] = "3";
        block2[15] = "7";
        block2[16] = "0";
        block2[17] = "2";
        const QMap<int, QString> cells = modularCellTexts(block1, block2, 64);
        // 52 cells from block 1, 10 from block 2 and the two joined cells make 64; entries 10 and
        // 14 of block 2 reach no cell.
        QCOMPARE(cells.size(), 64);
        QCOMPARE(cells.value(15), QString("-3.5"));
        // Cells 13, 15, 17, 19 and 21 carry the sign; their even neighbours and cells outside that
        // run do not.
        for (int i : {13, 17, 19, 21})
            QCOMPARE(cells.value(i), "-b" + QString::number(i));
        for (int i : {0, 12, 14, 22, 51})
            QCOMPARE(cells.value(i), "b" + QString::number(i));
        for (int k = 0; k <= 9; ++k)
            QCOMPARE(cells.value(52 + k), block2.at(k));
        QCOMPARE(cells.value(62), QString("1.2.3"));
        QCOMPARE(cells.value(63), QString("7.0.2"));
    }

    void shortBlocks_data()
    {
        QTest::addColumn<int>("block1");
        QTest::addColumn<int>("block2");
        QTest::addColumn<int>("cellCount");
        // The keys of a QMap come in ascending order, so written lists the expected cell numbers
        // sorted.
        QTest::addColumn<QList<int>>("written");
        QList<int> first52;
        for (int i = 0; i < 52; ++i)
            first52 << i;
        // Twelve entries reach cells 52 to 56 and leave both joined cells present; seven entries
        // write nothing, not even 62 and 63; fourteen add 57 and 58.
        QTest::newRow("block 2 of 12 entries") << 0 << 12 << 64 << QList<int>{52, 53, 54, 55, 56, 62, 63};
        QTest::newRow("block 2 of 7 entries") << 0 << 7 << 64 << QList<int>{};
        QTest::newRow("block 2 of 14 entries") << 0 << 14 << 64 << QList<int>{52, 53, 54, 55, 56, 57, 58, 62, 63};
        // The cell count caps the writes: 30 keeps cells 0 to 29, 0 keeps none, and an empty block
        // 2 writes nothing from 52 on.
        QTest::newRow("fewer cells") << 52 << 18 << 30 << first52.mid(0, 30);
        QTest::newRow("no cells") << 52 << 18 << 0 << QList<int>{};
        QTest::newRow("block 1 only") << 52 << 0 << 64 << first52;
    }

    // Cells the layout lacks are never written; joined cells whose texts
    // the block lacks are emptied.
    void shortBlocks()
    {
        QFETCH(int, block1);
        QFETCH(int, block2);
        QFETCH(int, cellCount);
        QFETCH(QList<int>, written);
        const QMap<int, QString> cells = modularCellTexts(numbered(block1), numbered(block2), cellCount);
        QCOMPARE(cells.keys(), written);
        // The joined cells exist but are empty because entries 11 to 17 are absent; with 14
        // entries only 11 to 13 exist, so 62 is joined and 63 stays empty.
        if (block2 == 12) {
            QCOMPARE(cells.value(56), QString("v4"));
            QCOMPARE(cells.value(62), QString());
            QCOMPARE(cells.value(63), QString());
        }
        if (block2 == 14) {
            QCOMPARE(cells.value(62), QString("v11.v12.v13"));
            QCOMPARE(cells.value(63), QString());
        }
    }

    // A zero magnitude of a negative quantity shows without a sign, as does
    // a negative zero elsewhere; an empty value stays empty.
    void negativeQuantitiesAtZero()
    {
        QStringList block1 = numbered(52, "b");
        // Zero magnitudes at signed cells 13 and 15 get no sign, the empty text at 17 stays empty,
        // 0.1 at 19 gets one, and "-0.0" at unsigned cell 14 loses its own sign.
        block1[13] = "0.0";
        block1[15] = "0";
        block1[17] = "";
        block1[19] = "0.1";
        block1[14] = "-0.0";
        const QMap<int, QString> cells = modularCellTexts(block1, {}, 64);
        QCOMPARE(cells.value(13), QString("0.0"));
        QCOMPARE(cells.value(15), QString("0"));
        QCOMPARE(cells.value(17), QString());
        QCOMPARE(cells.value(19), QString("-0.1"));
        QCOMPARE(cells.value(14), QString("0.0"));
    }

    // The card's module answer: 62 values and the two joined versions in
    // one list, no second block.
    void cardModuleValues()
    {
        QStringList values = numbered(62);
        // A single 64-entry list still fills all 64 cells, with entries 62 and 63 placed as the
        // version texts without joining, and cell 13 still gets its sign.
        values << "1.2.3" << "7.0.2";
        const QMap<int, QString> cells = modularCellTexts(values, {}, 64);
        QCOMPARE(cells.size(), 64);
        QCOMPARE(cells.value(62), QString("1.2.3"));
        QCOMPARE(cells.value(63), QString("7.0.2"));
        QCOMPARE(cells.value(13), QString("-v13"));
    }

    void smallNames()
    {
        const QStringList names = numbered(66, "n");
        // The small table takes names from index 64 on: index 0 is n64, index 1 is n65, and a list
        // too short for the index gives an empty text.
        QCOMPARE(smallTableName(names, 0), QString("n64"));
        QCOMPARE(smallTableName(names, 1), QString("n65"));
        QCOMPARE(smallTableName(names.mid(0, 65), 0), QString("n64"));
        QCOMPARE(smallTableName(names.mid(0, 65), 1), QString());
        QCOMPARE(smallTableName(names.mid(0, 10), 0), QString());
        QCOMPARE(smallTableName({}, 1), QString());
    }

    // ---- module combo box and the confirmed module

    void comboItems()
    {
        const QStringList online{"4", "9", "21"};
        // The blank item " " always comes first; module numbers follow only when the second
        // argument is true, and the blank maps back to module 0.
        QCOMPARE(moduleComboItems(online, true), QStringList({" ", "4", "9", "21"}));
        QCOMPARE(moduleComboItems(online, false), QStringList({" "}));
        QCOMPARE(moduleComboItems({}, true), QStringList({" "}));
        QCOMPARE(moduleOfComboText(" "), 0);
        QCOMPARE(moduleOfComboText("21"), 21);
    }

    void confirming()
    {
        ModuleSelection s;
        QCOMPARE(s.selected(), 0);
        QCOMPARE(s.confirm(0), std::optional<int>()); // nothing confirmed yet: the blank changes nothing
        QCOMPARE(s.confirm(3), std::optional<int>(3));
        // Confirming the module already confirmed announces nothing.
        QCOMPARE(s.confirm(3), std::optional<int>());
        QCOMPARE(s.confirm(0), std::optional<int>(0));
        // The blank confirmed over a module announces 0, and selected then reports 100 rather than
        // 0.
        QCOMPARE(s.selected(), 100);
        QCOMPARE(s.confirm(0), std::optional<int>(0)); // the blank again: 0 again
        QCOMPARE(s.selected(), 100);
        // A module confirmed after the blank replaces the 100 and is reported as itself.
        QCOMPARE(s.confirm(21), std::optional<int>(21));
        QCOMPARE(s.selected(), 21);
    }

    void hidingAndShowing_data()
    {
        QTest::addColumn<int>("module");
        QTest::newRow("module 3") << 3;
        QTest::newRow("module 21") << 21;
        QTest::newRow("module 32") << 32;
    }

    // A confirmed module is withdrawn on hide and device change, announced
    // again on show.
    void hidingAndShowing()
    {
        QFETCH(int, module);
        ModuleSelection s;
        s.confirm(module);
        // Hiding announces 0 for the device but keeps the choice, so showing can announce it again
        // without clearing values.
        QCOMPARE(s.hide(true, false), std::optional<int>(0));
        QCOMPARE(s.selected(), module);
        const ModuleSelection::Shown shown = s.show(true, false);
        QCOMPARE(shown.announce, std::optional<int>(module));
        QVERIFY(!shown.clearValues);
        // A device change announces 0 once and forgets the choice; a second change, hiding and
        // showing then have nothing to announce.
        QCOMPARE(s.deviceChanged(), std::optional<int>(0));
        QCOMPARE(s.selected(), 0);
        QCOMPARE(s.deviceChanged(), std::optional<int>());
        QCOMPARE(s.hide(true, false), std::optional<int>());
        QCOMPARE(s.show(true, false).announce, std::optional<int>());
    }

    void blankConfirmed()
    {
        ModuleSelection s;
        s.confirm(3);
        s.confirm(0);
        // With the blank confirmed, hiding announces nothing, showing only asks for the values to
        // be cleared, even with false as first argument, and a device change leaves 100 in place.
        QCOMPARE(s.hide(true, false), std::optional<int>());
        const ModuleSelection::Shown shown = s.show(true, false);
        QVERIFY(shown.clearValues);
        QCOMPARE(shown.announce, std::optional<int>());
        QVERIFY(s.show(false, false).clearValues);
        QCOMPARE(s.deviceChanged(), std::optional<int>());
        QCOMPARE(s.selected(), 100);
    }

    void withoutDeviceOrModules()
    {
        ModuleSelection s;
        s.confirm(5);
        // No device selected: nothing announced, the choice kept.
        QCOMPARE(s.hide(false, false), std::optional<int>());
        QCOMPARE(s.show(false, false).announce, std::optional<int>());
        QCOMPARE(s.selected(), 5);
        // A model without modules: showing does nothing, hiding forgets.
        QCOMPARE(s.show(true, true).announce, std::optional<int>());
        QCOMPARE(s.hide(true, true), std::optional<int>());
        QCOMPARE(s.selected(), 0);
    }
};

// QTEST_GUILESS_MAIN builds a main on QCoreApplication, and the moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestStatusPageRules)
#include "tst_statuspagerules.moc"
