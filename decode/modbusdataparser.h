#pragma once

#include "link/modbusprotocal.h"

#include <QObject>
#include <QString>

// The decoder of every Modbus reply the serial link accepts: it routes a
// reply by function code, stores the values in the device's profile and
// announces them on the message bus.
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
};
