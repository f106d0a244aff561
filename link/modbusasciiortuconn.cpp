#include "link/modbusasciiortuconn.h"

#include <QTimer>

#include <algorithm>

ModbusASCIIOrRTUConn::ModbusASCIIOrRTUConn(QObject* parent) : IModbusConnMode(parent), m_replyTimer(new QTimer(this))
{
    m_replyTimer->setSingleShot(true);
    m_replyTimer->setInterval(1500);
}

ModbusASCIIOrRTUConn::~ModbusASCIIOrRTUConn() = default;

void ModbusASCIIOrRTUConn::addTask(const ModbusProtocal::ModbTaskStruct& task, bool periodic)
{
    (periodic ? m_periodicQueue : m_realTimeQueue).append(task);
}

void ModbusASCIIOrRTUConn::clearPeriodicTasks()
{
    m_periodicQueue.clear();
}

int ModbusASCIIOrRTUConn::periodicTaskCount()
{
    return m_periodicQueue.size();
}

void ModbusASCIIOrRTUConn::clearRealTimeTasks()
{
    m_realTimeQueue.clear();
}

void ModbusASCIIOrRTUConn::removeDeviceTasks(const QString deviceName)
{
    auto ofDevice = [&deviceName](const ModbusProtocal::ModbTaskStruct& t) { return t.deviceName == deviceName; };
    m_periodicQueue.erase(std::remove_if(m_periodicQueue.begin(), m_periodicQueue.end(), ofDevice),
                          m_periodicQueue.end());
    m_realTimeQueue.erase(std::remove_if(m_realTimeQueue.begin(), m_realTimeQueue.end(), ofDevice),
                          m_realTimeQueue.end());
}

void ModbusASCIIOrRTUConn::forgetDevice(const QString) {}

void ModbusASCIIOrRTUConn::stopReplyTimer()
{
    m_replyTimer->stop();
}
