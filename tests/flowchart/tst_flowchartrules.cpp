// The flow chart's rules without a screen: the four pipe rule sets as
// tables of status texts and the pipe looks they give, the big layout's
// debounce across passes, the layout chosen by model, the card model keys,
// the phases by run mode and the value-table row fills.

#include "flowchart/flowchartrules.h"

#include <QtTest>

using namespace FlowChartRules;
using EXmlParser::DeviceLiveState;
using EXmlParser::RegisterValueInfo;

namespace {

// The seven kinds of the small layout, in the order the small and card31 expectations list them.
// describe keeps vector order and compares the whole text, so this order must match every expected
// string; kinds 5, 6 and 8 are not part of this layout.
const QList<int> kSmallKinds = {0, 2, 3, 4, 1, 7, 9};
// The nine kinds of the big layout, also used for card33. Kind 1 is not part of this layout, so
// every big expectation has nine entries.
const QList<int> kBigKinds = {0, 2, 3, 4, 5, 6, 7, 8, 9};

// A pipe look as four letters: A(ctive) or I(dle), G(reen) or R(ed) flow
// colour, > forward or < backward, ^ raised or _ lowered.
QString code(const PipeLook& look)
{
    // Any direction other than 1 prints '<', and any z other than kRaisedPipeZ prints '_'. For
    // example, an active, green, forward, raised pipe gives "AG>^".
    return QString(look.active ? 'A' : 'I') + (look.red ? 'R' : 'G') + (look.direction == 1 ? '>' : '<') +
           (look.z == kRaisedPipeZ ? '^' : '_');
}

// "kind=code" of every pipe, in order.
QString describe(const QVector<PipeLook>& pipes)
{
    // Collects one "kind=code" part per pipe, such as "0=AG>^", in vector order.
    QStringList parts;
    for (const PipeLook& look : pipes)
        parts << QStringLiteral("%1=%2").arg(look.kind).arg(code(look));
    // Parts are joined by single spaces, so an empty vector gives an empty text.
    return parts.join(' ');
}

// Pipes of the kinds as a new layout makes them, or all in one look.
QVector<PipeLook> pipesOf(const QList<int>& kinds, const QString& look = QStringLiteral("IG>_"))
{
    // Every pipe gets the same look, and the order of kinds is kept. The default "IG>_" is an
    // idle, green, forward, lowered pipe.
    QVector<PipeLook> pipes;
    for (int kind : kinds) {
        PipeLook p;
        p.kind = kind;
        // The four letters are read by position, so the look text needs all four. A '<' or any
        // other third letter gives direction 0.
        p.active = look.at(0) == 'A';
        p.red = look.at(1) == 'R';
        p.direction = look.at(2) == '>' ? 1 : 0;
        p.z = look.at(3) == '^' ? kRaisedPipeZ : kPipeZ;
        pipes << p;
    }
    return pipes;
}

// Texts by position "0=1 3=2 ..." (text 9 is settingFlag: "9=1" sets it).
DeviceLiveState stateOf(const QString& texts)
{
    DeviceLiveState s;
    // The array index is the position used in the texts, from 0 to 13. Entry 9 is null because
    // position 9 is the boolean settingFlag, which the loop handles on its own before ever
    // dereferencing this slot.
    QString* fields[] = {&s.mainStatus84, &s.liveValue1,   &s.liveValue25, &s.mainStatus81, &s.mainStatus109,
                         &s.cardStatus10056, &s.mainStatus82, &s.mainStatus90, &s.mainStatus91, nullptr,
                         &s.liveValue64,  &s.liveValue65,  &s.mainStatus117, &s.setting327};
    // Each space-separated part is "position=value". Positions that are never named keep the
    // DeviceLiveState defaults.
    for (const QString& part : texts.split(' ', Qt::SkipEmptyParts)) {
        const int position = part.section('=', 0, 0).toInt();
        // Everything after the first '=' is the value, so "1=230.5" stores "230.5" in liveValue1
        // unchanged.
        const QString value = part.section('=', 1);
        // Only the exact text "1" sets the flag. "9=0" leaves it false.
        if (position == 9)
            s.settingFlag = value == QLatin1String("1");
        else
            *fields[position] = value;
    }
    return s;
}

// Builds register items from "index=value" pairs. For example, "13=220 14=221" gives two items in
// that order, with registerIndex "13" and value "220" first; repeated indexes are kept as separate
// items.
QList<RegisterValueInfo> itemsOf(const QString& pairs)
{
    QList<RegisterValueInfo> items;
    for (const QString& pair : pairs.split(' ', Qt::SkipEmptyParts)) {
        RegisterValueInfo item;
        item.registerIndex = pair.section('=', 0, 0);
        item.value = pair.section('=', 1);
        items << item;
    }
    return items;
}

// Each key becomes one row, and every row gets the same text, a null QString by default.
QVector<TableRow> rowsOf(const QStringList& keys, const QString& text = QString())
{
    QVector<TableRow> rows;
    for (const QString& key : keys)
        rows.append({key, text});
    return rows;
}

// Row texts in table order, for comparing whole tables at once.
QStringList textsOf(const QVector<TableRow>& rows)
{
    QStringList texts;
    for (const TableRow& row : rows)
        texts << row.text;
    return texts;
}

// Row keys in table order, which shows the "|hide" marks that setPhaseRows adds.
QStringList keysOf(const QVector<TableRow>& rows)
{
    QStringList keys;
    for (const TableRow& row : rows)
        keys << row.key;
    return keys;
}

} // namespace

class TestFlowChartRules : public QObject
{
    Q_OBJECT

private slots:
    // textInt accepts only a whole, optionally signed integer. A decimal, an empty text or text
    // with a leading letter all give 0.
    void textsReadAsIntegers()
    {
        QCOMPARE(textInt(QStringLiteral("12")), 12);
        QCOMPARE(textInt(QStringLiteral("-3")), -3);
        QCOMPARE(textInt(QStringLiteral("230.5")), 0);
        QCOMPARE(textInt(QStringLiteral("")), 0);
        QCOMPARE(textInt(QStringLiteral("x1")), 0);
    }

    void rules_data()
    {
        // The name of the rule picks both the apply function and the kind list in rules().
        QTest::addColumn<QString>("rule");
        // The look is applied to every pipe before the rule runs. Pipes a case does not touch
        // therefore keep it, which is how the rows show what a case leaves alone.
        QTest::addColumn<QString>("start"); // the look of every pipe before
        QTest::addColumn<QString>("texts");
        QTest::addColumn<QString>("expected");

        // Small layout (kinds 0 2 3 4 1 7 9).
        QTest::newRow("small: inverter, float charge (simulator defaults)")
            << "small" << "IG>_" << "0=0 1=2300 3=1 4=2 6=1"
            << "0=AG>^ 2=AG>^ 3=AG>_ 4=AG>^ 1=IG>_ 7=IG>_ 9=IG>_";
        // With the rectifier on (text 4 = 5) but battery text 0, kind 3 stays idle while 0, 2 and
        // 4 are active.
        QTest::newRow("small: inverter, rectifier on, battery idle")
            << "small" << "IG>_" << "3=1 4=5 6=0" << "0=AG>^ 2=AG>^ 3=IG>_ 4=AG>^ 1=IG>_ 7=IG>_ 9=IG>_";
        // liveValue1 "230.5" counts as above 200, even though textInt would read it as 0. This row
        // and the one at 200 show the test is strictly greater than.
        QTest::newRow("small: bypass above 200, charging")
            << "small" << "IG>_" << "0=0 1=230.5 3=2 4=2 6=1" << "0=AR>^ 2=IG>_ 3=AR>^ 4=IG>_ 1=AR>^ 7=AR>^ 9=IG>_";
        QTest::newRow("small: bypass above 200, charging, rectifier off")
            << "small" << "IG>_" << "0=0 1=230.5 3=2 4=0 6=1" << "0=AR>^ 2=IG<_ 3=IR<_ 4=IG>_ 1=AR>^ 7=AR>^ 9=IG>_";
        // Exactly 200 is not above 200, so the inverter path is drawn instead of the red bypass
        // path.
        QTest::newRow("small: bypass at 200 is no bypass supply")
            << "small" << "IG>_" << "0=0 1=200 3=2 4=2 6=1" << "0=IG>_ 2=IG>_ 3=AG>_ 4=IG>_ 1=IG>_ 7=IG>_ 9=IG>_";
        // A closed maintenance switch (text 0 = "1") stops bypass supply on the small layout.
        // Compare the big row at 151, where it moves the red path to kinds 6 and 8 instead.
        QTest::newRow("small: bypass, maintenance closed is no bypass supply")
            << "small" << "IG>_" << "0=1 1=230 3=2 4=2 6=1" << "0=IG>_ 2=IG>_ 3=AG>_ 4=IG>_ 1=IG>_ 7=IG>_ 9=IG>_";
        // Kind 9 keeps its starting AG>^ look, so this case never writes that pipe.
        QTest::newRow("small: bypass, battery not charging")
            << "small" << "AG>^" << "1=230 3=2 4=2 6=0" << "0=IG>_ 2=IG>_ 3=IG>_ 4=IG>_ 1=AR>^ 7=AR>^ 9=AG>^";
        // On battery discharge (text 6 = 3) with the rectifier off, kinds 2 and 3 run backward.
        // Kind 0 only loses its active flag and stays raised.
        QTest::newRow("small: battery discharge, rectifier off")
            << "small" << "AG>^" << "1=2300 3=1 4=0 6=3" << "0=IG>^ 2=AG<^ 3=AG<^ 4=AG>^ 1=IG>_ 7=IG>_ 9=AG>^";
        QTest::newRow("small: no supply")
            << "small" << "AG>^" << "3=0 4=0 6=0" << "0=IG>^ 2=IG<_ 3=IG<_ 4=IG>^ 1=IG>_ 7=IG>_ 9=AG>^";

        // Big layout (kinds 0 2 3 4 5 6 7 8 9), settingFlag off.
        QTest::newRow("big: bypass above 200, maintenance closed")
            << "big" << "IG>_" << "0=1 1=230 3=2 4=2 6=1"
            << "0=AG>^ 2=IG>_ 3=AG>_ 4=IG>_ 5=IG>_ 6=AR>^ 7=IG>_ 8=AR>^ 9=IG>_";
        // With maintenance open, bypass goes through kinds 5 and 7, where it went through 6 and 8
        // when closed.
        QTest::newRow("big: bypass above 200, maintenance open")
            << "big" << "IG>_" << "0=0 1=230 3=2 4=2 6=1"
            << "0=AG>^ 2=IG>_ 3=AG>_ 4=IG>_ 5=AR>^ 6=IG>_ 7=AR>^ 8=IG>_ 9=IG>_";
        // The output test compares text 2 with 0.7 times text 13. For example, 70 against 0.7 ×
        // 100 = 70 is not above, so kind 4 stays idle.
        QTest::newRow("big: output 70 of 0.7 x 100 is not above")
            << "big" << "IG>_" << "3=1 4=2 6=1 2=70 12=0 13=100"
            << "0=AG>^ 2=AG>^ 3=AG>_ 4=IG>_ 5=IG>_ 6=IG>_ 7=IG>_ 8=IG>_ 9=IG>_";
        // 71 is above 70, so kind 4 turns on as AG>^ with nothing else changed.
        QTest::newRow("big: output 71 of 0.7 x 100 is above")
            << "big" << "IG>_" << "3=1 4=2 6=1 2=71 12=0 13=100"
            << "0=AG>^ 2=AG>^ 3=AG>_ 4=AG>^ 5=IG>_ 6=IG>_ 7=IG>_ 8=IG>_ 9=IG>_";
        // Text 12 = 8 turns kind 4 on even though the output value is 0.
        QTest::newRow("big: high override field switches the output")
            << "big" << "IG>_" << "3=1 4=2 6=1 2=0 12=8 13=100"
            << "0=AG>^ 2=AG>^ 3=AG>_ 4=AG>^ 5=IG>_ 6=IG>_ 7=IG>_ 8=IG>_ 9=IG>_";
        QTest::newRow("big: low override field switches the rectifier pipe")
            << "big" << "IG>_" << "1=100 3=2 4=2 6=0 12=1"
            << "0=AG>^ 2=AG>^ 3=IG>_ 4=IG>_ 5=IG>_ 6=IG>_ 7=IG>_ 8=IG>_ 9=IG>_";
        // Discharge on the big layout mirrors the small one. Kinds 5 to 8 are forced idle and
        // lowered, while kind 9 keeps its start look.
        QTest::newRow("big: battery discharge")
            << "big" << "AG>^" << "3=1 4=0 6=3 2=100 13=100"
            << "0=IG>^ 2=AG<^ 3=AG<^ 4=AG>^ 5=IG>_ 6=IG>_ 7=IG>_ 8=IG>_ 9=AG>^";
        QTest::newRow("big: no supply")
            << "big" << "AG>^" << "3=0 4=0 6=0" << "0=IG>^ 2=IG<_ 3=IG<_ 4=IG>^ 5=IG>_ 6=IG>_ 7=IG>_ 8=IG>_ 9=AG>^";

        // Three-phase cards on the big layout: one case sets every pipe.
        QTest::newRow("card33: inverter, battery case 4")
            << "card33" << "AR>^" << "3=1 6=4" << "0=IR>_ 2=AG>^ 3=AG<^ 4=AG>^ 5=IR>_ 6=IR>_ 7=IR>_ 8=IR>_ 9=IR>_";
        QTest::newRow("card33: inverter, charging")
            << "card33" << "IG>_" << "3=1 6=2" << "0=AG>^ 2=AG>^ 3=AG>^ 4=AG>^ 5=IG>_ 6=IG>_ 7=IG>_ 8=IG>_ 9=IG>_";
        QTest::newRow("card33: inverter, battery below 2")
            << "card33" << "IG>_" << "3=1 6=1" << "0=AG>^ 2=AG>^ 3=IG>_ 4=AG>^ 5=IG>_ 6=IG>_ 7=IG>_ 8=IG>_ 9=IG>_";
        // liveValue1 "1" is enough here, so card33 bypass has no 200 threshold, unlike the small
        // and big rules.
        QTest::newRow("card33: bypass with voltage")
            << "card33" << "IG>_" << "1=1 3=2" << "0=IG>_ 2=IG>_ 3=IG>_ 4=IG>_ 5=AR>^ 6=IG>_ 7=AR>^ 8=IG>_ 9=IG>_";
        QTest::newRow("card33: no supply, rectifier, charging")
            << "card33" << "IG>_" << "3=0 4=2 6=2" << "0=AG>^ 2=IG>_ 3=AG>^ 4=IG>_ 5=IG>_ 6=IG>_ 7=IG>_ 8=IG>_ 9=IG>_";
        // Text 5 (cardStatus10056) of 0 keeps kinds 0 and 2 active.
        QTest::newRow("card33: no supply, rectifier, text 5 is 0")
            << "card33" << "IG>_" << "3=0 4=2 6=1 5=0" << "0=AG>^ 2=AG>^ 3=IG>_ 4=IG>_ 5=IG>_ 6=IG>_ 7=IG>_ 8=IG>_ 9=IG>_";
        // Text 5 of 2 turns every pipe idle and lowered, starting from AG>^.
        QTest::newRow("card33: no supply, rectifier, text 5 is 2")
            << "card33" << "AG>^" << "3=0 4=2 6=1 5=2" << "0=IG>_ 2=IG>_ 3=IG>_ 4=IG>_ 5=IG>_ 6=IG>_ 7=IG>_ 8=IG>_ 9=IG>_";

        // Single-phase cards on the small layout: no case, no change.
        QTest::newRow("card31: inverter, rectifier 2, charging")
            << "card31" << "IG>_" << "3=1 4=2 6=2" << "0=AG>^ 2=AG>^ 3=AG>^ 4=AG>^ 1=IG>_ 7=IG>_ 9=IG>_";
        QTest::newRow("card31: inverter, rectifier 2, battery 1")
            << "card31" << "IG>_" << "3=1 4=2 6=1" << "0=AG>^ 2=AG>^ 3=IG>_ 4=AG>^ 1=IG>_ 7=IG>_ 9=IG>_";
        QTest::newRow("card31: inverter, battery case 4")
            << "card31" << "IG>_" << "3=1 4=0 6=4" << "0=IG>_ 2=AG>^ 3=AG<^ 4=AG>^ 1=IG>_ 7=IG>_ 9=IG>_";
        QTest::newRow("card31: bypass, battery 1")
            << "card31" << "IG>_" << "3=2 4=2 6=1" << "0=IG>_ 2=IG>_ 3=IG>_ 4=IG>_ 1=AR>^ 7=AR>^ 9=IG>_";
        QTest::newRow("card31: bypass, charging")
            << "card31" << "IG>_" << "3=2 4=2 6=2" << "0=AR>^ 2=IG>_ 3=AR>^ 4=IG>_ 1=AR>^ 7=AR>^ 9=IG>_";
        QTest::newRow("card31: no supply, charging")
            << "card31" << "IG>_" << "3=0 4=2 6=2" << "0=AG>^ 2=IG>_ 3=AG>^ 4=IG>_ 1=IG>_ 7=IG>_ 9=IG>_";
        // A start of AR<^ that survives on every pipe proves card31 has no case for mode 5.
        QTest::newRow("card31: text 3 is 5, nothing changes")
            << "card31" << "AR<^" << "3=5 4=2 6=2" << "0=AR<^ 2=AR<^ 3=AR<^ 4=AR<^ 1=AR<^ 7=AR<^ 9=AR<^";
        // Inverter mode with battery text 3 also matches no card31 case.
        QTest::newRow("card31: inverter, battery 3, nothing changes")
            << "card31" << "AR<^" << "3=1 4=0 6=3" << "0=AR<^ 2=AR<^ 3=AR<^ 4=AR<^ 1=AR<^ 7=AR<^ 9=AR<^";
    }
    void rules()
    {
        QFETCH(QString, rule);
        QFETCH(QString, start);
        QFETCH(QString, texts);
        QFETCH(QString, expected);
        // card31 is drawn on the small kinds; big and card33 use the big kinds.
        const bool small = rule == QLatin1String("small") || rule == QLatin1String("card31");
        QVector<PipeLook> pipes = pipesOf(small ? kSmallKinds : kBigKinds, start);
        const DeviceLiveState state = stateOf(texts);
        // A fresh memory for each row, which only applyBigRule receives. None of these rows sets
        // position 9, so the checks below hold for every row.
        BigRuleMemory memory;
        if (rule == QLatin1String("small"))
            applySmallRule(pipes, state);
        else if (rule == QLatin1String("big"))
            applyBigRule(pipes, state, memory);
        else if (rule == QLatin1String("card33"))
            applyCard33Rule(pipes, state);
        else
            applyCard31Rule(pipes, state);
        QCOMPARE(describe(pipes), expected);
        // Without settingFlag the big rule never counts.
        QCOMPARE(memory.countOn + memory.countOff, 0);
        QVERIFY(!memory.debounceOn);
    }

    void maintenanceSwitch()
    {
        // Only the text "1" counts as closed. "0", "2" and an unset text all count as open.
        QVERIFY(maintenanceSwitchClosed(stateOf("0=1")));
        QVERIFY(!maintenanceSwitchClosed(stateOf("0=0")));
        QVERIFY(!maintenanceSwitchClosed(stateOf("0=2")));
        QVERIFY(!maintenanceSwitchClosed(stateOf("")));
    }

    // Inverter supply with settingFlag set (M): the first pass counts the
    // pipes of kinds 0, 2, 5 and 7 to 4 and turns the debounce on at kind 8;
    // kind 7 stays off. Without M, the first pass counts kinds 0, 2, 3, 5
    // and 9 to 5, and the next clears the debounce at its first pipe.
    void bigRuleDebounce()
    {
        // The same memory object must be passed to every pass, because the counts and the debounce
        // carry over between calls.
        BigRuleMemory memory;
        QVector<PipeLook> pipes = pipesOf(kBigKinds);
        // Position 9 = "1" makes this the M state described above.
        const DeviceLiveState settled = stateOf("3=1 4=2 6=1 9=1");
        applyBigRule(pipes, settled, memory);
        QVERIFY(memory.debounceOn);
        // Turning the debounce on resets countOn to 0.
        QCOMPARE(memory.countOn, 0);
        // Under M, kinds 5 and 9 are drawn active and backward.
        QCOMPARE(describe(pipes), QStringLiteral("0=AG>^ 2=AG>^ 3=AG>_ 4=IG>_ 5=AG<^ 6=IG>_ 7=IG>_ 8=IG>_ 9=AG<^"));

        // A second pass under M: the debounce holds, nothing is counted.
        applyBigRule(pipes, settled, memory);
        QVERIFY(memory.debounceOn);
        QCOMPARE(memory.countOn, 0);

        // Without M and with output 100 above 0.7 × 100, this is the plain inverter state.
        const DeviceLiveState plain = stateOf("3=1 4=2 6=1 2=100 13=100");
        applyBigRule(pipes, plain, memory);
        QVERIFY(memory.debounceOn);
        // Five counted pipes leave the debounce on.
        QCOMPARE(memory.countOff, 5);
        applyBigRule(pipes, plain, memory);
        // The next pass clears the debounce at its first pipe and resets countOff to 0.
        QVERIFY(!memory.debounceOn);
        QCOMPARE(memory.countOff, 0);
        QCOMPARE(describe(pipes), QStringLiteral("0=AG>^ 2=AG>^ 3=AG>_ 4=AG>^ 5=IG>_ 6=IG>_ 7=IG>_ 8=IG>_ 9=IG<_"));

        // A count below its threshold stays for the next episode: with one
        // counted pipe, the last, a pass under M counts 1.
        BigRuleMemory partial;
        // Only kind 0, the last pipe, is counted, so one pass adds 1.
        QVector<PipeLook> few = pipesOf({3, 0});
        applyBigRule(few, settled, partial);
        QCOMPARE(partial.countOn, 1);
        // A plain pass leaves a count below threshold as it is, without resetting it.
        applyBigRule(few, plain, partial);
        QCOMPARE(partial.countOn, 1);
        // Passes 2 to 4 bring countOn up to 4 while the debounce stays off.
        for (int pass = 2; pass <= 4; ++pass) {
            applyBigRule(few, settled, partial);
            QCOMPARE(partial.countOn, pass);
            QVERIFY(!partial.debounceOn);
        }
        // The fifth counted pipe turns the debounce on and resets the count. Here that happens
        // across five passes, where the first test reached it within one pass at kind 8.
        applyBigRule(few, settled, partial);
        QVERIFY(partial.debounceOn);
        QCOMPARE(partial.countOn, 0);
    }

    void chartKinds_data()
    {
        QTest::addColumn<QString>("modelType");
        QTest::addColumn<QString>("triphase");
        QTest::addColumn<int>("kind");
        // The expected kind is stored as an int, so rows built from several enum values share one
        // column type.
        const int small = int(ChartKind::Small), big = int(ChartKind::Big);
        // For these model types both triphase texts give Big.
        for (const char* type : {"ZX", "ZN", "KVX_BIG", "ZND", "ZN20"}) {
            QTest::addRow("%s/31", type) << type << "31" << big;
            QTest::addRow("%s/33", type) << type << "33" << big;
        }
        // For KVX, KVD and KV, only triphase "33" gives Big; "31" gives Small.
        for (const char* type : {"KVX", "KVD", "KV"}) {
            QTest::addRow("%s/33", type) << type << "33" << big;
            QTest::addRow("%s/31", type) << type << "31" << small;
        }
        QTest::newRow("KV_SMALL/11") << "KV_SMALL" << "11" << small;
        // The match is case-sensitive, so "kv" falls back to Small, as do the unknown KV_BIG and
        // an empty model.
        QTest::newRow("kv lower case/33") << "kv" << "33" << small;
        QTest::newRow("KV_BIG/33") << "KV_BIG" << "33" << small;
        // QLC chooses a card layout from its triphase text, and "11" falls back to Small.
        QTest::newRow("QLC/31") << "QLC" << "31" << int(ChartKind::Card31);
        QTest::newRow("QLC/33") << "QLC" << "33" << int(ChartKind::Card33);
        QTest::newRow("QLC/11") << "QLC" << "11" << small;
        QTest::newRow("empty") << "" << "" << small;
    }
    void chartKinds()
    {
        QFETCH(QString, modelType);
        QFETCH(QString, triphase);
        QFETCH(int, kind);
        EXmlParser::DeviceBaseInfo info;
        info.DeviceModelType = modelType;
        info.DeviceTriphaseType = triphase;
        QCOMPARE(int(chartKind(info)), kind);
        // isBigModel is true only for Big, not for Card33, even though card33 draws on the big
        // kinds.
        QCOMPARE(isBigModel(info), kind == int(ChartKind::Big));
    }

    void cardModelKeys_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("card");
        // The "SNMP(KV11)" part is replaced by the card model name, and the rest of the key is
        // kept.
        QTest::newRow("KV11") << "SNMP(KV11)_192.168.1.7" << "KV11(1-3kVA)_192.168.1.7";
        QTest::newRow("KVX31") << "SNMP(KVX31)_10.0.0.2" << "KVX31/11(6-20kVA)_10.0.0.2";
        QTest::newRow("KVC11") << "SNMP(KVC11)_10.0.0.3" << "KVC11/KPC11(1-3kVA)_10.0.0.3";
        // VYKV31D and QLC1 both map to the KV11(1-3kVA) name.
        QTest::newRow("VYKV31D") << "SNMP(VYKV31D)_10.0.0.4" << "KV11(1-3kVA)_10.0.0.4";
        QTest::newRow("QLC1") << "SNMP(QLC1)_10.0.0.5" << "KV11(1-3kVA)_10.0.0.5";
        QTest::newRow("ZND31") << "SNMP(ZND31)_10.0.0.6" << "ZND31(5-20kVA)_10.0.0.6";
        // An unknown model such as QLC3, a lower-case prefix and an already mapped serial name are
        // all returned unchanged.
        QTest::newRow("QLC3 kept") << "SNMP(QLC3)_10.0.0.7" << "SNMP(QLC3)_10.0.0.7";
        QTest::newRow("case-sensitive") << "snmp(KV11)_10.0.0.8" << "snmp(KV11)_10.0.0.8";
        // Every "SNMP(KV11)" in the key is replaced, not just the first.
        QTest::newRow("every occurrence") << "SNMP(KV11)_SNMP(KV11)" << "KV11(1-3kVA)_KV11(1-3kVA)";
        QTest::newRow("serial name") << "KV31(10-20kVA)_07001" << "KV31(10-20kVA)_07001";
    }
    void cardModelKeys()
    {
        QFETCH(QString, name);
        QFETCH(QString, card);
        QCOMPARE(mapCardModelKey(name, 2), card);
        // Only the argument 2 maps the key. For 1 and 0 every name comes back unchanged.
        QCOMPARE(mapCardModelKey(name, 1), name);
        QCOMPARE(mapCardModelKey(name, 0), name);
    }

    void smallInputModels()
    {
        // Only these exact, case-sensitive names are small-input models.
        for (const char* model : {"KVC11/KPC11(1-3kVA)", "KV11(6-20kVA)", "KVX31/11(6-20kVA)", "KV31(10-20kVA)",
                                  "KV11(1-3kVA)"})
            QVERIFY2(isSmallInputModel(model), model);
        // The lower-case "kv11(1-3kVA)" fails, which shows the match is case-sensitive.
        for (const char* model : {"ZND31(5-20kVA)", "KV33(40-200kVA)", "kv11(1-3kVA)", "SNMP(KV11)", ""})
            QVERIFY2(!isSmallInputModel(model), model);
        // The part after the underscore is dropped. A key without an underscore comes back whole.
        QCOMPARE(modelOfKey(QStringLiteral("KV11(1-3kVA)_192.168.1.7")), QStringLiteral("KV11(1-3kVA)"));
        QCOMPARE(modelOfKey(QStringLiteral("KV11(1-3kVA)")), QStringLiteral("KV11(1-3kVA)"));
    }

    void phases_data()
    {
        QTest::addColumn<int>("runMode");
        QTest::addColumn<bool>("big");
        QTest::addColumn<int>("input");
        QTest::addColumn<int>("output");
        // Run modes 1 to 4 fix the phases whatever the layout. For example, mode 2 gives 3 in and
        // 1 out.
        for (const bool big : {false, true}) {
            const char* layout = big ? "big" : "small";
            QTest::addRow("%s 1", layout) << 1 << big << 3 << 3;
            QTest::addRow("%s 2", layout) << 2 << big << 3 << 1;
            QTest::addRow("%s 3", layout) << 3 << big << 1 << 1;
            QTest::addRow("%s 4", layout) << 4 << big << 1 << 3;
            // Any other mode, such as 0 or 7, falls back to the layout: 3 and 3 for big, 1 and 1
            // for small.
            QTest::addRow("%s 0", layout) << 0 << big << (big ? 3 : 1) << (big ? 3 : 1);
            QTest::addRow("%s 7", layout) << 7 << big << (big ? 3 : 1) << (big ? 3 : 1);
        }
    }
    void phases()
    {
        QFETCH(int, runMode);
        QFETCH(bool, big);
        QFETCH(int, input);
        QFETCH(int, output);
        const Phases p = layoutPhases(runMode, big);
        QCOMPARE(p.input, input);
        QCOMPARE(p.output, output);
    }

    void bindingTableEntries()
    {
        const QMap<QString, QStringList>& table = bindingTable();
        // Twelve entries map a register to its partner and a unit. Each unit starts with a space,
        // so it can be appended directly to a value.
        QCOMPARE(table.size(), 12);
        QCOMPARE(table.value("2"), QStringList({"4", " A"}));
        QCOMPARE(table.value("15"), QStringList({"19", " Hz"}));
        QCOMPARE(table.value("27"), QStringList({"46", " %"}));
        QCOMPARE(table.value("10036"), QStringList({"10055", " %"}));
    }

    void voltageGroupAndRows()
    {
        EXmlParser::VisualDataSection section;
        EXmlParser::VisualDataGroup current;
        // This group's category does not qualify as a voltage group, so its item is ignored.
        current.category = QStringLiteral("电流(A)");
        current.items = itemsOf("4=1");
        EXmlParser::VisualDataGroup voltage;
        voltage.category = QStringLiteral("输出电压(V)");
        voltage.items = itemsOf("13=1 14=2 15=3 16=4 19=5");
        // This copy keeps the voltage category but has other items. The size of 5 below shows that
        // only the first matching group's items are used.
        EXmlParser::VisualDataGroup second = voltage;
        second.items = itemsOf("99=1");
        section.groups << current << voltage << second;
        QCOMPARE(voltageItems(section).size(), 5);
        const QVector<TableRow> rows = initialRows(section);
        // initialRows takes the first three voltage items as keys, with empty texts.
        QCOMPARE(keysOf(rows), QStringList({"13", "14", "15"}));
        QCOMPARE(textsOf(rows), QStringList({"", "", ""}));

        // Case-sensitive and whole: "电压(v)" is no voltage group.
        section.groups[1].category = QStringLiteral("电压(v)");
        // The copied second group must be renamed too, or it would still match.
        section.groups[2].category = QStringLiteral("x");
        QVERIFY(voltageItems(section).isEmpty());
        QVERIFY(initialRows(section).isEmpty());
    }

    void rowFills_data()
    {
        QTest::addColumn<QString>("fill");
        QTest::addColumn<int>("phases");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("items");
        QTest::addColumn<QStringList>("texts");
        // Rows are matched by key against registerIndex, and " V" is appended to the value. Row
        // "2" has no item, so it keeps "old".
        QTest::newRow("voltage rows; an unmatched row keeps its text")
            << "voltage" << 0 << QStringList{"1", "2", "3"} << "1=230 3=231" << QStringList{"230 V", "old", "231 V"};
        // With single phase, row 13 shows its own value in V. Rows 14 and 15 show their partners
        // 16 and 19, in A and Hz.
        QTest::newRow("bound rows, single phase: partners and their units")
            << "bound" << 1 << QStringList{"13", "14", "15"} << "13=220 14=221 15=222 16=8.5 19=50"
            << QStringList{"220 V", "8.5 A", "50 Hz"};
        // Phases 0 behaves like three phases here: every row shows its own value in V.
        QTest::newRow("bound rows, phases 0 of the small mains")
            << "bound" << 0 << QStringList{"1", "2", "3"} << "1=230 2=231 3=232 4=3.5 7=49.9"
            << QStringList{"230 V", "231 V", "232 V"};
        QTest::newRow("bound rows, three phases: own values in V")
            << "bound" << 3 << QStringList{"13", "14", "15"} << "13=220 14=221 15=222 16=8.5 19=50"
            << QStringList{"220 V", "221 V", "222 V"};
        // Row 2's partner item is missing, so the row keeps "old".
        QTest::newRow("bound rows, single phase without the partner item")
            << "bound" << 1 << QStringList{"1", "2", "3"} << "1=230 7=50" << QStringList{"230 V", "old", "50 Hz"};
        // Units are given by row position, not by key.
        QTest::newRow("units: battery list")
            << "units" << 0 << QStringList{"50", "56"} << "50=432 56=100" << QStringList{"432 V", "100 %"};
        // The third row has no unit left, so it shows the bare value. The negative value passes
        // through unchanged.
        QTest::newRow("units: more rows than units show the bare value")
            << "units" << 0 << QStringList{"50", "51", "56"} << "50=216 51=-216 56=100"
            << QStringList{"216 V", "-216 %", "100"};
    }
    void rowFills()
    {
        QFETCH(QString, fill);
        QFETCH(int, phases);
        QFETCH(QStringList, keys);
        QFETCH(QString, items);
        QFETCH(QStringList, texts);
        // Rows start as "old" so that a row the fill skips stays visible in the result.
        QVector<TableRow> rows = rowsOf(keys, QStringLiteral("old"));
        if (fill == QLatin1String("voltage"))
            fillVoltageRows(rows, itemsOf(items));
        else if (fill == QLatin1String("bound"))
            fillBoundRows(rows, itemsOf(items), phases);
        else
            fillRowsWithUnits(rows, itemsOf(items), {" V", " %"});
        QCOMPARE(textsOf(rows), texts);
        // No fill changes the keys.
        QCOMPARE(keysOf(rows), keys);
    }

    void phaseRows()
    {
        QVector<TableRow> rows = rowsOf({"1", "2", "3"}, QStringLiteral("230 V"));
        setPhaseRows(rows, 1);
        // Every row after the first gets a "|hide" suffix, and its text is blanked.
        QCOMPARE(keysOf(rows), QStringList({"1", "2|hide", "3|hide"}));
        QCOMPARE(textsOf(rows), QStringList({"230 V", "", ""}));
        // Marked rows match nothing: a fill leaves them blank.
        fillVoltageRows(rows, itemsOf("1=240 2=241 3=242"));
        QCOMPARE(textsOf(rows), QStringList({"240 V", "", ""}));
        // Marked again: not marked twice, blanked again.
        rows[2].text = QStringLiteral("x");
        // Marking a second time adds no second suffix but blanks the text again.
        setPhaseRows(rows, 1);
        QCOMPARE(keysOf(rows), QStringList({"1", "2|hide", "3|hide"}));
        QCOMPARE(textsOf(rows), QStringList({"240 V", "", ""}));
        // Three phases take the marks away; the next fill shows all three.
        setPhaseRows(rows, 3);
        QCOMPARE(keysOf(rows), QStringList({"1", "2", "3"}));
        fillVoltageRows(rows, itemsOf("1=240 2=241 3=242"));
        QCOMPARE(textsOf(rows), QStringList({"240 V", "241 V", "242 V"}));
        // A one-row table has nothing to mark.
        QVector<TableRow> single = rowsOf({"1"});
        setPhaseRows(single, 1);
        QCOMPARE(keysOf(single), QStringList({"1"}));
    }
};

// Runs the tests on a QCoreApplication, with no widgets needed.
QTEST_GUILESS_MAIN(TestFlowChartRules)
#include "tst_flowchartrules.moc"
