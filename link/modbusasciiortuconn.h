#pragma once

#include "link/imodbusconnmode.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSerialPort>
#include <QString>
#include <QStringList>

#include <functional>

class ExtendSerialPort;
class ModbusProtocalParser;
class QTimer;

// The one serial Modbus link shared by every serial device. Each serial
// port is a line of its own: it has its own two request queues, its own
// request in flight, reply timer, re-sends and quiet waits, and what one
// line waits for never holds up another. On a line, one request is in
// flight at a time.
//
// Order on a line (link/seriallinequeue.h): real-time requests first; of
// the periodic ones, the polled device's (setDevicePolling) and the other
// devices' take turns while both wait, and the others are shared out by
// device (at most one request of each other device before the next of a
// device); a device's own periodic requests keep their order but for a
// leading one (addLeadingTask). Behind real-time ones (a long download),
// a periodic request goes first every SerialLineQueue::kPeriodicWaitMs,
// counted from when the one before was due.
//
// The line's send timer takes the next request, sets its baud rate on the
// port, drops what the port received and nobody took, tells the port which
// reply to await (so an RTU frame ends as soon as its last byte is in),
// writes the frame (announced: sigRequestWritten, each write of a re-sent
// request too) and waits for the frame the port announces. A limit that
// stands for a device's silence counts from that write: how long a request
// waited for its line (behind other requests, a quiet wait) is no silence
// of its device (requestWaitsForWrite tells a request still queued). The reply
// time of a request is 1500 ms, or longer where its frame and its longest
// reply take longer on the wire at its baud rate (link/serialwiretime.h:
// that time half as long again); a block re-sent and the quiet waits use
// the same time.
// Two writes on a line are never less than 50 ms apart, and a waiting
// request goes out as soon as its line is free and 50 ms have passed since
// that line's last write: the line's timer is armed for exactly that
// moment. It runs only while a request is queued; an idle line does not
// wake. The link lives in the thread that creates it, and that thread's
// timers are made fine-grained (an inherited coarse timer slack would
// stretch every interval).
//
// Announcements: whatever the link hands on or tells (a reply to the
// decoder, a download failed, a write unconfirmed, a device lost, a port
// taken down, a box) may run page code that opens a modal box, whose event
// loop runs the link on: its timers, its ports, other devices' requests. So
// the link first settles (idle with the next write scheduled, a re-send
// scheduled, or its quiet wait intact) and only then announces, once the
// step it is in (a tick, a frame, a time-out, a port error or close) has
// ended. Announcements go one at a time in the order they were made; when
// one opens a box, the ones after it (and those of steps run meanwhile) are
// delivered from inside that box's event loop at once: what only updates
// state (the polls stopped, the rows, the emptied state) never waits behind
// a box the user has not closed, and a further box opens on top of it.
//
// Replies:
// - a frame is taken only while a reply is awaited on its line; any other
//   frame is dropped;
// - an answer from another slave address is ignored and the wait goes on;
// - so is an intact answer of the awaited slave that cannot be the answer
//   to the request: another function code (not its exception code), or a
//   register read's answer with another number of data bytes than the
//   registers asked for. It is an earlier request's answer, come late;
// - an answer the codec accepts (result 0) goes to the Modbus reply decoder
//   and ends the wait;
// - the standard reply to a write that the codec finds too short (8 bytes
//   for code 16 in RTU, an echo cut short) confirms the write: it ends the
//   wait and starts the failure count again; of these only a code-104
//   command's echo reaches the decoder, as an accepted reply;
// - an answer that carries nothing to decode is no answer: an exception
//   reply, a reply whose length disagrees with its byte count, and a frame
//   that fails its framing or checksum test are handled at once like a
//   time-out, so a device that only answers so is lost like a silent one
//   (the count starts again only with a reply the codec accepts);
// - the empty frame (the port announced nothing) reaches the decoder, which
//   then repeats a pending history request, and ends the wait.
//
// No answer: a block request (history record 102, fault-wave block or mark
// 105, SCode record 106) is written again up to three times; after that only
// that request is dropped, the download is marked failed in the device's
// profile (transferState EXmlParser::TransferFailed) and the download's
// progress signal tells its page. Any other request counts a failure of its
// device; an unanswered debug-data block (108), which is not written again,
// also ends its download failed that way; an unanswered write (codes 5, 6,
// 15, 16 and 104) is announced on the bus as its task result
// (sigGetModbusTaskResult) with ResultNoAnswer. The 4th failure in a row
// (the 11th while the device is selected) declares the device lost: its
// queued requests dropped, then sigSurveyDeviceTimeout, its shown state
// emptied and one "PROMPT" "<device> 通信失败".
//
// Stopped downloads (dropDownloadRequests, a page's Cancel or Close): their
// queued requests go at once, and a block due for a re-send is not written
// again. One on the line keeps its wait: its reply still reaches the
// decoder, with the ticket of the download it was asked for (so it is never
// taken for a download started after it), but no answer ends it without a
// re-send, a failure counted or a word, so its download keeps the state its
// page gave it. A download given up is marked failed only while it is its
// device's present download of that kind.
//
// Device selection: a device that stops being the polled one loses its
// queued and in-flight reads but not its writes nor the requests of a
// running download (removeDevicePolls); a disconnect, a delete
// (forgetDevice too), a lost device or a port taken down drop them all: a
// download whose request goes so cannot go on and is marked failed at
// once, as when its port closes, and a write that goes so is announced
// unanswered at once. Clearing a queue leaves the requests in flight alone;
// a poll tick's clearing (clearPeriodicTasksOf) drops its own device's
// periodic requests only.
//
// Quiet waits: a frame written may be answered even when the link no longer
// waits for it, and on a half-duplex line a write over that answer would
// garble both, while on any line a late answer would be taken for the next
// request (Modbus RTU carries no request number). So a line stays quiet
// (Abandoned) while answers to its last request's writes are owed; only
// then is its next request written, 50 ms after its last write as ever.
// Those answers are read and discarded: they reach no decoder and count
// nothing; another slave's answer is ignored and the quiet wait goes on.
// The wait ends when every owed answer came, or when its time is over:
// - a request dropped while in flight (its device's requests dropped, a
//   port error): until its reply time has run out;
// - a request written more than once (a block re-sent) and then answered:
//   the answer taken may be an earlier write's, so for the answers to its
//   other writes, as long as its writes were spread plus its reply time;
// - a download request (102, 105, 106, 108) that goes unanswered and is not
//   written again (given up, not re-sent, or of a stopped download): its
//   device may be answering late, so for the answers to all its writes, as
//   long as its writes were spread plus twice its reply time after its last
//   wait ran out. Other requests that go unanswered keep no quiet wait, so
//   that a silent device is declared lost as quickly as ever.
// The quiet wait ends at once when nothing can come any more: the frame was
// not written yet, or its port closes, is taken down or is deleted. A
// request dropped while in flight counts no failure and is not written
// again.
//
// Port errors: a write or resource error (an adapter pulled out, a line hung
// up) takes every device of that port down and closes the port, then tells
// (sigSurveyDeviceTimeout, sigStopDevicePollTaskByName, the rows, one
// "设备断开连接"); from then until the port is connected again (a closed
// port whose "SerialConnStatus" is false), a request for it is dropped as
// it is queued, so nothing is written to or awaited on it and none of its
// devices is declared lost; no error, a time-out and an unsupported pin
// operation are harmless; any other error (parity, framing ...) abandons
// the request in flight on that port, the port stays open and the line
// stays quiet as above; a download request's download is then marked
// failed. A port that closes loses its queued requests. A request that
// names no port is dropped as it is queued.
class ModbusASCIIOrRTUConn : public IModbusConnMode
{
    Q_OBJECT
public:
    enum SerialLinkState {
        Idle = 0,    // nothing in flight
        Taken = 1,   // a request was taken and waits for its write
        Waiting = 2, // its frame was written, the reply timer runs
        Abandoned = 3, // its answers no longer count: they or the quiet wait's end are awaited, then discarded
    };
    Q_ENUM(SerialLinkState)

    static constexpr int kSendInterval = 50;    // least ms between two writes on a line
    static constexpr int kReplyTimeout = 1500;  // least ms a reply is awaited
    static constexpr int kBlockResends = 3;     // re-sends of an unanswered block request
    static constexpr int kLostAfter = 3;        // failures before the 4th declares a device lost
    static constexpr int kSelectedLostAfter = 10; // the same for the selected device
    // Reply times a line keeps quiet after an unanswered download request,
    // beyond the spread of its writes.
    static constexpr int kOwedAnswerReplyTimes = 2;

    // What one line is doing.
    struct LineView {
        const ExtendSerialPort* port = nullptr;
        SerialLinkState state = Idle;
        ModbusProtocal::ModbTaskStruct task; // the request last taken on it
    };

    explicit ModbusASCIIOrRTUConn(QObject* parent = nullptr);
    ~ModbusASCIIOrRTUConn() override;

    // Shorter or longer timings (tests, slow adapters); the reply time is
    // the least a reply is awaited.
    void setTimings(int sendIntervalMs, int replyTimeoutMs);
    // How long the reply to the request is awaited.
    int replyTimeFor(const ModbusProtocal::ModbTaskStruct& request) const;
    // A line's send timer is armed (a request waits for its write).
    bool sendTimerActive() const;

    // Every line the link has had a request for, in no particular order.
    QList<LineView> lines() const;
    // The line of the port (Idle and an empty request when it has none).
    SerialLinkState linkState(const ExtendSerialPort* port) const;
    ModbusProtocal::ModbTaskStruct currentTask(const ExtendSerialPort* port) const;
    // The same for the line that took a request last (the one line of a
    // link used on one port).
    SerialLinkState linkState() const;
    ModbusProtocal::ModbTaskStruct currentTask() const;
    // No line has a request in flight, in a quiet wait or queued.
    bool isIdle() const;
    // Consecutive failures of the device; -1 when it has no entry.
    int failureCount(const QString& deviceName) const { return m_failureCounts.value(deviceName, -1); }
    int realTimeTaskCount() const;
    // Requests of the device waiting on either queue of any line.
    int queuedTaskCount(const QString& deviceName) const;
    // Periodic requests of the device waiting.
    int periodicTaskCountOf(const QString& deviceName) override;
    // The polled device (the one whose poll timer started last of those
    // running): on its line its periodic requests take every other turn
    // (the lines made later too). A device forgotten stops polling.
    void setDevicePolling(const QString& deviceName, bool polling) override;
    QString polledDevice() const { return m_polling.isEmpty() ? QString() : m_polling.last(); }
    bool periodicTaskWaits(const ModbusProtocal::ModbTaskStruct& task) override;
    // A periodic request that goes before its device's waiting ones on its
    // line (link/seriallinequeue.h).
    void addLeadingTask(const ModbusProtocal::ModbTaskStruct& task) override;
    // A request for which `match` holds is queued on a line: not written yet.
    bool requestWaitsForWrite(const std::function<bool(const ModbusProtocal::ModbTaskStruct&)>& match) const;

    // removeDeviceTasks, except that the device's download requests and
    // writes, queued or in flight, stay: each reply of a download asks for
    // the next block, so one dropped request would stall the download for
    // good, and a write is what the user asked the device to do.
    void removeDevicePolls(const QString& deviceName) override;

    static bool isBlockRequest(quint8 funcCode);
    // A write the device confirms by its reply (function codes 5, 6, 15, 16
    // and 104).
    static bool isWriteRequest(quint8 funcCode);
    // A request of a download the reply decoder drives block by block:
    // history (102) and SCode (106) records, fault-wave blocks and marks
    // (105), fault-debug blocks (108).
    static bool isDownloadRequest(quint8 funcCode);
    // The reply confirms a write although the codec finds it too short.
    static bool isShortWriteAcknowledgement(const ModbusProtocal::ModbTaskStruct& request,
                                            const ModbusProtocal::ModbTaskStruct& reply);

signals:
    // The request's frame went to its port (each write of a request
    // written more than once). Announced like any other announcement.
    void sigRequestWritten(const ModbusProtocal::ModbTaskStruct& request);

public slots:
    void addTask(const ModbusProtocal::ModbTaskStruct& task, bool periodic) override;
    void clearPeriodicTasks() override;
    void clearPeriodicTasksOf(const QString& deviceName) override;
    // Periodic requests waiting on every line together.
    int periodicTaskCount() override;
    void clearRealTimeTasks() override;
    // Drops the device's queued requests, abandons its request in flight
    // (a request of another device stays awaited) and sets its count to 0.
    void removeDeviceTasks(const QString deviceName) override;
    // A device gone for good: its requests go as with removeDeviceTasks,
    // and its count with them.
    void forgetDevice(const QString deviceName) override;
    // Downloads stopped by their page: the download requests of these
    // function codes (of the device, or of every device when it is empty)
    // go, as said above.
    void dropDownloadRequests(const QList<quint8>& funcCodes, const QString& deviceName = QString());
    // Stops the reply timers of the lines that await no reply (an abandoned
    // request's reply too), so no line can wait for ever.
    void stopReplyTimer() override;

    void slotError(QSerialPort::SerialPortError error);
    void slotSerialPortReadFinished();
    void slotSerialPortClose();

protected:
    // Hands an accepted reply to the Modbus reply decoder.
    virtual void handOverReply(ModbusProtocal::ModbTaskStruct& reply);
    // Has the decoder publish an emptied state for a lost device.
    virtual void publishDeviceLost(const QString& deviceName);

private:
    class Step;
    struct Line;
    enum class Quiet { Dropped, AnsweredOnce, Unanswered }; // why a line is quiet

    // The line a new request goes to, made when missing; null (the request
    // dropped, and logged) when it names no port or its port is down.
    Line* lineTaking(const ModbusProtocal::ModbTaskStruct& task);
    // The port's line, made when missing; null for no port.
    Line* lineFor(ExtendSerialPort* port);
    Line* lineOf(const QObject* port) const;
    // Runs the announcement once the link's step has ended (at once outside
    // a step): the link is settled by then.
    void announce(std::function<void()> announcement);
    void deliverAnnouncements();
    // Arms the line's send timer for the moment the next write may go, or
    // stops it when nothing waits for a write.
    void scheduleSend(Line& line);
    qint64 msUntilWriteAllowed(const Line& line) const;
    void sendTick(Line& line);
    void replyTimeout(Line& line);
    void writeCurrentTask(Line& line);
    // Connects the signals of a port that has just got its line.
    void watchPort(ExtendSerialPort* port);
    // The request in flight got no usable answer (time-out or unreadable frame).
    void handleNoAnswer(Line& line);
    // Ends the wait for the request in flight (Idle, no re-sends pending).
    void endWait(Line& line);
    // The request in flight was answered: endWait, or for a request written
    // more than once, the quiet wait for the answers to its other writes.
    void endWaitAnswered(Line& line);
    // Keeps the line quiet for `owed` answers at most `ms` (endWait when
    // nothing is owed or the line is gone).
    void keepQuiet(Line& line, Quiet why, int owed, int ms);
    // An unanswered download request that is not written again: the quiet
    // wait for the late answers to its writes.
    void keepQuietForOwedAnswers(Line& line);
    // Drops the request in flight for its device. A frame on an open line
    // may still be answered: the line stays quiet (Abandoned) until its
    // reply or time-out. With `lineGone`, or a frame not written, the wait
    // ends at once.
    void abandonRequestInFlight(Line& line, bool lineGone);
    // A frame came while the line is quiet.
    void takeAbandonedReply(Line& line);
    // What the log says of a quiet wait's answer, or of its end without one.
    static QString quietText(Quiet why, bool answerCame);
    // Marks the request's download failed in its device's profile and
    // announces its progress signal; `why` goes to the log.
    void failBlockDownload(const ModbusProtocal::ModbTaskStruct& task, const char* why = "unanswered");
    // The dropped queued requests cannot go on: each of their downloads is
    // marked failed once, each write is announced unanswered.
    void failDroppedRequests(const QList<ModbusProtocal::ModbTaskStruct>& dropped);
    // sigGetModbusTaskResult of the write with ResultNoAnswer.
    void announceUnansweredWrite(const ModbusProtocal::ModbTaskStruct& task);
    // Counts a failure of the device, and declares it lost on the last.
    void countFailure(const QString& deviceName);
    void takeDownPort(ExtendSerialPort* port);
    // Drops the queued requests for which `drop` holds; with
    // `failDownloads`, their downloads are marked failed.
    void removeQueuedIf(const std::function<bool(const ModbusProtocal::ModbTaskStruct&)>& drop,
                        bool failDownloads = false);
    // The device's request is taken or awaited on the line (not one dropped already).
    static bool onLineFor(const Line& line, const QString& deviceName);
    // Abandons the line's request in flight (the wait ends at once when the
    // line is gone); a download request's download is marked failed.
    void abandonRequestOn(Line& line, bool lineGone);
    void removeLine(const QObject* port);

    QHash<const QObject*, Line*> m_lines; // by port
    const QObject* m_lastTaken = nullptr; // the port of the line that took a request last
    QMap<QString, int> m_failureCounts;
    QStringList m_polling; // devices whose poll timer runs, the one started last at the end
    QTimer* m_continueDelivery = nullptr; // delivers the rest of the announcements at the next turn
    ModbusProtocalParser* m_parser = nullptr;
    int m_sendInterval = kSendInterval;
    int m_replyTimeout = kReplyTimeout;
    int m_stepDepth = 0; // steps of the link under way, one inside another's box
    QList<std::function<void()>> m_announcements;
};
