#pragma once

// The whole description and last known state of one model template or one
// monitored device. A profile is a plain value copied whole: every text,
// list and byte array in it is implicitly shared, so a copy costs little and
// the first change of a copied member detaches it from the source.

#include "model/descriptionrecords.h"
#include "model/deviceidentity.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

namespace EXmlParser {

// transferState of a download (history records, SCode records, a fault
// wave) that the serial link gave up: one of its block requests stayed
// unanswered after all its re-sends. The link stores it in the device's
// profile, then emits the download's progress signal
// (sigHistoryRecordDownloadFinish, sigScodeRecordDownloadFinish or
// sigFaultDataProcess), so the page that reads the state sees the failure.
// A new download starts from the reset state again.
constexpr int TransferFailed = 4;

// transferState of a history or SCode download stopped before all its
// records arrived (the page's Cancel or Close): the list holds only part of
// the records and nothing more is asked for.
constexpr int TransferStopped = 3;

// transferState of a fault-wave or debug-data download stopped before its
// end (the debug-command page's Cancel or Close): nextBlock still counts the
// blocks it got. Like 2 and 3 (idle), nothing more is asked for.
constexpr int FaultTransferStopped = 5;

// The fault-debug data download (function code 108): four blocks.
// transferState: 2 initial, 0 while blocks are awaited, 1 after the fourth,
// 3 idle, FaultTransferStopped or TransferFailed.
struct FaultDebugTransfer {
    int nextBlock = 1;
    int transferState = 2;
    QByteArray data;

    auto tie() const { return std::tie(nextBlock, transferState, data); }
    EXML_RECORD_EQUALITY(FaultDebugTransfer)
};

// Last main-status and power-path values, as decimal texts. The names give
// the register of the main-status block (81-120), the live-data block (1-80)
// or the settings block (from 301) that each text holds.
struct DeviceLiveState {
    QString mainStatus84;
    QString liveValue1;
    QString liveValue25;
    QString mainStatus81;
    QString mainStatus109;
    // State text of a three-phase network card: "2" when its card
    // parameter 10056 reads 1, else "0"; serial devices leave it empty.
    QString cardStatus10056;
    QString mainStatus82;
    QString mainStatus90;
    QString mainStatus91;
    bool settingFlag = false; // settings register 301 holds 16
    QString liveValue64;      // tenths, one decimal
    QString liveValue65;      // tenths, one decimal
    QString mainStatus117;
    QString setting327;

    auto tie() const
    {
        return std::tie(mainStatus84, liveValue1, liveValue25, mainStatus81, mainStatus109, cardStatus10056,
                        mainStatus82, mainStatus90, mainStatus91, settingFlag, liveValue64, liveValue65, mainStatus117,
                        setting327);
    }
    EXML_RECORD_EQUALITY(DeviceLiveState)
};

// Measurement description and last measured values.
struct DeviceRunInfo {
    QString deviceName;
    VisualDataSection mainRoad;
    VisualDataSection output;
    VisualDataSection battery;
    VisualDataSection byPass;
    bool loaded = false;
    QString upsVersion;
    QStringList liveTexts;
    QStringList liveTexts2;
    QStringList flowStates;
    QStringList mainStatusTexts;
    int runMode = 0; // live-data register 79, low three bits

    auto tie() const
    {
        return std::tie(deviceName, mainRoad, output, battery, byPass, loaded, upsVersion, liveTexts, liveTexts2,
                        flowStates, mainStatusTexts, runMode);
    }
    EXML_RECORD_EQUALITY(DeviceRunInfo)
};

// Status description and last states.
struct DeviceStatusTable {
    QString deviceName;
    int statusWord81 = 0;
    int statusWord119 = 0;
    int statusWord120 = 0;
    QStringList presentUnits; // 1-based unit numbers as decimal texts
    QStringList moduleRegs2000;
    QStringList moduleRegs2073;
    QList<StatusInfo> status;
    QList<UnitStatus> unitStatus;
    QList<UnitData> unitData;
    QList<StatusInfo> alarms;
    bool loaded = false;

    auto tie() const
    {
        return std::tie(deviceName, statusWord81, statusWord119, statusWord120, presentUnits, moduleRegs2000,
                        moduleRegs2073, status, unitStatus, unitData, alarms, loaded);
    }
    EXML_RECORD_EQUALITY(DeviceStatusTable)
};

// Setting description and last setting values.
struct DeviceSettingTable {
    QList<RegisterValueInfo> triggerControls;
    QList<SettingInfo> systemSettings;
    QList<BatteryGroup> batteryGroups;
    QList<SettingInfo> ratedSettings;
    QList<SettingInfo> upsSettings;
    QList<CodeGroup> systemCodeGroups;
    QList<CodeGroup> customCodeGroups;
    QList<CodeBitInfo> warningCodes;
    QList<SettingInfo> inputContacts;
    QList<SettingInfo> outputContacts;
    QList<SettingInfo> asInputContacts;
    QList<SettingInfo> asOutputContacts;
    int register329Value = 0;
    int register330Value = 0;
    bool loaded = false;

    auto tie() const
    {
        return std::tie(triggerControls, systemSettings, batteryGroups, ratedSettings, upsSettings, systemCodeGroups,
                        customCodeGroups, warningCodes, inputContacts, outputContacts, asInputContacts,
                        asOutputContacts, register329Value, register330Value, loaded);
    }
    EXML_RECORD_EQUALITY(DeviceSettingTable)
};

// Calibration description and current values.
struct DeviceVertifyTable {
    int calibratableMask = -1; // live-data register 71
    int moduleId = 0;          // module echoed after a module selection
    VertifyGroup equipment;
    VertifyGroup transformer;
    VertifyGroup model;
    bool loaded = false;

    auto tie() const { return std::tie(calibratableMask, moduleId, equipment, transformer, model, loaded); }
    EXML_RECORD_EQUALITY(DeviceVertifyTable)
};

struct DeviceCommandTable {
    QList<CommandGroup> groups;
    bool loaded = false;

    auto tie() const { return std::tie(groups, loaded); }
    EXML_RECORD_EQUALITY(DeviceCommandTable)
};

// History record download: transferState 2 initial, 0 while records are
// missing, 1 once `total` records arrived, TransferStopped when stopped
// before, TransferFailed when given up. The list never holds more than
// `total` records.
struct HistoryDownload {
    int total = 0;
    int transferState = 2;
    QList<QStringList> records;

    auto tie() const { return std::tie(total, transferState, records); }
    EXML_RECORD_EQUALITY(HistoryDownload)
};

// SCode record download: transferState 2 initial, 0 while records are
// missing, 1 once `total` records arrived, TransferStopped when stopped
// before, TransferFailed when given up. The list never holds more than
// `total` records.
struct SCodeDownload {
    int total = 0;
    int transferState = 2;
    DeviceScodeDataListType records;

    auto tie() const { return std::tie(total, transferState, records); }
    EXML_RECORD_EQUALITY(SCodeDownload)
};

// Values of the network-card connection.
struct CardAccessInfo {
    QString cardPageText; // "info" of the last record page answer, sent back with the next page request
    int cardKind = 99;    // the card's "proto" number; 99 until the card reports it
    QString cardId;       // "id" of the card's about answer, sent back as "sn" with a settings edit
    QString cardToken;    // login token, sent with every card request

    auto tie() const { return std::tie(cardPageText, cardKind, cardId, cardToken); }
    EXML_RECORD_EQUALITY(CardAccessInfo)
};

struct DeviceProfile {
    FaultWaveInfo rectifyWave;
    FaultWaveInfo inverterWave;
    FaultDebugTransfer faultDebug;
    DeviceLiveState liveState;
    DeviceBaseInfo baseInfo;
    DeviceRunInfo runInfo;
    DeviceStatusTable statusTable;
    DeviceSettingTable settingTable;
    DeviceVertifyTable vertifyTable;
    DeviceCommandTable commandTable;
    HistoryDownload historyDownload;
    SCodeDownload scodeDownload;
    CardAccessInfo cardInfo;

    auto tie() const
    {
        return std::tie(rectifyWave, inverterWave, faultDebug, liveState, baseInfo, runInfo, statusTable,
                        settingTable, vertifyTable, commandTable, historyDownload, scodeDownload, cardInfo);
    }
    EXML_RECORD_EQUALITY(DeviceProfile)
};

// Registers the records that travel in queued signals under the names the
// signals spell ("EXmlParser::DeviceBaseInfo", "EXmlParser::FaultWaveInfo",
// "EXmlParser::DeviceScodeData", "EXmlParser::DeviceScodeDataListType",
// "EXmlParser::WriteReginfoListType", "EXmlParser::DeviceProfile" and
// "DeviceProfile"). Safe to call more than once, from any thread.
void registerRecordMetaTypes();

} // namespace EXmlParser

Q_DECLARE_METATYPE(EXmlParser::DeviceProfile)
