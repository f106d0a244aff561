// The device status page with status descriptions built in code and the
// status announcements emitted by the test.

#include "monitor/devicestatusinfowgt.h"

#include "app/textdictionary.h"
#include "pagesupport.h"
#include "statuspagesupport.h"

#include <QDockWidget>
#include <QHeaderView>
#include <QTableWidget>
#include <QToolButton>
#include <QStyle>
#include <QtTest>

using namespace StatusPageTest;

namespace {

// Two device keys that init stores with identical profiles; tests show kDevice and use kOther to
// check that status news for a device not on the page leaves it alone.
const QString kDevice = "ZND(60-1200kVA)_COM1_1";
const QString kOther = "ZND(60-1200kVA)_COM1_2";

// Language 0: every text shows as itself.
void sourceDictionary()
{
    // Cleared first, since init calls this before every test and the retranslation tests insert
    // other texts that must not carry over.
    TextDictionary.clear();
    for (const QString& text : {"整机状态", "单元状态", "正常", "告警", "故障"})
        TextDictionary.insert(text, text);
    // Names 0 to 39 for each prefix cover the largest layout used here (32 status items) and the
    // unit headers up to "模块11" for the 11-unit case.
    for (int i = 0; i < 40; ++i) {
        for (const QString& prefix : {"状态", "位", "模块"})
            TextDictionary.insert(prefix + QString::number(i), prefix + QString::number(i));
    }
}

void setStatusValues(const QString& device, const QList<int>& values)
{
    // The stored profile is read back, its first values.size() status values are overwritten by
    // position, and the whole table is published; items past the given values keep what was
    // stored, so callers pass no more values than the device has items.
    DeviceProfile profile = storedProfile(device);
    for (int i = 0; i < values.size(); ++i)
        profile.statusTable.status[i].value = values.at(i);
    AppContext::instance().setDeviceStatusWords(profile.statusTable, 0, 0, 0);
}

// Units online as given, bit b of every unit set when (b + unit) is odd.
void setUnitStates(const QString& device, const QVector<bool>& online)
{
    DeviceProfile profile = storedProfile(device);
    // Runs over the stored units, not over `online`, so every unit of the profile is written.
    for (int u = 0; u < profile.statusTable.unitStatus.size(); ++u) {
        UnitStatus& unit = profile.statusTable.unitStatus[u];
        // QVector::value returns false past the end, so a short list leaves every later unit
        // offline: {true} on 10 units brings only unit 0 online.
        unit.online = online.value(u);
        // Alternating pattern: unit 0 has bit 0 clear and bit 1 set, unit 1 the reverse;
        // unitValues rebuilds the expected cell text from the same (b + u) % 2 rule.
        for (int b = 0; b < unit.bits.size(); ++b)
            unit.bits[b].value = (b + u) % 2;
    }
    AppContext::instance().setDeviceUnitStatus(profile.statusTable, {});
}

QStringList headerLabels(const QTableWidget* table)
{
    // One label per column, empty where the column has no header item, so the bit-name column
    // compares as "".
    QStringList labels;
    for (int c = 0; c < table->columnCount(); ++c) {
        const QTableWidgetItem* item = table->horizontalHeaderItem(c);
        labels << (item ? item->text() : QString());
    }
    return labels;
}

} // namespace

class TestDeviceStatusInfoWgt : public QObject
{
    Q_OBJECT
    Selection m_selection;

    // Tests emit this bus's signals directly to make the page react as it would to newly parsed
    // status data.
    CMessageBus* bus() const { return AppContext::instance().messageBus(); }

private slots:
    void initTestCase() { initProgramResources(); }

    // Before each test both devices get 12 status items and 4 units of 3 bits, and kDevice is
    // selected, so a page reloaded on kDevice starts from this layout.
    void init()
    {
        sourceDictionary();
        storeDevice(kDevice, statusItems(12), units(4, 3));
        storeDevice(kOther, statusItems(12), units(4, 3));
        m_selection.select(kDevice);
    }

    // Clearing the selection lets the next init select kDevice afresh, even after
    // followsTheSelectedDevice moved it to kOther.
    void cleanup() { m_selection.clear(); }

    // Two dock cards, each with its title button marked expanded.
    void docks()
    {
        DeviceStatusInfoWgt page;
        QCOMPARE(page.systemTitleButton()->text(), QString("整机状态"));
        QCOMPARE(page.unitTitleButton()->text(), QString("单元状态"));
        for (QToolButton* button : {page.systemTitleButton(), page.unitTitleButton()}) {
            QCOMPARE(button->objectName(), QString("ExtendDockTitleBtn"));
            QCOMPARE(button->property("MaxBtn").toBool(), true);
        }
        QCOMPARE(page.systemDockWidget()->titleBarWidget(), page.systemTitleButton());
        QCOMPARE(page.systemDockWidget()->widget()->objectName(), QString("DockContentWgt"));
        // The page is never reloaded here, yet the system table already has 10 rows: items are
        // laid out ten to a column pair whatever the device.
        QCOMPARE(page.systemTable()->rowCount(), 10);
        QVERIFY(page.systemTable()->verticalHeader()->isHidden());
        QCOMPARE(page.systemTable()->editTriggers(), QAbstractItemView::NoEditTriggers);
    }

    void systemLayout_data()
    {
        // Columns are 2 × ceil(items / 10), at least 2: 32 items need 4 pairs (8), 25 need 3 (6),
        // 7 and 1 fit one pair, and exactly 10 still fit one pair.
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("columns");
        QTest::newRow("32 items") << 32 << 8;
        QTest::newRow("25 items") << 25 << 6;
        QTest::newRow("7 items") << 7 << 2;
        QTest::newRow("1 item") << 1 << 2;
        QTest::newRow("10 items") << 10 << 2;
    }

    // Item i at row i mod 10, name in column 2 x (i div 10), every item shown.
    void systemLayout()
    {
        QFETCH(int, items);
        QFETCH(int, columns);
        // Storing again with no units replaces the profile init stored for kDevice before the page
        // is built.
        storeDevice(kDevice, statusItems(items), {});
        DeviceStatusInfoWgt page;
        page.reloadDevice(kDevice);
        QTableWidget* table = page.systemTable();
        QCOMPARE(table->columnCount(), columns);
        QVERIFY(table->horizontalHeader()->isHidden());
        for (int i = 0; i < items; ++i) {
            // Worked case: item 25 lands in row 5, name in column 4, value in column 5.
            const int row = i % 10;
            const int column = 2 * (i / 10);
            QCOMPARE(cellText(table, row, column), QStringLiteral("状态%1").arg(i));
            QCOMPARE(table->item(row, column)->toolTip(), QStringLiteral("状态%1").arg(i));
            QCOMPARE(cellText(table, row, column + 1), QString());
            // The value cell carries its fixed background even though no state has arrived yet.
            QCOMPARE(table->item(row, column + 1)->background().color(), QColor(233, 231, 227));
        }
        // The rest of the last pair of columns stays empty.
        for (int i = items; i < columns / 2 * 10; ++i)
            QVERIFY(!table->item(i % 10, 2 * (i / 10)));
    }

    // The values of a "MainStatus" of the selected device, by the options.
    void systemValues()
    {
        DeviceStatusInfoWgt page;
        page.reloadDevice(kDevice);
        // Stored values map to text: 0 gives "正常", 1 "告警", 2 and 3 "故障", while 5 and 100 give an
        // empty cell; items 6 to 11 keep their stored values.
        setStatusValues(kDevice, {0, 3, 5, 100, 1, 2});
        emit bus()->sigStatusDataParser(kDevice, "MainStatus");
        QTableWidget* table = page.systemTable();
        QCOMPARE(cellText(table, 0, 1), QString("正常"));
        QCOMPARE(cellText(table, 1, 1), QString("故障"));
        QCOMPARE(cellText(table, 2, 1), QString());
        QCOMPARE(cellText(table, 3, 1), QString());
        QCOMPARE(cellText(table, 4, 1), QString("告警"));
        QCOMPARE(table->item(5, 1)->toolTip(), QString("故障"));
        // Item 10 is the first of the second pair, so its value sits in row 0, column 3.
        QCOMPARE(cellText(table, 0, 3), QString()); // item 10 still holds no state
    }

    // Three announcements that must not change what the page shows: one for a device that is
    // neither shown nor selected, one of an unknown kind, and one for an unknown device name.
    void otherDevicesAndKinds()
    {
        DeviceStatusInfoWgt page;
        page.reloadDevice(kDevice);
        setStatusValues(kOther, {1, 1, 1});
        emit bus()->sigStatusDataParser(kOther, "MainStatus");
        QCOMPARE(cellText(page.systemTable(), 0, 1), QString());
        QCOMPARE(page.deviceName(), kDevice);

        setStatusValues(kDevice, {1});
        emit bus()->sigStatusDataParser(kDevice, "Other");
        QCOMPARE(cellText(page.systemTable(), 0, 1), QString());
        emit bus()->sigStatusDataParser("unknown", "MainStatus");
        QCOMPARE(page.deviceName(), kDevice);
    }

    // Before the first status announcement of the run a reload lays the
    // tables out empty; after it a reload fills what the profile holds.
    void reloadFillsOnceStatusArrived()
    {
        // Values and unit states are published before the page exists and before any announcement,
        // and the first reload must still leave the value cells empty.
        setStatusValues(kDevice, {2});
        setUnitStates(kDevice, {true, true, true, true});
        DeviceStatusInfoWgt page;
        page.reloadDevice(kDevice);
        QCOMPARE(cellText(page.systemTable(), 0, 1), QString());
        QCOMPARE(cellText(page.unitTable(), 0, 1), QString());

        // An announcement, even for the other device and of the unit kind, is enough for the next
        // reload to fill from the profile: value 2 shows "故障", unit 0 bit 0 (clear) "正常", bit 1
        // (set) "故障".
        emit bus()->sigStatusDataParser(kOther, "UnitStatus");
        page.reloadDevice(kDevice);
        QCOMPARE(cellText(page.systemTable(), 0, 1), QString("故障"));
        QCOMPARE(cellText(page.unitTable(), 0, 1), QString("正常"));
        QCOMPARE(cellText(page.unitTable(), 1, 1), QString("故障"));
    }

    // The page follows the selected device: its announcements lay the page
    // out for it when it shows another one.
    void followsTheSelectedDevice()
    {
        // kOther is made visibly different, with 3 items and 2 units of 2 bits, so its unit table
        // has 3 columns against kDevice's 5.
        storeDevice(kOther, statusItems(3), units(2, 2));
        setStatusValues(kOther, {1});
        DeviceStatusInfoWgt page;
        page.reloadDevice(kDevice);
        // With kOther selected, its own MainStatus announcement moves the page to it and lays it
        // out: value 1 shows "告警".
        m_selection.select(kOther);
        emit bus()->sigStatusDataParser(kOther, "MainStatus");
        QCOMPARE(page.deviceName(), kOther);
        QCOMPARE(page.unitTable()->columnCount(), 3);
        QCOMPARE(cellText(page.systemTable(), 0, 1), QString("告警"));

        // The selection-changed signal for kDevice moves the page back and restores kDevice's 5
        // unit columns.
        emit bus()->sigSelSurvelilItemChanged(kDevice, true);
        QCOMPARE(page.deviceName(), kDevice);
        QCOMPARE(page.unitTable()->columnCount(), 5);
    }

    void unitLayout()
    {
        DeviceStatusInfoWgt page;
        page.reloadDevice(kDevice);
        QTableWidget* table = page.unitTable();
        QCOMPARE(table->columnCount(), 5);
        // Rows come from the bit count (3), columns from the bit-name column plus one per unit (1
        // + 4).
        QCOMPARE(table->rowCount(), 3);
        // Unit headers are numbered from 1, while the bit names in column 0 start at "位0".
        QCOMPARE(headerLabels(table), QStringList({"", "模块1", "模块2", "模块3", "模块4"}));
        QCOMPARE(table->horizontalHeader()->defaultSectionSize(), 79);
        QCOMPARE(table->columnWidth(0), 120);
        for (int b = 0; b < 3; ++b) {
            QCOMPARE(cellText(table, b, 0), QStringLiteral("位%1").arg(b));
            for (int c = 1; c < 5; ++c)
                QCOMPARE(cellText(table, b, c), QString());
        }

        // A device without units leaves the unit table with no rows and no columns after reload.
        storeDevice(kOther, statusItems(2), {});
        page.reloadDevice(kOther);
        QCOMPARE(table->columnCount(), 0);
        QCOMPARE(table->rowCount(), 0);
    }

    // A unit with more bits than the first one has no rows for the rest.
    void unitsOfDifferentSizes()
    {
        QList<UnitStatus> list = units(2, 2);
        // The second unit gets bits 2 and 3 of a 4-bit unit appended, so it has 4 bits against the
        // first unit's 2; rows follow the first unit.
        list[1].bits += units(1, 4).first().bits.mid(2);
        storeDevice(kDevice, statusItems(2), list);
        DeviceStatusInfoWgt page;
        page.reloadDevice(kDevice);
        setUnitStates(kDevice, {true, true});
        emit bus()->sigStatusDataParser(kDevice, "UnitStatus");
        QCOMPARE(page.unitTable()->rowCount(), 2);
        // Unit 1, bit 1: (1 + 1) % 2 is 0, so "正常".
        QCOMPARE(cellText(page.unitTable(), 1, 2), QString("正常"));
    }

    void unitValues_data()
    {
        QTest::addColumn<int>("unitCount");
        QTest::addColumn<QVector<bool>>("online");
        QTest::addColumn<QVector<bool>>("hidden");
        // Offline units 1 and 3 have their columns hidden.
        QTest::newRow("4 units, 1 and 3 online") << 4 << QVector<bool>{true, false, true, false}
                                                 << QVector<bool>{false, true, false, true};
        // Only unit 0 is online, yet no column is hidden: a device of exactly 10 units shows every
        // column.
        QTest::newRow("10 units show every column") << 10 << QVector<bool>{true}
                                                    << QVector<bool>(10, false);
        // At 11 units the rule applies again: only the online unit 1 stays shown, and the hidden
        // list has one entry per unit.
        QTest::newRow("11 units") << 11 << QVector<bool>{false, true}
                                  << (QVector<bool>{true, false} + QVector<bool>(9, true));
    }

    // Online units: "故障" for a set bit, "正常" for a clear one; offline
    // units: empty cells, column hidden unless the device has 10 units.
    void unitValues()
    {
        QFETCH(int, unitCount);
        QFETCH(QVector<bool>, online);
        QFETCH(QVector<bool>, hidden);
        storeDevice(kDevice, statusItems(2), units(unitCount, 3));
        DeviceStatusInfoWgt page;
        page.reloadDevice(kDevice);
        setUnitStates(kDevice, online);
        emit bus()->sigStatusDataParser(kDevice, "UnitStatus");
        QTableWidget* table = page.unitTable();
        for (int u = 0; u < unitCount; ++u) {
            QCOMPARE(table->isColumnHidden(u + 1), hidden.at(u));
            for (int b = 0; b < 3; ++b) {
                // Example: unit 2 online, bit 1 gives (1 + 2) % 2 = 1, so "故障"; any bit of an
                // offline unit gives an empty cell.
                const QString expected = !online.value(u) ? QString() : (b + u) % 2 ? "故障" : "正常";
                QCOMPARE(cellText(table, b, u + 1), expected);
            }
        }
        // The bit-name column is never hidden, whatever the units' states.
        QVERIFY(!table->isColumnHidden(0));

        // Back online: the column shows again.
        setUnitStates(kDevice, QVector<bool>(unitCount, true));
        emit bus()->sigStatusDataParser(kDevice, "UnitStatus");
        for (int u = 0; u < unitCount; ++u)
            QVERIFY(!table->isColumnHidden(u + 1));
    }

    // After the device-lost clearing every value cell is empty.
    void deviceLost()
    {
        DeviceStatusInfoWgt page;
        page.reloadDevice(kDevice);
        // All 12 items set to 1, which shows as "告警".
        setStatusValues(kDevice, QVector<int>(12, 1).toList());
        setUnitStates(kDevice, {true, true, true, true});
        emit bus()->sigStatusDataParser(kDevice, "MainStatus");
        emit bus()->sigStatusDataParser(kDevice, "UnitStatus");
        QCOMPARE(cellText(page.systemTable(), 0, 1), QString("告警"));

        // After the alarm state is cleared, the same two announcements must leave the value cells
        // empty.
        AppContext::instance().clearDeviceAlarmState(kDevice);
        emit bus()->sigStatusDataParser(kDevice, "MainStatus");
        emit bus()->sigStatusDataParser(kDevice, "UnitStatus");
        for (QTableWidget* table : {page.systemTable(), page.unitTable()}) {
            for (int r = 0; r < table->rowCount(); ++r) {
                // Value cells are the odd columns of the system table but every column after the
                // names in the unit table; missing items past the last status item are skipped.
                for (int c = 1; c < table->columnCount(); c += table == page.systemTable() ? 2 : 1) {
                    if (table->item(r, c))
                        QCOMPARE(table->item(r, c)->text(), QString());
                }
            }
        }
        // The cleared units count as offline, so all four unit columns are hidden.
        for (int c = 1; c <= 4; ++c)
            QVERIFY(page.unitTable()->isColumnHidden(c));
    }

    // A click on "整机状态" collapses it; "单元状态" then does nothing; a
    // second click on "整机状态" expands it again.
    void collapse()
    {
        DeviceStatusInfoWgt page;
        page.resize(800, 600);
        // isVisible only turns true for a shown widget, so the page is shown and the test waits
        // until it is exposed.
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QToolButton* system = page.systemTitleButton();
        QToolButton* unit = page.unitTitleButton();

        system->click();
        QVERIFY(!page.systemTable()->isVisible());
        QCOMPARE(system->property("MaxBtn").toBool(), false);
        // A collapsed card has MaxBtn false and a Maximum vertical policy; expanding it restores
        // Expanding.
        QCOMPARE(page.systemDockWidget()->sizePolicy().verticalPolicy(), QSizePolicy::Maximum);

        // While one card is collapsed, a click on the other is ignored, so at most one card is
        // ever collapsed.
        unit->click();
        QVERIFY(page.unitTable()->isVisible());
        QCOMPARE(unit->property("MaxBtn").toBool(), true);
        QVERIFY(!page.systemTable()->isVisible());

        system->click();
        QVERIFY(page.systemTable()->isVisible());
        QCOMPARE(system->property("MaxBtn").toBool(), true);
        QCOMPARE(page.systemDockWidget()->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);

        unit->click();
        QVERIFY(!page.unitTable()->isVisible());
        // The same rule in reverse: with the unit card collapsed, a click on the system card
        // leaves it expanded.
        system->click();
        QVERIFY(page.systemTable()->isVisible());
        unit->click();
        QVERIFY(page.unitTable()->isVisible());
    }

    void retranslation()
    {
        DeviceStatusInfoWgt page;
        page.reloadDevice(kDevice);
        // Only these entries change; the rest keep their source text, since sourceDictionary maps
        // each text to itself.
        TextDictionary.insert("整机状态", "System Status");
        TextDictionary.insert("单元状态", "Unit Status");
        TextDictionary.insert("状态0", "State 0");
        TextDictionary.insert("位2", "Bit 2");
        TextDictionary.insert("模块3", "Module 3");
        RetranslateEvent event;
        // The page must accept the retranslate event and re-read titles, item texts, tooltips, bit
        // names and unit headers from the dictionary.
        QVERIFY(QApplication::sendEvent(&page, &event));
        QCOMPARE(page.systemTitleButton()->text(), QString("System Status"));
        QCOMPARE(page.unitTitleButton()->text(), QString("Unit Status"));
        QCOMPARE(cellText(page.systemTable(), 0, 0), QString("State 0"));
        QCOMPARE(page.systemTable()->item(0, 0)->toolTip(), QString("State 0"));
        QCOMPARE(cellText(page.unitTable(), 2, 0), QString("Bit 2"));
        QCOMPARE(headerLabels(page.unitTable()), QStringList({"", "模块1", "模块2", "Module 3", "模块4"}));
    }

    // The bit names keep 120 pixels, and get more where a language's names
    // need it, so that none is cut.
    void bitNamesShownWhole()
    {
        DeviceStatusInfoWgt page;
        page.reloadDevice(kDevice);
        QTableWidget* table = page.unitTable();
        QCOMPARE(table->columnWidth(0), 120);
        const QString longName = "Inverter overload time-out, phase A";
        TextDictionary.insert("位1", longName);
        RetranslateEvent event;
        QVERIFY(QApplication::sendEvent(&page, &event));
        // The cell text loses a focus-frame margin plus one pixel on each side; with a margin of 2
        // that is 6 pixels.
        const int margins = 2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1);
        QVERIFY2(textFits(longName, table->font(), table->columnWidth(0) - margins),
                 qPrintable(QString::number(table->columnWidth(0))));
        // Restoring the short name must shrink the column back to 120, so the width follows the
        // current names rather than only growing.
        TextDictionary.insert("位1", "位1");
        QVERIFY(QApplication::sendEvent(&page, &event));
        QCOMPARE(table->columnWidth(0), 120);
    }
};

QTEST_MAIN(TestDeviceStatusInfoWgt)
#include "tst_devicestatusinfowgt.moc"
