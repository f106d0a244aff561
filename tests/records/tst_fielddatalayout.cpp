// The rules of the field-data workbook's layout: models, tail rows, sheet
// names a workbook accepts, and the file name.

#include "records/fielddatalayout.h"

#include <QtTest>

using namespace FieldDataLayout;

// Each private slot is one test function; a slot whose name ends in _data fills a table, and the
// slot of the same name then runs once for each row, reading the columns with QFETCH.
class TestFieldDataLayout : public QObject
{
    Q_OBJECT
private slots:
    void models_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("known");
        QTest::addColumn<int>("tail");
        // A known model gives its own tail-row count: ZND 41, KVD and KPD 50, and every other row
        // here, known or unknown, gives 30.
        QTest::newRow("ZND") << "ZND(60-1200kVA)" << true << 41;
        QTest::newRow("KVD") << "KVD(10-40kVA)" << true << 50;
        QTest::newRow("KPD") << "KPD(30-40kVA)" << true << 50;
        QTest::newRow("KV31") << "KV31(10-20kVA)" << true << 30;
        QTest::newRow("KVC11") << "KVC11/KPC11(1-3kVA)" << true << 30;
        QTest::newRow("ZNX") << "ZNX/ZEX(10-600kVA)" << true << 30;
        QTest::newRow("KV11 small") << "KV11(1-3kVA)" << true << 30;
        // Model names match case-sensitively, so the lower-case spelling of KV31 counts as
        // unknown; like the card, auto and empty names, it falls back to 30 tail rows.
        QTest::newRow("lower case") << "kv31(10-20kva)" << false << 30;
        QTest::newRow("card") << "SNMP(ZNX)" << false << 30;
        QTest::newRow("auto") << "Auto" << false << 30;
        QTest::newRow("empty") << "" << false << 30;
    }
    void models()
    {
        QFETCH(QString, model);
        QFETCH(bool, known);
        QFETCH(int, tail);
        QCOMPARE(isFieldDataModel(model), known);
        QCOMPARE(tailRows(model), tail);
    }

    void blocksFollowOneAnother()
    {
        // The marker row comes right after the block of registers 1-80, and the block of 2000-2072
        // starts on the row after the marker.
        QCOMPARE(kRegs1to80.lastRow() + 1, kMarkerRow);
        QCOMPARE(kRegs2000to2072.firstRow, kMarkerRow + 1);
        QCOMPARE(kRegs2000to2072.lastRow() + 1, kRegs2073to2152.firstRow);
        // The first sheet ends on row 235 and, below, the second on row 161.
        QCOMPARE(kRegs2073to2152.lastRow(), 235);
        QCOMPARE(kRegs81to120.lastRow() + 1, kRegs121to240.firstRow);
        QCOMPARE(kRegs121to240.lastRow(), 161);
        QCOMPARE(kRegs301to335.lastRow() + 1, kRegs361to390.firstRow);
        QCOMPARE(kRegs361to390.lastRow() + 1, kRegs401to450.firstRow);
        QCOMPARE(kRegs401to450.lastRow() + 1, kRegsFrom451.firstRow);
        // Tail rows start at kRegsFrom451.firstRow, so ZND's 41 rows ending at 157 and KPD's 50
        // rows ending at 166 both put that first row at 117 (157 - 41 + 1).
        QCOMPARE(kRegsFrom451.firstRow + tailRows("ZND(60-1200kVA)") - 1, 157);
        QCOMPARE(kRegsFrom451.firstRow + tailRows("KPD(30-40kVA)") - 1, 166);
    }

    void sheetNames_data()
    {
        QTest::addColumn<QStringList>("wanted");
        QTest::addColumn<QStringList>("names");
        const QStringList sources = sheetSourceTexts();
        QTest::newRow("as given") << QStringList{"Telemetry", "Status", "Settings"}
                                  << QStringList{"Telemetry", "Status", "Settings"};
        // An empty wanted name takes the source text at the same index.
        QTest::newRow("missing texts") << QStringList{"", "Status", ""}
                                       << QStringList{sources.at(0), "Status", sources.at(2)};
        QTest::newRow("signs a sheet name cannot have") << QStringList{"A/B", "[x]:*?\\", "ok"}
                                                        << QStringList{"A_B", "_x_____", "ok"};
        // Names equal apart from letter case are told apart by a suffix: the first keeps its text,
        // the second gets " (2)" and the third " (3)".
        QTest::newRow("same names, letter case aside") << QStringList{"Data", "data", "DATA"}
                                                       << QStringList{"Data", "data (2)", "DATA (3)"};
        const QString longName(40, QLatin1Char('x'));
        // Names are cut to 31 characters, and a duplicate is cut to 27 so that the 4-character
        // suffix " (2)" still fits within 31.
        QTest::newRow("too long, twice") << QStringList{longName, longName, "z"}
                                         << QStringList{QString(31, QLatin1Char('x')),
                                                        QString(27, QLatin1Char('x')) + " (2)", "z"};
        // Two characters repeated 16 times make 32 QChars, cut to the first 31, so the limit is
        // counted in QChars.
        const QString chinese = QString::fromUtf8("设置").repeated(16);
        QTest::newRow("too long, Chinese") << QStringList{"a", "b", chinese} << QStringList{"a", "b", chinese.left(31)};
        // Apostrophes at either end are removed. "'''" is then empty and takes the source text at
        // index 1, while the inner apostrophe of "it's" stays.
        QTest::newRow("apostrophes at the ends") << QStringList{"'quoted'", "'''", "it's"}
                                                 << QStringList{"quoted", sources.at(1), "it's"};
        QTest::newRow("a dictionary giving one text") << QStringList{"X", "X", "X"}
                                                      << QStringList{"X", "X (2)", "X (3)"};
    }
    void sheetNames()
    {
        QFETCH(QStringList, wanted);
        QFETCH(QStringList, names);
        QCOMPARE(workbookSheetNames(wanted, sheetSourceTexts()), names);
    }

    void noSourceEither()
    {
        // With neither a wanted text nor a source text, the first sheet is named Sheet1, and a
        // lone "*" still becomes "_".
        QCOMPARE(workbookSheetNames({"", "*"}, {"", ""}), QStringList({"Sheet1", "_"}));
    }

    void filePath()
    {
        const QDateTime when(QDate(2024, 3, 5), QTime(7, 8, 9));
        QCOMPARE(workbookFilePath("/data/out", when), QString("/data/out/UPSFieldData 2024-03-05 07-08-09.xlsx"));
        // A trailing slash on the folder gives the same path with no doubled slash; the time's
        // colons appear as hyphens in the file name.
        QCOMPARE(workbookFilePath("/data/out/", when), QString("/data/out/UPSFieldData 2024-03-05 07-08-09.xlsx"));
    }
};

QTEST_GUILESS_MAIN(TestFieldDataLayout)
#include "tst_fielddatalayout.moc"
