// The card's data log and alarm history pages (kinds 2 and 18), its current
// alarms (kind 3) and the two file downloads (kinds 9 and 17). Their signals
// carry no device name: answeringDevice() names the device while they are
// emitted.

#include "decode/snmpdataparser.h"

#include "app/appcontext.h"
#include "app/messagebus.h"

#include <QJsonArray>

namespace {

const QString kData = QStringLiteral("data");
const QString kRecords = QStringLiteral("records");

// The columns of a row: members read as numbers (their decimal text, "0"
// when missing or not a number) or as texts (empty when missing or not a
// text).
struct Column {
    const char* name;
    bool number;
};

const Column kDataLogColumns[] = {{"id", true},    {"device", false}, {"name", false},
                                  {"value", false}, {"time", false},   {"no", true}};
const Column kAlarmHistoryColumns[] = {{"id", true},  {"device", false}, {"event", false}, {"time", false},
                                       {"no", true},  {"level", true},   {"sts", true}};
const Column kCurrentAlarmColumns[] = {
    {"id", true}, {"device", false}, {"event", false}, {"time", false}, {"level", true}};

template <size_t N> QStringList rowOf(const QJsonValue& element, const Column (&columns)[N])
{
    const QJsonObject record = element.toObject();
    QStringList row;
    for (const Column& column : columns) {
        const QJsonValue v = record.value(QLatin1String(column.name));
        row << (column.number ? QString::number(v.toInt()) : v.toString());
    }
    return row;
}

template <size_t N> QList<QStringList> rowsOf(const QJsonValue& list, const Column (&columns)[N])
{
    QList<QStringList> rows;
    for (const QJsonValue& element : list.toArray())
        rows << rowOf(element, columns);
    return rows;
}

// The page counters of a page answer's "data".
struct PageCounters {
    int current = 0;
    int pages = 0;
    int total = 0;
};

PageCounters countersOf(const QJsonObject& data)
{
    return {data.value(QStringLiteral("current")).toInt(), data.value(QStringLiteral("pages")).toInt(),
            data.value(QStringLiteral("total")).toInt()};
}

// "data" of a page answer, and its "info" stored as the device's page text
// for the next page request. False when the answer has no "data".
bool readPage(const QString& deviceName, const QString& body, QJsonObject& data)
{
    QJsonObject answer;
    if (!SnmpDataParser::readObject(body, answer) || !answer.contains(kData))
        return false;
    data = answer.value(kData).toObject();
    AppContext::instance().setCardPageText(deviceName, data.value(QStringLiteral("info")).toString());
    return true;
}

} // namespace

template <typename Emit> void SnmpDataParser::announceFor(const QString& deviceName, Emit emitSignal)
{
    CMessageBus* bus = AppContext::instance().messageBus();
    if (!bus)
        return;
    const QString outer = m_answeringDevice;
    m_answeringDevice = deviceName;
    emitSignal(bus);
    m_answeringDevice = outer;
}

void SnmpDataParser::decodeDataLogPageReply(const QString& deviceName, const QString& body)
{
    QJsonObject data;
    if (!readPage(deviceName, body, data))
        return;
    const QJsonValue records = data.value(kRecords);
    if (!records.isArray())
        return;
    const QList<QStringList> rows = rowsOf(records, kDataLogColumns);
    const PageCounters page = countersOf(data);
    announceFor(deviceName, [&](CMessageBus* bus) {
        emit bus->sigSNMPHistoryRecordDownloadFinish(rows, page.current, page.pages, page.total);
    });
}

void SnmpDataParser::decodeAlarmHistoryPageReply(const QString& deviceName, const QString& body)
{
    QJsonObject data;
    if (!readPage(deviceName, body, data) || !data.contains(kRecords))
        return;
    const QList<QStringList> rows = rowsOf(data.value(kRecords), kAlarmHistoryColumns);
    const PageCounters page = countersOf(data);
    announceFor(deviceName, [&](CMessageBus* bus) {
        emit bus->sigSNMPHistoryAlarmsDownloadFinish(rows, page.current, page.pages, page.total);
    });
}

void SnmpDataParser::decodeCurrentAlarmsReply(const QString& deviceName, const QString& body)
{
    QJsonValue alarms;
    if (!readAlarmList(body, alarms))
        return;
    const QList<QStringList> rows = rowsOf(alarms, kCurrentAlarmColumns);
    announceFor(deviceName, [&](CMessageBus* bus) { emit bus->sigSNMPCurrentAlarmDownloadFinish(rows); });
}

void SnmpDataParser::announceDataFile(const QString& deviceName, const QString& body)
{
    announceFor(deviceName, [&](CMessageBus* bus) { emit bus->sigSNMPDownloadHistoryFilesFinish(body); });
}

void SnmpDataParser::announceAlarmHistoryFile(const QString& deviceName, const QString& body)
{
    announceFor(deviceName, [&](CMessageBus* bus) { emit bus->sigSNMPDownloadHisAlarmsFilesFinish(body); });
}
