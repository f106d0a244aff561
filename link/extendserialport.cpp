#include "link/extendserialport.h"

#include "host/comportmap.h"
#include "link/modbusprotocalparser.h"
#include "link/serialwiretime.h"

#include <QTimer>

namespace {
constexpr int kBufferLimit = 1999;
}

ExtendSerialPort::ExtendSerialPort(QObject* parent) : QSerialPort(parent), m_frameTimer(new QTimer(this))
{
    m_frameTimer->setSingleShot(true);
    connect(this, &QSerialPort::readyRead, this, &ExtendSerialPort::slotLocalRead);
    connect(this, &QIODevice::aboutToClose, this, [this] {
        emit sigSerialPortClose();
        // What the closed line left behind must not be glued to the first
        // reply after the next open.
        m_frameTimer->stop();
        m_receiveBuffer.clear();
        m_awaited = AwaitedReply();
    });
    connect(m_frameTimer, &QTimer::timeout, this, &ExtendSerialPort::sigSerialPortReadFinished);
}

ExtendSerialPort::~ExtendSerialPort()
{
    // Close here, while the members still live: the base class would close
    // a port left open after they are gone, and the close handler uses them.
    if (isOpen())
        close();
}

void ExtendSerialPort::setEndChar(const char endChar)
{
    m_endChar = endChar;
}

void ExtendSerialPort::setEndCharCheck(bool check)
{
    m_endCharCheck = check;
}

void ExtendSerialPort::setSilenceInterval(int milliseconds)
{
    m_silenceInterval = milliseconds;
}

void ExtendSerialPort::setSilenceCheck(bool check)
{
    m_silenceCheck = check;
}

void ExtendSerialPort::setProtocolMode(const QString& mode)
{
    m_protocolMode = mode;
}

void ExtendSerialPort::setPortBaudRate(int baud)
{
    setBaudRate(SerialWireTime::lineBaudRate(baud), QSerialPort::AllDirections);
}

void ExtendSerialPort::takeFrame(QByteArray& out)
{
    if (m_receiveBuffer.isEmpty())
        return;
    out = m_receiveBuffer;
    m_receiveBuffer.clear();
}

void ExtendSerialPort::clearReceiveBuffer()
{
    m_frameTimer->stop();
    m_receiveBuffer.clear();
    if (isOpen())
        clear(QSerialPort::Input);
}

void ExtendSerialPort::awaitReply(const AwaitedReply& reply)
{
    m_awaited = reply;
}

bool ExtendSerialPort::awaitedReplyComplete(const QByteArray& chunk) const
{
    if (m_awaited.ascii)
        return !chunk.isEmpty() && chunk.at(chunk.size() - 1) == '\n';
    const int size = m_receiveBuffer.size();
    if (size < 5 || quint8(m_receiveBuffer.at(0)) != m_awaited.slave)
        return false;
    const quint8 code = quint8(m_receiveBuffer.at(1));
    const bool exception = size == 5 && code == (m_awaited.funcCode | 0x80);
    if (!exception && (code != m_awaited.funcCode || !m_awaited.lengths.contains(size)))
        return false;
    const quint16 crc = ModbusProtocalParser::crc16(m_receiveBuffer.constData(), size - 2);
    return quint8(m_receiveBuffer.at(size - 2)) == (crc & 0xFF) && quint8(m_receiveBuffer.at(size - 1)) == (crc >> 8);
}

void ExtendSerialPort::setComPortName(const QString& comName)
{
    m_comPortName = comName;
    setPortName(ComPortMap::devicePath(comName));
}

void ExtendSerialPort::slotLocalRead()
{
    const QByteArray chunk = readAll();
    if (chunk.size() + m_receiveBuffer.size() > kBufferLimit)
        m_receiveBuffer.clear();
    m_receiveBuffer.append(chunk);

    // A frame that ends here is announced on the event loop's next turn,
    // never from inside this read notification: QSerialPort announces no
    // further bytes while it runs, so whatever the announcement leads to
    // (a box and its event loop) would stop the whole line being read.
    if ((m_awaited.ascii || !m_awaited.lengths.isEmpty()) && awaitedReplyComplete(chunk)) {
        m_frameTimer->start(0);
        return;
    }
    if (m_protocolMode == QLatin1String("ASCII")) {
        if (m_endCharCheck && !chunk.isEmpty() && chunk.at(chunk.size() - 1) == m_endChar)
            m_frameTimer->start(0);
    } else if (m_protocolMode == QLatin1String("RTU")) {
        if (m_silenceCheck) {
            m_frameTimer->stop();
            m_frameTimer->start(m_silenceInterval);
        }
    }
}
