#pragma once

// The item records of a model's description files (settings, states,
// calibration, commands, measurements, fault-wave channels) and the records
// exchanged with the pages (SCode records, register writes, fault-wave
// records, voltage-curve samples). All are plain values: texts and lists
// are Qt's implicitly shared types, so copies are cheap and a changed copy
// never touches its source.
//
// Values read from a description file stay text as written; a missing
// attribute reads as the empty text, even where the record starts with
// another text.

#include "model/recordequality.h"
#include "model/writereginfo.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace EXmlParser {

// ---- Setting items --------------------------------------------------------

// One setting item (SettingInfo, InputContact, OutputContact, ASInputContact,
// ASOutputContact elements). `value` and `rawValue` come from the device.
struct SettingInfo {
    QString typeName;
    QString coefficient = QStringLiteral("1");
    QString dataType;
    QString registerIndex;
    QString value;
    QString bitVal;           // bit mask; empty: the whole register
    QString bitMoveDirection; // "MoveLeft", "MoveRight" or empty
    QString bitMoveNum;
    QStringList optionList;
    QStringList optionValList; // parallel to optionList
    QString regExp;
    QString tips;
    int rawValue = 0; // register times coefficient, truncated

    // Every field back to its initial value (coefficient "1").
    void reset() { *this = SettingInfo(); }

    auto tie() const
    {
        return std::tie(typeName, coefficient, dataType, registerIndex, value, bitVal, bitMoveDirection, bitMoveNum,
                        optionList, optionValList, regExp, tips, rawValue);
    }
    EXML_RECORD_EQUALITY(SettingInfo)
};

// One bit item of the custom-code, system-code and warning-code settings
// (Category elements).
struct CodeBitInfo {
    QString name;
    QString registerIndex;
    QString registerVal;
    QString bitVal;
    QString bitMoveDirection;
    QString bitMoveNum;
    QString checkStatus = QStringLiteral("false");
    QString bitStatus;

    // The eight texts emptied, then checkStatus "false".
    void clear() { *this = CodeBitInfo(); }

    auto tie() const
    {
        return std::tie(name, registerIndex, registerVal, bitVal, bitMoveDirection, bitMoveNum, checkStatus,
                        bitStatus);
    }
    EXML_RECORD_EQUALITY(CodeBitInfo)
};

// The setting items of one battery kind (BatterySettingInfos element).
struct BatteryGroup {
    QString batteryType;
    QList<SettingInfo> items;

    auto tie() const { return std::tie(batteryType, items); }
    EXML_RECORD_EQUALITY(BatteryGroup)
};

// A CustomCodeSettingInfo or SystemCodeSettingInfo element.
struct CodeGroup {
    QString name;
    QList<CodeBitInfo> items;

    auto tie() const { return std::tie(name, items); }
    EXML_RECORD_EQUALITY(CodeGroup)
};

// A trigger-control item (typeName, coefficient, registerIndex,
// registerDefaultVal attributes) or a measurement item (name, factor and
// registerIndex attributes into typeName, coefficient and registerIndex).
struct RegisterValueInfo {
    QString typeName;
    QString coefficient;
    QString registerIndex;
    QString value;
    QString registerDefaultVal;

    auto tie() const { return std::tie(typeName, coefficient, registerIndex, value, registerDefaultVal); }
    EXML_RECORD_EQUALITY(RegisterValueInfo)
};

// ---- Status items ---------------------------------------------------------

// One state bit of the system status, or one system alarm.
struct StatusInfo {
    QString name;
    QString registerIndex;
    QString bitIndex; // empty for alarms
    int value = 100;  // 100: no state received
    QStringList optionList;

    auto tie() const { return std::tie(name, registerIndex, bitIndex, value, optionList); }
    EXML_RECORD_EQUALITY(StatusInfo)
};

// One bit item of a unit.
struct UnitStatusBit {
    QString name;
    QString registerIndex;
    int value = 0;
    QString bitVal;
    QString bitMoveDirection;
    QString bitMoveNum;

    auto tie() const { return std::tie(name, registerIndex, value, bitVal, bitMoveDirection, bitMoveNum); }
    EXML_RECORD_EQUALITY(UnitStatusBit)
};

// The status of one unit (module) kind.
struct UnitStatus {
    QString name;
    QString modID;
    bool online = false;        // the unit is reported present
    bool thirdWordSet = false;  // the third register of the unit's status block is not 0
    QList<UnitStatusBit> bits;

    auto tie() const { return std::tie(name, modID, online, thirdWordSet, bits); }
    EXML_RECORD_EQUALITY(UnitStatus)
};

// One unit data item.
struct UnitData {
    QString modname;
    QString modregisterIndex;
    int value = 0;
    quint32 modfactor = 0;

    auto tie() const { return std::tie(modname, modregisterIndex, value, modfactor); }
    EXML_RECORD_EQUALITY(UnitData)
};

// ---- Calibration items ----------------------------------------------------

// One calibration item (category element).
struct VertifyInfo {
    QString name;
    QString coefficient;
    QString vertifyType;
    QString registerIndex;
    QString regExp;
    QString writeRegisterIndex;
    QString value;

    auto tie() const
    {
        return std::tie(name, coefficient, vertifyType, registerIndex, regExp, writeRegisterIndex, value);
    }
    EXML_RECORD_EQUALITY(VertifyInfo)
};

// An EquipmentVertify, TransformerVertify or ModelVertify element.
struct VertifyGroup {
    QString name;
    QString type;
    QList<VertifyInfo> items;

    auto tie() const { return std::tie(name, type, items); }
    EXML_RECORD_EQUALITY(VertifyGroup)
};

// ---- Commands -------------------------------------------------------------

// One remote command: the value written to the register runs it.
struct CommandInfo {
    QString typeName;
    QString registerIndex;
    QString registerVal;

    auto tie() const { return std::tie(typeName, registerIndex, registerVal); }
    EXML_RECORD_EQUALITY(CommandInfo)
};

struct CommandGroup {
    QString category;
    QString type;
    QList<CommandInfo> commands;

    auto tie() const { return std::tie(category, type, commands); }
    EXML_RECORD_EQUALITY(CommandGroup)
};

// ---- Measurements ---------------------------------------------------------

// A ByPassData, MainRoadData, OutputData or BatteryData element.
struct VisualDataGroup {
    QString category;
    QList<RegisterValueInfo> items;

    auto tie() const { return std::tie(category, items); }
    EXML_RECORD_EQUALITY(VisualDataGroup)
};

// A ByPassDataInfo, MainRoadDataInfo, OutputDataInfo or BatteryDataInfo element.
struct VisualDataSection {
    QString typeName;
    QList<VisualDataGroup> groups;

    auto tie() const { return std::tie(typeName, groups); }
    EXML_RECORD_EQUALITY(VisualDataSection)
};

// ---- Fault-wave channels --------------------------------------------------

// One wave channel (RectifyFault or InverterFault element).
struct FaultFormatInfo {
    QString typeName;
    QString format;
    QString KVX11CheckedFormat; // used instead of format for devices with useKvx11Format
    double factor = 0;          // computed by the fault-wave viewer

    auto tie() const { return std::tie(typeName, format, KVX11CheckedFormat, factor); }
    EXML_RECORD_EQUALITY(FaultFormatInfo)
};

// ---- Downloaded and exchanged records -------------------------------------

// One item of an SCode record: its category and code words.
struct SCodeDataItem {
    QString category;
    QStringList content;

    auto tie() const { return std::tie(category, content); }
    EXML_RECORD_EQUALITY(SCodeDataItem)
};

// One SCode record of a module.
struct DeviceScodeData {
    QString modID;
    QString time;
    QList<SCodeDataItem> items;

    auto tie() const { return std::tie(modID, time, items); }
    EXML_RECORD_EQUALITY(DeviceScodeData)
};

using DeviceScodeDataListType = QList<DeviceScodeData>;

// One fault-wave record of the fault table and of a record document.
struct FaultWaveDataInfo {
    QString faultTime;
    QString faultID;
    QString faultWaveType;
    QString headerList;
    QStringList dataList;

    auto tie() const { return std::tie(faultTime, faultID, faultWaveType, headerList, dataList); }
    EXML_RECORD_EQUALITY(FaultWaveDataInfo)
};

// One sample of a live voltage curve.
struct VolDataPoint {
    QString time;       // "yyyy-MM-dd hh:mm:ss"
    QString deviceName;
    QString kind;       // zero-based index of the sampled register: "12", "24" or "49"
    int value = 0;      // register times 0.1, truncated toward zero

    void clear() { *this = VolDataPoint(); }

    auto tie() const { return std::tie(time, deviceName, kind, value); }
    EXML_RECORD_EQUALITY(VolDataPoint)
};

} // namespace EXmlParser

Q_DECLARE_METATYPE(EXmlParser::DeviceScodeData)
Q_DECLARE_METATYPE(EXmlParser::DeviceScodeDataListType)
Q_DECLARE_METATYPE(EXmlParser::FaultWaveDataInfo)
