#pragma once

#include <QByteArray>
#include <QSerialPort>
#include <QString>
#include <QVector>

class QTimer;

// A serial port that cuts the received bytes into frames: in ASCII mode a
// frame ends with a chunk whose last byte is the end character; in RTU mode
// it ends when no byte has arrived for the silence interval. One object per
// COM port, shared by every device on it. Closing the port drops what was
// received and not taken.
//
// The link names the reply it awaits before each write. Then a frame also
// ends as soon as the received bytes are that reply: an RTU reply of the
// awaited slave and function code, of one of the awaited lengths (or a
// 5-byte exception reply) with a good CRC, or, for an ASCII request, a chunk
// ending with LF whatever the port's mode. Anything else (noise, another
// slave, an unexpected length) still ends by the silence. A frame is
// announced (sigSerialPortReadFinished) from the event loop, never from
// inside the port's read notification, so that what its announcement runs
// (a box with its event loop) cannot hold up the port's further reads.
class ExtendSerialPort : public QSerialPort
{
    Q_OBJECT
public:
    struct AwaitedReply {
        bool ascii = false;   // an ASCII frame, ended by LF
        quint8 slave = 0;
        quint8 funcCode = 0;
        QVector<int> lengths; // RTU: whole frame lengths, CRC included
    };

    explicit ExtendSerialPort(QObject* parent = nullptr);
    ~ExtendSerialPort() override;

    void setEndChar(const char endChar);
    void setEndCharCheck(bool check);
    void setSilenceInterval(int milliseconds);
    void setSilenceCheck(bool check);
    void setProtocolMode(const QString& mode);
    // 1200, 2400, 4800, 19200, 38400, 57600 and 115200 are taken as they
    // are; any other rate gives 9600.
    void setPortBaudRate(int baud);

    // Moves the received bytes into `out`; leaves `out` alone when none.
    void takeFrame(QByteArray& out);
    // Drops what was received and not taken (late replies, noise).
    void clearReceiveBuffer();
    // The reply the link waits for now; replaced by the next call.
    void awaitReply(const AwaitedReply& reply);

    // The Windows-style name ("COM3") under which the program knows the
    // port; the host device path is looked up through the COM port map.
    void setComPortName(const QString& comName);
    QString comPortName() const { return m_comPortName; }

    QString protocolMode() const { return m_protocolMode; }
    int silenceInterval() const { return m_silenceInterval; }
    QByteArray receiveBuffer() const { return m_receiveBuffer; }

signals:
    void sigSerialPortReadFinished();
    void sigSerialPortClose();

public slots:
    void slotLocalRead();

private:
    bool awaitedReplyComplete(const QByteArray& chunk) const;

    QByteArray m_receiveBuffer;
    AwaitedReply m_awaited;
    char m_endChar = '\n';
    bool m_endCharCheck = false;
    QTimer* m_frameTimer = nullptr;
    QString m_protocolMode;
    bool m_silenceCheck = false;
    int m_silenceInterval = 100;
    QString m_comPortName;
};
