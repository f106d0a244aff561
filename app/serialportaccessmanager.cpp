/*
 * Maps COM port names to ExtendSerialPort objects that this manager parents and holds by QPointer,
 * and records whether each port is open in the dynamic property named by kConnStatus. addDevice
 * creates a port once per name. openPort configures and opens it from a device list item and marks
 * the item. checkPort and port look ports up, and closePort clears the flag and closes the port.
 * The last name openPort was asked for is what checkPort checks.
 */
#include "app/serialportaccessmanager.h"

#include "app/appcontext.h"
#include "app/prompt.h"
#include "app/textdictionary.h"
#include "link/extendserialport.h"
#include "model/devicelistrole.h"

#include <QListWidgetItem>

namespace {

const char* const kConnStatus = "SerialConnStatus";

} // namespace

SerialPortAccessManager::SerialPortAccessManager(QObject* parent) : QObject(parent) {}

SerialPortAccessManager::~SerialPortAccessManager() = default;

void SerialPortAccessManager::addDevice(const EXmlParser::DeviceBaseInfo& info)
{
    if (info.protocol == QLatin1String("HTTP"))
        return;
    // A second device on the same COM name shares the first one's port.
    if (m_ports.contains(info.comPort))
        return;
    auto* port = new ExtendSerialPort(this);
    port->setProperty(kConnStatus, false);
    m_ports.insert(info.comPort, port);
}

bool SerialPortAccessManager::openPort(QListWidgetItem* item)
{
    if (!item)
        return false;
    const QString baudRate = item->data(DeviceListRole::BaudRate).toString();
    const QString portName = item->data(DeviceListRole::ComPort).toString();
    const QString protocol = item->data(DeviceListRole::Protocol).toString();
    // Recorded before any check, so checkPort tests the last name asked for even when opening
    // fails.
    m_currentPortName = portName;

    if (!m_ports.contains(portName))
        return false;
    ExtendSerialPort* port = m_ports.value(portName);
    // The QPointer is null once the port object was destroyed elsewhere.
    if (!port) {
        showPromptBox(dictText("串口连接失败"));
        return false;
    }
    // Already open: nothing is configured again, so a second device on the port keeps the first
    // one's baud rate and protocol.
    if (port->property(kConnStatus).toBool())
        return true;

    port->setComPortName(portName);
    port->setProtocolMode(protocol);
    port->setDataBits(QSerialPort::Data8);
    port->setFlowControl(QSerialPort::NoFlowControl);
    port->setParity(QSerialPort::NoParity);
    port->setStopBits(QSerialPort::OneStop);
    port->setEndCharCheck(true);
    port->setSilenceInterval(200);
    port->setSilenceCheck(true);
    port->setEndChar('\n');
    // A baud rate text that is not a number gives 0.
    port->setPortBaudRate(baudRate.toInt());

    if (!port->portName().isEmpty() && port->open(QIODevice::ReadWrite)) {
        // Pseudo-terminals and some adapters have no modem lines; that is harmless.
        port->setRequestToSend(true);
        port->setDataTerminalReady(true);
        item->setData(DeviceListRole::ConnState, DeviceConnState::Conn);
        port->setProperty(kConnStatus, true);
        return true;
    }
    showPromptBox(dictText("串口连接失败"));
    item->setData(DeviceListRole::ConnState, DeviceConnState::UnConn);
    port->setProperty(kConnStatus, false);
    return false;
}

bool SerialPortAccessManager::checkPort()
{
    if (!m_ports.contains(m_currentPortName))
        return false;
    if (!m_ports.value(m_currentPortName)) {
        showPromptBox(dictText("串口连接失败"));
        return false;
    }
    return true;
}

// out keeps its previous value when the device has no profile or its COM name has no port.
void SerialPortAccessManager::port(const QString& deviceName, ExtendSerialPort*& out) const
{
    EXmlParser::DeviceProfile profile;
    if (!AppContext::instance().getDeviceProfile(deviceName, profile))
        return;
    if (ExtendSerialPort* p = m_ports.value(profile.baseInfo.comPort))
        out = p;
}

void SerialPortAccessManager::closePort(const QString& portName)
{
    ExtendSerialPort* port = m_ports.value(portName);
    if (!port)
        return;
    // The flag is cleared even for a port that is not open, so the next openPort configures it
    // again.
    port->setProperty(kConnStatus, false);
    if (port->isOpen()) {
        port->clearReceiveBuffer();
        port->close();
    }
}

ExtendSerialPort* SerialPortAccessManager::portByName(const QString& portName) const
{
    return m_ports.value(portName);
}
