#pragma once

// The serial link with its two hand-overs to the reply decoder recorded:
// the replies it accepted and the devices it declared lost. They reach the
// decoder too when `forward` is set.

#include "link/modbusasciiortuconn.h"

#include <QElapsedTimer>
#include <QList>
#include <QStringList>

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
