#pragma once

#include "link/imodbusconnmode.h"

#include <QList>

#include <memory>

class QModbusReply;
class QModbusTcpClient;

// The device link for Modbus TCP. It is not finished: it has no queues and
// no reply timer (those operations stay abstract, so no such link can be
// made), the requests it sends carry the function code and the record's data
// bytes only, and the replies go nowhere. No device reaches it: the device
// list's TCP connect finds no link for protocol id 2.
class ModbusTCPConn : public IModbusConnMode
{
    Q_OBJECT
public:
    static constexpr int kTimeoutMs = 2000;
    static constexpr int kRetries = 3;

    explicit ModbusTCPConn(QObject* parent = nullptr);
    ~ModbusTCPConn() override;

    QModbusTcpClient* client() const { return m_modbusClient.get(); }
    int pendingReplyCount() const { return m_pendingReplies.size(); }

    // Sends the request at once (the periodic flag is not looked at).
    void addTask(const ModbusProtocal::ModbTaskStruct& task, bool periodic) override;
    bool isConnected() override;
    bool connectDevice() override;
    void setConnectionParameters(int port, const QString host) override;

    void clearPeriodicTasks() override = 0;
    void clearRealTimeTasks() override = 0;
    void stopReplyTimer() override = 0;

public slots:
    // A sent request finished: it is forgotten.
    void slotConnFinish();

private:
    std::unique_ptr<QModbusTcpClient> m_modbusClient;
    QList<QModbusReply*> m_pendingReplies;
};
