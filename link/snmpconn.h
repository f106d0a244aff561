#pragma once

#include "link/imodbusconnmode.h"

#include <QElapsedTimer>
#include <QList>
#include <QStringList>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QTimer;

// The one network-card link shared by every card device: it posts one card
// request at a time as an HTTP form, paced by a 200 ms send tick, waits up
// to 2000 ms for the answer and hands every answer, with the device name and
// the request kind, to the card reply decoder. The tick runs only while a
// request is queued or in flight: a request queued on an idle link is posted
// one tick after the last post, or at once when that is longer ago.
//
// A request whose answer does not come is posted again after each of its
// first five time-outs in a row; on the sixth the card is given up: the link
// drops every queued request, then emits sigSurveyDeviceTimeout, has the
// decoder publish the device's emptied state and tells the user. The
// time-out of a file download is neither posted again nor counted. An
// answer that carries nothing to decode (no JSON object; the file downloads
// excepted) counts as a failure like a time-out, but is not posted again:
// six failures in a row, of either sort, lose the card. The failure count
// is one for all card devices together; an answer with something to decode
// sets it back to 0.
//
// The link is settled before it hands an answer on or tells of a loss: it
// is idle, its failure count is updated and, for a lost card, its queues
// are dropped and the count is 0. A listener may open a box (a file dialog,
// a message), whose event loop runs the link on meanwhile: the link keeps
// posting, and what it does then is not undone when the box closes. The
// decoder gets a lost card's last answer before its emptied state.
class SNMPConn : public IModbusConnMode
{
    Q_OBJECT
public:
    // The link's states.
    enum State {
        Idle = 0,    // nothing in flight: the next tick takes a task
        Taken = 1,   // a task was taken and is about to be posted
        Waiting = 2, // posted, waiting for its answer
    };

    static constexpr int kSendTickMs = 200;
    static constexpr int kReplyWaitMs = 2000;
    // Time-outs in a row that are posted again; the next one loses the card.
    static constexpr int kRepostedTimeouts = 5;
    // How long an answer that comes late is still awaited (no data for that
    // long ends the post); a late answer is still decoded. Without a bound,
    // posts to a silent card would hold the manager's connections to it for
    // good and later posts to that card would never leave.
    static constexpr int kLateAnswerMs = 3 * kReplyWaitMs;
    static constexpr int kLateDownloadMs = 120000;

    explicit SNMPConn(QObject* parent = nullptr);
    ~SNMPConn() override;

    // The card envelope's URL and headers, for the UI language of now.
    void setRequestHeaders(QNetworkRequest& request, const QString& url, const QString& token);
    void restartReplyTimer(int ms);
    // Hands an answer to the card reply decoder: device name attribute[0],
    // kind attribute[1] (low 8 bits; 0 when it is no number).
    void deliverReply(const QString& body, const QStringList& attribute);
    void stopSendTimer();

    // Diagnostics; the login token and the cookie are never printed.
    void logRequest(const QNetworkRequest& request);
    static void printFormattedJson(const QString& text);

    int state() const { return m_state; }
    int failureCount() const { return m_failureCount; }
    ModbusProtocal::ModbTaskStruct currentTask() const { return m_currentTask; }
    int realTimeTaskCount() const { return m_realTimeQueue.size(); }
    bool sendTimerActive() const;

public slots:
    void addTask(const ModbusProtocal::ModbTaskStruct& task, bool periodic) override;
    void clearPeriodicTasks() override;
    int periodicTaskCount() override;
    void clearRealTimeTasks() override;
    void removeDeviceTasks(const QString deviceName) override;
    void stopReplyTimer() override;
    virtual void startSendTimer();

    // Send tick, reply time-out, and a finished answer.
    void slotTimeOut();
    void slotResTimeOut();
    void slotGetSnmpData(QNetworkReply* reply);

private:
    void initConnections();
    void sendTick();
    // Posts the current task; false (nothing posted) when its URL is not a
    // card URL.
    bool postCurrentTask();
    // An answer without anything to decode: one failure more, or the loss
    // (true; the link is then settled for it, and the caller tells of it).
    bool countUndecodableAnswer(const QString& deviceName, const QString& why);
    // A card given up: failure count 0, link idle, every queued request
    // dropped. Done before anything is told.
    void settleLoss();
    // Tells of a card given up: sigSurveyDeviceTimeout, the decoder's
    // emptied state of the device, the user's box.
    void announceLoss(const QString& deviceName);
    QNetworkAccessManager* manager();

    int m_state = Idle;
    int m_failureCount = 0;
    QList<ModbusProtocal::ModbTaskStruct> m_periodicQueue;
    QList<ModbusProtocal::ModbTaskStruct> m_realTimeQueue;
    ModbusProtocal::ModbTaskStruct m_currentTask;
    QTimer* m_sendTimer = nullptr;
    QTimer* m_replyTimer = nullptr;
    QNetworkAccessManager* m_manager = nullptr; // made at the first post
    bool m_ticking = false; // the send tick runs
    QElapsedTimer m_lastPost;
};
