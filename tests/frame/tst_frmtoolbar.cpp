// Tool bars from the plain tool-bar file: order by id, docking, flags and
// buttons that name actions of the menus.

#include "frame/frmtoolbar.h"
#include "framesupport.h"

#include <QAction>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

#include <memory>

// Fixture for the tool-bar loader. Each test starts from an empty frame registry and a new main
// window, with three actions and one plain object registered the way the menus register them.
class TestFrmToolBar : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Owns the main window that tool bars dock into. Resetting it in init and cleanup destroys
    // those docked bars along with it.
    std::unique_ptr<QMainWindow> m_window;
    QList<QAction*> m_actions;

    QString path() const { return m_dir.path() + "/Toolbar.xml"; }

    // Wraps the given tool bars in a ToolBars root element, overwrites the one file and loads it.
    // The loader is a local object, so each check relies on what load leaves behind after the
    // loader is gone: registered ids and bars on the window.
    void build(const QString& toolBars)
    {
        QVERIFY(writeWholeFile(path(), ("<ToolBars>" + toolBars + "</ToolBars>").toUtf8()));
        CFrmToolBar frame(path());
        frame.load();
    }
    // Looks the id up in the frame registry. Gives null when the id is not registered or names
    // something that is not a QToolBar.
    static QToolBar* toolBar(const QString& id) { return qobject_cast<QToolBar*>(registered(id)); }
    static QStringList texts(const QToolBar* bar)
    {
        QStringList list;
        for (const QAction* a : bar->actions())
            list << a->text();
        return list;
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void init()
    {
        // Clearing the registry before the window is replaced keeps ids registered by the previous
        // test from being found.
        resetFrameRegistry();
        m_window.reset(new QMainWindow);
        CFrmModuleMgr::instance()->setMainWindow(m_window.get());
        // the actions the menus would have registered
        FrmObjectMap objects;
        for (const char* id : {"{1}", "{2}", "{3}"}) {
            auto* a = new QAction(QString("act") + id, m_window.get());
            objects[id] = a;
        }
        // A registered object that is not a QAction. A button that names it must produce nothing.
        objects["{menu}"] = new QObject(m_window.get());
        CFrmModuleMgr::instance()->setObjects(objects);
    }
    void cleanup()
    {
        m_window.reset();
        resetFrameRegistry();
    }

    void buttonsAndToolBarsInIdOrder()
    {
        build("<toolbar name=\"Second\" id=\"{T2}\" DefArea=\"Top\">"
              "<button id=\"{3}\"/><button id=\"{1}\"/><button id=\"{missing}\"/><button id=\"{menu}\"/></toolbar>"
              "<toolbar name=\"First\" id=\"{T1}\" DefArea=\"Top\"><button id=\"{2}\"/></toolbar>");
        // The file lists {3} before {1}, yet the bar holds act{1} then act{3}, so buttons follow
        // id order. {missing} is unregistered and {menu} is not an action, so both are dropped.
        QCOMPARE(texts(toolBar("{T2}")), (QStringList{"act{1}", "act{3}"}));
        QCOMPARE(texts(toolBar("{T1}")), QStringList{"act{2}"});
        // {T2} comes first in the file, but the first child found is "First" ({T1}), so tool bars
        // are also created in id order.
        const QList<QToolBar*> bars = m_window->findChildren<QToolBar*>();
        QCOMPARE(bars.size(), 2);
        QCOMPARE(bars.at(0)->windowTitle(), QString("First"));
        QCOMPARE(m_window->toolBarArea(bars.at(0)), Qt::TopToolBarArea);
        QCOMPARE(toolBar("{T2}")->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
        QCOMPARE(toolBar("{T2}")->allowedAreas(), Qt::AllToolBarAreas);

        QObject* object = nullptr;
        QVERIFY(CEnvironment::instance()->findObject("{T1}", &object));
        // toToolBar reflects the object found last. It gives the bar after {T1} was found, and
        // null after an action was found.
        QCOMPARE(CFrmToolBar::toToolBar(), toolBar("{T1}"));
        QVERIFY(CEnvironment::instance()->findObject("{1}", &object));
        QVERIFY(!CFrmToolBar::toToolBar());
    }

    void areaAndFlags()
    {
        // MoveEnable "0" gives a fixed bar and "3" a movable one. AllowArea "Top" still leaves all
        // areas allowed. "top" is not the upper-case area name.
        build("<toolbar name=\"L\" id=\"{L}\" DefArea=\"Left\" MoveEnable=\"0\"/>"
              "<toolbar name=\"R\" id=\"{R}\" DefArea=\"Right\" MoveEnable=\"3\" AllowArea=\"Top\"/>"
              "<toolbar name=\"B\" id=\"{B}\" DefArea=\"Bottom\"/>"
              "<toolbar name=\"u\" id=\"{U}\" DefArea=\"top\" LoadEnable=\"1\"/>");
        QCOMPARE(m_window->toolBarArea(toolBar("{L}")), Qt::LeftToolBarArea);
        QCOMPARE(m_window->toolBarArea(toolBar("{R}")), Qt::RightToolBarArea);
        QCOMPARE(m_window->toolBarArea(toolBar("{B}")), Qt::BottomToolBarArea);
        QVERIFY(!toolBar("{L}")->isMovable());
        QVERIFY(toolBar("{R}")->isMovable());
        QCOMPARE(toolBar("{R}")->allowedAreas(), Qt::AllToolBarAreas);
        // lower-case area: not docked, shown on its own
        QToolBar* loose = toolBar("{U}");
        QVERIFY(!loose->parent());
        QVERIFY(loose->isVisible());
        // The undocked bar has no parent, so destroying the window would not delete it.
        delete loose;
    }

    void unreadableFileOrNoWindowBuildsNothing()
    {
        useProgramKey();
        // The enciphered file does not parse as XML, so the load only logs the open failure.
        QVERIFY(writeEnciphered(path(), "<T><toolbar id=\"{T}\" DefArea=\"Top\"/></T>")); // the menus' cipher
        {
            LogCapture log;
            CFrmToolBar frame(path());
            frame.load();
            QVERIFY(log.contains(QString::fromUtf8("打开%1路径失败: not XML").arg(path())));
        }
        QVERIFY(writeWholeFile(path(), "<T><toolbar id=\"{T}\" DefArea=\"Top\"/></T>"));
        // The main window is removed from the manager, but m_window still exists, so the later
        // check can still find any bars added to it.
        CFrmModuleMgr::instance()->setMainWindow(nullptr);
        {
            LogCapture log;
            CFrmToolBar frame(path());
            frame.load();
            QVERIFY(log.contains(QString::fromUtf8("UIFrame获取主程序失败")));
        }
        // Neither the unreadable file nor the readable one loaded without a main window registered
        // {T}.
        QVERIFY(!registered("{T}"));
        QVERIFY(m_window->findChildren<QToolBar*>().isEmpty());
    }
};

QTEST_MAIN(TestFrmToolBar)
#include "tst_frmtoolbar.moc"
