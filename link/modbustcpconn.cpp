/*
 * Sends Modbus requests over TCP through a Qt Modbus client it owns. It keeps each reply it gets
 * until that reply reports finished, then schedules it for deletion.
 */
#include "link/modbustcpconn.h"

#include <QModbusReply>
#include <QModbusRequest>
#include <QModbusTcpClient>
#include <QVariant>

ModbusTCPConn::ModbusTCPConn(QObject* parent)
    : IModbusConnMode(parent)
    , m_modbusClient(std::make_unique<QModbusTcpClient>())
{
}

ModbusTCPConn::~ModbusTCPConn()
{
    // The replies are children of the client; they go before it.
    qDeleteAll(m_pendingReplies);
    m_pendingReplies.clear();
}

void ModbusTCPConn::addTask(const ModbusProtocal::ModbTaskStruct& task, bool periodic)
{
    Q_UNUSED(periodic)
    const QModbusRequest request(static_cast<QModbusPdu::FunctionCode>(task.funcCode), task.data);
    QModbusReply* reply = m_modbusClient->sendRawRequest(request, task.slaveAddr);
    // A null reply means the client could not send it, and the request is dropped without notice.
    if (!reply)
        return;
    connect(reply, &QModbusReply::finished, this, &ModbusTCPConn::slotConnFinish);
    reply->setProperty("DeviceName", task.deviceName);
    m_pendingReplies.append(reply);
}

bool ModbusTCPConn::isConnected()
{
    // Goes by the client's own state, so a connection still being set up counts as not connected.
    return m_modbusClient && m_modbusClient->state() == QModbusDevice::ConnectedState;
}

bool ModbusTCPConn::connectDevice()
{
    return m_modbusClient && m_modbusClient->connectDevice();
}

void ModbusTCPConn::setConnectionParameters(int port, const QString host)
{
    m_modbusClient->setConnectionParameter(QModbusDevice::NetworkPortParameter, port);
    m_modbusClient->setConnectionParameter(QModbusDevice::NetworkAddressParameter, host);
    m_modbusClient->setTimeout(kTimeoutMs);
    m_modbusClient->setNumberOfRetries(kRetries);
}

void ModbusTCPConn::slotConnFinish()
{
    auto* reply = qobject_cast<QModbusReply*>(sender());
    // A reply not in the pending list is left alone, so each reply is scheduled for deletion only
    // once.
    if (!reply || !m_pendingReplies.removeOne(reply))
        return;
    reply->deleteLater();
}
