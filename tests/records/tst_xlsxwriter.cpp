// The checked workbook writer over libxlsxwriter, read back by openpyxl:
// what it writes, and that a failed call leaves no file.

#include "records/xlsxwriter.h"

#include "testsupport.h"
#include "workbooksupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Every slot writes into m_dir, which init empties before each slot, so the checks on the file
// list start from nothing.
class TestXlsxWriter : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    QString path(const QString& name) const { return m_dir.filePath(name); }
    // Lists only files, sorted by name. The failure slots compare it with an empty list to show
    // nothing was left behind.
    QStringList files() const { return QDir(m_dir.path()).entryList(QDir::Files, QDir::Name); }

private slots:
    void init()
    {
        // Clearing out the files of the slot before keeps leftovers from deciding the outcome of
        // the next slot.
        for (const QString& f : files())
            QFile::remove(path(f));
    }

    void writesCellsFormatsAndMerges()
    {
        // The two formats differ only in fill; addFormat numbers them from 0 in call order.
        XlsxWriter book(path("a.xlsx"));
        XlsxWriter::CellFormat plain;
        plain.border = true;
        plain.borderColor = QColor(0, 0, 0);
        plain.fontSize = 11;
        plain.centred = true;
        XlsxWriter::CellFormat yellow = plain;
        yellow.fill = QColor(Qt::yellow);
        const int p = book.addFormat(plain);
        const int y = book.addFormat(yellow);
        QCOMPARE(p, 0);
        QCOMPARE(y, 1);
        QCOMPARE(book.addSheet(QString::fromUtf8("遥测量")), 0);
        QCOMPARE(book.addSheet("Second"), 1);
        // Sets the width of column 2, which is B, on sheet 0 to 65; it is read back below as the
        // shown width.
        QVERIFY(book.setColumnWidth(0, 2, 65));
        // A1 gets Chinese text and a degree-Celsius sign, to check that UTF-8 text comes back
        // intact.
        QVERIFY(book.writeText(0, 1, 1, QString::fromUtf8("寄存器编号 ℃"), p));
        QVERIFY(book.writeText(0, 2, 4, "Version 1.43_C", y));
        // A text "0" must stay text, which isText checks on C3.
        QVERIFY(book.writeText(1, 3, 3, "0", p));
        QVERIFY(book.writeNumber(1, 4, 1, 2.5));
        QVERIFY(book.mergeCells(0, 82, 1, 82, 3, "marker", y));
        // Makes "Second" the sheet shown on opening, read back as activeSheet 1.
        QVERIFY(book.activateSheet(1));
        QVERIFY(book.save());
        QVERIFY(book.ok());
        QCOMPARE(book.filePath(), path("a.xlsx"));

        // The dump reads the saved file through openpyxl, so cells, formats and merges are checked
        // from the file itself.
        WorkbookDump dump;
        QVERIFY2(dump.load(path("a.xlsx")), qPrintable(dump.error()));
        QCOMPARE(dump.sheets(), QStringList({QString::fromUtf8("遥测量"), "Second"}));
        QCOMPARE(dump.activeSheet(), 1);
        QCOMPARE(dump.text(0, "A1"), QString::fromUtf8("寄存器编号 ℃"));
        QVERIFY(dump.isText(0, "A1"));
        QVERIFY(dump.cell(0, "A1").value("border").toBool());
        QCOMPARE(dump.cell(0, "A1").value("size").toDouble(), 11.0);
        // Setting centred yields both horizontal and vertical centring.
        QCOMPARE(dump.cell(0, "A1").value("h").toString(), QString("center"));
        QCOMPARE(dump.cell(0, "A1").value("vc").toString(), QString("center"));
        QCOMPARE(dump.cell(0, "A1").value("fill").toString(), QString());
        // The fill comes back as ARGB, FFFFFF00 for yellow. Only D2, written with the yellow
        // format, has one.
        QCOMPARE(dump.cell(0, "D2").value("fill").toString(), QString("FFFFFF00"));
        QVERIFY(dump.isText(1, "C3"));
        QCOMPARE(dump.cell(1, "A4").value("v").toDouble(), 2.5);
        QCOMPARE(dump.merged(0), QStringList({"A82:C82"}));
        QCOMPARE(dump.text(0, "A82"), QString("marker"));
        // The width the spreadsheet shows (the file adds the cell padding).
        QVERIFY2(dump.width(0, "B") >= 65 && dump.width(0, "B") < 66, qPrintable(QString::number(dump.width(0, "B"))));
    }

    // A taken name is never replaced: the next free numbered name is used.
    void existingFileIsKept()
    {
        QVERIFY(writeWholeFile(path("b.xlsx"), "mine"));
        QVERIFY(writeWholeFile(path("b (2).xlsx"), "mine too"));
        XlsxWriter book(path("b.xlsx"));
        // b.xlsx and b (2).xlsx are taken, so the constructor settles on b (3).xlsx before any
        // sheet is added.
        QCOMPARE(book.filePath(), path("b (3).xlsx"));
        QCOMPARE(book.addSheet("S"), 0);
        QVERIFY(book.writeText(0, 1, 1, "x"));
        QVERIFY(book.save());
        QCOMPARE(readWholeFile(path("b.xlsx")), QByteArray("mine"));
        QCOMPARE(readWholeFile(path("b (2).xlsx")), QByteArray("mine too"));
        WorkbookDump dump;
        QVERIFY2(dump.load(path("b (3).xlsx")), qPrintable(dump.error()));
        QCOMPARE(dump.text(0, "A1"), QString("x"));
    }

    // The first failing call stops the workbook: later calls fail, save()
    // fails and no file is left.
    void failedCallLeavesNoFile_data()
    {
        // Each row selects, by its number, one failing call in the switch below.
        QTest::addColumn<int>("failure");
        QTest::newRow("sheet name with a colon") << 0;
        QTest::newRow("sheet name of 32 characters") << 1;
        QTest::newRow("same sheet name in other case") << 2;
        QTest::newRow("empty sheet name") << 3;
        QTest::newRow("row 0") << 4;
        QTest::newRow("column beyond the sheet") << 5;
        QTest::newRow("no such sheet") << 6;
        QTest::newRow("no such format") << 7;
        QTest::newRow("text too long for a cell") << 8;
    }
    void failedCallLeavesNoFile()
    {
        QFETCH(int, failure);
        {
            XlsxWriter book(path("c.xlsx"));
            QCOMPARE(book.addSheet("Data"), 0);
            QVERIFY(QFile::exists(path("c.xlsx"))); // the name is held while writing
            bool failed = false;
            switch (failure) {
            case 0: failed = book.addSheet("a:b") < 0; break;
            // 32 characters is one more than the 31 a sheet name may hold.
            case 1: failed = book.addSheet(QString(32, QLatin1Char('x'))) < 0; break;
            // Sheet names clash regardless of letter case, so DATA collides with Data.
            case 2: failed = book.addSheet("DATA") < 0; break;
            case 3: failed = book.addSheet("") < 0; break;
            case 4: failed = !book.writeText(0, 0, 1, "x"); break;
            // 16385 is one past the last column, 16384.
            case 5: failed = !book.writeText(0, 1, 16385, "x"); break;
            case 6: failed = !book.writeText(1, 1, 1, "x"); break;
            // No format was added here, so index 3 names none.
            case 7: failed = !book.writeText(0, 1, 1, "x", 3); break;
            // 40000 characters exceed the 32767 that one cell can hold.
            case 8: failed = !book.writeText(0, 1, 1, QString(40000, QLatin1Char('x'))); break;
            }
            QVERIFY(failed);
            QVERIFY(!book.ok());
            QVERIFY(!book.errorText().isEmpty());
            QVERIFY(!book.writeText(0, 2, 1, "later")); // nothing more is done
            QVERIFY(!book.save());
        }
        // Leaving the block destroys the writer, which must remove the file it held the name of.
        QCOMPARE(files(), QStringList());
    }

    // A folder that cannot hold the file fails at once; nothing is made.
    void folderThatCannotHoldFiles()
    {
        // A plain file called "plain" makes plain/d.xlsx impossible to create.
        QVERIFY(writeWholeFile(path("plain"), "text"));
        XlsxWriter book(path("plain/d.xlsx"));
        QVERIFY(!book.ok());
        QVERIFY(book.addSheet("S") < 0);
        QVERIFY(!book.save());
        // The blocking file is left untouched.
        QCOMPARE(files(), QStringList({"plain"}));
        QCOMPARE(readWholeFile(path("plain")), QByteArray("text"));
    }

    void droppedWithoutSaveLeavesNoFile()
    {
        {
            // The writer is destroyed at the end of this block without save(), and must leave no
            // file.
            XlsxWriter book(path("e.xlsx"));
            QCOMPARE(book.addSheet("S"), 0);
            QVERIFY(book.writeText(0, 1, 1, "x"));
        }
        QCOMPARE(files(), QStringList());
    }

    void secondSaveFails()
    {
        XlsxWriter book(path("f.xlsx"));
        QCOMPARE(book.addSheet("S"), 0);
        QVERIFY(book.save());
        // Once saved, the writer accepts nothing more: a second save and any later write fail.
        QVERIFY(!book.save());
        QVERIFY(!book.writeText(0, 1, 1, "x"));
        QVERIFY(QFile::exists(path("f.xlsx"))); // the saved file stays
    }
};

// No widgets are used, so a core application is enough.
QTEST_GUILESS_MAIN(TestXlsxWriter)
#include "tst_xlsxwriter.moc"
