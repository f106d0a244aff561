#pragma once

#include "model/deviceprofile.h"

#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <shared_mutex>

class CMessageBus;
class DeviceInfoMgr;
class IModbusConnMode;
class ModbusASCIIOrRTUConn;
class ModbusDataParser;
class QListWidgetItem;
class QRect;
class QStackedWidget;
class QWidget;
class SerialPortAccessManager;
class SNMPConn;
class SnmpDataParser;

using DeviceMap = QMap<QString, EXmlParser::DeviceProfile>;

// The application context: owns the shared services (message bus, reply
// decoders, description loader, serial-port registry, device links),
// remembers a few widgets and the selected device, and keeps the device
// map (model templates under their model names, monitored devices under
// their device names) behind one read-write lock. Every map operation
// holds the lock for its whole run and never calls another.
class AppContext
{
public:
    static AppContext& instance();

    // Descriptions, then the poll intervals; true when both description
    // loads succeeded.
    bool init();
    void readGeneralIni();
    // Deletes the owned services; the program calls it before the
    // application object goes (the destructor calls it too).
    void shutdown();

    QString getStartTime() const;
    QPair<int, int> pollIntervals() const; // (card, serial) in milliseconds
    void setMainWidget(QWidget* widget);
    QWidget* mainWidget() const;
    void setOverviewStack(QStackedWidget* stack);
    QStackedWidget* getOverviewStack() const;
    void setCurrentItem(QListWidgetItem* item);
    void clearCurrentItem();
    QListWidgetItem* getCurrentItem(QListWidgetItem*& out) const;
    QString currentDeviceName() const;
    bool isCurrentDevice(const QString& name) const;

    CMessageBus* messageBus() const;
    ModbusDataParser* modbusDataParser() const;
    SnmpDataParser* snmpDataParser() const;
    DeviceInfoMgr* deviceInfoMgr() const;
    SerialPortAccessManager* serialPortMgr() const;
    ModbusASCIIOrRTUConn* serialConn() const;
    IModbusConnMode* getConn(const int& protocolId) const;
    void screenAvailableGeometry(QRect& out) const;

    // ---- device map
    bool getDeviceProfile(const QString& name, EXmlParser::DeviceProfile& out) const;
    bool getCurrentDeviceProfile(EXmlParser::DeviceProfile& out) const;
    void getDeviceMap(DeviceMap& out) const;
    DeviceMap getDeviceMap() const;
    void setDeviceProfile(const QString& name, const EXmlParser::DeviceProfile& profile);
    void removeDevice(const QString& name);
    void updateDeviceBaseInfo(const EXmlParser::DeviceBaseInfo& info);
    void loadDeviceDescription(const QString& name, const QString& kind);

    void setDeviceRunInfo(const EXmlParser::DeviceRunInfo& info);
    void setDeviceVisualList(const QString& name, const QStringList& texts);
    void setDeviceVisualList2(const QString& name, const QStringList& texts);
    void setDeviceFlowList(const QString& name, const QStringList& texts);
    void setDeviceMainStatusList(const QString& name, const QStringList& texts);
    void setDeviceFlowState(const QString& name, const EXmlParser::DeviceLiveState& state);
    void setDeviceMainStatus(const QString& name, const EXmlParser::DeviceLiveState& state);
    void setSettingFlag(const QString& name, bool flag);
    void setDeviceStatusWords(const EXmlParser::DeviceStatusTable& table, int word81, int word119, int word120);
    void setDeviceUnitStatus(const EXmlParser::DeviceStatusTable& table, const QStringList& presentUnits);
    void setDeviceModuleList(const QString& name, const QStringList& registers);
    void setDeviceModuleList2(const QString& name, const QStringList& registers);
    void clearDeviceAlarmState(const QString& name);
    void setDeviceSettingTable(const QString& name, const EXmlParser::DeviceSettingTable& table);
    void setDeviceTriggerList(const QString& name, const QList<EXmlParser::RegisterValueInfo>& list);
    void setWarningCodeList(const QString& name, const QList<EXmlParser::CodeBitInfo>& list);
    void setVertifyModuleId(const QString& name, int moduleId);
    void setEquipmentVertifyGroup(const QString& name, const EXmlParser::VertifyGroup& group);
    void setModelVertifyGroup(const QString& name, const EXmlParser::VertifyGroup& group, int calibratableMask);
    void setRectifyWaveTransfer(const QString& name, const EXmlParser::FaultWaveInfo& wave);
    void setInverterWaveTransfer(const QString& name, const EXmlParser::FaultWaveInfo& wave);
    void setFaultDebugTransfer(const QString& name, const EXmlParser::FaultDebugTransfer& transfer);
    void setFaultTransferIdle(const QString& name);
    // The debug-command page's Cancel and Close: a transfer that awaits
    // blocks (state 0) stops (FaultTransferStopped, its block count kept);
    // the others go idle as with setFaultTransferIdle.
    void stopFaultTransfer(const QString& name);
    void resetFaultTransfer(const QString& name);
    // A new read of one dump: its progress starts again (state 1, block 1,
    // no data), the other two transfers go idle (state 3).
    void resetRectifyWaveTransfer(const QString& name);
    void resetInverterWaveTransfer(const QString& name);
    // A new fault-debug read: block 1, state 1, no data.
    void resetFaultDebugTransfer(const QString& name);
    void setFaultDebugInfo(const QString& name, const EXmlParser::FaultDebugInfo& rated);
    void setHistoryTransfer(const QString& name, const EXmlParser::HistoryDownload& download);
    // Changes the stored history block in place, under the write lock: a
    // record appended there does not copy the record list (unless someone
    // else still holds that list). `change` must not call the context.
    // False, and `change` not run, when the name is not in the map.
    bool updateHistoryTransfer(const QString& name, const std::function<void(EXmlParser::HistoryDownload&)>& change);
    void setScodeTransfer(const QString& name, const EXmlParser::SCodeDownload& download);
    void resetHistoryTransfer(const QString& name);
    void resetScodeTransfer(const QString& name);
    void setCardProto(const QString& name, const int& proto);
    void setCardProtoName(const QString& name, const QString& text);
    void setCardStatusText(const QString& name, const QString& text);
    void setCardVersion(const QString& name, const QString& id);
    void setCardToken(const QString& name, const QString& token);
    void setCardPageText(const QString& name, const QString& text);

private:
    AppContext();
    ~AppContext();
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    // Runs `change` on the stored profile under the write lock; nothing
    // when the name is not in the map.
    template <typename Change> void modify(const QString& name, Change change);

    QString m_startTime;
    // Until "Config/general.ini" is read the intervals are the default, so
    // a poll timer never runs at 0 ms.
    int m_cardInterval = 1000;
    int m_serialInterval = 1000;
    mutable std::shared_mutex m_mapLock;
    DeviceMap m_deviceMap;
    QWidget* m_mainWidget = nullptr;
    CMessageBus* m_messageBus = nullptr;
    QStackedWidget* m_overviewStack = nullptr;
    QListWidgetItem* m_currentItem = nullptr;
    ModbusDataParser* m_modbusDataParser = nullptr;
    SnmpDataParser* m_snmpDataParser = nullptr;
    DeviceInfoMgr* m_deviceInfoMgr = nullptr;
    SerialPortAccessManager* m_serialPortMgr = nullptr;
    ModbusASCIIOrRTUConn* m_serialConn = nullptr;
    SNMPConn* m_snmpConn = nullptr;
};
