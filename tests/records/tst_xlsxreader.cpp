// The workbook reader over libminizip and QXmlStreamReader: workbooks of
// our writer, of openpyxl and made by hand read back cell by cell, and
// damaged or hostile archives refused.

#include "importsupport.h"

#include "records/xlsxreader.h"
#include "records/xlsxwriter.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Builds a QString from UTF-8 bytes; the tests use it for every name and text outside ASCII, so
// both sides of each comparison are made the same way.
QString u(const char* text)
{
    return QString::fromUtf8(text);
}

// One cell of a handmade sheet as three elements: reference, kind and value, in that order. An
// empty reference, as in the second sheet, leaves the reader to place the cell after the one
// before.
QJsonArray cell(const QString& ref, const QString& kind, const QJsonValue& value)
{
    return QJsonArray{ref, kind, value};
}

// The fixtures made from a workbook of our writer, into the folder `dir`.
QJsonArray fixturePlan(const QString& src, const QString& dir)
{
    // A list of jobs for makeWorkbookFixtures. The first job edits the source: sets, a deletion
    // and an emptied cell, which readsOpenpyxlEdits reads back. The second is a handmade package
    // whose order 2, 0, 1 puts its sheets as third, first, second. The rest are broken copies of
    // the source, which refused_data finds by file name. `dir` must end with a separator, because
    // the names are appended to it without one.
    return QJsonArray{
        editJob(src, dir + QString("openpyxl.xlsx"),
                {QJsonArray{"set", 1, "C3", 65535}, QJsonArray{"set", 1, "C6", 7.0},
                 QJsonArray{"set", 1, "C7", true}, QJsonArray{"set", 2, "C146", "abc"},
                 QJsonArray{"delete", 0, "C53"}, QJsonArray{"set", 2, "C2", QJsonValue()}}),
        QJsonObject{{"kind", "handmade"},
                    {"out", dir + QString("handmade.xlsx")},
                    {"order", QJsonArray{2, 0, 1}},
                    {"sheets",
                     QJsonArray{QJsonArray{"first",
                                           QJsonArray{cell("A1", "inline", u("名称")), cell("B1", "n", "7.0"),
                                                      cell("C1", "n", "1E3"), cell("D1", "n", "-0.5"),
                                                      cell("E1", "str", "formula"), cell("F1", "b", "1"),
                                                      cell("G1", "rich", QJsonArray{"ab", "cd"}),
                                                      cell("XFD1048576", "n", "9"), cell("H1", "styled", 0),
                                                  cell("I1", "inline", "")}},
                                QJsonArray{"second", QJsonArray{cell("A2", "s", "shared"), cell("", "n", "5"),
                                                                cell("", "inline", "next")}},
                                QJsonArray{"third", QJsonArray{}}}}},
        brokenJob(src, dir + QString("truncated.xlsx"), "truncate"),
        brokenJob(src, dir + QString("corrupt.xlsx"), "corrupt", {{"part", "xl/sharedStrings.xml"}}),
        brokenJob(src, dir + QString("oversized.xlsx"), "oversize", {{"mb", 17}}),
        brokenJob(src, dir + QString("dtd.xlsx"), "dtd", {{"part", "xl/workbook.xml"}}),
        brokenJob(src, dir + QString("dtdsheet.xlsx"), "dtd"),
        brokenJob(src, dir + QString("badxml.xlsx"), "badxml"),
        brokenJob(src, dir + QString("encrypted.xlsx"), "encrypt"),
        brokenJob(src, dir + QString("entries.xlsx"), "entries", {{"count", 5000}}),
        brokenJob(src, dir + QString("badstring.xlsx"), "badstring"),
    };
}

} // namespace

// Every slot reads files under m_dir, which initTestCase fills once: first the source workbook,
// then the fixtures made from it. So the slots rely on that order and on the setup succeeding.
class TestXlsxReader : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    // Gives a path even for a name that was never written, such as nothing.xlsx, which the
    // missing-file row of refused relies on.
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // A small workbook of our writer: three sheets with texts and numbers.
    void writeSource()
    {
        // Coordinates are (sheet, row, column), counted from 1, so writeText(0, 2, 5, ...) fills
        // E2 of the first sheet. readsOurWorkbook reads back at the very same coordinates.
        XlsxWriter book(path("source.xlsx"));
        // addFormat returns the index that the write calls take as their last argument; an empty
        // format is enough here.
        const int f = book.addFormat({});
        QCOMPARE(book.addSheet(u("遥测量")), 0);
        QCOMPARE(book.addSheet(u("遥信量")), 1);
        QCOMPARE(book.addSheet(u("设置寄存器")), 2);
        QVERIFY(book.writeText(0, 1, 1, u("寄存器编号"), f));
        QVERIFY(book.writeText(0, 2, 5, "KV31(10-20kVA)", f));
        QVERIFY(book.writeText(0, 53, 3, "-12", f));
        // Column C of the second sheet mixes a text "0" with the numbers 7, 2.5 and 20000. The
        // reader must give each number's text without a decimal part where it has none.
        QVERIFY(book.writeText(1, 2, 3, "0", f));
        QVERIFY(book.writeNumber(1, 3, 3, 7));
        QVERIFY(book.writeNumber(1, 4, 3, 2.5));
        QVERIFY(book.writeNumber(1, 5, 3, 20000));
        // An empty text, after which readsOurWorkbook expects no cell at all; the edited copy
        // empties this same cell again.
        QVERIFY(book.writeText(2, 2, 3, "", f));
        // Row 146 is the only cell of the third sheet, so cellCount(2) is 1 and row 147 stays
        // absent.
        QVERIFY(book.writeText(2, 146, 3, "480", f));
        // Merges row 82 from column 1 to column 3. The text lands in the range's first cell, A82,
        // where readsOurWorkbook looks for it.
        QVERIFY(book.mergeCells(0, 82, 1, 82, 3, u("以下为模块数据"), f));
        // Must succeed before fixturePlan runs, since every fixture job reads this file.
        QVERIFY(book.save());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        writeSource();
        // The trailing slash is needed because fixturePlan appends bare file names.
        const QJsonArray plan = fixturePlan(path("source.xlsx"), m_dir.path() + "/");
        QString error;
        // A failing job stops the whole test case and reports the helper's error, as every later
        // slot needs these files.
        QVERIFY2(makeWorkbookFixtures(plan, &error), qPrintable(error));
    }

    void readsOurWorkbook()
    {
        XlsxReader book;
        // On failure, errorText explains why. isLoaded is checked as well, since refused later
        // expects it to turn false.
        QVERIFY2(book.load(path("source.xlsx")), qPrintable(book.errorText()));
        QVERIFY(book.isLoaded());
        QCOMPARE(book.sheetNames(), QStringList({u("遥测量"), u("遥信量"), u("设置寄存器")}));
        QCOMPARE(book.text(0, 1, 1), u("寄存器编号"));
        QCOMPARE(book.text(0, 2, 5), QString("KV31(10-20kVA)"));
        QCOMPARE(book.text(0, 53, 3), QString("-12"));
        QCOMPARE(book.text(0, 82, 1), u("以下为模块数据"));
        QCOMPARE(book.text(1, 3, 3), QString("7"));
        QCOMPARE(book.text(1, 4, 3), QString("2.5"));
        QCOMPARE(book.text(1, 5, 3), QString("20000"));
        QVERIFY(!book.hasCell(2, 2, 3)); // the writer makes an empty text a blank cell
        QCOMPARE(book.text(2, 146, 3), QString("480"));
        QVERIFY(!book.hasCell(2, 147, 3));
        // A missing cell reads as a null QString, not as an error.
        QCOMPARE(book.text(2, 147, 3), QString());
        // Sheet index 3 is past the last sheet: the reader answers with no cell and a count of 0.
        QVERIFY(!book.hasCell(3, 1, 1));
        QCOMPARE(book.cellCount(3), 0);
        QCOMPARE(book.cellCount(2), 1);
    }

    // The same bytes from memory, and from an open device.
    void readsFromMemory()
    {
        QFile file(path("source.xlsx"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        XlsxReader fromBytes;
        QVERIFY2(fromBytes.loadBytes(bytes), qPrintable(fromBytes.errorText()));
        QCOMPARE(fromBytes.text(2, 146, 3), QString("480"));
        // QBuffer takes a pointer to a non-const QByteArray, hence the copy of the const bytes.
        QByteArray copy = bytes;
        QBuffer buffer(&copy);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        XlsxReader fromDevice;
        QVERIFY(fromDevice.load(&buffer));
        QCOMPARE(fromDevice.sheetCount(), 3);
        // The cast selects the QIODevice overload of load; a null device must make it return
        // false.
        QVERIFY(!fromDevice.load(static_cast<QIODevice*>(nullptr)));
    }

    void readsOpenpyxlEdits()
    {
        XlsxReader book;
        QVERIFY2(book.load(path("openpyxl.xlsx")), qPrintable(book.errorText()));
        QCOMPARE(book.sheetCount(), 3);
        // Set by the edit as a number, 65535 reads back as its integer text.
        QCOMPARE(book.text(1, 3, 3), QString("65535"));
        // The edit stored 7.0 as a float, which reads back as 7.
        QCOMPARE(book.text(1, 6, 3), QString("7"));
        // A boolean reads back as TRUE.
        QCOMPARE(book.text(1, 7, 3), QString("TRUE"));
        QCOMPARE(book.text(2, 146, 3), QString("abc"));
        QVERIFY(!book.hasCell(0, 53, 3)); // deleted
        QVERIFY(!book.hasCell(2, 2, 3));  // emptied: styled, without value
        QCOMPARE(book.text(0, 2, 5), QString("KV31(10-20kVA)"));
    }

    void readsHandmadePackage()
    {
        XlsxReader book;
        QVERIFY2(book.load(path("handmade.xlsx")), qPrintable(book.errorText()));
        // Sheet order is the workbook's, not the parts'.
        QCOMPARE(book.sheetNames(), QStringList({"third", "first", "second"}));
        // After reordering, sheet 0 is "third", the empty one.
        QCOMPARE(book.cellCount(0), 0);
        QCOMPARE(book.text(1, 1, 1), u("名称"));
        QCOMPARE(book.text(1, 1, 2), QString("7"));
        // The scientific form 1E3 reads back as 1000.
        QCOMPARE(book.text(1, 1, 3), QString("1000"));
        QCOMPARE(book.text(1, 1, 4), QString("-0.5"));
        QCOMPARE(book.text(1, 1, 5), QString("formula"));
        QCOMPARE(book.text(1, 1, 6), QString("TRUE"));
        QCOMPARE(book.text(1, 1, 7), QString("abcd")); // the phonetic run left out
        QVERIFY(!book.hasCell(1, 1, 8));               // a style without a value
        QVERIFY(book.hasCell(1, 1, 9));                // an empty text is a value
        QCOMPARE(book.text(1, 1, 9), QString());
        // XFD1048576, the last cell a sheet can have, lies inside the reader's bounds and is
        // stored like any other cell.
        QCOMPARE(book.text(1, XlsxReader::kMaxRow, XlsxReader::kMaxColumn), QString("9"));
        // Cells without reference follow the one before.
        QCOMPARE(book.text(2, 2, 1), QString("shared"));
        // The two unreferenced cells after A2 land in B2 and C2.
        QCOMPARE(book.text(2, 2, 2), QString("5"));
        QCOMPARE(book.text(2, 2, 3), QString("next"));
    }

    // Parts taken out of an archive already: no package relationships (the
    // usual workbook part), names in any letter case, the same bounds.
    void readsParts()
    {
        // Two sheets, the second a chart sheet, bound to relationships a and b.
        const QByteArray workbook =
            "<workbook xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main' "
            "xmlns:r='http://schemas.openxmlformats.org/officeDocument/2006/relationships'><sheets>"
            "<sheet name='one' sheetId='1' r:id='a'/><sheet name='chart' sheetId='2' r:id='b'/></sheets></workbook>";
        // Relative to xl/, './sheets/../worksheets/s.xml' resolves to xl/worksheets/s.xml. The
        // part stored as XL/Worksheets/S.xml only matches because names are compared without
        // letter case. No sheet refers to the External relationship x.
        const QByteArray links =
            "<Relationships xmlns='http://schemas.openxmlformats.org/package/2006/relationships'>"
            "<Relationship Id='a' Type='http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet' "
            "Target='./sheets/../worksheets/s.xml'/>"
            "<Relationship Id='b' "
            "Type='http://schemas.openxmlformats.org/officeDocument/2006/relationships/chartsheet' "
            "Target='chartsheets/c.xml'/>"
            "<Relationship Id='x' TargetMode='External' Type='t' Target='http://example.invalid/'/></Relationships>";
        // The sheet holds only an inline string in E2, that is row 2, column 5.
        const QByteArray sheet = "<worksheet><sheetData><row r='2'><c r='E2' t='inlineStr'><is><t>KV31</t></is></c>"
                                 "</row></sheetData></worksheet>";
        QHash<QString, QByteArray> parts{{"xl/workbook.xml", workbook},
                                         {"xl/_rels/workbook.xml.rels", links},
                                         {"XL/Worksheets/S.xml", sheet}};
        XlsxReader book;
        QVERIFY2(book.loadParts(parts), qPrintable(book.errorText()));
        QCOMPARE(book.sheetNames(), QStringList({"one", "chart"}));
        QCOMPARE(book.text(0, 2, 5), QString("KV31"));
        QCOMPARE(book.cellCount(1), 0); // a chart sheet holds no cells

        // A relationship that leaves the package names no part.
        QHash<QString, QByteArray> outside = parts;
        // With '../../' the target climbs from xl/ above the package root, so sheet one is left
        // without a part and the load fails.
        outside.insert("xl/_rels/workbook.xml.rels", QByteArray(links).replace("./sheets/../", "../../"));
        QVERIFY(!book.loadParts(outside));
        QVERIFY2(book.errorText().contains("sheet one has no part"), qPrintable(book.errorText()));

        // A bound of 100 bytes per part is smaller than the workbook part above, so the very same
        // parts are refused.
        XlsxReader::Limits small;
        small.maxPartBytes = 100;
        XlsxReader tight(small);
        QVERIFY(!tight.loadParts(parts));
        QVERIFY2(tight.errorText().contains("larger than 100 bytes"), qPrintable(tight.errorText()));
    }

    void references_data()
    {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        // Letters give the column in base 26 with A as 1, so AA is 26 + 1 = 27. A row of 0 in this
        // table marks a reference that must be refused.
        QTest::newRow("A1") << "A1" << 1 << 1;
        QTest::newRow("C12") << "C12" << 12 << 3;
        QTest::newRow("AA3") << "AA3" << 3 << 27;
        QTest::newRow("last") << "XFD1048576" << 1048576 << 16384;
        QTest::newRow("column past") << "XFE1" << 0 << 0;
        QTest::newRow("row past") << "A1048577" << 0 << 0;
        QTest::newRow("row 0") << "A0" << 0 << 0;
        // The dollar form, lower case, leading zeros and four letters are each expected to fail,
        // along with empty input and a missing row or column.
        QTest::newRow("absolute") << "$A$1" << 0 << 0;
        QTest::newRow("lower case") << "a1" << 0 << 0;
        QTest::newRow("no row") << "AB" << 0 << 0;
        QTest::newRow("no column") << "12" << 0 << 0;
        QTest::newRow("four letters") << "AAAA1" << 0 << 0;
        QTest::newRow("long row") << "A00000001" << 0 << 0;
        QTest::newRow("empty") << "" << 0 << 0;
    }

    void references()
    {
        QFETCH(QString, reference);
        QFETCH(int, row);
        QFETCH(int, column);
        int r = 0;
        int c = 0;
        // parseReference must return true exactly when a row is expected. r and c are compared
        // only then, since their values after a refusal are left unchecked.
        QCOMPARE(XlsxReader::parseReference(reference, r, c), row != 0);
        if (row) {
            QCOMPARE(r, row);
            QCOMPARE(c, column);
        }
    }

    void refused_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("why");
        // Each row pairs a file made in initTestCase (or none at all) with a piece of the error
        // text that names the cause.
        QTest::newRow("missing file") << "nothing.xlsx" << "cannot be opened";
        QTest::newRow("truncated") << "truncated.xlsx" << "not a zip archive";
        QTest::newRow("corrupt entry") << "corrupt.xlsx" << "damaged";
        QTest::newRow("oversized part") << "oversized.xlsx" << "larger than";
        QTest::newRow("DTD in the workbook") << "dtd.xlsx" << "document type declaration";
        QTest::newRow("DTD in a sheet") << "dtdsheet.xlsx" << "document type declaration";
        QTest::newRow("bad XML") << "badxml.xlsx" << "not well-formed";
        QTest::newRow("encrypted entry") << "encrypted.xlsx" << "encrypted";
        // Made with 5000 entries, above the 4096 that the default limits accept.
        QTest::newRow("too many entries") << "entries.xlsx" << "more than 4096 entries";
        QTest::newRow("shared string past the end") << "badstring.xlsx" << "shared string";
    }

    void refused()
    {
        QFETCH(QString, file);
        QFETCH(QString, why);
        XlsxReader book;
        // A good workbook is loaded first, so the checks below show that a failed load discards it
        // rather than keeping it.
        QVERIFY(book.load(path("source.xlsx")));
        QVERIFY(!book.load(path(file)));
        QVERIFY2(book.errorText().contains(why), qPrintable(book.errorText()));
        QVERIFY(!book.isLoaded());
        QCOMPARE(book.sheetCount(), 0); // nothing of the workbook before is left
        QCOMPARE(book.text(0, 2, 5), QString());
    }

    // The bounds are the reader's: a smaller part bound refuses what the
    // default takes, and the total counts every part read.
    void bounds()
    {
        XlsxReader::Limits small;
        // 600 bytes is smaller than some part of the source workbook, which the default limits
        // accept.
        small.maxPartBytes = 600;
        XlsxReader tight(small);
        QVERIFY(!tight.load(path("source.xlsx")));
        QVERIFY2(tight.errorText().contains("larger than 600 bytes"), qPrintable(tight.errorText()));

        XlsxReader::Limits total;
        // The error names the total, so this bound is checked against the sum of the parts read,
        // not any single part.
        total.maxTotalBytes = 2000;
        XlsxReader few(total);
        QVERIFY(!few.load(path("source.xlsx")));
        QVERIFY2(few.errorText().contains("in total"), qPrintable(few.errorText()));

        XlsxReader::Limits entries;
        // Three entries are fewer than the source archive holds with its three sheets and workbook
        // parts.
        entries.maxEntries = 3;
        XlsxReader three(entries);
        QVERIFY(!three.load(path("source.xlsx")));
        QVERIFY2(three.errorText().contains("more than 3 entries"), qPrintable(three.errorText()));
    }
};

// No widgets are used, so a core application is enough.
QTEST_GUILESS_MAIN(TestXlsxReader)
#include "tst_xlsxreader.moc"
