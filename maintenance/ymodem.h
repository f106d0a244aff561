#pragma once

#include "maintenance/firmwareimage.h"
#include "maintenance/updateport.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <mutex>
#include <optional>

class QSerialPort;

// The firmware update worker: burns an image into a UPS over a serial line,
// one whole update per doWork1, in a thread of its own (every wait blocks
// that thread; a run needs no event loop).
//
// A run:
// 1. opens the COM port (through the COM port map) at 9600 baud, 8 data
//    bits, no parity, no flow control; a port that cannot be opened (also
//    one the serial link holds) ends the run with "The serial port cannot
//    be opened！1";
// 2. chooses the update code from the software type and the image type
//    (APP: REC 16, INV 32; SBL: REC 17, INV 34) and refuses any other pair
//    without sending anything;
// 3. writes the code to register 357 (Modbus ASCII, slave 1, function 104);
//    no reply ends the run with "Modbus communication unresponsive！1";
// 4. switches the port to the chosen baud rate and sends the image with
//    YMODEM (YmodemSender), pausing headerPauseMs after the header block
//    and answerSettleMs before each block that answers a "C" or an ACK;
// 5. reads the status register 2157 and, by its value: 6 after a good send
//    writes 80 to 2164 (success); 16 reads 2162, 32 reads 2163 (failure);
//    anything else, no value, or 6 after a failed send is a plain failure.
//    Register 2165 gets 96 on every path; its reply value, when there is
//    one, becomes the result code;
// 6. closes the port and reports: success: signalSendUpdateSuccess, then the
//    outcome line; failure: the outcome line, then signalSendDownloadEnd.
//
// Every Modbus exchange drops the unread input, writes its request and
// waits replyMs for a reply ending with LF; an exchange that gets none logs
// "Modbus communication unresponsive！1" and yields no value (the port stays
// open); a reply that fails the checks yields no value silently. There are
// no retries.
//
// A run works on its own copy of the image, and takes its size from the
// bytes (the fileSize argument is not trusted). A serial-port error other
// than a time-out ends the run at once with sigSerialPortError and the port
// closed.
//
// Stopping: resetCounters(), from any thread, clears the run flag; the
// sender looks at it after the handshake and after each acknowledged block
// and then cancels the transfer; the status stage still runs.
//
// Log lines are text, a decimal number and CR LF; the outcome line is text,
// "0x", the result code in lower-case hexadecimal and CR LF. Each log line
// also goes to the debug log.
class Ymodem : public QObject
{
    Q_OBJECT
public:
    // One Modbus request of the update.
    struct RegRequest {
        qint32 protocol = 0; // 0 Modbus ASCII, any other value RTU
        quint8 slaveAddr = 1;
        quint8 funcCode = 0; // 3 (read) or 104 (the device's register write)
        quint8 byteCount = 2;
        quint16 startReg = 0;
        quint16 regCount = 1;
        quint16 value = 0;
    };

    explicit Ymodem(QObject* parent = nullptr);
    // Stops a run, asks the worker's thread to quit and waits for it.
    ~Ymodem() override;

    // Moves the worker into its own thread and starts that thread (once).
    void startThread();
    QThread* workerThread() { return &m_thread; }

    // The waits of the next runs; any thread may set them.
    void setTiming(const UpdateTiming& timing);
    UpdateTiming timing() const;

    // Clears the run flag and the sent-frame count; any thread may call it.
    void resetCounters();
    bool isCanRun() const { return m_canRun.load(); }
    int sentFrameCount() const { return m_sentFrames.load(); }

    // 357 code for a software type ("APP", "SBL") and an image type ("REC",
    // "INV"); 0 when the pair is refused.
    static int updateCode(const QString& softwareType, const QString& imageType);
    static QByteArray buildModbusFrame(const RegRequest& request);
    // The value bytes of a reply, nothing when it fails the checks.
    static std::optional<QByteArray> parseModbusReply(const QByteArray& reply, qint32 protocol);
    // The last whole byte pair of the value bytes, high byte first.
    static std::optional<quint16> replyValue(const QByteArray& reply, qint32 protocol);

public slots:
    void doWork1(QString portName, int baudRate, int fileSize, int yModemPackageSize, File* upsFile,
                 QString downloadFileType);

signals:
    void signalSendMsg(QString sMsg);
    void signalSendDownloadMsg(QString sMsg);
    void signalSendModbusCheckMsg(QString sMsg);
    void signalSendDownloadProcess(int processValue);
    void signalSendDownloadEnd();
    void signalSendUpdateSuccess();
    void sigSerialPortError(int errSigNum);

private:
    enum class Outcome { Success, RecError, InvError, Failure };

    bool openPort(const QString& portName);
    void closePort();
    bool portFailed();
    // One exchange; nothing when no reply came or the reply failed the checks.
    std::optional<quint16> modbusRequest(quint8 funcCode, quint16 reg, quint16 value, bool* answered = nullptr);
    bool ymodemSend(const FirmwareImage& image, int pauseMs);
    void logLine(const QString& text, qint64 number);
    void logCheck(const QString& text, quint32 code);

    QThread m_thread;
    QSerialPort* m_port = nullptr;
    UpdatePort m_line;
    mutable std::mutex m_timingMutex;
    UpdateTiming m_nextTiming;
    UpdateTiming m_timing; // of the run going on
    std::atomic<bool> m_canRun{false};
    std::atomic<int> m_sentFrames{0};
    int m_ackCount = 0;
    int m_packetSize = 1024;
    int m_imageSize = 0;
};
