#pragma once

#include "link/imodbustaskmgr.h"

#include <QMap>
#include <QString>

// The rules of the background card jobs, per card device, kept in the GUI
// thread: which request a device's next job carries, whether a job may be
// started for it, and when its failed jobs make it given up.
//
// Requests: a device's jobs walk through six requests by its card kind and
// its counter of completed jobs (modulo 6, the counter taken unsigned):
//
//   counter % 6 | kind 0        | kind 1         | kind 2              | kind 3
//   0           | login (13)    | login          | login               | login
//   1           | device list (1) for every kind
//   2           | about (11)    | about          | about               | about
//   3           | UPS data groups (5): six groups, six groups, single-phase, three-phase
//   4           | home (7) long | home (7) short | single-phase (14)   | three-phase (15)
//   5           | current alarms, poll (16) for every kind
//
// A card that has not reported its kind (99) gets the device-list request
// every time, and so does any other kind the card may report, so that a
// job always carries a request.
//
// Jobs: a device seen for the first time gets a state (counter 0, not
// running) and no job in that round; one with a job in the pool gets none;
// any other gets its next job. A job's end (whatever its outcome) clears
// the running mark and advances the counter (wrapping to 0 past INT_MAX).
//
// Outcomes: an answer with something to decode (a JSON object) is decoded
// and resets the device's failures; an answer that is not a JSON object is
// not decoded and counts one failure, as a failed job does; the third
// failure in a row gives the device up (the count starts again at 0); a job
// that ended because its device left the live list (kind 255) is not
// counted.
class CardPollBook
{
public:
    struct JobState {
        int counter = 0;
        bool running = false;
    };
    enum class Admission {
        FirstSight, // state created now, no job this round
        Running,    // a job of the device is in the pool
        Ready,      // the next job may start
    };
    enum class Verdict {
        Decode,     // a JSON object: hand it to the card decoder
        NotJson,    // an answer that is no JSON object: log it, a failure counted
        Failed,     // a failure counted, the device stays
        GiveUp,     // the third failure in a row: give the device up
        NotCounted, // the device left the live list
    };

    static constexpr int kRequestsPerCycle = 6;
    static constexpr int kFailuresToGiveUp = 3;
    static constexpr int kLeftLiveList = 255;

    // The request of a job for the card kind and counter, from `builder`
    // (device name and host set by the caller); nothing when the builder
    // refuses it.
    static IModbusTaskMgr::Task request(const IModbusTaskMgr& builder, int cardKind, int counter);

    // The counter after a job's end: one more, 0 past INT_MAX.
    static int nextCounter(int counter);

    Admission admit(const QString& deviceName);
    void jobStarted(const QString& deviceName);
    // The job of the device reported (or, for a request the builder refused,
    // would have): not running, counter advanced. Nothing for an unknown name.
    void jobEnded(const QString& deviceName);
    // Every device not running (after the pool was cleared on quit).
    void clearRunning();

    // The verdict on a job's outcome; updates the failure count. For an
    // answer that is no JSON object (NotJson, or GiveUp when it was the
    // third failure) `parseError` (when given) gets the reason.
    Verdict record(const QString& deviceName, bool ok, int kind, const QString& body, QString* parseError = nullptr);

    bool hasState(const QString& deviceName) const { return m_jobs.contains(deviceName); }
    JobState jobState(const QString& deviceName) const { return m_jobs.value(deviceName); }
    int failures(const QString& deviceName) const { return m_failures.value(deviceName); }
    int runningCount() const;

private:
    QMap<QString, JobState> m_jobs;
    QMap<QString, int> m_failures;
};
