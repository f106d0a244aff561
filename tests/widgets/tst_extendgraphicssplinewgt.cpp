// The wave curve: set-up, drawing a channel of a wave and the debug values,
// the axis ranges, requests outside the data, the title and its language
// change, clearGraph, and the tracer's tooltip.

#include "app/textdictionary.h"
#include "pagesupport.h"
#include "widgets/extendgraphicssplinewgt.h"

#include <QSignalSpy>
#include <QToolTip>
#include <QtTest>

#include <qcustomplot.h>

namespace {

struct Point {
    double key;
    double value;
    // Exact comparison works because every expected key and value in these tests is a whole number
    // or an exact binary fraction.
    bool operator==(const Point& o) const { return key == o.key && value == o.value; }
};

QList<Point> points(const ExtendGraphicsSplineWgt& wave)
{
    QList<Point> list;
    // The graph's data container is ordered by key, so the list comes out in key order.
    const auto data = wave.plot()->graph(0)->data();
    for (auto it = data->constBegin(); it != data->constEnd(); ++it)
        list.append({it->key, it->value});
    return list;
}

// count channels of perChannel samples; sample i of channel c (from 1) is
// scaled to c * 1000 + i.
FaultSampleMap makeWave(int count, int perChannel)
{
    // Channels are keyed from 1, while channelNames indexes from 0. Only the second field of each
    // sample is compared in these tests.
    FaultSampleMap wave;
    for (int c = 1; c <= count; ++c) {
        QList<FaultSample> samples;
        for (int i = 0; i < perChannel; ++i)
            samples.append({i % 128, double(c * 1000 + i)});
        wave.insert(c, samples);
    }
    return wave;
}

QStringList channelNames(int count)
{
    QStringList names;
    for (int c = 0; c < count; ++c)
        names << QStringLiteral("通道%1").arg(c);
    return names;
}

FaultSampleMap oneChannel(const QList<double>& values)
{
    QList<FaultSample> samples;
    for (double v : values)
        samples.append({0, v});
    // The single channel is stored under key 1, the key that setChannelInfo draws first.
    return {{1, samples}};
}

} // namespace

class TestExtendGraphicsSplineWgt : public QObject
{
    Q_OBJECT
private slots:
    void init() { TextDictionary.clear(); }

    void setUp()
    {
        ExtendGraphicsSplineWgt wave;
        QCustomPlot* plot = wave.plot();
        QCOMPARE(int(plot->interactions()), 0x0A);
        QCOMPARE(plot->graphCount(), 1);
        QCOMPARE(plot->graph(0)->name(), QStringLiteral("graph(0)"));
        QCOMPARE(plot->graph(0)->pen().color(), QColor("#00C4F7"));
        // These default ranges hold until data is drawn; emptyWaveDrawsNothing checks that x stays
        // at 0..600.
        QCOMPARE(plot->xAxis->range(), QCPRange(0, 600));
        QCOMPARE(plot->yAxis->range(), QCPRange(-500, 500));
        QVERIFY(plot->xAxis->subTicks());
        QVERIFY(!plot->yAxis->subTicks());
        QVERIFY(!plot->xAxis->grid()->visible());
        QCOMPARE(wave.titleText(), QString());
        QCOMPARE(wave.mouseTracer()->style(), QCPItemTracer::tsCircle);
        QCOMPARE(wave.mouseTracer()->size(), 6.0);
        // The title is the text element placed in cell (0, 0) of the plot layout, above the axis
        // rect.
        auto* title = qobject_cast<QCPTextElement*>(plot->plotLayout()->element(0, 0));
        QVERIFY(title);
        QCOMPARE(title->font().pointSize(), 16);
        QCOMPARE(title->textColor(), QColor("#00C4F7"));
    }

    void drawsChannelZeroOnChannelInfo()
    {
        ExtendGraphicsSplineWgt wave;
        wave.setPlotKind("InvOrRec");
        // Calling clearGraph before any data exists does not stop the later draw.
        wave.clearGraph();
        wave.setWaveData(makeWave(8, 400), channelNames(8));
        // setChannelInfo draws at once. The graph takes name 0 and data key 1, with a leading
        // point (0, 0) followed by the samples at keys 1..400, which makes 401 points.
        wave.setChannelInfo(8, 400);
        const QList<Point> list = points(wave);
        QCOMPARE(list.size(), 401);
        QCOMPARE(list.first(), (Point{0, 0}));
        QCOMPARE(list.at(1), (Point{1, 1000}));
        QCOMPARE(list.last(), (Point{400, 1399}));
        QCOMPARE(wave.plot()->xAxis->range(), QCPRange(0, 400));
        QCOMPARE(wave.titleText(), QStringLiteral("通道0"));
        QCOMPARE(wave.plot()->graph(0)->name(), QStringLiteral("通道0"));

        // The first argument chooses the name and the second the stored channel: (5, 6) gives
        // title 通道5 and channel 6's values from 6000.
        wave.drawChannel(5, 6);
        QCOMPARE(points(wave).size(), 401);
        QCOMPARE(points(wave).at(1), (Point{1, 6000}));
        QCOMPARE(wave.titleText(), QStringLiteral("通道5"));
        QCOMPARE(wave.drawnChannel(), 5);
    }

    void valueRange_data()
    {
        QTest::addColumn<QList<double>>("samples");
        QTest::addColumn<double>("lower");
        QTest::addColumn<double>("upper");
        // Each row's bounds are 1.5 times the lowest and highest value, counting the leading zero
        // point. For example, -100..40 gives -150..60, and 100..300 gives 0..450 because the zero
        // point is the minimum. An all-zero curve is widened to -1..1.
        QTest::newRow("-100..40") << QList<double>{-100, -20, 0, 40} << -150.0 << 60.0;
        QTest::newRow("100..300, all positive") << QList<double>{100, 250, 300} << 0.0 << 450.0;
        QTest::newRow("-200..300") << QList<double>{300, -200} << -300.0 << 450.0;
        QTest::newRow("all negative") << QList<double>{-10, -4} << -15.0 << 0.0;
        QTest::newRow("all zero, widened") << QList<double>{0, 0, 0} << -1.0 << 1.0;
        QTest::newRow("fractions") << QList<double>{-0.5, 1.25} << -0.75 << 1.875;
    }
    void valueRange()
    {
        QFETCH(QList<double>, samples);
        QFETCH(double, lower);
        QFETCH(double, upper);
        ExtendGraphicsSplineWgt wave;
        wave.setPlotKind("InvOrRec");
        wave.setWaveData(oneChannel(samples), {"Ua"});
        wave.setChannelInfo(1, samples.size());
        QCOMPARE(wave.plot()->yAxis->range(), QCPRange(lower, upper));
        // One more point than samples, for the leading (0, 0).
        QCOMPARE(points(wave).size(), samples.size() + 1);

        // The same values as debug data give the same range.
        QList<int> ints;
        bool whole = true;
        for (double s : samples) {
            ints << int(s);
            whole = whole && double(int(s)) == s;
        }
        // Debug data is a list of ints, so only rows whose samples are all whole replay it; the
        // fractions row skips this part.
        if (whole) {
            wave.setPlotKind("Debug");
            wave.setDebugData(ints, "Debug");
            // In Debug mode, drawChannel(0, 1) draws the debug values set last.
            wave.drawChannel(0, 1);
            QCOMPARE(wave.plot()->yAxis->range(), QCPRange(lower, upper));
        }
    }

    void channelsOutsideDrawNothing_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        // With 8 names and stored keys 1..8, these pairs fall outside one or both ranges.
        QTest::newRow("one past the end") << 8 << 9;
        QTest::newRow("negative") << -1 << 0;
        QTest::newRow("far past") << 1000 << 1001;
    }
    void channelsOutsideDrawNothing()
    {
        QFETCH(int, first);
        QFETCH(int, last);
        ExtendGraphicsSplineWgt wave;
        wave.setPlotKind("InvOrRec");
        wave.setWaveData(makeWave(8, 400), channelNames(8));
        wave.setChannelInfo(8, 400);
        wave.drawChannel(3, 4);
        const QCPRange y = wave.plot()->yAxis->range();
        wave.drawChannel(first, last);
        // The graph is emptied, yet the title, drawnChannel and y range stay from the draw of (3,
        // 4).
        QVERIFY(points(wave).isEmpty());
        QCOMPARE(wave.titleText(), QStringLiteral("通道3"));
        QCOMPARE(wave.drawnChannel(), 3);
        QCOMPARE(wave.plot()->yAxis->range(), y);
    }

    void emptyWaveDrawsNothing()
    {
        ExtendGraphicsSplineWgt wave;
        wave.setPlotKind("InvOrRec");
        // An empty map with two names draws no point, keeps the default x range and sets no title.
        wave.setWaveData({}, {"a", "b"});
        wave.setChannelInfo(2, 400);
        QVERIFY(points(wave).isEmpty());
        QCOMPARE(wave.plot()->xAxis->range(), QCPRange(0, 600));
        QCOMPARE(wave.titleText(), QString());
    }

    void shortStoresAndMissingNames()
    {
        ExtendGraphicsSplineWgt wave;
        wave.setPlotKind("InvOrRec");
        // Three channels announced with 400 samples each, but the third
        // holds only 150 and only one channel has a name.
        FaultSampleMap data = makeWave(3, 400);
        // Channel 3 keeps only its samples 0..149, whose values run from 3000 to 3149.
        data[3] = data[3].mid(0, 150);
        wave.setWaveData(data, {"Ua"});
        wave.setChannelInfo(3, 400);
        QCOMPARE(wave.titleText(), QStringLiteral("Ua"));

        wave.drawChannel(2, 3);
        // 150 samples plus the leading point. The last key is 150, and its value is 3000 + 149.
        QCOMPARE(points(wave).size(), 151);
        QCOMPARE(points(wave).last(), (Point{150, 3149}));
        // The names list has one entry, so name index 2 gives an empty title rather than failing.
        QCOMPARE(wave.titleText(), QString()); // no name for this channel
        // The x range follows the announced 400 samples, not the 150 that are stored.
        QCOMPARE(wave.plot()->xAxis->range(), QCPRange(0, 400));

        // More channels announced than stored: the missing one has no samples.
        wave.setChannelInfo(5, 400);
        const QCPRange y = wave.plot()->yAxis->range();
        // Key 5 is not in the map, so nothing is drawn and the previous y range is kept.
        wave.drawChannel(4, 5);
        QVERIFY(points(wave).isEmpty());
        QCOMPARE(wave.plot()->yAxis->range(), y);

        // A retranslation with no name for the channel drawn last.
        wave.drawChannel(2, 3);
        RetranslateEvent event;
        // sendEvent returns true, so the widget reports the retranslate event as handled.
        QVERIFY(QCoreApplication::sendEvent(&wave, &event));
        QCOMPARE(wave.titleText(), QString());
    }

    void retranslationBeforeAnyName()
    {
        ExtendGraphicsSplineWgt wave;
        wave.setPlotKind("InvOrRec");
        RetranslateEvent event;
        // With no channel drawn yet, a retranslation still leaves the title empty.
        QVERIFY(QCoreApplication::sendEvent(&wave, &event));
        QCOMPARE(wave.titleText(), QString());
    }

    void titleFollowsTheLanguage()
    {
        TextDictionary.insert("通道2", "Channel 2");
        ExtendGraphicsSplineWgt wave;
        wave.setPlotKind("InvOrRec");
        wave.setWaveData(makeWave(4, 10), channelNames(4));
        wave.setChannelInfo(4, 10);
        // A name missing from the dictionary is shown unchanged.
        QCOMPARE(wave.titleText(), QStringLiteral("通道0")); // not in the dictionary: as it is
        wave.drawChannel(2, 3);
        QCOMPARE(wave.titleText(), QStringLiteral("Channel 2"));

        TextDictionary.insert("通道2", "Kanal 2");
        RetranslateEvent event;
        // The retranslation reads the dictionary again and updates both the title and the graph's
        // legend name.
        QVERIFY(QCoreApplication::sendEvent(&wave, &event));
        QCOMPARE(wave.titleText(), QStringLiteral("Kanal 2"));
        QCOMPARE(wave.plot()->graph(0)->name(), QStringLiteral("Kanal 2"));

        wave.setPlotKind("Debug");
        wave.setDebugData({1, 2, 3}, "调试数据");
        TextDictionary.insert("调试数据", "Debug data");
        // The debug title's entry is inserted after setDebugData and appears only once the
        // retranslate event arrives.
        QVERIFY(QCoreApplication::sendEvent(&wave, &event));
        QCOMPARE(wave.titleText(), QStringLiteral("Debug data"));
    }

    void debugCurve()
    {
        ExtendGraphicsSplineWgt wave;
        wave.setPlotKind("Debug");
        QList<int> values;
        for (int i = 0; i < 400; ++i)
            values << (i % 50) - 20;
        wave.setDebugData(values, "调试数据");
        wave.drawChannel(0, 1);
        const QList<Point> list = points(wave);
        QCOMPARE(list.size(), 401);
        QCOMPARE(list.first(), (Point{0, 0}));
        QCOMPARE(list.at(1), (Point{1, -20}));
        QCOMPARE(wave.plot()->xAxis->range(), QCPRange(0, 400));
        QCOMPARE(wave.plot()->yAxis->range(), QCPRange(-30, 43.5));
        QCOMPARE(wave.titleText(), QStringLiteral("调试数据"));

        // No debug values: nothing drawn, axes kept.
        wave.setDebugData({}, "调试数据");
        wave.drawChannel(0, 1);
        QVERIFY(points(wave).isEmpty());
        QCOMPARE(wave.plot()->yAxis->range(), QCPRange(-30, 43.5));
    }

    void otherKindsDrawNothing()
    {
        ExtendGraphicsSplineWgt wave;
        wave.setWaveData(makeWave(2, 10), channelNames(2));
        // Without setPlotKind, setChannelInfo draws nothing; an unknown kind like Other behaves
        // the same.
        wave.setChannelInfo(2, 10); // no kind set yet
        QVERIFY(points(wave).isEmpty());
        wave.setPlotKind("Other");
        wave.drawChannel(0, 1);
        QVERIFY(points(wave).isEmpty());
        QCOMPARE(wave.titleText(), QString());
    }

    void clearGraphKeepsTheAxes()
    {
        ExtendGraphicsSplineWgt wave;
        wave.setPlotKind("InvOrRec");
        wave.setWaveData(oneChannel({-100, 40}), {"Ua"});
        wave.setChannelInfo(1, 2);
        // clearGraph empties the data and both names but keeps the axes: x stays 0..2 and y stays
        // -150..60 from the values -100 and 40.
        wave.clearGraph();
        QVERIFY(points(wave).isEmpty());
        QCOMPARE(wave.titleText(), QString());
        QCOMPARE(wave.plot()->graph(0)->name(), QString());
        QCOMPARE(wave.plot()->xAxis->range(), QCPRange(0, 2));
        QCOMPARE(wave.plot()->yAxis->range(), QCPRange(-150, 60));
    }

    void tooltipText_data()
    {
        QTest::addColumn<double>("key");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("x");
        QTest::addColumn<QString>("y");
        // The expected texts match six-significant-digit general formatting, so 123.456789 becomes
        // 123.457 and 1234567 becomes 1.23457e+06. The trailing < checks that the number ends
        // right before a tag.
        QTest::newRow("plain") << 12.0 << -150.0 << "X: 12<" << "Y: -150<";
        QTest::newRow("six digits") << 123.456789 << 0.000123456789 << "X: 123.457<" << "Y: 0.000123457<";
        QTest::newRow("large") << 1234567.0 << 99.5 << "X: 1.23457e+06<" << "Y: 99.5<";
    }
    void tooltipText()
    {
        QFETCH(double, key);
        QFETCH(double, value);
        QFETCH(QString, x);
        QFETCH(QString, y);
        const QString text = ExtendGraphicsSplineWgt::tracerTipText("Ua", key, value);
        QVERIFY2(text.startsWith("<h4>Ua</h4>"), qPrintable(text));
        QVERIFY2(text.contains(x), qPrintable(text));
        QVERIFY2(text.contains(y), qPrintable(text));
        // A name that looks like a placeholder stays as it is.
        QVERIFY(ExtendGraphicsSplineWgt::tracerTipText("%2 %3", key, value).startsWith("<h4>%2 %3</h4>"));
    }

    void tracerFollowsTheMouse()
    {
        ExtendGraphicsSplineWgt wave;
        // The widget is shown and exposed so that coordToPixel maps to real on-screen positions.
        wave.resize(600, 610);
        wave.show();
        QVERIFY(QTest::qWaitForWindowExposed(&wave));
        QCustomPlot* plot = wave.plot();
        QSignalSpy replots(plot, &QCustomPlot::afterReplot);

        // Over an empty plot: no tooltip, but a replot.
        const int px = int(plot->xAxis->coordToPixel(100));
        const int py = int(plot->yAxis->coordToPixel(0));
        // The global position is passed as well, since the tooltip is placed in screen
        // coordinates.
        sendMouse(plot, QEvent::MouseMove, QPoint(px, py), plot->mapToGlobal(QPoint(px, py)));
        QVERIFY(!wave.mouseTracer()->visible());
        QVERIFY(QToolTip::text().isEmpty());
        // Even with no data, a mouse move triggers a replot while the tracer stays hidden.
        QVERIFY(!replots.isEmpty());

        wave.setPlotKind("InvOrRec");
        QList<double> ramp;
        for (int i = 0; i < 200; ++i)
            ramp << double(i) * 2;
        wave.setWaveData(oneChannel(ramp), {"Ua"});
        wave.setChannelInfo(1, 200);
        const int mx = int(plot->xAxis->coordToPixel(100));
        const int my = int(plot->yAxis->coordToPixel(50));
        // Earlier replots are discarded, so the next check counts only those caused by the second
        // move.
        replots.clear();
        sendMouse(plot, QEvent::MouseMove, QPoint(mx, my), plot->mapToGlobal(QPoint(mx, my)));
        QVERIFY(!replots.isEmpty());
        QVERIFY(wave.mouseTracer()->visible());
        const QPointF at = wave.mouseTracer()->position->coords();
        // The tracer lands within one key unit of the pointer's key 100.
        QVERIFY(qAbs(at.x() - 100) < 1.0);
        QVERIFY(qAbs(at.y() - 2 * (at.x() - 1)) < 1e-6); // on the curve, interpolated
        // QTRY_VERIFY polls, because the tooltip may appear after the event returns.
        QTRY_VERIFY(QToolTip::text().contains("X: "));
        QVERIFY(QToolTip::text().contains("Y: "));
        QVERIFY(QToolTip::text().startsWith("<h4>Ua</h4>"));
        // Hiding the tooltip keeps its text from reaching later checks.
        QToolTip::hideText();
    }
};

QTEST_MAIN(TestExtendGraphicsSplineWgt)
#include "tst_extendgraphicssplinewgt.moc"
