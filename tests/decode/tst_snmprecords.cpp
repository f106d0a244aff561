// The card's data log and alarm history pages (kinds 2 and 18), current
// alarms (kind 3) and file downloads (kinds 9 and 17): rows, page counters,
// the page text for the next page, and the device each answer belongs to.

#include "cardreplysupport.h"

#include "link/imodbustaskmgr.h"

#include <QtTest>

using namespace EXmlParser;

namespace {

// These tests send card answers through dispatchCard and check three things: the events CardBusLog
// records with its last rows or text, the page text stored in each device profile, and
// answeringDevice. init stores two bare profiles whose page text is "old-info", so every check can
// tell which device an answer changed. answeringDevice must be empty again after each dispatch;
// PageOfDevice shows a receiver that reads it while the history signal is delivered.
// nextPageCarriesInfo links the decoder to IModbusTaskMgr: the next page request takes its "info"
// from the page text that the last page answer stored.
const QString kCard = QStringLiteral("SNMP(Auto)_card1");
const QString kOther = QStringLiteral("SNMP(Auto)_card2");
const QString kOld = QStringLiteral("old-info");

// Fixed counters (page 2 of 5, 93 in total) show up as "2|5|93" in the expected events. An
// undefined value leaves "records" out entirely instead of storing a null.
QString pageAnswer(const QJsonValue& records, const QString& info = QStringLiteral("d3f2a1"))
{
    QJsonObject data{{"current", 2}, {"pages", 5}, {"total", 93}, {"info", info}};
    if (!records.isUndefined())
        data.insert(QStringLiteral("records"), records);
    return cardAnswer(data);
}

QString pageText(const QString& device)
{
    return storedProfile(device).cardInfo.cardPageText;
}

// A history page as the card edition's pages use the results: it takes
// only the answers of its own device.
class PageOfDevice : public QObject
{
public:
    // Filtering inside the slot works only while the parser is emitting, because answeringDevice
    // is empty once the dispatch returns. The connection uses this as context, so it ends when the
    // page is destroyed.
    explicit PageOfDevice(const QString& device)
        : m_device(device)
    {
        connect(AppContext::instance().messageBus(), &CMessageBus::sigSNMPHistoryRecordDownloadFinish, this,
                [this](QList<QStringList> rows, int, int, int) {
                    if (AppContext::instance().snmpDataParser()->answeringDevice() == m_device)
                        shown << rows;
                });
    }
    // operator<< with a list appends its elements, so shown holds the rows themselves and not one
    // list per answer.
    QList<QStringList> shown;

private:
    QString m_device;
};

} // namespace

class TestSnmpRecords : public QObject
{
    Q_OBJECT
    SnmpDataParser* parser = AppContext::instance().snmpDataParser();

    static void dispatch(int kind, const QString& body, const QString& device = kCard)
    {
        dispatchCard(kind, body, device);
    }

private slots:
    void init()
    {
        // Both devices get the same page text, so a change to the wrong device is visible.
        for (const QString& name : {kCard, kOther}) {
            DeviceProfile p;
            p.baseInfo.Name = name;
            p.cardInfo.cardPageText = kOld;
            AppContext::instance().setDeviceProfile(name, p);
        }
    }

    // The page counters and "info" of both page kinds; "records" decides
    // what is announced.
    void pages_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("info");     // stored page text
        QTest::addColumn<QStringList>("events");
        const QString datalog = "datalog|" + kCard + "|0|2|5|93";
        const QString hisalarm = "hisalarm|" + kCard + "|0|2|5|93";
        // The data log announces only when "records" is an array. In all three data log rows the
        // page text is still stored from "info".
        QTest::newRow("data log, no records") << 2 << pageAnswer(QJsonArray{}) << "d3f2a1" << QStringList{datalog};
        QTest::newRow("data log, records an object") << 2 << pageAnswer(QJsonObject{}) << "d3f2a1" << QStringList();
        QTest::newRow("data log without records") << 2 << pageAnswer(QJsonValue::Undefined) << "d3f2a1" << QStringList();
        // The alarm history announces whenever "records" is present, even as an object or, in a
        // later row, the number 1.
        QTest::newRow("alarm history, no records") << 18 << pageAnswer(QJsonArray{}) << "d3f2a1" << QStringList{hisalarm};
        QTest::newRow("alarm history, records an object")
            << 18 << pageAnswer(QJsonObject{}) << "d3f2a1" << QStringList{hisalarm};
        QTest::newRow("alarm history without records")
            << 18 << pageAnswer(QJsonValue::Undefined) << "d3f2a1" << QStringList();
        // A missing "info" stores empty text, and missing counters are reported as 0.
        QTest::newRow("no info") << 2 << cardAnswer(QJsonObject{{"records", QJsonArray{}}}) << ""
                                 << QStringList{"datalog|" + kCard + "|0|0|0|0"};
        QTest::newRow("counters not numbers")
            << 18 << cardAnswer(QJsonObject{{"current", "2"}, {"pages", true}, {"total", 9.5}, {"records", 1}})
            << "" << QStringList{"hisalarm|" + kCard + "|0|0|0|0"};
        // With a "data" object the page text is overwritten, here with empty text. Without one, or
        // with no JSON object, the old text stays.
        QTest::newRow("error answer") << 2 << QStringLiteral("{\"code\":1,\"msg\":\"query expired\",\"data\":{}}") << ""
                                      << QStringList();
        QTest::newRow("no data") << 18 << QStringLiteral("{\"code\":1}") << kOld << QStringList();
        QTest::newRow("not an object") << 2 << QStringLiteral("[{\"data\":{}}]") << kOld << QStringList();
        QTest::newRow("not JSON") << 18 << QStringLiteral("<html>") << kOld << QStringList();
    }
    void pages()
    {
        QFETCH(int, kind);
        QFETCH(QString, body);
        QFETCH(QString, info);
        QFETCH(QStringList, events);
        CardBusLog log;
        dispatch(kind, body);
        QCOMPARE(pageText(kCard), info);
        QCOMPARE(pageText(kOther), kOld);
        QCOMPARE(log.events, events);
        // answeringDevice is set only while an answer is being handled.
        QCOMPARE(parser->answeringDevice(), QString());
    }

    void rows_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QList<QStringList>>("rows");
        // The id is text here, so the row shows "0". The number 5 in the records array is no
        // object and gives a row of empty fields with a 0 counter.
        const QJsonObject logRecord{{"id", "7"},      {"device", "UPS"}, {"name", QString::fromUtf8("输出电压A")},
                                    {"value", "220.0 V"}, {"time", "2024-06-08 12:10:00"}, {"no", 3}};
        const QJsonObject alarmRecord{{"id", 47},   {"device", "UPS"}, {"event", "Mains abnormal"},
                                      {"time", "2024-06-08 12:00:00"}, {"no", 1}, {"level", 3}, {"sts", 0}};
        // The row has six fields, taken from id, device, name, value, time and "no".
        QTest::newRow("data log") << 2 << pageAnswer(QJsonArray{logRecord, 5})
                                  << QList<QStringList>{
                                         {"0", "UPS", QString::fromUtf8("输出电压A"), "220.0 V", "2024-06-08 12:10:00", "3"},
                                         {"0", "", "", "", "", "0"}};
        // The alarm row has seven fields. In the second record the level is text, so it reads as 0
        // and the other fields fall back to empty or 0.
        QTest::newRow("alarm history") << 18 << pageAnswer(QJsonArray{alarmRecord, QJsonObject{{"level", "3"}}})
                                       << QList<QStringList>{
                                              {"47", "UPS", "Mains abnormal", "2024-06-08 12:00:00", "1", "3", "0"},
                                              {"0", "", "", "", "0", "0", "0"}};
        // Current alarm rows have five fields and leave "sts" out. The text element "x" gives a
        // row of defaults.
        QTest::newRow("current alarms")
            << 3
            << cardAnswer(QJsonObject{
                   {"alarmList", QJsonArray{QJsonObject{{"id", 1}, {"device", "UPS"}, {"event", "Bypass fan fault"},
                                                        {"level", 2}, {"sts", 1}, {"time", "2024-06-08 12:20:00"}},
                                            "x"}},
                   {"total", 2}})
            << QList<QStringList>{{"1", "UPS", "Bypass fan fault", "2024-06-08 12:20:00", "2"}, {"0", "", "", "", "0"}};
    }
    void rows()
    {
        QFETCH(int, kind);
        QFETCH(QString, body);
        QFETCH(QList<QStringList>, rows);
        CardBusLog log;
        dispatch(kind, body);
        // Each answer sends exactly one event.
        QCOMPARE(log.events.size(), 1);
        QCOMPARE(log.lastRows, rows);
    }

    void currentAlarms_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("events");
        QTest::newRow("no alarms") << cardAnswer(QJsonObject{{"alarmList", QJsonArray{}}, {"total", 0}})
                                   << QStringList{"curalarm|" + kCard + "|0"};
        // An "alarmList" that is no array is still announced, with no rows. Only a missing list or
        // a missing "data" sends nothing.
        QTest::newRow("list not an array") << cardAnswer(QJsonObject{{"alarmList", "none"}})
                                           << QStringList{"curalarm|" + kCard + "|0"};
        QTest::newRow("no list") << cardAnswer(QJsonObject{{"total", 0}}) << QStringList();
        QTest::newRow("no data") << QStringLiteral("{\"alarmList\":[]}") << QStringList();
        QTest::newRow("not JSON") << QStringLiteral("oops") << QStringList();
    }
    void currentAlarms()
    {
        QFETCH(QString, body);
        QFETCH(QStringList, events);
        const DeviceProfile before = storedProfile(kCard);
        CardBusLog log;
        dispatch(3, body);
        QCOMPARE(log.events, events);
        // Current alarms are announced only and never stored in the profile.
        QVERIFY(storedProfile(kCard) == before);
    }

    // The downloaded files go on as they came, line ends included.
    void files_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("event");
        // The text keeps its CR LF line ends; the test compares it unchanged with what the bus
        // received.
        const QString csv = QString::fromUtf8("序号,设备,名称,数值,时间\r\n1,UPS,输出电压A,220.0 V,2024-06-08 12:10:00\r\n");
        QTest::newRow("data log file") << 9 << csv << "datafile|" + kCard;
        QTest::newRow("empty data log file") << 9 << QString() << "datafile|" + kCard;
        QTest::newRow("alarm history file") << 17 << QStringLiteral("<!DOCTYPE html>\n<html>\n</html>\n")
                                            << "hisfile|" + kCard;
        QTest::newRow("empty alarm history file") << 17 << QString() << "hisfile|" + kCard;
        // A file answer is not parsed, so even a JSON error body goes on as the file text.
        QTest::newRow("JSON error answer") << 17 << QStringLiteral("{\"code\":1,\"msg\":\"bad time\",\"data\":{}}")
                                           << "hisfile|" + kCard;
    }
    void files()
    {
        QFETCH(int, kind);
        QFETCH(QString, body);
        QFETCH(QString, event);
        const DeviceProfile before = storedProfile(kCard);
        CardBusLog log;
        dispatch(kind, body);
        QCOMPARE(log.events, QStringList{event});
        QCOMPARE(log.lastText, body);
        QVERIFY(storedProfile(kCard) == before);
    }

    // A late answer of another device reaches the bus, but the page of a
    // device takes only its own; the page text stays with its device.
    void answersStayWithTheirDevice()
    {
        PageOfDevice page(kCard);
        const QJsonArray record{QJsonObject{{"id", 1}, {"name", "U"}}};
        // The other device's answer still stores its own page text, although the page ignores its
        // rows.
        dispatch(2, pageAnswer(record, QStringLiteral("d-other")), kOther);
        QVERIFY(page.shown.isEmpty());
        QCOMPARE(pageText(kOther), QStringLiteral("d-other"));
        QCOMPARE(pageText(kCard), kOld);
        dispatch(2, pageAnswer(record, QStringLiteral("d-own")), kCard);
        QCOMPARE(page.shown.size(), 1);
        // The first field of the first row is the record's numeric id 1.
        QCOMPARE(page.shown.first().value(0), QStringLiteral("1"));
        QCOMPARE(pageText(kCard), QStringLiteral("d-own"));
        QCOMPARE(parser->answeringDevice(), QString());
    }

    // The next page request sends back the "info" of the page answer, for
    // either page kind.
    void nextPageCarriesInfo()
    {
        // The builder is tied to kCard, so the tasks it creates read that device's stored page
        // text.
        IModbusTaskMgr builder;
        builder.setDeviceName(kCard);
        builder.setHostAddress(QStringLiteral("127.0.0.1"));
        dispatch(2, pageAnswer(QJsonArray{}, QStringLiteral("d5e6")));
        const auto dataPage = builder.createDataIndexPageTask(3, QString(), QString());
        QVERIFY(dataPage);
        QCOMPARE(dataPage->params.value(QStringLiteral("info")), QStringLiteral("d5e6"));
        // The requested page number is sent as text.
        QCOMPARE(dataPage->params.value(QStringLiteral("curPage")), QStringLiteral("3"));
        // Both page kinds write the same cardPageText field, so the alarm answer replaces "d5e6"
        // before the alarm page is built.
        dispatch(18, pageAnswer(QJsonArray{}, QStringLiteral("a7b8")));
        const auto alarmPage = builder.createHisAlarmPageTask(2);
        QVERIFY(alarmPage);
        QCOMPARE(alarmPage->params.value(QStringLiteral("info")), QStringLiteral("a7b8"));
    }
};

QTEST_GUILESS_MAIN(TestSnmpRecords)
#include "tst_snmprecords.moc"
