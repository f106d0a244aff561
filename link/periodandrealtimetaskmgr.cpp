/*
 * Schedules the requests of one monitored device on its link's queues. A serial or card poll timer
 * fires slotVisualDataTimeOut or slotSnmpDataTimeOut, which build reads through the IModbusTaskMgr
 * builder and push them as periodic tasks, while the request operations push one-off tasks on the
 * real-time queue. setSerialDevice or setSnmpDevice must run first: every queueing path returns
 * without a builder, and the protocol id then decides whether modbusLink or cardLink yields a
 * link. setModuleIndex and setVertifyModule set the module index and the page-changed flag that
 * the ticks read, and a tick clears the periodic queue once after a change. m_startupKey makes the
 * first tick after StartPollTimer queue the setting reads, and m_queuedAtTick ages serial reads so
 * a tick can decide whether its first read goes before the backlog.
 */
#include "link/periodandrealtimetaskmgr.h"

#include "app/appcontext.h"
#include "app/messagebus.h"
#include "app/serialportaccessmanager.h"
#include "app/settingsfiles.h"
#include "link/imodbusconnmode.h"
#include "model/modelnames.h"

#include <QDebug>
#include <QTimer>

using ModbusProtocal::ProtocolCard;

namespace {

using namespace ModelNames;

// The models whose start-up reads are the general setting blocks.
const QStringList kGeneralSettingModels = {kZnxZex, kKvx, kKv11Big, kKvx31, kKv31, kZnd31, kKv33, kZn, kKv11Small};

// Turns a configured interval of 0 or -5 ms into kFallbackInterval (1000 ms), and passes a
// positive one such as 250 ms through unchanged.
int positiveInterval(int ms)
{
    return ms > 0 ? ms : PeriodAndRealTimeTaskMgr::kFallbackInterval;
}

} // namespace

// Both timers are children of this object, so they are deleted with it. The bus connections are
// made only if a bus exists at construction, so a bus that is set up later gets no ticks from this
// scheduler.
PeriodAndRealTimeTaskMgr::PeriodAndRealTimeTaskMgr(QObject* parent)
    : QObject(parent)
    , m_serialPollTimer(new QTimer(this))
    , m_cardPollTimer(new QTimer(this))
{
    // Every serial tick, queued or dropped, is a tick of the polled device
    // for the background rounds.
    if (CMessageBus* bus = AppContext::instance().messageBus()) {
        connect(this, &PeriodAndRealTimeTaskMgr::sigOnceVisualDataPoll, bus, &CMessageBus::sigOnceDevDataPoll);
        connect(this, &PeriodAndRealTimeTaskMgr::sigPollTickDropped, bus, &CMessageBus::sigOnceDevDataPoll);
    }
    connect(m_serialPollTimer, &QTimer::timeout, this, &PeriodAndRealTimeTaskMgr::slotVisualDataTimeOut);
    connect(m_cardPollTimer, &QTimer::timeout, this, &PeriodAndRealTimeTaskMgr::slotSnmpDataTimeOut);
}

PeriodAndRealTimeTaskMgr::~PeriodAndRealTimeTaskMgr()
{
    // A scheduler that goes while its timer runs polls no more.
    tellPollStopped();
}

// Only the link recorded in m_pollingTold is told. Being a QPointer, it reads null once that link
// object is destroyed, so a link that has gone is skipped. Clearing it afterwards makes a second
// call do nothing, which matters because both StopPollTimer and the destructor call this.
void PeriodAndRealTimeTaskMgr::tellPollStopped()
{
    if (m_pollingTold)
        m_pollingTold->setDevicePolling(m_deviceName, false);
    m_pollingTold.clear();
}

// The builder is a child of this scheduler. Deleting the old one first keeps one builder per
// scheduler when the device is set up again.
void PeriodAndRealTimeTaskMgr::createTaskBuilder()
{
    // Nothing keeps the earlier builder: requests are copies.
    delete m_taskBuilder;
    m_taskBuilder = new IModbusTaskMgr(this);
}

// The port stays null when there is no registry or the registry holds no port under this name, and
// the builder is handed that null too. The builder is recreated before the setters run, so no
// slave address, baud rate or port of an earlier set-up survives.
void PeriodAndRealTimeTaskMgr::setSerialDevice(const int protocolId, const QString slaveAddress,
                                               const QString baudRate, const QString deviceName)
{
    m_protocolId = protocolId;
    m_deviceName = deviceName;
    ExtendSerialPort* port = nullptr;
    if (SerialPortAccessManager* registry = AppContext::instance().serialPortMgr())
        registry->port(deviceName, port);
    createTaskBuilder();
    m_taskBuilder->setProtocolId(protocolId);
    m_taskBuilder->setSlaveAddress(slaveAddress);
    m_taskBuilder->setBaudRate(baudRate);
    m_taskBuilder->setDeviceName(deviceName);
    m_taskBuilder->setSerialPort(port);
}

// Only the device name and host address reach the fresh builder. Unlike setSerialDevice, no
// protocol id is set on it here.
void PeriodAndRealTimeTaskMgr::setSnmpDevice(const int protocolId, const QString hostAddress,
                                             const QString deviceName)
{
    m_protocolId = protocolId;
    m_deviceName = deviceName;
    createTaskBuilder();
    m_taskBuilder->setDeviceName(deviceName);
    m_taskBuilder->setHostAddress(hostAddress);
}

// Decides which of modbusLink and cardLink may return a link, and so which kind of request reaches
// the device at all.
bool PeriodAndRealTimeTaskMgr::isCardDevice() const
{
    return m_protocolId == ProtocolCard;
}

// True while either timer runs, whichever edition started it.
bool PeriodAndRealTimeTaskMgr::isPolling() const
{
    return m_serialPollTimer->isActive() || m_cardPollTimer->isActive();
}

void PeriodAndRealTimeTaskMgr::StartPollTimer()
{
    // The pair is read again on every start, so a changed interval takes effect at the next
    // StartPollTimer.
    const QPair<int, int> intervals = AppContext::instance().pollIntervals(); // (card, serial)
    switch (getConnProtocol()) {
    case 1:
        m_serialPollTimer->start(positiveInterval(intervals.second));
        // Read ages restart at this start, so a read queued under an earlier run cannot count as
        // an old backlog on the first ticks.
        m_queuedAtTick.clear();
        if (IModbusConnMode* conn = modbusLink()) {
            // When the link differs from the one told last time, the old link is told to stop
            // first. Otherwise it would keep this device marked as polled.
            if (m_pollingTold != conn)
                tellPollStopped();
            m_pollingTold = conn;
            conn->setDevicePolling(m_deviceName, true);
        }
        break;
    case 2:
        m_cardPollTimer->start(positiveInterval(intervals.first));
        break;
    default:
        break;
    }
    // Cleared for every edition, so the next tick of either kind queues the start-up reads again.
    m_startupKey.clear();
}

// The link is told only if the serial timer was actually running, so a second stop tells nothing.
// The card timer has no link to tell. m_startupKey is left as it is here; StartPollTimer resets
// it.
void PeriodAndRealTimeTaskMgr::StopPollTimer()
{
    qDebug().noquote() << QStringLiteral("\n---> into PeriodAndRealTimeTaskMgr::StopPollTimer");
    switch (getConnProtocol()) {
    case 1:
        if (m_serialPollTimer->isActive()) {
            m_serialPollTimer->stop();
            tellPollStopped();
        }
        break;
    case 2:
        if (m_cardPollTimer->isActive())
            m_cardPollTimer->stop();
        break;
    default:
        break;
    }
}

// Re-selecting the current module leaves m_pageChanged alone, so the next tick does not throw away
// the reads that are already waiting.
void PeriodAndRealTimeTaskMgr::setModuleIndex(int module)
{
    if (module == m_moduleIndex)
        return;
    m_moduleIndex = module;
    m_pageChanged = true;
}

// A nonzero module both selects polling and changes the module; tickReads then adds the live
// values to that module's blocks. For module 0, calls such as (0, 3, 2) keep module 2, while (0,
// 3, 100) or (0, 1, 2) set index 0 and flag a change, even when the index was already 0.
void PeriodAndRealTimeTaskMgr::setVertifyModule(int module, int overviewPage, int shownModule)
{
    if (module != 0) {
        m_pollModuleSelected = true;
        setModuleIndex(module);
        return;
    }
    m_pollModuleSelected = false;
    // The module-data page still shows a module: its choice stays in force.
    if (overviewPage == 3 && shownModule != 0 && shownModule != 100)
        return;
    m_moduleIndex = 0;
    m_pageChanged = true;
}

QString PeriodAndRealTimeTaskMgr::model() const
{
    return ModelNames::modelOf(m_deviceName);
}

// Looked up by protocol id on every call, and virtual so another link can be put in its place. The
// header notes that Modbus TCP has none.
IModbusConnMode* PeriodAndRealTimeTaskMgr::link() const
{
    return AppContext::instance().getConn(m_protocolId);
}

// The builder test comes first because every caller dereferences m_taskBuilder once it gets a
// link.
IModbusConnMode* PeriodAndRealTimeTaskMgr::modbusLink() const
{
    if (!m_taskBuilder || isCardDevice())
        return nullptr;
    return link();
}

IModbusConnMode* PeriodAndRealTimeTaskMgr::cardLink() const
{
    if (!m_taskBuilder || !isCardDevice())
        return nullptr;
    return link();
}

// A null link or an empty task queues nothing. `periodic` picks the periodic queue (tick and
// background reads) or the real-time queue (one-off requests).
void PeriodAndRealTimeTaskMgr::push(IModbusConnMode* link, const IModbusTaskMgr::Task& task, bool periodic)
{
    if (link && task)
        link->addTask(*task, periodic);
}

// Three one-off reads in queue order: the 301 block, then the two setting blocks.
// getSettingValues, for example, asks for 30 registers from 361 and 60 from 421.
void PeriodAndRealTimeTaskMgr::pushSettingReads(IModbusConnMode* link, int secondFirst, int secondCount,
                                                int thirdFirst, int thirdCount)
{
    push(link, m_taskBuilder->createSetting301Task(), false);
    push(link, m_taskBuilder->createSettingReadTask(secondFirst, quint16(secondCount)), false);
    push(link, m_taskBuilder->createSettingReadTask(thirdFirst, quint16(thirdCount)), false);
}

// ---- ticks

void PeriodAndRealTimeTaskMgr::slotVisualDataTimeOut()
{
    // A card device or a missing link ends the tick before it is counted.
    IModbusConnMode* conn = modbusLink();
    if (!conn)
        return;
    // The tick is counted before the limit test, so m_serialTicks includes the dropped ticks that
    // dropTick reports.
    ++m_serialTicks;
    const int waiting = conn->periodicTaskCountOf(m_deviceName);
    // With 21 of the device's periodic requests waiting, the tick is dropped; with 20 it goes on.
    if (waiting > kSerialQueueLimit) {
        dropTick(waiting);
        return;
    }

    const QString model = this->model();
    // Only the first tick after a start, or after the device name changes, queues these one-off
    // reads. A model that matches none of the branches gets no start-up reads.
    if (m_startupKey != m_deviceName) {
        m_startupKey = m_deviceName;
        if (model == kZnd) {
            qDebug().noquote() << QStringLiteral("--->软件启动发送获取1000K设置值命令帧");
            pushSettingReads(conn, 361, 30, 421, 71);
        } else if (model == kKvc11) {
            qDebug().noquote() << QStringLiteral("--->软件启动发送获取KVC1-3K设置值命令帧");
            pushSettingReads(conn, 369, 22, 401, 50);
        } else if (model == kKvd || model == kKpd) {
            pushSettingReads(conn, 361, 30, 421, 80);
        } else if (kGeneralSettingModels.contains(model)) {
            qDebug().noquote() << QStringLiteral("--->软件启动发送获取设置值命令帧");
            pushSettingReads(conn, 361, 30, 421, 60);
        }
    }

    // Runs before this tick's reads are chosen, so reads for the previous module stop waiting and
    // the new module's reads are not counted as backlog.
    if (m_pageChanged) {
        m_pageChanged = false;
        conn->clearPeriodicTasksOf(m_deviceName);
    }

    // A read still waiting from an earlier tick is not queued again: its
    // answer will be as fresh, and a line too slow for the set would
    // otherwise pile up reads whose answers are old when they come.
    const QList<IModbusTaskMgr::Task> reads = tickReads();
    QList<bool> waits;
    bool backlog = false;     // reads of an earlier tick still wait
    bool backlogYoung = true; // none of them has waited longer than kLeadBacklogTicks
    for (const IModbusTaskMgr::Task& task : reads) {
        // A null task counts as not waiting, and the queueing loop below skips it.
        waits << (task && conn->periodicTaskWaits(*task));
        if (!waits.last())
            continue;
        backlog = true;
        // A read this timer's ticks did not queue (a background turn's, or
        // one left from before) counts from the tick that first finds it.
        const QString key = readKey(*task);
        // Only a read with no entry is stamped; one this timer queued keeps the tick it was queued
        // at.
        if (!m_queuedAtTick.contains(key))
            m_queuedAtTick.insert(key, m_serialTicks);
        // With kLeadBacklogTicks at 2, a read stamped at tick 5 and still waiting at tick 7 is
        // young (2 is not more than 2). At tick 8 it is old (3), and the first read then queues in
        // its normal place.
        if (m_serialTicks - m_queuedAtTick.value(key) > kLeadBacklogTicks)
            backlogYoung = false;
    }
    // The first read (the live values, or the shown module's first block)
    // goes before such a young backlog: on a line that carries the set but
    // now and then falls behind, the values the user watches keep the
    // tick's pace. An older backlog keeps its place, so on a line too slow
    // for the set every read is still asked in turn.
    int queued = 0;
    for (int i = 0; i < reads.size(); ++i) {
        const IModbusTaskMgr::Task& task = reads.at(i);
        if (!task || waits.at(i))
            continue;
        // Only the first read, and only when some read is waiting and none is old, goes ahead of
        // the queue. With no backlog there is nothing to jump, so it is pushed normally.
        if (i == 0 && backlog && backlogYoung)
            conn->addLeadingTask(*task);
        else
            push(conn, task, true);
        // Overwrites the stamp, so a read's age counts from the tick that queued it last.
        m_queuedAtTick.insert(readKey(*task), m_serialTicks);
        ++queued;
    }
    // Reads that all still wait, or are all null, make a dropped tick, reported with the current
    // waiting count. An empty read list (negative module index) still emits sigOnceVisualDataPoll
    // below.
    if (!reads.isEmpty() && queued == 0) {
        dropTick(conn->periodicTaskCountOf(m_deviceName));
        return;
    }
    emit sigOnceVisualDataPoll();
}

void PeriodAndRealTimeTaskMgr::slotSnmpDataTimeOut()
{
    // 99 stays when the device has no profile, and falls through to the default case below. Only
    // the common reads are queued then.
    int cardKind = 99;
    EXmlParser::DeviceProfile profile;
    if (AppContext::instance().getDeviceProfile(m_deviceName, profile))
        cardKind = profile.cardInfo.cardKind;

    IModbusConnMode* conn = cardLink();
    if (!conn)
        return;
    // Compares the card link's total periodic count with 10, across every device on that link. A
    // full queue here is neither counted nor signalled, unlike on serial.
    if (conn->periodicTaskCount() > kCardQueueLimit)
        return;

    // The setting index goes on the real-time queue once per start. Login and about go on the
    // periodic queue.
    if (m_startupKey != m_deviceName) {
        m_startupKey = m_deviceName;
        push(conn, m_taskBuilder->createSettingIndexTask(), false);
        push(conn, m_taskBuilder->createLoginTask(), true);
        push(conn, m_taskBuilder->createAboutTask(), true);
    }
    // Login and about again on every eleventh tick.
    if (m_cardTickCounter > 9) {
        m_cardTickCounter = 0;
        push(conn, m_taskBuilder->createLoginTask(), true);
        push(conn, m_taskBuilder->createAboutTask(), true);
    } else {
        ++m_cardTickCounter;
    }
    push(conn, m_taskBuilder->createDeviceMgtTask(), true);
    push(conn, m_taskBuilder->createCurAlarmPollTask(), true);

    switch (cardKind) {
    // Only kind 0 uses the module index and m_pageChanged. Kinds 1 to 3 leave the flag set, and a
    // negative module index queues no kind-0 reads.
    case 0:
        if (m_pageChanged) {
            m_pageChanged = false;
            conn->clearPeriodicTasks();
        }
        if (m_moduleIndex > 0) {
            push(conn, m_taskBuilder->createUpsModuleTask(m_moduleIndex), true);
        } else if (m_moduleIndex == 0) {
            push(conn, m_taskBuilder->createUpsParaTask(), true);
            push(conn, m_taskBuilder->createHomeIndexTask(), true);
        }
        break;
    case 1:
        push(conn, m_taskBuilder->createUpsParaTask(), true);
        push(conn, m_taskBuilder->createHomeIndexShortTask(), true);
        break;
    case 2:
        push(conn, m_taskBuilder->createUpsSinglePhaseParaTask(), true);
        push(conn, m_taskBuilder->createHomeSinglePhaseTask(), true);
        break;
    case 3:
        push(conn, m_taskBuilder->createUpsThreePhaseParaTask(), true);
        push(conn, m_taskBuilder->createHomeThreePhaseTask(), true);
        break;
    default: // the card has not told its kind yet
        break;
    }
}

// ---- Modbus requests

void PeriodAndRealTimeTaskMgr::getFaultWaveData(int firstRegister, const QString& tag)
{
    // Each Modbus request below goes on the real-time queue. For a card device, or without a
    // builder or link, it is silently dropped.
    if (IModbusConnMode* conn = modbusLink())
        push(conn, m_taskBuilder->createFaultWaveTask(firstRegister, tag), false);
}

void PeriodAndRealTimeTaskMgr::getFaultMark(int firstRegister, const QString& tag)
{
    if (IModbusConnMode* conn = modbusLink())
        push(conn, m_taskBuilder->createFaultMarkTask(firstRegister, tag), false);
}

void PeriodAndRealTimeTaskMgr::getFaultDebug(int firstRegister)
{
    if (IModbusConnMode* conn = modbusLink())
        push(conn, m_taskBuilder->createFaultDebugTask(firstRegister), false);
}

void PeriodAndRealTimeTaskMgr::clearFaultLine()
{
    if (IModbusConnMode* conn = modbusLink())
        push(conn, m_taskBuilder->createClearFaultWaveTask(), false);
}

void PeriodAndRealTimeTaskMgr::historyRecordDownload(int record)
{
    if (IModbusConnMode* conn = modbusLink())
        push(conn, m_taskBuilder->createHistoryRecordTask(record), false);
}

void PeriodAndRealTimeTaskMgr::scodeRecordDownload(int record)
{
    if (IModbusConnMode* conn = modbusLink())
        push(conn, m_taskBuilder->createScodeRecordTask(record), false);
}

// Queues the same three reads that the start-up tick queues for this model.
void PeriodAndRealTimeTaskMgr::getSettingValues1000K()
{
    IModbusConnMode* conn = modbusLink();
    if (!conn)
        return;
    qDebug().noquote() << QStringLiteral("--->发送获取1000K设置值命令帧");
    pushSettingReads(conn, 361, 30, 421, 71);
}

void PeriodAndRealTimeTaskMgr::getSettingValuesKVD()
{
    IModbusConnMode* conn = modbusLink();
    if (!conn)
        return;
    qDebug().noquote() << QStringLiteral("--->发送获取KVD 设置值命令帧");
    pushSettingReads(conn, 361, 30, 421, 80);
}

void PeriodAndRealTimeTaskMgr::getSettingValuesKVC11()
{
    IModbusConnMode* conn = modbusLink();
    if (!conn)
        return;
    qDebug().noquote() << QStringLiteral("--->发送获取KV1-3K设置值命令帧");
    pushSettingReads(conn, 369, 22, 401, 50);
}

void PeriodAndRealTimeTaskMgr::getSettingValues()
{
    IModbusConnMode* conn = modbusLink();
    if (!conn)
        return;
    qDebug().noquote() << QStringLiteral("--->发送获取设置项值命令帧301_350 361_390 421_480");
    pushSettingReads(conn, 361, 30, 421, 60);
}

void PeriodAndRealTimeTaskMgr::getTriggerControlValues()
{
    if (IModbusConnMode* conn = modbusLink())
        push(conn, m_taskBuilder->createTriggerTask(), false);
}

void PeriodAndRealTimeTaskMgr::getSysConfigValues()
{
    if (IModbusConnMode* conn = modbusLink())
        push(conn, m_taskBuilder->createSysConfigTask(), false);
}

void PeriodAndRealTimeTaskMgr::writeSettingValues(const EXmlParser::WriteReginfo& write)
{
    if (IModbusConnMode* conn = modbusLink())
        push(conn, m_taskBuilder->createWriteRegistersTask(write), false);
}

void PeriodAndRealTimeTaskMgr::readSetting301()
{
    if (IModbusConnMode* conn = modbusLink())
        push(conn, m_taskBuilder->createSetting301SingleTask(), false);
}

void PeriodAndRealTimeTaskMgr::sendRemoteCommand(int registerIndex, int value)
{
    if (IModbusConnMode* conn = modbusLink())
        push(conn, m_taskBuilder->createCommandTask(registerIndex, value), false);
}

void PeriodAndRealTimeTaskMgr::writeSingleRegister(int registerIndex, int value)
{
    if (IModbusConnMode* conn = modbusLink())
        push(conn, m_taskBuilder->createWriteSingleTask(registerIndex, value), false);
}

// Reuses the setting-read builder for the two registers from 389.
void PeriodAndRealTimeTaskMgr::getUpsLockInfo()
{
    if (IModbusConnMode* conn = modbusLink())
        push(conn, m_taskBuilder->createSettingReadTask(389, 2), false);
}

void PeriodAndRealTimeTaskMgr::writeOneRegister(int registerIndex, quint16 value)
{
    if (IModbusConnMode* conn = modbusLink())
        push(conn, m_taskBuilder->createWriteOneTask(registerIndex, value), false);
}

// ---- card requests

void PeriodAndRealTimeTaskMgr::getSnmpDeviceMgt()
{
    // Each card request below goes on the real-time queue, and is dropped for a serial device or
    // when there is no builder or link.
    if (IModbusConnMode* conn = cardLink())
        push(conn, m_taskBuilder->createDeviceMgtTask(), false);
}

void PeriodAndRealTimeTaskMgr::snmpSettingUps(const QMap<QString, QString>& idToValue)
{
    if (IModbusConnMode* conn = cardLink())
        push(conn, m_taskBuilder->createUpsEditTask(idToValue), false);
}

void PeriodAndRealTimeTaskMgr::getSnmpSettingValues()
{
    if (IModbusConnMode* conn = cardLink())
        push(conn, m_taskBuilder->createSettingIndexTask(), false);
}

void PeriodAndRealTimeTaskMgr::getSnmpHomeIndex()
{
    if (IModbusConnMode* conn = cardLink())
        push(conn, m_taskBuilder->createHomeIndexTask(), false);
}

void PeriodAndRealTimeTaskMgr::snmpHistoryRecordDownload(const QString& from, const QString& to)
{
    if (IModbusConnMode* conn = cardLink())
        push(conn, m_taskBuilder->createDataIndexTask(from, to), false);
}

void PeriodAndRealTimeTaskMgr::snmpLogSkipPageInfoDownload(int page, const QString& from, const QString& to)
{
    if (IModbusConnMode* conn = cardLink())
        push(conn, m_taskBuilder->createDataIndexPageTask(page, from, to), false);
}

void PeriodAndRealTimeTaskMgr::snmpCurrentAlarmsDownload()
{
    if (IModbusConnMode* conn = cardLink())
        push(conn, m_taskBuilder->createCurAlarmTask(), false);
}

void PeriodAndRealTimeTaskMgr::snmpHistoryAlarmsDownload(const QString& from, const QString& to,
                                                         const QStringList& levels)
{
    if (IModbusConnMode* conn = cardLink())
        push(conn, m_taskBuilder->createHisAlarmTask(from, to, levels), false);
}

void PeriodAndRealTimeTaskMgr::snmpHistoryAlarmSkipPageInfoDownload(int page)
{
    if (IModbusConnMode* conn = cardLink())
        push(conn, m_taskBuilder->createHisAlarmPageTask(page), false);
}

void PeriodAndRealTimeTaskMgr::snmpDownloadHistAlarmsFiles(const QString& from, const QString& to,
                                                           const QStringList& levels)
{
    if (IModbusConnMode* conn = cardLink())
        push(conn, m_taskBuilder->createHisAlarmDownloadTask(from, to, levels), false);
}

void PeriodAndRealTimeTaskMgr::snmpDownloadHistoryFiles(const QString& from, const QString& to)
{
    if (IModbusConnMode* conn = cardLink())
        push(conn, m_taskBuilder->createDataDownloadTask(from, to), false);
}

// ---- background rounds

QList<IModbusTaskMgr::Task> PeriodAndRealTimeTaskMgr::tickReads() const
{
    // The order matters because index 0 is the read that may go before a young backlog. For kZnd
    // at module 0 the list is live values, alarm bits, 3071 status, 301, main status and unit
    // status: six reads. A negative module index yields an empty list.
    QList<IModbusTaskMgr::Task> reads;
    if (!m_taskBuilder)
        return reads;
    const QString model = this->model();
    if (m_moduleIndex > 0) {
        reads << m_taskBuilder->createModuleBlock1Task(m_moduleIndex)
              << m_taskBuilder->createModuleBlock2Task(m_moduleIndex);
        if (m_pollModuleSelected)
            reads << m_taskBuilder->createLiveDataTask();
    } else if (m_moduleIndex == 0) {
        reads << m_taskBuilder->createLiveDataTask();
        if (model == kZnd)
            reads << m_taskBuilder->createAlarmBitsTask();
        if (model == kZnd31 || model == kZnxZex || model == kZnd)
            reads << m_taskBuilder->createUnitStatus3071Task();
        reads << m_taskBuilder->createSetting301SingleTask() << m_taskBuilder->createMainStatusTask()
              << m_taskBuilder->createUnitStatusTask();
    }
    return reads;
}

// Exactly one of four sets. Any model not named in the branches gets main status plus unit status,
// so with a builder the list is never empty.
QList<IModbusTaskMgr::Task> PeriodAndRealTimeTaskMgr::backgroundReads() const
{
    QList<IModbusTaskMgr::Task> reads;
    if (!m_taskBuilder)
        return reads;
    const QString model = this->model();
    if (model == QLatin1String("Auto")) {
        reads << m_taskBuilder->createLiveDataTask();
    } else if (model == kZnd) {
        reads << m_taskBuilder->createAlarmBitsTask();
    } else if (model == kZnd31 || model == kZnxZex) {
        reads << m_taskBuilder->createMainStatusTask() << m_taskBuilder->createUnitStatus3071Task();
    } else {
        reads << m_taskBuilder->createMainStatusTask() << m_taskBuilder->createUnitStatusTask();
    }
    return reads;
}

// A task with function code 3, start register 100, count 10 and module 0 gives "3/100/10/0". Tasks
// that agree on these four fields count as the same read, whatever else differs.
QString PeriodAndRealTimeTaskMgr::readKey(const ModbusProtocal::ModbTaskStruct& task)
{
    return QStringLiteral("%1/%2/%3/%4").arg(task.funcCode).arg(task.startReg).arg(task.regCount).arg(task.moduleIndex);
}

void PeriodAndRealTimeTaskMgr::dropTick(int waiting)
{
    ++m_droppedTicks;
    // The clock starts invalid, so the first drop logs at once. Later drops log only once 60000 ms
    // have passed, while the count and the signal happen on every drop.
    if (!m_dropLogClock.isValid() || m_dropLogClock.elapsed() >= kDropLogIntervalMs) {
        m_dropLogClock.start();
        qDebug().noquote() << QStringLiteral("---> %1: %2 of %3 poll ticks dropped, %4 of its periodic requests waiting on the serial link")
                                  .arg(m_deviceName)
                                  .arg(m_droppedTicks)
                                  .arg(m_serialTicks)
                                  .arg(waiting);
    }
    emit sigPollTickDropped();
}

void PeriodAndRealTimeTaskMgr::pollDeviceInfo()
{
    IModbusConnMode* conn = modbusLink();
    if (!conn)
        return;
    // Counts every periodic request of this device, including tick reads when it is the polled
    // device, so a polled device's turns are mostly skipped. A card device never gets here,
    // because modbusLink returns null for it.
    if (conn->periodicTaskCountOf(m_deviceName) > 0) {
        // Its last set still waits: nothing piles up.
        ++m_turnsSkipped;
        return;
    }
    for (const IModbusTaskMgr::Task& task : backgroundReads())
        push(conn, task, true);
}
