/*
 * A single process-wide context, created on the first instance() call, constructs the shared
 * services. init loads descriptions and device configs into the map, then reads the poll
 * intervals, and shutdown deletes the services. Map reads take the shared lock and copy profiles
 * out. Writes take the exclusive lock, mostly through modify, which does nothing for an unknown
 * name. The selected item and remembered widgets are plain pointers read and written without any
 * lock.
 */
#include "app/appcontext.h"

#include "app/inifile.h"
#include "app/messagebus.h"
#include "app/serialportaccessmanager.h"
#include "decode/modbusdataparser.h"
#include "decode/snmpdataparser.h"
#include "link/modbusasciiortuconn.h"
#include "link/snmpconn.h"
#include "model/deviceinfomgr.h"
#include "model/devicelistrole.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QListWidgetItem>
#include <QScreen>
#include <QWidget>

#include <mutex>

using namespace EXmlParser;

namespace {
// Milliseconds used for any interval key in general.ini that is missing or not positive.
constexpr int kDefaultPollInterval = 1000;
} // namespace

AppContext& AppContext::instance()
{
    // A function-local static is built once, with thread-safe initialisation, and destroyed at
    // exit. Its destructor runs shutdown again, which then deletes only null pointers.
    static AppContext context;
    return context;
}

// The start time is text in "yyyy-MM-dd hh:mm:ss" form, taken when the first instance() call
// constructs the context.
AppContext::AppContext()
    : m_startTime(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")))
{
    // Every service is allocated here and owned by the context until shutdown deletes it.
    m_messageBus = new CMessageBus;
    m_modbusDataParser = new ModbusDataParser;
    m_snmpDataParser = new SnmpDataParser;
    m_serialPortMgr = new SerialPortAccessManager;
    m_serialConn = new ModbusASCIIOrRTUConn;
    m_snmpConn = new SNMPConn;
    m_deviceInfoMgr = new DeviceInfoMgr;
}

AppContext::~AppContext()
{
    shutdown();
}

void AppContext::shutdown()
{
    // The order matters: the bus first, so nothing is announced while the
    // other services go.
    delete m_messageBus;
    // Nulling after each delete makes a second shutdown harmless and makes the accessors return
    // null afterwards. Callers that keep using a service must check for that.
    m_messageBus = nullptr;
    delete m_serialPortMgr;
    m_serialPortMgr = nullptr;
    delete m_serialConn;
    m_serialConn = nullptr;
    delete m_snmpConn;
    m_snmpConn = nullptr;
    delete m_modbusDataParser;
    m_modbusDataParser = nullptr;
    delete m_snmpDataParser;
    m_snmpDataParser = nullptr;
    delete m_deviceInfoMgr;
    m_deviceInfoMgr = nullptr;
    // The map is cleared under the write lock, so a reader on another thread sees it either whole
    // or empty.
    std::unique_lock<std::shared_mutex> lock(m_mapLock);
    m_deviceMap.clear();
}

bool AppContext::init()
{
    // False once shutdown has run, because the loader is then null.
    if (!m_deviceInfoMgr)
        return false;
    if (!m_deviceInfoMgr->loadLogDescriptions())
        return false;
    {
        // Start-up, before any other thread exists; the lock costs nothing.
        std::unique_lock<std::shared_mutex> lock(m_mapLock);
        // Configs load straight into the map. On failure, general.ini is never read and both
        // intervals keep their 1000 ms defaults.
        if (!m_deviceInfoMgr->loadDeviceConfigs(m_deviceMap))
            return false;
    }
    readGeneralIni();
    return true;
}

void AppContext::readGeneralIni()
{
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/Config/general.ini");
    const IniFile::Reading reading = IniFile::readLogged(path);
    // toInt gives 0 for a missing or non-numeric value. So "CONF/status=abc", like "-5", logs a
    // line and becomes 1000.
    auto readInterval = [&](const QString& key) {
        int value = reading.values.value(QStringLiteral("CONF/") + key).toInt();
        if (value <= 0) {
            qDebug().noquote() << QStringLiteral("---> %1 has no positive CONF/%2, the poll interval is %3 ms")
                                      .arg(path, key)
                                      .arg(kDefaultPollInterval);
            value = kDefaultPollInterval;
        }
        return value;
    };
    // The "status" key feeds the card interval and "other" the serial one, which is the order
    // pollIntervals returns them in.
    m_cardInterval = readInterval(QStringLiteral("status"));
    m_serialInterval = readInterval(QStringLiteral("other"));
}

QString AppContext::getStartTime() const
{
    return m_startTime;
}

QPair<int, int> AppContext::pollIntervals() const
{
    return qMakePair(m_cardInterval, m_serialInterval);
}

void AppContext::setMainWidget(QWidget* widget)
{
    m_mainWidget = widget;
}

QWidget* AppContext::mainWidget() const
{
    return m_mainWidget;
}

void AppContext::setOverviewStack(QStackedWidget* stack)
{
    m_overviewStack = stack;
}

QStackedWidget* AppContext::getOverviewStack() const
{
    return m_overviewStack;
}

void AppContext::setCurrentItem(QListWidgetItem* item)
{
    m_currentItem = item;
}

void AppContext::clearCurrentItem()
{
    m_currentItem = nullptr;
}

// The item is given both through the out-parameter and as the return value; both are null when
// nothing is selected.
QListWidgetItem* AppContext::getCurrentItem(QListWidgetItem*& out) const
{
    out = m_currentItem;
    return m_currentItem;
}

QString AppContext::currentDeviceName() const
{
    // The name comes from the item's DeviceName role; it is empty when no item is selected.
    return m_currentItem ? m_currentItem->data(DeviceListRole::DeviceName).toString() : QString();
}

bool AppContext::isCurrentDevice(const QString& name) const
{
    return m_currentItem && m_currentItem->data(DeviceListRole::DeviceName).toString() == name;
}

CMessageBus* AppContext::messageBus() const
{
    return m_messageBus;
}

ModbusDataParser* AppContext::modbusDataParser() const
{
    return m_modbusDataParser;
}

SnmpDataParser* AppContext::snmpDataParser() const
{
    return m_snmpDataParser;
}

DeviceInfoMgr* AppContext::deviceInfoMgr() const
{
    return m_deviceInfoMgr;
}

SerialPortAccessManager* AppContext::serialPortMgr() const
{
    return m_serialPortMgr;
}

ModbusASCIIOrRTUConn* AppContext::serialConn() const
{
    return m_serialConn;
}

// Ids 0 and 1 share the serial Modbus link and 3 uses the SNMP link. Any other id, 2 included,
// yields null, so callers must check the result.
IModbusConnMode* AppContext::getConn(const int& protocolId) const
{
    switch (protocolId) {
    case 0:
    case 1:
        return m_serialConn;
    case 3:
        return m_snmpConn;
    default:
        return nullptr;
    }
}

void AppContext::screenAvailableGeometry(QRect& out) const
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* screen = QGuiApplication::primaryScreen();
    // The main widget's screen is used only with two or more screens; otherwise the primary one is
    // used. With no screen at all, out is left untouched.
    if (screens.size() >= 2 && m_mainWidget && m_mainWidget->screen())
        screen = m_mainWidget->screen();
    if (screen)
        out = screen->availableGeometry();
}

// ---- device map

template <typename Change> void AppContext::modify(const QString& name, Change change)
{
    // The exclusive lock is held while change runs. Because std::shared_mutex is not recursive,
    // change must not call any context method that takes m_mapLock.
    std::unique_lock<std::shared_mutex> lock(m_mapLock);
    auto it = m_deviceMap.find(name);
    if (it != m_deviceMap.end())
        change(it.value());
}

bool AppContext::getDeviceProfile(const QString& name, DeviceProfile& out) const
{
    std::shared_lock<std::shared_mutex> lock(m_mapLock);
    auto it = m_deviceMap.constFind(name);
    if (it == m_deviceMap.constEnd())
        return false;
    // The whole profile is copied under the shared lock. Later writes to the map do not reach the
    // caller's copy.
    out = it.value();
    return true;
}

bool AppContext::getCurrentDeviceProfile(DeviceProfile& out) const
{
    // Without this check, the empty name from currentDeviceName would be looked up as an ordinary
    // key.
    if (!m_currentItem)
        return false;
    return getDeviceProfile(currentDeviceName(), out);
}

void AppContext::getDeviceMap(DeviceMap& out) const
{
    std::shared_lock<std::shared_mutex> lock(m_mapLock);
    // The map is copied under the shared lock; QMap shares the data implicitly until either side
    // writes.
    out = m_deviceMap;
}

DeviceMap AppContext::getDeviceMap() const
{
    DeviceMap map;
    getDeviceMap(map);
    return map;
}

void AppContext::setDeviceProfile(const QString& name, const DeviceProfile& profile)
{
    std::unique_lock<std::shared_mutex> lock(m_mapLock);
    // insert replaces any profile already stored under the same name.
    m_deviceMap.insert(name, profile);
}

void AppContext::removeDevice(const QString& name)
{
    std::unique_lock<std::shared_mutex> lock(m_mapLock);
    m_deviceMap.remove(name);
}

void AppContext::updateDeviceBaseInfo(const DeviceBaseInfo& info)
{
    // Only these base fields are assigned. Any other baseInfo member, such as what
    // setFaultDebugInfo writes, keeps its stored value.
    modify(info.Name, [&info](DeviceProfile& p) {
        DeviceBaseInfo& b = p.baseInfo;
        b.Name = info.Name;
        b.baudRate = info.baudRate;
        b.protocol = info.protocol;
        b.comPort = info.comPort;
        b.address = info.address;
        b.ip = info.ip;
        b.nickname = info.nickname;
        b.serialNumber = info.serialNumber;
        b.snmpProtocol = info.snmpProtocol;
        b.startTime = info.startTime;
    });
}

void AppContext::loadDeviceDescription(const QString& name, const QString& kind)
{
    DeviceInfoMgr* loader = m_deviceInfoMgr;
    if (!loader)
        return;
    // Decipher and parse on a copy, outside the lock; store under it.
    DeviceProfile copy;
    // An unknown name returns quietly, and so does a kind whose description is already loaded.
    if (!getDeviceProfile(name, copy))
        return;
    if (DeviceInfoMgr::isLoaded(kind, copy))
        return;
    // Entries of <description dir>/<kind> are tried in case-insensitive name order. The first file
    // that loadDescriptionFile accepts ends the loop.
    const QDir folder(loader->getDeviceInfoDir() + QLatin1Char('/') + kind);
    const QFileInfoList entries = folder.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System,
                                                       QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& entry : entries) {
        const QString path = folder.path() + QLatin1Char('/') + entry.fileName();
        if (loader->loadDescriptionFile(kind, path, entry, copy))
            break;
    }
    // Nothing is stored when no file produced a description.
    if (!DeviceInfoMgr::isLoaded(kind, copy))
        return;
    modify(name, [&kind, &copy](DeviceProfile& stored) {
        // This is checked again under the write lock, because another thread may have stored the
        // description since the copy was taken; that earlier one is kept. The stored profile is
        // handed to copyDescription rather than being replaced by the copy.
        if (!DeviceInfoMgr::isLoaded(kind, stored))
            DeviceInfoMgr::copyDescription(kind, copy, stored);
    });
}

void AppContext::setDeviceRunInfo(const DeviceRunInfo& info)
{
    // Keyed by info.deviceName, the whole run info is replaced. That includes the four text lists
    // the next setters write one at a time.
    modify(info.deviceName, [&info](DeviceProfile& p) { p.runInfo = info; });
}

void AppContext::setDeviceVisualList(const QString& name, const QStringList& texts)
{
    modify(name, [&texts](DeviceProfile& p) { p.runInfo.liveTexts = texts; });
}

void AppContext::setDeviceVisualList2(const QString& name, const QStringList& texts)
{
    modify(name, [&texts](DeviceProfile& p) { p.runInfo.liveTexts2 = texts; });
}

void AppContext::setDeviceFlowList(const QString& name, const QStringList& texts)
{
    modify(name, [&texts](DeviceProfile& p) { p.runInfo.flowStates = texts; });
}

void AppContext::setDeviceMainStatusList(const QString& name, const QStringList& texts)
{
    modify(name, [&texts](DeviceProfile& p) { p.runInfo.mainStatusTexts = texts; });
}

void AppContext::setDeviceFlowState(const QString& name, const DeviceLiveState& state)
{
    modify(name, [&state](DeviceProfile& p) {
        DeviceLiveState& s = p.liveState;
        // Only these five values change and the main-status fields are left alone, so this and
        // setDeviceMainStatus can be called in either order.
        s.liveValue1 = state.liveValue1;
        s.liveValue25 = state.liveValue25;
        s.liveValue64 = state.liveValue64;
        s.liveValue65 = state.liveValue65;
        s.setting327 = state.setting327;
    });
}

void AppContext::setDeviceMainStatus(const QString& name, const DeviceLiveState& state)
{
    modify(name, [&state](DeviceProfile& p) {
        DeviceLiveState& s = p.liveState;
        // Only the main-status fields and the card status change; the flow values and settingFlag
        // keep their stored values.
        s.mainStatus81 = state.mainStatus81;
        s.mainStatus82 = state.mainStatus82;
        s.mainStatus84 = state.mainStatus84;
        s.mainStatus90 = state.mainStatus90;
        s.mainStatus91 = state.mainStatus91;
        s.mainStatus109 = state.mainStatus109;
        s.mainStatus117 = state.mainStatus117;
        s.cardStatus10056 = state.cardStatus10056;
    });
}

void AppContext::setSettingFlag(const QString& name, bool flag)
{
    modify(name, [flag](DeviceProfile& p) { p.liveState.settingFlag = flag; });
}

void AppContext::setDeviceStatusWords(const DeviceStatusTable& table, int word81, int word119, int word120)
{
    // The captured parameters are used only during this call, since modify runs the lambda before
    // returning. The unit status and module lists are untouched.
    modify(table.deviceName, [&](DeviceProfile& p) {
        p.statusTable.statusWord81 = word81;
        p.statusTable.statusWord119 = word119;
        p.statusTable.statusWord120 = word120;
        p.statusTable.status = table.status;
    });
}

void AppContext::setDeviceUnitStatus(const DeviceStatusTable& table, const QStringList& presentUnits)
{
    modify(table.deviceName, [&](DeviceProfile& p) {
        p.statusTable.presentUnits = presentUnits;
        p.statusTable.unitStatus = table.unitStatus;
    });
}

void AppContext::setDeviceModuleList(const QString& name, const QStringList& registers)
{
    modify(name, [&registers](DeviceProfile& p) { p.statusTable.moduleRegs2000 = registers; });
}

void AppContext::setDeviceModuleList2(const QString& name, const QStringList& registers)
{
    modify(name, [&registers](DeviceProfile& p) { p.statusTable.moduleRegs2073 = registers; });
}

void AppContext::clearDeviceAlarmState(const QString& name)
{
    modify(name, [](DeviceProfile& p) {
        // Each status value becomes 100, and each unit goes offline with its bits zeroed. The
        // status and unit lists keep their length; only presentUnits is emptied.
        for (StatusInfo& s : p.statusTable.status)
            s.value = 100;
        p.statusTable.presentUnits.clear();
        for (UnitStatus& unit : p.statusTable.unitStatus) {
            unit.online = false;
            unit.thirdWordSet = false;
            for (UnitStatusBit& bit : unit.bits)
                bit.value = 0;
        }
    });
}

void AppContext::setDeviceSettingTable(const QString& name, const DeviceSettingTable& table)
{
    // The whole table is replaced, including the trigger and warning lists that the next two
    // setters replace separately.
    modify(name, [&table](DeviceProfile& p) { p.settingTable = table; });
}

void AppContext::setDeviceTriggerList(const QString& name, const QList<RegisterValueInfo>& list)
{
    modify(name, [&list](DeviceProfile& p) { p.settingTable.triggerControls = list; });
}

void AppContext::setWarningCodeList(const QString& name, const QList<CodeBitInfo>& list)
{
    modify(name, [&list](DeviceProfile& p) { p.settingTable.warningCodes = list; });
}

void AppContext::setVertifyModuleId(const QString& name, int moduleId)
{
    modify(name, [moduleId](DeviceProfile& p) { p.vertifyTable.moduleId = moduleId; });
}

void AppContext::setEquipmentVertifyGroup(const QString& name, const VertifyGroup& group)
{
    modify(name, [&group](DeviceProfile& p) { p.vertifyTable.equipment = group; });
}

void AppContext::setModelVertifyGroup(const QString& name, const VertifyGroup& group, int calibratableMask)
{
    modify(name, [&group, calibratableMask](DeviceProfile& p) {
        p.vertifyTable.model = group;
        p.vertifyTable.calibratableMask = calibratableMask;
    });
}

void AppContext::setRectifyWaveTransfer(const QString& name, const FaultWaveInfo& wave)
{
    modify(name, [&wave](DeviceProfile& p) {
        p.rectifyWave = wave;
        // Storing the rectifier dump forces the inverter dump's state to 3;
        // setInverterWaveTransfer does the mirror image.
        p.inverterWave.transferState = 3;
    });
}

void AppContext::setInverterWaveTransfer(const QString& name, const FaultWaveInfo& wave)
{
    modify(name, [&wave](DeviceProfile& p) {
        p.inverterWave = wave;
        p.rectifyWave.transferState = 3;
    });
}

void AppContext::setFaultDebugTransfer(const QString& name, const FaultDebugTransfer& transfer)
{
    modify(name, [&transfer](DeviceProfile& p) { p.faultDebug = transfer; });
}

void AppContext::setFaultTransferIdle(const QString& name)
{
    modify(name, [](DeviceProfile& p) {
        // All three transfers go to state 3 at block 1. Downloaded data and fault marks are kept,
        // unlike in resetFaultTransfer.
        p.rectifyWave.transferState = 3;
        p.rectifyWave.nextBlock = 1;
        p.inverterWave.transferState = 3;
        p.inverterWave.nextBlock = 1;
        p.faultDebug.nextBlock = 1;
        p.faultDebug.transferState = 3;
    });
}

void AppContext::stopFaultTransfer(const QString& name)
{
    // For example, a rectifier dump at state 0 with nextBlock 7 becomes FaultTransferStopped,
    // still at block 7. An inverter dump at state 1 becomes state 3 at block 1.
    auto stop = [](int& state, int& nextBlock) {
        if (state == 0) {
            state = EXmlParser::FaultTransferStopped;
            return;
        }
        state = 3;
        nextBlock = 1;
    };
    modify(name, [&stop](DeviceProfile& p) {
        stop(p.rectifyWave.transferState, p.rectifyWave.nextBlock);
        stop(p.inverterWave.transferState, p.inverterWave.nextBlock);
        stop(p.faultDebug.transferState, p.faultDebug.nextBlock);
    });
}

void AppContext::resetFaultTransfer(const QString& name)
{
    modify(name, [](DeviceProfile& p) {
        // Both dumps lose their data and fault marks and go to state 3 at block 1. Fault debug
        // instead gets state 2, block 1 and no data.
        for (FaultWaveInfo* wave : {&p.rectifyWave, &p.inverterWave}) {
            wave->transferState = 3;
            wave->nextBlock = 1;
            wave->waveData.clear();
            wave->faultMark.clear();
        }
        p.faultDebug.nextBlock = 1;
        p.faultDebug.transferState = 2;
        p.faultDebug.data.clear();
    });
}

namespace {

// One dump's download starts again; the other dump and the fault-debug
// download go idle.
void restartWaveTransfer(FaultWaveInfo& wave, FaultWaveInfo& other, FaultDebugTransfer& debug)
{
    wave.transferState = 1;
    wave.nextBlock = 1;
    wave.waveData.clear();
    wave.faultMark.clear();
    // Only the states of the other dump and the debug transfer change; their block counters and
    // data stay as they were.
    other.transferState = 3;
    debug.transferState = 3;
}

} // namespace

void AppContext::resetRectifyWaveTransfer(const QString& name)
{
    // The argument order decides which dump restarts; resetInverterWaveTransfer passes the two
    // dumps swapped.
    modify(name, [](DeviceProfile& p) { restartWaveTransfer(p.rectifyWave, p.inverterWave, p.faultDebug); });
}

void AppContext::resetInverterWaveTransfer(const QString& name)
{
    modify(name, [](DeviceProfile& p) { restartWaveTransfer(p.inverterWave, p.rectifyWave, p.faultDebug); });
}

void AppContext::resetFaultDebugTransfer(const QString& name)
{
    modify(name, [](DeviceProfile& p) {
        p.faultDebug.nextBlock = 1;
        p.faultDebug.transferState = 1;
        p.faultDebug.data.clear();
    });
}

void AppContext::setFaultDebugInfo(const QString& name, const FaultDebugInfo& rated)
{
    // The rated values go into baseInfo, not into the fault-debug transfer record.
    modify(name, [&rated](DeviceProfile& p) { p.baseInfo.setRatedValues(rated); });
}

void AppContext::setHistoryTransfer(const QString& name, const HistoryDownload& download)
{
    modify(name, [&download](DeviceProfile& p) { p.historyDownload = download; });
}

bool AppContext::updateHistoryTransfer(const QString& name,
                                       const std::function<void(HistoryDownload&)>& change)
{
    // This is written out instead of using modify so it can report whether the name was found.
    std::unique_lock<std::shared_mutex> lock(m_mapLock);
    auto it = m_deviceMap.find(name);
    if (it == m_deviceMap.end())
        return false;
    // find on the non-const map detaches it first if a copy from getDeviceMap still shares the
    // data. Otherwise the record list is changed in place.
    change(it.value().historyDownload);
    return true;
}

void AppContext::setScodeTransfer(const QString& name, const SCodeDownload& download)
{
    modify(name, [&download](DeviceProfile& p) { p.scodeDownload = download; });
}

void AppContext::resetHistoryTransfer(const QString& name)
{
    // The block is replaced with a default-constructed one, so the start state is whatever that
    // constructor sets.
    modify(name, [](DeviceProfile& p) { p.historyDownload = HistoryDownload(); });
}

void AppContext::resetScodeTransfer(const QString& name)
{
    modify(name, [](DeviceProfile& p) { p.scodeDownload = SCodeDownload(); });
}

void AppContext::setCardProto(const QString& name, const int& proto)
{
    modify(name, [proto](DeviceProfile& p) { p.cardInfo.cardKind = proto; });
}

void AppContext::setCardProtoName(const QString& name, const QString& text)
{
    modify(name, [&text](DeviceProfile& p) { p.baseInfo.snmpProtocol = text; });
}

void AppContext::setCardStatusText(const QString& name, const QString& text)
{
    modify(name, [&text](DeviceProfile& p) { p.baseInfo.serialNumber = text; });
}

void AppContext::setCardVersion(const QString& name, const QString& id)
{
    modify(name, [&id](DeviceProfile& p) { p.cardInfo.cardId = id; });
}

void AppContext::setCardToken(const QString& name, const QString& token)
{
    modify(name, [&token](DeviceProfile& p) { p.cardInfo.cardToken = token; });
}

void AppContext::setCardPageText(const QString& name, const QString& text)
{
    modify(name, [&text](DeviceProfile& p) { p.cardInfo.cardPageText = text; });
}
