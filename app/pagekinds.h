#pragma once

#include <QMetaType>

// The kinds of the pages shown in page frames; the page factory keeps one
// frame per kind. There is no kind 14.
enum FRAMELESSWGTTYPE {
    PageCreateDevice = 0,     // CreateSurveyWgt
    PageDeviceInfo = 1,       // SurveilanceBaseInfoWgt
    PageSystemSettings = 2,   // SettingsWgt
    PageBatterySettings = 3,  // SysBattSettingWgt
    PageDryContacts = 4,      // DyrcontactSettingWgt
    PageCustomCodes = 5,      // CustomCodeSettingWgt
    PageRatedSettings = 6,    // SysRateSettingWgt
    PageDebugCommands = 7,    // FaultRemoteControlWgt
    PageAbout = 8,            // AboutWgt
    PageUserManual = 9,       // HelperWgt
    PageRemoteCommands = 10,  // RemoteControlWgt
    PageHistoryRecords = 11,  // HistoryRecordWgt
    PageAlarmHistory = 12,    // HistoryAlarmWgt
    PageCalibration = 13,     // DeviceVertifyWgt
    PageLanguage = 15,        // LanguageSetting
    PageOtherSettings = 16,   // SysPwdSettingWgt
    PageSoftwareSettings = 17, // SysSoftwareSettingWgt
    PageTriggerControl = 18,  // TriggerControlWgt
    PageScodeRecords = 19,    // SCodeDataInfoWgt
    PageFirmwareBurn = 20,    // SoftwareBurnWgt
    PageScodeParser = 21,     // SCodeParserWgt
    PageScodeInput = 22       // SCodeSingleParserWgt
};

Q_DECLARE_METATYPE(FRAMELESSWGTTYPE)
