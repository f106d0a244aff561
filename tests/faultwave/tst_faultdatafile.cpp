// The fault data table's rules and the fault-data CSV file without a
// screen: paging and channel stepping, the lines an export writes, and
// what an import reads from files written by tests/faultwave/faultdatafiles.py
// (Python, GB2312), the bad ones included.

#include "faultwave/faultdatafile.h"
#include "faultwave/faulttablerules.h"
#include "pagesupport.h"

#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

namespace {

// Channel c (from 1), sample k: raw (k + c) mod 256 - 128, which stays in -128..127, and value raw
// / 64 x 311.127. Channel 1 starts at -127 and channel 2 at -126.
FaultSampleMap makeWave(int channels, int samples)
{
    FaultSampleMap wave;
    for (int c = 1; c <= channels; ++c) {
        for (int k = 0; k < samples; ++k)
            wave[c] << FaultSample{(k + c) % 256 - 128, ((k + c) % 256 - 128) / 64.0 * 311.127};
    }
    return wave;
}

} // namespace

class TestFaultDataFile : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

    // Names a .csv file that the script wrote into dir. dir lives as long as the test object, so
    // the fixtures stay for every slot.
    QString fixture(const QString& name) const { return dir.path() + "/" + name + ".csv"; }

private slots:
    // Writes every fixture named below into the temporary directory in GB2312. Language file 0
    // holds the texts the expected lines use. A run past 60 seconds or a non-zero exit fails the
    // whole case.
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QVERIFY(installLanguageFile(0));
        QProcess writer;
        writer.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral(UPS_SOURCE_ROOT "/tests/faultwave/faultdatafiles.py"), "write", dir.path()});
        QVERIFY(writer.waitForFinished(60000));
        QCOMPARE(writer.exitCode(), 0);
    }

    // Ten sample rows a page under two header rows. 600 samples give 60 pages of 12 rows. 405 give
    // 41 pages, with 5 + 2 = 7 rows on the last. No samples still counts as one page of header
    // rows only, and a page past the end gets just the 2 header rows.
    void pages_data()
    {
        QTest::addColumn<int>("samples");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("pageCount");
        QTest::addColumn<int>("rowCount");
        QTest::newRow("empty") << 0 << 1 << 1 << 2;
        QTest::newRow("600, last page full") << 600 << 60 << 60 << 12;
        QTest::newRow("405, a 41st page of 5") << 405 << 41 << 41 << 7;
        QTest::newRow("400, first page") << 400 << 1 << 40 << 12;
        QTest::newRow("page past the end") << 405 << 45 << 41 << 2;
    }
    void pages()
    {
        QFETCH(int, samples);
        QFETCH(int, page);
        QFETCH(int, pageCount);
        QFETCH(int, rowCount);
        QCOMPARE(faultTablePageCount(samples), pageCount);
        QCOMPARE(faultTableRowCount(samples, page), rowCount);
    }

    // The count paged over is the larger of the wave's length and the second argument. 400 against
    // 0 or 400 gives 400, 405 wins over 400, and an empty wave gives 7.
    void samplesPagedOver()
    {
        const FaultSampleMap wave = makeWave(2, 400);
        QCOMPARE(faultTableSampleCount(wave, 0), 400);
        QCOMPARE(faultTableSampleCount(wave, 405), 405);
        QCOMPARE(faultTableSampleCount(wave, 400), 400);
        QCOMPARE(faultTableSampleCount(FaultSampleMap(), 7), 7);
    }

    // Each case is {index, count, next, previous}. 0 steps back to 7 of 8 and 7 steps forward to
    // 0. 11 lies outside 8 channels and stays. A single channel steps to itself.
    void channelStepping()
    {
        // Wrapping both ways; an index outside the channels stays.
        const QList<QList<int>> cases = {// index, count, next, previous
                                         {0, 8, 1, 7}, {7, 8, 0, 6}, {3, 8, 4, 2}, {11, 8, 11, 11}, {0, 1, 0, 0}};
        for (const QList<int>& c : cases) {
            QCOMPARE(nextFaultChannel(c[0], c[1]), c[2]);
            QCOMPARE(previousFaultChannel(c[0], c[1]), c[3]);
        }
    }

    void exportOfAnInverterWave()
    {
        FaultDataContent content;
        content.time = "2026-01-02 03:04:05";
        content.id = "17";
        content.kind = "Inverter";
        content.names = QStringList{"输出电压A", "no such name"};
        content.wave = makeWave(2, 400);
        content.wave[1][0].value = 1.23456789;
        const QStringList lines = faultDataFileLines(content);
        // Five header lines, then one per sample: 405.
        QCOMPARE(lines.size(), 5 + 400);
        QCOMPARE(lines.at(0), QString("故障时间,故障ID,波形类型"));
        QCOMPARE(lines.at(1), QString("2026-01-02 03:04:05,17,Inverter"));
        QCOMPARE(lines.at(2), QString());
        QCOMPARE(lines.at(3), QString("逆变故障波形,调试数据,输出电压A,输出电压A,no such name,no such name"));
        QCOMPARE(lines.at(4), QString(" , ,标幺值,实际值,标幺值,实际值"));
        // Channel 1's first value 1.23456789 is written with six significant digits as 1.23457.
        // Channel 2's first raw is (0 + 2) mod 256 - 128 = -126, and its value is formatted the
        // same 'g', 6 way.
        QCOMPARE(lines.at(5), QString("1, ,-127,1.23457,-126,%1").arg(-126 / 64.0 * 311.127, 0, 'g', 6));
        // 2 leading cells + 2 channels x (raw, value) = 6 cells, and the row numbers run from 1 to
        // 400.
        QCOMPARE(lines.last().split(',').size(), 6);
        QVERIFY(lines.last().startsWith("400, ,"));
    }

    void exportOfUnevenContent()
    {
        // Debug values longer than the wave, a short second channel, no kind.
        FaultDataContent content;
        content.names = QStringList{"a", "b"};
        content.wave = makeWave(2, 3);
        content.wave[2].removeLast();
        content.debug = {7, 8, 9, 10};
        QStringList lines = faultDataFileLines(content);
        QCOMPARE(lines.size(), 9);
        QCOMPARE(lines.at(3), QString("调试数据,a,a,b,b"));
        QCOMPARE(lines.at(7).split(',').mid(4), QStringList({" ", " "}));
        // Row 4 exists only for debug value 10, so all four channel cells are blank.
        QCOMPARE(lines.at(8), QString("4,10, , , , "));

        // Debug values alone: rows without channel cells; lines 4 and 5
        // end with ",".
        content.wave.clear();
        content.names.clear();
        content.kind = "Rectify";
        lines = faultDataFileLines(content);
        QCOMPARE(lines.mid(3, 3), QStringList({"整流故障波形,调试数据,", " , ,", "1,7"}));

        // Nothing held: the three header lines only.
        content.debug.clear();
        QCOMPARE(faultDataFileLines(content).size(), 3);
        // The bytes are the lines encoded in GB2312, joined by \n with a closing \n. Empty time
        // and id leave the second line as ",,Rectify".
        QCOMPARE(faultDataFileBytes(content), QTextCodec::codecForName("GB2312")->fromUnicode("故障时间,故障ID,波形类型\n,,Rectify\n"));
    }

    void englishChannelNames()
    {
        // Dictionary 1 holds the English texts. Lines and bytes are both taken before switching
        // back to 0, so a failing check below cannot leave the later slots in English.
        loadTextDictionary(1);
        FaultDataContent content;
        content.kind = "Rectify";
        content.names = QStringList{"输出电压A", "xyz"};
        content.wave = makeWave(2, 1);
        const QStringList lines = faultDataFileLines(content);
        const QByteArray bytes = faultDataFileBytes(content);
        loadTextDictionary(0);
        QCOMPARE(lines.at(0), QString("Fault Time,Fault ID,Wave Type"));
        // The known name is translated and "xyz" is not. Each name still fills two columns.
        QCOMPARE(lines.at(3), QString("Rectifier Fail Waveform,Debug Data,Output voltage A,Output voltage A,xyz,xyz"));
        QCOMPARE(lines.at(4), QString(" , ,Per-unit,Actual,Per-unit,Actual"));
        // The English titles are left out of the names on import.
        FaultDataImport read;
        QVERIFY(parseFaultDataFile(bytes, read));
        QCOMPARE(read.names, QStringList({"Output voltage A", "xyz"}));
    }

    // A round trip. Text fields come back as written (the time need not look like a date), raw
    // values come back exactly, and values within a relative 1e-5, the precision that six
    // significant digits leave.
    void exportReadsBack()
    {
        FaultDataContent content;
        content.time = "5:3:7";
        content.id = "65535";
        content.kind = "Inverter";
        content.names = QStringList{"输出电压A", "输出电压B", "逆变电压C"};
        content.wave = makeWave(3, 25);
        FaultDataImport read;
        QVERIFY(parseFaultDataFile(faultDataFileBytes(content), read));
        QVERIFY(read.hasHeader);
        QCOMPARE(read.time, content.time);
        QCOMPARE(read.id, content.id);
        QCOMPARE(read.kind, content.kind);
        QCOMPARE(read.names, content.names);
        QCOMPARE(read.rowsRead, 25);
        // No debug values were exported, so the import holds none and debugFirst stays false.
        QVERIFY(read.debug.isEmpty());
        QVERIFY(!read.debugFirst);
        // Channels are keyed from 1 in the file's column order.
        QCOMPARE(read.wave.keys(), QList<int>({1, 2, 3}));
        for (int c = 1; c <= 3; ++c) {
            for (int k = 0; k < 25; ++k) {
                QCOMPARE(read.wave[c][k].raw, content.wave[c][k].raw);
                QVERIFY(qAbs(read.wave[c][k].value - content.wave[c][k].value) <= 1e-5 * qAbs(content.wave[c][k].value));
            }
        }
    }

    // rows and channels are what a successful parse must hold. skipped lists the line numbers of
    // short rows that were left out.
    void importedFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("channels");
        QTest::addColumn<QList<int>>("skipped");
        QTest::newRow("Rectify header") << "rectify_header" << true << 12 << 4 << QList<int>();
        QTest::newRow("CR LF, closing line end") << "crlf" << true << 12 << 4 << QList<int>();
        QTest::newRow("blank pair") << "blank_pair" << true << 3 << 4 << QList<int>();
        QTest::newRow("debug values first") << "debug_first" << true << 25 << 2 << QList<int>();
        QTest::newRow("cells that are no number") << "non_number" << true << 4 << 4 << QList<int>();
        QTest::newRow("short rows skipped") << "short_rows" << true << 4 << 4 << QList<int>({7, 9});
        QTest::newRow("wrong kind") << "bad_kind" << false << 0 << 0 << QList<int>();
        QTest::newRow("only row lacks its last value") << "bad_last_pair" << false << 0 << 0 << QList<int>();
        QTest::newRow("no line 6") << "bad_no_line6" << false << 0 << 0 << QList<int>();
        QTest::newRow("no lines 4 and 5") << "bad_no_lines45" << false << 0 << 0 << QList<int>();
        QTest::newRow("over 10 MB") << "bad_oversized" << false << 0 << 0 << QList<int>();
    }
    // On failure only the return value is checked, not what read then holds. Every channel must
    // have exactly rows samples.
    void importedFiles()
    {
        QFETCH(QString, file);
        QFETCH(bool, ok);
        FaultDataImport read;
        QFETCH(int, rows);
        QFETCH(int, channels);
        QFETCH(QList<int>, skipped);
        QCOMPARE(parseFaultDataFile(readWholeFile(fixture(file)), read), ok);
        if (!ok)
            return;
        QCOMPARE(read.rowsRead, rows);
        QCOMPARE(read.wave.size(), channels);
        for (const QList<FaultSample>& channel : qAsConst(read.wave))
            QCOMPARE(channel.size(), rows);
        QCOMPARE(read.skippedLines, skipped);
    }

    void importedValues()
    {
        FaultDataImport read;
        QVERIFY(parseFaultDataFile(readWholeFile(fixture("rectify_header")), read));
        QCOMPARE(read.time, QString("08:15:40"));
        QCOMPARE(read.id, QString("23"));
        QCOMPARE(read.kind, QString("Rectify"));
        QCOMPARE(read.names, QStringList({"输出电压A", "输出电压B", "输出电流A", "母线电压+"}));
        // raw(c, k) = (3k + 17c) mod 256 - 128, value = raw x 0.125 x (c + 1)
        QCOMPARE(read.wave[2][5].raw, (15 + 17) % 256 - 128);
        // Wave key 2 is c = 1 in that formula, since keys start at 1. Sample 5 gives raw 15 + 17 -
        // 128 = -96 and value -96 x 0.125 x 2 = -24.
        QCOMPARE(read.wave[2][5].value, ((15 + 17) % 256 - 128) * 0.25);

        // A blank pair of cells reads as raw 0 and value 0. The next channel on the same row, c =
        // 2, k = 1, still reads normally.
        QVERIFY(parseFaultDataFile(readWholeFile(fixture("blank_pair")), read));
        QCOMPARE(read.wave[2][1].raw, 0);
        QCOMPARE(read.wave[2][1].value, 0.0);
        QCOMPARE(read.wave[3][1].raw, (3 + 34) % 256 - 128);

        // Samples keep their channels when short rows are skipped.
        QVERIFY(parseFaultDataFile(readWholeFile(fixture("short_rows")), read));
        QCOMPARE(read.wave[4][1].raw, (3 * 2 + 17 * 3) % 256 - 128);

        // Text that is no number reads as 0 in raw, in value and in the debug column.
        QVERIFY(parseFaultDataFile(readWholeFile(fixture("non_number")), read));
        QCOMPARE(read.wave[1][0].raw, 0);
        QCOMPARE(read.wave[1][0].value, 0.0);
        QCOMPARE(read.debug, QList<int>({0}));
        QVERIFY(read.debugFirst);

        // Here the debug column holds 25 values, ending at 1024, beside two channels named a and
        // b.
        QVERIFY(parseFaultDataFile(readWholeFile(fixture("debug_first")), read));
        QVERIFY(read.debugFirst);
        QCOMPARE(read.debug.size(), 25);
        QCOMPARE(read.debug.last(), 1024);
        QCOMPARE(read.names, QStringList({"a", "b"}));
    }
};

// Needs no GUI application, since only the free functions are tested.
QTEST_GUILESS_MAIN(TestFaultDataFile)
#include "tst_faultdatafile.moc"
