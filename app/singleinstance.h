#pragma once

#include <QLockFile>
#include <QString>

// Lets one instance of the program run per host and temporary folder: the
// running instance holds a lock file named after the marker key
// ("<temporary folder>/EYMH.lock") for its whole run, written with its
// process id and kept locked (flock) while it runs. Taking the lock is
// atomic, so two instances started together cannot both pass.
//
// A lock file is taken over when no living instance can hold it:
// - its holder can be read and no longer runs (a crash), or is this very
//   process (a process id used again after a power loss);
// - its holder cannot be read (a zero-length file left by a power loss right
//   after it was made, or any other text) and nobody keeps it locked, once
//   it is older than the grace (kUnreadableGraceMs): a starting instance
//   makes its file empty and fills it a moment later, so a young unreadable
//   file is waited for, never stolen;
// - something other than a file lies at its place.
// A lock file that some process keeps locked, or whose holder runs, is never
// taken, however old. Take-overs serialise on Qt's "<lock file>.rmlock", and
// only the very file found unlocked is removed.
//
// acquire() waits at most the grace and two seconds more. A lock file that
// nobody holds but that cannot be removed or inspected (another account's
// file in the shared temporary folder) gives NotTakenOver: the user is told
// to remove it (notTakenOverText).
class SingleInstanceGuard
{
public:
    enum class Result {
        Passed,             // this is the only instance; it holds the lock
        AlreadyRunning,     // another living instance holds the lock
        NotTakenOver,       // a lock file no running instance holds could not be removed
        StaleNotDetachable  // the lock file could not be made at all
    };

    static constexpr int kUnreadableGraceMs = 3000;

    explicit SingleInstanceGuard(const QString& markerKey = QStringLiteral("EYMH"));
    ~SingleInstanceGuard();

    Result acquire();
    // Lets go of the lock, so that a new instance (a restart) can pass.
    void releaseMarker();

    // The lock file this guard takes.
    QString lockFilePath() const { return m_path; }
    // For tests: another grace for unreadable lock files.
    void setUnreadableGrace(int ms) { m_graceMs = ms; }

    // The lock file of a marker key in the current temporary folder.
    static QString markerPath(const QString& markerKey = QStringLiteral("EYMH"));

    // The message for NotTakenOver (through the dictionary): the file and
    // what to do.
    static QString notTakenOverText(const QString& lockFile);

    // The guard of the running program, for the restart after an edition switch.
    static SingleInstanceGuard* current();

private:
    enum class Found { Gone, Living, Starting, Unheld, Uninspectable };
    enum class Removal { Removed, Gone, Held, Busy, NotRemovable };

    // What lies at the lock file's place, seen from outside Qt's own check.
    Found inspect() const;
    // Removes the lock file if nobody keeps it locked.
    Removal removeUnheld() const;

    QString m_path;
    QLockFile m_marker;
    int m_graceMs = kUnreadableGraceMs;
};
