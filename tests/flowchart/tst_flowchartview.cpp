// The flow chart's view and panel offscreen, once per edition: the panel's
// dress and title, the layout and rules chosen by model, the bus signals
// with their page, device and profile gates, the polling flag, the
// disconnect and delete actions, selection changes, the wheel, and the
// model keys of card devices (mapped in the card edition only, for every
// table refresh). Profiles are made here and stored as a decoder would.

#include "app/appcontext.h"
#include "app/devicepolling.h"
#include "app/messagebus.h"
#include "flowchart/flowchartitems.h"
#include "flowchart/flowchartviewwgt.h"
#include "flowchart/graphicsviewmgr.h"
#include "frame/frmframework.h"
#include "model/devicelistrole.h"

#include "flowchartsupport.h"
#include "pagesupport.h"

#include <QAction>
#include <QDockWidget>
#include <QGridLayout>
#include <QListWidget>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <QtTest>

#include <memory>

using namespace EXmlParser;

namespace {

// The test's own QActions are registered under these object keys in init, so triggering them
// reaches the view the way the frame's disconnect and delete actions would.
const char* const kDisconnectAction = "{544E33AE-7408-454C-BB14-453667738942}";
const char* const kDeleteAction = "{7F1C1FA6-0D96-41EE-872A-2AF821051939}";

// kSmall and kOther are single-phase ("31") and kBig is three-phase ("33"). init adds kOther as an
// unconnected row.
const QString kSmall = QStringLiteral("KV31(10-20kVA)_07001");
const QString kBig = QStringLiteral("KV33(40-200kVA)_07002");
const QString kOther = QStringLiteral("KV31(10-20kVA)_07003");

// Every profile gets the same run info in run mode 1. Its groups feed the tables of modules 1, 0,
// 2 and 3 in that order, so tests can predict texts such as "220 V" for module 0's first row.
DeviceProfile profileOf(const QString& name, const QString& modelType, const QString& triphase)
{
    DeviceProfile p;
    p.baseInfo.Name = name;
    p.baseInfo.DeviceModelType = modelType;
    p.baseInfo.DeviceTriphaseType = triphase;
    p.runInfo = runInfoOf("1=230 2=231 3=232 4=5 7=50", "25=220 26=221 27=222 31=49.9 46=38", "50=432 56=100",
                          "20=229 21=228 22=227", 1);
    return p;
}

// Inverter supply, float charge, rectifier running.
DeviceLiveState inverterState()
{
    DeviceLiveState s;
    s.mainStatus84 = QStringLiteral("0");
    s.liveValue1 = QStringLiteral("2300");
    s.mainStatus81 = QStringLiteral("1");
    s.mainStatus109 = QStringLiteral("2");
    s.mainStatus82 = QStringLiteral("1");
    s.liveValue25 = QStringLiteral("100");
    s.setting327 = QStringLiteral("100");
    return s;
}

} // namespace

class TestFlowChartView : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Handed to the frame module manager in init and removed in cleanup, so triggers only reach
    // the view while a panel exists.
    QAction m_disconnect;
    QAction m_delete;
    // Owns the device rows. cleanup clears the context's current item before clearing the list, so
    // the context never points to a deleted row.
    QListWidget m_list;
    // Three blank pages. The signal tests show the chart reacts only while page 0 is current.
    QStackedWidget m_stack;
    // A fresh panel for every test. cleanup destroys it first, while the stack and profiles it may
    // use still exist.
    std::unique_ptr<FlowChartViewWgt> m_panel;

    static CMessageBus* bus() { return AppContext::instance().messageBus(); }
    GraphicsViewMgr* view() const { return m_panel->view(); }
    GraphicsSceneMgr* scene() const { return m_panel->view()->sceneMgr(); }
    // Edition 2 is the card edition. The other edition keeps card model keys unmapped (see
    // cardModelKeys).
    static bool cardEdition() { return testEdition() == 2; }

    QListWidgetItem* addRow(const QString& name, const QString& state = DeviceConnState::Conn)
    {
        // The chart reads the device name and connection state from these roles, not from the row
        // text.
        auto* item = new QListWidgetItem(name, &m_list);
        item->setData(DeviceListRole::DeviceName, name);
        item->setData(DeviceListRole::ConnState, state);
        return item;
    }
    void select(const QString& name)
    {
        // Sets the current item to the matching row. The final check fails the test if no row had
        // that name.
        for (int i = 0; i < m_list.count(); ++i) {
            if (m_list.item(i)->data(DeviceListRole::DeviceName).toString() == name)
                AppContext::instance().setCurrentItem(m_list.item(i));
        }
        QCOMPARE(AppContext::instance().currentDeviceName(), name);
    }
    void store(const DeviceProfile& p) { AppContext::instance().setDeviceProfile(p.baseInfo.Name, p); }
    void setLive(const QString& name, const DeviceLiveState& state)
    {
        // Reads the stored profile into a local, replaces its live state and stores it again, so
        // the next status signal sees the new state.
        DeviceProfile p;
        QVERIFY(AppContext::instance().getDeviceProfile(name, p));
        p.liveState = state;
        store(p);
    }
    void setOutputValue(const QString& name, const QString& value)
    {
        DeviceProfile p;
        QVERIFY(AppContext::instance().getDeviceProfile(name, p));
        // In profileOf's run info this is item 25, the value the output table's first row shows.
        p.runInfo.output.groups[1].items[0].value = value;
        store(p);
    }
    static void liveData(const QString& name)
    {
        // The registers are all zero. The view's reaction depends on the signal and the gates,
        // while the tables are refilled from the stored profile.
        QVector<uint16> registers(80, 0);
        emit bus()->sigVisualDataParser(name, registers);
    }

private slots:
    void initTestCase()
    {
        // Settings go to a temporary folder chosen by edition, and language file 1 gives the
        // English panel title.
        initProgramResources();
        QVERIFY(m_dir.isValid());
        useSettingsFolder(m_dir.path(), testEdition());
        QVERIFY(installLanguageFile(1));
        m_stack.addWidget(new QWidget);
        m_stack.addWidget(new QWidget);
        m_stack.addWidget(new QWidget);
    }

    void init()
    {
        // The actions must be registered before the panel is created.
        FrmObjectMap objects;
        objects[frameObjectKey(QString::fromLatin1(kDisconnectAction))] = &m_disconnect;
        objects[frameObjectKey(QString::fromLatin1(kDeleteAction))] = &m_delete;
        CFrmModuleMgr::instance()->setObjects(objects);
        m_stack.setCurrentIndex(0);
        AppContext::instance().setOverviewStack(&m_stack);
        // Polling starts off here, unlike in the scene tests, so the live-data tests can see the
        // flag rise.
        currentDevicePolling = false;
        store(profileOf(kSmall, "KV", "31"));
        store(profileOf(kBig, "KV", "33"));
        store(profileOf(kOther, "KV", "31"));
        addRow(kSmall);
        addRow(kBig);
        addRow(kOther, DeviceConnState::UnConn);
        m_panel = std::make_unique<FlowChartViewWgt>();
        m_panel->resize(900, 600);
        m_panel->show();
        // The panel must be exposed before its view has a real viewport size.
        QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
    }
    void cleanup()
    {
        // The panel goes first. The current item, stack, rows, profiles and frame objects are then
        // cleared, so the next init starts empty.
        m_panel.reset();
        AppContext::instance().clearCurrentItem();
        AppContext::instance().setOverviewStack(nullptr);
        m_list.clear();
        for (const QString& name : AppContext::instance().getDeviceMap().keys())
            AppContext::instance().removeDevice(name);
        CFrmModuleMgr::instance()->setObjects(FrmObjectMap());
    }

    void panel()
    {
        QToolButton* title = m_panel->titleButton();
        QCOMPARE(title->text(), QStringLiteral("Model Flow Chart"));
        QCOMPARE(title->objectName(), QStringLiteral("ExtendDockTitleBtn"));
        QCOMPARE(title->iconSize(), QSize(30, 30));
        QVERIFY(!title->icon().isNull());
        QCOMPARE(m_panel->dock()->titleBarWidget(), static_cast<QWidget*>(title));
        QCOMPARE(m_panel->dock()->features(), QDockWidget::NoDockWidgetFeatures);
        QVERIFY(m_panel->dock()->minimumHeight() >= 100);
        QVERIFY(m_panel->dock()->isAncestorOf(view()));
        auto* grid = qobject_cast<QGridLayout*>(m_panel->layout());
        QVERIFY(grid);
        // The panel's grid layout uses these margins: 10 left, 25 top, 20 right, 0 bottom.
        QCOMPARE(grid->contentsMargins(), QMargins(10, 25, 20, 0));

        QCOMPARE(view()->objectName(), QStringLiteral("GrapchicsView"));
        QCOMPARE(view()->scene(), static_cast<QGraphicsScene*>(scene()));
        QCOMPARE(view()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(view()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        // The view is non-interactive and never updates its viewport on its own. Its animation
        // timer ticks every 200 ms.
        QCOMPARE(view()->viewportUpdateMode(), QGraphicsView::NoViewportUpdate);
        QVERIFY(!view()->isInteractive());
        QCOMPARE(view()->animationTimer()->interval(), 200);
        QVERIFY(!view()->animationTimer()->isActive()); // nothing to animate yet
        QCOMPARE(view()->edition(), testEdition());
        QVERIFY(scene()->items().isEmpty()); // empty until the first build

        // A language change.
        loadTextDictionary(0);
        // The title follows whichever dictionary is loaded when the event arrives. Switching back
        // to dictionary 1 restores the English title.
        RetranslateEvent event;
        QVERIFY(QApplication::sendEvent(m_panel.get(), &event));
        QCOMPARE(title->text(), QStringLiteral("机型流程图"));
        loadTextDictionary(1);
        QApplication::sendEvent(m_panel.get(), &event);
        QCOMPARE(title->text(), QStringLiteral("Model Flow Chart"));
    }

    // The pipes step every 200 ms while a layout is shown.
    void animation()
    {
        select(kSmall);
        // Refreshing with a selected device builds a layout and starts the timer.
        m_panel->refreshFlowChart();
        QVERIFY(view()->animationTimer()->isActive());
        const int before = scene()->pipeOfKind(0)->phase();
        // With 3000 ms available and a 200 ms interval, two steps leave plenty of margin.
        QTRY_VERIFY_WITH_TIMEOUT(scene()->pipeOfKind(0)->phase() >= before + 2, 3000);
        // An empty chart lets the timer rest, a device unknown to the map too.
        m_panel->clearFlowChart();
        QVERIFY(!view()->animationTimer()->isActive());
        m_panel->refreshFlowChart();
        QVERIFY(view()->animationTimer()->isActive());
        // Building for a name with no stored profile leaves the chart empty and stops the timer.
        view()->buildFlowChart(QStringLiteral("KV31(10-20kVA)_07099"));
        QVERIFY(!view()->animationTimer()->isActive());
    }

    void layoutsByModel_data()
    {
        // Each row gives a model type and phase type, the expected symbol count (6 for the small
        // layout, 8 for the big one), the pipe codes under inverterState, and the input table
        // texts.
        QTest::addColumn<QString>("modelType");
        QTest::addColumn<QString>("triphase");
        QTest::addColumn<int>("symbols");
        QTest::addColumn<QString>("pipes");
        QTest::addColumn<QStringList>("inputTexts");
        const QStringList threeV = {"230 V", "231 V", "232 V"};
        QTest::newRow("KV 31: small layout, small rule")
            << "KV" << "31" << 6 << "0=AG>^ 2=AG>^ 3=AG>_ 4=AG>^ 1=IG>_ 7=IG>_ 9=IG>_" << threeV;
        // KVX with "31" gets the same layout and rule as KV 31.
        QTest::newRow("KVX 31: small layout, small rule")
            << "KVX" << "31" << 6 << "0=AG>^ 2=AG>^ 3=AG>_ 4=AG>^ 1=IG>_ 7=IG>_ 9=IG>_" << threeV;
        QTest::newRow("KV 33: big layout, big rule")
            << "KV" << "33" << 8 << "0=AG>^ 2=AG>^ 3=AG>_ 4=AG>^ 5=IG>_ 6=IG>_ 7=IG>_ 8=IG>_ 9=IG>_" << threeV;
        // ZND with "31" still gets the big layout.
        QTest::newRow("ZND: big layout")
            << "ZND" << "31" << 8 << "0=AG>^ 2=AG>^ 3=AG>_ 4=AG>^ 5=IG>_ 6=IG>_ 7=IG>_ 8=IG>_ 9=IG>_" << threeV;
        // Text 4 is 2, text 6 is 1: the card rules' case "below 2".
        QTest::newRow("QLC 31: small layout, card tables, card rule")
            << "QLC" << "31" << 6 << "0=AG>^ 2=AG>^ 3=IG>_ 4=AG>^ 1=IG>_ 7=IG>_ 9=IG>_"
            << QStringList{"230 V", "231 A", "232Hz"};
        // QLC with "33" uses the big layout, and kind 3 ends inactive as in the QLC 31 row.
        QTest::newRow("QLC 33: big layout, card rule")
            << "QLC" << "33" << 8 << "0=AG>^ 2=AG>^ 3=IG>_ 4=AG>^ 5=IG>_ 6=IG>_ 7=IG>_ 8=IG>_ 9=IG>_" << threeV;
    }
    void layoutsByModel()
    {
        QFETCH(QString, modelType);
        QFETCH(QString, triphase);
        QFETCH(int, symbols);
        QFETCH(QString, pipes);
        QFETCH(QStringList, inputTexts);
        // kSmall's profile is replaced by the row's model, and the refresh picks the layout, rule
        // and tables from it.
        DeviceProfile p = profileOf(kSmall, modelType, triphase);
        p.liveState = inverterState();
        store(p);
        select(kSmall);
        m_panel->refreshFlowChart();
        QCOMPARE(scene()->symbolItems().size(), symbols);
        QCOMPARE(describePipes(scene()), pipes);
        // For QLC 31 the card tables show the same three input values as V, A and Hz.
        QCOMPARE(tableTexts(moduleTable(scene(), 1)), inputTexts);

        // Cleared, then a device the map does not hold: nothing is built.
        m_panel->clearFlowChart();
        // After a clear, building for a name missing from the profile map adds no items.
        QVERIFY(scene()->items().isEmpty());
        view()->buildFlowChart(QStringLiteral("KV31(10-20kVA)_07099"));
        QVERIFY(scene()->items().isEmpty());
        QVERIFY(scene()->symbolItems().isEmpty());
    }

    void selectionRebuilds()
    {
        select(kSmall);
        // The signal rebuilds the chart for the named device, not the selected one.
        emit bus()->sigSelSurvelilItemChanged(kBig, true);
        QCOMPARE(scene()->symbolItems().size(), 8);
        // The build ignores the page and the selection.
        m_stack.setCurrentIndex(2);
        // Neither the bool argument nor the shown page stops the rebuild.
        emit bus()->sigSelSurvelilItemChanged(kOther, false);
        QCOMPARE(scene()->symbolItems().size(), 6);
    }

    void statusSignals()
    {
        select(kSmall);
        m_panel->refreshFlowChart();
        // The idle code is captured before any live state is stored, so an unchanged code later
        // means no rule ran.
        const QString idle = describePipes(scene());
        setLive(kSmall, inverterState());

        // Unit status is not for the chart.
        emit bus()->sigStatusDataParser(kSmall, QStringLiteral("UnitStatus"));
        // Unit status neither records the device nor runs a rule.
        QVERIFY(view()->lastDevice().isEmpty());
        QCOMPARE(describePipes(scene()), idle);

        // Another device: remembered, nothing else.
        setLive(kOther, inverterState());
        // A status for a device other than the selected one records the device name but applies no
        // rule.
        emit bus()->sigStatusDataParser(kOther, QStringLiteral("MainStatus"));
        QCOMPARE(view()->lastDevice(), kOther);
        QCOMPARE(describePipes(scene()), idle);

        // Another page shown: remembered, nothing else.
        m_stack.setCurrentIndex(2);
        emit bus()->sigStatusDataParser(kSmall, QStringLiteral("MainStatus"));
        QCOMPARE(view()->lastDevice(), kSmall);
        QCOMPARE(describePipes(scene()), idle);

        m_stack.setCurrentIndex(0);
        // Page 0 shown and the selected device: the small rule applies the inverter state.
        emit bus()->sigStatusDataParser(kSmall, QStringLiteral("MainStatus"));
        QCOMPARE(describePipes(scene()), QStringLiteral("0=AG>^ 2=AG>^ 3=AG>_ 4=AG>^ 1=IG>_ 7=IG>_ 9=IG>_"));

        // Without an overview stack there is no page gate.
        AppContext::instance().setOverviewStack(nullptr);
        // Battery-discharge state: mainStatus109 "0" and mainStatus82 "3".
        DeviceLiveState discharge = inverterState();
        discharge.mainStatus109 = QStringLiteral("0");
        discharge.mainStatus82 = QStringLiteral("3");
        setLive(kSmall, discharge);
        emit bus()->sigStatusDataParser(kSmall, QStringLiteral("MainStatus"));
        QCOMPARE(describePipes(scene()), QStringLiteral("0=IG>^ 2=AG<^ 3=AG<_ 4=AG>^ 1=IG>_ 7=IG>_ 9=IG>_"));
        // Card status signals do nothing for a serial model.
        setLive(kSmall, DeviceLiveState());
        // A card status signal for a KV model changes nothing, even though its live state was just
        // emptied.
        emit bus()->sigQLCFlowStatusDataParser(kSmall);
        QCOMPARE(describePipes(scene()), QStringLiteral("0=IG>^ 2=AG<^ 3=AG<_ 4=AG>^ 1=IG>_ 7=IG>_ 9=IG>_"));
    }

    // A three-phase "QLC" card: its main status runs the small-layout rule
    // on its big layout, its card status the card rule.
    void threePhaseCardSignals()
    {
        // kBig's profile is replaced by a QLC three-phase one, and the refresh then builds the big
        // layout.
        store(profileOf(kBig, "QLC", "33"));
        select(kBig);
        m_panel->refreshFlowChart();
        QCOMPARE(scene()->symbolItems().size(), 8);
        DeviceLiveState bypass;
        bypass.liveValue1 = QStringLiteral("230");
        bypass.mainStatus81 = QStringLiteral("2");
        bypass.mainStatus109 = QStringLiteral("2");
        bypass.mainStatus82 = QStringLiteral("1");
        setLive(kBig, bypass);
        emit bus()->sigStatusDataParser(kBig, QStringLiteral("MainStatus"));
        // Small rule: kinds 0 and 3 red (the big layout's 1 does not exist).
        QCOMPARE(describePipes(scene()), QStringLiteral("0=AR>^ 2=IG>_ 3=AR>^ 4=IG>_ 5=IG>_ 6=IG>_ 7=AR>^ 8=IG>_ 9=IG>_"));
        // The card status signal records the device and runs the card rule on the same layout.
        emit bus()->sigQLCFlowStatusDataParser(kBig);
        QCOMPARE(view()->lastDevice(), kBig);
        QCOMPARE(describePipes(scene()), QStringLiteral("0=IR>_ 2=IG>_ 3=IR>_ 4=IG>_ 5=AR>^ 6=IG>_ 7=AR>^ 8=IG>_ 9=IG>_"));
        // Single-phase card: card status runs the card rule of its small layout.
        store(profileOf(kSmall, "QLC", "31"));
        // Single-phase card: selected and refreshed again so the small layout is built before the
        // signal.
        select(kSmall);
        m_panel->refreshFlowChart();
        setLive(kSmall, bypass);
        emit bus()->sigQLCFlowStatusDataParser(kSmall);
        QCOMPARE(describePipes(scene()), QStringLiteral("0=IG>_ 2=IG>_ 3=IG>_ 4=IG>_ 1=AR>^ 7=AR>^ 9=IG>_"));
    }

    void liveDataAndPolling()
    {
        select(kSmall);
        m_panel->refreshFlowChart();
        // The value changes only in the stored profile. The tables show it only after a refill.
        setOutputValue(kSmall, QStringLiteral("219.5"));

        // Another page shown: nothing refilled, the flag untouched.
        m_stack.setCurrentIndex(1);
        // On page 1 the signal records the device but neither refills nor sets the flag.
        liveData(kSmall);
        QCOMPARE(view()->lastDevice(), kSmall);
        QCOMPARE(tableTexts(moduleTable(scene(), 0)).first(), QStringLiteral("220 V"));
        QVERIFY(!currentDevicePolling);

        m_stack.setCurrentIndex(0);
        // On page 0 the tables are refilled from the profile (219.5 V) and polling is switched on.
        liveData(kSmall);
        QCOMPARE(tableTexts(moduleTable(scene(), 0)).first(), QStringLiteral("219.5 V"));
        QVERIFY(currentDevicePolling);

        // A selected row that is not connected sets nothing, clears nothing.
        select(kOther);
        // kOther's row is unconnected. Its live data leaves the flag as it was, whether true or
        // false.
        m_panel->refreshFlowChart();
        liveData(kOther);
        QVERIFY(currentDevicePolling);
        currentDevicePolling = false;
        liveData(kOther);
        QVERIFY(!currentDevicePolling);
        // Not the selected device: nothing.
        liveData(kSmall);
        // kSmall is no longer selected, so its data changes nothing.
        QVERIFY(!currentDevicePolling);
    }

    void disconnectAndDelete_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("disconnect") << QString(kDisconnectAction);
        QTest::newRow("delete") << QString(kDeleteAction);
    }
    void disconnectAndDelete()
    {
        QFETCH(QString, action);
        // Both actions are expected to behave the same, so one test body serves both rows.
        QAction* act = action == QLatin1String(kDisconnectAction) ? &m_disconnect : &m_delete;
        select(kSmall);
        m_panel->refreshFlowChart();
        liveData(kSmall);
        QVERIFY(currentDevicePolling);

        // The selection moved to a device that has sent nothing yet.
        select(kBig);
        // kBig is selected but has sent nothing, so the action leaves polling on.
        act->trigger();
        QVERIFY(currentDevicePolling);

        // Another page shown: nothing.
        select(kSmall);
        // Another page is shown, so the action does nothing even for the selected device.
        m_stack.setCurrentIndex(2);
        act->trigger();
        QVERIFY(currentDevicePolling);

        // The tables show what the profile holds, the flag drops.
        m_stack.setCurrentIndex(0);
        // On page 0 the action refills the tables from the stored profile ("0 V") and drops the
        // flag.
        setOutputValue(kSmall, QStringLiteral("0"));
        act->trigger();
        QVERIFY(!currentDevicePolling);
        QCOMPARE(tableTexts(moduleTable(scene(), 0)).first(), QStringLiteral("0 V"));

        // The profile gone: the flag drops all the same.
        currentDevicePolling = true;
        // With the profile removed there is nothing to refill, yet the flag still drops.
        AppContext::instance().removeDevice(kSmall);
        act->trigger();
        QVERIFY(!currentDevicePolling);
    }

    void wheelChangesNothing()
    {
        select(kBig);
        m_panel->refreshFlowChart();
        const QPoint middle = view()->viewport()->rect().center();
        const QPointF shown = view()->mapToScene(middle);
        // A Ctrl wheel and a plain wheel in opposite directions. Neither may zoom or scroll the
        // view.
        QWheelEvent wheel(QPointF(middle), view()->viewport()->mapToGlobal(middle), QPoint(), QPoint(0, -360),
                          Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QVERIFY(QApplication::sendEvent(view()->viewport(), &wheel));
        QWheelEvent plain(QPointF(middle), view()->viewport()->mapToGlobal(middle), QPoint(), QPoint(0, 360),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view()->viewport(), &plain);
        // The same scene point stays under the viewport centre and the transform stays the
        // identity.
        QCOMPARE(view()->mapToScene(middle), shown);
        QVERIFY(view()->transform().isIdentity());
        // The chart is drawn around the scene point (0, 0).
        QVERIFY(QRectF(view()->viewport()->rect()).contains(view()->mapFromScene(QPointF(0, 0))));
    }

    // The model key of card devices: mapped in the card edition, kept in
    // the serial one; every refresh takes the mapped key.
    void cardModelKeys()
    {
        // A card-style name whose model part is not a plain model key. Run mode 3 is set before
        // storing.
        const QString kv11 = QStringLiteral("SNMP(KV11)_192.168.1.7");
        DeviceProfile p = profileOf(kv11, "KV_SMALL", "11");
        p.runInfo.runMode = 3;
        store(p);
        addRow(kv11);
        select(kv11);
        m_panel->refreshFlowChart();
        // The card edition maps it to the model key "KV11(1-3kVA)" and keeps the part after the
        // underscore. The other edition returns the name unchanged.
        QCOMPARE(view()->mapCardModelKey(kv11),
                 cardEdition() ? QStringLiteral("KV11(1-3kVA)_192.168.1.7") : kv11);
        const auto* input = qobject_cast<ModelGraphicItem*>(scene()->moduleOfId(1));
        // Under the mapped key, module 1 takes the title used by the listed small models.
        // Unmapped, it takes the other title (see smallLayout_data).
        QCOMPARE(input->titleItem()->title(), cardEdition() ? QStringLiteral("输入") : QStringLiteral("主路"));
        // The mapped key also changes the second battery row's unit from V to %.
        QCOMPARE(tableTexts(moduleTable(scene(), 2)), cardEdition() ? QStringList({"432 V", "100 %"})
                                                                      : QStringList({"432 V", "100 V"}));

        const QString znd = QStringLiteral("SNMP(ZND31)_10.0.0.6");
        store(profileOf(znd, "ZND", "31"));
        addRow(znd);
        select(znd);
        m_panel->refreshFlowChart();
        const QStringList battery = cardEdition() ? QStringList({"432 V", "100 %"}) : QStringList({"432 V", "100 V"});
        QCOMPARE(tableTexts(moduleTable(scene(), 2)), battery);
        // Live data and a disconnect keep the rows of the mapped model.
        DeviceProfile stored;
        QVERIFY(AppContext::instance().getDeviceProfile(znd, stored));
        // Run mode 2 plus a new battery value, so the next refill must use the mapped key's rows.
        stored.runInfo.runMode = 2;
        stored.runInfo.battery.groups[1].items[1].value = QStringLiteral("99");
        store(stored);
        // The live-data refill keeps the mapped model's rows, and the new battery value shows in
        // %.
        liveData(znd);
        QCOMPARE(tableTexts(moduleTable(scene(), 2)),
                 cardEdition() ? QStringList({"432 V", "99 %"}) : QStringList({"432 V", "99 V"}));
        // In the card edition the ZND31 rows show output items 25, 31 and 46 as in znd31Tables.
        // Otherwise only the first row has a text.
        QCOMPARE(tableTexts(moduleTable(scene(), 0)),
                 cardEdition() ? QStringList({"220 V", "49.9 Hz", "38 %"}) : QStringList({"220 V", "", ""}));
        stored.runInfo.battery.groups[1].items[1].value = QStringLiteral("98");
        store(stored);
        // The disconnect refill also uses the mapped key and picks up the newly stored 98.
        m_disconnect.trigger();
        QCOMPARE(tableTexts(moduleTable(scene(), 2)),
                 cardEdition() ? QStringList({"432 V", "98 %"}) : QStringList({"432 V", "98 V"}));
    }
};

QTEST_MAIN(TestFlowChartView)
#include "tst_flowchartview.moc"
