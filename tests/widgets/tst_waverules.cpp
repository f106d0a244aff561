// Rules of the wave curve without a screen: flattening a wave for drawing
// and cutting one channel out of it, whatever the data's shape.

#include "widgets/waverules.h"

#include <QtTest>

// Checks the wave rules with Qt's data-driven tests: each *_data slot fills a table of rows, and
// the slot of the same name without the suffix fetches one row at a time and compares the rule's
// result with the expected columns. flatten feeds a channel map with names, slice cuts channels
// from a fixed store of seven values, and rangeOfNothing checks an empty wave. The metatype
// declaration lets the channel map serve as a test column.
Q_DECLARE_METATYPE(FaultSampleMap)

namespace {

// Builds samples whose first field is the value truncated to int, so 3.0 gives {3, 3.0}.
QList<FaultSample> samples(std::initializer_list<double> values)
{
    QList<FaultSample> list;
    for (double v : values)
        list.append({int(v), v});
    return list;
}

} // namespace

class TestWaveRules : public QObject
{
    Q_OBJECT
private slots:
    void flatten_data()
    {
        QTest::addColumn<FaultSampleMap>("wave");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("expectedNames");
        QTest::addColumn<QVector<double>>("expectedValues");
        // Two channels, numbered 1 and 2, with two samples each. The rows below expect the output
        // names capped at the channel count (three names give two) and the values in channel
        // order.
        const FaultSampleMap two = {{1, samples({1, 2})}, {2, samples({3, 4})}};
        QTest::newRow("names for all") << two << QStringList{"a", "b"} << QStringList{"a", "b"}
                                       << QVector<double>{1, 2, 3, 4};
        QTest::newRow("fewer names") << two << QStringList{"a"} << QStringList{"a"} << QVector<double>{1, 2, 3, 4};
        QTest::newRow("more names") << two << QStringList{"a", "b", "c"} << QStringList{"a", "b"}
                                    << QVector<double>{1, 2, 3, 4};
        QTest::newRow("empty map") << FaultSampleMap() << QStringList{"a"} << QStringList() << QVector<double>();
        // Channels numbered 2 and 3: entry 0 reads channel 1, which is missing.
        QTest::newRow("numbers off by one") << FaultSampleMap{{2, samples({5})}, {3, samples({6})}}
                                            << QStringList{"a", "b"} << QStringList{"a", "b"}
                                            << QVector<double>{5};
    }
    void flatten()
    {
        QFETCH(FaultSampleMap, wave);
        QFETCH(QStringList, names);
        QFETCH(QStringList, expectedNames);
        QFETCH(QVector<double>, expectedValues);
        // The outputs start non-empty, so each row also checks that flattenWave replaces them
        // rather than appending to them.
        QStringList outNames = {"old"};
        QVector<double> outValues = {99};
        flattenWave(wave, names, outNames, outValues);
        QCOMPARE(outNames, expectedNames);
        QCOMPARE(outValues, expectedValues);
    }

    void slice_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<int>("perChannel");
        QTest::addColumn<QVector<double>>("expected");
        // The store holds 7 values: two whole channels of 3 and one left over.
        QTest::newRow("channel 0") << 0 << 1 << 3 << QVector<double>{0, 1, 2};
        QTest::newRow("channel 1") << 1 << 2 << 3 << QVector<double>{3, 4, 5};
        QTest::newRow("short last channel") << 2 << 3 << 3 << QVector<double>{6};
        // With 3 per channel, channel 3 would start at index 9, past the seven values, so the row
        // expects nothing back.
        QTest::newRow("past the store") << 3 << 4 << 3 << QVector<double>();
        QTest::newRow("two channels") << 0 << 2 << 3 << QVector<double>{0, 1, 2, 3, 4, 5};
        QTest::newRow("negative") << -1 << 0 << 3 << QVector<double>();
        QTest::newRow("reversed") << 1 << 1 << 3 << QVector<double>();
        QTest::newRow("no samples per channel") << 0 << 1 << 0 << QVector<double>();
        // The start index 2000000 * 2000000 is far beyond int range, and this row expects an empty
        // slice for it.
        QTest::newRow("huge channel") << 2000000 << 2000001 << 2000000 << QVector<double>();
    }
    void slice()
    {
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(int, perChannel);
        QFETCH(QVector<double>, expected);
        const QVector<double> store = {0, 1, 2, 3, 4, 5, 6};
        QCOMPARE(channelSamples(store, first, last, perChannel), expected);
    }

    void rangeOfNothing()
    {
        double lower = 7;
        double upper = 8;
        // With no samples the call must report false and leave both bounds at the 7 and 8 set
        // above.
        QVERIFY(!waveValueRange({}, lower, upper));
        QCOMPARE(lower, 7.0);
        QCOMPARE(upper, 8.0);
    }
};

QTEST_GUILESS_MAIN(TestWaveRules)
#include "tst_waverules.moc"
