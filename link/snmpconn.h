#pragma once

#include "link/imodbusconnmode.h"

#include <QList>

// The one network-card link shared by every card device: HTTP form
// requests, one at a time.
class SNMPConn : public IModbusConnMode
{
    Q_OBJECT
public:
    explicit SNMPConn(QObject* parent = nullptr);
    ~SNMPConn() override;

public slots:
    void addTask(const ModbusProtocal::ModbTaskStruct& task, bool periodic) override;
    void clearPeriodicTasks() override;
    int periodicTaskCount() override;
    void clearRealTimeTasks() override;
    void removeDeviceTasks(const QString deviceName) override;
    void stopReplyTimer() override;

protected:
    QList<ModbusProtocal::ModbTaskStruct> m_periodicQueue;
    QList<ModbusProtocal::ModbTaskStruct> m_realTimeQueue;
};
