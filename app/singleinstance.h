#pragma once

#include <QLockFile>
#include <QString>

// Lets one instance of the program run per host and temporary folder: the
// running instance holds a lock file named after the marker key
// ("<temporary folder>/EYMH.lock") for its whole run, written with its
// process id and kept locked (flock) while it runs. Taking the lock is
// atomic, so two instances started together cannot both pass. The temporary
// folder is the one TMPDIR names, or the system's (/tmp) where TMPDIR names
// no folder by its whole path, so that every start looks at the same file
// whatever its working folder.
//
// A lock file is taken over when no living instance holds it: nobody keeps
// it locked and
// - its holder can be read and is no living instance of the program: the
//   process has ended (a crash), is another program that took its id over,
//   or is this very process (an id used again after a power loss), whatever
//   host the file names (the machine renamed, a host line cut short);
// - its holder cannot be read (a zero-length file left by a power loss right
//   after it was made, or any other text), once it is older than the grace
//   (kUnreadableGraceMs): a starting instance makes its file empty and fills
//   it a moment later, so a young unreadable file is waited for, never
//   stolen;
// - or something other than a file lies at its place.
// A lock file that some process keeps locked, or whose holder runs as an
// instance of the program (the same executable's name, by /proc), is never
// taken, however old. Take-overs serialise on Qt's "<lock file>.rmlock", and
// only the very file found unlocked is removed.
//
// acquire() waits at most the grace and two seconds more. A lock file that
// nobody holds but that cannot be removed or inspected (another account's
// file in the shared temporary folder) gives NotTakenOver: the user is told
// to remove it (notTakenOverText). A lock file that cannot be made at all (a
// temporary folder that is read-only or missing) gives StaleNotDetachable
// (notMadeText names the folder).
class SingleInstanceGuard
{
public:
    enum class Result {
        Passed,             // this is the only instance; it holds the lock
        AlreadyRunning,     // another living instance holds the lock
        NotTakenOver,       // a lock file no running instance holds could not be removed
        StaleNotDetachable  // the lock file could not be made at all (notMadeText)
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

    // The folder of the lock file: the one TMPDIR names, or /tmp where
    // TMPDIR is unset, not a whole path or not a folder.
    static QString lockFolder();
    // The lock file of a marker key in that folder.
    static QString markerPath(const QString& markerKey = QStringLiteral("EYMH"));

    // The message for NotTakenOver (through the dictionary): the file and
    // what to do.
    static QString notTakenOverText(const QString& lockFile);

    // The message for StaleNotDetachable (through the dictionary): the
    // folder in which the lock file could not be made.
    static QString notMadeText(const QString& folder);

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
