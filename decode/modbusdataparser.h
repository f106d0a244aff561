#pragma once

#include "decode/settingvaluerules.h"
#include "link/modbusprotocal.h"
#include "model/deviceprofile.h"

#include <QMap>
#include <QMetaObject>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVector>

#include <utility>

// The decoder of every Modbus reply the serial link accepts: it routes a
// reply by function code, stores the values in the device's profile and
// announces them on the message bus.
//
// Record downloads drive themselves: a decoded history or SCode record, a
// fault-wave block or a debug block asks on the bus for the next one while
// the flag in downloadFlags() (decode/downloadflags.h) is set: for history
// and SCode records the running flag of the device that replied, so each
// device's records, index and state stay its own. A reply is part of a
// download only when it answers that download's own request: it carries
// the download's ticket and the first register (record number or block
// register) the download awaits next. Any other reply of these codes (one
// to a request of a download stopped or given up before) is ignored.
//
// It also remembers, per device, the register texts of the last decoded
// block of nine register blocks; the field-data workbook saves a device
// from them and feeds stored blocks back through the entry points below.
//
// Threads: decoding runs in the thread the object lives in (the GUI
// thread). An entry point called from any other thread (the workbook
// worker) is posted to that thread as a queued call, so the decodes keep
// the caller's order and never run side by side. The block memories are
// guarded by a lock of their own, so the getters may be called from any
// thread.
class ModbusDataParser : public QObject
{
    Q_OBJECT
public:
    explicit ModbusDataParser(QObject* parent = nullptr);
    ~ModbusDataParser() override;

    void dispatchReply(ModbusProtocal::ModbTaskStruct& reply);
    // Publishes an emptied state for a device that stopped answering.
    void onDeviceLost(const QString& deviceName);
    // Forgets what was decoded for a device that was deleted.
    void removeDevice(const QString& deviceName);

    // ---- register memory: the texts of the last decoded block, or an
    // empty list for a device without one
    QStringList getRegs1to80(const QString& deviceName) const;
    QStringList getRegs2000to2072(const QString& deviceName) const;
    // 80 texts "0" for a device without texts of this block.
    QStringList getRegs2073to2152(const QString& deviceName) const;
    QStringList getRegs81to120(const QString& deviceName) const;
    QStringList getRegs121to240(const QString& deviceName) const;
    QStringList getRegs301to335(const QString& deviceName) const;
    QStringList getRegs361to390(const QString& deviceName) const;
    QStringList getRegs401to450(const QString& deviceName) const;
    QStringList getRegs421to480(const QString& deviceName) const;

    // ---- stored blocks, decoded as if the device had sent them. Nothing
    // happens for a device that is not in the device map, or when fewer
    // registers than the block holds are given.
    void decodeLiveDataRegs(const QVector<quint16>& regs, const QString& deviceName);   // 80: 1-80
    void decodeMainStatusRegs(const QVector<quint16>& regs, const QString& deviceName); // 40: 81-120
    void decodeUnitStatusRegs(const QVector<quint16>& regs, const QString& deviceName); // 120: 121-240
    void decodeModuleRegs2000(const QVector<quint16>& regs, const QString& deviceName); // 73: 2000-2072
    void decodeModuleRegs2073(const QVector<quint16>& regs, const QString& deviceName); // 80: 2073-2152

    // ---- stored setting blocks (modbusdataparser_settings.cpp). Each
    // compares the block with the one the device itself sent last and has
    // the setting registers that differ written to the device, but only for
    // the selected device while it is connected and unlocked, and never
    // registers the stored block cannot hold truly (placeholders, moved
    // texts, the clock, the lock value, trigger controls, the serial
    // number). Then it decodes the block as a reply, without the selection
    // signals. False, and nothing done, when the device is not in the device
    // map or fewer registers than the block holds are given. Called from
    // another thread, the decode runs later in the decoder's thread, in call
    // order; the result then tells whether it was queued.
    bool decodeTriggerRegs(const QVector<quint16>& regs, const QString& deviceName);         // 8: 361-368
    bool decodeSettingRegs301(const QVector<quint16>& regs, const QString& deviceName);      // 35: 301-335
    bool decodeSettingRegs361(const QVector<quint16>& regs, const QString& deviceName);      // 30: 361-390
    bool decodeSettingRegs401(const QVector<quint16>& regs, const QString& deviceName);      // 50: 401-450
    bool decodeSettingRegs421to500(const QVector<quint16>& regs, const QString& deviceName); // 71 or 80 from 421
    bool decodeSettingRegs421to480(const QVector<quint16>& regs, const QString& deviceName); // 60: 421-480

    // True while one of the stored-block entry points above decodes (in the
    // decoder's thread): what is announced then is an old state played
    // back, not the device's present one.
    bool isDecodingStoredBlock() const { return m_storedBlockDepth > 0; }

    // Big-endian 16-bit registers of reply data; an odd last byte is dropped.
    static QVector<quint16> registersOf(const QByteArray& data);
    // The model part of a device name (before the first "_").
    static QString modelOf(const QString& deviceName);
    // The event texts of the device's model: those of the 1-3 kVA history
    // description for "KVC11/KPC11(1-3kVA)", the general ones otherwise.
    static QStringList historyEventTexts(const QString& deviceName);

private:
    // Counts the stored-block decodes under way while it lives.
    struct StoredBlockScope {
        explicit StoredBlockScope(ModbusDataParser* parser) : depth(parser->m_storedBlockDepth) { ++depth; }
        ~StoredBlockScope() { --depth; }
        int& depth;
    };
    int m_storedBlockDepth = 0;

    // When called outside the decoder's thread, posts `call` to it and
    // returns true; the caller then returns without decoding.
    template <typename Call> bool postToOwnThread(Call call)
    {
        if (QThread::currentThread() == thread())
            return false;
        QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
        return true;
    }

    void rememberTexts(QMap<QString, QStringList>& memory, const QString& deviceName, const QStringList& texts);
    QStringList recallTexts(const QMap<QString, QStringList>& memory, const QString& deviceName) const;
    void forgetTexts(QMap<QString, QStringList>& memory, const QString& deviceName);

    // ---- live data (function code 3)
    void decodeHoldingReply(const ModbusProtocal::ModbTaskStruct& reply);
    void decodeLiveData(const QVector<quint16>& regs, EXmlParser::DeviceProfile& profile, const QString& deviceName,
                        bool remember);
    void decodeMeasurementSection(EXmlParser::VisualDataSection& section, const QString& deviceName,
                                  const QVector<quint16>& regs, const QString& sectionName);
    void applyCalibrationValues(EXmlParser::VertifyGroup& group, const QVector<quint16>& regs);
    void decodeLiveDataBlock(const QVector<quint16>& regs, const QString& deviceName, bool remember);

    // ---- status and alarms (function codes 4 and 66)
    void decodeInputReply(const ModbusProtocal::ModbTaskStruct& reply);
    void decodeMainStatus(const QVector<quint16>& regs, EXmlParser::DeviceProfile& profile,
                          const QString& deviceName, bool remember);
    void decodeUnitStatus(const QVector<quint16>& regs, EXmlParser::DeviceProfile& profile,
                          const QString& deviceName);
    void decodeUnitStatus3071(const QVector<quint16>& regs, EXmlParser::DeviceProfile& profile,
                              const QString& deviceName);
    void decodeAlarmBitsReply(const ModbusProtocal::ModbTaskStruct& reply);
    void decodeMainStatusBlock(const QVector<quint16>& regs, const QString& deviceName, bool remember);
    void applyStatusValues(QList<EXmlParser::StatusInfo>& items, const QVector<quint16>& regs);
    QStringList collectMainAlarmTexts(const QList<EXmlParser::StatusInfo>& alarms, const QVector<quint16>& regs);
    void applyUnitRegisters121(QList<EXmlParser::UnitStatus>& units, const QVector<quint16>& regs,
                               QStringList& presentUnits);
    void applyOnlineWords(EXmlParser::DeviceStatusTable& table, QStringList& presentUnits);
    void applyUnitBits3071(QList<EXmlParser::UnitStatus>& units, const QVector<quint16>& regs);
    QStringList collectUnitAlarmTexts(const QList<EXmlParser::UnitStatus>& units);

    // ---- module data (function code 109) and device loss
    void decodeModuleReply(const ModbusProtocal::ModbTaskStruct& reply);
    void decodeModuleBlock2000(const QVector<quint16>& regs, EXmlParser::DeviceProfile& profile,
                               const QString& deviceName, bool remember);
    void decodeModuleBlock2073(const QVector<quint16>& regs, EXmlParser::DeviceProfile& profile,
                               const QString& deviceName, bool remember);
    void decodeModuleBlock(const QVector<quint16>& regs, const QString& deviceName, bool first, bool remember);
    void publishDeviceCleared(const QString& deviceName);

    // ---- setting blocks (modbusdataparser_settings.cpp)
    enum class SettingBlock { At301, At361, At369, At401, At421to500, At421to480 };
    void decodeSettingReply(const ModbusProtocal::ModbTaskStruct& reply); // 101
    bool replaySettingBlock(SettingBlock kind, const QVector<quint16>& regs, const QString& deviceName);
    // Keeps the raw registers (device replies only), the register texts,
    // the block's extra outputs, the setting values and stores the table.
    // `usable`, when given, marks the registers the values may be taken from.
    void decodeSettingBlock(SettingBlock kind, const QVector<quint16>& regs, EXmlParser::DeviceProfile& profile,
                            const QString& deviceName, bool fromDevice, const QVector<bool>& usable = {});
    void applySettingValues(EXmlParser::DeviceSettingTable& table, const QString& deviceName, int first,
                            const QVector<quint16>& regs, const QVector<bool>& usable);
    void decodeTriggerBlock(const QVector<quint16>& regs, EXmlParser::DeviceProfile& profile,
                            const QString& deviceName);
    void emitSettingWrites(const QString& deviceName, const EXmlParser::WriteReginfoListType& writes);
    void forgetSettingBlocks(const QString& deviceName);

    // ---- history, SCode, fault waves and calibration (modbusdataparser_records.cpp)
    void decodeHistoryReply(const ModbusProtocal::ModbTaskStruct& reply);    // 102
    void repeatHistoryRequest(const ModbusProtocal::ModbTaskStruct& reply);  // a failed reply while a record is awaited
    // The four texts of one record of the device (event number, event,
    // action, time).
    QStringList historyRow(const EXmlParser::DeviceBaseInfo& base, const QString& deviceName,
                           const QByteArray& record) const;
    void decodeScodeReply(const ModbusProtocal::ModbTaskStruct& reply);      // 106
    // One SCode record of a 72-byte reply.
    EXmlParser::DeviceScodeData decodeScodeRecord(const QByteArray& data);
    void decodeFaultWaveReply(const ModbusProtocal::ModbTaskStruct& reply);  // 105
    void decodeFaultDebugReply(const ModbusProtocal::ModbTaskStruct& reply); // 108
    void decodeWaveClearReply(const ModbusProtocal::ModbTaskStruct& reply);  // 104 at register 352
    void decodeCalibrationEcho(const ModbusProtocal::ModbTaskStruct& reply); // 6

    // ---- register memory, one map per block: device name -> texts
    mutable QMutex memoryLock;
    QMap<QString, QStringList> regTexts1to80;
    QMap<QString, QStringList> regTexts2000to2072;
    QMap<QString, QStringList> regTexts2073to2152;
    QMap<QString, QStringList> regTexts81to120;
    QMap<QString, QStringList> regTexts121to240;
    QMap<QString, QStringList> regTexts301to335;
    QMap<QString, QStringList> regTexts361to390;
    QMap<QString, QStringList> regTexts401to450;
    QMap<QString, QStringList> regTexts421to480;

    // The raw registers of the setting blocks each device sent last (the
    // write-back of stored blocks compares with them): 301-335, 361-390 (a
    // block at 369 with eight zeros ahead), 401-450, 71 or 80 from 421, and
    // 60 from 421. Decoder's thread only.
    QMap<QString, QVector<quint16>> lastSettingRegs301;
    QMap<QString, QVector<quint16>> lastSettingRegs361;
    QMap<QString, QVector<quint16>> lastSettingRegs401;
    QMap<QString, QVector<quint16>> lastSettingRegs421to500;
    QMap<QString, QVector<quint16>> lastSettingRegs421to480;
    // Description faults already logged (a code bit naming several registers).
    SettingValueRules::DescriptionFaults descriptionFaults;
};
