/*
 * Runs the main window. init docks the overview, builds the status labels and the tray menu, ties
 * each menu frame id to a slot, and ties each message-bus signal to a handler. Pages open through
 * openPage: an optional settings login, then showContentPage, then requestAfterOpening, which asks
 * the device's task manager for the page's first read. Each clock tick refreshes the labels and,
 * through m_relockTable, locks again the devices that were unlocked 541 to 600 ticks earlier. init
 * must run before any slot, since most slots use its labels and actions without checking them.
 */
#include "app/mainexe.h"

#include "app/appcontext.h"
#include "app/fileversion.h"
#include "app/filewords.h"
#include "app/iconcachestyle.h"
#include "app/lockmap.h"
#include "app/messagebus.h"
#include "app/prompt.h"
#include "app/settingsfiles.h"
#include "app/singleinstance.h"
#include "app/startupmarks.h"
#include "app/textdictionary.h"
#include "frame/framelesswgt.h"
#include "model/devicelistrole.h"
#include "model/modelnames.h"
#include "frame/framelesswgtfactory.h"
#include "frame/frmdockwidget.h"
#include "link/modbusasciiortuconn.h"
#include "link/periodandrealtimetaskmgr.h"
#include "monitor/overviewwgt.h"
#include "security/syssettinglogin.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDebug>
#include <QDockWidget>
#include <QJsonObject>
#include <QLabel>
#include <QListWidgetItem>
#include <QMenu>
#include <QProcess>
#include <QTimer>

namespace {

// Shown in the version label while no version is known, and again after each reset.
const char* const kNoVersion = "00.000.000";
// Object id under which the environment holds the dock that receives the overview.
const char* const kOverviewDock = "{C168E476-E504-4526-B963-EAF96161881E}";
// 600 ticks form one cycle of ten slots of 60 each; with the one-second clock, a slot is a minute
// and a cycle is ten minutes.
constexpr int kTicksPerSlot = 60;
constexpr int kLastTick = 599;

// Frame ids of the menu files and the slots they open.
struct ActionBinding {
    const char* id;
    void (CMainExe::*slot)();
};

const ActionBinding kActionBindings[] = {
    {"{789E63E2-224B-43CB-99E3-4D773E3A8027}", &CMainExe::slotShowSurveyWgt},
    {"{23883797-8865-4118-A93B-FAADA175F4C2}", &CMainExe::slotShowFaultSerialInfoWgt},
    {"{B2C3550D-B38D-4AC2-9A2B-7E106B36F670}", &CMainExe::slotShowRateSettingWgt},
    {"{3FBEC373-2FD6-4862-8639-52B1FAA384B2}", &CMainExe::slotShowRemoteControlWgt},
    {"{B2C3550D-B38D-4AC2-9A2B-7E106B36D430}", &CMainExe::slotShowSysSettingWgt},
    {"{6439CE16-A2A6-46B3-BFC6-A54B6F7105CB}", &CMainExe::slotShowBattSettingWgt},
    {"{B2C3550D-B38D-4AC2-9A2B-7F544A36C769}", &CMainExe::slotShowCustomCodeSettingWgt},
    {"{B2C3550D-B65D-4FC2-93DB-9C534G39C927}", &CMainExe::slotShowPwdSettingWgt},
    {"{B2C3550D-B65D-4FC2-93DB-7F544A36C779}", &CMainExe::slotShowDrycontactSettingWgt},
    {"{366A04F6-79B0-45F0-BDE4-4F088F2367F2}", &CMainExe::slotShowCommandContorlWgt},
    {"{FB571149-D4A7-4FA2-80DE-16535CD2680A}", &CMainExe::slotHistoryRecordWgt},
    {"{E25CB10E-993D-4E53-9C8D-FEF2C346BD7A}", &CMainExe::slotShowHelperWgt},
    {"{3CB0DC52-DBCE-4F14-BEB9-CF1064C00A68}", &CMainExe::slotShowAboutWgt},
    {"{6439CE16-A2A6-46B3-BFC6-A54B6F9006FC}", &CMainExe::slotLanguageSetting},
    {"{A8D7330D-3E60-449C-930F-671E3C3AA4D9}", &CMainExe::slotShowSCodeRecordWgt},
    {"{23883797-5665-4118-A93B-FAADA175F7F9}", &CMainExe::slotSoftwareExit},
    {"{544E33AE-7408-454C-BB14-453667738942}", &CMainExe::slotDeviceDisConn},
    {"{7F1C1FA6-0D96-41EE-872A-2AF821051939}", &CMainExe::slotDeviceDelete},
    {"{E25CB10E-993D-4E53-9C8D-FCF2C3469766}", &CMainExe::slotProtocolSwitching},
    {"{D7L8W6W6-W6G7-J7O8-X3C1-R8S2E6Y4K1S2}", &CMainExe::slotHistoryAlarmWgt},
    // The maintenance pages of the serial edition's device menu.
    {"{2C56F157-3946-46A4-8568-29A291CCD8FC}", &CMainExe::slotShowDeviceVertifyWgt},
    {"{A09CEAC5-D368-4785-8DB4-5581D57C99DA}", &CMainExe::slotShowTriggerControlWgt},
    {"{FF69885F-562B-495C-920D-9CF1AFAB585A}", &CMainExe::slotShowFlashSoft},
};

// The device selected in the list, or null when the context gives none.
QListWidgetItem* selectedItem()
{
    QListWidgetItem* item = nullptr;
    AppContext::instance().getCurrentItem(item);
    return item;
}

bool isSelectedDevice(const QString& deviceName)
{
    // False when nothing is selected or when another device is.
    QListWidgetItem* item = selectedItem();
    return item && item->data(DeviceListRole::DeviceName).toString() == deviceName;
}

// The model of a device: its name up to the first "_".
QString modelPart(const QString& deviceName)
{
    return ModelNames::modelOf(deviceName);
}

// A label of fixed width and of height 40, placed at x in the window's top row.
QLabel* fixedLabel(const QString& text, int width, int x, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setMinimumSize(width, 40);
    label->setMaximumSize(width, 40);
    label->move(x, 0);
    return label;
}

} // namespace

CMainExe::CMainExe(QWidget* parent) : QMainWindow(parent)
{
    // Registers itself in AppContext at once; the child widgets come only with init.
    setFixedSize(1172, 680);
    AppContext::instance().setMainWidget(this);
}

CMainExe::~CMainExe()
{
    // The overview is made without a parent in init and is deleted here.
    delete m_overview.data();
    // Cleared only while this window is still the registered one, so a main widget registered
    // since then is kept.
    if (AppContext::instance().mainWidget() == this)
        AppContext::instance().setMainWidget(nullptr);
}

void CMainExe::init()
{
    m_overview = new OverViewWgt;
    QObject* dock = nullptr;
    // When the dock is not found, the overview is not shown and is held only through m_overview.
    if (CEnvironment::instance()->findObject(QString::fromLatin1(kOverviewDock), dock) && dock) {
        if (QDockWidget* overviewDock = CFrmDockWidget::toDockWidget(dock))
            overviewDock->setWidget(m_overview);
    }
    createLabels();
    createTrayIcon();
    m_cardRereadTimer = new QTimer(this);
    // A one-shot: each start gives exactly one slotCardRereadTimeout.
    m_cardRereadTimer->setSingleShot(true);
    // Never early: the card must have applied the edit before it is read.
    m_cardRereadTimer->setTimerType(Qt::PreciseTimer);
    connect(m_cardRereadTimer, &QTimer::timeout, this, &CMainExe::slotCardRereadTimeout);
    bindMenuActions();
    connectBusSignals();

    const QDateTime now = QDateTime::currentDateTime();
    m_timeLabel->setText(now.toString(QStringLiteral("hh:mm:ss")));
    m_dateLabel->setText(now.date().toString(QStringLiteral("yyyy/MM/dd")));
    // The window gets its own one-second timer only when no tick source was set before init;
    // setTickSource stops that timer later.
    if (!m_tickSource) {
        m_clockTimer = new QTimer(this);
        connect(m_clockTimer, &QTimer::timeout, this, &CMainExe::slotTime);
        m_clockTimer->start(1000);
    }
    // Counts a first tick at once, so the relock cycle starts with init.
    slotTime();
}

void CMainExe::createLabels()
{
    m_dateLabel = fixedLabel(QString(), 75, 10, this);
    m_timeLabel = fixedLabel(QString(), 75, 95, this);
    // At start an edition other than the card edition reads as the monitoring edition.
    const QString edition = getConnProtocol() == 2 ? editionName() : dictText("UPS监控版本");
    m_editionLabel = fixedLabel(edition + QStringLiteral(": "), 105, 175, this);
    m_versionLabel = fixedLabel(QString::fromLatin1(kNoVersion), 125, 275, this);
    m_dateLabel->setObjectName(QStringLiteral("m_dateLabel"));
    m_timeLabel->setObjectName(QStringLiteral("m_timeLabel"));
    m_editionLabel->setObjectName(QStringLiteral("m_editionLabel"));
    m_versionLabel->setObjectName(QStringLiteral("m_versionLabel"));
    // Both labels stay hidden until slotShowUpsVer shows them for the selected device.
    m_versionLabel->hide();
    m_editionLabel->hide();
}

QString CMainExe::editionName() const
{
    // Edition 1 names the monitoring edition and edition 2 the SNMP edition. Any other value gives
    // empty text, so after a language change the edition label then reads ":" alone.
    switch (getConnProtocol()) {
    case 1:
        return dictText("UPS监控版本");
    case 2:
        return dictText("SNMP版本");
    default:
        return QString();
    }
}

void CMainExe::createTrayIcon()
{
    m_trayIcon = new QSystemTrayIcon(this);
    const QIcon icon(QStringLiteral(":/eZEV/MainC.png"));
    // The icon is set only when a tray exists; the tooltip and the visibility are set either way.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_trayIcon->setIcon(icon);
        if (icon.availableSizes().isEmpty())
            qDebug().noquote() << QStringLiteral("系统托盘图标不可用");
    } else {
        qDebug().noquote() << QStringLiteral("系统托盘不可用");
    }
    m_trayIcon->setToolTip(QCoreApplication::applicationName());
    m_trayIcon->setVisible(true);

    m_showAction = new QAction(dictText("显示主窗口"), this);
    // Brings the window forward and restores it from minimized or hidden.
    connect(m_showAction, &QAction::triggered, this, [this] {
        activateWindow();
        showNormal();
    });
    m_settingsAction = new QAction(dictText("软件设置"), this);
    connect(m_settingsAction, &QAction::triggered, this, &CMainExe::slotShowSoftwareSettingWgt);
    m_aboutAction = new QAction(dictText("关于"), this);
    connect(m_aboutAction, &QAction::triggered, this, &CMainExe::slotShowAboutWgt);
    m_exitAction = new QAction(dictText("退出"), this);
    connect(m_exitAction, &QAction::triggered, qApp, &QCoreApplication::quit);

    m_trayMenu = new QMenu(this);
    m_trayMenu->setMinimumWidth(150);
    m_trayMenu->addAction(m_showAction);
    m_trayMenu->addAction(m_settingsAction);
    m_trayMenu->addAction(m_aboutAction);
    m_trayMenu->addSeparator();
    m_trayMenu->addAction(m_exitAction);
    m_trayIcon->setContextMenu(m_trayMenu);
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, &CMainExe::slotTrayiconActivated);
}

void CMainExe::bindMenuActions()
{
    for (const ActionBinding& binding : kActionBindings)
        m_frmHelper.connectFrameAction(binding.id, this, binding.slot);
}

void CMainExe::connectBusSignals()
{
    CMessageBus* bus = AppContext::instance().messageBus();
    // Without a bus none of the handlers below is connected, so bus-driven work never runs, such
    // as relocking after an unlock through slotAddUpsUnclock.
    if (!bus)
        return;
    connect(bus, &CMessageBus::sigGetFaultWave, this, &CMainExe::slotGetFaultWaveData);
    connect(bus, &CMessageBus::sigGetFaultMark, this, &CMainExe::slotGetFaultMark);
    connect(bus, &CMessageBus::sigGetFaultDebug, this, &CMainExe::slotGetFaultDebug);
    connect(bus, &CMessageBus::sigClearFaultLine, this, &CMainExe::slotClearFaultLine);
    connect(bus, &CMessageBus::sigHistoryRecordDownload, this, &CMainExe::slotHistoryRecordDownload);
    connect(bus, &CMessageBus::sigScodeRecordDownload, this, &CMainExe::slotScodeRecordDownload);
    connect(bus, &CMessageBus::sigSNMPHistoryRecordDownload, this, &CMainExe::slotSNMPHistoryRecordDownload);
    connect(bus, &CMessageBus::sigSnmpLogSkipPageInfoDownload, this, &CMainExe::slotSnmpLogSkipPageInfoDownload);
    connect(bus, &CMessageBus::sigSNMPDownloadHistoryFiles, this, &CMainExe::slotSNMPDownloadHistoryFiles);
    connect(bus, &CMessageBus::sigSNMPSettingUps, this, &CMainExe::slotSnmpSettingUps);
    connect(bus, &CMessageBus::sigSNMPCurrentAlarmsDownload, this, &CMainExe::slotSNMPCurrentAlarmsDownload);
    connect(bus, &CMessageBus::sigSNMPHistoryAlarmsDownload, this, &CMainExe::slotSNMPHistoryAlarmsDownload);
    connect(bus, &CMessageBus::sigSNMPHistoryAlarmsSkipPageInfoDownload, this,
            &CMainExe::slotSNMPHistoryAlarmSkipPageInfoDownload);
    connect(bus, &CMessageBus::sigSNMPDownloadHistAlarmsFiles, this, &CMainExe::slotSNMPDownloadHistAlarmsFiles);
    connect(bus, &CMessageBus::sigSettingRegInfo, this, &CMainExe::slotSettingRegInfo);
    connect(bus, &CMessageBus::sigChangedSettingData, this, &CMainExe::slotChangedSettingData);
    connect(bus, &CMessageBus::sigSendCommandContorl, this, &CMainExe::slotSendRemoteCommandContorl);
    connect(bus, &CMessageBus::sigSendtriggerControl, this, &CMainExe::slotSendTriggerContorl);
    connect(bus, &CMessageBus::sigSendVertifyInfo, this, &CMainExe::slotSendVertifyInfo);
    connect(bus, &CMessageBus::sigWgtOkBtnEnable, this, &CMainExe::slotWgtOkBtnEnable);
    connect(bus, &CMessageBus::sigWgtCancleBtnEnable, this, &CMainExe::slotWgtCancleBtnEnable);
    connect(bus, &CMessageBus::sigWgtOkBtnDisenable, this, &CMainExe::slotWgtOkBtnDisenable);
    connect(bus, &CMessageBus::sigOnlineModuleDataParser, this, &CMainExe::slotOnlineModuleDataParser);
    connect(bus, &CMessageBus::sigDevVertifyDataParser, this, &CMainExe::slotDevVertifyDataParser);
    connect(bus, &CMessageBus::sigUnlockUpsPwd, this, &CMainExe::slotUpsUnclock);
    connect(bus, &CMessageBus::sigGetUpsDevZEVVer, this, &CMainExe::slotShowUpsVer);
    connect(bus, &CMessageBus::sigUpsUnclockParser, this, &CMainExe::slotUpsUnclockDataParser);
    connect(bus, &CMessageBus::sigAddUpsUnclock, this, &CMainExe::slotAddUpsUnclock);
    connect(bus, &CMessageBus::sigSelSurvelilItemChanged, this, &CMainExe::slotSelSurvelilItemChanged);
    connect(bus, &CMessageBus::sigOverViewUpData, this, &CMainExe::slotCloseSettingsWgt);
}

void CMainExe::setTickSource(QObject* source, const char* tickSignal)
{
    // The window's own timer is stopped and cut off from this window, so the clock is not driven
    // twice.
    if (m_clockTimer) {
        m_clockTimer->stop();
        m_clockTimer->disconnect(this);
    }
    m_tickSource = source;
    // tickSignal must be in the SIGNAL() string form; a null source leaves the clock without
    // ticks.
    if (source)
        connect(source, tickSignal, this, SLOT(slotTime()));
}

void CMainExe::slotTime()
{
    const QDateTime now = QDateTime::currentDateTime();
    if (m_timeLabel)
        m_timeLabel->setText(now.toString(QStringLiteral("hh:mm:ss")));
    if (m_dateLabel)
        m_dateLabel->setText(now.date().toString(QStringLiteral("yyyy/MM/dd")));

    // The counter runs 1 ... 599, 0, 1 ...; a minute slot is served when the
    // counter reaches its start (slot 0 at the wrap), once every 600 ticks.
    int slot = 0;
    if (m_tickCounter >= kLastTick) {
        m_tickCounter = 0;
    } else {
        ++m_tickCounter;
        // Example: 119 becomes 120, and 120 % 60 is 0, so slot 2 is served; 121 would return here.
        if (m_tickCounter % kTicksPerSlot != 0)
            return;
        slot = m_tickCounter / kTicksPerSlot;
    }
    // Each device in the slot is marked locked ("2") and the slot is emptied, so each registration
    // relocks only once.
    const QList<QString> devices = m_relockTable.values(slot);
    for (const QString& device : devices)
        setUpsLockState(device, QStringLiteral("2"));
    m_relockTable.remove(slot);
}

void CMainExe::slotAddUpsUnclock(const QString& deviceName)
{
    // Example: at counter 125 the device goes to slot 2, which is served next when the counter
    // reaches 120 again, 595 ticks later. A registration waits from 541 ticks (counter 59 or 119)
    // to 600 ticks (counter 0 or 60).
    m_relockTable.insert(m_tickCounter / kTicksPerSlot, deviceName);
}

void CMainExe::slotTrayiconActivated(QSystemTrayIcon::ActivationReason reason)
{
    // Only a single click toggles: a shown, unminimized window is minimized, and any other is
    // restored and raised.
    if (reason != QSystemTrayIcon::Trigger)
        return;
    if (isVisible() && !isMinimized()) {
        showMinimized();
        return;
    }
    activateWindow();
    showNormal();
    show();
}

void CMainExe::slotShowUpsVer(const QString& deviceName)
{
    // Replies for any device other than the selected one are ignored.
    if (!isSelectedDevice(deviceName))
        return;
    m_versionLabel->show();
    m_editionLabel->show();
    // Both labels are shown even when no profile is found; the version text changes only when it
    // differs from the one shown.
    EXmlParser::DeviceProfile profile;
    if (AppContext::instance().getDeviceProfile(deviceName, profile) &&
        profile.runInfo.upsVersion != m_shownVersion) {
        m_shownVersion = profile.runInfo.upsVersion;
        m_versionLabel->setText(m_shownVersion);
    }
}

void CMainExe::slotSelSurvelilItemChanged(const QString& deviceName)
{
    QListWidgetItem* item = selectedItem();
    // The change is followed only when it concerns the selected device.
    if (!item || item->data(DeviceListRole::DeviceName).toString() != deviceName)
        return;
    followSelectionOnOtherSettings(item);
    // A connected device shows its version; any other state resets the version label to
    // kNoVersion.
    if (item->data(DeviceListRole::ConnState).toString() == DeviceConnState::Conn) {
        slotShowUpsVer(deviceName);
        return;
    }
    resetShownVersion();
}

void CMainExe::followSelectionOnOtherSettings(QListWidgetItem* item)
{
    // The other-settings page acts on the device it shows: while it is
    // shown, it is filled again for the newly selected device, whose lock
    // registers are read as on opening.
    CFramelessWgt* frame = existingFramelessWgt(PageOtherSettings);
    // Nothing happens when the page was never built or is hidden.
    if (!frame || !frame->isVisible())
        return;
    const QString name = item->data(DeviceListRole::DeviceName).toString();
    const QString state = item->data(DeviceListRole::ConnState).toString();
    QJsonObject device;
    device.insert(QStringLiteral("DeviceName"), name);
    frame->setDeviceJson(device);
    requestAfterOpening(PageOtherSettings, name, state);
}

void CMainExe::resetShownVersion()
{
    // Used whenever the shown device's version stops being known: on disconnect, on delete, and on
    // selecting an unconnected device.
    m_shownVersion = QString::fromLatin1(kNoVersion);
    m_versionLabel->setText(m_shownVersion);
}

void CMainExe::slotDeviceDelete()
{
    // The labels go away only when no device is left selected; the serial link's reply timer stops
    // in either case.
    if (!selectedItem()) {
        m_versionLabel->hide();
        resetShownVersion();
        m_editionLabel->hide();
    }
    if (ModbusASCIIOrRTUConn* link = AppContext::instance().serialConn())
        link->stopReplyTimer();
}

void CMainExe::slotDeviceDisConn()
{
    resetShownVersion();
    // The serial link's reply timer is stopped here as it is on delete.
    if (ModbusASCIIOrRTUConn* link = AppContext::instance().serialConn())
        link->stopReplyTimer();
}

bool CMainExe::event(QEvent* event)
{
    // The event is taken here and not passed on. The edition label loses the space after its colon
    // that createLabels gave it, and the date and time keep their fixed formats.
    if (event->type() == RetranslateEvent::EventType) {
        m_editionLabel->setText(editionName() + QStringLiteral(":"));
        m_showAction->setText(dictText("显示主窗口"));
        m_settingsAction->setText(dictText("软件设置"));
        m_aboutAction->setText(dictText("关于"));
        m_exitAction->setText(dictText("退出"));
        return true;
    }
    return QMainWindow::event(event);
}

void CMainExe::applyStyle()
{
    setWindowTitle(QStringLiteral("ZEV"));
    QApplication::setStyle(new IconCacheStyle(QStringLiteral("windows")));
    // Only a plain file is read (a named pipe would hold the reader).
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/Config/QSS/stylesheet.qss");
    QByteArray bytes;
    QString problem;
    if (FileVersion::read(path, bytes, &problem).state() == FileVersion::Read) {
        // The sheet ends at its first NUL byte: the bytes "a{}\0b" give "a{}".
        const int end = bytes.indexOf('\0');
        if (end >= 0)
            bytes.truncate(end);
        qApp->setStyleSheet(QString::fromLatin1(bytes));
    } else if (!problem.isEmpty()) {
        qWarning().noquote() << QStringLiteral("--->%1 not read (%2)").arg(path, problem);
    }
    startupMark("style and style sheet");
    activateWindow();
    showMaximized();
}

void CMainExe::closeEvent(QCloseEvent* event)
{
    // With the tray option off (0), closing ends the program; any other value keeps it running.
    if (getSystemTrayEn() == 0) {
        QCoreApplication::exit(0);
        QMainWindow::closeEvent(event);
        return;
    }
    event->ignore();
    // With a tray, the window is minimized and hidden, and can be reached again from the tray
    // icon.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        showMinimized();
        hide();
        return;
    }
    // Hidden without a tray the program could not be reached any more.
    qDebug().noquote() << QStringLiteral("系统托盘不可用");
    showMinimized();
}

void CMainExe::slotSoftwareExit()
{
    // Runs through closeEvent, so with the tray option on, the window only goes to the tray.
    close();
}

void CMainExe::slotProtocolSwitching()
{
    // Only editions 1 and 2 are swapped; any other value stores nothing, and the program still
    // restarts below.
    const int edition = getConnProtocol();
    IniFile::Refusal refusal;
    if (edition == 1)
        setConnProtocol(2, &refusal);
    else if (edition == 2)
        setConnProtocol(1, &refusal);
    // A restart would come back in the same edition.
    if (tellRefusedChange(refusal, this))
        return;
    // Listeners of sigqAppquit hear of the end first. quit() only asks the event loop to end, so
    // restartProgram still runs after it.
    if (CMessageBus* bus = AppContext::instance().messageBus())
        emit bus->sigqAppquit();
    QCoreApplication::quit();
    restartProgram();
}

void CMainExe::restartProgram()
{
    // The new instance must find the single-instance lock let go, or it
    // would turn itself away while this one winds down.
    if (SingleInstanceGuard* guard = SingleInstanceGuard::current())
        guard->releaseMarker();
    // Started with no arguments; a failure is only logged, and this instance still ends.
    const QString program = QCoreApplication::applicationFilePath();
    if (!QProcess::startDetached(program, QStringList()))
        qWarning().noquote() << QStringLiteral("---> the program could not be started again: %1").arg(program);
}

// ---- page opening

void CMainExe::showContentPage(int kind, QString& name, QString& state, bool onDevice, bool cancelAllowed)
{
    // The page is built or reused first; pages not tied to a device are just shown.
    CFramelessWgt* frame = createFramelessWgt(kind);
    if (!onDevice) {
        if (frame)
            frame->showWgt();
        return;
    }
    QListWidgetItem* item = selectedItem();
    // With no device selected, the user is asked to create one and name and state stay empty, so
    // requestAfterOpening then reads nothing.
    if (!item) {
        showPromptBox(dictText("创建设备"), this);
        return;
    }
    name = item->data(DeviceListRole::DeviceName).toString();
    state = item->data(DeviceListRole::ConnState).toString();
    if (!frame)
        return;
    QJsonObject device;
    device.insert(QStringLiteral("DeviceName"), name);
    // OK starts disabled until the bus enables it; Cancel needs both a connected device and
    // cancelAllowed.
    frame->setOkBtnEnabled(false);
    frame->setCancelBtnEnabled(state == DeviceConnState::Conn && cancelAllowed);
    frame->setDeviceJson(device);
    frame->showWgt();
}

bool CMainExe::passSettingsLogin()
{
    // The login is asked once per run: after a success every later call passes, while a rejection
    // leaves it to be asked again.
    if (m_settingsLoginDone)
        return true;
    SysSettingLogin login(this, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Any result other than Rejected counts as passed.
    m_settingsLoginDone = login.exec() != QDialog::Rejected;
    return m_settingsLoginDone;
}

void CMainExe::openPage(int kind, bool onDevice, bool cancelAllowed, bool needsLogin)
{
    // The order is login, then the page shown, then the first read, which uses the name and state
    // that showContentPage filled in.
    if (needsLogin && !passSettingsLogin())
        return;
    QString name;
    QString state;
    showContentPage(kind, name, state, onDevice, cancelAllowed);
    requestAfterOpening(kind, name, state);
}

// Decides a page's first read. Example: the system-settings page on a connected device reads
// SettingValues in edition 1, and CardSettingValues in edition 2 unless the model is kSnmpQlc1 or
// kSnmpQlc3; otherwise it reads nothing. Alarm history reads card alarms in any edition once
// connected.
CMainExe::ReadAfterOpening CMainExe::readAfterOpening(int kind, const QString& device, const QString& state,
                                                      int edition)
{
    if (device.isEmpty())
        return ReadAfterOpening::None;
    const bool connected = state == DeviceConnState::Conn;
    const QString model = modelPart(device);
    switch (kind) {
    case PageSystemSettings:
    case PageBatterySettings:
    case PageDryContacts:
    case PageCustomCodes:
    case PageRatedSettings:
        if (!connected)
            return ReadAfterOpening::None;
        if (edition == 1)
            return ReadAfterOpening::SettingValues;
        if (edition == 2 && model != ModelNames::kSnmpQlc1 && model != ModelNames::kSnmpQlc3)
            return ReadAfterOpening::CardSettingValues;
        return ReadAfterOpening::None;
    case PageHistoryRecords:
        return connected && edition == 2 ? ReadAfterOpening::CardHistoryFirstPage : ReadAfterOpening::None;
    case PageAlarmHistory:
        return connected ? ReadAfterOpening::CardAlarmsFirstPage : ReadAfterOpening::None;
    case PageCalibration:
        return connected && model == ModelNames::kZnd ? ReadAfterOpening::SystemConfigValues
                                                                       : ReadAfterOpening::None;
    case PageOtherSettings:
        // The lock values are read only in edition 1, so the lock page of the SNMP edition opens
        // without a read.
        return connected && edition == 1 ? ReadAfterOpening::UpsLockValues : ReadAfterOpening::None;
    case PageTriggerControl:
        return connected && model != ModelNames::kKvc11 && model != ModelNames::kKv11Small
                   ? ReadAfterOpening::TriggerControlValues
                   : ReadAfterOpening::None;
    default:
        return ReadAfterOpening::None;
    }
}

void CMainExe::requestAfterOpening(int kind, const QString& device, const QString& state)
{
    const ReadAfterOpening read = readAfterOpening(kind, device, state, getConnProtocol());
    if (read == ReadAfterOpening::None)
        return;
    // A device without a connected task manager gets no read.
    PeriodAndRealTimeTaskMgr* mgr = connectedPollTaskMgr(device);
    if (!mgr)
        return;
    // A read of the other kind of device (a card read for a serial device)
    // is dropped by the scheduler.
    switch (read) {
    case ReadAfterOpening::SettingValues:
        requestSettingData(device);
        break;
    case ReadAfterOpening::CardSettingValues:
        mgr->getSnmpSettingValues();
        break;
    case ReadAfterOpening::CardHistoryFirstPage:
        mgr->snmpHistoryRecordDownload(QString(), QString());
        break;
    case ReadAfterOpening::CardAlarmsFirstPage:
        mgr->snmpHistoryAlarmsDownload(QString(), QString(),
                                       {QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")});
        break;
    case ReadAfterOpening::SystemConfigValues:
        mgr->getSysConfigValues();
        break;
    case ReadAfterOpening::UpsLockValues:
        mgr->getUpsLockInfo();
        break;
    case ReadAfterOpening::TriggerControlValues:
        mgr->getTriggerControlValues();
        break;
    case ReadAfterOpening::None:
        break;
    }
}

void CMainExe::slotShowSurveyWgt()
{
    // Creating a device needs no selection, no login and no first read.
    openPage(PageCreateDevice, false, false, false);
}

void CMainExe::slotShowFaultSerialInfoWgt()
{
    // Device information allows Cancel and needs no login.
    openPage(PageDeviceInfo, true, true, false);
}

void CMainExe::slotShowSysSettingWgt()
{
    // Settings pages ask for the login and keep Cancel off.
    openPage(PageSystemSettings, true, false, true);
}

void CMainExe::slotShowBattSettingWgt()
{
    openPage(PageBatterySettings, true, false, true);
}

void CMainExe::slotShowDrycontactSettingWgt()
{
    openPage(PageDryContacts, true, false, true);
}

void CMainExe::slotShowCustomCodeSettingWgt()
{
    openPage(PageCustomCodes, true, false, true);
}

void CMainExe::slotShowRateSettingWgt()
{
    openPage(PageRatedSettings, true, false, true);
}

void CMainExe::slotShowRatedSettingWgt()
{
    // The rated values are settings like the others: no way around the login.
    slotShowRateSettingWgt();
}

void CMainExe::slotShowRemoteControlWgt()
{
    // The fault-wave page drives this page's progress and buttons: it is
    // built first when it was not yet.
    if (m_overview)
        m_overview->faultWavePage();
    openPage(PageDebugCommands, true, true, false);
}

void CMainExe::slotShowAboutWgt()
{
    openPage(PageAbout, false, false, false);
}

void CMainExe::slotShowHelperWgt()
{
    openPage(PageUserManual, false, false, false);
}

void CMainExe::slotShowCommandContorlWgt()
{
    openPage(PageRemoteCommands, true, true, false);
}

void CMainExe::slotHistoryRecordWgt()
{
    // History records read their first card page only in edition 2.
    openPage(PageHistoryRecords, true, false, false);
}

void CMainExe::slotHistoryAlarmWgt()
{
    openPage(PageAlarmHistory, true, false, false);
}

void CMainExe::slotShowDeviceVertifyWgt()
{
    openPage(PageCalibration, true, true, false);
}

void CMainExe::slotLanguageSetting()
{
    openPage(PageLanguage, false, false, false);
}

void CMainExe::slotShowPwdSettingWgt()
{
    // The other-settings page needs the login; in edition 1, opening it reads the UPS lock values.
    openPage(PageOtherSettings, true, false, true);
}

void CMainExe::slotShowSoftwareSettingWgt()
{
    openPage(PageSoftwareSettings, false, false, false);
}

void CMainExe::slotShowTriggerControlWgt()
{
    // Trigger control reads its values for every model except kKvc11 and kKv11Small.
    openPage(PageTriggerControl, true, false, false);
}

void CMainExe::slotShowSCodeRecordWgt()
{
    openPage(PageScodeRecords, true, false, false);
}

void CMainExe::slotShowFlashSoft()
{
    // Firmware burning allows Cancel and, with no rule in readAfterOpening, opens without a read.
    openPage(PageFirmwareBurn, true, true, false);
}

// ---- OK and Cancel of the pages, through the bus

void CMainExe::slotWgtOkBtnEnable(const QString& deviceName, FRAMELESSWGTTYPE kind)
{
    // The page is built when needed. OK is enabled only while the message's device is the current
    // one, so a late reply from another device changes nothing.
    CFramelessWgt* frame = createFramelessWgt(static_cast<int>(kind));
    if (frame && AppContext::instance().isCurrentDevice(deviceName))
        frame->setOkBtnEnabled(true);
}

void CMainExe::slotWgtOkBtnDisenable(const QString& deviceName, FRAMELESSWGTTYPE kind)
{
    CFramelessWgt* frame = createFramelessWgt(static_cast<int>(kind));
    if (frame && AppContext::instance().isCurrentDevice(deviceName))
        frame->setOkBtnEnabled(false);
}

void CMainExe::slotWgtCancleBtnEnable(const QString& deviceName, FRAMELESSWGTTYPE kind)
{
    // Cancel has no disabling slot here; in this window only showContentPage turns it off.
    CFramelessWgt* frame = createFramelessWgt(static_cast<int>(kind));
    if (frame && AppContext::instance().isCurrentDevice(deviceName))
        frame->setCancelBtnEnabled(true);
}

// Connected to sigOverViewUpData: the pages are hidden, not destroyed, and all other pages stay as
// they are.
void CMainExe::slotCloseSettingsWgt()
{
    // The pages that show data of the device's former model.
    for (int kind : {PageSystemSettings, PageBatterySettings, PageDryContacts, PageCustomCodes, PageRatedSettings,
                     PageDebugCommands, PageHistoryRecords, PageAlarmHistory}) {
        if (CFramelessWgt* frame = existingFramelessWgt(kind))
            frame->hide();
    }
}
