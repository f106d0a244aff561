#pragma once

// The serial link with its two hand-overs to the reply decoder recorded:
// the replies it accepted and the devices it declared lost. They reach the
// decoder too when `forward` is set. Beside it, an RTU device on a port of
// the registry, as the device list makes one.

#include "app/appcontext.h"
#include "app/serialportaccessmanager.h"
#include "link/imodbustaskmgr.h"
#include "link/modbusasciiortuconn.h"

#include <QElapsedTimer>
#include <QList>
#include <QListWidgetItem>
#include <QStringList>

#include <memory>

// A serial device of the tests: its list item and its request builder.
struct SerialTestDevice {
    QString name;
    QString com;
    QString address;
    QString baud;
    std::unique_ptr<QListWidgetItem> item;
    std::unique_ptr<IModbusTaskMgr> builder;
    int slave() const { return address.toInt(); }
};

// Stores the device's profile (RTU, a 12 x 800 rectifier wave), registers
// it with the port registry and gives it a list item (roles 200-205, the
// connection state `state`) and a request builder on its port.
inline void addSerialTestDevice(SerialPortAccessManager& registry, SerialTestDevice& device, const QString& name,
                                const QString& com, const QString& address, const QString& baud,
                                const QString& state)
{
    device.name = name;
    device.com = com;
    device.address = address;
    device.baud = baud;
    EXmlParser::DeviceProfile profile;
    profile.baseInfo.Name = name;
    profile.baseInfo.protocol = QStringLiteral("RTU");
    profile.baseInfo.comPort = com;
    profile.baseInfo.address = address;
    profile.baseInfo.baudRate = baud;
    profile.rectifyWave.WaveNums = 12;
    profile.rectifyWave.ByteNumPerWave = 800;
    AppContext::instance().setDeviceProfile(name, profile);
    registry.addDevice(profile.baseInfo);

    device.item = std::make_unique<QListWidgetItem>();
    device.item->setData(200, name);
    device.item->setData(201, baud);
    device.item->setData(202, QStringLiteral("RTU"));
    device.item->setData(203, com);
    device.item->setData(204, address);
    device.item->setData(205, state);
    device.builder = std::make_unique<IModbusTaskMgr>();
    device.builder->setProtocolId(ModbusProtocal::ProtocolRtu);
    device.builder->setDeviceName(name);
    device.builder->setSlaveAddress(address);
    device.builder->setBaudRate(baud);
    device.builder->setSerialPort(registry.portByName(com));
}

class ObservedLink : public ModbusASCIIOrRTUConn
{
public:
    QList<ModbusProtocal::ModbTaskStruct> replies;
    QList<double> replyMs; // when each reply was handed over, on `clock`
    const QElapsedTimer* clock = nullptr;
    QStringList lost;
    bool forward = false;

protected:
    void handOverReply(ModbusProtocal::ModbTaskStruct& reply) override
    {
        replies << reply;
        replyMs << (clock ? clock->nsecsElapsed() / 1e6 : 0.0);
        if (forward)
            ModbusASCIIOrRTUConn::handOverReply(reply);
    }
    void publishDeviceLost(const QString& deviceName) override
    {
        lost << deviceName;
        if (forward)
            ModbusASCIIOrRTUConn::publishDeviceLost(deviceName);
    }
};
