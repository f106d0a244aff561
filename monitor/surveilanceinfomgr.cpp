/*
 * Keeps the monitoring list dock. Each listed device is a QListWidgetItem, and its roles (name,
 * protocol, connection state, polling flag, alarms, port, address) are the state these methods
 * share with AppContext's current item. Each device has a PeriodAndRealTimeTaskMgr, kept by name
 * in m_pollTaskMgrs, that runs its poll timer. Only selectDevice and connectDevice set the Polling
 * role, each after clearing it on every other row, so at most one row has it. Other connected
 * devices are read in background rounds by m_roundTimer (serial) or CardBackgroundPoller (card).
 * Frame actions connect, disconnect and delete; bus signals create devices, bring alarms and ask
 * for names, endpoints and items; link signals report timeouts.
 */
#include "monitor/surveilanceinfomgr.h"

#include "app/appcontext.h"
#include "app/devicepolling.h"
#include "app/filewords.h"
#include "app/lockmap.h"
#include "app/messagebus.h"
#include "app/prompt.h"
#include "app/serialportaccessmanager.h"
#include "app/settingsfiles.h"
#include "app/textdictionary.h"
#include "decode/modbusdataparser.h"
#include "link/cardbackgroundpoller.h"
#include "link/imodbusconnmode.h"
#include "link/modbusprotocal.h"
#include "link/periodandrealtimetaskmgr.h"
#include "model/devicelistrole.h"
#include "monitor/surveillancelistwgt.h"
#include "widgets/dockcard.h"

#include <QDebug>
#include <QDockWidget>
#include <QGridLayout>
#include <QSet>
#include <QTimer>
#include <QToolButton>

namespace {

// The protocol text of a card device. It chooses the link, skips serial port handling, and selects
// the rows handed to the card poller.
const QString kCardProtocol = QStringLiteral("HTTP");
const char* const kTitle = "监控列表";
const char* const kTitleIcon = ":/eZEV/SurveyList.png";

QString nameOf(const QListWidgetItem* item)
{
    return item->data(DeviceListRole::DeviceName).toString();
}

bool isConnected(const QListWidgetItem* item)
{
    // Only the exact Conn text counts as connected; Timeout and UnConn rows do not.
    return item->data(DeviceListRole::ConnState).toString() == DeviceConnState::Conn;
}

bool isCardDevice(const QListWidgetItem* item)
{
    return item->data(DeviceListRole::Protocol).toString() == kCardProtocol;
}

// The link a device's requests go to: the card link for a card device,
// else the serial link.
IModbusConnMode* linkOf(const QListWidgetItem* item)
{
    // A card device uses the card link. Any other protocol, whether RTU, ASCII or TCP, uses the
    // ProtocolAscii link.
    return AppContext::instance().getConn(isCardDevice(item) ? int(ModbusProtocal::ProtocolCard)
                                                             : int(ModbusProtocal::ProtocolAscii));
}

void dropQueuedRequests(const QListWidgetItem* item)
{
    // Removes every queued task of the device, not only its polls, and stops the link's reply
    // timer. Disconnect and delete use this.
    if (IModbusConnMode* link = linkOf(item)) {
        link->removeDeviceTasks(nameOf(item));
        link->stopReplyTimer();
    }
}

// A device that stops being the polled one: its polls go, a download it
// runs goes on to its end.
void dropQueuedPolls(const QListWidgetItem* item)
{
    if (IModbusConnMode* link = linkOf(item)) {
        link->removeDevicePolls(nameOf(item));
        link->stopReplyTimer();
    }
}

} // namespace

SurveilanceInfoMgr::SurveilanceInfoMgr(QWidget* parent)
    : QWidget(parent)
{
    // The list must exist before initConnections connects its signals. Reconnection starts last,
    // once all connections are in place.
    initDockUi();
    initConnections();
    initModelDetection();
    restartReconnect(getConnProtocol());
}

SurveilanceInfoMgr::~SurveilanceInfoMgr()
{
    // No card job may outlive the rows its round read.
    m_cardPoller->stop();
    // The context must not keep a row of this list as the selected device.
    QListWidgetItem* current = nullptr;
    AppContext::instance().getCurrentItem(current);
    // Cleared only when the context's current item is a row of this list.
    if (current && current->listWidget() == m_deviceList)
        AppContext::instance().clearCurrentItem();
}

void SurveilanceInfoMgr::initDockUi()
{
    setFixedWidth(215);
    m_deviceList = new SurveillanceListWgt(this);
    m_deviceList->setObjectName(QStringLiteral("ExtendListWgt"));

    auto* layout = new QGridLayout(this);
    layout->setSpacing(10);
    layout->setContentsMargins(20, 25, 10, 30);
    setAttribute(Qt::WA_TranslucentBackground);
    addCardShadow(this);

    auto* dock = new QDockWidget(this);
    dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    dock->setAllowedAreas(Qt::NoDockWidgetArea);
    dock->setMinimumSize(200, 100);
    // Kept so event() can set the title text again when the language changes.
    m_titleBtn = makeDockTitleBtn(dock, QString::fromLatin1(kTitleIcon), QString::fromUtf8(kTitle));
    dock->setWidget(m_deviceList);
    layout->addWidget(dock, 0, 0);
}

void SurveilanceInfoMgr::initConnections()
{
    m_frmHelper.connectFrameAction(SurveillanceListWgt::kConnectActionId, this,
                                   &SurveilanceInfoMgr::slotConnSurveyDevice);
    m_frmHelper.connectFrameAction(SurveillanceListWgt::kDisconnectActionId, this,
                                   &SurveilanceInfoMgr::slotDisConnSurveyDevice);
    m_frmHelper.connectFrameAction(SurveillanceListWgt::kShowWarningsActionId, this,
                                   &SurveilanceInfoMgr::slotShowDeviceWarnningInfo);
    m_frmHelper.connectFrameAction(SurveillanceListWgt::kDeleteActionId, this,
                                   &SurveilanceInfoMgr::slotDeleteDevice);

    if (CMessageBus* bus = AppContext::instance().messageBus()) {
        connect(bus, &CMessageBus::sigCreateSurveyDevice, this, &SurveilanceInfoMgr::slotCreateSurveyDevice);
        // Signal-to-signal connections: these signals of the manager are re-emitted by the bus.
        connect(this, &SurveilanceInfoMgr::sigDeviceConnSucc, bus, &CMessageBus::sigDeviceConnSucc);
        connect(this, &SurveilanceInfoMgr::sigWgtOkBtnEnable, bus, &CMessageBus::sigWgtOkBtnEnable);
        connect(bus, &CMessageBus::sigClickCreateDevice, this, &SurveilanceInfoMgr::slotClickCreateDevice);
        connect(this, &SurveilanceInfoMgr::sigFlowChartClearScene, bus, &CMessageBus::sigFlowChartClearScene);
        connect(bus, &CMessageBus::sigAlarmInfo, this, &SurveilanceInfoMgr::slotGetDeviceWarnningInfo);
        connect(bus, &CMessageBus::sigGetUsedAddressInfo, this, &SurveilanceInfoMgr::slotGetUsedAddressInfo);
        connect(bus, &CMessageBus::sigGetDevNameInfo, this, &SurveilanceInfoMgr::slotGetDevNameInfo);
        connect(bus, &CMessageBus::sigGetDevItemByName, this, &SurveilanceInfoMgr::slotGetDevItemByName);
        connect(bus, &CMessageBus::sigqAppquit, this, &SurveilanceInfoMgr::slotqAppquit);
    }
    // Both links report their devices: a card device may be listed in the
    // serial edition too.
    for (int id : {int(ModbusProtocal::ProtocolAscii), int(ModbusProtocal::ProtocolCard)}) {
        if (IModbusConnMode* link = AppContext::instance().getConn(id)) {
            connect(link, &IModbusConnMode::sigStopDevicePollTaskByName, this,
                    &SurveilanceInfoMgr::slotStopDevicePollTaskByName);
            connect(link, &IModbusConnMode::sigSurveyDeviceTimeout, this,
                    &SurveilanceInfoMgr::slotSurveyDeviceTimeout);
        }
    }
    // Clicking a row selects it as the current device (see selectDevice).
    connect(m_deviceList, &SurveillanceListWgt::sigItemClicked, this, &SurveilanceInfoMgr::selectDevice);

    // Background rounds: serial ones after the polled device's ticks, card
    // ones on their own timer in the card edition.
    if (CMessageBus* bus = AppContext::instance().messageBus())
        connect(bus, &CMessageBus::sigOnceDevDataPoll, this, &SurveilanceInfoMgr::slotQueryCurrentDevInfo);
    // Started by startRounds or slotQueryCurrentDevInfo. It stops itself through slotPollDevInfo
    // when no device is connected.
    m_roundTimer = new QTimer(this);
    m_roundTimer->setInterval(BackgroundPollRound::kRoundIntervalMs);
    connect(m_roundTimer, &QTimer::timeout, this, &SurveilanceInfoMgr::slotPollDevInfo);
    m_cardPoller = new CardBackgroundPoller(this);
    connect(m_cardPoller, &CardBackgroundPoller::deviceGivenUp, this, &SurveilanceInfoMgr::slotSurveyDeviceTimeout);
    // Only with getConnProtocol() 2 does the card poller get its device source and start.
    // Otherwise it stays idle but is still stopped on quit and in the destructor.
    if (getConnProtocol() == 2) {
        m_cardPoller->setDeviceSource([this] { return cardDevices(); });
        m_cardPoller->start();
    }
}

bool SurveilanceInfoMgr::event(QEvent* event)
{
    if (event->type() == RetranslateEvent::EventType) {
        m_titleBtn->setText(dictText(kTitle));
        return true;
    }
    return QWidget::event(event);
}

// ---- creating and selecting

QListWidgetItem* SurveilanceInfoMgr::addDevice(const EXmlParser::DeviceBaseInfo& info)
{
    AppContext& context = AppContext::instance();
    EXmlParser::DeviceProfile profile;
    // A device without a stored profile is not listed, and nothing else is recorded for it.
    if (!context.getDeviceProfile(info.Name, profile)) {
        qDebug().noquote() << QStringLiteral("---> %1: no device profile stored, the device is not listed")
                                  .arg(info.Name);
        return nullptr;
    }
    // A listed key: the list tells the operator, nothing of the listed
    // device changes.
    QListWidgetItem* item = m_deviceList->addDeviceItem(info);
    // A null item from addDeviceItem means the key is already listed. The registry, lock state and
    // context then stay untouched.
    if (!item)
        return nullptr;
    if (SerialPortAccessManager* registry = context.serialPortMgr())
        registry->addDevice(info);
    setUpsLockState(info.Name, QStringLiteral("1"));
    // Copied because info is const; the stored record gets the context's start time.
    EXmlParser::DeviceBaseInfo record = info;
    record.startTime = context.getStartTime();
    context.updateDeviceBaseInfo(record);
    // The new row becomes the context's current device.
    context.setCurrentItem(item);
    return item;
}

void SurveilanceInfoMgr::slotCreateSurveyDevice(EXmlParser::DeviceBaseInfo& info)
{
    // The start time is written into the caller's info before adding, so startResWorker gets it
    // too. The worker starts only for a device that was listed.
    info.startTime = AppContext::instance().getStartTime();
    if (addDevice(info))
        startResWorker(info);
}

void SurveilanceInfoMgr::slotClickCreateDevice()
{
    m_deviceList->reselectCurrentItem();
}

QListWidgetItem* SurveilanceInfoMgr::deviceItem(const QString& deviceName) const
{
    return m_deviceList->deviceItem(deviceName);
}

void SurveilanceInfoMgr::stopPolledDevices(QListWidgetItem* keep)
{
    // Clears the polling of every row but keep: its timer stops, its queued polls go and its role
    // is cleared. A null keep stops every polled row.
    for (int row = 0; row < m_deviceList->count(); ++row) {
        QListWidgetItem* other = m_deviceList->item(row);
        if (other == keep || !other->data(DeviceListRole::Polling).toBool())
            continue;
        if (PeriodAndRealTimeTaskMgr* mgr = m_pollTaskMgrs.value(nameOf(other)))
            mgr->StopPollTimer();
        dropQueuedPolls(other);
        other->setData(DeviceListRole::Polling, false);
    }
}

void SurveilanceInfoMgr::selectDevice(QListWidgetItem* item)
{
    if (!item)
        return;
    QListWidgetItem* previous = nullptr;
    AppContext::instance().getCurrentItem(previous);
    // The context follows the click first, whatever happens below.
    AppContext::instance().setCurrentItem(item);
    // When no device was current before, the first selection changes no polling and m_selectedName
    // stays as it is.
    if (!previous)
        return;
    const QString name = nameOf(item);
    // Clicking the device already selected again does nothing.
    if (name == m_selectedName)
        return;
    // A connected device becomes the only polled one and its timer starts. A disconnected one only
    // clears currentDevicePolling, and the previously polled row keeps polling.
    if (isConnected(item)) {
        stopPolledDevices(item);
        item->setData(DeviceListRole::Polling, true);
        if (PeriodAndRealTimeTaskMgr* mgr = m_pollTaskMgrs.value(name))
            mgr->StartPollTimer();
        currentDevicePolling = true;
    } else {
        currentDevicePolling = false;
    }
    // Recorded in both cases, so runRound skips the selected device and a repeated click is
    // ignored.
    m_selectedName = name;
    if (CMessageBus* bus = AppContext::instance().messageBus())
        emit bus->sigSelSurvelilItemChanged(name, true);
}

// ---- connecting

bool SurveilanceInfoMgr::connectDevice(QListWidgetItem* item)
{
    if (!item)
        return false;
    if (SerialPortAccessManager* registry = AppContext::instance().serialPortMgr())
        registry->checkPort();
    qDebug().noquote() << QStringLiteral("deviceProtoal: %1 %2")
                              .arg(item->data(DeviceListRole::Protocol).toString(),
                                   item->data(DeviceListRole::IpAddress).toString());
    // A connect that fails changes nothing of what is polled.
    if (!connectByProtocol(item))
        return false;
    stopPolledDevices(item);
    item->setData(DeviceListRole::Polling, true);
    return true;
}

bool SurveilanceInfoMgr::connectDeviceByName(const QString& deviceName)
{
    QListWidgetItem* item = deviceItem(deviceName);
    // Connects without touching the Polling role or any other row.
    return item && connectByProtocol(item);
}

bool SurveilanceInfoMgr::connectByProtocol(QListWidgetItem* item)
{
    const QString name = nameOf(item);
    const QString protocol = item->data(DeviceListRole::Protocol).toString();
    if (protocol == QLatin1String("RTU") || protocol == QLatin1String("ASCII"))
        return connectSerialDevice(item, name, protocol);
    if (protocol == kCardProtocol)
        return connectCardDevice(item, name);
    if (protocol == QLatin1String("TCP"))
        return connectTcpDevice(item, name);
    // Any other protocol text cannot be connected.
    return false;
}

bool SurveilanceInfoMgr::connectSerialDevice(QListWidgetItem* item, const QString& name, const QString& protocol)
{
    SerialPortAccessManager* registry = AppContext::instance().serialPortMgr();
    // A port that does not open has shown "串口连接失败" and made the row "UNCONN".
    if (!registry || !registry->openPort(item))
        return false;
    qDebug().noquote() << QStringLiteral("--->DeviceModbusAscOrRtuConn Task DeviceName: %1").arg(name);
    // Marked connected only after the port has opened.
    item->setData(DeviceListRole::ConnState, DeviceConnState::Conn);
    PeriodAndRealTimeTaskMgr* mgr = m_pollTaskMgrs.value(name);
    // A scheduler is created once per device name and reused on later connects. Disconnect keeps
    // it, and only deleteDevice drops it.
    if (!mgr) {
        mgr = new PeriodAndRealTimeTaskMgr(this);
        // Any protocol that is not "RTU" here is "ASCII", since connectByProtocol sends only those
        // two.
        const int protocolId = protocol == QLatin1String("RTU") ? ModbusProtocal::ProtocolRtu
                                                                 : ModbusProtocal::ProtocolAscii;
        mgr->setSerialDevice(protocolId, item->data(DeviceListRole::Address).toString(),
                             item->data(DeviceListRole::BaudRate).toString(), name);
        m_pollTaskMgrs.insert(name, mgr);
    }
    mgr->StartPollTimer();
    mgr->readSetting301();
    // The other connected devices are read in rounds from now on, even
    // while no device is polled.
    startRounds();
    return true;
}

bool SurveilanceInfoMgr::connectCardDevice(QListWidgetItem* item, const QString& name)
{
    // A card connect always succeeds. It does not check the card; an unreachable card shows up
    // later as a timeout through slotSurveyDeviceTimeout.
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

bool SurveilanceInfoMgr::connectTcpDevice(QListWidgetItem* item, const QString& name)
{
    Q_UNUSED(item)
    // No link serves Modbus TCP devices: the row keeps its state.
    if (!AppContext::instance().getConn(ModbusProtocal::ProtocolTcp))
        qDebug().noquote() << QStringLiteral("---> %1: no link for Modbus TCP devices").arg(name);
    return false;
}

// ---- disconnecting and deleting

bool SurveilanceInfoMgr::portUsedByOthers(const QString& portName, const QListWidgetItem* except) const
{
    for (int row = 0; row < m_deviceList->count(); ++row) {
        const QListWidgetItem* item = m_deviceList->item(row);
        // Only connected rows hold a port, and a null except leaves no row out.
        if (item != except && item->data(DeviceListRole::ComPort).toString() == portName && isConnected(item))
            return true;
    }
    return false;
}

void SurveilanceInfoMgr::closePortIfUnused(const QString& portName)
{
    // Called after the caller's row has stopped counting as connected, so only other connected
    // rows keep the port open.
    if (portUsedByOthers(portName, nullptr))
        return;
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
    // The ports are checked after this device's queued requests are dropped.
    registry->checkPort();
    // Emptied while the row is still "CONN".
    m_alarms.forget(name);
    // setAlarmRole skips rows that are not connected. Running it before the state becomes UnConn
    // is what writes the emptied alarm list into the row.
    setAlarmRole(name);
    // Cleared whichever device is disconnected, even when another one is the current device.
    currentDevicePolling = false;
    item->setData(DeviceListRole::ConnState, DeviceConnState::UnConn);
    item->setData(DeviceListRole::Polling, false);
    if (!isCardDevice(item))
        closePortIfUnused(item->data(DeviceListRole::ComPort).toString());
}

void SurveilanceInfoMgr::dropScheduler(const QString& deviceName)
{
    // take removes the scheduler from the map, so no later lookup finds it. deleteLater defers its
    // deletion to the event loop.
    PeriodAndRealTimeTaskMgr* mgr = m_pollTaskMgrs.take(deviceName);
    if (!mgr)
        return;
    mgr->StopPollTimer();
    mgr->deleteLater();
}

void SurveilanceInfoMgr::removeDeviceData(const QString& deviceName)
{
    AppContext& context = AppContext::instance();
    context.removeDevice(deviceName);
    removeUpsLockInfo(deviceName);
    m_alarms.forget(deviceName);
    if (ModbusDataParser* decoder = context.modbusDataParser())
        decoder->removeDevice(deviceName);
    // Only the ProtocolAscii link is told to forget the device.
    if (IModbusConnMode* serial = context.getConn(ModbusProtocal::ProtocolAscii))
        serial->forgetDevice(deviceName);
}

void SurveilanceInfoMgr::deleteDevice(QListWidgetItem* item)
{
    AppContext& context = AppContext::instance();
    SerialPortAccessManager* registry = context.serialPortMgr();
    if (!item || !registry)
        return;
    const QString name = nameOf(item);
    dropQueuedRequests(item);
    registry->checkPort();
    dropScheduler(name);
    if (!isCardDevice(item)) {
        const QString portName = item->data(DeviceListRole::ComPort).toString();
        // The row is still connected here, so it is excluded itself; only other connected rows
        // keep the port open.
        if (!portUsedByOthers(portName, item))
            registry->closePort(portName);
    }
    // Tells the create-device page, through the bus, that this name is free again.
    emit sigWgtOkBtnEnable(name, PageCreateDevice);

    // A device the operator deleted does not come back at the next start
    // (where the file cannot be changed he is told, once the list is
    // settled).
    IniFile::Refusal refusal;
    // A refusal to change the file is collected here and shown at the end, once the list is
    // settled.
    removeResGroup(resGroupOf(name), &refusal);
    removeDeviceData(name);
    if (name == m_selectedName)
        m_selectedName.clear();

    // Counted before the row is deleted, since count() drops by one afterwards.
    const bool lastRow = m_deviceList->count() == 1;
    // Nobody may see the row as the selected device while it goes.
    QListWidgetItem* selected = nullptr;
    if (context.getCurrentItem(selected) == item)
        context.clearCurrentItem();
    // Deleting the item removes it from the list widget.
    delete item;

    if (lastRow) {
        emit sigFlowChartClearScene();
        currentDevicePolling = false;
        context.clearCurrentItem();
    } else {
        // The list's current row, or else row 0, becomes the context's current device. Its
        // connection state sets currentDevicePolling.
        QListWidgetItem* current = m_deviceList->currentItem() ? m_deviceList->currentItem() : m_deviceList->item(0);
        context.setCurrentItem(current);
        currentDevicePolling = isConnected(current);
    }
    m_deviceList->selectFirstItem();
    tellRefusedChange(refusal, this);
}

void SurveilanceInfoMgr::slotConnSurveyDevice()
{
    // Acts on the list's current row; a null row makes connectDevice return false.
    connectDevice(m_deviceList->currentItem());
}

void SurveilanceInfoMgr::slotDisConnSurveyDevice()
{
    disconnectDevice(m_deviceList->currentItem());
}

void SurveilanceInfoMgr::slotDeleteDevice()
{
    deleteDevice(m_deviceList->currentItem());
}

bool SurveilanceInfoMgr::isDeviceConnected(const QString& deviceName) const
{
    const QListWidgetItem* item = deviceItem(deviceName);
    return item && isConnected(item);
}

void SurveilanceInfoMgr::getDevicePollTaskMgr(const QString& deviceName, PeriodAndRealTimeTaskMgr*& out) const
{
    // out is left unchanged when no scheduler exists, so the caller must set it to null first.
    if (PeriodAndRealTimeTaskMgr* mgr = m_pollTaskMgrs.value(deviceName))
        out = mgr;
}

// ---- link reports

void SurveilanceInfoMgr::slotSurveyDeviceTimeout(QString deviceName)
{
    QListWidgetItem* current = nullptr;
    // Nothing is marked while no device is current.
    if (!AppContext::instance().getCurrentItem(current))
        return;
    if (nameOf(current) == deviceName)
        currentDevicePolling = false;
    QString portName;
    for (int row = 0; row < m_deviceList->count(); ++row) {
        QListWidgetItem* item = m_deviceList->item(row);
        if (nameOf(item) != deviceName)
            continue;
        // Every row with this name is marked Timeout. Card rows give no port to close.
        item->setData(DeviceListRole::ConnState, DeviceConnState::Timeout);
        if (!isCardDevice(item))
            portName = item->data(DeviceListRole::ComPort).toString();
    }
    slotStopDevicePollTaskByName(deviceName);
    // The timed-out row no longer counts as connected, so the port closes unless another connected
    // row uses it. The scheduler is only stopped, not dropped.
    if (!portName.isEmpty())
        closePortIfUnused(portName);
}

void SurveilanceInfoMgr::slotStopDevicePollTaskByName(QString deviceName)
{
    if (PeriodAndRealTimeTaskMgr* mgr = m_pollTaskMgrs.value(deviceName))
        mgr->StopPollTimer();
}

// ---- alarms

void SurveilanceInfoMgr::slotGetDeviceWarnningInfo(QString deviceName, QStringList alarms, QString kind)
{
    // The row follows the stored alarms after every report taken, also when
    // they did not change: texts reported while the device was not
    // connected reach the row once it is.
    if (m_alarms.apply(deviceName, alarms, kind))
        setAlarmRole(deviceName);
}

void SurveilanceInfoMgr::setAlarmRole(const QString& deviceName)
{
    QListWidgetItem* item = deviceItem(deviceName);
    // A row that is not connected is left alone. Its alarms stay stored and reach it the next time
    // setAlarmRole runs while it is connected.
    if (!item || !isConnected(item))
        return;
    // Every decoded status reply of every connected device reports its
    // alarms; a row that shows none yet (no role) is not rewritten with an
    // empty list, which would repaint the dock and its shadow for nothing.
    const QStringList texts = m_alarms.texts(deviceName);
    if (item->data(DeviceListRole::Alarms).toStringList() != texts)
        item->setData(DeviceListRole::Alarms, texts);
}

void SurveilanceInfoMgr::slotShowDeviceWarnningInfo()
{
    const QListWidgetItem* item = m_deviceList->currentItem();
    if (!item)
        return;
    const QStringList alarms = item->data(DeviceListRole::Alarms).toStringList();
    // A device without alarms shows no prompt.
    if (!alarms.isEmpty())
        showPromptBox(DeviceListRules::alarmListText(alarms), this);
}

// ---- bus queries

void SurveilanceInfoMgr::slotGetUsedAddressInfo(QStringList& endpoints)
{
    // The out-lists are cleared and rebuilt from every row in list order, connected or not.
    endpoints.clear();
    for (int row = 0; row < m_deviceList->count(); ++row)
        endpoints << DeviceListRules::endpointOf(nameOf(m_deviceList->item(row)));
}

void SurveilanceInfoMgr::slotGetDevNameInfo(QStringList& names)
{
    names.clear();
    for (int row = 0; row < m_deviceList->count(); ++row)
        names << nameOf(m_deviceList->item(row));
}

void SurveilanceInfoMgr::slotGetDevItemByName(QString deviceName, QListWidgetItem*& item)
{
    item = deviceItem(deviceName);
}

void SurveilanceInfoMgr::slotqAppquit()
{
    // Stops every timer and poller and the resource worker at quit. The rows and their states are
    // left as they are.
    for (PeriodAndRealTimeTaskMgr* mgr : qAsConst(m_pollTaskMgrs))
        mgr->StopPollTimer();
    m_roundTimer->stop();
    m_cardPoller->stop();
    stopResWorker();
}

// ---- background rounds

void SurveilanceInfoMgr::slotQueryCurrentDevInfo()
{
    // Restarting the timer puts the next round a full interval after this one. A round also runs
    // at once.
    m_roundTimer->start(BackgroundPollRound::kRoundIntervalMs);
    slotPollDevInfo();
}

void SurveilanceInfoMgr::startRounds()
{
    // The card edition polls no serial device.
    if (getConnProtocol() == 1 && !m_roundTimer->isActive())
        m_roundTimer->start(BackgroundPollRound::kRoundIntervalMs);
}

void SurveilanceInfoMgr::slotPollDevInfo()
{
    // When no device is connected the rounds end, until a new serial connect or a poll tick starts
    // them again.
    if (!runRound())
        m_roundTimer->stop();
}

bool SurveilanceInfoMgr::runRound()
{
    QStringList connected;
    QSet<QString> ownTimer; // read by their own poll ticks
    // Gathers the connected rows and, among them, those that have the Polling role.
    for (int row = 0; row < m_deviceList->count(); ++row) {
        const QListWidgetItem* item = m_deviceList->item(row);
        if (!isConnected(item))
            continue;
        connected << nameOf(item);
        if (item->data(DeviceListRole::Polling).toBool())
            ownTimer.insert(nameOf(item));
    }
    if (connected.isEmpty())
        return false;
    // m_pollRound picks this round's names from the connected ones. The selected device and any
    // device read by its own poll ticks are skipped, and so is a device without a scheduler.
    for (const QString& name : m_pollRound.take(connected)) {
        if (name == m_selectedName || ownTimer.contains(name))
            continue;
        if (PeriodAndRealTimeTaskMgr* mgr = m_pollTaskMgrs.value(name))
            mgr->pollDeviceInfo();
    }
    return true;
}

QList<CardPollDevice> SurveilanceInfoMgr::cardDevices() const
{
    QList<CardPollDevice> devices;
    for (int row = 0; row < m_deviceList->count(); ++row) {
        const QListWidgetItem* item = m_deviceList->item(row);
        if (!isCardDevice(item))
            continue;
        // Built afresh at every call, so the card poller sees each row's current IP, connection
        // state text and Polling flag.
        devices << CardPollDevice{nameOf(item), item->data(DeviceListRole::IpAddress).toString(),
                                  item->data(DeviceListRole::ConnState).toString(),
                                  item->data(DeviceListRole::Polling).toBool()};
    }
    return devices;
}
