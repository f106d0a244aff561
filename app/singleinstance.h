#pragma once

#include <QSharedMemory>
#include <QString>
#include <QSystemSemaphore>

// Lets one instance of the program run per host: a system semaphore
// serialises the test of a one-byte shared memory marker that the running
// instance holds for its whole run.
class SingleInstanceGuard
{
public:
    enum class Result {
        Passed,          // this is the only instance; the semaphore is still held
        AlreadyRunning,  // another instance holds the marker; semaphore released
        StaleNotDetachable // a left-over marker could not be cleared; semaphore released
    };

    SingleInstanceGuard(const QString& semaphoreKey = QStringLiteral("TQUWGP"),
                        const QString& markerKey = QStringLiteral("EYMH"));
    ~SingleInstanceGuard();

    Result acquire();
    void releaseSemaphore();
    // Lets go of the marker, so that a new instance (a restart) can pass.
    void releaseMarker();

    // The guard of the running program, for the restart after an edition switch.
    static SingleInstanceGuard* current();

private:
    QSystemSemaphore m_semaphore;
    QSharedMemory m_marker;
    bool m_semaphoreHeld = false;
};
