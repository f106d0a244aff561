// The flow chart in the overview workspace end to end against the UPS
// simulator on a pseudo-terminal: a "KV31(10-20kVA)" slave created and
// connected through the real device list, its chart drawn from its status
// and live values. The simulator's defaults (inverter supply, float charge)
// energise input -> rectifier -> inverter -> output and rectifier ->
// battery; a battery discharge set through its control socket turns the
// battery and rectifier pipes backward and leaves the input grey. The
// dashes move between two grabs; a wheel turn changes nothing; while
// another page shows the chart stays, and back on it the chart is rebuilt;
// after a disconnect no dash moves. On an X display (./test.sh starts
// Xvfb) the chart is also grabbed from the screen; set UPS_SCREENSHOT_DIR
// to keep "flowchart-small.png".

#include "app/appcontext.h"
#include "app/devicepolling.h"
#include "app/messagebus.h"
#include "flowchart/flowchartviewwgt.h"
#include "flowchart/graphicsviewmgr.h"
#include "model/devicelistrole.h"
#include "monitor/overviewwgt.h"
#include "monitor/surveilanceinfomgr.h"
#include "monitor/surveillancelistwgt.h"

#include "devicemgrsupport.h"
#include "flowchartsupport.h"
#include "monitorsupport.h"

#include <QGraphicsTextItem>
#include <QPointer>
#include <QScreen>
#include <QStackedWidget>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QWindow>
#include <QtTest>

#include <memory>

using namespace EXmlParser;

namespace {

// Slave 1 of the line's simulator, keyed by its COM number and address.
const QString kDevice = QStringLiteral("KV31(10-20kVA)_07001");
const char* const kStatusAction = "{AF8AD171-99C2-4AEC-B251-49B74074DD2A}";
const char* const kFlowChartAction = "{1072B8CC-402F-4FC7-B9A3-07B7DF973E4D}";

bool onDisplay()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// Whether each pixel of a stretch shows the green of the dashes.
QVector<bool> greenMask(const QImage& image, QPoint a, QPoint b)
{
    QVector<bool> mask;
    for (QRgb pixel : pixelsAlong(image, a, b))
        mask << (classifyPixel(QColor(pixel)).green == 1);
    return mask;
}

int mismatches(const QVector<bool>& x, const QVector<bool>& y)
{
    int count = qAbs(x.size() - y.size());
    for (int i = 0; i < qMin(x.size(), y.size()); ++i)
        count += x.at(i) != y.at(i) ? 1 : 0;
    return count;
}

} // namespace

class TestFlowChartUpsSim : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    TwoModelLine m_line;
    std::unique_ptr<ProgramMenus> m_menus;
    std::unique_ptr<PromptRecorder> m_prompts;
    std::unique_ptr<OverViewWgt> m_overview;

    GraphicsViewMgr* view() const { return m_overview->flowChartPage()->view(); }
    GraphicsSceneMgr* scene() const { return view()->sceneMgr(); }
    QListWidgetItem* row() const { return m_overview->surveilanceInfoMgr()->deviceItem(kDevice); }
    QString screenshotPath(const QString& name) const
    {
        return qEnvironmentVariable("UPS_SCREENSHOT_DIR", m_dir.path()) + "/" + name;
    }

    // The view drawn as it is now (its phase is the pipes' phase).
    QImage grabChart() const { return view()->viewport()->grab().toImage(); }
    // A pipe's visible stretch in the picture of the view.
    QPair<QPoint, QPoint> stretch(int kind) const
    {
        const SceneStretch s = smallLayoutStretch(kind);
        return {view()->mapFromScene(s.a), view()->mapFromScene(s.b)};
    }
    PipeColours colours(const QImage& shot, int kind) const
    {
        const auto s = stretch(kind);
        return coloursAlong(shot, s.first, s.second);
    }
    // Waits for the next animation step or more; the steps taken.
    int waitSteps(int atLeast)
    {
        const int from = scene()->pipeOfKind(2)->phase();
        const auto taken = [this, from] { return (scene()->pipeOfKind(2)->phase() - from + 501) % 501; };
        waitInEventLoop([&] { return taken() >= atLeast; }, 3000 + kWaitSlackMs);
        return taken();
    }
    // Between two grabs `steps` apart, the dashes of a pipe moved 6 pixels
    // per step along its path: forward (towards its end item) or backward.
    void checkDashesMove(int kind, bool forward)
    {
        const QImage before = grabChart();
        int steps = waitSteps(1);
        QImage after = grabChart();
        // 3 steps (18 pixels) look the same both ways, 6 steps like none.
        for (int tries = 0; tries < 5 && (steps % 6 == 0 || steps % 6 == 3); ++tries) {
            steps += waitSteps(1);
            after = grabChart();
        }
        const auto s = stretch(kind);
        const QPoint along = (s.second - s.first) / qMax(1, (s.second - s.first).manhattanLength());
        // The pattern repeats every 36 pixels: a shift of n is one of n - 36.
        int shift = (6 * steps) % 36;
        if (shift > 18)
            shift -= 36;
        // What was at p is at p + offset afterwards.
        const int offset = forward ? shift : -shift;
        const QPoint from = offset >= 0 ? s.first : s.first - along * offset;
        const QPoint to = offset >= 0 ? s.second - along * offset : s.second;
        const QVector<bool> was = greenMask(before, from, to);
        QVERIFY2(was.count(true) > 5 && was.count(false) > 5,
                 qPrintable(QStringLiteral("kind %1: %2 of %3 pixels green").arg(kind).arg(was.count(true)).arg(was.size())));
        const QVector<bool> moved = greenMask(after, from + along * offset, to + along * offset);
        QVERIFY2(mismatches(was, moved) <= 4, qPrintable(QStringLiteral("kind %1: %2 pixels differ after %3 steps")
                                                             .arg(kind).arg(mismatches(was, moved)).arg(steps)));
        if (shift != 0)
            QVERIFY(mismatches(was, greenMask(after, from, to)) > 4);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_line.start(m_dir.path()));
        if (onDisplay()) {
            // As the program dresses itself.
            QApplication::setStyle(QStyleFactory::create(QStringLiteral("windows")));
            const QByteArray sheet = readWholeFile(programConfigDir() + "/QSS/stylesheet.qss");
            QVERIFY(!sheet.isEmpty());
            qApp->setStyleSheet(QString::fromUtf8(sheet));
        }
        m_menus = std::make_unique<ProgramMenus>();
        m_prompts = std::make_unique<PromptRecorder>();
        m_overview = std::make_unique<OverViewWgt>();
        m_overview->setGeometry(40, 40, 1300, 760);
        m_overview->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_overview.get()));
    }

    void cleanupTestCase()
    {
        m_overview.reset();
        m_prompts.reset();
        m_menus.reset();
        m_line.stop();
    }

    void inverterSupplyThenDischarge()
    {
        createDevice(serialRecord(kDevice, QStringLiteral("COM7")));
        QCOMPARE(AppContext::instance().currentDeviceName(), kDevice);
        ProgramMenus::trigger(SurveillanceListWgt::kConnectActionId);
        QCOMPARE(row()->data(DeviceListRole::ConnState).toString(), QStringLiteral("CONN"));
        QCOMPARE(scene()->symbolItems().size(), 6);

        // The simulator's defaults: inverter supply, rectifier running, float charge.
        QTRY_COMPARE_WITH_TIMEOUT(describePipes(scene()),
                                  QStringLiteral("0=AG>^ 2=AG>^ 3=AG>_ 4=AG>^ 1=IG>_ 7=IG>_ 9=IG>_"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(currentDevicePolling, 10000);
        const QTableWidget* input = moduleTable(scene(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(tableTexts(input).value(0).endsWith(" V") && tableTexts(input).value(0).size() > 2,
                                 10000);
        waitSteps(1); // the view repaints at its step
        const QImage shot = grabChart();
        for (int kind : {0, 2, 3, 4}) {
            const PipeColours c = colours(shot, kind);
            QVERIFY2(c.green > 5 && c.grey > 5, qPrintable(QStringLiteral("kind %1: %2 green, %3 grey")
                                                               .arg(kind).arg(c.green).arg(c.grey)));
        }
        for (int kind : {1, 7}) {
            const PipeColours c = colours(shot, kind);
            QVERIFY2(c.green == 0 && c.red == 0 && c.grey > 20, qPrintable(QString::number(kind)));
        }
        checkDashesMove(2, true);
        checkDashesMove(3, true);
        if (onDisplay()) {
            QImage screen;
            QTRY_VERIFY_WITH_TIMEOUT(
                !(screen = m_overview->windowHandle()->screen()->grabWindow(m_overview->winId()).toImage()).isNull(),
                5000);
            QVERIFY(screen.save(screenshotPath("flowchart-small.png")));
            const QPoint origin = view()->viewport()->mapTo(m_overview.get(), QPoint(0, 0));
            const auto s = stretch(4);
            const PipeColours c = coloursAlong(screen, s.first + origin, s.second + origin);
            QVERIFY2(c.green > 5 && c.grey > 5, "the screen shows the dashes");
        }

        // Battery discharge with the rectifier off.
        QCOMPARE(m_line.ups().command("slave 1 set 109 0"), QStringLiteral("ok"));
        QCOMPARE(m_line.ups().command("slave 1 set 82 3"), QStringLiteral("ok"));
        QTRY_COMPARE_WITH_TIMEOUT(describePipes(scene()),
                                  QStringLiteral("0=IG>^ 2=AG<^ 3=AG<_ 4=AG>^ 1=IG>_ 7=IG>_ 9=IG>_"), 10000);
        waitSteps(1);
        const PipeColours mains = colours(grabChart(), 0);
        QVERIFY2(mains.green == 0 && mains.grey > 20, "the input pipe is grey");
        checkDashesMove(2, false);
        checkDashesMove(3, false);
        checkDashesMove(4, true);
        QVERIFY(m_prompts->prompts().isEmpty());
    }

    void wheelTurnChangesNothing()
    {
        QWidget* viewport = view()->viewport();
        const QPoint middle = viewport->rect().center();
        const QPointF shown = view()->mapToScene(middle);
        const QPoint global = viewport->mapToGlobal(middle);
        for (const Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(Qt::NoModifier),
                                                      Qt::KeyboardModifiers(Qt::ControlModifier)}) {
            QWheelEvent wheel(QPointF(middle), QPointF(global), QPoint(), QPoint(0, -480), Qt::NoButton, modifiers,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport, &wheel);
        }
        QCOMPARE(view()->mapToScene(middle), shown);
        QVERIFY(view()->transform().isIdentity());
        QCOMPARE(describePipes(scene()), QStringLiteral("0=IG>^ 2=AG<^ 3=AG<_ 4=AG>^ 1=IG>_ 7=IG>_ 9=IG>_"));
    }

    // The chart keeps to the middle of the view whatever size the window
    // takes: the scene point (0, 0) in the viewport's middle, the whole
    // chart in view.
    void centredAtEverySize()
    {
        const QRect before = m_overview->geometry();
        for (const QSize& size : {QSize(1172, 680), QSize(1600, 1000), QSize(1172, 680)}) {
            m_overview->setGeometry(QRect(QPoint(0, 0), size));
            QTRY_COMPARE(m_overview->size(), size);
            QCoreApplication::processEvents();
            QWidget* viewport = view()->viewport();
            const QPoint origin = view()->mapFromScene(QPointF(0, 0));
            const QString where = QStringLiteral("%1x%2: (0, 0) at %3,%4 of a %5x%6 view")
                                      .arg(size.width()).arg(size.height()).arg(origin.x()).arg(origin.y())
                                      .arg(viewport->width()).arg(viewport->height());
            QVERIFY2(qAbs(origin.x() - viewport->width() / 2) <= 1 && qAbs(origin.y() - viewport->height() / 2) <= 1,
                     qPrintable(where));
            const QRect chart = view()->mapFromScene(scene()->itemsBoundingRect()).boundingRect();
            QVERIFY2(viewport->rect().contains(chart), qPrintable(where));
            if (onDisplay()) {
                QTest::qWait(300); // an animation step repaints
                const QImage shot = m_overview->windowHandle()->screen()->grabWindow(m_overview->winId()).toImage();
                QVERIFY(shot.save(screenshotPath(QStringLiteral("flowchart-%1x%2.png").arg(size.width()).arg(size.height()))));
            }
        }
        m_overview->setGeometry(before);
        QTRY_COMPARE(m_overview->geometry(), before);
    }

    // While the status page shows, status and live data leave the chart as
    // it was; back on the chart, it is rebuilt from the stored profile.
    void anotherPageThenBack()
    {
        ProgramMenus::trigger(kStatusAction);
        QCOMPARE(m_overview->pageStack()->currentIndex(), 2);
        const QPointer<QGraphicsTextItem> mark = scene()->addText(QStringLiteral("mark"));
        QCOMPARE(m_line.ups().command("slave 1 set 109 2"), QStringLiteral("ok"));
        QCOMPARE(m_line.ups().command("slave 1 set 82 1"), QStringLiteral("ok"));
        QTRY_VERIFY_WITH_TIMEOUT(
            [] {
                DeviceProfile p;
                return AppContext::instance().getDeviceProfile(kDevice, p) && p.liveState.mainStatus82 == "1" &&
                       p.liveState.mainStatus109 == "2";
            }(),
            10000);
        QTest::qWait(600); // more rounds of status and live data
        QVERIFY(mark);
        QCOMPARE(describePipes(scene()), QStringLiteral("0=IG>^ 2=AG<^ 3=AG<_ 4=AG>^ 1=IG>_ 7=IG>_ 9=IG>_"));

        ProgramMenus::trigger(kFlowChartAction);
        QCOMPARE(m_overview->pageStack()->currentIndex(), 0);
        QVERIFY(!mark);
        QCOMPARE(describePipes(scene()), QStringLiteral("0=AG>^ 2=AG>^ 3=AG>_ 4=AG>^ 1=IG>_ 7=IG>_ 9=IG>_"));
        checkDashesMove(3, true);
    }

    void afterADisconnectNoDashMoves()
    {
        ProgramMenus::trigger(SurveillanceListWgt::kDisconnectActionId);
        QCOMPARE(row()->data(DeviceListRole::ConnState).toString(), QStringLiteral("UNCONN"));
        QVERIFY(!currentDevicePolling);
        waitSteps(1);
        const QImage before = grabChart();
        waitSteps(2);
        const QImage after = grabChart();
        for (int kind : {0, 2, 3, 4, 1, 7}) {
            const auto s = stretch(kind);
            QCOMPARE(pixelsAlong(after, s.first, s.second), pixelsAlong(before, s.first, s.second));
            const PipeColours c = coloursAlong(after, s.first, s.second);
            QVERIFY2(c.green == 0 && c.red == 0 && c.grey > 20, qPrintable(QString::number(kind)));
        }

        // The device deleted as the only one: the chart cleared.
        ProgramMenus::trigger(SurveillanceListWgt::kDeleteActionId);
        QVERIFY(scene()->items().isEmpty());
        QVERIFY(m_prompts->prompts().isEmpty());
    }
};

UPS_TEST_MAIN_ON_DISPLAY(TestFlowChartUpsSim)
#include "tst_flowchart_upssim.moc"
