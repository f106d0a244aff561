#include "link/modbusasciiortuconn.h"

#include "app/appcontext.h"
#include "app/finetimers.h"
#include "app/messagebus.h"
#include "app/prompt.h"
#include "app/textdictionary.h"
#include "decode/modbusdataparser.h"
#include "link/extendserialport.h"
#include "link/modbusasciiortuconn_p.h"
#include "link/modbusprotocalparser.h"
#include "link/serialwiretime.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

#include <utility>

using ModbusProtocal::ModbTaskStruct;
using SerialLinkPorts::lineDown;
using SerialLinkPorts::portLabel;

namespace {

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

} // namespace

ModbusASCIIOrRTUConn::ModbusASCIIOrRTUConn(QObject* parent)
    : IModbusConnMode(parent),
      m_continueDelivery(new QTimer(this)),
      m_parser(new ModbusProtocalParser(this))
{
    m_continueDelivery->setSingleShot(true);
    connect(m_continueDelivery, &QTimer::timeout, this, [this] {
        if (m_stepDepth == 0)
            deliverAnnouncements();
    });
    askForFineTimers(); // the send interval must not stretch by a coarse slack
}

ModbusASCIIOrRTUConn::~ModbusASCIIOrRTUConn()
{
    qDeleteAll(m_lines);
}

void ModbusASCIIOrRTUConn::setTimings(int sendIntervalMs, int replyTimeoutMs)
{
    m_sendInterval = qMax(1, sendIntervalMs);
    m_replyTimeout = qMax(1, replyTimeoutMs);
    for (Line* line : qAsConst(m_lines))
        scheduleSend(*line);
}

bool ModbusASCIIOrRTUConn::sendTimerActive() const
{
    for (const Line* line : m_lines) {
        if (line->sendTimer->isActive())
            return true;
    }
    return false;
}

int ModbusASCIIOrRTUConn::replyTimeFor(const ModbTaskStruct& request) const
{
    return SerialWireTime::replyTimeMs(request, m_replyTimeout);
}

// ---- lines

ModbusASCIIOrRTUConn::Line* ModbusASCIIOrRTUConn::lineOf(const QObject* port) const
{
    return m_lines.value(port, nullptr);
}

ModbusASCIIOrRTUConn::Line* ModbusASCIIOrRTUConn::lineFor(ExtendSerialPort* port)
{
    if (!port)
        return nullptr;
    if (Line* line = lineOf(port))
        return line;
    auto* line = new Line;
    line->port = port;
    line->queue.setFavoured(polledDevice());
    line->sendTimer = new QTimer(this);
    line->sendTimer->setTimerType(Qt::PreciseTimer);
    line->sendTimer->setSingleShot(true);
    line->replyTimer = new QTimer(this);
    line->replyTimer->setTimerType(Qt::PreciseTimer);
    line->replyTimer->setSingleShot(true);
    // The timers die with the line, so the line outlives their calls.
    connect(line->sendTimer, &QTimer::timeout, this, [this, line] { sendTick(*line); });
    connect(line->replyTimer, &QTimer::timeout, this, [this, line] { replyTimeout(*line); });
    m_lines.insert(port, line);
    watchPort(port);
    return line;
}

void ModbusASCIIOrRTUConn::removeLine(const QObject* port)
{
    Line* line = m_lines.take(port);
    if (!line)
        return;
    if (m_lastTaken == port)
        m_lastTaken = nullptr;
    delete line->sendTimer;
    delete line->replyTimer;
    delete line;
}

QList<ModbusASCIIOrRTUConn::LineView> ModbusASCIIOrRTUConn::lines() const
{
    QList<LineView> views;
    for (const Line* line : m_lines)
        views << LineView{line->port, line->state, line->currentTask};
    return views;
}

ModbusASCIIOrRTUConn::SerialLinkState ModbusASCIIOrRTUConn::linkState(const ExtendSerialPort* port) const
{
    const Line* line = lineOf(port);
    return line ? line->state : Idle;
}

ModbTaskStruct ModbusASCIIOrRTUConn::currentTask(const ExtendSerialPort* port) const
{
    const Line* line = lineOf(port);
    return line ? line->currentTask : ModbTaskStruct();
}

ModbusASCIIOrRTUConn::SerialLinkState ModbusASCIIOrRTUConn::linkState() const
{
    const Line* line = lineOf(m_lastTaken);
    return line ? line->state : Idle;
}

ModbTaskStruct ModbusASCIIOrRTUConn::currentTask() const
{
    const Line* line = lineOf(m_lastTaken);
    return line ? line->currentTask : ModbTaskStruct();
}

bool ModbusASCIIOrRTUConn::isIdle() const
{
    for (const Line* line : m_lines) {
        if (line->state != Idle || !line->queue.isEmpty())
            return false;
    }
    return true;
}

// ---- announcements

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

ModbusASCIIOrRTUConn::Line* ModbusASCIIOrRTUConn::lineTaking(const ModbTaskStruct& task)
{
    if (!task.serialPort) {
        qDebug().noquote() << QStringLiteral("---> request of %1 (function code %2) names no serial port; dropped")
                                  .arg(task.deviceName)
                                  .arg(task.funcCode);
        return nullptr;
    }
    if (lineDown(task.serialPort)) {
        // Nothing goes to a line taken down until it is opened again.
        qDebug().noquote() << QStringLiteral("---> request of %1 (function code %2) dropped: serial port %3 is down")
                                  .arg(task.deviceName)
                                  .arg(task.funcCode)
                                  .arg(portLabel(task.serialPort));
        return nullptr;
    }
    // Watched from now on, so its errors and its close reach the queued requests.
    return lineFor(task.serialPort);
}

void ModbusASCIIOrRTUConn::addTask(const ModbTaskStruct& task, bool periodic)
{
    if (Line* line = lineTaking(task)) {
        line->queue.add(task, periodic);
        scheduleSend(*line);
    }
}

void ModbusASCIIOrRTUConn::addLeadingTask(const ModbTaskStruct& task)
{
    if (Line* line = lineTaking(task)) {
        line->queue.addLeading(task);
        scheduleSend(*line);
    }
}

void ModbusASCIIOrRTUConn::clearPeriodicTasks()
{
    for (Line* line : qAsConst(m_lines)) {
        line->queue.clearPeriodic();
        scheduleSend(*line);
    }
}

void ModbusASCIIOrRTUConn::clearPeriodicTasksOf(const QString& deviceName)
{
    for (Line* line : qAsConst(m_lines)) {
        line->queue.clearPeriodicOf(deviceName);
        scheduleSend(*line);
    }
}

int ModbusASCIIOrRTUConn::periodicTaskCount()
{
    int count = 0;
    for (const Line* line : qAsConst(m_lines))
        count += line->queue.periodicCount();
    return count;
}

int ModbusASCIIOrRTUConn::periodicTaskCountOf(const QString& deviceName)
{
    int count = 0;
    for (const Line* line : qAsConst(m_lines))
        count += line->queue.periodicCountOf(deviceName);
    return count;
}

void ModbusASCIIOrRTUConn::setDevicePolling(const QString& deviceName, bool polling)
{
    m_polling.removeAll(deviceName);
    if (polling && !deviceName.isEmpty())
        m_polling.append(deviceName);
    const QString polled = polledDevice();
    for (Line* line : qAsConst(m_lines))
        line->queue.setFavoured(polled);
}

bool ModbusASCIIOrRTUConn::periodicTaskWaits(const ModbTaskStruct& task)
{
    const Line* line = lineOf(task.serialPort);
    return line && line->queue.containsPeriodic(
               [&task](const ModbTaskStruct& t) { return ModbusProtocal::asksTheSame(t, task); });
}

int ModbusASCIIOrRTUConn::realTimeTaskCount() const
{
    int count = 0;
    for (const Line* line : m_lines)
        count += line->queue.realTimeCount();
    return count;
}

int ModbusASCIIOrRTUConn::queuedTaskCount(const QString& deviceName) const
{
    int count = 0;
    for (const Line* line : m_lines)
        count += line->queue.countOf(deviceName);
    return count;
}

void ModbusASCIIOrRTUConn::clearRealTimeTasks()
{
    for (Line* line : qAsConst(m_lines)) {
        line->queue.clearRealTime();
        scheduleSend(*line);
    }
}

void ModbusASCIIOrRTUConn::removeQueuedIf(const std::function<bool(const ModbTaskStruct&)>& drop, bool failDownloads)
{
    for (Line* line : qAsConst(m_lines)) {
        const QList<ModbTaskStruct> dropped = line->queue.removeIf(drop);
        scheduleSend(*line);
        if (failDownloads)
            failDroppedRequests(dropped);
    }
}

bool ModbusASCIIOrRTUConn::requestWaitsForWrite(const std::function<bool(const ModbTaskStruct&)>& match) const
{
    for (const Line* line : m_lines) {
        if (line->queue.contains(match))
            return true;
    }
    return false;
}

bool ModbusASCIIOrRTUConn::onLineFor(const Line& line, const QString& deviceName)
{
    return (line.state == Taken || line.state == Waiting) && line.currentTask.deviceName == deviceName;
}

void ModbusASCIIOrRTUConn::removeDeviceTasks(const QString deviceName)
{
    for (Line* line : qAsConst(m_lines)) {
        if (onLineFor(*line, deviceName))
            abandonRequestOn(*line, false);
    }
    removeQueuedIf([&deviceName](const ModbTaskStruct& t) { return t.deviceName == deviceName; }, true);
    m_failureCounts[deviceName] = 0;
}

void ModbusASCIIOrRTUConn::removeDevicePolls(const QString& deviceName)
{
    auto poll = [](const ModbTaskStruct& t) { return !isDownloadRequest(t.funcCode) && !isWriteRequest(t.funcCode); };
    for (Line* line : qAsConst(m_lines)) {
        if (onLineFor(*line, deviceName) && poll(line->currentTask))
            abandonRequestInFlight(*line, false);
    }
    removeQueuedIf([&deviceName, &poll](const ModbTaskStruct& t) { return t.deviceName == deviceName && poll(t); });
    m_failureCounts[deviceName] = 0;
}

void ModbusASCIIOrRTUConn::forgetDevice(const QString deviceName)
{
    removeDeviceTasks(deviceName);
    m_failureCounts.remove(deviceName);
    if (m_polling.contains(deviceName))
        setDevicePolling(deviceName, false);
}

void ModbusASCIIOrRTUConn::stopReplyTimer()
{
    for (Line* line : qAsConst(m_lines)) {
        if (line->state == Idle || line->state == Taken)
            line->replyTimer->stop();
    }
}

// ---- sending

qint64 ModbusASCIIOrRTUConn::msUntilWriteAllowed(const Line& line) const
{
    if (!line.lastWrite.isValid())
        return 0;
    // In nanoseconds: a comparison of whole milliseconds would let a timer
    // that fires a fraction early find 49 ms and wait for another interval.
    const qint64 left = qint64(m_sendInterval) * 1000000 - line.lastWrite.nsecsElapsed();
    return left <= 0 ? 0 : (left + 999999) / 1000000;
}

void ModbusASCIIOrRTUConn::scheduleSend(Line& line)
{
    if (line.state == Waiting || line.state == Abandoned || (line.state == Idle && line.queue.isEmpty())) {
        line.sendTimer->stop();
        return;
    }
    // The moment follows from the last write alone, so arming again keeps it.
    line.sendTimer->start(int(msUntilWriteAllowed(line)));
}

void ModbusASCIIOrRTUConn::sendTick(Line& line)
{
    Step step(this);
    if (line.state == Waiting || line.state == Abandoned)
        return;
    if (msUntilWriteAllowed(line) > 0) {
        scheduleSend(line);
        return;
    }
    if (line.state == Idle) {
        if (!line.queue.take(line.currentTask))
            return;
        ++line.taskSerial;
        line.resendCount = 0;
        line.writes = 0;
        line.answersSeen = 0;
        line.currentStopped = false;
        line.state = Taken;
        m_lastTaken = line.port;
    }
    writeCurrentTask(line);
}

void ModbusASCIIOrRTUConn::writeCurrentTask(Line& line)
{
    ExtendSerialPort* port = line.port;
    const quint64 serial = line.taskSerial;

    QByteArray frame;
    ModbusProtocalParser::buildRequestFrame(line.currentTask, frame);

    line.state = Waiting;
    line.frameWritten = false;
    line.sendTimer->stop();
    line.lastWrite.restart();
    line.replyTimer->start(SerialWireTime::replyTimeMs(line.currentTask, m_replyTimeout, frame.size()));

    if (!port->isOpen()) {
        qDebug().noquote() << QStringLiteral("---> %1: serial port %2 is not open").arg(line.currentTask.deviceName,
                                                                                      portLabel(port));
        // A line taken down awaits nothing. Otherwise nothing can be
        // written, and the request ends by its time-out like one the device
        // did not answer.
        if (lineDown(port))
            endWait(line);
        return;
    }
    // Each of these may report a port error, whose handling can end this
    // request (a hung-up line fails here).
    port->setPortBaudRate(line.currentTask.baudRate);
    if (line.resendCount > 0 && port->isOpen())
        port->clear(QSerialPort::Output);
    // A late reply, noise or another slave's answer must not be glued to
    // the reply of this request.
    port->clearReceiveBuffer();
    if (line.taskSerial != serial || line.state != Waiting || !port->isOpen())
        return;
    ExtendSerialPort::AwaitedReply awaited;
    awaited.ascii = line.currentTask.protocolId == ModbusProtocal::ProtocolAscii;
    awaited.slave = line.currentTask.slaveAddr;
    awaited.funcCode = line.currentTask.funcCode;
    awaited.lengths = ModbusProtocalParser::rtuReplyLengths(line.currentTask);
    port->awaitReply(awaited);

    // The interval counts from the write itself, and the frame goes to the
    // line now, not on a later turn of the event loop, so the device never
    // sees two frames closer than the interval.
    line.lastWrite.restart();
    // From here on a reply may come, even when the write reports an error.
    line.frameWritten = true;
    if (line.writes++ == 0)
        line.firstWrite.restart();
    if (port->write(frame) == 0)
        qDebug().noquote() << line.currentTask.deviceName << QStringLiteral("串口数据发送识别");
    else if (port->isOpen())
        port->flush();
    const ModbTaskStruct written = line.currentTask;
    announce([this, written] { emit sigRequestWritten(written); });
}

// ---- replies

void ModbusASCIIOrRTUConn::slotSerialPortReadFinished()
{
    auto* port = qobject_cast<ExtendSerialPort*>(sender());
    if (!port)
        return;
    Step step(this);
    Line* line = lineOf(port);
    if (line && line->state == Abandoned) {
        takeAbandonedReply(*line);
        return;
    }
    if (!line || line->state != Waiting) {
        QByteArray stale;
        port->takeFrame(stale);
        if (!stale.isEmpty())
            qDebug().noquote() << QStringLiteral("---> %1 bytes on %2 dropped: no reply is awaited there")
                                      .arg(stale.size())
                                      .arg(portLabel(port));
        return;
    }

    const ModbTaskStruct& task = line->currentTask;
    QByteArray raw;
    port->takeFrame(raw);
    const QString name = task.deviceName;
    ModbTaskStruct reply = ModbusProtocalParser::parseResponse(task.protocolId, task.slaveAddr, name, task.startReg,
                                                               task.tag, raw);
    reply.download = task.download;

    if (reply.resultCode == ModbusProtocal::ResultOtherSlave) {
        qDebug().noquote() << QStringLiteral("\n--->ModbusASCIIOrRTUConn::slotSerialPortReadFinished errCode:")
                           << reply.resultCode;
        return;
    }

    if (raw.isEmpty()) {
        // The port announced nothing. The decoder uses this to repeat a
        // pending history request.
        endWait(*line);
        announce([this, reply]() mutable { handOverReply(reply); });
        return;
    }

    if (!frameIntact(task.protocolId, raw)) {
        qDebug().noquote() << QStringLiteral("---> %1: unreadable reply to function code %2 (result %3), taken as no answer")
                                  .arg(name)
                                  .arg(task.funcCode)
                                  .arg(reply.resultCode);
        line->replyTimer->stop();
        handleNoAnswer(*line);
        return;
    }

    if (!couldAnswer(task, reply)) {
        qDebug().noquote() << QStringLiteral("---> %1: answer of function code %2 with %3 data bytes ignored: not that to function code %4 at %5 (an earlier request's, late)")
                                  .arg(name)
                                  .arg(reply.funcCode)
                                  .arg(reply.data.size())
                                  .arg(task.funcCode)
                                  .arg(task.startReg);
        return;
    }

    // The awaited slave answered.
    if (reply.resultCode == ModbusProtocal::ResultOk) {
        m_failureCounts[name] = 0;
        endWaitAnswered(*line);
        announce([this, reply]() mutable { handOverReply(reply); });
        return;
    }
    if (isShortWriteAcknowledgement(task, reply)) {
        m_failureCounts[name] = 0;
        endWaitAnswered(*line);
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
                              .arg(task.funcCode)
                              .arg(reply.resultCode);
    ++line->answersSeen;
    line->replyTimer->stop();
    handleNoAnswer(*line);
}

bool ModbusASCIIOrRTUConn::isShortWriteAcknowledgement(const ModbTaskStruct& request, const ModbTaskStruct& reply)
{
    // The codec wants at least 9 bytes besides the checksum for these codes
    // (the whole echo); the standard reply to a code-16 write (6 bytes and
    // the CRC) and an echo cut short are shorter, yet confirm the write.
    return reply.resultCode == ModbusProtocal::ResultBadLength && reply.funcCode == request.funcCode
        && (request.funcCode == 15 || request.funcCode == 16 || request.funcCode == 104);
}

void ModbusASCIIOrRTUConn::takeAbandonedReply(Line& line)
{
    const ModbTaskStruct& task = line.currentTask;
    QByteArray raw;
    line.port->takeFrame(raw);
    if (raw.isEmpty())
        return; // nothing came: the line stays quiet
    const ModbTaskStruct reply = ModbusProtocalParser::parseResponse(task.protocolId, task.slaveAddr,
                                                                     task.deviceName, task.startReg, task.tag, raw);
    if (reply.resultCode == ModbusProtocal::ResultOtherSlave)
        return; // not the reply the line is kept quiet for
    qDebug().noquote() << QStringLiteral("---> %1: %2 (function code %3 at %4) discarded, %5 bytes")
                              .arg(task.deviceName, quietText(line.quiet, true))
                              .arg(task.funcCode)
                              .arg(task.startReg)
                              .arg(raw.size());
    if (--line.answersOwed > 0)
        return; // another write of it may still be answered
    endWait(line);
}

QString ModbusASCIIOrRTUConn::quietText(Quiet why, bool answerCame)
{
    switch (why) {
    case Quiet::Dropped:
        return answerCame ? QStringLiteral("reply to the dropped request") : QStringLiteral("no reply to the dropped request");
    case Quiet::AnsweredOnce:
        return answerCame ? QStringLiteral("further answer") : QStringLiteral("no further answer");
    case Quiet::Unanswered:
        break;
    }
    return answerCame ? QStringLiteral("late answer") : QStringLiteral("no late answer");
}

void ModbusASCIIOrRTUConn::replyTimeout(Line& line)
{
    Step step(this);
    const ModbTaskStruct& task = line.currentTask;
    if (line.state == Abandoned) {
        qDebug().noquote() << QStringLiteral("---> %1: %2 (function code %3 at %4); the line is free")
                                  .arg(task.deviceName, quietText(line.quiet, false))
                                  .arg(task.funcCode)
                                  .arg(task.startReg);
        endWait(line);
        return;
    }
    if (line.state != Waiting)
        return;
    qDebug().noquote() << QStringLiteral("---> %1: function code %2 at %3 unanswered within %4 ms")
                              .arg(task.deviceName)
                              .arg(task.funcCode)
                              .arg(task.startReg)
                              .arg(line.replyTimer->interval());
    handleNoAnswer(line);
}

void ModbusASCIIOrRTUConn::endWait(Line& line)
{
    line.replyTimer->stop();
    line.state = Idle;
    line.resendCount = 0;
    // The next request goes as soon as the interval since the last write allows.
    scheduleSend(line);
}

void ModbusASCIIOrRTUConn::keepQuiet(Line& line, Quiet why, int owed, int ms)
{
    const ExtendSerialPort* port = line.port;
    if (owed <= 0 || !line.frameWritten || !port->isOpen()) {
        endWait(line);
        return;
    }
    line.replyTimer->start(ms);
    line.state = Abandoned;
    line.quiet = why;
    line.answersOwed = owed;
    line.resendCount = 0;
    scheduleSend(line);
    QString what;
    switch (why) {
    case Quiet::Dropped:
        what = QStringLiteral("dropped; the line stays quiet until its reply or time-out");
        break;
    case Quiet::AnsweredOnce:
        what = QStringLiteral("answered after %1 writes; the line stays quiet for the answers to the others")
                   .arg(line.writes);
        break;
    case Quiet::Unanswered:
        what = QStringLiteral("written %1 times, unanswered; the line stays quiet for late answers").arg(line.writes);
        break;
    }
    qDebug().noquote() << QStringLiteral("---> %1: request of function code %2 at %3 %4, %5 ms at most")
                              .arg(line.currentTask.deviceName)
                              .arg(line.currentTask.funcCode)
                              .arg(line.currentTask.startReg)
                              .arg(what)
                              .arg(ms);
}

void ModbusASCIIOrRTUConn::endWaitAnswered(Line& line)
{
    // The answer may be that of an earlier write, late; the answers of the
    // other writes then follow it about as far apart as the writes were.
    keepQuiet(line, Quiet::AnsweredOnce, line.writes - line.answersSeen - 1,
              line.writeSpreadMs() + line.replyTimer->interval());
}

void ModbusASCIIOrRTUConn::keepQuietForOwedAnswers(Line& line)
{
    // The last wait has just run out; an answer as late again as the writes
    // were spread, and later still by the reply time, is awaited.
    keepQuiet(line, Quiet::Unanswered, line.writes - line.answersSeen,
              line.writeSpreadMs() + kOwedAnswerReplyTimes * line.replyTimer->interval());
}

void ModbusASCIIOrRTUConn::abandonRequestInFlight(Line& line, bool lineGone)
{
    const bool answerMayCome = line.frameWritten && line.port->isOpen() && !lineGone;
    if (line.state == Abandoned && answerMayCome)
        return; // dropped already, its reply still awaited
    if (line.state != Waiting || !answerMayCome) {
        endWait(line);
        return;
    }
    // Quiet for what is left of its reply time; each write of the request
    // may be answered.
    keepQuiet(line, Quiet::Dropped, qMax(1, line.writes - line.answersSeen), qMax(0, line.replyTimer->remainingTime()));
}

void ModbusASCIIOrRTUConn::handleNoAnswer(Line& line)
{
    const ModbTaskStruct task = line.currentTask;
    const QString name = task.deviceName;

    if (line.currentStopped) {
        qDebug().noquote() << QStringLiteral("---> %1: function code %2 at %3 unanswered; its download was stopped")
                                  .arg(name)
                                  .arg(task.funcCode)
                                  .arg(task.startReg);
        keepQuietForOwedAnswers(line);
        return;
    }
    if (isBlockRequest(task.funcCode) && line.resendCount < kBlockResends) {
        ++line.resendCount;
        qDebug().noquote() << QStringLiteral("\n ---> into resend proceedings!!!\n");
        // Written again by the send timer.
        line.state = Taken;
        scheduleSend(line);
        return;
    }
    // Settled first: idle with the next write scheduled, or quiet for the
    // late answers a download request may still get.
    if (isDownloadRequest(task.funcCode)) {
        keepQuietForOwedAnswers(line);
        failBlockDownload(task);
        // A block request counts no failure; a debug-data block (not
        // written again) does, as any other request.
        if (isBlockRequest(task.funcCode))
            return;
    } else {
        endWait(line);
    }
    if (isWriteRequest(task.funcCode))
        announceUnansweredWrite(task);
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
