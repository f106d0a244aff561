// The rules of the card record pages without a screen: the date range, the
// level codes, the rows of one page, the default export name and the export
// file in its encoding, the data-log file decoded by iconv on its own.

#include "records/cardrecordrules.h"
#include "testsupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace CardRecordRules;

class TestCardRecordRules : public QObject
{
    Q_OBJECT
private slots:
    void dateRange_data()
    {
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        const QDateTime blank = minimumDateTime();
        const QDateTime a(QDate(2026, 3, 4), QTime(5, 6, 7));
        const QDateTime b(QDate(2026, 12, 13), QTime(23, 59, 0));
        QTest::newRow("both blank: no range") << blank << blank << QString() << QString();
        QTest::newRow("both set") << a << b << "2026-03-04 05:06:07" << "2026-12-13 23:59:00";
        QTest::newRow("start blank") << blank << b << "1970-01-01 00:00:00" << "2026-12-13 23:59:00";
        QTest::newRow("end blank") << a << blank << "2026-03-04 05:06:07" << "1970-01-01 00:00:00";
    }
    void dateRange()
    {
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        QFETCH(QString, from);
        QFETCH(QString, to);
        const DateRange range = CardRecordRules::dateRange(start, end);
        QCOMPARE(range.start, from);
        QCOMPARE(range.end, to);
        QCOMPARE(range.start.isNull(), from.isNull());
    }

    void levelCodes()
    {
        QCOMPARE(alarmLevelCodes(false, false, false), QStringList());
        QCOMPARE(alarmLevelCodes(false, false, true), QStringList{"4"});
        QCOMPARE(alarmLevelCodes(true, false, true), (QStringList{"2", "4"}));
        QCOMPARE(alarmLevelCodes(true, true, true), (QStringList{"2", "3", "4"}));
    }

    void pageRowsCapped()
    {
        QList<QStringList> rows;
        for (int i = 0; i < 23; ++i)
            rows << QStringList{QString::number(i)};
        QCOMPARE(pageRows(rows).size(), 20);
        QCOMPARE(pageRows(rows).last(), QStringList{"19"});
        QCOMPARE(pageRows(rows.mid(0, 7)), rows.mid(0, 7));
        QCOMPARE(pageRows({}), QList<QStringList>());
    }

    // GB2312 as iconv reads it; UTF-8 byte for byte, without a mark; an
    // existing longer file is truncated; an empty name or a folder fails.
    void exportFiles()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString text = QString::fromUtf8("序号,设备,名称,数值,时间\r\n1,UPS,输入频率A,50.0 Hz,2026-06-08 09:00:00\r\n");
        const QString csv = dir.filePath("log.csv");
        QVERIFY(writeWholeFile(csv, QByteArray(400, 'x')));
        QVERIFY(writeCardExport(csv, text, "GB2312"));
        QProcess iconv;
        iconv.start("iconv", {"-f", "GB2312", "-t", "UTF-8", csv});
        QVERIFY(iconv.waitForFinished(10000));
        QCOMPARE(iconv.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(iconv.readAllStandardOutput()), text);
        QVERIFY(readWholeFile(csv).size() < text.toUtf8().size()); // two bytes a character, not three

        const QString html = dir.filePath("alarms.html");
        const QString page = QString::fromUtf8("<!DOCTYPE html>\n<td>旁路过载</td>\n");
        QVERIFY(writeCardExport(html, page, "UTF-8"));
        QCOMPARE(readWholeFile(html), page.toUtf8());

        QVERIFY(!writeCardExport(QString(), text, "UTF-8"));
        QVERIFY(!writeCardExport(dir.path(), text, "UTF-8"));
    }
};

QTEST_GUILESS_MAIN(TestCardRecordRules)
#include "tst_cardrecordrules.moc"
