#include "link/snmpconn.h"

#include <algorithm>

SNMPConn::SNMPConn(QObject* parent) : IModbusConnMode(parent) {}

SNMPConn::~SNMPConn() = default;

void SNMPConn::addTask(const ModbusProtocal::ModbTaskStruct& task, bool periodic)
{
    (periodic ? m_periodicQueue : m_realTimeQueue).append(task);
}

void SNMPConn::clearPeriodicTasks()
{
    m_periodicQueue.clear();
}

int SNMPConn::periodicTaskCount()
{
    return m_periodicQueue.size();
}

void SNMPConn::clearRealTimeTasks()
{
    m_realTimeQueue.clear();
}

void SNMPConn::removeDeviceTasks(const QString deviceName)
{
    auto ofDevice = [&deviceName](const ModbusProtocal::ModbTaskStruct& t) { return t.deviceName == deviceName; };
    m_periodicQueue.erase(std::remove_if(m_periodicQueue.begin(), m_periodicQueue.end(), ofDevice),
                          m_periodicQueue.end());
    m_realTimeQueue.erase(std::remove_if(m_realTimeQueue.begin(), m_realTimeQueue.end(), ofDevice),
                          m_realTimeQueue.end());
}

void SNMPConn::stopReplyTimer() {}
