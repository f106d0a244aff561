#pragma once

#include "decode/settingvaluerules.h"
#include "model/deviceprofile.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

// The decoder of the network card's answers: it reads an answer by its
// request kind (link/cardrequest.h), stores the values in the device's
// profile and announces them on the message bus. Both callers, the card
// link and the background card polling, call it in the GUI thread.
//
// An answer is JSON (the two file downloads excepted); members of an object
// are visited in ascending order of their names, the order QJsonObject
// keeps. Kinds without a decoder (0, 4 UPS status, 6 settings edit, 12 and
// above 18) are ignored.
//
// The values of the card's register lists ("params" of the home values and
// the setting values, "modeData" of the UPS data groups) are read by their
// names ("2_0_<id>", "<id>"), so a missing or extra member never moves a
// value into another field; a value the answer lacks leaves its item as it
// was. A "modeData" whose members are not named by ids (other names, or a
// list) is read by position instead: its k-th value is id 10010 + k. The
// module data, whose member names the card does not fix, are read by
// position after a check of their count.
//
// The record pages, the current alarms and the two file downloads are
// announced by signals without a device name (sigSNMPHistoryRecordDownloadFinish,
// sigSNMPHistoryAlarmsDownloadFinish, sigSNMPCurrentAlarmDownloadFinish,
// sigSNMPDownloadHistoryFilesFinish, sigSNMPDownloadHisAlarmsFilesFinish).
// While such a signal is emitted, answeringDevice() names the device whose
// answer it carries; a page compares it with its own device and ignores the
// answers of other devices. Receivers run in the GUI thread, as the decoder
// does, so the signal reaches them directly within the emit.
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

    // The device whose page, alarm or file answer is being announced right
    // now; empty outside such an announcement.
    QString answeringDevice() const { return m_answeringDevice; }

private:
    // ---- identity answers (snmpdataparser.cpp)
    void decodeDeviceListReply(const QString& deviceName, const QString& body); // 1
    void decodeAboutReply(const QString& deviceName, const QString& body);      // 11
    void decodeLoginReply(const QString& deviceName, const QString& body);      // 13

    // ---- live data, status and power-path states (snmpdataparser_values.cpp)
    void decodeModeDataReply(const QString& deviceName, const QString& body);        // 5
    void decodeHomeValuesReply(const QString& deviceName, const QString& body);      // 7
    void decodeModuleDataReply(const QString& deviceName, const QString& body);      // 10
    void decodeSinglePhaseHomeReply(const QString& deviceName, const QString& body); // 14
    void decodeThreePhaseHomeReply(const QString& deviceName, const QString& body);  // 15
    void decodeAlarmPollReply(const QString& deviceName, const QString& body);       // 16
    // ---- setting values (snmpdataparser_settings.cpp)
    void decodeSettingValuesReply(const QString& deviceName, const QString& body); // 8
    // ---- records, current alarms and file downloads (snmpdataparser_records.cpp)
    void decodeDataLogPageReply(const QString& deviceName, const QString& body);      // 2
    void decodeCurrentAlarmsReply(const QString& deviceName, const QString& body);    // 3
    void announceDataFile(const QString& deviceName, const QString& body);            // 9
    void announceAlarmHistoryFile(const QString& deviceName, const QString& body);    // 17
    void decodeAlarmHistoryPageReply(const QString& deviceName, const QString& body); // 18

    // The values of a card register list by id: members named prefix + the
    // decimal id, for ids from `first` to `last`. Other members are not
    // counted.
    struct CardValues {
        QHash<int, QJsonValue> byId;
        int count() const { return byId.size(); }
        bool has(int id) const { return byId.contains(id); }
        QJsonValue at(int id) const { return byId.value(id); }
    };
    static CardValues valuesById(const QJsonObject& list, const QString& prefix, int first, int last);
    // "data" > "params" of a values answer. False when the body is no
    // object, has no "data" or "data" has no "params": such an answer
    // decodes to nothing and is ignored.
    static bool readParams(const QString& body, QJsonObject& params);
    // "data" > "alarmList" of a current alarms answer; false when the body
    // is no object or lacks either.
    static bool readAlarmList(const QString& body, QJsonValue& list);

    // ---- steps of the value decoders
    static void applySectionValues(EXmlParser::VisualDataSection& section, const QHash<int, QString>& texts);
    static void applyStatusValues(QList<EXmlParser::StatusInfo>& items, const QHash<int, quint16>& words);
    static void applyOnlineWords(QList<EXmlParser::UnitStatus>& units, const QHash<int, quint16>& statusWords,
                                 QStringList& onlineUnits);
    static void applyUnitBits3071(QList<EXmlParser::UnitStatus>& units, const QHash<int, quint16>& words);
    static void applyUnitRegisters122(QList<EXmlParser::UnitStatus>& units, const QHash<int, quint16>& words);

    // ---- steps of the setting decoder
    void extractSettingValues(QList<EXmlParser::CodeGroup>& groups, const QString& deviceName,
                              const SettingValueRules::RegisterBlock& block);
    static void applyBatteryGroups(QList<EXmlParser::BatteryGroup>& groups,
                                   const SettingValueRules::RegisterBlock& block);
    static void applySettingItems(QList<EXmlParser::SettingInfo>& items, const SettingValueRules::RegisterBlock& block);
    static void applySingleRegisterValue(EXmlParser::SettingInfo& item, const SettingValueRules::RegisterBlock& block);
    static void applyTextRegisters(EXmlParser::SettingInfo& item, const SettingValueRules::RegisterBlock& block);

    // Emits a result signal whose signature has no device name, with
    // answeringDevice() naming the device meanwhile.
    template <typename Emit> void announceFor(const QString& deviceName, Emit emitSignal);

    QString m_answeringDevice;
    SettingValueRules::DescriptionFaults m_descriptionFaults;
};
