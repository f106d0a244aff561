#include "link/modbusasciiortuconn.h"

#include "app/appcontext.h"
#include "app/devicepolling.h"
#include "app/finetimers.h"
#include "app/messagebus.h"
#include "app/prompt.h"
#include "app/textdictionary.h"
#include "decode/modbusdataparser.h"
#include "link/extendserialport.h"
#include "link/modbusprotocalparser.h"
#include "link/serialwiretime.h"

#include <QDebug>
#include <QListWidgetItem>
#include <QMetaEnum>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <utility>

using ModbusProtocal::ModbTaskStruct;

namespace {

// Data roles of a device-list item.
enum DeviceListRole { RolePortName = 203, RoleConnState = 205, RolePolling = 218 };

const char* const kConnStatus = "SerialConnStatus";

QString portLabel(const ExtendSerialPort* port)
{
    return port->comPortName().isEmpty() ? port->portName()
                                         : QStringLiteral("%1 (%2)").arg(port->comPortName(), port->portName());
}

// The frame passed its framing and checksum test, so its address and
// function code can be trusted.
bool frameIntact(int protocolId, const QByteArray& raw)
{
    ModbTaskStruct probe;
    probe.protocolId = protocolId;
    QByteArray body;
    ModbusProtocalParser::checkFrame(probe, body, raw, raw.size());
    return probe.resultCode == ModbusProtocal::ResultOk;
}

// The intact frame of the awaited slave can be the answer to the request:
// it has the request's function code (or its exception code) and, for a
// register read, as many data bytes as registers were asked for. Any other
// is the late answer to an earlier request.
bool couldAnswer(const ModbTaskStruct& request, const ModbTaskStruct& reply)
{
    if (reply.funcCode == quint8(request.funcCode | 0x80))
        return true;
    if (reply.funcCode != request.funcCode)
        return false;
    const int bytes = 2 * request.regCount;
    return reply.resultCode != ModbusProtocal::ResultOk || !ModbusProtocal::isRegisterRead(request.funcCode)
        || bytes > 0xFF || reply.dataLen == bytes;
}

// The port is closed and not connected: the registry closed it or the link
// took it down, and nobody has opened it since.
bool lineDown(const ExtendSerialPort* port)
{
    return !port->isOpen() && !port->property(kConnStatus).toBool();
}

// Writes the device confirms by its reply: unanswered, they are announced.
bool isWrite(quint8 funcCode)
{
    return funcCode == 5 || funcCode == 6 || funcCode == 15 || funcCode == 16 || funcCode == 104;
}

} // namespace

// One step of the link (a slot run by a timer, a port or a caller): the
// announcements made inside it are delivered when the outermost step ends.
class ModbusASCIIOrRTUConn::Step
{
public:
    explicit Step(ModbusASCIIOrRTUConn* link) : m_link(link) { ++m_link->m_stepDepth; }
    ~Step()
    {
        if (--m_link->m_stepDepth == 0)
            m_link->deliverAnnouncements();
    }
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;

private:
    ModbusASCIIOrRTUConn* m_link;
};

ModbusASCIIOrRTUConn::ModbusASCIIOrRTUConn(QObject* parent)
    : IModbusConnMode(parent),
      m_sendTimer(new QTimer(this)),
      m_replyTimer(new QTimer(this)),
      m_continueDelivery(new QTimer(this)),
      m_parser(new ModbusProtocalParser(this))
{
    m_sendTimer->setTimerType(Qt::PreciseTimer);
    m_sendTimer->setSingleShot(true);
    m_replyTimer->setSingleShot(true);
    m_replyTimer->setTimerType(Qt::PreciseTimer);
    connect(m_sendTimer, &QTimer::timeout, this, &ModbusASCIIOrRTUConn::slotTimeOut);
    connect(m_replyTimer, &QTimer::timeout, this, &ModbusASCIIOrRTUConn::slotSerialPortTimeout);
    m_continueDelivery->setSingleShot(true);
    connect(m_continueDelivery, &QTimer::timeout, this, [this] {
        if (m_stepDepth == 0)
            deliverAnnouncements();
    });
    askForFineTimers(); // the send interval must not stretch by a coarse slack
}

ModbusASCIIOrRTUConn::~ModbusASCIIOrRTUConn() = default;

void ModbusASCIIOrRTUConn::setTimings(int sendIntervalMs, int replyTimeoutMs)
{
    m_sendInterval = qMax(1, sendIntervalMs);
    m_replyTimeout = qMax(1, replyTimeoutMs);
    scheduleSend();
}

bool ModbusASCIIOrRTUConn::sendTimerActive() const
{
    return m_sendTimer->isActive();
}

int ModbusASCIIOrRTUConn::replyTimeFor(const ModbTaskStruct& request) const
{
    return SerialWireTime::replyTimeMs(request, m_replyTimeout);
}

void ModbusASCIIOrRTUConn::announce(std::function<void()> announcement)
{
    if (m_stepDepth > 0) {
        m_announcements.append(std::move(announcement));
        return;
    }
    announcement();
}

void ModbusASCIIOrRTUConn::deliverAnnouncements()
{
    // One at a time, in the order they were made. Before each, the rest is
    // set to go on at the event loop's next turn: when this one opens a box,
    // its event loop delivers them (a box opens on top of the box), so
    // nothing waits behind a box the user has not closed. Whoever delivers
    // next takes from the same queue.
    const QPointer<ModbusASCIIOrRTUConn> alive(this);
    while (!m_announcements.isEmpty()) {
        const std::function<void()> announcement = m_announcements.takeFirst();
        if (!m_announcements.isEmpty())
            m_continueDelivery->start(0);
        announcement();
        if (!alive)
            return;
    }
    m_continueDelivery->stop();
}

// ---- queues

void ModbusASCIIOrRTUConn::addTask(const ModbTaskStruct& task, bool periodic)
{
    if (task.serialPort && lineDown(task.serialPort)) {
        // Nothing goes to a line taken down until it is opened again.
        qDebug().noquote() << QStringLiteral("---> request of %1 (function code %2) dropped: serial port %3 is down")
                                  .arg(task.deviceName)
                                  .arg(task.funcCode)
                                  .arg(portLabel(task.serialPort));
        return;
    }
    // Watched from now on, so its errors and its close reach the queued requests.
    if (task.serialPort)
        watchPort(task.serialPort);
    (periodic ? m_periodicQueue : m_realTimeQueue).append(task);
    scheduleSend();
}

void ModbusASCIIOrRTUConn::clearPeriodicTasks()
{
    m_periodicQueue.clear();
    scheduleSend();
}

int ModbusASCIIOrRTUConn::periodicTaskCount()
{
    return m_periodicQueue.size();
}

int ModbusASCIIOrRTUConn::queuedTaskCount(const QString& deviceName) const
{
    auto ofDevice = [&deviceName](const ModbTaskStruct& t) { return t.deviceName == deviceName; };
    return int(std::count_if(m_periodicQueue.begin(), m_periodicQueue.end(), ofDevice)
               + std::count_if(m_realTimeQueue.begin(), m_realTimeQueue.end(), ofDevice));
}

void ModbusASCIIOrRTUConn::clearRealTimeTasks()
{
    m_realTimeQueue.clear();
    scheduleSend();
}

void ModbusASCIIOrRTUConn::removeQueuedIf(const std::function<bool(const ModbTaskStruct&)>& drop)
{
    m_periodicQueue.erase(std::remove_if(m_periodicQueue.begin(), m_periodicQueue.end(), drop),
                          m_periodicQueue.end());
    m_realTimeQueue.erase(std::remove_if(m_realTimeQueue.begin(), m_realTimeQueue.end(), drop),
                          m_realTimeQueue.end());
    scheduleSend();
}

void ModbusASCIIOrRTUConn::removeDeviceTasks(const QString deviceName)
{
    if (onLineFor(deviceName))
        abandonRequestInFlight(false);
    removeQueuedIf([&deviceName](const ModbTaskStruct& t) { return t.deviceName == deviceName; });
    m_failureCounts[deviceName] = 0;
}

void ModbusASCIIOrRTUConn::removeDevicePolls(const QString& deviceName)
{
    if (onLineFor(deviceName) && !isDownloadRequest(m_currentTask.funcCode))
        abandonRequestInFlight(false);
    removeQueuedIf([&deviceName](const ModbTaskStruct& t) {
        return t.deviceName == deviceName && !isDownloadRequest(t.funcCode);
    });
    m_failureCounts[deviceName] = 0;
}

void ModbusASCIIOrRTUConn::forgetDevice(const QString deviceName)
{
    removeDeviceTasks(deviceName);
    m_failureCounts.remove(deviceName);
}

void ModbusASCIIOrRTUConn::stopReplyTimer()
{
    if (m_linkState == Idle || m_linkState == Taken)
        m_replyTimer->stop();
}

// ---- sending

qint64 ModbusASCIIOrRTUConn::msUntilWriteAllowed() const
{
    if (!m_lastWrite.isValid())
        return 0;
    // In nanoseconds: a comparison of whole milliseconds would let a timer
    // that fires a fraction early find 49 ms and wait for another interval.
    const qint64 left = qint64(m_sendInterval) * 1000000 - m_lastWrite.nsecsElapsed();
    return left <= 0 ? 0 : (left + 999999) / 1000000;
}

void ModbusASCIIOrRTUConn::scheduleSend()
{
    const bool queued = !m_realTimeQueue.isEmpty() || !m_periodicQueue.isEmpty();
    if (m_linkState == Waiting || m_linkState == Abandoned || (m_linkState == Idle && !queued)) {
        m_sendTimer->stop();
        return;
    }
    // The moment follows from the last write alone, so arming again keeps it.
    m_sendTimer->start(int(msUntilWriteAllowed()));
}

void ModbusASCIIOrRTUConn::slotTimeOut()
{
    Step step(this);
    if (m_linkState == Waiting || m_linkState == Abandoned)
        return;
    if (msUntilWriteAllowed() > 0) {
        scheduleSend();
        return;
    }
    if (m_linkState == Idle) {
        if (!m_realTimeQueue.isEmpty())
            m_currentTask = m_realTimeQueue.takeFirst();
        else if (!m_periodicQueue.isEmpty())
            m_currentTask = m_periodicQueue.takeFirst();
        else
            return;
        ++m_taskSerial;
        m_resendCount = 0;
        m_writes = 0;
        m_currentStopped = false;
        m_linkState = Taken;
    }
    if (!m_currentTask.serialPort) {
        qDebug().noquote() << QStringLiteral("---> request of %1 (function code %2) names no serial port; dropped")
                                  .arg(m_currentTask.deviceName)
                                  .arg(m_currentTask.funcCode);
        m_linkState = Idle;
        scheduleSend();
        return;
    }
    writeCurrentTask();
}

void ModbusASCIIOrRTUConn::watchPort(ExtendSerialPort* port)
{
    if (m_watchedPorts.contains(port))
        return;
    m_watchedPorts.insert(port);
    connect(port, &QSerialPort::errorOccurred, this, &ModbusASCIIOrRTUConn::slotError);
    connect(port, &ExtendSerialPort::sigSerialPortReadFinished, this,
            &ModbusASCIIOrRTUConn::slotSerialPortReadFinished);
    connect(port, &ExtendSerialPort::sigSerialPortClose, this, &ModbusASCIIOrRTUConn::slotSerialPortClose);
    connect(port, &QObject::destroyed, this, [this](QObject* gone) {
        m_watchedPorts.remove(gone);
        auto isGone = [gone](const ModbTaskStruct& t) { return static_cast<QObject*>(t.serialPort) == gone; };
        if (m_linkState != Idle && isGone(m_currentTask))
            endWait();
        removeQueuedIf(isGone);
        if (isGone(m_currentTask))
            m_currentTask.serialPort = nullptr;
    });
}

void ModbusASCIIOrRTUConn::writeCurrentTask()
{
    ExtendSerialPort* port = m_currentTask.serialPort;
    const quint64 serial = m_taskSerial;
    watchPort(port);

    QByteArray frame;
    ModbusProtocalParser::buildRequestFrame(m_currentTask, frame);

    m_linkState = Waiting;
    m_frameWritten = false;
    m_sendTimer->stop();
    m_lastWrite.restart();
    m_replyTimer->start(SerialWireTime::replyTimeMs(m_currentTask, m_replyTimeout, frame.size()));

    if (!port->isOpen()) {
        qDebug().noquote() << QStringLiteral("---> %1: serial port %2 is not open").arg(m_currentTask.deviceName,
                                                                                      portLabel(port));
        // A line taken down awaits nothing. Otherwise nothing can be
        // written, and the request ends by its time-out like one the device
        // did not answer.
        if (lineDown(port))
            endWait();
        return;
    }
    // Each of these may report a port error, whose handling can end this
    // request (a hung-up line fails here).
    port->setPortBaudRate(m_currentTask.baudRate);
    if (m_resendCount > 0 && port->isOpen())
        port->clear(QSerialPort::Output);
    // A late reply, noise or another slave's answer must not be glued to
    // the reply of this request.
    port->clearReceiveBuffer();
    if (m_taskSerial != serial || m_linkState != Waiting || !port->isOpen())
        return;
    ExtendSerialPort::AwaitedReply awaited;
    awaited.ascii = m_currentTask.protocolId == ModbusProtocal::ProtocolAscii;
    awaited.slave = m_currentTask.slaveAddr;
    awaited.funcCode = m_currentTask.funcCode;
    awaited.lengths = ModbusProtocalParser::rtuReplyLengths(m_currentTask);
    port->awaitReply(awaited);

    // The interval counts from the write itself, and the frame goes to the
    // line now, not on a later turn of the event loop, so the device never
    // sees two frames closer than the interval.
    m_lastWrite.restart();
    // From here on a reply may come, even when the write reports an error.
    m_frameWritten = true;
    if (m_writes++ == 0)
        m_firstWrite.restart();
    if (port->write(frame) == 0)
        qDebug().noquote() << m_currentTask.deviceName << QStringLiteral("串口数据发送识别");
    else if (port->isOpen())
        port->flush();
}

// ---- replies

void ModbusASCIIOrRTUConn::slotSerialPortReadFinished()
{
    auto* port = qobject_cast<ExtendSerialPort*>(sender());
    if (!port)
        return;
    Step step(this);
    if (m_linkState == Abandoned && port == m_currentTask.serialPort) {
        takeAbandonedReply(port);
        return;
    }
    if (m_linkState != Waiting || port != m_currentTask.serialPort) {
        QByteArray stale;
        port->takeFrame(stale);
        if (!stale.isEmpty())
            qDebug().noquote() << QStringLiteral("---> %1 bytes on %2 dropped: no reply is awaited there")
                                      .arg(stale.size())
                                      .arg(portLabel(port));
        return;
    }

    QByteArray raw;
    port->takeFrame(raw);
    const QString name = m_currentTask.deviceName;
    ModbTaskStruct reply = ModbusProtocalParser::parseResponse(m_currentTask.protocolId, m_currentTask.slaveAddr, name,
                                                               m_currentTask.startReg, m_currentTask.tag, raw);
    reply.download = m_currentTask.download;

    if (reply.resultCode == ModbusProtocal::ResultOtherSlave) {
        qDebug().noquote() << QStringLiteral("\n--->ModbusASCIIOrRTUConn::slotSerialPortReadFinished errCode:")
                           << reply.resultCode;
        return;
    }

    if (raw.isEmpty()) {
        // The port announced nothing. The decoder uses this to repeat a
        // pending history request.
        endWait();
        announce([this, reply]() mutable { handOverReply(reply); });
        return;
    }

    if (!frameIntact(m_currentTask.protocolId, raw)) {
        qDebug().noquote() << QStringLiteral("---> %1: unreadable reply to function code %2 (result %3), taken as no answer")
                                  .arg(name)
                                  .arg(m_currentTask.funcCode)
                                  .arg(reply.resultCode);
        m_replyTimer->stop();
        handleNoAnswer();
        return;
    }

    if (!couldAnswer(m_currentTask, reply)) {
        qDebug().noquote() << QStringLiteral("---> %1: answer of function code %2 with %3 data bytes ignored: not that to function code %4 at %5 (an earlier request's, late)")
                                  .arg(name)
                                  .arg(reply.funcCode)
                                  .arg(reply.data.size())
                                  .arg(m_currentTask.funcCode)
                                  .arg(m_currentTask.startReg);
        return;
    }

    // The awaited slave answered.
    if (reply.resultCode == ModbusProtocal::ResultOk) {
        m_failureCounts[name] = 0;
        endWaitAnswered();
        announce([this, reply]() mutable { handOverReply(reply); });
        return;
    }
    if (isShortWriteAcknowledgement(m_currentTask, reply)) {
        m_failureCounts[name] = 0;
        endWaitAnswered();
        // A command's echo, even cut short, tells its page that it was
        // carried out (the decoder reads nothing else of it).
        if (reply.funcCode == 104) {
            reply.resultCode = ModbusProtocal::ResultOk;
            announce([this, reply]() mutable { handOverReply(reply); });
        }
        return;
    }

    // An exception reply or one whose length disagrees with its byte count
    // carries nothing to decode: the request went unanswered (a block
    // request is written again, any other counts a failure).
    qDebug().noquote() << QStringLiteral("---> %1: reply to function code %2 carries nothing to decode (result %3), taken as no answer")
                              .arg(name)
                              .arg(m_currentTask.funcCode)
                              .arg(reply.resultCode);
    m_replyTimer->stop();
    handleNoAnswer();
}

bool ModbusASCIIOrRTUConn::isShortWriteAcknowledgement(const ModbTaskStruct& request, const ModbTaskStruct& reply)
{
    // The codec wants at least 9 bytes besides the checksum for these codes
    // (the whole echo); the standard reply to a code-16 write (6 bytes and
    // the CRC) and an echo cut short are shorter, yet confirm the write.
    return reply.resultCode == ModbusProtocal::ResultBadLength && reply.funcCode == request.funcCode
        && (request.funcCode == 15 || request.funcCode == 16 || request.funcCode == 104);
}

void ModbusASCIIOrRTUConn::takeAbandonedReply(ExtendSerialPort* port)
{
    QByteArray raw;
    port->takeFrame(raw);
    if (raw.isEmpty())
        return; // nothing came: the line stays quiet
    const ModbTaskStruct reply = ModbusProtocalParser::parseResponse(
        m_currentTask.protocolId, m_currentTask.slaveAddr, m_currentTask.deviceName, m_currentTask.startReg,
        m_currentTask.tag, raw);
    if (reply.resultCode == ModbusProtocal::ResultOtherSlave)
        return; // not the reply the line is kept quiet for
    qDebug().noquote() << (m_answeredBefore
                               ? QStringLiteral("---> %1: further answer to function code %2 at %3 discarded, %4 bytes")
                               : QStringLiteral("---> %1: reply to the dropped request (function code %2 at %3) discarded, %4 bytes"))
                              .arg(m_currentTask.deviceName)
                              .arg(m_currentTask.funcCode)
                              .arg(m_currentTask.startReg)
                              .arg(raw.size());
    if (--m_answersOwed > 0)
        return; // another write of it may still be answered
    endWait();
}

void ModbusASCIIOrRTUConn::slotSerialPortTimeout()
{
    Step step(this);
    if (m_linkState == Abandoned) {
        qDebug().noquote() << (m_answeredBefore
                                   ? QStringLiteral("---> %1: no further answer to function code %2 at %3; the line is free")
                                   : QStringLiteral("---> %1: no reply to the dropped request (function code %2 at %3); the line is free"))
                                  .arg(m_currentTask.deviceName)
                                  .arg(m_currentTask.funcCode)
                                  .arg(m_currentTask.startReg);
        endWait();
        return;
    }
    if (m_linkState != Waiting)
        return;
    qDebug().noquote() << QStringLiteral("---> %1: function code %2 at %3 unanswered within %4 ms")
                              .arg(m_currentTask.deviceName)
                              .arg(m_currentTask.funcCode)
                              .arg(m_currentTask.startReg)
                              .arg(m_replyTimer->interval());
    handleNoAnswer();
}

void ModbusASCIIOrRTUConn::endWait()
{
    m_replyTimer->stop();
    m_linkState = Idle;
    m_resendCount = 0;
    // The next request goes as soon as the interval since the last write allows.
    scheduleSend();
}

void ModbusASCIIOrRTUConn::endWaitAnswered()
{
    const ExtendSerialPort* port = m_currentTask.serialPort;
    const int owed = m_writes - 1;
    if (owed <= 0 || !port || !port->isOpen()) {
        endWait();
        return;
    }
    // The answer may be that of an earlier write, late; the answers of the
    // other writes then follow it about as far apart as the writes were.
    const int spreadMs = int(qMax<qint64>(0, m_firstWrite.elapsed() - m_lastWrite.elapsed()));
    m_replyTimer->start(spreadMs + m_replyTimer->interval());
    m_linkState = Abandoned;
    m_answeredBefore = true;
    m_answersOwed = owed;
    m_resendCount = 0;
    scheduleSend();
    qDebug().noquote() << QStringLiteral("---> %1: function code %2 at %3 answered after %4 writes; the line stays quiet for the answers to the others, %5 ms at most")
                              .arg(m_currentTask.deviceName)
                              .arg(m_currentTask.funcCode)
                              .arg(m_currentTask.startReg)
                              .arg(m_writes)
                              .arg(m_replyTimer->interval());
}

void ModbusASCIIOrRTUConn::abandonRequestInFlight(bool lineGone)
{
    const ExtendSerialPort* port = m_currentTask.serialPort;
    const bool answerMayCome = m_frameWritten && port && port->isOpen() && !lineGone;
    if (m_linkState == Abandoned && answerMayCome)
        return; // dropped already, its reply still awaited
    if (m_linkState != Waiting || !answerMayCome) {
        endWait();
        return;
    }
    // The reply timer runs on and ends the quiet wait at the latest; each
    // write of the request may be answered.
    m_linkState = Abandoned;
    m_answeredBefore = false;
    m_answersOwed = qMax(1, m_writes);
    m_resendCount = 0;
    scheduleSend();
    qDebug().noquote() << QStringLiteral("---> %1: request of function code %2 dropped; the line stays quiet until its reply or time-out")
                              .arg(m_currentTask.deviceName)
                              .arg(m_currentTask.funcCode);
}

void ModbusASCIIOrRTUConn::handleNoAnswer()
{
    const ModbTaskStruct task = m_currentTask;
    const QString name = task.deviceName;

    if (m_currentStopped) {
        qDebug().noquote() << QStringLiteral("---> %1: function code %2 at %3 unanswered; its download was stopped")
                                  .arg(name)
                                  .arg(task.funcCode)
                                  .arg(task.startReg);
        endWait();
        return;
    }
    if (isBlockRequest(task.funcCode) && m_resendCount < kBlockResends) {
        ++m_resendCount;
        qDebug().noquote() << QStringLiteral("\n ---> into resend proceedings!!!\n");
        // Written again by the send timer.
        m_linkState = Taken;
        scheduleSend();
        return;
    }
    // Settled first: idle, the next write scheduled.
    endWait();

    if (isDownloadRequest(task.funcCode)) {
        failBlockDownload(task);
        // A block request counts no failure; a debug-data block (not
        // written again) does, as any other request.
        if (isBlockRequest(task.funcCode))
            return;
    }
    if (isWrite(task.funcCode)) {
        announce([task] {
            if (CMessageBus* bus = AppContext::instance().messageBus()) {
                ModbTaskStruct result = task;
                result.resultCode = ModbusProtocal::ResultNoAnswer;
                emit bus->sigGetModbusTaskResult(result);
            }
        });
    }
    countFailure(name);
}

void ModbusASCIIOrRTUConn::countFailure(const QString& name)
{
    auto count = m_failureCounts.find(name);
    if (count == m_failureCounts.end()) {
        m_failureCounts.insert(name, 1);
        return;
    }
    const int limit = AppContext::instance().isCurrentDevice(name) ? kSelectedLostAfter : kLostAfter;
    if (*count < limit) {
        ++*count;
        return;
    }

    qDebug().noquote() << QStringLiteral("---> %1 stopped answering").arg(name);
    removeDeviceTasks(name);
    announce([this, name] {
        emit sigSurveyDeviceTimeout(name);
        publishDeviceLost(name);
        showPromptBox(communicationFailedText(name));
    });
}

void ModbusASCIIOrRTUConn::handOverReply(ModbTaskStruct& reply)
{
    if (ModbusDataParser* decoder = AppContext::instance().modbusDataParser())
        decoder->dispatchReply(reply);
}

void ModbusASCIIOrRTUConn::publishDeviceLost(const QString& deviceName)
{
    if (ModbusDataParser* decoder = AppContext::instance().modbusDataParser())
        decoder->onDeviceLost(deviceName);
}

// ---- port events

bool ModbusASCIIOrRTUConn::onLineFor(const QString& deviceName) const
{
    return (m_linkState == Taken || m_linkState == Waiting) && m_currentTask.deviceName == deviceName;
}

bool ModbusASCIIOrRTUConn::inFlightOn(const QObject* port) const
{
    return m_linkState != Idle && static_cast<const QObject*>(m_currentTask.serialPort) == port;
}

void ModbusASCIIOrRTUConn::abandonRequestOn(const QObject* port, bool lineGone)
{
    if (!inFlightOn(port))
        return;
    const bool droppedBefore = m_linkState == Abandoned;
    const ModbTaskStruct task = m_currentTask;
    abandonRequestInFlight(lineGone);
    // Its reply will not be taken any more: a download cannot go on.
    if (!droppedBefore && isDownloadRequest(task.funcCode) && !m_currentStopped)
        failBlockDownload(task);
}

void ModbusASCIIOrRTUConn::slotError(QSerialPort::SerialPortError error)
{
    auto* port = qobject_cast<ExtendSerialPort*>(sender());
    if (!port)
        return;
    Step step(this);
    switch (error) {
    case QSerialPort::NoError:
    case QSerialPort::TimeoutError:
    // Pin control (RTS, DTR) that pseudo-terminals and some adapters lack.
    case QSerialPort::UnsupportedOperationError:
        return;
    default:
        break;
    }
    qDebug().noquote() << QStringLiteral("---> serial port %1: %2 %3")
                              .arg(portLabel(port),
                                   QString::fromLatin1(QMetaEnum::fromType<QSerialPort::SerialPortError>().valueToKey(error)),
                                   port->errorString());

    // A write or resource error takes the port down: nothing more comes.
    const bool fatal = error == QSerialPort::WriteError || error == QSerialPort::ResourceError;
    abandonRequestOn(port, fatal || !port->isOpen());

    const QString comName = port->comPortName();
    announce([comName] {
        QListWidgetItem* selected = nullptr;
        AppContext::instance().getCurrentItem(selected);
        if (selected && !comName.isEmpty() && selected->data(RolePortName).toString() == comName
            && selected->data(RoleConnState).toString() != QLatin1String("CREATE")) {
            currentDevicePolling = false;
            selected->setData(RoleConnState, QStringLiteral("UNCONN"));
        }
    });

    if (fatal) {
        takeDownPort(port);
        return;
    }
    // Drop what half arrived. A line that was hung up reports itself here
    // with a resource error.
    port->clearReceiveBuffer();
}

void ModbusASCIIOrRTUConn::takeDownPort(ExtendSerialPort* port)
{
    AppContext& context = AppContext::instance();
    const QString comName = port->comPortName();
    QStringList lost;
    const DeviceMap devices = context.getDeviceMap();
    for (auto it = devices.cbegin(); it != devices.cend(); ++it) {
        if (comName.isEmpty() || it.value().baseInfo.comPort != comName)
            continue;
        lost << it.key();
        removeDeviceTasks(it.key());
    }
    port->setProperty(kConnStatus, false);
    if (port->isOpen())
        port->close();

    announce([this, lost] {
        AppContext& context = AppContext::instance();
        for (const QString& name : lost) {
            emit sigSurveyDeviceTimeout(name);
            emit sigStopDevicePollTaskByName(name);
            QListWidgetItem* item = nullptr;
            if (CMessageBus* bus = context.messageBus())
                emit bus->sigGetDevItemByName(name, item);
            if (item && item->data(RoleConnState).toString() != QLatin1String("CREATE")) {
                item->setData(RoleConnState, QStringLiteral("UNCONN"));
                item->setData(RolePolling, false);
                publishDeviceLost(name);
            }
        }
        showPromptBox(dictText("设备断开连接"));
    });
}

void ModbusASCIIOrRTUConn::slotSerialPortClose()
{
    auto* port = qobject_cast<ExtendSerialPort*>(sender());
    if (!port)
        return;
    Step step(this);
    // Called as the port closes (it still reports itself open).
    abandonRequestOn(port, true);
    removeQueuedIf([port](const ModbTaskStruct& t) { return t.serialPort == port; });
}
