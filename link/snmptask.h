#pragma once

#include "link/modbusprotocal.h"

#include <QMap>
#include <QObject>
#include <QRunnable>
#include <QString>
#include <QStringList>

class QReadWriteLock;

// One background job of the network-card edition: it carries one card
// request (built in the GUI thread, link/imodbustaskmgr.h), posts it from a
// pool thread with a network access manager, an event loop and a timer of
// its own, and reports the outcome once with `finished`, which reaches a
// receiver in the GUI thread as a queued call. It uses nothing of the card
// link (queues, state, failure count) and reads nothing of the application
// context; counting failed jobs is the caller's business.
//
// The post is the card envelope of link/cardrequest.h with the "Token"
// header always present (empty without a token). Only a URL that
// CardRequest::checkedUrl accepts is posted; redirects are never followed;
// the token is never written to the log.
//
// Timing: each attempt waits 2000 ms (kDefaultWaitMs); an attempt that runs
// out is aborted and the request posted again, three posts in all, so a
// silent card costs a job about 6 s. A network error (refused, host not
// found) ends the job at once with one diagnostic line; it is not retried.
// Only the answer of the current post counts, and only a finished one.
//
// Outcomes of `finished(body, ok, deviceName, kind)`:
// - an answer: its text (UTF-8 up to the first zero byte), true;
// - a network error, no answer to three posts, or a URL that is not a card
//   URL: "Connection Error", false;
// - the device is no longer in the caller's live list (checked before each
//   post, every 100 ms while waiting and after each wait), or the lock or
//   list pointer is null: an empty text, false, kind 255 (kLeftLiveList).
// The device name and kind are those of the request.
//
// The job auto-deletes: the pool destroys it when run() returns. The lock
// and the list belong to the caller and must outlive the job.
class SnmpTask : public QObject, public QRunnable
{
    Q_OBJECT
public:
    static constexpr int kDefaultWaitMs = 2000;
    static constexpr int kPosts = 3;
    static constexpr int kLeftLiveList = 255;
    // How often a waiting job looks whether its device is still live.
    static constexpr int kLiveCheckMs = 100;
    static const QString kConnectionError; // "Connection Error"

    SnmpTask(QObject* parent, QReadWriteLock* lock, QStringList* liveDevices);
    ~SnmpTask() override;

    // Copies the request's URL, device name, kind (funcCode), form fields
    // and token; languageId chooses the envelope's language headers (read
    // by the caller in the GUI thread).
    void setTask(const ModbusProtocal::ModbTaskStruct& task, int languageId);

    // Whether the live list names this job's device (read lock); false when
    // the lock or the list pointer is null.
    bool isDeviceListed() const;

    void run() override;

    // The synchronous post (see the class comment). waitMs > 0 replaces the
    // wait per attempt; 0 means kDefaultWaitMs. attribute is [device name,
    // kind as decimal text]; deviceName and kind are set from it (from the
    // job itself for the kind 255 outcome).
    bool postRequest(const QString& url, const QStringList& attribute, const QMap<QString, QString>& params,
                     QString& body, QString& deviceName, int& kind, int waitMs);

    QString url() const { return m_url; }
    QString deviceName() const { return m_deviceName; }
    int kind() const { return m_kind; }
    QString token() const { return m_token; }
    int languageId() const { return m_languageId; }
    QMap<QString, QString> params() const { return m_params; }

    // Jobs constructed and not yet destroyed, in the whole program.
    static int aliveCount();

signals:
    void finished(QString body, bool ok, QString deviceName, int kind);

public slots:
    // Posts the request and emits `finished` once.
    void TaskRun(QString url, QString deviceName, int kind, QMap<QString, QString> params);

private:
    void leftLiveList(QString& body, QString& deviceName, int& kind) const;

    QString m_url;
    QString m_deviceName;
    QString m_token;
    int m_kind = 0;
    int m_languageId = 0;
    QMap<QString, QString> m_params;
    QReadWriteLock* m_liveDevicesLock = nullptr;
    QStringList* m_liveDevices = nullptr;
};
