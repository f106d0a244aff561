// The rules of the history record page: CSV fields and file bytes, the
// models offered a download and which table rows still show the record list.

#include "records/historyrecordrules.h"

#include <QtTest>

// Table-driven tests of the page's helper functions alone, with no widget, device or event loop;
// QTEST_GUILESS_MAIN below is enough.
class TestHistoryRecordRules : public QObject
{
    Q_OBJECT

private slots:
    // Each field is wrapped in "[ " and " ]"; when the text holds a comma, a double quote, LF or
    // CR, the bracketed field is also quoted and inner quotes are doubled, so the "A" fan gives "[
    // the ""A"" fan ]".
    void csvField_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("field");
        QTest::newRow("plain") << "Bypass fault" << "[ Bypass fault ]";
        // Empty text still gives brackets, with the two spaces side by side.
        QTest::newRow("empty") << "" << "[  ]";
        QTest::newRow("chinese") << "旁路故障01#" << "[ 旁路故障01# ]";
        QTest::newRow("comma") << "fan, left" << "\"[ fan, left ]\"";
        QTest::newRow("quote") << "the \"A\" fan" << "\"[ the \"\"A\"\" fan ]\"";
        QTest::newRow("lf") << "two\nlines" << "\"[ two\nlines ]\"";
        QTest::newRow("cr") << "two\rlines" << "\"[ two\rlines ]\"";
    }
    void csvField()
    {
        QFETCH(QString, text);
        QFETCH(QString, field);
        QCOMPARE(historyCsvField(text), field);
    }

    void csvBytes()
    {
        // The UTF-8 byte order mark comes before the header in every file, even one without
        // records.
        const QByteArray bom("\xEF\xBB\xBF");
        QCOMPARE(historyCsvBytes({}), bom + "No.,ID,EVENT,ACTION,DATE&TIME\n");
        const QList<QStringList> records = {{"11", "旁路故障", "发生", "2024-03-05 10:07:09"},
                                            {"3", "a,b", "", "00012:03:04"}};
        // The first column is the 1-based position in the list, not the record's ID: the second
        // record, ID 3, is written as [ 2 ].
        const QByteArray expected = bom + "No.,ID,EVENT,ACTION,DATE&TIME\n"
                                  + QString("[ 1 ],[ 11 ],[ 旁路故障 ],[ 发生 ],[ 2024-03-05 10:07:09 ]\n").toUtf8()
                                  + "[ 2 ],[ 3 ],\"[ a,b ]\",[  ],[ 00012:03:04 ]\n";
        QCOMPARE(historyCsvBytes(records), expected);
        // Lines end in LF only.
        QVERIFY(!historyCsvBytes(records).contains('\r'));
    }

    void offered_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<bool>("offered");
        // The small KV11 range is the one model refused, also when the name starts with an
        // underscore.
        QTest::newRow("kv11 small") << "KV11(1-3kVA)_COM7_1" << false;
        QTest::newRow("kv11 small, leading _") << "_KV11(1-3kVA)_COM7_1" << false;
        QTest::newRow("kv11 big") << "KV11(6-20kVA)_COM7_1" << true;
        QTest::newRow("kv31") << "KV31(10-20kVA)_COM7_1" << true;
        QTest::newRow("znd") << "ZND(60-1200kVA)_07002" << true;
    }
    void offered()
    {
        QFETCH(QString, device);
        QFETCH(bool, offered);
        QCOMPARE(historyDownloadOffered(device), offered);
    }

    void rowsStillShown_data()
    {
        QTest::addColumn<QList<QStringList>>("shown");
        QTest::addColumn<QList<QStringList>>("records");
        QTest::addColumn<int>("kept");
        const QStringList a{"1", "A", "x", "t1"}, b{"2", "B", "x", "t2"}, c{"3", "C", "x", "t3"};
        // The cases expect the shown rows to be kept only when they are a prefix of the new
        // records: one shown of three gives 1, while a shorter or different list gives 0.
        QTest::newRow("nothing shown") << QList<QStringList>{} << QList<QStringList>{a, b} << 0;
        QTest::newRow("grew") << QList<QStringList>{a} << QList<QStringList>{a, b, c} << 1;
        QTest::newRow("same") << QList<QStringList>{a, b} << QList<QStringList>{a, b} << 2;
        QTest::newRow("shorter") << QList<QStringList>{a, b} << QList<QStringList>{a} << 0;
        QTest::newRow("emptied") << QList<QStringList>{a, b} << QList<QStringList>{} << 0;
        QTest::newRow("other list") << QList<QStringList>{a, b} << QList<QStringList>{c, c, c} << 0;
    }
    void rowsStillShown()
    {
        QFETCH(QList<QStringList>, shown);
        QFETCH(QList<QStringList>, records);
        QFETCH(int, kept);
        QCOMPARE(historyRowsStillShown(shown, records), kept);
    }
};

QTEST_GUILESS_MAIN(TestHistoryRecordRules)
#include "tst_historyrecordrules.moc"
