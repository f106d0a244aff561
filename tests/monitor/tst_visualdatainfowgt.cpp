// The live data page with device profiles built here and the bus signals
// the decoders and the device list would send: its cards, the table by
// phase code and page type, live updates without a rebuild, one curve
// sample per announcement, other devices ignored, selection, deletion,
// connection and a language change.

#include "app/appcontext.h"
#include "app/messagebus.h"
#include "app/textdictionary.h"
#include "monitor/visualdatainfowgt.h"

#include "monitorsupport.h"
#include "pagesupport.h"

#include <QDockWidget>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

#include <qcustomplot.h>

#include <memory>

using namespace EXmlParser;

namespace {

// Names of the four devices set up in init: profiles are stored under these names, list rows carry
// them under role 200, and expectedValue keys its tags on them.
const QString kKv31 = "KV31(10-20kVA)_COM7_1";
const QString kKv33 = "KV33(40-200kVA)_COM7_2";
const QString kKv11 = "KV11(1-3kVA)_COM3_1";
const QString kCard = "SNMP(ZNX)_127.0.0.1";

// Group categories of the three AC sections and of the battery section; init maps each to English
// in TextDictionary, so a test that finds the English text in column 0 has seen them translated.
const QStringList kAcCategories = {"电压(V)", "电流(A)", "频率(Hz)", "功率因数"};
const QStringList kBatteryCategories = {"电池电压(V)", "电池电流(A)", "电池温度(℃)", "剩余时间(Min)"};

// Builds one section with one group per category, where group i holds itemCounts[i] items named by
// position from itemNames. itemCounts needs an entry for every category, and itemNames at least as
// many names as the largest count. For the battery, {2, 2, 1, 1} with {"+", "-"} gives groups 0
// and 1 the items "+" and "-", and groups 2 and 3 only "+".
VisualDataSection section(const QString& typeName, const QStringList& categories, const QList<int>& itemCounts,
                          const QStringList& itemNames)
{
    VisualDataSection s;
    s.typeName = typeName;
    for (int i = 0; i < categories.size(); ++i) {
        VisualDataGroup group;
        group.category = categories.at(i);
        for (int j = 0; j < itemCounts.at(i); ++j) {
            RegisterValueInfo item;
            item.typeName = itemNames.at(j);
            group.items << item;
        }
        s.groups << group;
    }
    return s;
}

// Every value text of the run record becomes "<tag>:<section><group>.<item>",
// the first value of each section a number: <base> + section number.
void setValues(DeviceRunInfo& run, const QString& tag, int base)
{
    // The order fixes the section number s: bypass 0, mains 1, output 2, battery 3. These match
    // the page types passed to showDataPage, which is why expectedValue takes the page type as its
    // section.
    QList<VisualDataSection*> sections = {&run.byPass, &run.mainRoad, &run.output, &run.battery};
    for (int s = 0; s < sections.size(); ++s) {
        QList<VisualDataGroup>& groups = sections[s]->groups;
        for (int i = 0; i < groups.size(); ++i) {
            for (int j = 0; j < groups[i].items.size(); ++j)
                groups[i].items[j].value = QStringLiteral("%1:%2%3.%4").arg(tag).arg(s).arg(i).arg(j);
        }
        // Sections without groups are skipped. Otherwise the first value of each section is
        // overwritten, so with base 230 the output section starts with "232".
        if (!groups.isEmpty() && !groups.first().items.isEmpty())
            groups.first().items.first().value = QString::number(base + s);
    }
}

// runMode carries the phase code. The tests below expect it to decide how many value columns each
// AC page shows: code 4 shows one on mains, code 2 shows one on bypass and output, and code 0
// shows three everywhere.
DeviceProfile profileOf(const QString& name, int phaseCode, const QString& tag, int base)
{
    DeviceProfile p;
    p.baseInfo.Name = name;
    DeviceRunInfo& run = p.runInfo;
    run.deviceName = name;
    run.runMode = phaseCode;
    const QStringList abc = {"A", "B", "C"};
    run.byPass = section("旁路数据", kAcCategories, {3, 3, 3, 3}, abc);
    run.mainRoad = section("主路数据", kAcCategories, {3, 3, 3, 3}, abc);
    run.output = section("输出数据", kAcCategories, {3, 3, 3, 3}, abc);
    run.battery = section("电池数据", kBatteryCategories, {2, 2, 1, 1}, {"+", "-"});
    setValues(run, tag, base);
    return p;
}

QStringList headerLabels(const QTableWidget* table)
{
    QStringList labels;
    for (int c = 0; c < table->columnCount(); ++c) {
        const QTableWidgetItem* item = table->horizontalHeaderItem(c);
        labels << (item ? item->text() : QStringLiteral("<none>"));
    }
    return labels;
}

// What setValues put into a cell of a device's section, as profileOf left it.
QString expectedValue(const QString& device, int section, int group, int item)
{
    // Must mirror the tag and base of each addDevice call in init, and holds only until announce
    // rewrites a profile. For kKv33, section 1 gives "221" at group 0 item 0 and "kv33:12.2" at
    // group 2 item 2. An unknown device gets an empty tag and base 0.
    const QMap<QString, QPair<QString, int>> tags = {
        {kKv31, {"kv31", 230}}, {kKv33, {"kv33", 220}}, {kKv11, {"kv11", 210}}, {kCard, {"card", 200}}};
    if (group == 0 && item == 0)
        return QString::number(tags.value(device).second + section);
    return QStringLiteral("%1:%2%3.%4").arg(tags.value(device).first).arg(section).arg(group).arg(item);
}

int samples(const VisualDataInfoWgt& page)
{
    return curveSamples(page.curve());
}

double lastSample(const VisualDataInfoWgt& page)
{
    return lastCurveSample(page.curve());
}

QCPRange valueAxis(const VisualDataInfoWgt& page)
{
    // The value range of the curve's plot, where the page shows 0 to 350 for AC pages and 0 to 600
    // for battery.
    return page.curve()->plot()->yAxis->range();
}

} // namespace

// Drives a fresh VisualDataInfoWgt each test through AppContext's device store and selection,
// m_list rows and the bus signals.
class TestVisualDataInfoWgt : public QObject
{
    Q_OBJECT
    QListWidget m_list; // stands in for the device list: its rows are the selectable devices
    // Created anew in init after the devices exist and one is selected; reset first in cleanup.
    std::unique_ptr<VisualDataInfoWgt> m_page;
    // Created once for the whole run; its connect and delete actions are triggered as the device
    // list would.
    std::unique_ptr<DeviceActions> m_actions;

    CMessageBus* bus() const { return AppContext::instance().messageBus(); }

    // Stores the profile, then adds a list row whose role 200 holds the name. select and
    // deleteDevice match on that role, not on the row text.
    void addDevice(const QString& name, int phaseCode, const QString& tag, int base)
    {
        AppContext::instance().setDeviceProfile(name, profileOf(name, phaseCode, tag, base));
        auto* item = new QListWidgetItem(name, &m_list);
        item->setData(200, name);
    }
    // A name without a row leaves the current item as it was.
    void select(const QString& name)
    {
        for (int row = 0; row < m_list.count(); ++row) {
            if (m_list.item(row)->data(200).toString() == name)
                AppContext::instance().setCurrentItem(m_list.item(row));
        }
    }
    // What a decoder does: new values stored, then announced.
    void announce(const QString& name, const QString& tag, int base, int phaseCode = -1)
    {
        // Reads back the stored profile so only values, and optionally the phase code, change. A
        // failed lookup ends only this helper, not the calling test.
        DeviceProfile p;
        QVERIFY(AppContext::instance().getDeviceProfile(name, p));
        setValues(p.runInfo, tag, base);
        if (phaseCode >= 0)
            p.runInfo.runMode = phaseCode;
        // Stored before emitting: the registers sent are all zero, so the new values the tests see
        // must come from the run info stored here.
        AppContext::instance().setDeviceRunInfo(p.runInfo);
        QVector<uint16> registers(80, 0);
        emit bus()->sigVisualDataParser(name, registers);
    }
    // What the device list does on a deletion before the page hears of it.
    void deleteDevice(const QString& name, const QString& nextSelected)
    {
        // Device gone from the store and the list, and the selection moved, before the delete
        // action fires. The page therefore finds the next device, or none, already current.
        AppContext::instance().removeDevice(name);
        for (int row = 0; row < m_list.count(); ++row) {
            if (m_list.item(row)->data(200).toString() == name)
                delete m_list.takeItem(row);
        }
        // An empty nextSelected means no device is left to select, as in the last-device case.
        if (nextSelected.isEmpty())
            AppContext::instance().clearCurrentItem();
        else
            select(nextSelected);
        m_actions->deleteDevice->trigger();
    }

private slots:
    void initTestCase()
    {
        initProgramResources();
        m_actions = std::make_unique<DeviceActions>(this);
    }

    void init()
    {
        // Cleared and refilled each test because retranslationRebuilds overwrites entries. "A" has
        // an entry so the header checks can show that item names are not translated.
        TextDictionary.clear();
        const QList<QPair<QString, QString>> english = {
            {"旁路数据", "Bypass Data"},   {"主路数据", "Mains Data"},      {"输出数据", "Output Data"},
            {"电池数据", "Battery Data"},  {"电压(V)", "Voltage(V)"},      {"电流(A)", "Current(A)"},
            {"频率(Hz)", "Frequency(Hz)"}, {"功率因数", "Power factor"},   {"电池电压(V)", "Battery voltage(V)"},
            {"电池电流(A)", "Battery current(A)"}, {"电池温度(℃)", "Battery temperature(℃)"},
            {"剩余时间(Min)", "Time left(Min)"},   {"A", "Phase A"}};
        for (const auto& pair : english)
            TextDictionary.insert(pair.first, pair.second);

        // Phase codes 4, 2, 0, 0 and bases 230, 220, 210, 200; expectedValue repeats the tags and
        // bases.
        addDevice(kKv31, 4, "kv31", 230);
        addDevice(kKv33, 2, "kv33", 220);
        addDevice(kKv11, 0, "kv11", 210);
        addDevice(kCard, 0, "card", 200);
        // Selected before the page exists, yet the page shows nothing until told of a device.
        select(kKv31);
        m_page = std::make_unique<VisualDataInfoWgt>();
    }

    void cleanup()
    {
        // The page goes first so that clearing the selection and removing devices reach no live
        // page.
        m_page.reset();
        AppContext::instance().clearCurrentItem();
        m_list.clear();
        for (const QString& name : {kKv31, kKv33, kKv11, kCard})
            AppContext::instance().removeDevice(name);
    }

    void cardsBeforeAnyPage()
    {
        const auto docks = m_page->findChildren<QDockWidget*>(QString(), Qt::FindDirectChildrenOnly);
        QCOMPARE(docks.size(), 2);
        // The order of the two docks is not relied on; each is identified by which of the page's
        // widgets it contains.
        QDockWidget* tableDock = docks.at(0)->widget()->isAncestorOf(m_page->table()) ? docks.at(0) : docks.at(1);
        QDockWidget* curveDock = tableDock == docks.at(0) ? docks.at(1) : docks.at(0);
        QVERIFY(curveDock->widget()->isAncestorOf(m_page->curve()));
        QCOMPARE(tableDock->titleBarWidget(), m_page->tableTitleBtn());
        QCOMPARE(curveDock->titleBarWidget(), m_page->curveTitleBtn());
        QCOMPARE(tableDock->minimumSize(), QSize(200, 100));
        QCOMPARE(curveDock->minimumHeight(), 100);
        for (QDockWidget* dock : docks) {
            QCOMPARE(dock->features(), QDockWidget::NoDockWidgetFeatures);
            QVERIFY(qobject_cast<QGraphicsDropShadowEffect*>(dock->graphicsEffect()));
            QCOMPARE(dock->widget()->objectName(), QStringLiteral("DockContentWgt"));
        }
        // Only the table title carries this property; the curve title has none.
        QCOMPARE(m_page->tableTitleBtn()->property("ByPassTitleBtnMax"), QVariant(true));
        QVERIFY(!m_page->curveTitleBtn()->property("ByPassTitleBtnMax").isValid());
        QVERIFY(!m_page->tableTitleBtn()->icon().isNull());
        QVERIFY(!m_page->curveTitleBtn()->icon().isNull());

        auto* grid = qobject_cast<QGridLayout*>(m_page->layout());
        QVERIFY(grid);
        QCOMPARE(grid->contentsMargins(), QMargins(10, 25, 20, 0));
        QVERIFY(grid->itemAtPosition(0, 0)->layout());
        // A spacer fills the row under the docks' layout.
        QVERIFY(grid->itemAtPosition(1, 0)->spacerItem());

        // Nothing shown yet.
        QVERIFY(m_page->tableTitleBtn()->text().isEmpty());
        QVERIFY(m_page->curveTitleBtn()->text().isEmpty());
        QCOMPARE(m_page->table()->rowCount(), 0);
        QCOMPARE(m_page->pageType(), 0);
        QVERIFY(m_page->deviceName().isEmpty());

        // Live data of the selected device before the page was told of it.
        announce(kKv31, "x", 1);
        // The announcement matches the selected device, but the page has no device name yet, so
        // neither table nor curve changes.
        QCOMPARE(m_page->table()->rowCount(), 0);
        QCOMPARE(samples(*m_page), 0);
    }

    void tableByPhaseCode_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("title");
        // Includes column 0, the category column.
        QTest::addColumn<int>("columns");
        QTest::addColumn<bool>("headerShown");
        QTest::addColumn<QStringList>("labels"); // of the shown columns
        // Upper end of the value axis after showing the page.
        QTest::addColumn<int>("axisMax");

        // The leading "" heads the category column.
        const QStringList abc = {"", "A", "B", "C"};
        // Phase code 4.
        QTest::newRow("4 bypass") << kKv31 << 0 << "Bypass Data" << 4 << true << abc << 350;
        // Phase code 4 shows mains with a single value column and a hidden header.
        QTest::newRow("4 mains") << kKv31 << 1 << "Mains Data" << 2 << false << QStringList{"", "A"} << 350;
        QTest::newRow("4 output") << kKv31 << 2 << "Output Data" << 4 << true << abc << 350;
        QTest::newRow("4 battery") << kKv31 << 3 << "Battery Data" << 3 << true << QStringList{"", "+", "-"} << 600;
        // Phase code 2.
        QTest::newRow("2 bypass") << kKv33 << 0 << "Bypass Data" << 2 << false << QStringList{"", "A"} << 350;
        QTest::newRow("2 mains") << kKv33 << 1 << "Mains Data" << 4 << true << abc << 350;
        QTest::newRow("2 battery") << kKv33 << 3 << "Battery Data" << 3 << true << QStringList{"", "+", "-"} << 600;
        // Phase code 0: three value columns on every AC page.
        QTest::newRow("0 mains") << kKv11 << 1 << "Mains Data" << 4 << true << abc << 350;
    }
    void tableByPhaseCode()
    {
        QFETCH(QString, device);
        QFETCH(int, type);
        QFETCH(int, columns);
        QFETCH(QStringList, labels);
        // Selected first, as the device list would, before the page is told to show it.
        select(device);
        m_page->showDataPage(device, type);

        QCOMPARE(m_page->deviceName(), device);
        QCOMPARE(m_page->pageType(), type);
        QTEST(m_page->tableTitleBtn()->text(), "title");
        QTEST(m_page->curveTitleBtn()->text(), "title");
        QTableWidget* table = m_page->table();
        QCOMPARE(table->rowCount(), 4);
        QCOMPARE(table->columnCount(), columns);
        QTEST(!table->horizontalHeader()->isHidden(), "headerShown");
        // Only the shown columns' labels are compared, taken from the start of the header.
        QCOMPARE(headerLabels(table).mid(0, labels.size()), labels); // item names untranslated
        QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectRows);

        const QStringList categories = type == 3 ? kBatteryCategories : kAcCategories;
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(cellText(table, i, 0), TextDictionary.value(categories.at(i)));
            QCOMPARE(table->item(i, 0)->toolTip(), TextDictionary.value(categories.at(i)));
            QCOMPARE(table->item(i, 0)->textAlignment(), int(Qt::AlignCenter));
        }
        // Value cells: each group's values, as many as the columns allow.
        const QList<int> groupSizes = type == 3 ? QList<int>{2, 2, 1, 1} : QList<int>{3, 3, 3, 3};
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < columns - 1; ++j) {
                const QString expected = j < groupSizes.at(i) ? expectedValue(device, type, i, j) : "<none>";
                QCOMPARE(cellText(table, i, j + 1), expected);
            }
        }
        // No cell exists beyond the last column.
        QVERIFY(!table->item(0, columns));
        QCOMPARE(samples(*m_page), 2); // the first sample starts the line from 0
        // The first value of the shown section, base plus page type, for example 221 for kKv33
        // mains.
        QCOMPARE(lastSample(*m_page), expectedValue(device, type, 0, 0).toDouble());
        QFETCH(int, axisMax);
        QCOMPARE(valueAxis(*m_page), QCPRange(0, axisMax));
    }

    void announcementUpdatesCellsOnly()
    {
        select(kKv33);
        m_page->showDataPage(kKv33, 1); // phase code 2: three value columns
        QTableWidget* table = m_page->table();
        // Kept so the test can check the same item object is updated in place, not rebuilt.
        QTableWidgetItem* cell = table->item(2, 3);
        QVERIFY(cell);
        const int before = samples(*m_page);

        // A new phase code comes with the data: the layout stays the one built.
        announce(kKv33, "new", 300, 3);
        QCOMPARE(table->item(2, 3), cell);
        QCOMPARE(cell->text(), QStringLiteral("new:12.2"));
        // The phase code announced with the data leaves the built column count and header as they
        // were.
        QCOMPARE(table->columnCount(), 4);
        QVERIFY(!table->horizontalHeader()->isHidden());
        QCOMPARE(cellText(table, 0, 1), QStringLiteral("301"));
        QCOMPARE(samples(*m_page), before + 1);
        QCOMPARE(lastSample(*m_page), 301.0);

        announce(kKv33, "again", 400);
        // Each announcement adds exactly one curve sample.
        QCOMPARE(samples(*m_page), before + 2);
        QCOMPARE(lastSample(*m_page), 401.0);
        QCOMPARE(cell->text(), QStringLiteral("again:12.2"));
    }

    void otherDevicesChangeNothing_data()
    {
        QTest::addColumn<QString>("announced");
        QTest::addColumn<QString>("selected");
        QTest::newRow("serial device") << kKv11 << kKv31;
        QTest::newRow("card device") << kCard << kKv31;
        QTest::newRow("selected, not shown") << kKv11 << kKv11;
        QTest::newRow("shown, not selected") << kKv31 << kCard;
        QTest::newRow("unknown device") << "KV31(10-20kVA)_COM9_9" << kKv31;
    }
    void otherDevicesChangeNothing()
    {
        QFETCH(QString, announced);
        QFETCH(QString, selected);
        m_page->showDataPage(kKv31, 0);
        const QStringList cells = {cellText(m_page->table(), 0, 1), cellText(m_page->table(), 3, 3)};
        const int before = samples(*m_page);
        // Changed after showDataPage, so in "shown, not selected" the page still shows kKv31 while
        // another device is current.
        select(selected);
        DeviceProfile known;
        // An unknown device has no profile to update, so the signal goes out directly with no
        // registers.
        if (AppContext::instance().getDeviceProfile(announced, known)) {
            announce(announced, "other", 100);
        } else {
            QVector<uint16> registers;
            emit bus()->sigVisualDataParser(announced, registers);
        }
        QCOMPARE(QStringList({cellText(m_page->table(), 0, 1), cellText(m_page->table(), 3, 3)}), cells);
        QCOMPARE(samples(*m_page), before);
        QCOMPARE(m_page->deviceName(), kKv31);
    }

    void selectionShowsTheDeviceOnANewLine()
    {
        m_page->showDataPage(kKv31, 2);
        announce(kKv31, "a", 240);
        announce(kKv31, "b", 250);
        // Two samples from showing the page, then one per announcement.
        QCOMPARE(samples(*m_page), 4);

        select(kKv33);
        // The page type of 2 is kept while the device changes; kKv33's output starts with 220 + 2
        // = 222.
        emit bus()->sigSelSurvelilItemChanged(kKv33, true);
        QCOMPARE(m_page->deviceName(), kKv33);
        QCOMPARE(m_page->pageType(), 2);
        QCOMPARE(m_page->table()->columnCount(), 2); // phase code 2: one value column on the output page
        QCOMPARE(cellText(m_page->table(), 0, 1), QStringLiteral("222"));
        // The line starts again: a 0 sample and the new device's value.
        QCOMPARE(samples(*m_page), 2);
        QCOMPARE(lastSample(*m_page), 222.0);

        // The same device again continues its line.
        emit bus()->sigSelSurvelilItemChanged(kKv33, true);
        QCOMPARE(samples(*m_page), 3);

        // A device missing from the map changes nothing.
        emit bus()->sigSelSurvelilItemChanged("KV31(10-20kVA)_COM9_9", true);
        QCOMPARE(m_page->deviceName(), kKv33);
        QCOMPARE(samples(*m_page), 3);
    }

    void retranslationRebuilds()
    {
        m_page->showDataPage(kKv31, 0);
        QCOMPARE(cellText(m_page->table(), 1, 0), QStringLiteral("Current(A)"));
        const int before = samples(*m_page);

        // New texts after the page is built; only the retranslate event brings them in.
        TextDictionary.insert("电流(A)", "Strom(A)");
        TextDictionary.insert("旁路数据", "Bypass");
        TextDictionary.insert("A", "Phase A again");
        RetranslateEvent event;
        QVERIFY(QCoreApplication::sendEvent(m_page.get(), &event));
        QCOMPARE(m_page->deviceName(), kKv31);
        QCOMPARE(m_page->pageType(), 0);
        QCOMPARE(cellText(m_page->table(), 1, 0), QStringLiteral("Strom(A)"));
        QCOMPARE(m_page->table()->item(1, 0)->toolTip(), QStringLiteral("Strom(A)"));
        // Header labels stay the raw item names even though "A" now has an entry.
        QCOMPARE(headerLabels(m_page->table()), QStringList({"", "A", "B", "C"}));
        QCOMPARE(m_page->tableTitleBtn()->text(), QStringLiteral("Bypass"));
        QCOMPARE(cellText(m_page->table(), 0, 1), QStringLiteral("230"));
        // The rebuild adds one curve sample.
        QCOMPARE(samples(*m_page), before + 1);
    }

    void unknownTypeStoresTheNameOnly()
    {
        m_page->showDataPage(kKv31, 1);
        QTableWidgetItem* cell = m_page->table()->item(0, 1);
        const int before = samples(*m_page);

        // Type 7 is none of the four pages: only the name is stored. The table, still kv31's mains
        // with "231" in two columns, is neither rebuilt nor sampled.
        m_page->showDataPage(kKv33, 7);
        QCOMPARE(m_page->deviceName(), kKv33);
        QCOMPARE(m_page->pageType(), 1);
        QCOMPARE(m_page->tableTitleBtn()->text(), QStringLiteral("Mains Data"));
        QCOMPARE(m_page->table()->item(0, 1), cell);
        QCOMPARE(cell->text(), QStringLiteral("231"));
        QCOMPARE(m_page->table()->columnCount(), 2);
        QCOMPARE(samples(*m_page), before);

        // A name missing from the device map changes nothing at all.
        m_page->showDataPage("KV31(10-20kVA)_COM9_9", 0);
        QCOMPARE(m_page->deviceName(), kKv33);
        QCOMPARE(m_page->pageType(), 1);
    }

    void sectionWithoutGroups()
    {
        m_page->showDataPage(kKv31, 0);
        const int before = samples(*m_page);
        DeviceProfile p;
        QVERIFY(AppContext::instance().getDeviceProfile(kKv33, p));
        // Output without groups and phase code 0, so the page sizes the table but has no values to
        // fill.
        p.runInfo.output.groups.clear();
        p.runInfo.runMode = 0;
        AppContext::instance().setDeviceRunInfo(p.runInfo);

        m_page->showDataPage(kKv33, 2);
        // Four rows and columns are still made, with no items and no curve sample.
        QCOMPARE(m_page->table()->rowCount(), 4);
        QCOMPARE(m_page->table()->columnCount(), 4);
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < 4; ++column)
                QVERIFY(!m_page->table()->item(row, column));
        }
        QCOMPARE(samples(*m_page), before);
    }

    void deletionShowsTheNextDevice()
    {
        m_page->showDataPage(kKv31, 0);
        announce(kKv31, "a", 240);
        // kKv31 is shown and deleted with kKv33 selected next, so the page moves to kKv33 on the
        // same page type.
        deleteDevice(kKv31, kKv33);
        QCOMPARE(m_page->deviceName(), kKv33);
        QCOMPARE(m_page->pageType(), 0);
        QCOMPARE(cellText(m_page->table(), 0, 1), QStringLiteral("220")); // never blanked
        // Section 0 group 3 item 0 of kKv33 as init left it.
        QCOMPARE(cellText(m_page->table(), 3, 1), QStringLiteral("kv33:03.0"));
        QCOMPARE(samples(*m_page), 2); // a new line for the new device
        QCOMPARE(lastSample(*m_page), 220.0);

        // Its live data go on filling the page.
        announce(kKv33, "b", 500);
        QCOMPARE(cellText(m_page->table(), 0, 1), QStringLiteral("500"));
        QCOMPARE(samples(*m_page), 3);

        // Deleting another device than the shown one leaves the page alone.
        deleteDevice(kKv11, kKv33);
        QCOMPARE(cellText(m_page->table(), 0, 1), QStringLiteral("500"));
        QCOMPARE(samples(*m_page), 3);
    }

    void deletionOfTheLastDevice_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<int>("type");
        // Value columns whose filled cells should be empty after the last deletion; every other
        // cell keeps its text.
        QTest::addColumn<QList<int>>("cleared");
        QTest::addColumn<int>("axisMax");
        QTest::newRow("KV11 bypass") << kKv11 << 0 << QList<int>{1} << 350;
        QTest::newRow("KV11 battery") << kKv11 << 3 << QList<int>{1} << 600;
        QTest::newRow("KV31 output") << kKv31 << 2 << QList<int>{1, 2, 3} << 350;
    }
    void deletionOfTheLastDevice()
    {
        QFETCH(QString, device);
        QFETCH(int, type);
        QFETCH(QList<int>, cleared);
        select(device);
        m_page->showDataPage(device, type);
        // Base 240 makes the values differ from those init stored.
        announce(device, "v", 240);
        QTableWidget* table = m_page->table();
        const int rows = table->rowCount();
        const int columns = table->columnCount();
        QMap<QPair<int, int>, QString> before;
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c)
                before[{r, c}] = cellText(table, r, c);
        }
        // The others go first with the shown device kept selected, then that device with nothing
        // left to select.
        for (const QString& other : {kKv31, kKv33, kKv11, kCard}) {
            if (other != device)
                deleteDevice(other, device);
        }
        deleteDevice(device, QString());

        QCOMPARE(table->rowCount(), rows);
        QCOMPARE(table->columnCount(), columns);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                const QString was = before.value({r, c});
                // Cells that were absent stay absent rather than becoming empty.
                if (cleared.contains(c) && was != "<none>")
                    QCOMPARE(cellText(table, r, c), QString());
                else
                    QCOMPARE(cellText(table, r, c), was);
            }
        }
        // An empty curve on the page's value range.
        QCOMPARE(samples(*m_page), 1);
        // The single remaining sample sits at key 0.
        QCOMPARE(m_page->curve()->plot()->graph(0)->data()->constBegin()->key, 0.0);
        QFETCH(int, axisMax);
        QCOMPARE(valueAxis(*m_page), QCPRange(0, axisMax));
        // The curve's first-sample flag is set again.
        QVERIFY(m_page->curve()->firstSample());
    }

    void connectingRestartsTheCurve()
    {
        m_page->showDataPage(kKv31, 0);
        announce(kKv31, "a", 240);
        // Two samples from showing the page plus one from the announcement.
        QCOMPARE(samples(*m_page), 3);
        // The connect action resets the curve to one sample; the next announcement continues from
        // there.
        m_actions->connectDevice->trigger();
        QCOMPARE(samples(*m_page), 1);
        announce(kKv31, "b", 250);
        QCOMPARE(samples(*m_page), 2);
        // Base 250 on section 0 gives 250.
        QCOMPARE(lastSample(*m_page), 250.0);

        // Either argument leaves one sample after reset.
        m_page->resetCurve(true);
        QCOMPARE(samples(*m_page), 1);
        m_page->resetCurve(false);
        QCOMPARE(samples(*m_page), 1);
    }

    void commandsGoToTheBus()
    {
        QSignalSpy spy(bus(), &CMessageBus::sigSendCommandContorl);
        // The page's command signal is forwarded to the bus signal of the same name; the check
        // covers the first two arguments only.
        emit m_page->sigSendCommandContorl(kKv11, 392, 3);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), kKv11);
        QCOMPARE(spy.at(0).at(1).toInt(), 392);
    }
};

QTEST_MAIN(TestVisualDataInfoWgt)
#include "tst_visualdatainfowgt.moc"
