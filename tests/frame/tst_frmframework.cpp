// The frame registry: lookups by id, the typed getters, action binding,
// release at the end of the run and the frame build with missing files.

#include "frame/frmdockwidget.h"
#include "frame/frmframework.h"
#include "frame/frmmenu.h"
#include "frame/frmtoolbar.h"
#include "framesupport.h"

#include <QAction>
#include <QDockWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QtTest>

#include <memory>

namespace {

// Counts its calls and owns a CFrmHelper, so connections bound through that helper belong to this
// receiver.
class Receiver : public QObject
{
public:
    void count() { ++calls; }
    int calls = 0;
    CFrmHelper helper;
};

// Upper-case ids; a lower-case copy of one is not found, because lookups compare the exact text.
const char* const kAction = "{11111111-AAAA-4000-8000-000000000001}";
const char* const kDock = "{11111111-AAAA-4000-8000-000000000002}";
const char* const kMenu = "{11111111-AAAA-4000-8000-000000000003}";

} // namespace

class TestFrmFramework : public QObject
{
    Q_OBJECT
    QPointer<QAction> m_action;
    QPointer<QDockWidget> m_dock;
    QPointer<QMenu> m_menu;

    // The action gets the test object as parent; the dock and menu have none. setObjects puts this
    // map into the registry in place of what was there.
    void registerFixtures()
    {
        m_action = new QAction(this);
        m_dock = new QDockWidget;
        m_menu = new QMenu;
        FrmObjectMap objects;
        objects[kAction] = m_action;
        objects[kDock] = m_dock;
        objects[kMenu] = m_menu;
        CFrmModuleMgr::instance()->setObjects(objects);
    }

private slots:
    // Runs first: nothing has been found yet in this process.
    void gettersBeforeAnyLookupLogAndGiveNull()
    {
        // QtTest runs init before this slot too, so the fixtures are registered. No findObject has
        // run yet, though, so each typed getter has nothing to return and logs its own failure
        // line.
        LogCapture log;
        QVERIFY(!CFrmAction::toAction());
        QVERIFY(!CFrmWidget::toWidget());
        QVERIFY(!CFrmMenu::toMenu());
        QVERIFY(!CFrmToolBar::toToolBar());
        QVERIFY(log.contains(QString::fromUtf8("获取对应的Action失败")));
        QVERIFY(log.contains(QString::fromUtf8("获取对应的Widgt失败")));
        QVERIFY(log.contains(QString::fromUtf8("获取对应的Menu失败")));
        QVERIFY(log.contains(QString::fromUtf8("获取对应的ToolBar失败")));
    }

    // QtTest calls init and cleanup around every test slot instead of running them as tests.
    void init() { registerFixtures(); }
    void cleanup()
    {
        delete m_action;
        delete m_dock;
        delete m_menu;
        // Cleared after the deletes, so the next init starts from an empty registry.
        resetFrameRegistry();
    }

    void factoryKinds()
    {
        // Kinds 0, 1 and 2 give the menu, dock and toolbar builders; any other kind, such as 3 or
        // -1, gives null.
        std::unique_ptr<FrmFactory> menu(FrmFactory::create(0));
        std::unique_ptr<FrmFactory> dock(FrmFactory::create(1));
        std::unique_ptr<FrmFactory> bar(FrmFactory::create(2));
        QVERIFY(dynamic_cast<CFrmMenu*>(menu.get()));
        QVERIFY(dynamic_cast<CFrmDockWidget*>(dock.get()));
        QVERIFY(dynamic_cast<CFrmToolBar*>(bar.get()));
        QVERIFY(!FrmFactory::create(3));
        QVERIFY(!FrmFactory::create(-1));
        // Created by the factory, the dock and toolbar builders read their files from the Config
        // folder.
        QVERIFY(static_cast<CFrmDockWidget*>(dock.get())->path().endsWith("/Config/DockWidget.xml"));
        QVERIFY(static_cast<CFrmToolBar*>(bar.get())->path().endsWith("/Config/Toolbar.xml"));
    }

    void unknownIdFailsAndKeepsTheLatestFound()
    {
        QObject* object = nullptr;
        QVERIFY(CEnvironment::instance()->findObject(kAction, &object));
        QCOMPARE(object, m_action.data());

        object = nullptr;
        // A failed lookup sets the out-parameter to null but leaves the typed getters on the
        // latest object found.
        QVERIFY(!CEnvironment::instance()->findObject("{NOT-THERE}", &object));
        QVERIFY(!object);
        QCOMPARE(CFrmAction::toAction(), m_action.data()); // still the earlier find

        // letter case counts
        const QByteArray lower = QByteArray(kAction).toLower();
        QVERIFY(!CEnvironment::instance()->findObject(lower.constData(), &object));
        QVERIFY(!object);
    }

    void typedGettersCheckTheType()
    {
        QObject* object = nullptr;
        QVERIFY(CEnvironment::instance()->findObject(kAction, &object));
        // Each typed getter checks the type of the latest object found. After the action is found,
        // asking for a dock, a menu or a widget gives null.
        QVERIFY(!CFrmDockWidget::toDockWidget()); // an action asked for as a dock
        QVERIFY(!CFrmMenu::toMenu());
        QVERIFY(!CFrmWidget::toWidget());
        QCOMPARE(CFrmAction::toAction(), m_action.data());

        QVERIFY(CEnvironment::instance()->findObject(kDock, &object));
        QCOMPARE(CFrmDockWidget::toDockWidget(), m_dock.data());
        QCOMPARE(CFrmWidget::toWidget(), static_cast<QWidget*>(m_dock.data()));
        QVERIFY(!CFrmAction::toAction());

        // The QString overload takes the out-parameter by reference. toMenu and toAction also
        // accept an explicit object and check its type.
        QVERIFY(CEnvironment::instance()->findObject(QString(kMenu), object));
        QCOMPARE(CFrmMenu::toMenu(), m_menu.data());
        QCOMPARE(CFrmMenu::toMenu(object), m_menu.data());
        QVERIFY(!CFrmAction::toAction(object));
    }

    void laterRegistrationReplaces()
    {
        // The map is copied, altered and set back: registering a new object under an existing id
        // replaces the old one.
        FrmObjectMap objects;
        CFrmModuleMgr::instance()->getObjects(objects);
        objects[kAction] = m_dock;
        CFrmModuleMgr::instance()->setObjects(objects);
        QObject* object = nullptr;
        QVERIFY(CEnvironment::instance()->findObject(kAction, &object));
        QCOMPARE(object, static_cast<QObject*>(m_dock.data()));
    }

    void connectFrameActionBindsAMemberFunction()
    {
        Receiver receiver;
        QVERIFY(receiver.helper.connectFrameAction(kAction, &receiver, &Receiver::count));
        m_action->trigger();
        QCOMPARE(receiver.calls, 1);

        // each binding adds one connection
        QVERIFY(receiver.helper.connectFrameAction(kAction, &receiver, &Receiver::count));
        m_action->trigger();
        QCOMPARE(receiver.calls, 3);

        // ids that name no action bind nothing
        QVERIFY(!receiver.helper.connectFrameAction("{NOT-THERE}", &receiver, &Receiver::count));
        QVERIFY(!receiver.helper.connectFrameAction(kDock, &receiver, &Receiver::count));
    }

    void connectionsEndWithTheHelper()
    {
        int calls = 0;
        {
            // The helper lives only in this scope. Its connection ends when it is destroyed, so
            // the second trigger leaves the count at 1.
            CFrmHelper helper;
            QVERIFY(helper.connectFrameAction(kAction, [&calls] { ++calls; }));
            m_action->trigger();
        }
        m_action->trigger();
        QCOMPARE(calls, 1);
    }

    void releaseObjectsOncePerSnapshot()
    {
        // This lookup fixes which objects releaseObjects will delete; {LATE} is added only
        // afterwards.
        QObject* object = nullptr;
        QVERIFY(CEnvironment::instance()->findObject(kMenu, &object));
        // registered after the latest lookup: left alone
        auto* late = new QAction(this);
        FrmObjectMap objects;
        CFrmModuleMgr::instance()->getObjects(objects);
        objects["{LATE}"] = late;
        CFrmModuleMgr::instance()->setObjects(objects);
        QPointer<QAction> lateGuard(late);

        CEnvironment::instance()->releaseObjects();
        CEnvironment::instance()->releaseObjects(); // schedules nothing more
        // Deletion is deferred. The posted DeferredDelete events run here, after which the three
        // registered fixtures are gone while late survives and is deleted by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!m_action);
        QVERIFY(!m_dock);
        QVERIFY(!m_menu);
        QVERIFY(lateGuard);
        delete late;
    }

    void buildWithoutFrameFilesGoesOn()
    {
        // The Config files are looked for beside the test executable, where there are none, so
        // each builder logs an open failure and adds nothing.
        QMainWindow window;
        CFrmModuleMgr::instance()->setMainWindow(&window);
        LogCapture log;
        CEnvironment::instance()->build();
        QVERIFY(log.containsPart(QString::fromUtf8("打开")));
        QVERIFY(log.contains(QString::fromUtf8("打开%1路径失败: no such file")
                                 .arg(QCoreApplication::applicationDirPath() + "/Config/DockWidget.xml")));
        QVERIFY(window.menuBar()->actions().isEmpty());
        QVERIFY(window.findChildren<QDockWidget*>().isEmpty());
        // A build that finds no files leaves the registry as it was.
        QCOMPARE(registered(kAction), static_cast<QObject*>(m_action.data())); // registry as it was
        // the frame objects stay until the application object goes
    }
};

// QTEST_MAIN creates the widget-capable application object that the main windows and menus need.
QTEST_MAIN(TestFrmFramework)
#include "tst_frmframework.moc"
