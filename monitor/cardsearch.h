#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QThread>

#include <atomic>
#include <climits>
#include <memory>

class QTimer;
class searchIpThread;

// One zeroconf search for network cards at a time, for the device creation
// page. Lives in the GUI thread and never blocks it while a search starts.
//
// start(): a search that runs is stopped first (stopped() is emitted). The
// check for the host's DNS-SD service (CardDiscovery::serviceAvailable) then
// runs in a short-lived thread of its own; a start while that check runs
// changes nothing. Without the service: serviceUnavailable() and no worker.
// With it: a searchIpThread worker in its own QThread (both owned here,
// deleted after the thread was joined) and the time limit (5000 ms) starts.
// Every address the worker reports gives addressFound() in the GUI thread
// (duplicates included) and stops the time limit; the search goes on until
// stop(). When the limit runs out with no address, the search is stopped
// (stopped()) and searchFailed() follows.
//
// stop() ends whatever runs (the check, the worker's thread) and waits for
// each at most kStopGraceMs: a D-Bus call of theirs on a bus that does not
// answer ends only with its own time-out (25 s and more), which the GUI
// thread never waits out. A thread still running then is left to end by
// itself: once its call returns (while an event loop runs) it ends and its
// objects go. Addresses still on their way from a stopped search, and
// whatever a thread left running reports, are dropped. The destructor stops
// the same way, without signals.
//
// At the quit (QCoreApplication::aboutToQuit) the search stops without
// signals, waiting for the check and for the worker's thread at most
// kQuitGraceMs each. Every thread of the search still running then (also
// one left running by an earlier stop) is left to the process end
// (app/processend.h).
//
// setGraces() replaces both graces, for a test that must see the threads
// joined however slow a busy machine makes them.
class CardSearch : public QObject
{
    Q_OBJECT
public:
    static constexpr int kTimeLimitMs = 5000;
    static constexpr int kQuitGraceMs = 300;
    static constexpr int kStopGraceMs = 300;

    explicit CardSearch(QObject* parent = nullptr);
    ~CardSearch() override;

    void setTimeLimit(int ms);
    void setGraces(int stopMs, int quitMs);

    // The DNS-SD check or a search runs.
    bool isRunning() const { return isChecking() || isSearching(); }
    bool isChecking() const { return m_checkThread != nullptr; }
    // A worker exists.
    bool isSearching() const { return m_worker != nullptr; }
    // The thread of the running search, else null.
    QThread* searchThread() const { return m_thread; }

public slots:
    void start();
    void stop();

signals:
    void addressFound(QString address);
    void serviceUnavailable();
    void searchFailed();
    // A search ended; the addresses it reported are void.
    void stopped();

    // To the worker.
    void SigStartThread();
    void SigExitThread();

private:
    void checkDone(quint64 generation, bool available);
    void startWorker();
    void timeLimitReached();
    // Joins and releases the DNS-SD check, if one exists. A check still
    // running after waitMs is left to end by itself (see above).
    void joinCheck(unsigned long waitMs);
    // Joins and releases the check and the worker, each waited for at most
    // waitMs (a thread still running then is left to end by itself); true
    // when a worker ran.
    bool halt(unsigned long waitMs);
    // A thread left to end by itself, and what it was doing.
    void leaveRunning(QThread* thread, const QString& what);
    // Notes the threads left running that still run (the quit, the end).
    void noteLeftRunning();
    // The quit: halt, with the grace above for each thread.
    void quitting();

    QTimer* m_timer = nullptr;
    unsigned long m_stopGraceMs = kStopGraceMs;
    unsigned long m_quitGraceMs = kQuitGraceMs;
    QThread* m_checkThread = nullptr;
    QThread* m_thread = nullptr;
    searchIpThread* m_worker = nullptr;
    // Tells the queued reports of the current check and search from older ones.
    quint64 m_generation = 0;
    QList<QPair<QPointer<QThread>, QString>> m_leftRunning;
};
