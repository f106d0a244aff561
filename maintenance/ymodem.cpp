/*
 * Runs one whole firmware update per doWork1 call, on the worker's own thread. It copies the
 * image, opens the port at the command baud and writes an update code over Modbus. It then
 * switches the baud, hands the line to YmodemSender, reads status registers to choose an outcome,
 * and closes the port. Every Modbus exchange goes through modbusRequest, which builds its frame
 * with buildModbusFrame and decodes the reply through replyValue and parseModbusReply. portFailed
 * is checked after each stage, so a serial error ends the run at once. Timing is copied from
 * m_nextTiming under the mutex when a run starts, so setTiming only affects later runs.
 */
#include "maintenance/ymodem.h"

#include "host/comportmap.h"
#include "link/modbusprotocal.h"
#include "link/modbusprotocalparser.h"
#include "maintenance/ymodemsender.h"

#include <QDebug>
#include <QSerialPort>

namespace {

// These are the function codes parseModbusReply switches on; a valid reply carrying any other
// function code yields an empty value and so no register value.
constexpr quint8 kRead = 3;
constexpr quint8 kWrite = 104;
constexpr quint16 kUpdateCodeReg = 357;
constexpr quint16 kStatusReg = 2157;
constexpr quint16 kRecCodeReg = 2162;
constexpr quint16 kInvCodeReg = 2163;
constexpr quint16 kConfirmReg = 2164;
constexpr quint16 kCloseReg = 2165;
constexpr quint16 kConfirmValue = 80;
constexpr quint16 kCloseValue = 96;
// Status values read from kStatusReg; kStatusDone counts as success only together with a send that
// YmodemSender reported as good.
constexpr quint16 kStatusDone = 6;
constexpr quint16 kStatusRecError = 16;
constexpr quint16 kStatusInvError = 32;
// The Modbus stage always runs at this rate; the caller's baudRate is applied only after the
// update code has been answered.
constexpr int kCommandBaud = 9600;

const QString kApp = QStringLiteral("APP");
const QString kSbl = QStringLiteral("SBL");

} // namespace

Ymodem::Ymodem(QObject* parent) : QObject(parent)
{
    // Registering the pointer type lets doWork1 be invoked through a queued connection from
    // another thread with a File* argument.
    qRegisterMetaType<File*>("File*");
}

Ymodem::~Ymodem()
{
    // Clearing the flag first makes a running send cancel at its next check, so the thread can
    // come back from doWork1 and finish.
    m_canRun = false;
    if (!m_thread.isRunning())
        return;
    // quit only ends the event loop; a doWork1 still running keeps the thread busy until its own
    // waits end, hence the bounded wait and then the unbounded one.
    m_thread.quit();
    if (m_thread.wait(2000)) {
        qDebug() << "Thread Exit";
        return;
    }
    // A stopped run ends within its own waits; the worker must not go away
    // under it.
    m_thread.wait();
}

void Ymodem::startThread()
{
    // Both steps are guarded, so repeated calls are harmless; once moved, slots invoked through
    // queued connections run on m_thread.
    if (thread() != &m_thread)
        moveToThread(&m_thread);
    if (!m_thread.isRunning())
        m_thread.start(QThread::InheritPriority);
}

void Ymodem::setTiming(const UpdateTiming& timing)
{
    // The same mutex guards the copy doWork1 takes, so a run never sees a half-written timing.
    std::lock_guard<std::mutex> lock(m_timingMutex);
    m_nextTiming = timing;
}

UpdateTiming Ymodem::timing() const
{
    std::lock_guard<std::mutex> lock(m_timingMutex);
    return m_nextTiming;
}

void Ymodem::resetCounters()
{
    // Both fields are atomic, so this may be called during a run; the sender sees the cleared flag
    // at its next check and cancels.
    m_canRun = false;
    m_sentFrames = 0;
}

int Ymodem::updateCode(const QString& softwareType, const QString& imageType)
{
    // Matching is exact and case-sensitive: ("SBL", "INV") gives 34, while ("APP", "rec") gives 0,
    // which doWork1 treats as a refused pair.
    const bool rec = imageType == QLatin1String("REC");
    const bool inv = imageType == QLatin1String("INV");
    if (softwareType == kApp)
        return rec ? 16 : (inv ? 32 : 0);
    if (softwareType == kSbl)
        return rec ? 17 : (inv ? 34 : 0);
    return 0;
}

QByteArray Ymodem::buildModbusFrame(const RegRequest& request)
{
    ModbusProtocal::ModbTaskStruct task;
    // RegRequest defaults to protocol 0, so every request of a run is Modbus ASCII to slave 1, one
    // register, two bytes.
    task.protocolId = request.protocol == 0 ? ModbusProtocal::ProtocolAscii : ModbusProtocal::ProtocolRtu;
    task.slaveAddr = request.slaveAddr;
    task.funcCode = request.funcCode;
    task.startReg = request.startReg;
    task.regCount = request.regCount;
    task.byteCount = request.byteCount;
    task.regValue = request.value;
    QByteArray frame;
    ModbusProtocalParser::buildRequestFrame(task, frame);
    return frame;
}

std::optional<QByteArray> Ymodem::parseModbusReply(const QByteArray& reply, qint32 protocol)
{
    const bool ascii = protocol == 0;
    ModbusProtocal::ModbTaskStruct check;
    check.protocolId = ascii ? ModbusProtocal::ProtocolAscii : ModbusProtocal::ProtocolRtu;
    // checkFrame fills body and resultCode; body is indexed only after the result is ResultOk.
    QByteArray body; // from the address on, checksum included
    ModbusProtocalParser::checkFrame(check, body, reply, reply.size());
    if (check.resultCode != ModbusProtocal::ResultOk)
        return std::nullopt;
    switch (static_cast<quint8>(body.at(1))) {
    case kRead: {
        // For a read, body[2] is the byte count. An ASCII body is address, function, count, data
        // and one check byte (4 extra bytes), while RTU has two check bytes (5). So an ASCII reply
        // with count 2 must have a 6-byte body, and bytes 3 and 4 are returned.
        const int count = static_cast<quint8>(body.at(2));
        if (count != body.size() - (ascii ? 4 : 5))
            return std::nullopt;
        return body.mid(3, count);
    }
    // A write reply is returned whole, check bytes included, so replyValue takes the last whole
    // byte pair of that body.
    case kWrite:
        return body;
    default:
        return QByteArray();
    }
}

std::optional<quint16> Ymodem::replyValue(const QByteArray& reply, qint32 protocol)
{
    const std::optional<QByteArray> bytes = parseModbusReply(reply, protocol);
    if (!bytes || bytes->size() < 2)
        return std::nullopt;
    // Takes the last complete pair: with 5 bytes, last = (5/2 - 1) * 2 = 2, so bytes 2 and 3 form
    // the value and byte 4 is ignored.
    const int last = (bytes->size() / 2 - 1) * 2;
    return static_cast<quint16>((static_cast<quint8>(bytes->at(last)) << 8) | static_cast<quint8>(bytes->at(last + 1)));
}

void Ymodem::logLine(const QString& text, qint64 number)
{
    // The signal gets the line with CR LF; the debug copy is trimmed and prefixed instead.
    const QString line = text + QString::number(number) + QStringLiteral("\r\n");
    qDebug().noquote() << QStringLiteral("---> ") + line.trimmed();
    emit signalSendDownloadMsg(line);
}

void Ymodem::logCheck(const QString& text, quint32 code)
{
    // For example, code 96 gives the text followed by "0x60" and CR LF.
    const QString line = text + QStringLiteral("0x") + QString::number(code, 16) + QStringLiteral("\r\n");
    qDebug().noquote() << QStringLiteral("---> ") + line.trimmed();
    emit signalSendModbusCheckMsg(line);
}

bool Ymodem::openPort(const QString& portName)
{
    // The port is created on the first run, inside doWork1, so it belongs to the thread that runs
    // updates and is reused by later runs.
    if (!m_port)
        m_port = new QSerialPort(this);
    if (m_port->isOpen())
        m_port->close();
    // A name the map turns into an empty path counts as a failed open without trying the device.
    m_port->setPortName(ComPortMap::devicePath(portName));
    m_port->setBaudRate(kCommandBaud, QSerialPort::AllDirections);
    m_port->setDataBits(QSerialPort::Data8);
    m_port->setParity(QSerialPort::NoParity);
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    m_line.setPort(m_port);
    const bool opened = !m_port->portName().isEmpty() && m_port->open(QIODevice::ReadWrite);
    m_line.reset();
    return opened;
}

void Ymodem::closePort()
{
    m_line.discardInput();
    if (m_port && m_port->isOpen())
        m_port->close();
}

bool Ymodem::portFailed()
{
    // Callers return at once when this is true, without signalSendDownloadEnd, so
    // sigSerialPortError is the only end signal of such a run.
    m_line.checkError();
    if (!m_line.failed())
        return false;
    const int code = static_cast<int>(m_line.failure());
    qDebug().noquote() << QStringLiteral("---> update stopped by serial port error %1").arg(code);
    if (m_port && m_port->isOpen())
        m_port->close();
    emit sigSerialPortError(code);
    return true;
}

std::optional<quint16> Ymodem::modbusRequest(quint8 funcCode, quint16 reg, quint16 value, bool* answered)
{
    RegRequest request;
    request.funcCode = funcCode;
    request.startReg = reg;
    request.value = value;
    // Bytes left over from earlier exchanges or from the YMODEM stage are dropped so they are not
    // taken as this reply.
    m_line.discardInput();
    m_line.write(buildModbusFrame(request), m_timing.writeMs);
    const QByteArray reply = m_line.readFrame(m_timing.replyMs);
    if (answered)
        *answered = !reply.isEmpty();
    // The unresponsive line is skipped when the silence came from a port failure, which portFailed
    // reports on its own.
    if (reply.isEmpty()) {
        if (!m_line.failed())
            logLine(QStringLiteral("Modbus communication unresponsive！"), 1);
        return std::nullopt;
    }
    return replyValue(reply, request.protocol);
}

bool Ymodem::ymodemSend(const FirmwareImage& image, int pauseMs)
{
    YmodemSender::Hooks hooks;
    // The hooks tie the sender to this worker's signals and atomics; frameSent increments the
    // counter that sentFrameCount reads from other threads.
    hooks.log = [this](const QString& text, qint64 number) { logLine(text, number); };
    hooks.progress = [this](int percent) { emit signalSendDownloadProcess(percent); };
    hooks.canRun = [this] { return m_canRun.load(); };
    hooks.frameSent = [this] { return ++m_sentFrames; };
    YmodemSender sender(m_line, m_timing, hooks);
    const bool sent = sender.send(image, m_packetSize, pauseMs);
    m_ackCount = sender.acknowledgedBlocks();
    return sent;
}

void Ymodem::doWork1(QString portName, int baudRate, int fileSize, int yModemPackageSize, File* upsFile,
                     QString downloadFileType)
{
    // The size is taken from the snapshot's bytes instead.
    Q_UNUSED(fileSize)
    {
        std::lock_guard<std::mutex> lock(m_timingMutex);
        m_timing = m_nextTiming;
    }
    const FirmwareImage image = upsFile ? upsFile->snapshot() : FirmwareImage();
    m_imageSize = image.bytes.size();
    // Any value other than 128 falls back to 1024, for example 512 sends 1024-byte blocks.
    m_packetSize = yModemPackageSize == 128 ? 128 : 1024;
    // The flag is set before any wait, so a resetCounters call from now on stops this run.
    m_canRun = true;
    m_ackCount = 0;
    m_sentFrames = 0;

    if (!openPort(portName)) {
        logLine(QStringLiteral("The serial port cannot be opened！"), 1);
        emit signalSendDownloadEnd();
        return;
    }

    const int code = updateCode(downloadFileType, image.type);
    // A refused pair ends the run before any Modbus traffic, with the port closed.
    if (code == 0) {
        if (downloadFileType == kApp)
            logLine(QStringLiteral("App file type error！ error code: "), 0);
        else if (downloadFileType == kSbl)
            logLine(QStringLiteral("Sbl file type error！error code: "), 0);
        else
            logLine(QStringLiteral("Update file type error！error code: "), 0);
        closePort();
        emit signalSendDownloadEnd();
        return;
    }
    logLine(downloadFileType == kApp ? QStringLiteral("Start update app file ！update code: ")
                                     : QStringLiteral("Start update sbl file ！update code: "),
            code);

    bool answered = false;
    // Only whether any reply came matters here; a reply that fails the checks still lets the run
    // go on.
    modbusRequest(kWrite, kUpdateCodeReg, static_cast<quint16>(code), &answered);
    if (portFailed())
        return;
    if (!answered) {
        closePort();
        emit signalSendDownloadEnd();
        return;
    }

    // The baud switch happens only after the device answered at the command rate.
    m_port->setBaudRate(baudRate, QSerialPort::AllDirections);
    if (portFailed())
        return;

    // The send result is logged, but the status stage runs whether or not the send succeeded.
    const bool sent = ymodemSend(image, m_timing.headerPauseMs);
    logLine(QStringLiteral("Ymodem update status(0:failure/1:success): "), sent ? 1 : 0);
    if (portFailed())
        return;

    const std::optional<quint16> status = modbusRequest(kRead, kStatusReg, 0);
    if (portFailed())
        return;

    Outcome outcome = Outcome::Failure;
    // Success needs both status 6 and a good local send; 16 and 32 choose their error path
    // whatever the send result was.
    if (status && *status == kStatusDone && sent)
        outcome = Outcome::Success;
    else if (status && *status == kStatusRecError)
        outcome = Outcome::RecError;
    else if (status && *status == kStatusInvError)
        outcome = Outcome::InvError;

    quint32 result = 0;
    QString text;
    switch (outcome) {
    case Outcome::Success:
        result = modbusRequest(kWrite, kConfirmReg, kConfirmValue).value_or(0);
        text = QStringLiteral("Update success！code: ");
        break;
    case Outcome::RecError: {
        const quint16 value = modbusRequest(kRead, kRecCodeReg, 0).value_or(0);
        // A zero or missing register value is replaced by 2 (3 on the inverter path), though the
        // close reply below may still override the result.
        result = value ? value : 2;
        text = QStringLiteral("Rec update error! reg 2162 rx code: ");
        break;
    }
    case Outcome::InvError: {
        const quint16 value = modbusRequest(kRead, kInvCodeReg, 0).value_or(0);
        result = value ? value : 3;
        text = QStringLiteral("Inv update error! reg 2163 rx code: ");
        break;
    }
    case Outcome::Failure:
        text = QStringLiteral("Update error reg 2157 rx error! reg 2165 rx code: ");
        break;
    }
    if (portFailed())
        return;

    // The close write is made on every outcome; when it gets a reply value, that value replaces
    // any result set above.
    if (const std::optional<quint16> closing = modbusRequest(kWrite, kCloseReg, kCloseValue))
        result = *closing;
    if (portFailed())
        return;
    // On this path the port is closed only here; the early returns left through portFailed, which
    // had already closed it.
    closePort();

    // The order differs: on success the signal comes before the outcome line, on failure after it.
    if (outcome == Outcome::Success) {
        emit signalSendUpdateSuccess();
        logCheck(text, result);
    } else {
        logCheck(text, result);
        emit signalSendDownloadEnd();
    }
}
