#include "monitor/surveilanceinfomgr.h"

#include "app/appcontext.h"
#include "app/devicepolling.h"
#include "app/lockmap.h"
#include "app/messagebus.h"
#include "app/serialportaccessmanager.h"
#include "link/imodbusconnmode.h"
#include "link/modbusprotocal.h"
#include "link/periodandrealtimetaskmgr.h"
#include "model/devicelistrole.h"
#include "monitor/surveillancelistwgt.h"

#include <QDebug>
#include <QGridLayout>

namespace {

const QString kCardProtocol = QStringLiteral("HTTP");

QString nameOf(const QListWidgetItem* item)
{
    return item->data(DeviceListRole::DeviceName).toString();
}

bool isConnected(const QListWidgetItem* item)
{
    return item->data(DeviceListRole::ConnState).toString() == DeviceConnState::Conn;
}

// The link a device's requests go to: the card link for a card device,
// else the serial link.
IModbusConnMode* linkOf(const QListWidgetItem* item)
{
    const bool card = item->data(DeviceListRole::Protocol).toString() == kCardProtocol;
    return AppContext::instance().getConn(card ? int(ModbusProtocal::ProtocolCard) : int(ModbusProtocal::ProtocolAscii));
}

void dropQueuedRequests(const QListWidgetItem* item)
{
    if (IModbusConnMode* link = linkOf(item)) {
        link->removeDeviceTasks(nameOf(item));
        link->stopReplyTimer();
    }
}

} // namespace

SurveilanceInfoMgr::SurveilanceInfoMgr(QWidget* parent)
    : QWidget(parent)
{
    m_deviceList = new SurveillanceListWgt(this);
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_deviceList, 0, 0);
    connect(m_deviceList, &SurveillanceListWgt::sigItemClicked, this, &SurveilanceInfoMgr::selectDevice);

    m_frmHelper.connectFrameAction(SurveillanceListWgt::kConnectActionId, this,
                                   &SurveilanceInfoMgr::slotConnSurveyDevice);
    m_frmHelper.connectFrameAction(SurveillanceListWgt::kDisconnectActionId, this,
                                   &SurveilanceInfoMgr::slotDisConnSurveyDevice);

    if (CMessageBus* bus = AppContext::instance().messageBus())
        connect(bus, &CMessageBus::sigGetDevItemByName, this, &SurveilanceInfoMgr::slotGetDevItemByName);
    for (int id : {int(ModbusProtocal::ProtocolAscii), int(ModbusProtocal::ProtocolCard)}) {
        if (IModbusConnMode* link = AppContext::instance().getConn(id)) {
            connect(link, &IModbusConnMode::sigStopDevicePollTaskByName, this,
                    &SurveilanceInfoMgr::slotStopDevicePollTaskByName);
            connect(link, &IModbusConnMode::sigSurveyDeviceTimeout, this,
                    &SurveilanceInfoMgr::slotSurveyDeviceTimeout);
        }
    }
}

SurveilanceInfoMgr::~SurveilanceInfoMgr()
{
    // The context must not keep a row of this list as the selected device.
    QListWidgetItem* current = nullptr;
    AppContext::instance().getCurrentItem(current);
    if (current && current->listWidget() == m_deviceList)
        AppContext::instance().clearCurrentItem();
}

QListWidgetItem* SurveilanceInfoMgr::addDevice(EXmlParser::DeviceBaseInfo info)
{
    QListWidgetItem* item = m_deviceList->addDeviceItem(info);
    if (!item)
        return nullptr;
    if (SerialPortAccessManager* registry = AppContext::instance().serialPortMgr())
        registry->addDevice(info);
    setUpsLockState(info.Name, QStringLiteral("1"));
    info.startTime = AppContext::instance().getStartTime();
    AppContext::instance().updateDeviceBaseInfo(info);
    AppContext::instance().setCurrentItem(item);
    return item;
}

QListWidgetItem* SurveilanceInfoMgr::deviceItem(const QString& deviceName) const
{
    return m_deviceList->deviceItem(deviceName);
}

void SurveilanceInfoMgr::stopPolledDevices(QListWidgetItem* keep)
{
    for (int row = 0; row < m_deviceList->count(); ++row) {
        QListWidgetItem* other = m_deviceList->item(row);
        if (other == keep || !other->data(DeviceListRole::Polling).toBool())
            continue;
        if (PeriodAndRealTimeTaskMgr* mgr = m_pollTaskMgrs.value(nameOf(other)))
            mgr->StopPollTimer();
        dropQueuedRequests(other);
        other->setData(DeviceListRole::Polling, false);
    }
}

void SurveilanceInfoMgr::selectDevice(QListWidgetItem* item)
{
    if (!item)
        return;
    QListWidgetItem* previous = nullptr;
    AppContext::instance().getCurrentItem(previous);
    AppContext::instance().setCurrentItem(item);
    if (!previous)
        return;
    const QString name = nameOf(item);
    if (name == m_selectedName)
        return;
    if (isConnected(item)) {
        stopPolledDevices(item);
        item->setData(DeviceListRole::Polling, true);
        if (PeriodAndRealTimeTaskMgr* mgr = m_pollTaskMgrs.value(name))
            mgr->StartPollTimer();
        currentDevicePolling = true;
    } else {
        currentDevicePolling = false;
    }
    m_selectedName = name;
    if (CMessageBus* bus = AppContext::instance().messageBus())
        emit bus->sigSelSurvelilItemChanged(name, true);
}

bool SurveilanceInfoMgr::connectDevice(QListWidgetItem* item)
{
    if (!item)
        return false;
    if (SerialPortAccessManager* registry = AppContext::instance().serialPortMgr())
        registry->checkPort();
    const QString name = nameOf(item);
    const QString protocol = item->data(DeviceListRole::Protocol).toString();
    stopPolledDevices(nullptr);
    qDebug().noquote() << QStringLiteral("deviceProtoal: %1 %2")
                              .arg(protocol, item->data(DeviceListRole::IpAddress).toString());

    bool connected = false;
    if (protocol == QLatin1String("RTU") || protocol == QLatin1String("ASCII"))
        connected = connectSerialDevice(item, name, protocol);
    else if (protocol == kCardProtocol)
        connected = connectCardDevice(item, name);
    // A Modbus TCP device has no link to be reached through.
    item->setData(DeviceListRole::Polling, true);
    return connected;
}

bool SurveilanceInfoMgr::connectSerialDevice(QListWidgetItem* item, const QString& name, const QString& protocol)
{
    SerialPortAccessManager* registry = AppContext::instance().serialPortMgr();
    if (!registry || !registry->openPort(item))
        return false;
    qDebug().noquote() << QStringLiteral("--->DeviceModbusAscOrRtuConn Task DeviceName: %1").arg(name);
    item->setData(DeviceListRole::ConnState, DeviceConnState::Conn);
    PeriodAndRealTimeTaskMgr* mgr = m_pollTaskMgrs.value(name);
    if (!mgr) {
        mgr = new PeriodAndRealTimeTaskMgr(this);
        const int protocolId = protocol == QLatin1String("RTU") ? ModbusProtocal::ProtocolRtu
                                                                 : ModbusProtocal::ProtocolAscii;
        mgr->setSerialDevice(protocolId, item->data(DeviceListRole::Address).toString(),
                             item->data(DeviceListRole::BaudRate).toString(), name);
        m_pollTaskMgrs.insert(name, mgr);
    }
    mgr->StartPollTimer();
    mgr->readSetting301();
    return true;
}

bool SurveilanceInfoMgr::connectCardDevice(QListWidgetItem* item, const QString& name)
{
    item->setData(DeviceListRole::ConnState, DeviceConnState::Conn);
    PeriodAndRealTimeTaskMgr* mgr = m_pollTaskMgrs.value(name);
    if (!mgr) {
        mgr = new PeriodAndRealTimeTaskMgr(this);
        mgr->setSnmpDevice(ModbusProtocal::ProtocolCard, item->data(DeviceListRole::IpAddress).toString(), name);
        m_pollTaskMgrs.insert(name, mgr);
    }
    mgr->StartPollTimer();
    mgr->getSnmpDeviceMgt();
    return true;
}

void SurveilanceInfoMgr::closePortIfUnused(const QString& portName)
{
    for (int row = 0; row < m_deviceList->count(); ++row) {
        const QListWidgetItem* item = m_deviceList->item(row);
        if (item->data(DeviceListRole::ComPort).toString() == portName && isConnected(item))
            return;
    }
    if (SerialPortAccessManager* registry = AppContext::instance().serialPortMgr())
        registry->closePort(portName);
}

void SurveilanceInfoMgr::disconnectDevice(QListWidgetItem* item)
{
    SerialPortAccessManager* registry = AppContext::instance().serialPortMgr();
    if (!item || !registry)
        return;
    const QString name = nameOf(item);
    if (PeriodAndRealTimeTaskMgr* mgr = m_pollTaskMgrs.value(name))
        mgr->StopPollTimer();
    dropQueuedRequests(item);
    registry->checkPort();
    currentDevicePolling = false;
    item->setData(DeviceListRole::ConnState, DeviceConnState::UnConn);
    item->setData(DeviceListRole::Polling, false);
    if (item->data(DeviceListRole::Protocol).toString() != kCardProtocol)
        closePortIfUnused(item->data(DeviceListRole::ComPort).toString());
}

void SurveilanceInfoMgr::slotConnSurveyDevice()
{
    connectDevice(m_deviceList->currentItem());
}

void SurveilanceInfoMgr::slotDisConnSurveyDevice()
{
    disconnectDevice(m_deviceList->currentItem());
}

bool SurveilanceInfoMgr::isDeviceConnected(const QString& deviceName) const
{
    const QListWidgetItem* item = deviceItem(deviceName);
    return item && isConnected(item);
}

void SurveilanceInfoMgr::getDevicePollTaskMgr(const QString& deviceName, PeriodAndRealTimeTaskMgr*& out) const
{
    if (PeriodAndRealTimeTaskMgr* mgr = m_pollTaskMgrs.value(deviceName))
        out = mgr;
}

void SurveilanceInfoMgr::slotSurveyDeviceTimeout(QString deviceName)
{
    QListWidgetItem* current = nullptr;
    if (!AppContext::instance().getCurrentItem(current))
        return;
    if (nameOf(current) == deviceName)
        currentDevicePolling = false;
    QString portName;
    for (int row = 0; row < m_deviceList->count(); ++row) {
        QListWidgetItem* item = m_deviceList->item(row);
        if (nameOf(item) != deviceName)
            continue;
        item->setData(DeviceListRole::ConnState, DeviceConnState::Timeout);
        if (item->data(DeviceListRole::Protocol).toString() != kCardProtocol)
            portName = item->data(DeviceListRole::ComPort).toString();
    }
    slotStopDevicePollTaskByName(deviceName);
    if (!portName.isEmpty())
        closePortIfUnused(portName);
}

void SurveilanceInfoMgr::slotStopDevicePollTaskByName(QString deviceName)
{
    if (PeriodAndRealTimeTaskMgr* mgr = m_pollTaskMgrs.value(deviceName))
        mgr->StopPollTimer();
}

void SurveilanceInfoMgr::slotGetDevItemByName(QString deviceName, QListWidgetItem*& item)
{
    item = deviceItem(deviceName);
}
