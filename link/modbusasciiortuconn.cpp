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
      m_parser(new ModbusProtocalParser(this))
{
    m_sendTimer->setTimerType(Qt::PreciseTimer);
    m_sendTimer->setSingleShot(true);
    m_replyTimer->setSingleShot(true);
    m_replyTimer->setTimerType(Qt::PreciseTimer);
    connect(m_sendTimer, &QTimer::timeout, this, &ModbusASCIIOrRTUConn::slotTimeOut);
    connect(m_replyTimer, &QTimer::timeout, this, &ModbusASCIIOrRTUConn::slotSerialPortTimeout);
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
    // Each batch is taken whole: a step that runs inside one of them (in a
    // box's event loop) delivers its own announcements at its own end.
    const QPointer<ModbusASCIIOrRTUConn> alive(this);
    while (!m_announcements.isEmpty()) {
        const QList<std::function<void()>> batch = std::exchange(m_announcements, {});
        for (const auto& announcement : batch) {
            announcement();
            if (!alive)
                return;
        }
    }
}

bool ModbusASCIIOrRTUConn::isBlockRequest(quint8 funcCode)
{
    return funcCode == 102 || funcCode == 105 || funcCode == 106;
}

bool ModbusASCIIOrRTUConn::isDownloadRequest(quint8 funcCode)
{
    return isBlockRequest(funcCode) || funcCode == 108;
}

// ---- queues

void ModbusASCIIOrRTUConn::addTask(const ModbTaskStruct& task, bool periodic)
{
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

void ModbusASCIIOrRTUConn::dropDownloadRequests(const QList<quint8>& funcCodes, const QString& deviceName)
{
    auto stopped = [&funcCodes, &deviceName](const ModbTaskStruct& t) {
        return isDownloadRequest(t.funcCode) && funcCodes.contains(t.funcCode)
            && (deviceName.isEmpty() || t.deviceName == deviceName);
    };
    if (stopped(m_currentTask)) {
        if (m_linkState == Taken) {
            // Due for a re-send: not written again.
            endWait();
        } else if (m_linkState == Waiting) {
            // Its reply is still taken, but nothing follows its silence.
            m_currentStopped = true;
        }
    }
    removeQueuedIf(stopped);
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
        // Nothing can be written; the request ends by its time-out like one
        // the device did not answer.
        qDebug().noquote() << QStringLiteral("---> %1: serial port %2 is not open").arg(m_currentTask.deviceName,
                                                                                      portLabel(port));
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

    // The awaited slave answered.
    if (reply.resultCode == ModbusProtocal::ResultOk) {
        m_failureCounts[name] = 0;
        endWait();
        announce([this, reply]() mutable { handOverReply(reply); });
        return;
    }
    if (isShortWriteAcknowledgement(m_currentTask, reply)) {
        m_failureCounts[name] = 0;
        endWait();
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
    qDebug().noquote() << QStringLiteral("---> %1: reply to the dropped request (function code %2) discarded, %3 bytes")
                              .arg(m_currentTask.deviceName)
                              .arg(m_currentTask.funcCode)
                              .arg(raw.size());
    endWait();
}

void ModbusASCIIOrRTUConn::slotSerialPortTimeout()
{
    Step step(this);
    if (m_linkState == Abandoned) {
        qDebug().noquote() << QStringLiteral("---> %1: no reply to the dropped request (function code %2); the line is free")
                                  .arg(m_currentTask.deviceName)
                                  .arg(m_currentTask.funcCode);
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
    // The reply timer runs on and ends the quiet wait at the latest.
    m_linkState = Abandoned;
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

void ModbusASCIIOrRTUConn::failBlockDownload(const ModbTaskStruct& task)
{
    const QString name = task.deviceName;
    qDebug().noquote() << QStringLiteral("---> %1: function code %2 at %3 unanswered; the download stops")
                              .arg(name)
                              .arg(task.funcCode)
                              .arg(task.startReg);

    AppContext& context = AppContext::instance();
    CMessageBus* bus = context.messageBus();
    EXmlParser::DeviceProfile profile;
    const bool known = context.getDeviceProfile(name, profile);

    switch (task.funcCode) {
    case 102:
        if (known) {
            profile.historyDownload.transferState = EXmlParser::TransferFailed;
            context.setHistoryTransfer(name, profile.historyDownload);
        }
        if (bus) {
            const int total = profile.historyDownload.total;
            announce([bus, name, total] { emit bus->sigHistoryRecordDownloadFinish(name, total); });
        }
        break;
    case 106:
        if (known) {
            profile.scodeDownload.transferState = EXmlParser::TransferFailed;
            context.setScodeTransfer(name, profile.scodeDownload);
        }
        if (bus) {
            const int total = profile.scodeDownload.total;
            announce([bus, name, total] { emit bus->sigScodeRecordDownloadFinish(name, total); });
        }
        break;
    case 105: {
        const bool rectifier = task.tag == QLatin1String("Rectify");
        const bool inverter = task.tag == QLatin1String("Inverter");
        int block = 0;
        int blocks = 0;
        if (known && (rectifier || inverter)) {
            EXmlParser::FaultWaveInfo& wave = rectifier ? profile.rectifyWave : profile.inverterWave;
            wave.transferState = EXmlParser::TransferFailed;
            if (rectifier)
                context.setRectifyWaveTransfer(name, wave);
            else
                context.setInverterWaveTransfer(name, wave);
            block = wave.nextBlock - 1;
            blocks = wave.blockCount();
        }
        if (bus)
            announce([bus, name, block, blocks] { emit bus->sigFaultDataProcess(name, block, blocks); });
        break;
    }
    case 108: {
        int block = 0;
        if (known) {
            profile.faultDebug.transferState = EXmlParser::TransferFailed;
            context.setFaultDebugTransfer(name, profile.faultDebug);
            block = profile.faultDebug.nextBlock - 1;
        }
        if (bus)
            announce([bus, name, block] { emit bus->sigFaultDataProcess(name, block, 4); });
        break;
    }
    default:
        break;
    }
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
