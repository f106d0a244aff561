#pragma once

#include "link/imodbusconnmode.h"

#include <QList>
#include <QSerialPort>

class QTimer;

// The one serial Modbus link shared by every serial device: two request
// queues (real-time first, then periodic), one request on the line at a
// time.
class ModbusASCIIOrRTUConn : public IModbusConnMode
{
    Q_OBJECT
public:
    explicit ModbusASCIIOrRTUConn(QObject* parent = nullptr);
    ~ModbusASCIIOrRTUConn() override;

public slots:
    void addTask(const ModbusProtocal::ModbTaskStruct& task, bool periodic) override;
    void clearPeriodicTasks() override;
    int periodicTaskCount() override;
    void clearRealTimeTasks() override;
    void removeDeviceTasks(const QString deviceName) override;
    void forgetDevice(const QString deviceName) override;
    void stopReplyTimer() override;

    int realTimeTaskCount() const { return m_realTimeQueue.size(); }

protected:
    QList<ModbusProtocal::ModbTaskStruct> m_periodicQueue;
    QList<ModbusProtocal::ModbTaskStruct> m_realTimeQueue;
    QTimer* m_replyTimer = nullptr;
};
