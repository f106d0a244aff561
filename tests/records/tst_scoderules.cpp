// The rules of the SCode pages without a screen: record headers, code-word
// lines and the export text, the models without SCode tools, the digit rules
// of a code group, typed lines, the current alarms' level filter, the
// request watch and the export writer.

#include "records/requestwatch.h"
#include "records/scoderules.h"

#include "app/prompt.h"
#include "model/deviceinfomgr.h"
#include "testsupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace EXmlParser;
using namespace ScodeRules;

namespace {

QString u(const char* text) { return QString::fromUtf8(text); }

SCodeDataItem item(const QString& group, const QStringList& words)
{
    SCodeDataItem i;
    i.category = group;
    i.content = words;
    return i;
}

DeviceScodeData record(const QString& module, const QString& time, int groups = 8)
{
    DeviceScodeData r;
    r.modID = module;
    r.time = time;
    for (int g = 0; g < groups; ++g)
        r.items << item(scodeLogGroupNames().at(g), {"0010", "0000", "0200", QString("000%1").arg(g)});
    return r;
}

// A model type "T" with one field per option list given, in group `group`.
SCodeLogTable tableOf(const QString& group, const QList<QStringList>& options, const QString& modelType = "T")
{
    SCodeLogGroup g;
    g.name = group;
    for (int i = 0; i < options.size(); ++i)
        g.items << SCodeLogItem{QString("F%1").arg(i), options.at(i)};
    SCodeLogTable table;
    table.insert(modelType, SCodeLogModel{g});
    return table;
}

const QStringList kFive = {"o1", "o2", "o3", "o4", "o5"};

} // namespace

class TestScodeRules : public QObject
{
    Q_OBJECT
private slots:
    void headersAndLines()
    {
        QCOMPARE(recordHeader(1, record("3", "2024-05-06 12:34:56")), QString("01 SCode 03# 2024-05-06 12:34:56"));
        QCOMPARE(recordHeader(7, record("12", "t")), QString("07 SCode 12# t"));
        QCOMPARE(recordHeader(123, record("x", "t")), QString("123 SCode 00# t"));
        QCOMPARE(codeLine(item("A0", {"0010", "0000", "0200", "0000"})), QString("  A0:0010-0000-0200-0000"));
    }

    // Two records: each header followed by its eight lines, LF-ended, UTF-8
    // without byte-order mark; an item of other than four words is left out.
    void exportText()
    {
        DeviceScodeData second = record("15", u("2025-01-02 03:04:05"));
        second.items[3].content.removeLast();
        const QByteArray text = ScodeRules::exportText({record("3", "2024-05-06 12:34:56"), second});
        QVERIFY(!text.startsWith("\xEF\xBB\xBF"));
        QVERIFY(!text.contains('\r'));
        QVERIFY(text.endsWith('\n'));
        const QList<QByteArray> lines = text.split('\n');
        QCOMPARE(lines.size(), 1 + 8 + 1 + 7 + 1);
        QCOMPARE(lines.at(0), QByteArray("01 SCode 03# 2024-05-06 12:34:56"));
        QCOMPARE(lines.at(1), QByteArray("  S0:0010-0000-0200-0000"));
        QCOMPARE(lines.at(8), QByteArray("  A5:0010-0000-0200-0007"));
        QCOMPARE(lines.at(9), QByteArray("02 SCode 15# 2025-01-02 03:04:05"));
        QCOMPARE(lines.at(12), QByteArray("  A0:0010-0000-0200-0002")); // A1 left out
        QCOMPARE(ScodeRules::exportText({}), QByteArray());
    }

    void toolsDisabled_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("disabled");
        for (const char* m : {"KVC11/KPC11(1-3kVA)", "KV11(6-20kVA)", "KVX31/11(6-20kVA)", "KV31(10-20kVA)",
                              "KV11(1-3kVA)"})
            QTest::newRow(m) << QString(m) << true;
        for (const char* m : {"ZND(60-1200kVA)", "KVD(10-40kVA)", "ZNX/ZEX(10-600kVA)", "kv31(10-20kva)", ""})
            QTest::newRow(m) << QString(m) << false;
    }
    void toolsDisabled()
    {
        QFETCH(QString, model);
        QFETCH(bool, disabled);
        QCOMPARE(toolsDisabledFor(model), disabled);
    }

    // The digit of field 0 in every group kind: S groups read 0 1 2 4 8,
    // the others 0 1 2; anything else is "NULL" (empty option, not chosen).
    void digits_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("digit");
        QTest::addColumn<QString>("option");
        const QList<QPair<const char*, const char*>> state = {{"0", "o1"}, {"1", "o2"}, {"2", "o3"}, {"4", "o4"},
                                                              {"8", "o5"}, {"3", ""},   {"5", ""},   {"7", ""},
                                                              {"9", ""},   {"B", ""},   {"a", ""}};
        for (const char* g : {"S0", "S1"}) {
            for (const auto& d : state)
                QTest::addRow("%s digit %s", g, d.first) << QString(g) << QString(d.first) << QString(d.second);
        }
        const QList<QPair<const char*, const char*>> alarm = {{"0", "o1"}, {"1", "o2"}, {"2", "o3"}, {"4", ""},
                                                              {"8", ""},   {"3", ""},   {"F", ""}};
        for (const char* g : {"A0", "A5"}) {
            for (const auto& d : alarm)
                QTest::addRow("%s digit %s", g, d.first) << QString(g) << QString(d.first) << QString(d.second);
        }
    }
    void digits()
    {
        QFETCH(QString, group);
        QFETCH(QString, digit);
        QFETCH(QString, option);
        const DecodedGroup decoded = decodeGroup(group, "T", {digit + "000"}, tableOf(group, {kFive}));
        QVERIFY(decoded.modelKnown);
        QCOMPARE(decoded.fields.size(), 1);
        QCOMPARE(decoded.fields.at(0).name, QString("F0"));
        QCOMPARE(decoded.fields.at(0).chosen, !option.isEmpty());
        QCOMPARE(decoded.fields.at(0).option, option);
        QVERIFY(!decoded.fields.at(0).fault);
    }

    // Field i reads digit i mod 4 of word i div 4; S1 word 3 "8421" gives
    // options 5, 4, 3 and 2 on rows 8 to 11; rows past the 16th, and digits
    // of missing words, are "NULL".
    void positions()
    {
        QList<QStringList> options;
        for (int i = 0; i < 18; ++i)
            options << kFive;
        const DecodedGroup decoded =
            decodeGroup("S1", "T", {"0124", "8000", "8421"}, tableOf("S1", options));
        QStringList shown;
        for (const DecodedField& f : decoded.fields)
            shown << (f.chosen ? f.option : QString("NULL"));
        QCOMPARE(shown, (QStringList{"o1", "o2", "o3", "o4", "o5", "o1", "o1", "o1", "o5", "o4", "o3", "o2", "NULL",
                                     "NULL", "NULL", "NULL", "NULL", "NULL"}));
    }

    // "故障" is a fault in the A groups only; a digit past the option list is
    // "NULL" and no fault; an S digit whose option is missing is "NULL".
    void faults()
    {
        const QString fault = u("故障");
        const QList<QStringList> options = {{u("正常"), fault}, {u("正常"), fault}, {u("正常"), u("告警")}};
        const DecodedGroup a = decodeGroup("A2", "T", {"1022"}, tableOf("A2", options));
        QCOMPARE(a.fields.at(0).option, fault);
        QVERIFY(a.fields.at(0).fault);
        QCOMPARE(a.fields.at(1).option, u("正常"));
        QVERIFY(!a.fields.at(1).fault);
        QVERIFY(!a.fields.at(2).chosen); // digit 2, two options
        QVERIFY(!a.fields.at(2).fault);
        const DecodedGroup s = decodeGroup("S0", "T", {"1800"}, tableOf("S0", {{u("正常"), fault}, {"x"}}));
        QCOMPARE(s.fields.at(0).option, fault);
        QVERIFY(!s.fields.at(0).fault);
        QVERIFY(!s.fields.at(1).chosen);
    }

    // Unknown model: nothing known; known model without the group: no
    // fields; several entries of the group: the last one counts.
    void lookups()
    {
        QVERIFY(!decodeGroup("S0", "other", {"0000"}, tableOf("S0", {kFive})).modelKnown);
        const DecodedGroup missing = decodeGroup("A3", "T", {"0000"}, tableOf("S0", {kFive}));
        QVERIFY(missing.modelKnown);
        QVERIFY(missing.fields.isEmpty());
        SCodeLogTable table = tableOf("A0", {kFive});
        SCodeLogGroup again;
        again.name = "A0";
        again.items << SCodeLogItem{"last", {"x", "y"}};
        table["T"] << again;
        const DecodedGroup last = decodeGroup("A0", "T", {"1000"}, table);
        QCOMPARE(last.fields.size(), 1);
        QCOMPARE(last.fields.at(0).name, QString("last"));
        QCOMPARE(last.fields.at(0).option, QString("y"));
    }

    void splitLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("split");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("tree line") << "  A1:0000-0100-0000-0000" << true << "A1"
                                   << QStringList{"0000", "0100", "0000", "0000"};
        QTest::newRow("empty parts") << "S0::12--34" << true << "S0" << QStringList{"12", "34"};
        QTest::newRow("inner blanks kept") << "S0:00 0-1" << true << "S0" << QStringList{"00 0", "1"};
        QTest::newRow("no colon") << "S0 0000" << false << "" << QStringList();
        QTest::newRow("two colons") << "S0:1:2" << false << "" << QStringList();
    }
    void splitLine()
    {
        QFETCH(QString, line);
        QFETCH(bool, split);
        QFETCH(QString, group);
        QFETCH(QStringList, words);
        QString gotGroup;
        QStringList gotWords;
        QCOMPARE(splitCodeLine(line, gotGroup, gotWords), split);
        if (split) {
            QCOMPARE(gotGroup, group);
            QCOMPARE(gotWords, words);
        }
    }

    void typedLines_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("accepted"); // group:words of the accepted items
        QTest::addColumn<QString>("faulty");
        QTest::newRow("two valid") << QStringList{"S0:0102-0000-0000-0000", "A1:0000-0100-0000-0000"}
                                   << QStringList{"S0:0102-0000-0000-0000", "A1:0000-0100-0000-0000"} << "";
        QTest::newRow("blanks anywhere") << QStringList{"  S 0 : 0102 - 0000 -0000- 000\t0 "}
                                         << QStringList{"S0:0102-0000-0000-0000"} << "";
        QTest::newRow("same group twice") << QStringList{"A2:0000-0000-0000-0000", "A2:1111-0000-0000-0000"}
                                          << QStringList{"A2:0000-0000-0000-0000", "A2:1111-0000-0000-0000"} << "";
        QTest::newRow("skipped silently")
            << QStringList{"", "   ", "s0:0102-0000-0000-0000", "A1:0000:0000-0000-0000", "A6:0000-0000-0000-0000",
                           "S0 0102", "S1:ZZZZ-0000-0000-0000"}
            << QStringList{"S1:ZZZZ-0000-0000-0000"} << "";
        QTest::newRow("five-character word") << QStringList{"S0:0102-0000-0000-0000", "A5:0000-00000-0000-0000"}
                                             << QStringList() << "A5";
        QTest::newRow("short word") << QStringList{"A3:0000-0000-000-0000"} << QStringList() << "A3";
        QTest::newRow("three words") << QStringList{"S1:0000-0000-0000", "S0:0000-0000-0000-0000"}
                                     << QStringList() << "S1";
        QTest::newRow("nothing") << QStringList{""} << QStringList() << "";
    }
    void typedLines()
    {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, accepted);
        QFETCH(QString, faulty);
        const TypedLines result = checkTypedLines(lines);
        QCOMPARE(result.faultyGroup, faulty);
        QCOMPARE(result.ok(), faulty.isEmpty());
        QStringList items;
        for (const SCodeDataItem& i : result.items)
            items << i.category + ":" + i.content.join('-');
        QCOMPARE(items, accepted);
    }

    void alarmFilter_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("all") << 0 << QStringList{"1", "2", "3", "4", "5", "6"};
        QTest::newRow("general") << 1 << QStringList{"2", "4", "5", "6"};
        QTest::newRow("critical") << 2 << QStringList{"1", "3"};
        QTest::newRow("unknown mode") << 7 << QStringList();
    }
    void alarmFilter()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, ids);
        const QList<QStringList> rows = {{"1", "d", "e", "t", "4"}, {"2", "d", "e", "t", "2"},
                                         {"3", "d", "e", "t", "6"}, {"4", "d", "e", "t", "abc"},
                                         {"5", "d", "e", "t", "3"}, {"6", "d", "e", "t"}};
        QStringList kept;
        for (const QStringList& row : filterAlarmRows(rows, mode))
            kept << row.first();
        QCOMPARE(kept, ids);
    }

    // Armed, it fires once after its limit; each arm restarts it; disarmed
    // it stays silent. The moments are taken on the test's clock, which a
    // busy machine can only make later: the second arm comes well inside
    // the first limit, and the watch fires a whole limit after it.
    void requestWatch()
    {
        const int limitMs = 1000;
        RequestWatch::setDefaultLimitMs(limitMs);
        RequestWatch watch;
        RequestWatch::setDefaultLimitMs(0);
        QCOMPARE(watch.limitMs(), limitMs);
        QCOMPARE(RequestWatch().limitMs(), RequestWatch::kDefaultLimitMs);
        QSignalSpy expired(&watch, &RequestWatch::expired);
        QElapsedTimer clock;
        qint64 expiredAt = -1;
        connect(&watch, &RequestWatch::expired, this, [&] { expiredAt = clock.elapsed(); });
        clock.start();
        watch.arm();
        QTest::qWait(limitMs / 4);
        const qint64 armedAgainAt = clock.elapsed();
        QCOMPARE(expired.count(), 0);
        watch.arm();
        QTRY_COMPARE_WITH_TIMEOUT(expired.count(), 1, limitMs + kWaitSlackMs);
        // (A coarse timer may fire up to 5 % early.)
        QVERIFY2(expiredAt - armedAgainAt >= limitMs * 95 / 100,
                 qPrintable(QString("armed again at %1 ms, expired at %2 ms").arg(armedAgainAt).arg(expiredAt)));
        QVERIFY(!watch.armed());
        QTest::qWait(limitMs + 200);
        QCOMPARE(expired.count(), 1);
        watch.arm();
        watch.disarm();
        QTest::qWait(limitMs + 200);
        QCOMPARE(expired.count(), 1);
    }

    // A request still waiting for its write when the limit runs out starts
    // the limit again, as often as it takes; written (or gone), the next
    // limit that runs out expires the watch.
    void requestWatchWaitsForTheWrite()
    {
        const int limitMs = 200;
        RequestWatch::setDefaultLimitMs(limitMs);
        RequestWatch watch;
        RequestWatch::setDefaultLimitMs(0);
        bool queued = true;
        int asked = 0;
        watch.setWaitingForWrite([&] {
            ++asked;
            return queued;
        });
        QSignalSpy expired(&watch, &RequestWatch::expired);
        watch.arm();
        QTRY_VERIFY_WITH_TIMEOUT(asked >= 3, 3 * limitMs + kWaitSlackMs);
        QCOMPARE(expired.count(), 0);
        QVERIFY(watch.armed());
        queued = false;
        QTRY_COMPARE_WITH_TIMEOUT(expired.count(), 1, limitMs + kWaitSlackMs);
        QVERIFY(!watch.armed());
    }

    // The writer replaces the file with the export text; a file that cannot
    // be opened shows the untranslated box and leaves nothing.
    void writer()
    {
        QTemporaryDir dir;
        PromptRecorder prompts;
        DeviceInfoMgr mgr(dir.path());
        const DeviceScodeDataListType records = {record("3", "2024-05-06 12:34:56")};
        const QString file = dir.filePath("out.csv");
        QVERIFY(writeWholeFile(file, QByteArray(4000, 'x')));
        QVERIFY(mgr.saveSCodeFile(file, records));
        QCOMPARE(readWholeFile(file), ScodeRules::exportText(records));
        QVERIFY(prompts.texts().isEmpty());
        QVERIFY(!mgr.saveSCodeFile(dir.filePath("missing/out.csv"), records));
        QVERIFY(!mgr.saveSCodeFile(QString(), records));
        QCOMPARE(prompts.texts(), (QStringList{"Scode save file opening failure", "Scode save file opening failure"}));
        QCOMPARE(prompts.prompts().first().first, QString("PROMPT"));
        QVERIFY(!QFile::exists(dir.filePath("missing/out.csv")));
    }
};

QTEST_GUILESS_MAIN(TestScodeRules)
#include "tst_scoderules.moc"
