// The module data page with profiles built in code, status and module
// announcements emitted by the test and a recording of the module choices
// it announces. Runs once per edition.

#include "monitor/moduintdata.h"

#include "app/textdictionary.h"
#include "configsupport.h"
#include "pagesupport.h"
#include "statuspagesupport.h"

#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QXmlStreamReader>
#include <QtTest>

using namespace StatusPageTest;

namespace {

// Seven keys, each stored by init with the same 66-name modular profile, so each layout the tests
// see comes from the model part of the key: ZND and ZNX get the modular table, KVC11 the two-row
// table, KV31 no table, and Auto leaves the page as it was.
const QString kZnd = "ZND(60-1200kVA)_COM1_1";
const QString kZnx = "ZNX/ZEX(10-600kVA)_COM1_2";
const QString kKvc11 = "KVC11/KPC11(1-3kVA)_COM1_3";
const QString kKv31 = "KV31(10-20kVA)_COM1_4";
const QString kAuto = "Auto_COM1_5";
// The tests lay out these card keys only in the card edition; in the serial edition cardModels
// expects the page to stay as it was.
const QString kCardZnd = "SNMP(ZND)_127.0.0.1";
const QString kCardKv11 = "SNMP(KV11)_127.0.0.2";

// Each text the page looks up maps to itself, so cells show the source names. Clearing first drops
// what namesShownWhole and retranslation inserted. The 80 numbered entries cover every name index
// the tests read back, 数据0 to 数据65.
void sourceDictionary()
{
    TextDictionary.clear();
    for (const QString& text : {"单元数据", "在线模块号:", "确定", "创建设备"})
        TextDictionary.insert(text, text);
    for (int i = 0; i < 80; ++i)
        TextDictionary.insert(QStringLiteral("数据%1").arg(i), QStringLiteral("数据%1").arg(i));
}

// Writes the module list under the status table of the device's stored profile. The page only
// picks it up on a "UnitStatus" status announcement or a selection change, as moduleCombo and
// confirm show.
void setOnlineModules(const QString& device, const QStringList& modules)
{
    DeviceProfile profile = storedProfile(device);
    AppContext::instance().setDeviceUnitStatus(profile.statusTable, modules);
}

// Keeps the order valueCells gives. Index 0 is the first value of block 1, and the tests address
// values by this index.
QStringList valueTexts(const ModUintData& page)
{
    QStringList texts;
    for (const QTableWidgetItem* cell : page.valueCells())
        texts << cell->text();
    return texts;
}

// The unit data names of the sample modular description, in order.
QList<UnitData> sampleModularNames()
{
    // Reads the description from the source tree, not the built copy. If the file does not open,
    // the list is empty and namesShownWhole fails its count of 66.
    QFile file(QStringLiteral(UPS_SOURCE_ROOT) + "/resources/config/DeviceInfoMgr/DeviceStatusInfo/ModularStatus.xml");
    QList<UnitData> names;
    if (!file.open(QIODevice::ReadOnly))
        return names;
    // Collects every UnitData start element in document order, whatever its nesting. Only modname
    // and modregisterIndex are kept.
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("UnitData")) {
            UnitData name;
            name.modname = xml.attributes().value("modname").toString();
            name.modregisterIndex = xml.attributes().value("modregisterIndex").toString();
            names << name;
        }
    }
    return names;
}

// prefix0 to prefix(count-1), so each cell can be traced back to the index it came from; a count
// of 0 gives an empty list.
QStringList numbered(int count, const QString& prefix)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << prefix + QString::number(i);
    return list;
}

} // namespace

// Drives the module data page through message bus signals and the selection helper, and checks the
// module announcements recorded in m_announced.
class TestModUintData : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // The device treated as selected; the page ignores values of other devices. cleanup clears it,
    // so each test starts with no device selected, which otherDevices relies on.
    Selection m_selection;
    // Created once and drained in init, so each test sees only its own announcements. take returns
    // and clears, list only reads.
    std::unique_ptr<ModuleAnnouncements> m_announced;

    CMessageBus* bus() const { return AppContext::instance().messageBus(); }
    // Edition 2 is the only one in which cardModels expects the card keys to be laid out.
    static bool card() { return testEdition() == 2; }

    // Selects the device, confirms the module and forgets what was announced.
    void confirm(ModUintData& page, const QString& device, const QStringList& online, const QString& module)
    {
        // Order matters: select, store the online list, then signal the selection change so the
        // page reloads for the device and fills its combo from that list. Only then can the module
        // text be chosen and confirmed.
        m_selection.select(device);
        setOnlineModules(device, online);
        emit bus()->sigSelSurvelilItemChanged(device, true);
        page.moduleCombo()->setCurrentText(module);
        page.okButton()->click();
        // Exactly one announcement, device and module number, is expected. take empties the record
        // so later checks start clean.
        QCOMPARE(m_announced->take(), (Announced{{device, module.toInt()}}));
    }

private slots:
    void initTestCase()
    {
        // Resources first, then a settings folder for this edition. The comparison proves the
        // connection protocol read back really is the tested edition.
        initProgramResources();
        useSettingsFolder(m_dir.path(), testEdition());
        QCOMPARE(getConnProtocol(), testEdition());
        m_announced = std::make_unique<ModuleAnnouncements>();
    }

    void init()
    {
        // Every key gets three status items, units(4, 2) and 66 names, so differences between keys
        // come from the model alone. withoutUnitData relies on this for KV31.
        sourceDictionary();
        for (const QString& device : {kZnd, kZnx, kKvc11, kKv31, kAuto, kCardZnd, kCardKv11})
            storeDevice(device, statusItems(3), units(4, 2), unitDataNames(66));
        // Drops anything announced while storing, or left from a previous test.
        m_announced->take();
    }

    void cleanup() { m_selection.clear(); }

    void pageParts()
    {
        // A page that was never given a device: 14 empty rows, and a one-row selector of label,
        // combo and OK button.
        ModUintData page;
        QCOMPARE(page.titleButton()->text(), QString("单元数据"));
        QCOMPARE(page.titleButton()->objectName(), QString("ExtendDockTitleBtn"));
        QCOMPARE(page.unitTable()->rowCount(), 14);
        QCOMPARE(page.unitTable()->minimumHeight(), 100);
        QCOMPARE(page.selectorPanel()->maximumHeight(), 80);
        QTableWidget* selector = page.selectorTable();
        QCOMPARE(selector->rowCount(), 1);
        QCOMPARE(selector->columnCount(), 3);
        QCOMPARE(selector->item(0, 0)->text(), QString("在线模块号:"));
        QCOMPARE(selector->cellWidget(0, 1), page.moduleCombo());
        QCOMPARE(selector->cellWidget(0, 2), page.okButton());
        QCOMPARE(page.okButton()->text(), QString("确定"));
        QCOMPARE(selector->columnWidth(0), 270);
        QVERIFY(selector->horizontalHeader()->isHidden());
    }

    // 66 names: 64 name and value pairs in 14 rows and 10 columns.
    void modularLayout()
    {
        // Worked layout: 66 names minus the last two leaves 64 pairs. At 14 rows per pair, 5 pairs
        // are needed, giving 10 columns. Name 14 starts the second pair at (0, 2). Name 63 is 4*14
        // + 7, at (7, 8). The last pair holds 8, so (8, 8) has no item.
        ModUintData page;
        page.reloadDevice(kZnd);
        QTableWidget* table = page.unitTable();
        QCOMPARE(table->rowCount(), 14);
        QCOMPARE(table->columnCount(), 10);
        QCOMPARE(page.valueCells().size(), 64);
        QVERIFY(page.selectorPanel()->isVisibleTo(&page));
        QCOMPARE(cellText(table, 0, 0), QString("数据0"));
        QCOMPARE(cellText(table, 13, 0), QString("数据13"));
        QCOMPARE(cellText(table, 0, 2), QString("数据14"));
        QCOMPARE(cellText(table, 7, 8), QString("数据63"));
        QCOMPARE(table->item(7, 8)->toolTip(), QString("数据63"));
        QCOMPARE(table->item(7, 9), page.valueCells().at(63));
        // Value cells carry a grey background, and their text stays empty until module data
        // arrives.
        QCOMPARE(table->item(7, 9)->background().color(), QColor(233, 231, 227));
        QVERIFY(!table->item(8, 8));
        for (const QString& text : valueTexts(page))
            QCOMPARE(text, QString());
    }

    // Block 1 from cell 0 ("-" for the negative quantities), block 2 from
    // cell 52 and the joined versions in 62 and 63.
    void modularValues()
    {
        // Block 1 entries 0 to 51 fill cells 0 to 51. Block 2 entries 0 to 9 fill 52 to 61,
        // entries 11 to 13 joined with dots fill 62, and 15 to 17 fill 63. Cell 15 gets a minus
        // sign while its neighbour 14 does not.
        ModUintData page;
        m_selection.select(kZnd);
        page.reloadDevice(kZnd);
        QStringList block1 = numbered(52, "a");
        block1[15] = "3.5";
        QStringList block2 = numbered(18, "b");
        block2[15] = "7";
        block2[16] = "0";
        block2[17] = "2";
        // Both blocks are stored for the device; sigModuleDataParser makes the page read them, and
        // only because kZnd is selected.
        AppContext::instance().setDeviceModuleList(kZnd, block1);
        AppContext::instance().setDeviceModuleList2(kZnd, block2);
        emit bus()->sigModuleDataParser(kZnd);
        const QStringList texts = valueTexts(page);
        QCOMPARE(texts.at(15), QString("-3.5"));
        QCOMPARE(texts.at(14), QString("a14"));
        QCOMPARE(texts.at(52), QString("b0"));
        QCOMPARE(texts.at(61), QString("b9"));
        QCOMPARE(texts.at(62), QString("b11.b12.b13"));
        QCOMPARE(texts.at(63), QString("7.0.2"));
    }

    // A block 2 of 12 entries fills cells 52 to 56 and leaves 62 and 63
    // empty; a short description gets no cells beyond its own.
    void shortBlocks()
    {
        // A 12-entry block 2 fills only cells 52 to 56 from entries 0 to 4. Cells 57 to 63 stay
        // empty.
        ModUintData page;
        m_selection.select(kZnd);
        page.reloadDevice(kZnd);
        AppContext::instance().setDeviceModuleList(kZnd, numbered(52, "a"));
        AppContext::instance().setDeviceModuleList2(kZnd, numbered(12, "b"));
        emit bus()->sigModuleDataParser(kZnd);
        QStringList texts = valueTexts(page);
        QCOMPARE(texts.mid(52, 5), numbered(5, "b"));
        // QVector<QString>(7) converts to seven empty strings.
        QCOMPARE(texts.mid(57), QVector<QString>(7).toList());

        // Worked layout for 20 names: 18 pairs, two pairs of 14 rows give 4 columns. Only block 1
        // entries 0 to 17 are shown; entries 13, 15 and 17 get a minus sign and block 2 is unused.
        storeDevice(kZnx, statusItems(3), units(4, 2), unitDataNames(20));
        m_selection.select(kZnx);
        page.reloadDevice(kZnx);
        QCOMPARE(page.valueCells().size(), 18);
        QCOMPARE(page.unitTable()->columnCount(), 4);
        AppContext::instance().setDeviceModuleList(kZnx, numbered(52, "a"));
        AppContext::instance().setDeviceModuleList2(kZnx, numbered(18, "b"));
        emit bus()->sigModuleDataParser(kZnx);
        QCOMPARE(valueTexts(page), numbered(18, "a").replaceInStrings("a13", "-a13")
                                       .replaceInStrings("a15", "-a15").replaceInStrings("a17", "-a17"));
    }

    // names is the KVC11 profile's name count; shown is the expected text of its two rows.
    void smallLayout_data()
    {
        QTest::addColumn<int>("names");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("66 names") << 66 << QStringList{"数据64", "数据65"};
        QTest::newRow("65 names") << 65 << QStringList{"数据64", ""};
        QTest::newRow("no names") << 0 << QStringList{"", ""};
    }

    // The 1-3 kVA model: names 64 and 65, values from the live state, no selector.
    void smallLayout()
    {
        QFETCH(int, names);
        QFETCH(QStringList, shown);
        // No units are stored, yet the page still builds the 2x2 table for this model.
        storeDevice(kKvc11, statusItems(3), {}, unitDataNames(names));
        ModUintData page;
        m_selection.select(kKvc11);
        // Loading ZND first proves the KVC11 reload replaces a modular table rather than filling
        // an empty one. With 65 names the second row is empty; with none, both rows are empty.
        page.reloadDevice(kZnd);
        page.reloadDevice(kKvc11);
        QTableWidget* table = page.unitTable();
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(table->columnCount(), 2);
        QCOMPARE(cellText(table, 0, 0), shown.at(0));
        QCOMPARE(cellText(table, 1, 0), shown.at(1));
        QVERIFY(!page.selectorPanel()->isVisibleTo(&page));

        // Live values 64 and 65 feed the two value cells, but only once sigModuleDataParser
        // arrives; storing them alone leaves the cells empty.
        EXmlParser::DeviceLiveState state = storedProfile(kKvc11).liveState;
        state.liveValue64 = "36.5";
        state.liveValue65 = "36.1";
        AppContext::instance().setDeviceFlowState(kKvc11, state);
        QCOMPARE(valueTexts(page), QStringList({"", ""}));
        emit bus()->sigModuleDataParser(kKvc11);
        QCOMPARE(valueTexts(page), QStringList({"36.5", "36.1"}));
    }

    void withoutUnitData()
    {
        // KV31 gets an empty table and no selector, even with 66 names stored.
        ModUintData page;
        page.reloadDevice(kZnd);
        page.reloadDevice(kKv31);
        QCOMPARE(page.unitTable()->rowCount(), 0);
        QCOMPARE(page.unitTable()->columnCount(), 0);
        QVERIFY(page.valueCells().isEmpty());
        QVERIFY(!page.selectorPanel()->isVisibleTo(&page));

        // Any other model leaves the page as it is.
        page.reloadDevice(kZnd);
        page.reloadDevice(kAuto);
        QCOMPARE(page.valueCells().size(), 64);
        QVERIFY(page.selectorPanel()->isVisibleTo(&page));
    }

    // Module values of another device, or while no device is selected,
    // change nothing.
    void otherDevices()
    {
        // With nothing selected, and then with ZNX selected while ZND is shown, ZND's values are
        // ignored. The signal also does not make the page reload for the selected device.
        ModUintData page;
        page.reloadDevice(kZnd);
        AppContext::instance().setDeviceModuleList(kZnd, numbered(52, "a"));
        emit bus()->sigModuleDataParser(kZnd);
        QCOMPARE(valueTexts(page).at(0), QString());
        m_selection.select(kZnx);
        emit bus()->sigModuleDataParser(kZnd);
        QCOMPARE(valueTexts(page).at(0), QString());
        QCOMPARE(page.deviceName(), kZnd);
    }

    // Online modules 4, 9 and 21: the blank and the three, blank chosen;
    // the same list again does not refill the combo box.
    void moduleCombo()
    {
        // The blank " " is always the first item. A UnitStatus announcement refills the combo,
        // while MainStatus leaves it and its index alone. A changed list refills it and resets the
        // choice to the blank.
        ModUintData page;
        m_selection.select(kZnd);
        page.reloadDevice(kZnd);
        QCOMPARE(comboItems(page.moduleCombo()), QStringList({" "}));
        setOnlineModules(kZnd, {"4", "9", "21"});
        emit bus()->sigStatusDataParser(kZnd, "UnitStatus");
        QCOMPARE(comboItems(page.moduleCombo()), QStringList({" ", "4", "9", "21"}));
        QCOMPARE(page.moduleCombo()->currentIndex(), 0);

        page.moduleCombo()->setCurrentIndex(2);
        emit bus()->sigStatusDataParser(kZnd, "MainStatus");
        QCOMPARE(page.moduleCombo()->currentIndex(), 2);

        setOnlineModules(kZnd, {"4", "21"});
        emit bus()->sigStatusDataParser(kZnd, "UnitStatus");
        QCOMPARE(comboItems(page.moduleCombo()), QStringList({" ", "4", "21"}));
        QCOMPARE(page.moduleCombo()->currentIndex(), 0);

        // Another device's list changes nothing.
        setOnlineModules(kZnx, {"1"});
        emit bus()->sigStatusDataParser(kZnx, "UnitStatus");
        QCOMPARE(comboItems(page.moduleCombo()), QStringList({" ", "4", "21"}));
    }

    // A model without modules offers only the blank.
    void comboOfAModelWithoutModules()
    {
        // Even with module 1 online, KV31 offers only the blank.
        ModUintData page;
        m_selection.select(kKv31);
        setOnlineModules(kKv31, {"1"});
        page.reloadDevice(kKv31);
        emit bus()->sigStatusDataParser(kKv31, "UnitStatus");
        QCOMPARE(comboItems(page.moduleCombo()), QStringList({" "}));
    }

    void okWithoutDevice()
    {
        // Confirming with no device prompts once with the 创建设备 text, announces nothing and keeps
        // module 0.
        PromptRecorder prompts;
        ModUintData page;
        page.okButton()->click();
        QCOMPARE(prompts.prompts().size(), 1);
        QCOMPARE(prompts.prompts().first().second, QString("创建设备"));
        QVERIFY(m_announced->list().isEmpty());
        QCOMPARE(page.selectedModule(), 0);
    }

    // Module 3 confirmed, then the blank twice: 0 both times.
    void confirmingModules()
    {
        // Confirming module 3 again announces nothing, since nothing changed.
        ModUintData page;
        confirm(page, kZnd, {"1", "3"}, "3");
        QCOMPARE(page.selectedModule(), 3);
        page.okButton()->click();
        QVERIFY(m_announced->list().isEmpty());

        // The query fills an int passed by reference; starting at -1 shows the page really wrote
        // it.
        int asked = -1;
        emit bus()->sigGetModuintDataWgtModID(asked);
        QCOMPARE(asked, 3);

        // The blank is announced as 0 on each click, even when repeated, while the query then
        // answers 100 rather than 0.
        page.moduleCombo()->setCurrentIndex(0);
        page.okButton()->click();
        page.okButton()->click();
        QCOMPARE(m_announced->take(), (Announced{{kZnd, 0}, {kZnd, 0}}));
        emit bus()->sigGetModuintDataWgtModID(asked);
        QCOMPARE(asked, 100);
    }

    // Both a one-digit and a two-digit module go through combo text matching and toInt.
    void withdrawals_data()
    {
        QTest::addColumn<QString>("module");
        QTest::newRow("module 3") << "3";
        QTest::newRow("module 21") << "21";
    }

    // A confirmed module is withdrawn for its device when another device is
    // selected (before the page reloads) and when the page hides, and
    // announced again when it shows.
    void withdrawals()
    {
        QFETCH(QString, module);
        // The page sits in a shown window so its hide and show events actually fire.
        QWidget window;
        auto* page = new ModUintData(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        confirm(*page, kZnd, {"3", "21"}, module);

        page->hide();
        QCOMPARE(m_announced->take(), (Announced{{kZnd, 0}}));
        page->show();
        QCOMPARE(m_announced->take(), (Announced{{kZnd, module.toInt()}}));
        QCOMPARE(page->selectedModule(), module.toInt());

        QString shownWhenWithdrawn;
        // The probe captures which device the page shows at the moment sigOnlineModuleDataParser
        // is emitted. Getting kZnd proves the withdrawal goes out before the page reloads for
        // kZnx.
        QMetaObject::Connection probe = connect(bus(), &CMessageBus::sigOnlineModuleDataParser, this,
                                                [&](QString, int) { shownWhenWithdrawn = page->deviceName(); });
        m_selection.select(kZnx);
        emit bus()->sigSelSurvelilItemChanged(kZnx, true);
        // Disconnecting before the locals go out of scope keeps the lambda from running on
        // dangling references.
        disconnect(probe);
        QCOMPARE(m_announced->take(), (Announced{{kZnd, 0}}));
        QCOMPARE(shownWhenWithdrawn, kZnd);
        QCOMPARE(page->deviceName(), kZnx);
        QCOMPARE(page->selectedModule(), 0);

        // After the selection change the chosen module is 0, so hiding and showing announce
        // nothing.
        page->hide();
        page->show();
        QVERIFY(m_announced->list().isEmpty());
    }

    // The blank confirmed: showing the page empties the values; hiding it
    // announces nothing.
    void blankConfirmedAndShown()
    {
        // After the blank is confirmed, value a0 arrives and is shown. Showing the page again then
        // clears it.
        QWidget window;
        auto* page = new ModUintData(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        confirm(*page, kZnd, {"3"}, "3");
        page->moduleCombo()->setCurrentIndex(0);
        page->okButton()->click();
        QCOMPARE(m_announced->take(), (Announced{{kZnd, 0}}));
        AppContext::instance().setDeviceModuleList(kZnd, numbered(52, "a"));
        emit bus()->sigModuleDataParser(kZnd);
        QCOMPARE(valueTexts(*page).at(0), QString("a0"));
        page->hide();
        page->show();
        QVERIFY(m_announced->list().isEmpty());
        QCOMPARE(valueTexts(*page).at(0), QString());
    }

    // The page follows the selected device: its announcements lay the page
    // out for it, and a module confirmed for the device shown before is
    // withdrawn for that device.
    void followsTheSelectedDevice()
    {
        // No selection-change signal is sent: a UnitStatus announcement for the newly selected ZNX
        // alone withdraws ZND's module and reloads the page.
        ModUintData page;
        confirm(page, kZnd, {"3"}, "3");
        m_selection.select(kZnx);
        setOnlineModules(kZnx, {"1", "2"});
        emit bus()->sigStatusDataParser(kZnx, "UnitStatus");
        QCOMPARE(m_announced->take(), (Announced{{kZnd, 0}}));
        QCOMPARE(page.deviceName(), kZnx);
        QCOMPARE(comboItems(page.moduleCombo()), QStringList({" ", "1", "2"}));
    }

    // A model without modules forgets the choice when the page hides.
    void hidingAModelWithoutModules()
    {
        // KV31 has no modules, so nothing is withdrawn on hide or announced on show, and the
        // choice stays 0.
        QWidget window;
        auto* page = new ModUintData(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        m_selection.select(kKv31);
        emit bus()->sigSelSurvelilItemChanged(kKv31, true);
        page->hide();
        page->show();
        QVERIFY(m_announced->list().isEmpty());
        QCOMPARE(page->selectedModule(), 0);
    }

    // The network-card edition maps the card models: "SNMP(ZND)" gets the
    // modular layout and values, "SNMP(KV11)" an empty table. The serial
    // edition knows no card model: the page stays as it is.
    void cardModels()
    {
        // Loading KV11 and then ZND. In the serial edition neither is known, so the page keeps its
        // initial 14 empty rows.
        ModUintData page;
        m_selection.select(kCardZnd);
        setOnlineModules(kCardZnd, {"1", "2"});
        page.reloadDevice(kCardKv11);
        page.reloadDevice(kCardZnd);
        if (!card()) {
            QVERIFY(page.valueCells().isEmpty());
            QCOMPARE(page.unitTable()->rowCount(), 14);
            return;
        }
        QCOMPARE(page.valueCells().size(), 64);
        QVERIFY(page.selectorPanel()->isVisibleTo(&page));
        QCOMPARE(comboItems(page.moduleCombo()), QStringList({" ", "1", "2"}));
        // Unlike the serial ZND, the card fills cells 62 and 63 straight from block 1 entries 62
        // and 63, with no block 2 involved.
        QStringList values = numbered(62, "c");
        values << "1.2.3" << "7.0.2";
        AppContext::instance().setDeviceModuleList(kCardZnd, values);
        emit bus()->sigModuleDataParser(kCardZnd);
        const QStringList texts = valueTexts(page);
        QCOMPARE(texts.at(0), QString("c0"));
        QCOMPARE(texts.at(13), QString("-c13"));
        QCOMPARE(texts.at(62), QString("1.2.3"));
        QCOMPARE(texts.at(63), QString("7.0.2"));

        // Selecting the KV11 card empties the table and hides the selector.
        m_selection.select(kCardKv11);
        emit bus()->sigSelSurvelilItemChanged(kCardKv11, true);
        QCOMPARE(page.unitTable()->rowCount(), 0);
        QCOMPARE(page.unitTable()->columnCount(), 0);
        QVERIFY(!page.selectorPanel()->isVisibleTo(&page));
    }

    // The sample description's names in the program's font, in both
    // languages: each column is as wide as its texts (no name is cut, the
    // three phases of a quantity can be told apart) and the table scrolls
    // sideways where the page is too narrow for it.
    void namesShownWhole()
    {
        // Uses the real 66 names, each of which must have a translation in the language tables.
        // The names are stored as ZND's profile.
        const QList<UnitData> names = sampleModularNames();
        QCOMPARE(names.size(), 66);
        LanguageTables languages;
        QVERIFY(languages.load());
        QVERIFY(useProgramFont());
        storeDevice(kZnd, statusItems(3), units(4, 2), names);
        m_selection.select(kZnd);
        // A fresh dictionary and a fresh page for each language, so column widths are computed
        // from that language's texts.
        for (int language : {0, 1}) {
            TextDictionary.clear();
            for (const UnitData& name : names) {
                QVERIFY2(languages.translates(name.modname), qPrintable(name.modname));
                TextDictionary.insert(name.modname, languages.languages[language].value(name.modname));
            }
            ModUintData page;
            page.resize(900, 560); // about what the overview gives it
            page.show();
            QVERIFY(QTest::qWaitForWindowExposed(&page));
            page.reloadDevice(kZnd);
            // Every value gets the same number text, so value columns are measured with content in
            // them.
            QStringList block1;
            for (int i = 0; i < 52; ++i)
                block1 << "1234.5";
            AppContext::instance().setDeviceModuleList(kZnd, block1);
            emit bus()->sigModuleDataParser(kZnd);
            QCoreApplication::processEvents();

            QTableWidget* table = page.unitTable();
            // The cell's text margins on either side, as the item delegate draws them.
            const int margins = 2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1);
            // The summed column widths, compared below with the viewport width.
            int contentWidth = 0;
            for (int column = 0; column < table->columnCount(); ++column) {
                contentWidth += table->columnWidth(column);
                for (int row = 0; row < table->rowCount(); ++row) {
                    const QTableWidgetItem* item = table->item(row, column);
                    // Missing or empty cells have nothing to fit.
                    if (!item || item->text().isEmpty())
                        continue;
                    QVERIFY2(textFits(item->text(), table->font(), table->columnWidth(column) - margins),
                             qPrintable(QString("language %1, row %2, column %3: \"%4\" in %5 px")
                                            .arg(language).arg(row).arg(column).arg(item->text())
                                            .arg(table->columnWidth(column))));
                }
            }
            // A scroll range is required only when the columns are wider than the viewport;
            // otherwise a maximum of 0 is correct.
            if (contentWidth > table->viewport()->width())
                QVERIFY(table->horizontalScrollBar()->maximum() > 0);
            QCOMPARE(table->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
        }
    }

    void retranslation()
    {
        // The texts are changed after the page is built. The retranslate event must be handled and
        // must refresh the title, the label, the button and the name cells, such as row 5 of
        // column 0.
        ModUintData page;
        m_selection.select(kZnd);
        page.reloadDevice(kZnd);
        TextDictionary.insert("单元数据", "Unit Data");
        TextDictionary.insert("在线模块号:", "Online module:");
        TextDictionary.insert("确定", "OK");
        TextDictionary.insert("数据5", "Data 5");
        RetranslateEvent event;
        QVERIFY(QApplication::sendEvent(&page, &event));
        QCOMPARE(page.titleButton()->text(), QString("Unit Data"));
        QCOMPARE(page.selectorTable()->item(0, 0)->text(), QString("Online module:"));
        QCOMPARE(page.okButton()->text(), QString("OK"));
        QCOMPARE(cellText(page.unitTable(), 5, 0), QString("Data 5"));
    }
};

// Runs the test class once per process; the edition comes from testEdition.
QTEST_MAIN(TestModUintData)
#include "tst_moduintdata.moc"
