/*
 * Builds answers for the card decoder and records what it reports, for the card answer tests.
 * cardAnswer and paramsAnswer wrap data in the success envelope. The card* factories make
 * description items preset with marker values, so a test can tell which items a decode rewrote.
 * dispatchCard feeds one answer body to the context's SnmpDataParser, and storedProfile reads the
 * resulting device profile back from AppContext. CardBusLog connects to the message bus when it is
 * built, turns each signal into a pipe-separated text and keeps the last row, word or text payload
 * for closer checks. It disconnects when destroyed, so it has to be created before the dispatches
 * it is meant to see.
 */
#pragma once

// Helpers of the card answer tests: answers built as the card writes them,
// a stored card device, and a log of everything the card decoder announces.

#include "app/appcontext.h"
#include "app/messagebus.h"
#include "decode/snmpdataparser.h"
#include "model/deviceprofile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QString>
#include <QStringList>
#include <QVector>

// {"code":0,"msg":"success","data":data} as compact JSON text.
inline QString cardAnswer(const QJsonObject& data)
{
    // The code is the integer 0 and msg is "success". data is nested whole, so paramsAnswer's
    // {"params": ...} arrives as data.params.
    const QJsonObject answer{{"code", 0}, {"msg", "success"}, {"data", data}};
    return QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact));
}

// "params" with the members "2_0_<id>" for ids first .. first + count - 1,
// each the value `value(id)`.
template <typename Value> QJsonObject paramsOf(int first, int count, Value value)
{
    QJsonObject params;
    // Ids run from first to first + count - 1, and a count of 0 or less gives an empty object. For
    // first 5 and count 2 the keys are "2_0_5" and "2_0_6". The callback gets each id, so a test
    // can vary the value per key.
    for (int id = first; id < first + count; ++id)
        params.insert(QStringLiteral("2_0_%1").arg(id), value(id));
    return params;
}

inline QString paramsAnswer(const QJsonObject& params)
{
    return cardAnswer(QJsonObject{{"params", params}});
}

// Description items on card ids; each holds a value that shows whether a
// decode touched it: "old" texts, unit bits 99, raw values -7.
inline const QString kOldValue = QStringLiteral("old");

// The type name is "m" plus the register text. The value starts as kOldValue, so any value other
// than "old" after a decode shows the item was reached.
inline EXmlParser::RegisterValueInfo cardMeasurement(const QString& reg)
{
    EXmlParser::RegisterValueInfo item;
    item.typeName = QStringLiteral("m") + reg;
    item.registerIndex = reg;
    item.value = kOldValue;
    return item;
}

// Coefficient, bit mask, shift direction and shift count are all passed as text, with a
// coefficient of "1" and no mask or shift by default. The value starts as kOldValue and rawValue
// as -7, so a test can see whether a decode changed either.
inline EXmlParser::SettingInfo cardSetting(const QString& reg, const QString& coefficient = QStringLiteral("1"),
                                           const QString& mask = QString(), const QString& direction = QString(),
                                           const QString& shift = QString())
{
    EXmlParser::SettingInfo s;
    s.typeName = reg;
    s.registerIndex = reg;
    s.coefficient = coefficient;
    s.bitVal = mask;
    s.bitMoveDirection = direction;
    s.bitMoveNum = shift;
    s.value = kOldValue;
    s.rawValue = -7;
    return s;
}

// The displayed name is "bit " plus the register. registerVal starts as kOldValue, the marker a
// test compares against after the decode.
inline EXmlParser::CodeBitInfo cardCodeBit(const QString& reg, const QString& mask = QString(),
                                           const QString& direction = QString(), const QString& shift = QString())
{
    EXmlParser::CodeBitInfo bit;
    bit.name = QStringLiteral("bit ") + reg;
    bit.registerIndex = reg;
    bit.bitVal = mask;
    bit.bitMoveDirection = direction;
    bit.bitMoveNum = shift;
    bit.registerVal = kOldValue;
    return bit;
}

// Unlike the other factories the mask has no default. value starts at 99, the unit-bit marker
// named above.
inline EXmlParser::UnitStatusBit cardUnitBit(const QString& reg, const QString& mask,
                                             const QString& direction = QString(), const QString& shift = QString())
{
    EXmlParser::UnitStatusBit bit;
    bit.name = reg;
    bit.registerIndex = reg;
    bit.bitVal = mask;
    bit.bitMoveDirection = direction;
    bit.bitMoveNum = shift;
    bit.value = 99;
    return bit;
}

// One answer of the request kind for the device, through the decoder.
inline void dispatchCard(int kind, const QString& body, const QString& device)
{
    // The kind is cast to quint8, so a value above 255 reaches the decoder modulo 256. The device
    // name and the body go through unchanged.
    AppContext::instance().snmpDataParser()->dispatchReply(device, static_cast<quint8>(kind), body);
}

inline EXmlParser::DeviceProfile storedProfile(const QString& name)
{
    EXmlParser::DeviceProfile p;
    // The bool that getDeviceProfile returns is discarded, and p is returned as that call left it.
    AppContext::instance().getDeviceProfile(name, p);
    return p;
}

// What the card decoder announces, one text per signal in order. The
// signals without a device name are logged with the decoder's
// answeringDevice() at the time of the emit.
class CardBusLog
{
public:
    // Each lambda captures this, and each connection handle is kept so that the destructor removes
    // only these listeners.
    CardBusLog()
    {
        CMessageBus* bus = AppContext::instance().messageBus();
        SnmpDataParser* parser = AppContext::instance().snmpDataParser();
        // Shared by the two history download signals. It stores the rows and logs the kind, the
        // answering device, the row count and the three integer arguments, for example
        // "datalog|dev|2|1|5|0" for two rows.
        auto pages = [this, parser](const char* what, const QList<QStringList>& rows, int a, int b, int c) {
            lastRows = rows;
            add(QStringLiteral("%1|%2|%3|%4|%5|%6")
                    .arg(QLatin1String(what), parser->answeringDevice())
                    .arg(rows.size())
                    .arg(a)
                    .arg(b)
                    .arg(c));
        };
        m_connections
            << QObject::connect(bus, &CMessageBus::sigVisualDataParser,
                                [this](QString d, QVector<uint16>& r) {
                                    // The words arrive by reference and are copied here, so a test
                                    // can still inspect them after the emit has returned.
                                    lastWords = r;
                                    add(QStringLiteral("visual|%1|%2").arg(d).arg(r.size()));
                                })
            << QObject::connect(bus, &CMessageBus::sigStatusDataParser,
                                [this](QString d, QString k) { add("status|" + d + "|" + k); })
            << QObject::connect(bus, &CMessageBus::sigQLCFlowStatusDataParser, [this](QString d) { add("flow|" + d); })
            << QObject::connect(bus, &CMessageBus::sigModuleDataParser, [this](QString d) { add("module|" + d); })
            << QObject::connect(bus, &CMessageBus::sigSysOperateParser,
                                [this](QString d, QString s) { add("operate|" + d + "|" + s); })
            << QObject::connect(bus, &CMessageBus::sigSNMPSeriesNumberParser,
                                [this](QString d, int c) { add(QStringLiteral("code|%1|%2").arg(d).arg(c)); })
            << QObject::connect(bus, &CMessageBus::sigAlarmInfo,
                                [this](QString d, QStringList a, QString k) {
                                    // The alarm texts are joined with ';' after the kind, so an
                                    // empty alarm list leaves the event ending in '|'.
                                    add("alarm|" + d + "|" + k + "|" + a.join(";"));
                                })
            << QObject::connect(bus, &CMessageBus::sigBattSetGetRateVlotVal,
                                [this](QString d, QStringList v) { add("rated|" + d + "|" + v.join(",")); })
            << QObject::connect(bus, &CMessageBus::sigSettingDataParser, [this](QString d) { add("settings|" + d); })
            << QObject::connect(bus, &CMessageBus::sigSNMPHistoryRecordDownloadFinish,
                                [pages](QList<QStringList> r, int a, int b, int c) { pages("datalog", r, a, b, c); })
            << QObject::connect(bus, &CMessageBus::sigSNMPHistoryAlarmsDownloadFinish,
                                [pages](QList<QStringList> r, int a, int b, int c) { pages("hisalarm", r, a, b, c); })
            << QObject::connect(bus, &CMessageBus::sigSNMPCurrentAlarmDownloadFinish,
                                [this, parser](QList<QStringList> r) {
                                    // This signal carries no device name, so the decoder's
                                    // answeringDevice() at the time of the emit is logged in its
                                    // place.
                                    lastRows = r;
                                    add(QStringLiteral("curalarm|%1|%2").arg(parser->answeringDevice()).arg(r.size()));
                                })
            << QObject::connect(bus, &CMessageBus::sigSNMPDownloadHistoryFilesFinish,
                                [this, parser](QString t) {
                                    // The downloaded text is kept only in lastText; the event
                                    // records just which device answered.
                                    lastText = t;
                                    add("datafile|" + parser->answeringDevice());
                                })
            << QObject::connect(bus, &CMessageBus::sigSNMPDownloadHisAlarmsFilesFinish, [this, parser](QString t) {
                   lastText = t;
                   add("hisfile|" + parser->answeringDevice());
               });
    }
    // Removes exactly the connections made in the constructor, so later emits no longer touch this
    // destroyed log.
    ~CardBusLog()
    {
        for (const auto& c : m_connections)
            QObject::disconnect(c);
    }
    // Copying is deleted: the lambdas hold this, and a copy would share the connection handles, so
    // either destructor would cut off the other's logging.
    CardBusLog(const CardBusLog&) = delete;
    CardBusLog& operator=(const CardBusLog&) = delete;

    // Event texts in emit order. The member is public, so tests compare and clear it directly.
    QStringList events;
    QVector<uint16> lastWords;
    // Rows of the latest datalog, hisalarm or curalarm signal; each of the three overwrites it.
    QList<QStringList> lastRows;
    QString lastText;

private:
    // The append takes no lock, so all emits must come from one thread at a time.
    void add(const QString& event) { events << event; }

    QList<QMetaObject::Connection> m_connections;
};
