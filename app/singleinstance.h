#pragma once

#include <QLockFile>
#include <QString>

// Lets one instance of the program run per host and temporary folder: the
// running instance holds a lock file named after the marker key
// ("<temporary folder>/EYMH.lock") for its whole run. Taking the lock is
// atomic, so two instances started together cannot both pass. A lock left
// by an instance that ended without letting go (a crash) names a process
// that no longer runs and is taken over; a lock is never taken from a
// living instance, however old it is. Lock files cannot collide with
// another program's the way System V keys made from file numbers can.
class SingleInstanceGuard
{
public:
    enum class Result {
        Passed,            // this is the only instance; it holds the lock
        AlreadyRunning,    // another living instance holds the lock
        StaleNotDetachable // the lock file could be neither made nor cleared
    };

    explicit SingleInstanceGuard(const QString& markerKey = QStringLiteral("EYMH"));
    ~SingleInstanceGuard();

    Result acquire();
    // Lets go of the lock, so that a new instance (a restart) can pass.
    void releaseMarker();

    // The lock file of a marker key in the current temporary folder.
    static QString markerPath(const QString& markerKey = QStringLiteral("EYMH"));

    // The guard of the running program, for the restart after an edition switch.
    static SingleInstanceGuard* current();

private:
    QLockFile m_marker;
};
