#pragma once

#include "decode/downloadflags.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

class RequestWatch;

// Follows the record downloads of one kind (history or SCode records) of
// every device, so that each ends once and says how, whichever device its
// page shows meanwhile. Several devices' downloads run side by side.
//
// - start(device) sets the device's running and restart flags
//   (decode/downloadflags.h); the caller sends the request for record 1 and
//   the Modbus reply decoder asks for each further record itself.
// - Every request of a running download on the bus (the first, the
//   decoder's next ones), every write of such a request to its line (the
//   serial link's sigRequestWritten, a re-send too) and every record that
//   arrives restart the device's watch (records/requestwatch.h). A record
//   that completes the list ends the download Complete; a transfer the
//   serial link gave up or dropped (TransferFailed) ends it Failed.
// - No answer within responseTimeout() (10 s) of a request's last write
//   ends it Failed; the time its request waits for its line (still queued
//   on the serial link) does not count. No further record is asked for,
//   the serial link drops the download's queued request and re-sends none,
//   and the stored block is marked TransferFailed, so the page shows the
//   failure when it shows the device. A device that stops answering is
//   given up by the link first: after four writes of a record, each
//   awaited its reply time.
// - stop(device) (Cancel) and close(shownDevice) (Close: every device) end
//   running downloads Stopped: no further record is asked for, the serial
//   link drops the download's queued request and re-sends none, a block
//   still missing records is marked TransferStopped; the reply to its
//   request already on the line is still stored (after close it empties the
//   list instead, also for the shown device), unless another download of
//   the device has started meanwhile: a reply counts only for the download
//   whose request it answers.
// - ended(device, outcome) is emitted once for every download that ends.
// - A download counts only the records it got: until its first record has
//   come, the stored list is the one an earlier download left, and
//   progressOf gives 0 records (a failed re-download reads "(0/40)", never
//   "(40/40)").
// GUI thread only.
class RecordDownloadTracker : public QObject
{
    Q_OBJECT
public:
    enum Outcome { Complete, Stopped, Failed };
    Q_ENUM(Outcome)

    explicit RecordDownloadTracker(RecordKind kind, QObject* parent = nullptr);
    ~RecordDownloadTracker() override;

    RecordKind kind() const { return m_kind; }

    void start(const QString& device);
    void stop(const QString& device);
    void close(const QString& shownDevice);
    bool isRunning(const QString& device) const { return m_watches.contains(device); }
    QStringList runningDevices() const;

    // Milliseconds a running download waits for the next answer after its
    // request's last write.
    int responseTimeout() const { return m_timeoutMs; }
    void setResponseTimeout(int ms);

    // The device's download: the records it got (0 while the stored list is
    // still an earlier download's), the stored total and state.
    struct Progress {
        int records = 0;
        int total = 0;
        int state = 2;
    };
    Progress progressOf(const QString& device) const;
    // What a record page says of the device's download when it ended early:
    // the dictionary text of "下载已停止" (stopped) or of "通信失败" (given
    // up) with "(records/total)"; "" while it runs and after any other end.
    QString endingText(const QString& device) const;

signals:
    void ended(const QString& device, RecordDownloadTracker::Outcome outcome);

private:
    void onRequest(const QString& device);
    void onProgress(const QString& device);
    // The function code of the kind's requests.
    quint8 funcCode() const;
    // Ends the device's download: flags, watch, stored state, signal.
    void end(const QString& device, Outcome outcome, bool closing = false);
    // Marks the stored block of the device when it still misses records.
    void markUnfinished(const QString& device, int state);

    RecordKind m_kind;
    int m_timeoutMs;
    QHash<QString, RequestWatch*> m_watches; // the running downloads
    // Devices whose last download started here has no record of its own yet.
    QSet<QString> m_awaitingFirstRecord;
};
