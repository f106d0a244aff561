// Docks from the dock file: areas, order within an area, the central
// widget, sizes, flags, and files that cannot be read.

#include "frame/frmdockwidget.h"
#include "framesupport.h"

#include <QDockWidget>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Each test writes a dock file into a temporary directory and loads it through CFrmDockWidget
// against a fresh 1000 x 700 main window. It then inspects the docks through the frame registry
// and the window.
class TestFrmDockWidget : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Owned here and replaced in init; destroying it in cleanup also destroys the docks parented
    // to it.
    std::unique_ptr<QMainWindow> m_window;

    QString path() const { return m_dir.path() + "/DockWidget.xml"; }

    // The loader is local, and the docks it makes outlive it, parented to the main window. The
    // body is wrapped in a Docks element because only direct children of the document element
    // become docks.
    void build(const QString& docks)
    {
        QVERIFY(writeEnciphered(path(), "<Docks>" + docks + "</Docks>"));
        CFrmDockWidget frame(path());
        frame.load();
    }
    // Null when the id is unregistered or names an object that is not a dock.
    static QDockWidget* dock(const QString& id) { return qobject_cast<QDockWidget*>(registered(id)); }
    static QString element(const QString& id, const QString& attributes)
    {
        // Each element gets the title N plus its id and width limits of 100 to 400, so only the
        // attributes passed in vary between rows.
        return QStringLiteral("<dockwidget name=\"N%1\" id=\"%1\" maxW=\"400\" minW=\"100\" %2/>").arg(id, attributes);
    }

private slots:
    void initTestCase()
    {
        // Set once for the whole run, before any file is written or loaded.
        useProgramKey();
        QVERIFY(m_dir.isValid());
    }
    void init()
    {
        // Cleared so that ids registered by an earlier test cannot be found.
        resetFrameRegistry();
        m_window.reset(new QMainWindow);
        m_window->resize(1000, 700);
        // The loader attaches its docks to the main window held by the module manager.
        CFrmModuleMgr::instance()->setMainWindow(m_window.get());
    }
    void cleanup()
    {
        m_window.reset();
        resetFrameRegistry();
    }

    void placedInItsArea_data()
    {
        QTest::addColumn<QString>("area");
        QTest::addColumn<int>("expected");
        QTest::newRow("Left") << "Left" << int(Qt::LeftDockWidgetArea);
        QTest::newRow("Right") << "Right" << int(Qt::RightDockWidgetArea);
        QTest::newRow("Top") << "Top" << int(Qt::TopDockWidgetArea);
        QTest::newRow("Bottom") << "Bottom" << int(Qt::BottomDockWidgetArea);
        // Area names must match exactly: a lower-case or empty name leaves the dock with no area.
        QTest::newRow("lower case") << "left" << int(Qt::NoDockWidgetArea);
        QTest::newRow("missing") << "" << int(Qt::NoDockWidgetArea);
    }
    void placedInItsArea()
    {
        QFETCH(QString, area);
        QFETCH(int, expected);
        build(element("{D}", "DefArea=\"" + area + "\""));
        QDockWidget* d = dock("{D}"); // registered even when not placed
        QVERIFY(d);
        QCOMPARE(d->parentWidget(), m_window.get());
        QCOMPARE(int(m_window->dockWidgetArea(d)), expected);
        QCOMPARE(d->windowTitle(), QString("N{D}"));
        QVERIFY(d->titleBarWidget());
    }

    void docksOfOneAreaAreOrderedById()
    {
        build(element("{B}", "DefArea=\"Left\"") + element("{A}", "DefArea=\"Left\""));
        // Dock geometry is laid out only after the window is shown and exposed. {B} is written
        // first, yet {A} ends above it, so order within an area follows the id, not the file.
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QVERIFY(dock("{A}")->geometry().top() < dock("{B}")->geometry().top());
    }

    void centralWidget_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("central");
        // Any non-zero integer makes the dock the central widget; a word such as true does not
        // count.
        QTest::newRow("1") << "1" << true;
        QTest::newRow("2") << "2" << true;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("word") << "true" << false;
    }
    void centralWidget()
    {
        QFETCH(QString, value);
        QFETCH(bool, central);
        build(element("{C}", "DefArea=\"Left\" isCenterWgt=\"" + value + "\""));
        QCOMPARE(m_window->centralWidget() == dock("{C}"), central);
        if (central) // nothing else of the record applies
            QCOMPARE(dock("{C}")->maximumWidth(), QWIDGETSIZE_MAX);
    }

    void userCannotMoveFloatOrClose()
    {
        // Even with the float, move and close flags set to 1, no feature is granted. AllowArea All
        // allows every area, while Left yields no area at all.
        build(element("{D}", "DefArea=\"Right\" FloatEnable=\"1\" MoveEnable=\"1\" CloseEnable=\"1\" AllowArea=\"All\"") +
              element("{E}", "DefArea=\"Right\" AllowArea=\"Left\""));
        QCOMPARE(dock("{D}")->features(), QDockWidget::NoDockWidgetFeatures);
        QCOMPARE(dock("{D}")->allowedAreas(), Qt::AllDockWidgetAreas);
        QCOMPARE(dock("{E}")->allowedAreas(), Qt::NoDockWidgetArea);
    }

    void sizes()
    {
        // These elements carry no name attribute and only some of the size attributes.
        build("<dockwidget id=\"{L}\" DefArea=\"Left\" minH=\"500\" maxW=\"300\" minW=\"120\"/>"
              "<dockwidget id=\"{B}\" DefArea=\"Bottom\" minH=\"500\" maxW=\"x\"/>");
        QCOMPARE(dock("{L}")->maximumWidth(), 300);
        QCOMPARE(dock("{L}")->minimumWidth(), 120);
        QCOMPARE(dock("{L}")->minimumHeight(), 0); // minH only for top and bottom docks
        QCOMPARE(dock("{B}")->minimumHeight(), 500);
        QCOMPARE(dock("{B}")->maximumWidth(), 0); // no usable maxW: cannot be seen
    }

    void laterElementWithTheSameIdWins()
    {
        // Two elements share one id: a single dock survives, and it takes the later element's
        // area.
        build(element("{D}", "DefArea=\"Left\"") + element("{D}", "DefArea=\"Right\""));
        QCOMPARE(m_window->findChildren<QDockWidget*>().size(), 1);
        QCOMPARE(m_window->dockWidgetArea(dock("{D}")), Qt::RightDockWidgetArea);
    }

    void wrappedElementsGiveNoDocks()
    {
        // Elements nested one level deeper are not read as docks.
        build("<group>" + element("{D}", "DefArea=\"Left\"") + "</group>");
        QVERIFY(!registered("{D}"));
        QVERIFY(m_window->findChildren<QDockWidget*>().isEmpty());
    }

    void unreadableFileOrNoWindowBuildsNothing()
    {
        {
            // The two cases run in their own scopes, so each LogCapture holds only its own load's
            // messages: first there is no file at all, then a readable file with no main window.
            QFile::remove(path());
            LogCapture log;
            CFrmDockWidget frame(path());
            frame.load();
            QVERIFY(log.contains(QString::fromUtf8("打开%1路径失败: no such file").arg(path())));
        }
        {
            // This file can be read; what fails is the null main window set next.
            QVERIFY(writeEnciphered(path(), "<D>" + element("{D}", "DefArea=\"Left\"") + "</D>"));
            CFrmModuleMgr::instance()->setMainWindow(nullptr);
            LogCapture log;
            CFrmDockWidget frame(path());
            frame.load();
            QVERIFY(log.contains(QString::fromUtf8("UIFrame获取主程序失败")));
        }
        // Neither case registers the dock or adds one to the window.
        QVERIFY(!registered("{D}"));
        QVERIFY(m_window->findChildren<QDockWidget*>().isEmpty());
    }
};

QTEST_MAIN(TestFrmDockWidget)
#include "tst_frmdockwidget.moc"
