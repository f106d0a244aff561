// The page frames of the program on a small screen: an X server of the
// test's own (Xvfb) with a screen of 1024 x 600, the main window shown
// maximised at its fixed size of 1172 x 680 as the program shows it, the
// program's style sheet and font. Every frame of the page factory opens
// wholly on the screen when it fits there, also one whose page sets its
// size while it is being shown (the firmware-burn page); a frame wider or
// higher than the screen opens at its left or top edge. Skipped when Xvfb
// cannot be started.

#include "app/appcontext.h"
#include "app/pagekinds.h"
#include "frame/framelesswgt.h"
#include "frame/framelesswgtfactory.h"
#include "frame/icontentwgt.h"
#include "owndisplay.h"
#include "pagesupport.h"

#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

#include <memory>

namespace {

QString describe(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Along each axis: a frame that fits the area lies inside it, a longer
// one begins at the area's start (its title bar on the screen).
bool liesOnTheScreen(const QRect& frame, const QRect& area)
{
    const bool alongX = frame.width() <= area.width()
                            ? frame.left() >= area.left() && frame.right() <= area.right()
                            : frame.left() == area.left();
    const bool alongY = frame.height() <= area.height()
                            ? frame.top() >= area.top() && frame.bottom() <= area.bottom()
                            : frame.top() == area.top();
    return alongX && alongY;
}

} // namespace

class TestPageFrameSmallScreen : public QObject
{
    Q_OBJECT
    QTemporaryDir m_settings;
    std::unique_ptr<QWidget> m_mainWidget;

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("Xvfb could not be started");
        initProgramResources();
        QVERIFY(m_settings.isValid());
        useSettingsFolder(m_settings.path(), 1);
        QVERIFY(installLanguageFile(0));
        QVERIFY(useProgramFont());
        QVERIFY(useProgramStyle());
        m_mainWidget = showMainWindowStandIn();
        QVERIFY(m_mainWidget);
        QCOMPARE(m_mainWidget->screen()->availableGeometry(), QRect(0, 0, 1024, 600));
    }

    void cleanupTestCase()
    {
        AppContext::instance().setMainWidget(nullptr);
        m_mainWidget.reset();
    }

    void framesOpenOnTheScreen_data()
    {
        QTest::addColumn<int>("kind");
        for (int kind = PageCreateDevice; kind <= PageScodeInput; ++kind) {
            if (kind != 14)
                QTest::newRow(qPrintable(QStringLiteral("kind %1").arg(kind))) << kind;
        }
    }
    void framesOpenOnTheScreen()
    {
        QFETCH(int, kind);
        CFramelessWgt* frame = createFramelessWgt(kind);
        QVERIFY(frame);
        frame->showWgt();
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        QTest::qWait(100); // what the page left to the event loop as it was shown
        const QRect available = m_mainWidget->screen()->availableGeometry();
        const QRect shown = frame->frameGeometry();
        QVERIFY2(liesOnTheScreen(shown, available), qPrintable(describe(shown)));
        // Where the X server put it.
        QTRY_VERIFY2(liesOnTheScreen(frame->windowHandle()->geometry(), available),
                     qPrintable(describe(frame->windowHandle()->geometry())));
        frame->hide();
    }
};

UPS_TEST_MAIN_ON_OWN_DISPLAY(TestPageFrameSmallScreen, 1024, 600)
#include "tst_pageframe_smallscreen.moc"
