/*
 * Declares the signal-only bus and the program's 16-bit register type. Most signals carry the
 * device name first, and the trailing number on each gives its position counting from 0. Arguments
 * passed by non-const reference let the receiver work on the emitter's own object, and the emitter
 * sees those changes only when the receiver runs directly inside the emit. Value arguments whose
 * types appear in registerMetaTypes can be copied across threads.
 */
#pragma once

#include "app/pagekinds.h"
#include "link/modbusprotocal.h"
#include "model/descriptionrecords.h"
#include "model/deviceidentity.h"
#include "model/writereginfo.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

// A forward declaration is enough because the item only appears as a pointer, in
// sigGetDevItemByName.
class QListWidgetItem;

// The program's name for an unsigned 16-bit register value.
typedef quint16 uint16;

// The switchboard through which the parts of the program talk: signals
// only. Requests carry the device name first and reach the main window's
// relays; results carry the device name first and receivers ignore other
// devices; queries carry a reference that one receiver in the GUI thread
// fills before the emit returns. The order of the signals is fixed.
class CMessageBus : public QObject
{
    Q_OBJECT
public:
    explicit CMessageBus(QObject* parent = nullptr);

    // Registers the argument types of the signals that may cross threads.
    static void registerMetaTypes();

signals:
    // Signals 0 to 4 carry no arguments at all, and so no device name.
    void sigTotalSystem();                                                    // 0
    void sigCodeMaintenance();                                                // 1
    void sigFaultDebugging();                                                 // 2
    void sigUPSData();                                                        // 3
    void sigDeviceStatus();                                                   // 4
    // The device info is passed by non-const reference, so a directly called receiver can change
    // the emitter's object; the same holds for the task of 7 and the register vector of 8.
    void sigCreateSurveyDevice(EXmlParser::DeviceBaseInfo& info);             // 5
    void sigSelSurvelilItemChanged(QString device, bool state);               // 6
    void sigGetModbusTaskResult(ModbusProtocal::ModbTaskStruct& task);        // 7
    void sigVisualDataParser(QString device, QVector<uint16>& registers);     // 8
    void sigGetUpsDevZEVVer(QString device);                                  // 9
    void sigStatusDataParser(QString device, QString kind);                   // 10
    void sigQLCFlowStatusDataParser(QString device);                          // 11
    void sigDeviceConnSucc(QString device);                                   // 12
    void sigWgtOkBtnEnable(QString device, FRAMELESSWGTTYPE kind);            // 13
    void sigWgtOkBtnDisenable(QString device, FRAMELESSWGTTYPE kind);         // 14
    void sigWgtCancleBtnEnable(QString device, FRAMELESSWGTTYPE kind);        // 15
    void sigOnlineModuleDataParser(QString device, int module);               // 16
    void sigDevVertifyDataParser(QString device, int module, int kind, int value); // 17
    // Queries 18 and 19 answer through the int reference. The emitter must initialise it, since
    // the value stays untouched when no receiver is connected.
    void sigGetOverViewWgtcurrentIndex(int& index);                           // 18
    void sigGetModuintDataWgtModID(int& module);                              // 19
    void sigModuleDataParser(QString device);                                 // 20
    void sigGetHistoryRecorDataFromDB(QString device);                        // 21
    void sigGetScodeRecordDataFromDB(QString device);                         // 22
    void sigHistoryRecordDownload(QString device, int record);                // 23
    void sigHistoryRecordDownloadFinish(QString device, int total);           // 24
    void sigSNMPHistoryRecordDownload(QString device, QString from, QString to); // 25
    void sigSnmpLogSkipPageInfoDownload(QString device, int page, QString from, QString to); // 26
    void sigSNMPDownloadHistoryFiles(QString device, QString from, QString to); // 27
    // The card result lists of 28, 31 and 33 and the texts of 29 and 36 carry no device name, so a
    // receiver cannot filter them by device; 28 and 33 carry page, pages and total after the rows.
    void sigSNMPHistoryRecordDownloadFinish(QList<QStringList> rows, int page, int pages, int total); // 28
    void sigSNMPDownloadHistoryFilesFinish(QString text);                     // 29
    void sigSNMPCurrentAlarmsDownload(QString device);                        // 30
    void sigSNMPCurrentAlarmDownloadFinish(QList<QStringList> rows);          // 31
    void sigSNMPHistoryAlarmsDownload(QString device, QString from, QString to, QStringList levels); // 32
    void sigSNMPHistoryAlarmsDownloadFinish(QList<QStringList> rows, int page, int pages, int total); // 33
    void sigSNMPHistoryAlarmsSkipPageInfoDownload(QString device, int page);  // 34
    void sigSNMPDownloadHistAlarmsFiles(QString device, QString from, QString to, QStringList levels); // 35
    void sigSNMPDownloadHisAlarmsFilesFinish(QString text);                   // 36
    // The map travels by value; its type is registered under the spelling "QMap<QString,QString>"
    // with no space, which is the form Qt uses in normalised signatures.
    void sigSNMPSettingUps(QString device, QMap<QString, QString> values);    // 37
    void sigSNMPSeriesNumberParser(QString device, int code);                 // 38
    void sigSNMPUseProtoValParser(QString device, int proto);                 // 39
    void sigScodeRecordDownload(QString device, int record);                  // 40
    void sigScodeRecordDownloadFinish(QString device, int total);             // 41
    // Here the index comes before the device name, unlike the other signals that carry one.
    void sigScodeDataParser(int index, QString device, EXmlParser::DeviceScodeData record); // 42
    void sigSingleScodePsrser(QString type, QString text);                    // 43
    void sigSettingDataParser(QString device);                                // 44
    void sigChangedSettingData(QString device, EXmlParser::WriteReginfoListType writes); // 45
    void sigSendCommandContorl(QString device, int reg, uint16 value);        // 46
    void sigTriggerControlParser(QString device);                             // 47
    void sigSysOperateParser(QString device, QString state);                  // 48
    void sigSysConfig321_329(QString device, QStringList values);             // 49
    void sigBattSetGetRateVlotVal(QString device, QStringList values);        // 50
    void sigSendtriggerControl(QString device, QString reg, QString value);   // 51
    void sigSendVertifyInfo(QString device, QString reg, QString value);      // 52
    void sigAlarmInfo(QString device, QStringList alarms, QString kind);      // 53
    void sigDeviceEquipAndTransParser(QString device);                        // 54
    void sigMainStatusData(QString device, QString a, QString b, QVector<uint16>& registers); // 55
    // Queries 56 to 58 fill a list or an item pointer through the reference. When nothing answers,
    // the item keeps whatever the emitter set, so the emitter should start it at nullptr.
    void sigGetUsedAddressInfo(QStringList& endpoints);                       // 56
    void sigGetDevNameInfo(QStringList& names);                               // 57
    void sigGetDevItemByName(QString device, QListWidgetItem*& item);         // 58
    void sigFlowChartClearScene();                                            // 59
    void sigClickCreateDevice();                                              // 60
    void sigGetVertifyModuleID(QString device);                               // 61
    void sigOnceDevDataPoll();                                                // 62
    void sigOverViewUpData(QString device);                                   // 63
    void sigqAppquit();                                                       // 64
    void sigGetFaultWave(QString device, int start, QString tag);             // 65
    void sigGetFaultMark(QString device, int start, QString tag);             // 66
    void sigGetFaultDebug(QString device, int start);                         // 67
    void sigClearFaultLine(QString device);                                   // 68
    // The list of 69 and the text of 72 are non-const references as well, so a directly called
    // receiver works on the emitter's own object.
    void sigFaultDebugDataFinish(QString device, QList<int>& values);         // 69
    void sigFaultWaveDataFinish(QString device, EXmlParser::DeviceBaseInfo info, EXmlParser::FaultWaveInfo wave); // 70
    void sigFaultDataProcess(QString device, int block, int blocks);          // 71
    void sigGetFaultWaveDebuggingDataFromDB(QString& text);                   // 72
    void sigClearFaultWaveFinish(QString device);                             // 73
    // The value is an int, wider than a register; slotSettingRegInfo, which takes the same
    // arguments, drops anything outside 0 to 65535.
    void sigSettingRegInfo(QString device, int reg, int value);               // 74
    // Carries the same arguments as slotUpsUnclock: a register number and the 16-bit value written
    // to it.
    void sigUnlockUpsPwd(QString device, int reg, uint16 value);              // 75
    // Carries the same arguments as slotUpsUnclockDataParser, where a value of 0 ends in lock
    // state "1".
    void sigUpsUnclockParser(QString device, uint16 value);                   // 76
    void sigAddUpsUnclock(QString device);                                    // 77
};
