#include "monitor/surveilanceinfomgr.h"

#include "app/appcontext.h"
#include "app/devicepolling.h"
#include "app/lockmap.h"
#include "app/messagebus.h"
#include "app/serialportaccessmanager.h"
#include "link/imodbusconnmode.h"
#include "link/modbusprotocal.h"
#include "link/periodandrealtimetaskmgr.h"

#include <QDebug>
#include <QGridLayout>
#include <QListWidget>

namespace {

const char* const kConnectAction = "{CEFE873C-060F-4D01-A7B9-D57D2362AB2A}";
const char* const kDisconnectAction = "{544E33AE-7408-454C-BB14-453667738942}";

const QString kConn = QStringLiteral("CONN");
const QString kCardProtocol = QStringLiteral("HTTP");

QString nameOf(const QListWidgetItem* item)
{
    return item->data(SurveilanceInfoMgr::RoleDeviceName).toString();
}

bool isConnected(const QListWidgetItem* item)
{
    return item->data(SurveilanceInfoMgr::RoleConnState).toString() == kConn;
}

// The link a device's requests go to: the card link for a card device,
// else the serial link.
IModbusConnMode* linkOf(const QListWidgetItem* item)
{
    const bool card = item->data(SurveilanceInfoMgr::RoleProtocol).toString() == kCardProtocol;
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
    m_deviceList = new QListWidget(this);
    m_deviceList->setObjectName(QStringLiteral("ExtendListWgt"));
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_deviceList, 0, 0);
    connect(m_deviceList, &QListWidget::itemClicked, this, &SurveilanceInfoMgr::selectDevice);

    m_frmHelper.connectFrameAction(kConnectAction, this, &SurveilanceInfoMgr::slotConnSurveyDevice);
    m_frmHelper.connectFrameAction(kDisconnectAction, this, &SurveilanceInfoMgr::slotDisConnSurveyDevice);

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
    if (deviceItem(info.Name)) {
        qDebug().noquote() << QStringLiteral("---> %1 is listed already").arg(info.Name);
        return nullptr;
    }
    if (SerialPortAccessManager* registry = AppContext::instance().serialPortMgr())
        registry->addDevice(info);

    auto* item = new QListWidgetItem(m_deviceList);
    item->setText(info.nickname.isEmpty() ? info.Name.section(QLatin1Char('_'), 0, 0) : info.nickname);
    item->setData(RoleModel, info.Name.section(QLatin1Char('_'), 0, 0));
    item->setData(RoleDeviceName, info.Name);
    item->setData(RoleBaudRate, info.baudRate);
    item->setData(RoleProtocol, info.protocol);
    item->setData(RoleComPort, info.comPort);
    item->setData(RoleAddress, info.address);
    item->setData(RoleConnState, QStringLiteral("CREATE"));
    item->setData(RoleTcpPort, info.port);
    item->setData(RoleIpAddress, info.ip);
    item->setData(RolePolling, false);
    m_deviceList->setCurrentItem(item);

    setUpsLockState(info.Name, QStringLiteral("1"));
    info.startTime = AppContext::instance().getStartTime();
    AppContext::instance().updateDeviceBaseInfo(info);
    AppContext::instance().setCurrentItem(item);
    return item;
}

QListWidgetItem* SurveilanceInfoMgr::deviceItem(const QString& deviceName) const
{
    for (int row = 0; row < m_deviceList->count(); ++row) {
        QListWidgetItem* item = m_deviceList->item(row);
        if (nameOf(item) == deviceName)
            return item;
    }
    return nullptr;
}

void SurveilanceInfoMgr::stopPolledDevices(QListWidgetItem* keep)
{
    for (int row = 0; row < m_deviceList->count(); ++row) {
        QListWidgetItem* other = m_deviceList->item(row);
        if (other == keep || !other->data(RolePolling).toBool())
            continue;
        if (PeriodAndRealTimeTaskMgr* mgr = m_pollTaskMgrs.value(nameOf(other)))
            mgr->StopPollTimer();
        dropQueuedRequests(other);
        other->setData(RolePolling, false);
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
        item->setData(RolePolling, true);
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
    const QString protocol = item->data(RoleProtocol).toString();
    stopPolledDevices(nullptr);
    qDebug().noquote() << QStringLiteral("deviceProtoal: %1 %2").arg(protocol, item->data(RoleIpAddress).toString());

    bool connected = false;
    if (protocol == QLatin1String("RTU") || protocol == QLatin1String("ASCII"))
        connected = connectSerialDevice(item, name, protocol);
    else if (protocol == kCardProtocol)
        connected = connectCardDevice(item, name);
    // A Modbus TCP device has no link to be reached through.
    item->setData(RolePolling, true);
    return connected;
}

bool SurveilanceInfoMgr::connectSerialDevice(QListWidgetItem* item, const QString& name, const QString& protocol)
{
    SerialPortAccessManager* registry = AppContext::instance().serialPortMgr();
    if (!registry || !registry->openPort(item))
        return false;
    qDebug().noquote() << QStringLiteral("--->DeviceModbusAscOrRtuConn Task DeviceName: %1").arg(name);
    item->setData(RoleConnState, kConn);
    PeriodAndRealTimeTaskMgr* mgr = m_pollTaskMgrs.value(name);
    if (!mgr) {
        mgr = new PeriodAndRealTimeTaskMgr(this);
        const int protocolId = protocol == QLatin1String("RTU") ? ModbusProtocal::ProtocolRtu
                                                                 : ModbusProtocal::ProtocolAscii;
        mgr->setSerialDevice(protocolId, item->data(RoleAddress).toString(), item->data(RoleBaudRate).toString(),
                             name);
        m_pollTaskMgrs.insert(name, mgr);
    }
    mgr->StartPollTimer();
    mgr->readSetting301();
    return true;
}

bool SurveilanceInfoMgr::connectCardDevice(QListWidgetItem* item, const QString& name)
{
    item->setData(RoleConnState, kConn);
    PeriodAndRealTimeTaskMgr* mgr = m_pollTaskMgrs.value(name);
    if (!mgr) {
        mgr = new PeriodAndRealTimeTaskMgr(this);
        mgr->setSnmpDevice(ModbusProtocal::ProtocolCard, item->data(RoleIpAddress).toString(), name);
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
        if (item->data(RoleComPort).toString() == portName && isConnected(item))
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
    item->setData(RoleConnState, QStringLiteral("UNCONN"));
    item->setData(RolePolling, false);
    if (item->data(RoleProtocol).toString() != kCardProtocol)
        closePortIfUnused(item->data(RoleComPort).toString());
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
        item->setData(RoleConnState, QStringLiteral("TIMEOUT"));
        if (item->data(RoleProtocol).toString() != kCardProtocol)
            portName = item->data(RoleComPort).toString();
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
