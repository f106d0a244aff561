// The page frame on a real X display: drawn see-through with its shadow
// only while a compositing manager runs (the test takes the manager's
// selection "_NET_WM_CM_S<screen>" itself, as a manager does), opaque and
// readable otherwise, also when a frame built under one is shown under the
// other; and every frame opening on the screen, with its title bar. Pages of the program
// from the page factory, dressed by the program's style sheet. Needs
// DISPLAY (./test.sh starts Xvfb); skipped without one.

#include "app/appcontext.h"
#include "app/pagekinds.h"
#include "app/windowsystem.h"
#include "frame/framelesswgt.h"
#include "frame/framelesswgtfactory.h"
#include "frame/icontentwgt.h"
#include "grabsupport.h"
#include "pagesupport.h"

#include <QDockWidget>
#include <QGraphicsEffect>
#include <QGridLayout>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

// Holds the compositing manager's selection of the default screen, as a
// compositing manager does, for as long as it lives.
class CompositorSelection
{
public:
    CompositorSelection()
    {
        int screen = 0;
        m_connection = xcb_connect(nullptr, &screen);
        if (xcb_connection_has_error(m_connection))
            return;
        const xcb_setup_t* setup = xcb_get_setup(m_connection);
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
        for (int i = 0; i < screen; ++i)
            xcb_screen_next(&it);
        const xcb_window_t window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, it.data->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(name.size()), name.constData()), nullptr);
        if (!atom)
            return;
        xcb_set_selection_owner(m_connection, window, atom->atom, XCB_CURRENT_TIME);
        xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
            m_connection, xcb_get_selection_owner(m_connection, atom->atom), nullptr);
        m_owned = owner && owner->owner == window;
        std::free(owner);
        std::free(atom);
    }
    // Closing the connection destroys the window: the selection has no owner.
    ~CompositorSelection() { xcb_disconnect(m_connection); }
    bool owned() const { return m_owned; }

private:
    xcb_connection_t* m_connection = nullptr;
    bool m_owned = false;
};

// A page of a given size that paints nothing of its own.
class PlainPage : public IContentWgt
{
public:
    explicit PlainPage(const QSize& size) { setFixedSize(size); }
    void OkBtnClicked() override {}
    void CancelBtnClicked() override {}
    void CloseBtnClicked() override {}
    void setDeviceJson(const QJsonObject&) override {}
};

bool nearBlack(QRgb pixel)
{
    return qRed(pixel) < 24 && qGreen(pixel) < 24 && qBlue(pixel) < 24;
}

// Near-black pixels along the window's edge, in a band of `band` pixels.
int blackEdgePixels(const QImage& image, int band)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const bool edge = x < band || y < band || x >= image.width() - band || y >= image.height() - band;
            if (edge && nearBlack(image.pixel(x, y)))
                ++count;
        }
    }
    return count;
}

// Squares of 6 x 6 pixels, on a grid over the window, that are black
// through and through: text strokes are thinner, unpainted areas are not.
int blackSquares(const QImage& image)
{
    int count = 0;
    for (int top = 0; top + 6 <= image.height(); top += 6) {
        for (int left = 0; left + 6 <= image.width(); left += 6) {
            bool black = true;
            for (int y = top; black && y < top + 6; ++y) {
                for (int x = left; black && x < left + 6; ++x)
                    black = nearBlack(image.pixel(x, y));
            }
            count += black ? 1 : 0;
        }
    }
    return count;
}

// The screen as the X server shows it where the window lies.
QImage shownOnScreen(QWidget* window, const QString& name)
{
    QCoreApplication::processEvents();
    QTest::qWait(100);
    const QRect area = window->frameGeometry();
    const QImage image = window->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    image.save(screenshotFolder() + "/" + name + ".png");
    return image;
}

} // namespace

class TestPageFrameXvfb : public QObject
{
    Q_OBJECT
    QTemporaryDir m_settings;
    std::unique_ptr<QWidget> m_mainWidget;

    static QWidget* inner(CFramelessWgt* frame) { return frame->findChild<QWidget*>("DockContentWgt"); }

    void checkOpaque(CFramelessWgt* frame, const QString& shot)
    {
        // What the screen shows first: nothing of the frame black.
        const QImage shown = shownOnScreen(frame, shot);
        QCOMPARE(shown.size(), frame->size());
        QCOMPARE(blackEdgePixels(shown, 5), 0);
        QCOMPARE(blackSquares(shown), 0);
        QVERIFY(!frame->drawsShadow());
        QVERIFY(!frame->testAttribute(Qt::WA_TranslucentBackground));
        QVERIFY(frame->windowHandle());
        QVERIFY(!frame->windowHandle()->format().hasAlpha());
        QCOMPARE(inner(frame)->geometry(), frame->rect()); // no shadow margin
        QVERIFY(!inner(frame)->graphicsEffect()->isEnabled());
    }
    void checkSeeThrough(CFramelessWgt* frame)
    {
        QVERIFY(frame->drawsShadow());
        QVERIFY(frame->testAttribute(Qt::WA_TranslucentBackground));
        QVERIFY(frame->windowHandle());
        QVERIFY(frame->windowHandle()->format().hasAlpha());
        QCOMPARE(inner(frame)->geometry(), frame->rect().adjusted(5, 5, -5, -5));
        QVERIFY(inner(frame)->graphicsEffect()->isEnabled());
    }

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X display (./test.sh starts Xvfb)");
        if (compositingManagerRunning())
            QSKIP("the display runs a compositing manager of its own");
        initProgramResources();
        QVERIFY(m_settings.isValid());
        useSettingsFolder(m_settings.path(), 1);
        QVERIFY(installLanguageFile(0));
        QVERIFY(useProgramFont());
        QVERIFY(useProgramStyle());
        m_mainWidget = showMainWindowStandIn();
        QVERIFY(m_mainWidget);
    }

    void cleanupTestCase()
    {
        AppContext::instance().setMainWidget(nullptr);
        m_mainWidget.reset();
    }

    // Without a compositing manager the frames of the program's pages are
    // opaque: nothing of them shows black.
    void opaqueWithoutCompositingManager_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("about") << int(PageAbout);
        QTest::newRow("language") << int(PageLanguage);
        QTest::newRow("history") << int(PageHistoryRecords);
        QTest::newRow("SCode records") << int(PageScodeRecords);
    }
    void opaqueWithoutCompositingManager()
    {
        QFETCH(int, kind);
        QVERIFY(!compositingManagerRunning());
        CFramelessWgt* frame = createFramelessWgt(kind);
        QVERIFY(frame);
        frame->showWgt();
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        checkOpaque(frame, QStringLiteral("frame-opaque-%1").arg(kind));
        frame->hide();
    }

    // A manager that starts or ends while the program runs: the next
    // opening follows it, with the same frame.
    void followsTheManager()
    {
        CFramelessWgt frame(m_mainWidget.get());
        frame.setContentWgt(new PlainPage(QSize(400, 300)));
        frame.showWgt();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        checkOpaque(&frame, "frame-before-manager");
        const QSize opaqueSize = frame.size();
        frame.hide();
        {
            CompositorSelection manager;
            QVERIFY(manager.owned());
            QVERIFY(compositingManagerRunning());
            frame.showWgt();
            QVERIFY(QTest::qWaitForWindowExposed(&frame));
            checkSeeThrough(&frame);
            QCOMPARE(frame.size(), opaqueSize + QSize(10, 10));
            frame.hide();

            // A frame built while the manager runs.
            CFramelessWgt built(m_mainWidget.get());
            QVERIFY(built.drawsShadow());
            built.setContentWgt(new PlainPage(QSize(300, 200)));
            built.showWgt();
            QVERIFY(QTest::qWaitForWindowExposed(&built));
            checkSeeThrough(&built);
            built.hide();
        }
        QVERIFY(!compositingManagerRunning());
        frame.showWgt();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        checkOpaque(&frame, "frame-after-manager");
        QCOMPARE(frame.size(), opaqueSize);
        frame.hide();
    }

    // Over the maximised main window a frame taller than the window opens
    // with its title bar on the screen; a frame larger than the screen
    // keeps its size and opens at the screen's top-left corner.
    void framesOpenOnTheScreen()
    {
        const QRect available = m_mainWidget->screen()->availableGeometry();
        CFramelessWgt* history = createFramelessWgt(PageHistoryRecords);
        QVERIFY(history);
        history->showWgt();
        QVERIFY(QTest::qWaitForWindowExposed(history));
        QVERIFY2(history->height() > m_mainWidget->height() - 123, qPrintable(QString::number(history->height())));
        QVERIFY2(available.contains(history->frameGeometry()),
                 qPrintable(QString("%1,%2 %3x%4").arg(history->x()).arg(history->y()).arg(history->width()).arg(history->height())));
        // Where the X server put it.
        QTRY_COMPARE(history->windowHandle()->geometry(), history->geometry());
        QVERIFY(history->windowHandle()->geometry().top() >= available.top());
        history->hide();

        CFramelessWgt huge(m_mainWidget.get());
        huge.setContentWgt(new PlainPage(available.size() + QSize(200, 150)));
        huge.showWgt();
        QVERIFY(QTest::qWaitForWindowExposed(&huge));
        QCOMPARE(huge.pos(), available.topLeft());
        QVERIFY(huge.width() > available.width() && huge.height() > available.height()); // nothing of the page cut
        QTRY_COMPARE(huge.windowHandle()->geometry(), huge.geometry());
        const QWidget* title = huge.findChild<QWidget*>("ExtendDockTitleBtn");
        QVERIFY(title->isVisible());
        QVERIFY(available.contains(QRect(title->mapToGlobal(QPoint(0, 0)), QSize(200, 20))));
        huge.hide();
    }
};

UPS_TEST_MAIN_ON_DISPLAY(TestPageFrameXvfb)
#include "tst_pageframe_xvfb.moc"
