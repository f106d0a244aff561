/*
 * Round-trips the three record holders for history downloads, SCode downloads and fault waves
 * through XML: a holder writes its records into a QDomDocument, the bytes are parsed again, and a
 * fresh holder reads the document element back. writeBytes, parsed and readBack form that path,
 * and count counts the elements with a given tag at any depth. Besides the round trips, the tests
 * pin what each writer leaves out, how each reader treats comments, text, other elements and
 * missing attributes, and what parse returns for an empty root.
 */
#include "model/recordfiles.h"

#include <QDomDocument>
#include <QtTest>

using namespace EXmlParser;

namespace {

// Every written document must start with this declaration.
const QByteArray kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// The document as bytes, the way the description loader turns it out.
template <typename Holder>
QByteArray writeBytes(const Holder& holder)
{
    QDomDocument document;
    if (!holder.writeDocument(document))
        return {};
    return document.toByteArray(1);
}

// On bad input it warns with the parse error and returns the document as it stands, whose document
// element is then null.
QDomDocument parsed(const QByteArray& bytes)
{
    QDomDocument document;
    QString error;
    if (!document.setContent(bytes, false, &error))
        qWarning() << "unparsable test document:" << error << bytes;
    return document;
}

// The records a fresh holder reads from the document bytes.
template <typename Holder, typename Records>
Records readBack(const QByteArray& bytes, void (Holder::*get)(Records&) const, bool* ok)
{
    Holder reader;
    const bool result = reader.parse(parsed(bytes).documentElement());
    if (ok)
        *ok = result;
    Records records;
    (reader.*get)(records);
    return records;
}

QList<QStringList> historyFrom(const QByteArray& bytes, bool* ok = nullptr)
{
    return readBack(bytes, &DeviceHistoryRecordXmlParser::getRecordList, ok);
}

DeviceScodeDataListType scodeFrom(const QByteArray& bytes, bool* ok = nullptr)
{
    return readBack(bytes, &DeviceSCodeRecordXmlParser::getRecordList, ok);
}

FaultWaveDataInfo waveFrom(const QByteArray& bytes, bool* ok = nullptr)
{
    return readBack(bytes, &FaultWaveDataXmlParser::getFaultWaveData, ok);
}

DeviceScodeData scodeRecord(const QString& modID, const QString& time, const QList<SCodeDataItem>& items)
{
    DeviceScodeData record;
    record.modID = modID;
    record.time = time;
    record.items = items;
    return record;
}

int count(const QByteArray& bytes, const char* tag)
{
    return parsed(bytes).elementsByTagName(QString::fromLatin1(tag)).size();
}

} // namespace

class TestRecordFiles : public QObject
{
    Q_OBJECT

private slots:
    void historyRoundTrip()
    {
        // Non-ASCII text, quotes, angle brackets, an ampersand, a newline, a tab and an empty time
        // all have to survive as attribute values.
        const QList<QStringList> records{
            {"1", QString::fromUtf8("市电异常"), QString::fromUtf8("发生"), "2024-01-02 03:04:05"},
            {"12", "a \"quoted\" <tag> & more", "line\nbreak\ttab", ""},
        };
        DeviceHistoryRecordXmlParser writer;
        writer.setRecordList(records);
        const QByteArray bytes = writeBytes(writer);
        QVERIFY(bytes.startsWith(kDeclaration));
        QVERIFY(bytes.contains("\n <DownloadData "));

        QList<QStringList> kept;
        // The writer still holds the list it was given, unchanged.
        writer.getRecordList(kept);
        QCOMPARE(kept, records);
        bool ok = false;
        QCOMPARE(historyFrom(bytes, &ok), records);
        QVERIFY(ok);
    }

    void historyWritesOnlyFourTextRecords()
    {
        DeviceHistoryRecordXmlParser writer;
        // Only the record with exactly four fields is written; the three-field and five-field
        // records are dropped.
        writer.setRecordList({{"1", "e", "a", "t"}, {"2", "e", "a"}, {"3", "e", "a", "t", "x"}});
        const QByteArray bytes = writeBytes(writer);
        QCOMPARE(count(bytes, "DownloadData"), 1);
        QCOMPARE(historyFrom(bytes), (QList<QStringList>{{"1", "e", "a", "t"}}));
    }

    void historyReadsEveryChildNode()
    {
        // Each child node of the root yields one entry. The comment and the Other element give
        // empty lists, and a DownloadData missing some attributes gives empty strings for them, so
        // four children give four entries.
        const QByteArray bytes = "<Root><!-- note --><DownloadData modID=\"4\" event=\"e\" action=\"a\" time=\"t\"/>"
                                 "<Other modID=\"9\"/><DownloadData event=\"only\"/></Root>";
        QCOMPARE(historyFrom(bytes),
                 (QList<QStringList>{{}, {"4", "e", "a", "t"}, {}, {"", "only", "", ""}}));
    }

    void emptyHistoryList()
    {
        DeviceHistoryRecordXmlParser writer;
        const QByteArray bytes = writeBytes(writer);
        QVERIFY(bytes.startsWith(kDeclaration));
        QCOMPARE(parsed(bytes).documentElement().tagName(), QStringLiteral("Root"));
        QVERIFY(!parsed(bytes).documentElement().hasChildNodes());

        DeviceHistoryRecordXmlParser reader;
        reader.setRecordList({{"old", "e", "a", "t"}});
        // A root with no children makes parse return false and drops the records set earlier.
        QVERIFY(!reader.parse(parsed(bytes).documentElement()));
        QList<QStringList> records{{"x"}};
        // The getter replaces the list passed in, so the prepared {"x"} entry is gone.
        reader.getRecordList(records);
        QVERIFY(records.isEmpty());
    }

    void scodeRoundTrip()
    {
        // The first record's second item has an empty word and the second record has no items;
        // both must come back exactly as written.
        const DeviceScodeDataListType records{
            scodeRecord("3", "2024-01-02 03:04:05",
                        {{"S0", {"01", "02", "03", "04"}}, {QString::fromUtf8("A1"), {"a", "", "c", "d"}}}),
            scodeRecord("12", "T", {}),
        };
        DeviceSCodeRecordXmlParser writer;
        writer.setRecordList(records);
        const QByteArray bytes = writeBytes(writer);
        QVERIFY(bytes.startsWith(kDeclaration));
        bool ok = false;
        QCOMPARE(scodeFrom(bytes, &ok), records);
        QVERIFY(ok);

        const QDomNodeList infos = parsed(bytes).elementsByTagName(QStringLiteral("SCodeDataInfo"));
        QCOMPARE(infos.size(), 2);
        // The name is the position and the module number, each in two digits, around "SCode" and
        // "#", followed by the time: position 1 and module 3 give "01 SCode 03# …".
        QCOMPARE(infos.at(0).toElement().attribute("name"), QStringLiteral("01 SCode 03# 2024-01-02 03:04:05"));
        QCOMPARE(infos.at(1).toElement().attribute("name"), QStringLiteral("02 SCode 12# T"));
    }

    void scodeTitle_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("modID");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("title");
        QTest::newRow("second record") << 2 << "3" << "T" << "02 SCode 03# T";
        QTest::newRow("tenth record") << 10 << "12" << "2024-05-06 07:08:09" << "10 SCode 12# 2024-05-06 07:08:09";
        // A module that is not a number is written as 00.
        QTest::newRow("module not a number") << 1 << "x" << "t" << "01 SCode 00# t";
        // Three-digit values are not cut down to two digits.
        QTest::newRow("three digits") << 123 << "100" << "" << "123 SCode 100# ";
        // Placeholders in the time are kept as they stand and are not filled by the other parts.
        QTest::newRow("time with placeholders") << 1 << "1" << "%1 %2" << "01 SCode 01# %1 %2";
    }
    void scodeTitle()
    {
        QFETCH(int, position);
        QFETCH(QString, modID);
        QFETCH(QString, time);
        QFETCH(QString, title);
        QCOMPARE(DeviceSCodeRecordXmlParser::recordTitle(position, scodeRecord(modID, time, {})), title);
    }

    void scodeWritesOnlyFourWordItems()
    {
        DeviceSCodeRecordXmlParser writer;
        // The first record keeps only its four-word S1 item. The second record loses its five-word
        // item but is still written, which gives two records and one DataInfo.
        writer.setRecordList({scodeRecord("1", "t", {{"S0", {"1", "2", "3"}}, {"S1", {"1", "2", "3", "4"}}}),
                              scodeRecord("2", "t", {{"S0", {"1", "2", "3", "4", "5"}}})});
        const QByteArray bytes = writeBytes(writer);
        QCOMPARE(count(bytes, "SCodeDataInfo"), 2);
        QCOMPARE(count(bytes, "DataInfo"), 1);
        const DeviceScodeDataListType back = scodeFrom(bytes);
        QCOMPARE(back.size(), 2);
        QCOMPARE(back.at(0).items, (QList<SCodeDataItem>{{"S1", {"1", "2", "3", "4"}}}));
        QVERIFY(back.at(1).items.isEmpty());
    }

    void scodeReading_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<DeviceScodeDataListType>("records");
        // content is split at '-', so "A-B--D" gives A, B, an empty word and D.
        QTest::newRow("empty code word kept")
            << QByteArray("<Root><SCodeDataInfo modID=\"1\" time=\"t\"><DataInfo category=\"S0\" content=\"A-B--D\"/>"
                          "</SCodeDataInfo></Root>")
            << DeviceScodeDataListType{scodeRecord("1", "t", {{"S0", {"A", "B", "", "D"}}})};
        QTest::newRow("no items")
            << QByteArray("<Root><SCodeDataInfo modID=\"5\" time=\"t\" name=\"ignored\"/></Root>")
            << DeviceScodeDataListType{scodeRecord("5", "t", {})};
        // Missing attributes read as empty strings, and empty content gives one empty word rather
        // than none.
        QTest::newRow("missing content and category")
            << QByteArray("<Root><SCodeDataInfo><DataInfo/></SCodeDataInfo></Root>")
            << DeviceScodeDataListType{scodeRecord("", "", {{"", {""}}})};
        // The comment, the Other element and the text node each give a default record before the
        // real one.
        QTest::newRow("other nodes give empty records")
            << QByteArray("<Root><!--c--><Other modID=\"7\"/>text<SCodeDataInfo modID=\"2\"/></Root>")
            << DeviceScodeDataListType{DeviceScodeData(), DeviceScodeData(), DeviceScodeData(), scodeRecord("2", "", {})};
        // Only DataInfo elements directly under the record count, and the tag must match case, so
        // the one inside Group and the lower-case dataInfo are skipped.
        QTest::newRow("only direct DataInfo children")
            << QByteArray("<Root><SCodeDataInfo><Group><DataInfo content=\"1-2-3-4\"/></Group>"
                          "<DataInfo content=\"5-6-7-8\"/><dataInfo content=\"x\"/></SCodeDataInfo></Root>")
            << DeviceScodeDataListType{scodeRecord("", "", {{"", {"5", "6", "7", "8"}}})};
    }
    void scodeReading()
    {
        QFETCH(QByteArray, document);
        QFETCH(DeviceScodeDataListType, records);
        bool ok = false;
        QCOMPARE(scodeFrom(document, &ok), records);
        QVERIFY(ok);
    }

    void scodeParseReplacesHeldRecords()
    {
        DeviceSCodeRecordXmlParser reader;
        reader.setRecordList({scodeRecord("9", "old", {})});
        // An empty root makes parse return false and clears the records set before.
        QVERIFY(!reader.parse(parsed("<Root/>").documentElement()));
        DeviceScodeDataListType records{scodeRecord("x", "x", {})};
        reader.getRecordList(records);
        QVERIFY(records.isEmpty());
    }

    void faultWaveRoundTrip()
    {
        FaultWaveDataInfo record;
        record.faultTime = QStringLiteral("2024-01-02 03:04:05");
        record.faultID = QStringLiteral("17");
        record.faultWaveType = QStringLiteral("Rectify");
        record.headerList = QStringLiteral("No.,Ua,Ub,Uc");
        // The empty third line is kept, so three WaveDatas elements are written.
        record.dataList = QStringList{"1,2.5,-3,4", "2,0,0,0", ""};
        FaultWaveDataXmlParser writer;
        writer.setFaultWaveData(record);
        const QByteArray bytes = writeBytes(writer);
        QVERIFY(bytes.startsWith(kDeclaration));
        QCOMPARE(count(bytes, "WaveDatas"), 3);
        bool ok = false;
        QCOMPARE(waveFrom(bytes, &ok), record);
        QVERIFY(ok);
    }

    void faultWaveWithoutData()
    {
        FaultWaveDataXmlParser writer;
        const QByteArray bytes = writeBytes(writer);
        // Even with no record, the writer produces one info element with its Headers and no data
        // lines, and that reads back as a default record.
        QCOMPARE(count(bytes, "FaultWaveDataInfos"), 1);
        QCOMPARE(count(bytes, "Headers"), 1);
        QCOMPARE(count(bytes, "WaveDatas"), 0);
        QCOMPARE(waveFrom(bytes), FaultWaveDataInfo());
    }

    void faultWaveReading_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<bool>("result");
        QTest::addColumn<FaultWaveDataInfo>("record");
        FaultWaveDataInfo twice;
        twice.faultTime = "t2";
        twice.faultID = "id2";
        twice.faultWaveType = "Inverter";
        twice.headerList = "h1";
        twice.dataList = QStringList{"a", "b", "c", "d"};
        // The later info overwrites the time, id and type. The lines of both infos are collected
        // in order, and the header from the first stays because the second has none.
        QTest::newRow("two infos")
            << QByteArray("<Root><FaultWaveDataInfos faultTime=\"t1\" faultID=\"id1\" faultWaveType=\"Rectify\">"
                          "<Headers headerList=\"h1\"/><WaveDatas dataList=\"a\"/><WaveDatas dataList=\"b\"/>"
                          "</FaultWaveDataInfos><FaultWaveDataInfos faultTime=\"t2\" faultID=\"id2\" "
                          "faultWaveType=\"Inverter\"><WaveDatas dataList=\"c\"/><WaveDatas dataList=\"d\"/>"
                          "</FaultWaveDataInfos></Root>")
            << true << twice;
        FaultWaveDataInfo lastHeader;
        lastHeader.headerList = "second";
        QTest::newRow("last header wins")
            << QByteArray("<Root><FaultWaveDataInfos><Headers headerList=\"first\"/><Headers headerList=\"second\"/>"
                          "</FaultWaveDataInfos></Root>")
            << true << lastHeader;
        // Tag names match case, so neither element is read, yet parse still returns true.
        QTest::newRow("only other elements")
            << QByteArray("<Root><Other faultID=\"1\"/><faultwavedatainfos faultID=\"2\"/></Root>") << true
            << FaultWaveDataInfo();
        QTest::newRow("no child nodes") << QByteArray("<Root/>") << false << FaultWaveDataInfo();
    }
    void faultWaveReading()
    {
        QFETCH(QByteArray, document);
        QFETCH(bool, result);
        QFETCH(FaultWaveDataInfo, record);
        // ok starts opposite to the expected result, so the compare shows that parse really set
        // it.
        bool ok = !result;
        QCOMPARE(waveFrom(document, &ok), record);
        QCOMPARE(ok, result);
    }

    // The document element's own name is not compared.
    void anyDocumentElementName()
    {
        QCOMPARE(historyFrom("<Records><DownloadData modID=\"1\" event=\"e\" action=\"a\" time=\"t\"/></Records>"),
                 (QList<QStringList>{{"1", "e", "a", "t"}}));
    }

    // A document handed over with content still ends with one Root.
    void writingIntoAUsedDocument()
    {
        QDomDocument document;
        document.setContent(QByteArray("<Old><x/></Old>"));
        FaultWaveDataXmlParser writer;
        QVERIFY(writer.writeDocument(document));
        const QByteArray bytes = document.toByteArray(1);
        QCOMPARE(parsed(bytes).documentElement().tagName(), QStringLiteral("Root"));
        // No x element survives from the content that setContent put in before the writer ran.
        QCOMPARE(count(bytes, "x"), 0);
    }
};

QTEST_GUILESS_MAIN(TestRecordFiles)
#include "tst_recordfiles.moc"
