// Rules of the live data page without a screen: value columns by phase
// code and page type, the table layout of a section, what a deletion
// empties, and the page types' sections, titles and curve ranges.

#include "monitor/livedatarules.h"

#include <QtTest>

using namespace EXmlParser;

// Registering the type lets a whole section be a column of the data-driven rows in
// tableLayout_data.
Q_DECLARE_METATYPE(EXmlParser::VisualDataSection)

namespace {

// A section whose groups hold the given numbers of items, named "n0", "n1"..
VisualDataSection sectionOf(std::initializer_list<int> itemCounts)
{
    // Every group is named "g0", "g1"… and its items "n0", "n1"… again from zero. Each value is
    // "group.item", counting groups from one, because the counter is already incremented when the
    // value is built. So sectionOf({2, 3}) holds "1.0" and "1.1", then "2.0" to "2.2", which is
    // what firstValue expects.
    VisualDataSection section;
    int group = 0;
    for (int count : itemCounts) {
        VisualDataGroup g;
        g.category = QStringLiteral("g%1").arg(group++);
        for (int j = 0; j < count; ++j) {
            RegisterValueInfo item;
            item.typeName = QStringLiteral("n%1").arg(j);
            item.value = QStringLiteral("%1.%2").arg(group).arg(j);
            g.items << item;
        }
        section.groups << g;
    }
    return section;
}

} // namespace

class TestLiveDataRules : public QObject
{
    Q_OBJECT
private slots:
    void valueColumns_data()
    {
        QTest::addColumn<int>("phaseCode");
        QTest::addColumn<QList<int>>("columns"); // bypass, mains, output, battery
        QTest::newRow("2") << 2 << QList<int>{1, 3, 1, 2};
        QTest::newRow("3") << 3 << QList<int>{1, 1, 1, 2};
        QTest::newRow("4") << 4 << QList<int>{3, 1, 3, 2};
        QTest::newRow("0") << 0 << QList<int>{3, 3, 3, 2};
        QTest::newRow("5") << 5 << QList<int>{3, 3, 3, 2};
        QTest::newRow("unknown device") << -1 << QList<int>{3, 3, 3, 2};
    }
    void valueColumns()
    {
        QFETCH(int, phaseCode);
        QFETCH(QList<int>, columns);
        const QList<int> types = {ByPass, MainRoad, Output, Battery};
        for (int i = 0; i < types.size(); ++i)
            QCOMPARE(phaseValueColumns(phaseCode, types.at(i)), columns.at(i));
    }

    // In every row the rows equal the number of groups, the header is hidden exactly when one
    // value column is expected, and the labels begin with an empty corner label. The "second group
    // smaller" and "second group of one" rows expect the second group's size to bring the value
    // columns below the phase's three. The "one group" row keeps three value columns but only the
    // two labels its items give. A section without groups expects -1 rows.
    void tableLayout_data()
    {
        QTest::addColumn<VisualDataSection>("section");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("phaseCode");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("valueColumns");
        QTest::addColumn<bool>("headerHidden");
        QTest::addColumn<QStringList>("labels");

        const VisualDataSection threes = sectionOf({3, 3, 3, 3});
        const QStringList abc = {"", "n0", "n1", "n2"};
        QTest::newRow("mains, phase 2") << threes << int(MainRoad) << 2 << 4 << 4 << 3 << false << abc;
        QTest::newRow("bypass, phase 2") << threes << int(ByPass) << 2 << 4 << 2 << 1 << true << QStringList{"", "n0"};
        QTest::newRow("output, phase 3") << threes << int(Output) << 3 << 4 << 2 << 1 << true << QStringList{"", "n0"};
        QTest::newRow("mains, phase 3") << threes << int(MainRoad) << 3 << 4 << 2 << 1 << true << QStringList{"", "n0"};
        QTest::newRow("mains, phase 4") << threes << int(MainRoad) << 4 << 4 << 2 << 1 << true << QStringList{"", "n0"};
        QTest::newRow("bypass, phase 4") << threes << int(ByPass) << 4 << 4 << 4 << 3 << false << abc;
        QTest::newRow("output, phase 4") << threes << int(Output) << 4 << 4 << 4 << 3 << false << abc;
        QTest::newRow("battery, phase 4") << sectionOf({2, 2, 1, 1}) << int(Battery) << 4 << 4 << 3 << 2 << false
                                          << QStringList{"", "n0", "n1"};
        QTest::newRow("battery of three") << threes << int(Battery) << 0 << 4 << 4 << 2 << false
                                          << QStringList{"", "n0", "n1"};
        QTest::newRow("second group smaller") << sectionOf({3, 2, 3}) << int(ByPass) << 0 << 3 << 4 << 2 << false
                                              << QStringList{"", "n0", "n1"};
        QTest::newRow("second group of one") << sectionOf({3, 1}) << int(ByPass) << 0 << 2 << 2 << 1 << true
                                             << QStringList{"", "n0"};
        QTest::newRow("one group") << sectionOf({2}) << int(ByPass) << 0 << 1 << 3 << 3 << false
                                   << QStringList{"", "n0", "n1"};
        QTest::newRow("first group of five") << sectionOf({5, 5}) << int(MainRoad) << 0 << 2 << 4 << 3 << false
                                             << abc;
        QTest::newRow("single phase") << sectionOf({1, 1, 1}) << int(Output) << 0 << 3 << 2 << 1 << true
                                      << QStringList{"", "n0"};
        QTest::newRow("no groups") << VisualDataSection() << int(MainRoad) << 0 << -1 << -1 << 3 << false
                                   << QStringList{""};
        QTest::newRow("no groups, one column") << VisualDataSection() << int(ByPass) << 2 << -1 << 2 << 1 << true
                                               << QStringList{""};
    }
    // QTEST compares each field of the layout with the column of the same name in the current row.
    void tableLayout()
    {
        QFETCH(VisualDataSection, section);
        QFETCH(int, type);
        QFETCH(int, phaseCode);
        const LiveTableLayout layout = liveTableLayout(section, type, phaseCode);
        QTEST(layout.rows, "rows");
        QTEST(layout.columns, "columns");
        QTEST(layout.valueColumns, "valueColumns");
        QTEST(layout.headerHidden, "headerHidden");
        QTEST(layout.headerLabels, "labels");
    }

    // Only the two small single-phase models expect just column 1 to be cleared. The rows expect
    // the model to match with its letter case. The card model with the same inner name, a larger
    // KV11 and an empty model all expect all three columns to be cleared.
    void clearedColumns_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QList<int>>("columns");
        QTest::newRow("KV11 small") << "KV11(1-3kVA)" << QList<int>{1};
        QTest::newRow("KVC11") << "KVC11/KPC11(1-3kVA)" << QList<int>{1};
        QTest::newRow("KV11 big") << "KV11(6-20kVA)" << QList<int>{1, 2, 3};
        QTest::newRow("KV31") << "KV31(10-20kVA)" << QList<int>{1, 2, 3};
        QTest::newRow("card") << "SNMP(KV11)" << QList<int>{1, 2, 3};
        QTest::newRow("letter case") << "kv11(1-3kVA)" << QList<int>{1, 2, 3};
        QTest::newRow("none") << "" << QList<int>{1, 2, 3};
    }
    void clearedColumns()
    {
        QFETCH(QString, model);
        QTEST(clearedValueColumns(model), "columns");
    }

    // Types 0 to 3 are expected to map, in order, to the bypass, mains, output and battery members
    // of the run info. The section returned is checked by its typeName, and the axis ranges are
    // 350 for the first three and 600 for battery. The types outside that range expect no section
    // and an empty title; their axis range is not checked.
    void pageTypes()
    {
        DeviceRunInfo run;
        run.byPass.typeName = "b";
        run.mainRoad.typeName = "m";
        run.output.typeName = "o";
        run.battery.typeName = "t";
        const QStringList names = {"b", "m", "o", "t"};
        const QStringList titles = {"旁路数据", "主路数据", "输出数据", "电池数据"};
        const QList<int> ranges = {350, 350, 350, 600};
        for (int type = 0; type < 4; ++type) {
            QVERIFY(isLiveDataPageType(type));
            QVERIFY(liveDataSection(run, type));
            QCOMPARE(liveDataSection(run, type)->typeName, names.at(type));
            QCOMPARE(liveDataPageTitle(type), titles.at(type));
            QCOMPARE(liveDataAxisMax(type), ranges.at(type));
        }
        for (int type : {-1, 4, 7, 10}) {
            QVERIFY(!isLiveDataPageType(type));
            QVERIFY(!liveDataSection(run, type));
            QVERIFY(liveDataPageTitle(type).isEmpty());
        }
    }

    // A false return leaves the value as it was. This happens both for a section without groups
    // and for one whose first group is empty, even when the second group has items.
    void firstValue()
    {
        QString value = "kept";
        QVERIFY(!firstLiveValue(VisualDataSection(), value));
        QVERIFY(!firstLiveValue(sectionOf({0, 3}), value));
        QCOMPARE(value, QStringLiteral("kept"));
        QVERIFY(firstLiveValue(sectionOf({2, 3}), value));
        QCOMPARE(value, QStringLiteral("1.0"));
    }
};

// No application object is created, since these rules are tested without one.
QTEST_APPLESS_MAIN(TestLiveDataRules)
#include "tst_livedatarules.moc"
