#pragma once

#include <QByteArray>
#include <QSerialPort>

// The waits of one firmware update run, in milliseconds (tests set their own).
struct UpdateTiming {
    int writeMs = 30000;       // a frame, block or control byte must be written within this
    int replyMs = 300;         // a Modbus reply: 100 ms for the device to answer, 200 ms more to wait
    int handshakeMs = 3000;    // the receiver's first "C" is looked for this long
    int answerMs = 3000;       // an ACK, or the receiver's second "C"
    int headerPauseMs = 1000;  // pause after the header block, before its ACK is looked for
    // Pause between a receiver's answer ("C" or ACK) and the next block: a
    // receiver may drop its input right after answering (lrzsz's rb flushes
    // its input a fraction of a millisecond after every "C" and ACK it
    // writes), and a block that came before that would be lost.
    int answerSettleMs = 2;
};

// The serial line of one firmware update run as the update worker and the
// YMODEM sender see it: blocking calls in the caller's thread (no event
// loop is needed), one receive buffer shared by every wait, and one error
// state.
//
// - discardInput() drops what was received and not taken (this buffer, the
//   port's buffer and the driver's queue); the output side is never dropped.
// - write() writes in one call and waits until written; false when not
//   written in time.
// - takeByte() hands out the next received byte, waiting for data only when
//   none is buffered; the rest of a read stays for the next call, so an ACK
//   and a "C" that come in one read are two answers.
// - readFrame() takes the bytes up to and including the next LF, or what
//   came when the time ran out without one; empty when nothing came.
// - A port error other than a time-out (a hung-up line, a failed write) is
//   kept as failure(); from then on every call fails at once.
class UpdatePort
{
public:
    explicit UpdatePort(QSerialPort* port = nullptr) : m_port(port) {}

    void setPort(QSerialPort* port);
    QSerialPort* port() const { return m_port; }

    // Forgets buffered bytes and a previous failure (start of a run).
    void reset();
    void discardInput();
    bool write(const QByteArray& bytes, int timeoutMs);
    bool takeByte(char& out, int timeoutMs);
    QByteArray readFrame(int timeoutMs);

    // Takes a port error other than a time-out into failure() (after a
    // call on the port made elsewhere, such as a change of baud rate).
    void checkError();
    QSerialPort::SerialPortError failure() const { return m_failure; }
    bool failed() const { return m_failure != QSerialPort::NoError; }

private:
    bool fill(int timeoutMs);

    QSerialPort* m_port = nullptr;
    QByteArray m_buffer;
    QSerialPort::SerialPortError m_failure = QSerialPort::NoError;
};
