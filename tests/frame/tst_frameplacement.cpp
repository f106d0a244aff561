// Where a page frame opens: the centred point over the maximised main
// window or the screen, then the frame moved wholly into the screen's
// available area (a larger frame keeps its size, its top-left corner in
// the area).

#include "frame/frameplacement.h"

#include <QtTest>

using namespace FramePlacement;

// Table-driven checks of the two placement functions: each _data slot builds named rows, and
// QtTest runs its paired slot once per row, fetching the columns by name.
class TestFramePlacement : public QObject
{
    Q_OBJECT
private slots:
    void centredPoint_data()
    {
        QTest::addColumn<bool>("overMain");
        QTest::addColumn<QSize>("page");
        QTest::addColumn<QPoint>("point");
        // main window 1172 x 680, screen area 1600 x 1000
        QTest::newRow("over the main window") << true << QSize(300, 200) << QPoint(426, 178);
        QTest::newRow("over the screen") << false << QSize(300, 200) << QPoint(645, 343);
        // The card edition's history page: taller than the main window.
        QTest::newRow("a page as high as the window") << true << QSize(900, 600) << QPoint(126, -21);
        // These two rows leave a fraction when the point is halved; the expected points show it
        // truncated towards zero, so a small negative result comes out as 0 rather than -1.
        QTest::newRow("truncation towards zero") << true << QSize(1153, 558) << QPoint(0, 0);
        QTest::newRow("negative, truncated towards zero") << true << QSize(1155, 700) << QPoint(-1, -71);
    }
    void centredPoint()
    {
        QFETCH(bool, overMain);
        QFETCH(QSize, page);
        QFETCH(QPoint, point);
        // Every row uses the same main window and screen sizes, the ones noted above the rows;
        // only the page size and the overMain choice vary.
        QCOMPARE(FramePlacement::centredPoint(overMain, QSize(1172, 680), page, QSize(1600, 1000)), point);
    }

    void fitInArea_data()
    {
        QTest::addColumn<QPoint>("wanted");
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QRect>("placed");
        const QRect screen(0, 0, 1600, 1000);
        // A panel of 30 at the top and a second screen to the right.
        const QRect panel(0, 30, 1600, 970);
        // This second screen starts at x 1600, so a frame wanted at x 10 has to be moved right
        // into it.
        const QRect right(1600, 0, 1280, 1024);
        QTest::newRow("inside: unchanged") << QPoint(100, 200) << QSize(910, 680) << screen
                                           << QRect(100, 200, 910, 680);
        QTest::newRow("title above the screen") << QPoint(126, -61) << QSize(910, 680) << screen
                                                << QRect(126, 0, 910, 680);
        QTest::newRow("title under the panel") << QPoint(126, 10) << QSize(910, 680) << panel
                                               << QRect(126, 30, 910, 680);
        QTest::newRow("left of the screen") << QPoint(-40, 100) << QSize(400, 300) << screen
                                            << QRect(0, 100, 400, 300);
        // 1300 + 400 = 1700 passes 1600, so x becomes 1600 - 400 = 1200 and y stays.
        QTest::newRow("past the right edge") << QPoint(1300, 100) << QSize(400, 300) << screen
                                             << QRect(1200, 100, 400, 300);
        // 800 + 300 = 1100 passes 1000, so y becomes 1000 - 300 = 700.
        QTest::newRow("past the bottom") << QPoint(100, 800) << QSize(400, 300) << screen
                                         << QRect(100, 700, 400, 300);
        QTest::newRow("exactly the area") << QPoint(-5, -5) << QSize(1600, 1000) << screen << screen;
        // The frame is 704 high and the area is 590 high, so it keeps its height with its top at y
        // 0. Its x of 126 stays because 126 + 910 = 1036 fits within 1172.
        QTest::newRow("higher than the area: its size, at the top")
            << QPoint(126, -61) << QSize(910, 704) << QRect(0, 0, 1172, 590) << QRect(126, 0, 910, 704);
        QTest::newRow("wider and higher: at the top-left corner")
            << QPoint(300, 300) << QSize(2000, 1200) << panel << QRect(0, 30, 2000, 1200);
        // The wanted x of 10 lies left of this area, so x becomes the area's left edge, 1600; y 10
        // is already inside.
        QTest::newRow("a screen at an offset") << QPoint(10, 10) << QSize(400, 300) << right
                                               << QRect(1600, 10, 400, 300);
        // An empty QRect as the area means no clamping at all, even for negative coordinates.
        QTest::newRow("no screen known: as wanted") << QPoint(-61, -61) << QSize(400, 300) << QRect()
                                                    << QRect(-61, -61, 400, 300);
    }
    void fitInArea()
    {
        QFETCH(QPoint, wanted);
        QFETCH(QSize, frame);
        QFETCH(QRect, area);
        QFETCH(QRect, placed);
        const QRect result = FramePlacement::fitInArea(wanted, frame, area);
        QCOMPARE(result, placed);
        // Containment is asserted only when the area is non-empty and at least as large as the
        // frame. A larger frame cannot lie inside the area, and an empty area leaves the frame
        // where it was wanted.
        if (!area.isEmpty() && area.width() >= frame.width() && area.height() >= frame.height())
            QVERIFY(area.contains(result));
    }
};

// Pure geometry needs no widgets, so a core application is enough.
QTEST_GUILESS_MAIN(TestFramePlacement)
#include "tst_frameplacement.moc"
