// The frame files the build lays into Config/: they decipher to their
// sources, carry every id the program looks up, and every text they show is
// in "language.json" for both languages.

#include "frame/frmdockwidget.h"
#include "frame/frmmenu.h"
#include "frame/frmtoolbar.h"
#include "frame/menubarxmlvisitor.h"
#include "framesupport.h"

#include <QAction>
#include <QDockWidget>
#include <QDomDocument>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QtTest>

#include <memory>

namespace {

// Plain source files from the source tree and the files the build lays into Config/, both rooted
// at paths given at compile time.
const QString kSource = QStringLiteral(UPS_SOURCE_ROOT) + "/resources/config/";
const QString kBuilt = QStringLiteral(UPS_BIN_DIR) + "/Config/";

// Actions bound by the main window, the device list and the overview.
const QStringList kActionIds = {
    "{789E63E2-224B-43CB-99E3-4D773E3A8027}", "{23883797-8865-4118-A93B-FAADA175F4C2}",
    "{B2C3550D-B38D-4AC2-9A2B-7E106B36F670}", "{3FBEC373-2FD6-4862-8639-52B1FAA384B2}",
    "{B2C3550D-B38D-4AC2-9A2B-7E106B36D430}", "{6439CE16-A2A6-46B3-BFC6-A54B6F7105CB}",
    "{B2C3550D-B38D-4AC2-9A2B-7F544A36C769}", "{B2C3550D-B65D-4FC2-93DB-9C534G39C927}",
    "{B2C3550D-B65D-4FC2-93DB-7F544A36C779}", "{366A04F6-79B0-45F0-BDE4-4F088F2367F2}",
    "{FB571149-D4A7-4FA2-80DE-16535CD2680A}", "{E25CB10E-993D-4E53-9C8D-FEF2C346BD7A}",
    "{3CB0DC52-DBCE-4F14-BEB9-CF1064C00A68}", "{6439CE16-A2A6-46B3-BFC6-A54B6F9006FC}",
    "{A8D7330D-3E60-449C-930F-671E3C3AA4D9}", "{23883797-5665-4118-A93B-FAADA175F7F9}",
    "{E25CB10E-993D-4E53-9C8D-FCF2C3469766}",
    // overview workspace
    "{52BEC7AA-FC5A-4EAC-AD45-BAB43536F24B}", "{52BEC7AA-FC5A-4EAC-AD45-BAB34578F24C}",
    "{52BEC7AA-FC5A-4EAC-AD45-BAB54590F27B}", "{52BEC7AA-FC5A-4EAC-AD45-BAB86732D43C}",
    "{3D0E3FB3-3F44-4FBA-A69B-D3BCB2089AE8}", "{AF8AD171-99C2-4AEC-B251-49B74074DD2A}",
    "{1072B8CC-402F-4FC7-B9A3-07B7DF973E4D}", "{41E7A5BE-C8DC-4C11-89DA-DB3C536AD78C}",
    // SCode context menu
    "{D5F2AED8-8C26-4DEA-BE66-1746CA01D88E}", "{3811FE6C-7F44-4FD9-A322-8F0B29A396B3}"};
// The device list's context menu must be registered under this id, holding the four actions below.
const QString kDeviceMenu = "{A77C3C45-8FB0-4837-B7A7-EF5D308C01DC}";
const QStringList kDeviceMenuActions = {
    "{CEFE873C-060F-4D01-A7B9-D57D2362AB2A}", "{544E33AE-7408-454C-BB14-453667738942}",
    "{7F1C1FA6-0D96-41EE-872A-2AF821080909}", "{7F1C1FA6-0D96-41EE-872A-2AF821051939}"};
const QString kSCodeMenu = "{AA7184CE-3420-450A-A695-3D393E51F768}";
// Registered only when the card menus are loaded, as menusCarryEveryBoundId checks.
const QString kAlarmHistory = "{D7L8W6W6-W6G7-J7O8-X3C1-R8S2E6Y4K1S2}";
// entries of the serial edition for pages that have no id of their own
const QStringList kSerialOnly = {"{2C56F157-3946-46A4-8568-29A291CCD8FC}",  // calibration
                                 "{A09CEAC5-D368-4785-8DB4-5581D57C99DA}",  // trigger control
                                 "{FF69885F-562B-495C-920D-9CF1AFAB585A}"}; // firmware burn
const QString kOverviewDock = "{C168E476-E504-4526-B963-EAF96161881E}";

// Gathers every text a menu shows: the title only at the top level, where shownTitle is true, then
// each action's text, then the same for sub-menus with their titles left out.
void collectTexts(const MenuRecord& record, bool shownTitle, QStringList& texts)
{
    if (shownTitle)
        texts << record.title;
    for (const MenuActionRecord& a : record.actions)
        texts << a.text;
    for (const MenuRecord& sub : record.subMenus)
        collectTexts(sub, false, texts); // sub-menu titles are not looked up
}

} // namespace

// m_window is a fresh main window for each test function, owned here and registered with the
// module manager so loaded frames attach to it.
class TestFrameFiles : public QObject
{
    Q_OBJECT
    std::unique_ptr<QMainWindow> m_window;

    // Null when nothing is registered under id or the object is not a QAction.
    static QAction* action(const QString& id) { return qobject_cast<QAction*>(registered(id)); }

private slots:
    void initTestCase() { useProgramKey(); }
    // Each test starts from an empty registry and a new window, set as the main window before any
    // frame loads.
    void init()
    {
        resetFrameRegistry();
        m_window.reset(new QMainWindow);
        CFrmModuleMgr::instance()->setMainWindow(m_window.get());
    }
    void cleanup()
    {
        // The window goes first, and then the reset also clears the main-window entry, so the
        // registry no longer points at the destroyed window.
        m_window.reset();
        resetFrameRegistry();
    }

    void builtFilesDecipherToTheirSources_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("serial menus") << "Menu.xml";
        QTest::newRow("card menus") << "Menu_Snmp.xml";
        QTest::newRow("docks") << "DockWidget.xml";
    }
    void builtFilesDecipherToTheirSources()
    {
        QFETCH(QString, name);
        const QByteArray source = readWholeFile(kSource + name);
        // An empty source would make the comparison meaningless, so it is checked first; the
        // deciphered built file must equal the source, and its raw bytes must differ, showing the
        // built file really is enciphered.
        QVERIFY(!source.isEmpty());
        QCOMPARE(AesAlgorithm::Decrypt(kBuilt + name), source);
        QVERIFY(readWholeFile(kBuilt + name) != source);
    }

    void menusCarryEveryBoundId_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("card");
        QTest::newRow("serial") << "Menu.xml" << false;
        QTest::newRow("card") << "Menu_Snmp.xml" << true;
    }
    void menusCarryEveryBoundId()
    {
        QFETCH(QString, name);
        QFETCH(bool, card);
        LogCapture log;
        CFrmMenu frame(kBuilt + name);
        frame.load();
        // Any log line containing "dropped" fails the test, and the whole log is printed to show
        // what was lost while loading.
        QVERIFY2(!log.containsPart("dropped"), qPrintable(log.messages().join('\n')));

        for (const QString& id : kActionIds)
            QVERIFY2(action(id) && action(id)->isEnabled(), qPrintable(id));
        // The alarm-history entry exists only in the card menus, and the serial-only entries only
        // in the serial menus; each check compares presence with the card flag.
        QCOMPARE(action(kAlarmHistory) != nullptr, card);
        for (const QString& id : kSerialOnly)
            QCOMPARE(action(id) != nullptr, !card);

        auto* deviceMenu = qobject_cast<QMenu*>(registered(kDeviceMenu));
        QVERIFY(deviceMenu);
        for (const QString& id : kDeviceMenuActions)
            QVERIFY2(deviceMenu->actions().contains(action(id)), qPrintable(id));
        auto* scodeMenu = qobject_cast<QMenu*>(registered(kSCodeMenu));
        QVERIFY(scodeMenu);
        QVERIFY(!scodeMenu->actions().isEmpty());

        // the context menus are not in the menu bar; the menu bar is not empty
        const QList<QAction*> bar = m_window->menuBar()->actions();
        // The bar must have at least four top-level menus, and neither context menu may hang from
        // any of them.
        QVERIFY(bar.size() >= 4);
        for (QAction* entry : bar)
            QVERIFY(entry->menu() != deviceMenu && entry->menu() != scodeMenu);
    }

    void overviewDockCanBeSeen()
    {
        CFrmDockWidget frame(kBuilt + "DockWidget.xml");
        frame.load();
        QObject* object = nullptr;
        QVERIFY(CEnvironment::instance()->findObject(kOverviewDock.toUtf8().constData(), &object));
        QDockWidget* dock = CFrmDockWidget::toDockWidget();
        QVERIFY(dock);
        // The dock counts as placed if it is docked in some area or sits as the central widget.
        QVERIFY(m_window->dockWidgetArea(dock) != Qt::NoDockWidgetArea || m_window->centralWidget() == dock);
        QVERIFY(dock->maximumWidth() > 0);
        // Only after the window is shown at 1172×680 and exposed does the layout give the dock its
        // real width, which must then be over 500.
        m_window->resize(1172, 680);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QVERIFY(dock->width() > 500);
    }

    void toolBarButtonsAreMenuActions()
    {
        QDomDocument document;
        QFile plain(kBuilt + "Toolbar.xml");
        // Unlike the menu and dock files, the toolbar file is laid out plain, so it parses
        // straight from the built path.
        QVERIFY(document.setContent(&plain)); // laid out plain
        // Each pass loads one menu file into an empty registry; setMainWindow is called again
        // because resetFrameRegistry clears it.
        for (const char* menus : {"Menu.xml", "Menu_Snmp.xml"}) {
            resetFrameRegistry();
            CFrmModuleMgr::instance()->setMainWindow(m_window.get());
            CFrmMenu menuFrame(kBuilt + menus);
            menuFrame.load();
            CFrmToolBar frame(kBuilt + "Toolbar.xml");
            frame.load();
            const QList<QToolBar*> bars = m_window->findChildren<QToolBar*>();
            QVERIFY(!bars.isEmpty());
            const QDomElement first = document.documentElement().firstChildElement("toolbar");
            // The window keeps the bars from the earlier pass, so the last bar found is compared:
            // it needs one action for each button in the first <toolbar> element, so no button was
            // dropped.
            QCOMPARE(bars.last()->actions().size(), first.elementsByTagName("button").size());
        }
    }

    void shownTextsAreInTheDictionary()
    {
        LanguageTables tables;
        QVERIFY(tables.load());
        QStringList missing;
        for (const char* name : {"Menu.xml", "Menu_Snmp.xml"}) {
            QDomDocument document;
            // The plain sources are read here, not the enciphered built files.
            QVERIFY(document.setContent(readWholeFile(kSource + name)));
            CMenuBarXmlVisitor visitor;
            visitor.visit(document.documentElement());
            QStringList texts;
            for (const MenuRecord& record : visitor.menus())
                collectTexts(record, true, texts);
            // More than twenty texts guards against a visitor that found nothing, which would let
            // the dictionary check pass while checking nothing.
            QVERIFY(texts.size() > 20);
            for (const QString& text : texts) {
                if (!tables.translates(text))
                    missing << QString(name) + ": " + text;
            }
        }
        // Every missing text from both files is gathered first, so a single failure lists all of
        // them, each prefixed with its file name.
        QVERIFY2(missing.isEmpty(), qPrintable("not in language.json: " + missing.join(" | ")));
    }
};

QTEST_MAIN(TestFrameFiles)
#include "tst_framefiles.moc"
