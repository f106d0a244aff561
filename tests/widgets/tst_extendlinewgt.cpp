// The voltage curve: its set-up, how samples enter and leave, the shown
// window and value range, and resetCurve. A test clock stands in for the
// wall clock.

#include "widgets/extendlinewgt.h"

#include <QtTest>

#include <qcustomplot.h>

#include <cmath>

namespace {

// 2024-03-01 12:00:00.300 UTC, in milliseconds since the epoch.
constexpr qint64 kStart = 1709294400300;

struct Point {
    double key;
    double value;
};

// Copies graph 0's samples in the order its data container holds them. QCustomPlot keeps that
// order sorted by key, so first() is the oldest kept sample and last() the newest.
QList<Point> points(const ExtendLineWgt& curve)
{
    QList<Point> list;
    const auto data = curve.plot()->graph(0)->data();
    for (auto it = data->constBegin(); it != data->constEnd(); ++it)
        list.append({it->key, it->value});
    return list;
}

} // namespace

class TestExtendLineWgt : public QObject
{
    Q_OBJECT
private:
    // The time the test clock reports next, in milliseconds since the epoch; tests move time by
    // assigning to it or adding to it.
    qint64 m_now = kStart;
    qint64 m_tick = 0; // added to the clock at each reading

    // Each reading returns m_now and then advances it by m_tick, so with m_tick at 0 every reading
    // within one addValue call gives the same time. The lambda captures this, so the fixture must
    // outlive the curve; every test keeps its curve local.
    void useTestClock(ExtendLineWgt& curve)
    {
        curve.setClock([this] {
            const qint64 now = m_now;
            m_now += m_tick;
            return now;
        });
    }

private slots:
    // Runs before each test function, so every test starts at kStart with a clock that does not
    // move by itself.
    void init()
    {
        m_now = kStart;
        m_tick = 0;
    }

    void setUp()
    {
        ExtendLineWgt curve;
        QCustomPlot* plot = curve.plot();
        QCOMPARE(plot->graphCount(), 1);
        QCOMPARE(plot->graph(0)->pen().color(), QColor("#00C4F7"));
        QVERIFY(!plot->legend->visible());

        // The title is expected as a text element in the top-left cell of the plot layout; the
        // cast gives null otherwise.
        auto* title = qobject_cast<QCPTextElement*>(plot->plotLayout()->element(0, 0));
        QVERIFY(title);
        QCOMPARE(title->text(), QStringLiteral("Voltage Curve"));
        QCOMPARE(title->font().pointSize(), 10);

        // dynamicCast yields null unless the bottom axis ticker is a date-time ticker.
        auto ticker = plot->xAxis->ticker().dynamicCast<QCPAxisTickerDateTime>();
        QVERIFY(ticker);
        QCOMPARE(ticker->dateTimeFormat(), QStringLiteral("hh:mm:ss"));
        QCOMPARE(ticker->dateTimeSpec(), Qt::LocalTime);
        QCOMPARE(plot->xAxis->tickLabelFont().pointSize(), 8);
        QCOMPARE(plot->yAxis->tickLabelFont().pointSize(), 8);
        QVERIFY(!plot->xAxis->subTicks());
        QVERIFY(!plot->yAxis->subTicks());
        QVERIFY(!plot->xAxis->grid()->visible());
        QVERIFY(plot->yAxis->grid()->visible());
        QCOMPARE(plot->yAxis->range(), QCPRange(0, 350));

        // The top and right axes follow.
        plot->xAxis->setRange(5, 9);
        plot->yAxis->setRange(1, 2);
        QCOMPARE(plot->xAxis2->range(), QCPRange(5, 9));
        QCOMPARE(plot->yAxis2->range(), QCPRange(1, 2));
        // A curve that has taken no sample yet reports firstSample as true.
        QVERIFY(curve.firstSample());
    }

    void keepsTwentySecondsShowsTen()
    {
        ExtendLineWgt curve;
        useTestClock(curve);
        curve.resetCurve(true);
        // Keys run from kStart to kStart + 29.5 s in 0.5 s steps, with values 200 to 259.
        for (int i = 0; i < 60; ++i) { // two samples a second for 30 s
            m_now = kStart + i * 500;
            curve.addValue(QString::number(200 + i), 350);
        }
        // Worked numbers: kStart is 1709294400.3 s, so t is 1709294429.8 s, t − 20 is 1709294409.8
        // s and cut is 1709294409 s. The first key at or after cut is 1709294409.3 s (i = 18),
        // 20.5 s before t, and i = 18..59 makes 42 samples.
        const double t = double(kStart + 59 * 500) / 1000.0;
        const QList<Point> kept = points(curve);
        QVERIFY(!kept.isEmpty());
        QCOMPARE(kept.last().key, t);
        QCOMPARE(kept.last().value, 259.0);
        // Everything at or after t - 20 truncated to whole seconds.
        const double cut = std::trunc(t - 20);
        QVERIFY(kept.first().key >= cut);
        // The sample 0.5 s before the first kept one would fall before cut, so its absence shows
        // the trim leaves no sample older than cut.
        QVERIFY(kept.first().key - 0.5 < cut); // nothing kept that could go
        QVERIFY(t - kept.first().key >= 20.0);
        QVERIFY(t - kept.first().key <= 21.0);
        QVERIFY(kept.size() == 41 || kept.size() == 42);
        for (const Point& p : kept)
            QVERIFY(p.value >= 200); // the start sample has gone

        // The shown window is 10 s wide and ends 0.25 s after the newest key.
        const QCPRange shown = curve.plot()->xAxis->range();
        QCOMPARE(shown.lower, t - 9.75);
        QCOMPARE(shown.upper, t + 0.25);
        QCOMPARE(curve.plot()->yAxis->range(), QCPRange(0, 350));
        // The value axis is expected to ask its ticker for seven ticks.
        QCOMPARE(curve.plot()->yAxis->ticker()->tickCount(), 7);
    }

    // Text that does not parse as a number is plotted as 0, while decimals and negative numbers
    // keep their value.
    void textsThatAreNoNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("n/a") << "n/a" << 0.0;
        QTest::newRow("abc") << "abc" << 0.0;
        QTest::newRow("decimal") << "229.5" << 229.5;
        QTest::newRow("negative") << "-12" << -12.0;
    }
    void textsThatAreNoNumber()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        ExtendLineWgt curve;
        useTestClock(curve);
        // After resetCurve(false) the sample goes in alone, without the leading zero sample that a
        // never-reset curve gets (see firstSampleEverStartsFromZero). So exactly one point is
        // expected.
        curve.resetCurve(false);
        curve.addValue(text, 350);
        QCOMPARE(points(curve).size(), 1);
        QCOMPARE(points(curve).at(0).value, value);
    }

    void resetStartsFromZero()
    {
        ExtendLineWgt curve;
        useTestClock(curve);
        curve.resetCurve(false);
        curve.addValue("100", 350);
        m_now += 1000;
        curve.addValue("110", 350);
        QCOMPARE(points(curve).size(), 2);

        m_now += 30000;
        // Thirty seconds on, resetCurve(true) empties the graph down to one point at key 0 and
        // makes the curve wait for its first sample again.
        curve.resetCurve(true);
        QVERIFY(curve.firstSample());
        QCOMPARE(points(curve).size(), 1); // only the far-away key 0
        QCOMPARE(points(curve).at(0).key, 0.0);

        // With the clock advancing 3 ms per reading, the two points checked below get different
        // keys. This shows addValue reads the clock once for the zero point and again for the
        // value.
        m_tick = 3; // the two readings of one call differ
        const qint64 t0 = m_now;
        curve.addValue("230", 350);
        QVERIFY(!curve.firstSample());
        // The key-0 point is no longer among the data once a real sample has arrived.
        const QList<Point> list = points(curve);
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.at(0).key, double(t0) / 1000.0);
        QCOMPARE(list.at(0).value, 0.0);
        QCOMPARE(list.at(1).key, double(t0 + 3) / 1000.0);
        QCOMPARE(list.at(1).value, 230.0);
    }

    // A curve that was never reset puts a zero-valued point before its first real sample, giving
    // two points.
    void firstSampleEverStartsFromZero()
    {
        ExtendLineWgt curve;
        useTestClock(curve);
        curve.addValue("220", 350);
        const QList<Point> list = points(curve);
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.at(0).value, 0.0);
        QCOMPARE(list.at(1).value, 220.0);
    }

    // The value axis runs from 0 to the maximum passed with the most recent addValue, so it
    // shrinks as well as grows.
    void valueAxisTakesTheLatestMaximum()
    {
        ExtendLineWgt curve;
        useTestClock(curve);
        curve.addValue("50", 600);
        QCOMPARE(curve.plot()->yAxis->range(), QCPRange(0, 600));
        m_now += 500;
        curve.addValue("50", 350);
        QCOMPARE(curve.plot()->yAxis->range(), QCPRange(0, 350));
    }

    void resetWithoutRestartChangesNothing()
    {
        ExtendLineWgt curve;
        useTestClock(curve);
        for (int i = 0; i < 5; ++i) {
            m_now += 500;
            curve.addValue(QString::number(i * 10), 600);
        }
        const int before = points(curve).size();
        const QCPRange x = curve.plot()->xAxis->range();
        const QCPRange y = curve.plot()->yAxis->range();
        // On a curve that already has samples, resetCurve(false) keeps the data, both axis ranges
        // and firstSample false.
        curve.resetCurve(false);
        QCOMPARE(points(curve).size(), before);
        QCOMPARE(curve.plot()->xAxis->range(), x);
        QCOMPARE(curve.plot()->yAxis->range(), y);
        QVERIFY(!curve.firstSample());
        m_now += 500;
        curve.addValue("7", 600);
        QCOMPARE(points(curve).size(), before + 1); // no 0 sample added
    }
};

QTEST_MAIN(TestExtendLineWgt)
#include "tst_extendlinewgt.moc"
