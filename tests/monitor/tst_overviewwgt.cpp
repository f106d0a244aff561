// The overview workspace offscreen, with the program's own menu actions and
// the real device list: its five pages in stack order, the page actions
// with and without a selected device, the flow chart action, deletion,
// device creation from the bus (the description sections come from the
// built Config/, copied next to the test), sigOverViewUpData and the
// forwarded fault-wave query. Live data are built here and announced as a
// decoder would.

#include "app/appcontext.h"
#include "app/lockmap.h"
#include "app/messagebus.h"
#include "faultwave/faultwavedebugingwgt.h"
#include "flowchart/flowchartitems.h"
#include "flowchart/flowchartviewwgt.h"
#include "flowchart/graphicsviewmgr.h"
#include "host/comportmap.h"
#include "model/deviceinfomgr.h"
#include "model/devicelistrole.h"
#include "monitor/devicestatusinfowgt.h"
#include "monitor/moduintdata.h"
#include "monitor/overviewwgt.h"
#include "monitor/surveilanceinfomgr.h"
#include "monitor/surveillancelistwgt.h"
#include "monitor/visualdatainfowgt.h"

#include "devicelistsupport.h"
#include "monitorsupport.h"
#include "statuspagesupport.h"

#include <QGraphicsTextItem>
#include <QListWidget>
#include <QPointer>
#include <QSignalSpy>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace EXmlParser;

namespace {

const QString kKv31 = QStringLiteral("KV31(10-20kVA)_01001");
const QString kKv33 = QStringLiteral("KV33(40-200kVA)_01002");
const QString kCreated = QStringLiteral("KV31(10-20kVA)_01003");

// Menu action ids passed to ProgramMenus::trigger. Each test below checks which stack page or live
// section one of them selects.
const char* const kBypassAction = "{52BEC7AA-FC5A-4EAC-AD45-BAB43536F24B}";
const char* const kMainsAction = "{52BEC7AA-FC5A-4EAC-AD45-BAB34578F24C}";
const char* const kOutputAction = "{52BEC7AA-FC5A-4EAC-AD45-BAB54590F27B}";
const char* const kBatteryAction = "{52BEC7AA-FC5A-4EAC-AD45-BAB86732D43C}";
const char* const kFaultWaveAction = "{3D0E3FB3-3F44-4FBA-A69B-D3BCB2089AE8}";
const char* const kStatusAction = "{AF8AD171-99C2-4AEC-B251-49B74074DD2A}";
const char* const kFlowChartAction = "{1072B8CC-402F-4FC7-B9A3-07B7DF973E4D}";
const char* const kModuleAction = "{41E7A5BE-C8DC-4C11-89DA-DB3C536AD78C}";

// Live data built here: each section has two groups, three items (A, B, C)
// per AC group and two (+, -) per battery group; the first value of section
// s is base + s, every other one "<base>:<s><group><item>".
DeviceProfile builtProfile(const QString& name, int phaseCode, int base)
{
    // Example: builtProfile(kKv31, 4, 230) stores phase code 4 as runMode. Its mains section (s =
    // 1) starts with "231", and its second mains voltage item reads "230:101".
    DeviceProfile p;
    p.baseInfo.Name = name;
    p.runInfo.deviceName = name;
    p.runInfo.runMode = phaseCode;
    // The order matters: index s is also the live page type (0 bypass, 1 mains, 2 output, 3
    // battery). That is why liveDataActions expects the first cell to read base + type.
    QList<VisualDataSection*> sections = {&p.runInfo.byPass, &p.runInfo.mainRoad, &p.runInfo.output,
                                          &p.runInfo.battery};
    for (int s = 0; s < sections.size(); ++s) {
        // Section 3 is the battery: two items per group and battery categories. Every other
        // section gets the three-phase AC items.
        const QStringList items = s == 3 ? QStringList{"+", "-"} : QStringList{"A", "B", "C"};
        const QStringList categories = s == 3 ? QStringList{"电池电压(V)", "电池电流(A)"}
                                              : QStringList{"电压(V)", "电流(A)"};
        for (int g = 0; g < categories.size(); ++g) {
            VisualDataGroup group;
            group.category = categories.at(g);
            for (int i = 0; i < items.size(); ++i) {
                RegisterValueInfo item;
                item.typeName = items.at(i);
                // Pattern "<base>:<s><group><item>", so every value in a section can be told apart
                // when a table is compared cell by cell.
                item.value = QStringLiteral("%1:%2%3%4").arg(base).arg(s).arg(g).arg(i);
                group.items << item;
            }
            sections[s]->groups << group;
        }
        // Replaces the first item of the first group with a plain number. The first data cell (row
        // 0, column 1) can then be checked as base + s, and the curve can take it as a value.
        sections[s]->groups[0].items[0].value = QString::number(base + s);
    }
    return p;
}

// The device the device list last selected, as kept by the shared context.
QString selectedDevice()
{
    return AppContext::instance().currentDeviceName();
}

} // namespace

class TestOverViewWgt : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Loaded translation tables. english() looks up a source text in the table at index 1, the
    // language installed in initTestCase.
    LanguageTables m_languages;
    std::unique_ptr<ProgramMenus> m_menus;
    std::unique_ptr<PromptRecorder> m_prompts;
    std::unique_ptr<OverViewWgt> m_overview;

    // Shortcuts into the workspace under test. Most of them return pointers owned by m_overview
    // and are only valid while it exists.
    CMessageBus* bus() const { return AppContext::instance().messageBus(); }
    SurveilanceInfoMgr* devices() const { return m_overview->surveilanceInfoMgr(); }
    VisualDataInfoWgt* livePage() const { return m_overview->liveDataPage(); }
    int stackIndex() const { return m_overview->pageStack()->currentIndex(); }
    int samples() const { return curveSamples(livePage()->curve()); }
    QString english(const QString& source) const { return m_languages.languages[1].value(source); }
    GraphicsSceneMgr* chartScene() const { return m_overview->flowChartPage()->view()->sceneMgr(); }
    // A mark laid on the chart's scene: a rebuild or a clearing removes it.
    QPointer<QGraphicsTextItem> markChart() const { return chartScene()->addText(QStringLiteral("mark")); }
    // The first row of the chart's input table ("" without one).
    QString chartInputText() const
    {
        // Module id 1 is the chart's input module: creationLoadsTheDescriptions finds the title
        // "输入" on it.
        const QTableWidget* table = GraphicsSceneMgr::tableOf(chartScene()->moduleOfId(1));
        // Returns an empty string when the module has no table or the table has no rows, so a
        // chart without that module compares as "".
        return table && table->rowCount() > 0 ? table->item(0, 0)->text() : QString();
    }

    // Listed through the device list, which selects it; its profile is
    // stored first, as the creation page does.
    void addDevice(const QString& name, int phaseCode, int base)
    {
        // The profile must already be stored under the key when the list adds the record, as the
        // creation page stores it first. The added device becomes the selected one.
        AppContext::instance().setDeviceProfile(name, builtProfile(name, phaseCode, base));
        // COM199 is not in the port map set up in initTestCase, so the device stays unconnected
        // and only the data pushed by announce() reach the pages.
        QVERIFY(devices()->addDevice(serialRecord(name, "COM199")));
    }
    void select(const QString& name) { devices()->selectDevice(devices()->deviceItem(name)); }

    // What a decoder does: new values stored, then announced.
    void announce(const QString& name, int base)
    {
        // Fresh values for every section, built with base. The phase code is then copied from the
        // stored profile, so an announcement changes values without changing the column layout.
        DeviceProfile fresh = builtProfile(name, 0, base);
        DeviceProfile p;
        QVERIFY(AppContext::instance().getDeviceProfile(name, p));
        fresh.runInfo.runMode = p.runInfo.runMode;
        // The values are stored before the bus signal, as a decoder would store them. The
        // registers passed are all zero, yet the pages show base + type after it, so the new
        // values come from the stored run info.
        AppContext::instance().setDeviceRunInfo(fresh.runInfo);
        QVector<uint16> registers(80, 0);
        emit bus()->sigVisualDataParser(name, registers);
    }

private slots:
    void initTestCase()
    {
        // Order matters: settings, port map and language file point into the temporary folder
        // before AppContext::init reads them.
        initProgramResources();
        QVERIFY(m_dir.isValid());
        useSettingsFolder(m_dir.path(), 1);
        // No COM name is mapped to a device: nothing gets connected here.
        ComPortMap::setFilePath(m_dir.path() + "/comPorts.ini");
        QVERIFY(installLanguageFile(1));
        QVERIFY(m_languages.load());
        // Copies the built Config/ next to the test. cleanupTestCase removes that copy again.
        QVERIFY(layProgramConfig());
        QVERIFY(AppContext::instance().init());
    }
    void cleanupTestCase() { QDir(programConfigDir()).removeRecursively(); }

    void init()
    {
        // Each test function gets a new menu set, prompt recorder and workspace. Chart marks, the
        // chosen live section and the stack page therefore do not carry over.
        m_menus = std::make_unique<ProgramMenus>();
        m_prompts = std::make_unique<PromptRecorder>();
        m_overview = std::make_unique<OverViewWgt>();
        m_overview->resize(1100, 640);
        m_overview->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_overview.get()));
    }
    void cleanup()
    {
        // Torn down in the reverse order of creation.
        m_overview.reset();
        m_prompts.reset();
        m_menus.reset();
        // All three keys are removed after every test, whether or not that test added them.
        // Devices and lock entries held by the shared context would otherwise leak into the next
        // test.
        for (const QString& name : {kKv31, kKv33, kCreated}) {
            AppContext::instance().removeDevice(name);
            removeUpsLockInfo(name);
        }
    }

    void pagesInStackOrder()
    {
        QStackedWidget* stack = m_overview->pageStack();
        // Five pages: flow chart, live data, status, module data and fault waves.
        QCOMPARE(stack->count(), 5);
        QCOMPARE(stack->widget(0), static_cast<QWidget*>(m_overview->flowChartPage()));
        QCOMPARE(stack->widget(1), static_cast<QWidget*>(m_overview->liveDataPage()));
        QCOMPARE(stack->widget(2), static_cast<QWidget*>(m_overview->statusPage()));
        QCOMPARE(stack->widget(3), static_cast<QWidget*>(m_overview->modulePage()));
        // Asking for the fault-wave page builds it. It is asked for before widget(4) is compared.
        FaultWaveDebugingWgt* faultWaves = m_overview->faultWavePage(); // made when first asked for
        QCOMPARE(stack->widget(4), static_cast<QWidget*>(faultWaves));
        QCOMPARE(stackIndex(), 0);
        // The context keeps a pointer to the stack for other parts of the program.
        QCOMPARE(AppContext::instance().getOverviewStack(), stack);
        int index = -1;
        // The bus signal carries an out parameter that the workspace fills with the current stack
        // index.
        emit bus()->sigGetOverViewWgtcurrentIndex(index);
        QCOMPARE(index, 0);

        // The device list left of the stack, in a splitter without handle.
        auto* splitter = qobject_cast<QSplitter*>(stack->parentWidget());
        QVERIFY(splitter);
        QCOMPARE(splitter->widget(0), static_cast<QWidget*>(devices()));
        QCOMPARE(splitter->widget(1), static_cast<QWidget*>(stack));
        QCOMPARE(splitter->handleWidth(), 0);
        QVERIFY(!splitter->childrenCollapsible());
        // The value of liveDataPageType before any live-data action chooses a section 0 to 3. The
        // device-page actions leave it unchanged.
        QCOMPARE(m_overview->liveDataPageType(), 10);

        // The workspace takes its pages along and hands the stack back.
        QList<QPointer<QWidget>> pages;
        for (int i = 0; i < stack->count(); ++i)
            pages << stack->widget(i);
        pages << devices();
        m_overview.reset();
        for (const QPointer<QWidget>& page : pages)
            QVERIFY(!page);
        QVERIFY(!AppContext::instance().getOverviewStack());
    }

    // The live, status and module pages make their parts, and the fault-wave
    // page is made, only when first shown. What the live and status pages
    // were told while hidden shows once they are shown, as on pages made at
    // once and told the same; the fault-wave page takes index 4.
    void hiddenPagesMadeOnFirstShow()
    {
        QStackedWidget* stack = m_overview->pageStack();
        DeviceStatusInfoWgt* status = m_overview->statusPage();
        ModUintData* modules = m_overview->modulePage();
        // Before any page is shown, none of the lazy pages has built its widgets and the
        // fault-wave page does not exist as a child.
        QVERIFY(!livePage()->isUiBuilt());
        QVERIFY(!status->isUiBuilt());
        QVERIFY(!modules->isUiBuilt());
        QVERIFY(!m_overview->isFaultWavePageBuilt());
        QVERIFY(m_overview->findChildren<FaultWaveDebugingWgt*>().isEmpty());
        QVERIFY(!qobject_cast<FaultWaveDebugingWgt*>(stack->widget(4)));

        // Stand-alone pages build their widgets at construction. They get the same calls as the
        // lazy pages, so the two results can be compared table by table.
        VisualDataInfoWgt eagerLive;
        DeviceStatusInfoWgt eagerStatus;
        QVERIFY(eagerLive.isUiBuilt() && eagerStatus.isUiBuilt());
        // Phase code 2, seven status items and a unit layout from the status page test helpers.
        // This profile is the stored one that both kinds of page read.
        DeviceProfile profile = builtProfile(kKv33, 2, 220);
        profile.statusTable.status = StatusPageTest::statusItems(7);
        profile.statusTable.unitStatus = StatusPageTest::units(2, 3);
        AppContext::instance().setDeviceProfile(kKv33, profile);
        QVERIFY(devices()->addDevice(serialRecord(kKv33, "COM199")));
        // Mains section (type 1) for the live pages, then a device reload for the status pages,
        // all done while the lazy pages are still hidden.
        for (VisualDataInfoWgt* page : {livePage(), &eagerLive})
            page->showDataPage(kKv33, 1);
        for (DeviceStatusInfoWgt* page : {status, &eagerStatus})
            page->reloadDevice(kKv33);
        // Two announcements. The second, with base 310, is the one the mains cell must show once
        // the page is built: 310 + 1 = "311".
        announce(kKv33, 300);
        announce(kKv33, 310);
        QVERIFY(AppContext::instance().getDeviceProfile(kKv33, profile));
        // Status values cycle 0, 1, 2, and one bit of the first unit is set. They are stored first
        // and then announced for both status sections, again while the page is hidden.
        for (int i = 0; i < profile.statusTable.status.size(); ++i)
            profile.statusTable.status[i].value = i % 3;
        profile.statusTable.unitStatus[0].online = true;
        profile.statusTable.unitStatus[0].bits[1].value = 1;
        AppContext::instance().setDeviceProfile(kKv33, profile);
        emit bus()->sigStatusDataParser(kKv33, QStringLiteral("MainStatus"));
        emit bus()->sigStatusDataParser(kKv33, QStringLiteral("UnitStatus"));
        // Data arriving while hidden does not build the pages either.
        QVERIFY(!livePage()->isUiBuilt());
        QVERIFY(!status->isUiBuilt());

        // The texts, header labels and shape of two tables.
        const auto shown = [](const QTableWidget* table) {
            // Shape, then whether the header is hidden, then per column the header text, whether
            // the column is hidden and every cell. Equal lists mean the two tables look the same.
            QStringList texts{QStringLiteral("%1x%2").arg(table->rowCount()).arg(table->columnCount()),
                              QString::number(table->horizontalHeader()->isHidden())};
            for (int c = 0; c < table->columnCount(); ++c) {
                const QTableWidgetItem* header = table->horizontalHeaderItem(c);
                texts << (header ? header->text() : QStringLiteral("<no header>"))
                      << QString::number(table->isColumnHidden(c));
                for (int r = 0; r < table->rowCount(); ++r)
                    texts << cellText(table, r, c);
            }
            return texts;
        };
        // Showing a page through the stack, without any action, is enough to build it.
        stack->setCurrentIndex(1);
        QVERIFY(livePage()->isUiBuilt());
        QVERIFY(livePage()->table()->isVisible());
        QVERIFY(livePage()->curve()->isVisible());
        QCOMPARE(cellText(livePage()->table(), 0, 1), QStringLiteral("311"));
        QCOMPARE(shown(livePage()->table()), shown(eagerLive.table()));
        QCOMPARE(livePage()->tableTitleBtn()->text(), english("主路数据"));
        QCOMPARE(livePage()->curveTitleBtn()->text(), eagerLive.curveTitleBtn()->text());
        // The lazy curve must hold as many samples as the one fed while visible, so nothing told
        // while hidden was dropped.
        QCOMPARE(curveSamples(livePage()->curve()), curveSamples(eagerLive.curve()));

        stack->setCurrentIndex(2);
        QVERIFY(status->isUiBuilt());
        QVERIFY(status->systemTable()->isVisible());
        // Status item 1 has value 1 after the cycle above, and the table shows it as the
        // translated text.
        QCOMPARE(cellText(status->systemTable(), 1, 1), english("告警"));
        QCOMPARE(shown(status->systemTable()), shown(eagerStatus.systemTable()));
        QCOMPARE(shown(status->unitTable()), shown(eagerStatus.unitTable()));
        QCOMPARE(status->systemTitleButton()->text(), eagerStatus.systemTitleButton()->text());

        ProgramMenus::trigger(kModuleAction);
        QCOMPARE(stackIndex(), 3);
        QVERIFY(modules->isUiBuilt());
        QVERIFY(modules->unitTable()->isVisible());
        // Showing the module page does not build the fault-wave page. Only its own action or
        // faultWavePage() does.
        QVERIFY(!m_overview->isFaultWavePageBuilt());

        ProgramMenus::trigger(kFaultWaveAction);
        QCOMPARE(stackIndex(), 4);
        QVERIFY(m_overview->isFaultWavePageBuilt());
        FaultWaveDebugingWgt* faultWaves = m_overview->faultWavePage();
        // Built on first show, it takes index 4 without adding a sixth page.
        QCOMPARE(stack->widget(4), static_cast<QWidget*>(faultWaves));
        QCOMPARE(stack->count(), 5);
        QVERIFY(faultWaves->isVisible());
        QVERIFY(m_prompts->prompts().isEmpty());
    }

    void pageActionsNeedASelectedDevice_data()
    {
        QTest::addColumn<QByteArray>("action");
        QTest::newRow("bypass") << QByteArray(kBypassAction);
        QTest::newRow("mains") << QByteArray(kMainsAction);
        QTest::newRow("output") << QByteArray(kOutputAction);
        QTest::newRow("battery") << QByteArray(kBatteryAction);
        QTest::newRow("status") << QByteArray(kStatusAction);
        QTest::newRow("module data") << QByteArray(kModuleAction);
        QTest::newRow("fault waves") << QByteArray(kFaultWaveAction);
    }
    void pageActionsNeedASelectedDevice()
    {
        QFETCH(QByteArray, action);
        // Starts on the status page with a mark on the chart, so a page switch or a chart rebuild
        // would show.
        m_overview->pageStack()->setCurrentIndex(2);
        const QPointer<QGraphicsTextItem> mark = markChart();
        ProgramMenus::trigger(action.constData());
        // Without a selected device each action only raises one PROMPT asking to create a device.
        // The stack, the chosen section and the live page's device stay as they were.
        QCOMPARE(m_prompts->prompts().size(), 1);
        QCOMPARE(m_prompts->prompts().at(0).first, QStringLiteral("PROMPT"));
        QCOMPARE(m_prompts->prompts().at(0).second, english("创建设备"));
        QCOMPARE(stackIndex(), 2);
        QCOMPARE(m_overview->liveDataPageType(), 10);
        QVERIFY(livePage()->deviceName().isEmpty());
        QVERIFY(mark); // the chart was not rebuilt
    }

    // A selected row without a device key: the section is remembered, the
    // stack stays.
    void liveActionWithoutDeviceKey()
    {
        // A selected list item with no device key behind it.
        QListWidget list;
        auto* item = new QListWidgetItem(QStringLiteral("nameless"), &list);
        AppContext::instance().setCurrentItem(item);
        ProgramMenus::trigger(kBatteryAction);
        // The item is cleared from the context before the local list, its owner, is destroyed at
        // the end of the function.
        AppContext::instance().clearCurrentItem();
        QVERIFY(m_prompts->prompts().isEmpty());
        // The battery section (3) is still remembered, though no page is shown and no prompt is
        // raised.
        QCOMPARE(m_overview->liveDataPageType(), 3);
        QCOMPARE(stackIndex(), 0);
        QVERIFY(livePage()->deviceName().isEmpty());
    }

    void liveDataActions_data()
    {
        QTest::addColumn<QByteArray>("action");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("axisMax");
        // Phase code 4: one value column on the mains page, three on bypass
        // and output, two on the battery page.
        QTest::newRow("bypass") << QByteArray(kBypassAction) << 0 << "旁路数据" << 4 << 350;
        QTest::newRow("mains") << QByteArray(kMainsAction) << 1 << "主路数据" << 2 << 350;
        QTest::newRow("output") << QByteArray(kOutputAction) << 2 << "输出数据" << 4 << 350;
        QTest::newRow("battery") << QByteArray(kBatteryAction) << 3 << "电池数据" << 3 << 600;
    }
    void liveDataActions()
    {
        QFETCH(QByteArray, action);
        QFETCH(int, type);
        QFETCH(QString, title);
        QFETCH(int, columns);
        QFETCH(int, axisMax);
        // Two devices are listed. The last one added (kKv31) is the selected one, so the action
        // must pick it and not kKv33.
        addDevice(kKv33, 2, 220);
        addDevice(kKv31, 4, 230);
        QCOMPARE(selectedDevice(), kKv31);
        QSignalSpy switched(m_overview->pageStack(), &QStackedWidget::currentChanged);

        ProgramMenus::trigger(action.constData());
        QVERIFY(m_prompts->prompts().isEmpty());
        QCOMPARE(stackIndex(), 1);
        QCOMPARE(m_overview->liveDataPageType(), type);
        QCOMPARE(livePage()->deviceName(), kKv31);
        QCOMPARE(livePage()->pageType(), type);
        QCOMPARE(livePage()->tableTitleBtn()->text(), english(title));
        QCOMPARE(livePage()->table()->columnCount(), columns);
        QCOMPARE(cellText(livePage()->table(), 0, 1), QString::number(230 + type));
        QCOMPARE(livePage()->curve()->plot()->yAxis->range().upper, double(axisMax));
        // A new line has two samples: the start point and the first value.
        QCOMPARE(samples(), 2); // a new line: from 0 to the first value

        // Live data of the selected device go on the line.
        announce(kKv31, 300);
        announce(kKv31, 310);
        // Each announcement of the selected device adds one sample: 2 + 2 = 4.
        QCOMPARE(samples(), 4);
        QCOMPARE(cellText(livePage()->table(), 0, 1), QString::number(310 + type));

        // The same action again, the page shown already: a new line.
        ProgramMenus::trigger(action.constData());
        QCOMPARE(stackIndex(), 1);
        QCOMPARE(samples(), 2);
        QCOMPARE(lastCurveSample(livePage()->curve()), double(310 + type));
        QCOMPARE(switched.count(), 1);
    }

    void devicePageActions_data()
    {
        QTest::addColumn<QByteArray>("action");
        QTest::addColumn<int>("index");
        QTest::newRow("status") << QByteArray(kStatusAction) << 2;
        QTest::newRow("module data") << QByteArray(kModuleAction) << 3;
        QTest::newRow("fault waves") << QByteArray(kFaultWaveAction) << 4;
    }
    void devicePageActions()
    {
        QFETCH(QByteArray, action);
        QFETCH(int, index);
        addDevice(kKv31, 4, 230);
        QSignalSpy switched(m_overview->pageStack(), &QStackedWidget::currentChanged);
        // Triggered twice: the second trigger finds the page already shown, so currentChanged
        // fires once in all.
        ProgramMenus::trigger(action.constData());
        QCOMPARE(stackIndex(), index);
        ProgramMenus::trigger(action.constData());
        QCOMPARE(stackIndex(), index);
        QCOMPARE(switched.count(), 1);
        QVERIFY(m_prompts->prompts().isEmpty());
        // Device pages do not choose a live section, so the value stays at its start of 10.
        QCOMPARE(m_overview->liveDataPageType(), 10);
    }

    void flowChartAction()
    {
        addDevice(kKv31, 4, 230);
        QPointer<QGraphicsTextItem> mark = markChart();
        // Shown already: not rebuilt.
        ProgramMenus::trigger(kFlowChartAction);
        QCOMPARE(stackIndex(), 0);
        QVERIFY(mark);

        ProgramMenus::trigger(kStatusAction);
        QCOMPARE(stackIndex(), 2);
        // Coming back from another page rebuilds the chart, which removes the mark.
        ProgramMenus::trigger(kFlowChartAction);
        QCOMPARE(stackIndex(), 0);
        // Rebuilt for the selected device: its small layout, its mains value.
        QVERIFY(!mark);
        QCOMPARE(chartScene()->symbolItems().size(), 6);
        // The input table shows the mains first value of kKv31 (230 + 1) with its unit.
        QCOMPARE(chartInputText(), QStringLiteral("231 V"));

        // The device list's "no device left" empties the chart.
        emit bus()->sigFlowChartClearScene();
        QVERIFY(chartScene()->items().isEmpty());
        QVERIFY(m_prompts->prompts().isEmpty());
    }

    // The device list deletes first; the live page then shows the newly
    // selected device, and the stack returns to the flow chart.
    void deletingReturnsToTheFlowChart()
    {
        addDevice(kKv33, 2, 220);
        addDevice(kKv31, 4, 230);
        // Live data of kKv31 on the mains page, then a delete of the selected kKv31 through the
        // device list's menu action.
        ProgramMenus::trigger(kMainsAction);
        announce(kKv31, 300);
        QCOMPARE(stackIndex(), 1);

        ProgramMenus::trigger(SurveillanceListWgt::kDeleteActionId);
        QVERIFY(!devices()->deviceItem(kKv31));
        // The list selects the remaining kKv33 and the live page follows it on the same mains
        // section. Its first cell still reads 220 + 1, and phase code 2 gives four columns.
        QCOMPARE(selectedDevice(), kKv33);
        QCOMPARE(stackIndex(), 0);
        QCOMPARE(m_overview->lastDeviceName(), kKv33);
        QCOMPARE(livePage()->deviceName(), kKv33);
        QCOMPARE(livePage()->pageType(), 1);
        QCOMPARE(cellText(livePage()->table(), 0, 1), QStringLiteral("221")); // not blanked
        QCOMPARE(livePage()->table()->columnCount(), 4);                       // phase code 2 on mains
        QCOMPARE(samples(), 2);

        // The last device: no device left, the cells emptied, the chart cleared.
        ProgramMenus::trigger(kStatusAction);
        // The chart is filled while the status page is shown, so the clearing after the last
        // delete can be seen on a scene that had items.
        m_overview->flowChartPage()->refreshFlowChart();
        ProgramMenus::trigger(SurveillanceListWgt::kDeleteActionId);
        QCOMPARE(devices()->deviceList()->count(), 0);
        QCOMPARE(stackIndex(), 0);
        QVERIFY(m_overview->lastDeviceName().isEmpty());
        QVERIFY(chartScene()->items().isEmpty());
        // Columns 1 to 3 are emptied in every row, while the table keeps its rows. The curve
        // restarts at one sample.
        for (int row = 0; row < livePage()->table()->rowCount(); ++row) {
            for (int column = 1; column <= 3; ++column)
                QCOMPARE(cellText(livePage()->table(), row, column), QString());
        }
        QCOMPARE(samples(), 1);
        QVERIFY(m_prompts->prompts().isEmpty());
    }

    void creationLoadsTheDescriptions_data()
    {
        QTest::addColumn<int>("shownPage");
        QTest::newRow("flow chart shown") << 0;
        QTest::newRow("status page shown") << 2;
    }
    void creationLoadsTheDescriptions()
    {
        QFETCH(int, shownPage);
        // An earlier device shown on its battery page.
        addDevice(kKv33, 2, 220);
        ProgramMenus::trigger(kBatteryAction);
        // The battery section stays chosen while the flow chart or the status page is shown, and a
        // mark is placed to see whether the chart is rebuilt.
        m_overview->pageStack()->setCurrentIndex(shownPage);
        const QPointer<QGraphicsTextItem> mark = markChart();

        // What the creation page does: a copy of the model's template stored
        // under the new key, then the record announced.
        DeviceProfile profile;
        QVERIFY(AppContext::instance().getDeviceProfile(QStringLiteral("KV31(10-20kVA)"), profile));
        // The model template itself has none of the description sections loaded.
        for (const QString& section : OverViewWgt::descriptionSections())
            QVERIFY2(!DeviceInfoMgr::isLoaded(section, profile), qPrintable(section));
        profile.baseInfo.Name = kCreated;
        AppContext::instance().setDeviceProfile(kCreated, profile);
        DeviceBaseInfo record = serialRecord(kCreated, "COM199");
        // Announcing the record lists the device, selects it and loads every description section
        // into its stored profile.
        emit bus()->sigCreateSurveyDevice(record);

        QVERIFY(devices()->deviceItem(kCreated));
        QCOMPARE(m_overview->lastDeviceName(), kCreated);
        QCOMPARE(OverViewWgt::descriptionSections().size(), 7);
        QVERIFY(AppContext::instance().getDeviceProfile(kCreated, profile));
        for (const QString& section : OverViewWgt::descriptionSections())
            QVERIFY2(DeviceInfoMgr::isLoaded(section, profile), qPrintable(section));

        // The bypass page of the new device, whatever section was chosen last.
        QCOMPARE(livePage()->deviceName(), kCreated);
        // The new device opens on the bypass page. The remembered section (battery, 3) is kept for
        // the next live action.
        QCOMPARE(livePage()->pageType(), 0);
        QCOMPARE(livePage()->tableTitleBtn()->text(), english("旁路数据"));
        QCOMPARE(livePage()->table()->rowCount(), profile.runInfo.byPass.groups.size());
        QVERIFY(livePage()->table()->rowCount() > 0);
        QCOMPARE(m_overview->liveDataPageType(), 3);
        QCOMPARE(m_overview->statusPage()->deviceName(), kCreated);
        QVERIFY(m_overview->statusPage()->systemTable()->rowCount() > 0);

        QCOMPARE(stackIndex(), shownPage);
        const bool chartShown = shownPage == 0;
        // The chart is rebuilt only when it is the page shown. With the status page shown, the
        // mark survives.
        QCOMPARE(mark.isNull(), chartShown);
        if (chartShown) {
            // The new device's chart: a small model with its input module.
            QCOMPARE(chartScene()->symbolItems().size(), 6);
            const auto* input = qobject_cast<ModelGraphicItem*>(chartScene()->moduleOfId(1));
            QVERIFY(input);
            // Module id 1 of the rebuilt chart carries this title.
            QCOMPARE(input->titleItem()->title(), QStringLiteral("输入"));
        }
        QVERIFY(m_prompts->prompts().isEmpty());
    }

    void overViewUpDataRefillsTheBypassPage_data()
    {
        QTest::addColumn<QByteArray>("action");
        QTest::addColumn<int>("shownPage");
        QTest::newRow("after mains, live page shown") << QByteArray(kMainsAction) << 1;
        QTest::newRow("after output, flow chart shown") << QByteArray(kOutputAction) << 0;
        QTest::newRow("after battery, module page shown") << QByteArray(kBatteryAction) << 3;
    }
    void overViewUpDataRefillsTheBypassPage()
    {
        QFETCH(QByteArray, action);
        QFETCH(int, shownPage);
        // kKv31 stays selected while the update names kKv33.
        addDevice(kKv33, 2, 220);
        addDevice(kKv31, 4, 230);
        ProgramMenus::trigger(action.constData());
        m_overview->pageStack()->setCurrentIndex(shownPage);
        // The section remembered before the update. The update must not change it.
        const int chosen = m_overview->liveDataPageType();
        const QPointer<QGraphicsTextItem> mark = markChart();

        // The live, status and module pages switch to kKv33 on its bypass page. The first cell
        // reads 220 + 0, and phase code 2 gives two columns.
        emit bus()->sigOverViewUpData(kKv33);
        QCOMPARE(livePage()->deviceName(), kKv33);
        QCOMPARE(livePage()->pageType(), 0);
        QCOMPARE(livePage()->tableTitleBtn()->text(), english("旁路数据"));
        QCOMPARE(cellText(livePage()->table(), 0, 1), QStringLiteral("220"));
        QCOMPARE(livePage()->table()->columnCount(), 2); // phase code 2 on bypass
        QCOMPARE(m_overview->statusPage()->deviceName(), kKv33);
        QCOMPARE(m_overview->modulePage()->deviceName(), kKv33);
        QCOMPARE(m_overview->liveDataPageType(), chosen);
        QCOMPARE(stackIndex(), shownPage);
        // Rebuilt while shown, for the selected device.
        QCOMPARE(mark.isNull(), shownPage == 0);
        if (shownPage == 0)
            QCOMPARE(chartInputText(), QStringLiteral("231 V"));
    }

    void faultWaveQueryGoesToTheBus()
    {
        // The bus handler appends to the text it gets by reference. The appended words prove that
        // the workspace's signal reached the bus with the same string.
        connect(bus(), &CMessageBus::sigGetFaultWaveDebuggingDataFromDB, this,
                [](QString& text) { text += QStringLiteral(" answered"); });
        QString text = QStringLiteral("asked");
        emit m_overview->sigGetFaultWaveDebuggingDataFromDB(text);
        QCOMPARE(text, QStringLiteral("asked answered"));
        // Disconnects the lambda from the shared bus once the check is done.
        disconnect(bus(), &CMessageBus::sigGetFaultWaveDebuggingDataFromDB, this, nullptr);
    }
};

// Creates the application and runs every private slot above, calling init and cleanup around each
// test function.
QTEST_MAIN(TestOverViewWgt)
#include "tst_overviewwgt.moc"
