// The code-bit grids offscreen: the layout of the cells, the ticks and
// value a load shows, the register values collected (hidden bits kept),
// rebuilding and clearing, and the sample set's groups written through the
// register-write builder.

#include "rowformsupport.h"

#include "app/textdictionary.h"
#include "model/devicelistrole.h"
#include "pagesupport.h"
#include "settings/codebitgridwgt.h"
#include "settings/registerwritebuilder.h"

#include <QDockWidget>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableWidget>
#include <QtTest>

using namespace EXmlParser;

namespace {

// Builds a group whose items are named "<name>-<k>", one per entry of shown, all on register reg.
// An item past the end of values reads "0", so group("a", allShown(3)) gives a-0 to a-2, each with
// value "0" on register 329.
CodeGroup group(const QString& name, const QStringList& shown, const QStringList& values = {},
                const QString& reg = "329")
{
    CodeGroup g;
    g.name = name;
    for (int k = 0; k < shown.size(); ++k) {
        CodeBitInfo b;
        b.name = QString("%1-%2").arg(name).arg(k);
        b.registerIndex = reg;
        b.bitStatus = shown.at(k);
        b.registerVal = values.value(k, "0");
        g.items << b;
    }
    return g;
}

// n copies of "true", so every item of the group gets a cell.
QStringList allShown(int n) { return QStringList(QVector<QString>(n, "true").toList()); }

// Runs the form's collection and renders each changed setting as "register=value" in the order the
// form produced them, so comparing whole lists also checks order and count.
QStringList collect(CodeBitGridForm& form, const QList<CodeGroup>& groups)
{
    QList<SettingInfo> out;
    form.collectChangedItems(groups, out);
    QStringList list;
    for (const SettingInfo& s : out)
        list << s.registerIndex + "=" + s.value;
    return list;
}

// Reads the bit an item stands for from the cell's BitIndex role. It counts every item of the
// group, hidden ones included, so it can differ from the cell's position.
int bitIndex(const QTableWidgetItem* cell) { return cell->data(TableItemRole::BitIndex).toInt(); }

} // namespace

class TestCodeBitGrid : public QObject
{
    Q_OBJECT
private slots:
    // Language file 0 is installed for every test. frameOfEachGroup switches to file 1 and loads
    // dictionary 0 back at its end.
    void initTestCase() { QVERIFY(installLanguageFile(0)); }

    void cellsFillColumnsOfEight()
    {
        CustomSettingWgt form;
        QStringList hiddenFirst = allShown(9);
        hiddenFirst[0] = "false";
        // The number of columns follows the number of items, eight rows each, while cells are
        // packed by shown items only. So 9 items give 2 columns whether or not one is hidden, 17
        // give 3 and 8 give 1.
        form.buildItems({group("a", allShown(9)), group("b", hiddenFirst), group("c", allShown(17)),
                         group("d", allShown(8))});
        QCOMPARE(form.tables().size(), 4);
        QTableWidget* a = form.tables().at(0);
        QCOMPARE(a->columnCount(), 2);
        QCOMPARE(a->rowCount(), 8);
        // In "a" the ninth item lands at the top of the second column, with bit 8, and the rest of
        // that column stays empty.
        QCOMPARE(a->item(0, 1)->text(), QString("a-8"));
        QCOMPARE(bitIndex(a->item(0, 1)), 8);
        QVERIFY(!a->item(1, 1));

        QTableWidget* b = form.tables().at(1);
        QCOMPARE(b->columnCount(), 2);
        QCOMPARE(b->rowCount(), 8);
        // With item 0 hidden, "b" packs its eight shown items into the first column as bits 1 to
        // 8, leaving the second column empty though it exists.
        QCOMPARE(b->item(0, 0)->text(), QString("b-1"));
        QCOMPARE(bitIndex(b->item(0, 0)), 1);
        QCOMPARE(bitIndex(b->item(7, 0)), 8);
        QVERIFY(!b->item(0, 1));

        QCOMPARE(form.tables().at(2)->columnCount(), 3);
        QCOMPARE(form.tables().at(3)->columnCount(), 1);

        // Each cell shows its item name as text and tooltip, centred, with a check box that stays
        // unticked until a load.
        QTableWidgetItem* cell = a->item(3, 0);
        QCOMPARE(cell->toolTip(), cell->text());
        QCOMPARE(cell->textAlignment(), int(Qt::AlignCenter));
        QVERIFY(cell->flags() & Qt::ItemIsUserCheckable);
        QCOMPARE(cell->checkState(), Qt::Unchecked);
    }

    void frameOfEachGroup()
    {
        // Language file 1 supplies a dictionary that translates the first group's name; the second
        // name has no entry.
        QVERIFY(installLanguageFile(1));
        SystemCodeSettingWgt form;
        form.buildItems({group(QString::fromUtf8("系统码0"), allShown(2)), group("unknown", allShown(1))});
        // Each group gets its own dock, found by object name, holding that group's table and value
        // edit.
        const QList<QDockWidget*> docks = form.findChildren<QDockWidget*>("CommandContorl");
        QCOMPARE(docks.size(), 2);
        QCOMPARE(docks.at(0)->windowTitle(), dictText("系统码0"));
        QVERIFY(!docks.at(0)->windowTitle().isEmpty());
        QCOMPARE(docks.at(1)->windowTitle(), QString()); // not in the dictionary
        QCOMPARE(docks.at(0)->features(), QDockWidget::NoDockWidgetFeatures);
        QCOMPARE(docks.at(0)->widget()->objectName(), QString("DockContentWgt"));
        QTableWidget* t = form.tables().at(0);
        QCOMPARE(t->objectName(), QString::fromUtf8("系统码0"));
        QCOMPARE(t->minimumWidth(), 390);
        QVERIFY(t->horizontalHeader()->isHidden() && t->verticalHeader()->isHidden());
        QCOMPARE(t->editTriggers(), QAbstractItemView::NoEditTriggers);
        // Before any load the value edit shows "0"; it is read-only at a fixed 70 x 20.
        QLineEdit* value = form.valueEdits().at(0);
        QVERIFY(value->isReadOnly());
        QCOMPARE(value->text(), QString("0"));
        QCOMPARE(value->minimumSize(), QSize(70, 20));
        QCOMPARE(value->maximumSize(), QSize(70, 20));
        // Restores dictionary 0 so the later tests see the source texts.
        loadTextDictionary(0);
    }

    void hiddenBitsAreKept()
    {
        CustomSettingWgt form;
        // Item 2 is hidden, yet its register bit is set; the loaded bits are 1, 2 and 4.
        const QList<CodeGroup> groups{
            group("g", {"true", "true", "false", "true", "true"}, {"0", "1", "1", "0", "1"}, "369")};
        form.buildItems(groups);
        form.loadValues(groups);
        // The shown value sums only the shown bits: 2 + 16 = 18, leaving out the hidden bit's 4.
        QCOMPARE(form.valueEdits().at(0)->text(), QString("18"));
        QTableWidget* t = form.tables().at(0);
        // The hidden item takes no row, so row 3 holds item 4.
        QCOMPARE(t->item(0, 0)->checkState(), Qt::Unchecked);
        QCOMPARE(t->item(1, 0)->checkState(), Qt::Checked);
        QCOMPARE(t->item(3, 0)->checkState(), Qt::Checked); // item 4
        // Right after a load nothing differs from the device, so nothing is collected.
        QVERIFY(collect(form, groups).isEmpty());
        t->item(0, 0)->setCheckState(Qt::Checked);
        // The collected value adds the hidden bit back: 1 + 2 + 4 + 16 = 23.
        QCOMPARE(collect(form, groups), QStringList{"369=23"});
        // A tick does not change the shown value; unticking every cell keeps the hidden bit.
        QCOMPARE(form.valueEdits().at(0)->text(), QString("18"));
        for (int r = 0; r < t->rowCount(); ++r) {
            if (t->item(r, 0))
                t->item(r, 0)->setCheckState(Qt::Unchecked);
        }
        // Only the hidden bit 2 is left: 4.
        QCOMPARE(collect(form, groups), QStringList{"369=4"});
        // Ticked back to what was loaded: nothing (the edits forgotten, as
        // after a write, so that the load sets every cell).
        form.forgetEdits();
        form.loadValues(groups);
        QVERIFY(collect(form, groups).isEmpty());
    }

    // The device's values arrive in blocks, each a load: the operator's
    // ticks stay through them while bits the device changed show; after
    // forgetEdits (a write) the next load sets every cell.
    void loadsKeepTheOperatorsTicks()
    {
        CustomSettingWgt form;
        // Loaded bits 0 and 3 give the ticks C, U, U, C.
        QList<CodeGroup> groups{group("g", allShown(4), {"1", "0", "0", "1"}, "369")};
        form.buildItems(groups);
        form.loadValues(groups);
        QTableWidget* t = form.tables().at(0);
        // Reads the check states of the single column, top to bottom.
        auto checks = [t] {
            QList<int> states;
            for (int r = 0; r < t->rowCount(); ++r)
                states << int(t->item(r, 0)->checkState());
            return states;
        };
        QVERIFY(!form.hasEdits());
        // The operator ticks item 1 and unticks item 3, which marks the form as edited.
        t->item(1, 0)->setCheckState(Qt::Checked);
        t->item(3, 0)->setCheckState(Qt::Unchecked);
        QVERIFY(form.hasEdits());

        groups[0].items[2].registerVal = "1"; // set on the device meanwhile
        // Loaded twice to show that a repeated block changes nothing further.
        form.loadValues(groups);
        form.loadValues(groups);
        // Item 2 follows the device, while items 1 and 3 keep the operator's ticks.
        QCOMPARE(checks(), (QList<int>{Qt::Checked, Qt::Checked, Qt::Checked, Qt::Unchecked}));
        // The value edit shows the device's bits, 1 + 4 + 8 = 13, not the ticks.
        QCOMPARE(form.valueEdits().at(0)->text(), QString("13"));
        // The collected value is read from the ticks: 1 + 2 + 4 = 7.
        QCOMPARE(collect(form, groups), QStringList{"369=7"});

        form.forgetEdits();
        QVERIFY(!form.hasEdits());
        form.loadValues(groups);
        // Once the edits are forgotten, the load puts back the device's ticks, so nothing differs.
        QCOMPARE(checks(), (QList<int>{Qt::Checked, Qt::Unchecked, Qt::Checked, Qt::Checked}));
        QVERIFY(collect(form, groups).isEmpty());
    }

    void anyNonZeroValueTicks()
    {
        CustomSettingWgt form;
        // "2" counts as set and "abc" as clear, so the value is 1 + 4 = 5 from items 0 and 2. The
        // register is the default 329.
        QList<CodeGroup> groups{group("g", allShown(3), {"2", "abc", "1"})};
        form.buildItems(groups);
        form.loadValues(groups);
        QTableWidget* t = form.tables().at(0);
        QCOMPARE(t->item(0, 0)->checkState(), Qt::Checked);
        QCOMPARE(t->item(1, 0)->checkState(), Qt::Unchecked);
        QCOMPARE(form.valueEdits().at(0)->text(), QString("5"));
        QVERIFY(collect(form, groups).isEmpty());
        t->item(2, 0)->setCheckState(Qt::Unchecked);
        // Unticking item 2 leaves only bit 0: 1.
        QCOMPARE(collect(form, groups), QStringList{"329=1"});
    }

    void emptyAndMismatchedLists()
    {
        SystemCodeSettingWgt form;
        const QList<CodeGroup> two{group("a", allShown(2), {"1", "0"}, "329"),
                                   group("b", allShown(2), {"1", "1"}, "330")};
        form.buildItems(two);
        // Not loaded since the build: nothing collected.
        form.tables().at(0)->item(1, 0)->setCheckState(Qt::Checked);
        QVERIFY(collect(form, two).isEmpty());

        // A group whose name is not the next table's is skipped; more
        // groups than tables are no trouble.
        form.loadValues({group("x", allShown(1), {"1"}), two.at(0), two.at(1), group("c", allShown(1))});
        // Group "a" shows bit 0, that is 1; group "b" shows 1 + 2 = 3.
        QCOMPARE(form.valueEdits().at(0)->text(), QString("1"));
        QCOMPARE(form.valueEdits().at(1)->text(), QString("3"));
        form.tables().at(1)->item(0, 0)->setCheckState(Qt::Unchecked);
        // The group list passed here is empty and does not shape the result. Unticking b's bit 0
        // leaves 2.
        QCOMPARE(collect(form, {}), QStringList{"330=2"});

        // A group without items: a 0 x 0 table, never collected.
        form.buildItems({group("empty", {})});
        form.loadValues({group("empty", {})});
        QCOMPARE(form.tables().at(0)->rowCount(), 0);
        QCOMPARE(form.tables().at(0)->columnCount(), 0);
        // A group with no items leaves its value edit at "0".
        QCOMPARE(form.valueEdits().at(0)->text(), QString("0"));
        QVERIFY(collect(form, {group("empty", {})}).isEmpty());

        // A new build deletes the earlier docks and edits; clearGrid empties.
        QCOMPARE(form.findChildren<QDockWidget*>().size(), 1);
        QCOMPARE(form.findChildren<QLineEdit*>().size(), 1);
        form.clearGrid();
        QVERIFY(form.tables().isEmpty());
        QVERIFY(form.findChildren<QDockWidget*>().isEmpty());
        QVERIFY(form.findChildren<QLineEdit*>().isEmpty());
        // After clearGrid a load finds no table, so there is nothing to collect.
        form.loadValues(two);
        QVERIFY(collect(form, two).isEmpty());
    }

    void sampleGroupsToWrites()
    {
        // Reads the sample device table; the counts below require three system groups and two
        // custom groups in it.
        const DeviceSettingTable table = sampleSettings("ZNDSetting.xml");
        QList<CodeGroup> system = table.systemCodeGroups;
        QList<CodeGroup> custom = table.customCodeGroups;
        QCOMPARE(system.size(), 3);
        QCOMPARE(custom.size(), 2);
        // Register 335 holds 3: bit 1 belongs to the hidden item.
        system[2].items[0].registerVal = "1";
        system[2].items[1].registerVal = "1";
        SystemCodeSettingWgt systemForm;
        CustomSettingWgt customForm;
        systemForm.buildItems(system);
        systemForm.loadValues(system);
        customForm.buildItems(custom);
        customForm.loadValues(custom);
        // Item 1 is hidden, so the shown value is only bit 0: 1.
        QCOMPARE(systemForm.valueEdits().at(2)->text(), QString("1"));
        systemForm.tables().at(0)->item(3, 0)->setCheckState(Qt::Checked);
        // Unticking the only shown bit of register 335 keeps the hidden one, so 3 becomes 2.
        systemForm.tables().at(2)->item(0, 0)->setCheckState(Qt::Unchecked);
        customForm.tables().at(1)->item(1, 0)->setCheckState(Qt::Checked);
        QList<SettingInfo> out;
        // Both forms append to one list, system first, and the builder turns that list into the
        // writes compared below.
        systemForm.collectChangedItems(system, out);
        customForm.collectChangedItems(custom, out);
        const auto built = RegisterWriteBuilder().modbusWrites(out);
        // -1 means no item was refused.
        QCOMPARE(built.invalidItem, -1);
        QStringList writes;
        for (const auto& w : built.writes)
            writes << w.registerIndex + "=" + w.values.join(",");
        QCOMPARE(writes, (QStringList{"329=8", "335=2", "370=2"}));
    }
};

QTEST_MAIN(TestCodeBitGrid)
#include "tst_codebitgrid.moc"
