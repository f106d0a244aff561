#pragma once

// Helpers of the tests that drive the main window with real links: the
// poll scheduler of a device, whether both links are idle, and a serial
// device put into the device list.

#include "app/appcontext.h"
#include "app/mainexe.h"
#include "app/messagebus.h"
#include "link/modbusasciiortuconn.h"
#include "link/periodandrealtimetaskmgr.h"
#include "link/snmpconn.h"
#include "monitor/overviewwgt.h"
#include "monitor/surveilanceinfomgr.h"

#include <QString>
#include <QTimer>

// The device's poll scheduler, or null when it has none.
inline PeriodAndRealTimeTaskMgr* pollSchedulerOf(const CMainExe& window, const QString& deviceName)
{
    PeriodAndRealTimeTaskMgr* mgr = nullptr;
    window.overview()->getDevicePollTaskMgr(deviceName, mgr);
    return mgr;
}

// The program's serial link.
inline ModbusASCIIOrRTUConn* serialLink()
{
    return AppContext::instance().serialConn();
}

// No request in flight or queued on the serial link or the card link.
inline bool deviceLinksIdle()
{
    ModbusASCIIOrRTUConn* serial = AppContext::instance().serialConn();
    auto* card = static_cast<SNMPConn*>(AppContext::instance().getConn(ModbusProtocal::ProtocolCard));
    return serial->isIdle() && card->state() == SNMPConn::Idle && card->realTimeTaskCount() == 0
        && card->periodicTaskCount() == 0;
}

// Lists a device on the serial line "COM7" (RTU, 9600 baud) at `address`,
// with an empty description of its own; false when the list refuses it.
inline bool listSerialDevice(SurveilanceInfoMgr* list, const QString& name, const QString& address)
{
    EXmlParser::DeviceProfile profile;
    profile.baseInfo.Name = name;
    AppContext::instance().setDeviceProfile(name, profile);
    EXmlParser::DeviceBaseInfo info;
    info.Name = name;
    info.protocol = "RTU";
    info.comPort = "COM7";
    info.address = address;
    info.baudRate = "9600";
    return list->addDevice(info) != nullptr;
}

// The device list's background rounds stopped for good: no tick of the
// polled device and no 4000 ms round adds reads any more, so only the
// requests the test causes reach the lines. False when they were not
// connected.
inline bool stopBackgroundRounds(SurveilanceInfoMgr* list)
{
    const bool ticks = QObject::disconnect(AppContext::instance().messageBus(), &CMessageBus::sigOnceDevDataPoll,
                                           list, nullptr);
    const bool timer = QObject::disconnect(list->roundTimer(), &QTimer::timeout, list, nullptr);
    return ticks && timer;
}
