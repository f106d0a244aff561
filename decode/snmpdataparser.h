#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

// The decoder of the network card's answers: it reads an answer by its
// request kind (link/cardrequest.h), stores the values in the device's
// profile and announces them on the message bus. Both callers, the card
// link and the background card polling, call it in the GUI thread.
//
// An answer is JSON (the two file downloads excepted); members of an object
// are visited in ascending order of their names, the order QJsonObject
// keeps. Kinds without a decoder (0, 4 UPS status, 6 settings edit, 12 and
// above 18) are ignored.
class SnmpDataParser : public QObject
{
    Q_OBJECT
public:
    explicit SnmpDataParser(QObject* parent = nullptr);
    ~SnmpDataParser() override;

    // Decodes one answer of the request kind `kind` for the device.
    void dispatchReply(const QString& deviceName, const quint8& kind, const QString& body);
    // Publishes an emptied state for a card device that stopped answering.
    void publishDeviceCleared(const QString& deviceName);

    // The card kinds' designations by "proto" number (0 to 3).
    const QStringList cardProtocolNames;
    // The model display names by the model code of the home values (0 to 14).
    const QStringList cardModelNames;

    // The body as one JSON object; false when it is not valid JSON or its
    // top level is not an object.
    static bool readObject(const QString& body, QJsonObject& out);

private:
    // ---- identity answers (snmpdataparser.cpp)
    void decodeDeviceListReply(const QString& deviceName, const QString& body); // 1
    void decodeAboutReply(const QString& deviceName, const QString& body);      // 11
    void decodeLoginReply(const QString& deviceName, const QString& body);      // 13

    // ---- values, settings, records and files (snmpdataparser_values.cpp)
    // live data, status and power-path states
    void decodeModeDataReply(const QString& deviceName, const QString& body);        // 5
    void decodeHomeValuesReply(const QString& deviceName, const QString& body);      // 7
    void decodeModuleDataReply(const QString& deviceName, const QString& body);      // 10
    void decodeSinglePhaseHomeReply(const QString& deviceName, const QString& body); // 14
    void decodeThreePhaseHomeReply(const QString& deviceName, const QString& body);  // 15
    void decodeAlarmPollReply(const QString& deviceName, const QString& body);       // 16
    // setting values
    void decodeSettingValuesReply(const QString& deviceName, const QString& body); // 8
    // records, current alarms and file downloads
    void decodeDataLogPageReply(const QString& deviceName, const QString& body);      // 2
    void decodeCurrentAlarmsReply(const QString& deviceName, const QString& body);    // 3
    void announceDataFile(const QString& deviceName, const QString& body);            // 9
    void announceAlarmHistoryFile(const QString& deviceName, const QString& body);    // 17
    void decodeAlarmHistoryPageReply(const QString& deviceName, const QString& body); // 18
};
