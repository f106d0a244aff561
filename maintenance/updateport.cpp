/*
 * Implements a blocking, buffered view of one serial port. fill is the only place that reads from
 * the port into m_buffer, and takeByte and readFrame consume from that buffer, so bytes left over
 * from one read serve the next call. checkError runs after each port operation and latches the
 * first error other than a time-out into m_failure, after which write and fill refuse at once.
 * setPort or reset clears both the buffer and the latched failure.
 */
#include "maintenance/updateport.h"

#include <QElapsedTimer>

void UpdatePort::setPort(QSerialPort* port)
{
    m_port = port;
    reset();
}

void UpdatePort::reset()
{
    m_buffer.clear();
    m_failure = QSerialPort::NoError;
    if (m_port)
        m_port->clearError();
}

void UpdatePort::checkError()
{
    if (!m_port)
        return;
    const QSerialPort::SerialPortError error = m_port->error();
    // A time-out from a waitFor call is cleared so that it never latches as a failure.
    if (error == QSerialPort::TimeoutError) {
        m_port->clearError();
        return;
    }
    // Only the first error is kept, and later ones are ignored.
    if (error != QSerialPort::NoError && !failed())
        m_failure = error;
}

void UpdatePort::discardInput()
{
    m_buffer.clear();
    if (!m_port || failed() || !m_port->isOpen())
        return;
    m_port->clear(QSerialPort::Input);
    checkError();
}

bool UpdatePort::write(const QByteArray& bytes, int timeoutMs)
{
    if (!m_port || failed())
        return false;
    if (m_port->write(bytes) != bytes.size()) {
        checkError();
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    // The wait is bounded by the time left. If bytes remain when time runs out, the result is
    // false.
    while (m_port->bytesToWrite() > 0) {
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0)
            break;
        m_port->waitForBytesWritten(int(left));
        checkError();
        if (failed())
            return false;
    }
    return m_port->bytesToWrite() == 0;
}

bool UpdatePort::fill(int timeoutMs)
{
    if (!m_port || failed())
        return false;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const int before = m_buffer.size();
        if (m_port->bytesAvailable() > 0)
            m_buffer += m_port->readAll();
        checkError();
        // Any new data counts as success, even a single byte.
        if (m_buffer.size() > before)
            return true;
        if (failed())
            return false;
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0)
            return false;
        m_port->waitForReadyRead(int(left));
    }
}

bool UpdatePort::takeByte(char& out, int timeoutMs)
{
    if (m_buffer.isEmpty() && !fill(timeoutMs))
        return false;
    out = m_buffer.at(0);
    m_buffer.remove(0, 1);
    return true;
}

QByteArray UpdatePort::readFrame(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const int end = m_buffer.indexOf('\n');
        if (end >= 0) {
            const QByteArray frame = m_buffer.left(end + 1);
            m_buffer.remove(0, end + 1);
            return frame;
        }
        // The time left is clamped to 0, so once time is out fill makes one last poll with no
        // wait.
        if (!fill(int(qMax<qint64>(0, timeoutMs - clock.elapsed()))))
            break;
    }
    // With no LF, everything buffered is returned, which may be empty.
    const QByteArray frame = m_buffer;
    m_buffer.clear();
    return frame;
}
