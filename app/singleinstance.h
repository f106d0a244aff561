#pragma once

#include <QString>

// Lets one instance of the program run per host and temporary folder. The
// running instance holds a kernel lock (flock, exclusive) on the lock file
// "<temporary folder>/EYMH.lock" for its whole run, through a descriptor of
// its own. The temporary folder is the one TMPDIR names, or the system's
// (/tmp) where TMPDIR names no folder by its whole path, so that every start
// looks at the same file whatever its working folder.
//
// The kernel lets go of the lock when the process ends in any way (a crash,
// SIGKILL, SIGTERM, a power loss), so a lock file left behind is no sign of
// a running instance: only the lock on it is. The file is never read for a
// holder, never judged by its age and never removed; it stays in the folder
// between runs and the next start locks it again, whoever left it.
//
// acquire() does no waiting and reads nothing from the file; it gives
// - Passed: this guard now holds the lock. The file was made here (mode
//   0644 whatever the umask, so that every account can lock it), or it was
//   there and nobody held it. Where the file could be opened for writing
//   and has no other link, it is made to read "<pid>\n<program>\n<host>\n"
//   for people who look at it; another account's file that this one may
//   only read is locked as it is.
// - AlreadyRunning: a process of any account holds the lock.
// - NotUsable: something lies at the lock file's place that cannot be
//   opened without following a link or that is not a plain file (a symbolic
//   link, a directory, a pipe, another account's file that this account may
//   not read): notTakenOverText names it.
// - NotMade: no lock file can be made in the folder (read-only, missing):
//   notMadeText names the folder.
// Nothing is ever made, truncated or removed through a link, and nothing
// beside the lock file is looked at. Two starts at the same moment: exactly
// one passes (an existing file is opened without O_CREAT, a missing one is
// made with O_EXCL, and a lock on a file that has meanwhile left the lock
// file's place counts for nothing; the pair is tried a bounded number of
// times).
class SingleInstanceGuard
{
public:
    enum class Result {
        Passed,         // this is the only instance; it holds the lock
        AlreadyRunning, // another living instance holds the lock
        NotUsable,      // the lock file's place holds what cannot be locked (notTakenOverText)
        NotMade         // the lock file could not be made at all (notMadeText)
    };

    explicit SingleInstanceGuard(const QString& markerKey = QStringLiteral("EYMH"));
    ~SingleInstanceGuard();
    SingleInstanceGuard(const SingleInstanceGuard&) = delete;
    SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

    Result acquire();
    // Lets go of the lock (the file stays), so that a new instance (a
    // restart) can pass.
    void releaseMarker();
    // Whether this guard holds the lock.
    bool holds() const { return m_fd >= 0; }

    // The lock file this guard takes.
    QString lockFilePath() const { return m_path; }

    // The folder of the lock file: the one TMPDIR names, or /tmp where
    // TMPDIR is unset, not a whole path or not a folder.
    static QString lockFolder();
    // The lock file of a marker key in that folder.
    static QString markerPath(const QString& markerKey = QStringLiteral("EYMH"));

    // The message for NotUsable (through the dictionary): the file and what
    // to do.
    static QString notTakenOverText(const QString& lockFile);

    // The message for NotMade (through the dictionary): the folder in which
    // the lock file could not be made.
    static QString notMadeText(const QString& folder);

    // The guard of the running program, for the restart after an edition switch.
    static SingleInstanceGuard* current();

private:
    enum class Attempt { Done, Again };

    // One try at opening (or making) the file and locking it.
    Attempt tryOnce(Result* result);
    // Writes the holder's lines through the locked descriptor.
    void describeHolder() const;

    QString m_path;
    int m_fd = -1;
};
