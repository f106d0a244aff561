#pragma once

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

// Files written whole at a path: the option files (app/inifile.h), the
// autostart entry and every file the user has the program write (an
// export).
//
// The new bytes go into a new file in the folder of the file they take
// the place of (the end of any links): an unnamed file where the file
// system has them, else one under a hidden name ".<file>.<8 hex digits>".
// They are flushed to the disk, and only then does the new file take the
// name: linked in under it (nothing was there) or renamed over the old
// file. A reader sees the old file or the new one, never a part. A write
// that does not fit (a full disk, a file size limit, a quota) or fails
// otherwise leaves the old file as it was, or no file, and nothing beside
// it. A run killed within a write may leave the whole new version under
// its hidden name (in the instant between its link and its rename, or
// while it is written where the file system has no unnamed files). Each
// new version holds a lock (flock) on itself until it is in place, so a
// hidden version nobody holds is known to be such a leftover. The folder
// must take new files. The new file takes the owner and group of the file it replaces
// where the system lets the running account set them (always as root, else
// the group where the account belongs to it), then its access rights; a
// file made anew gets what the process's mask leaves of rw-rw-rw-. Any
// thread; two writes of one file at once are the callers' to avoid.
namespace WholeFile {

// Where `path` leads: symbolic links followed, the last one whether or not
// anything is at its end. Empty, with `problem` (the system's words) and
// `error` set, when a link cannot be read or links lead round.
QString linkTarget(const QString& path, QString& problem, int& error);

// Whether the running account may write the existing file `target`, as
// the system judges it for that account (rights, the immutable flag, a
// read-only mount). A file it may not write keeps its bytes, though its
// folder would let a new version take its place: its user made it
// read-only. False with the system's error number.
bool accountMayWrite(const QString& target, int& error);

// Whether `entry` is the name of a hidden version of `file`:
// ".<file>.<8 lowercase hex digits>".
bool isHiddenVersionOf(const QString& entry, const QString& file);

// Removes the hidden versions of `target` that runs ended within a write
// left in its folder: plain files of those names whose lock no writer
// holds. A version on its way (this program's or another's) is left to
// its writer, but for the instant between its making and its lock where
// the file system has no unnamed files (that write then fails and says
// so). Where the file system gives no locks, nothing is removed.
void removeLeftVersions(const QString& target);

// One new version of a file on its way: open, write, then commit to put it
// in place. Destroyed or discarded before the commit, it leaves the file as
// it was and nothing beside it.
class Draft
{
public:
    Draft() = default;
    ~Draft() { discard(); }
    Draft(const Draft&) = delete;
    Draft& operator=(const Draft&) = delete;

    // Makes the new file beside `target` (a path without links, see
    // linkTarget): a new version of the file `replaced` describes (its
    // owner, group and rights taken), or a file of its own when it is
    // null. False with the system's error number.
    bool open(const QString& target, const struct stat* replaced, int& error);
    // Writes all of `bytes` and flushes them to the disk. False with the
    // system's error number, the draft given up.
    bool write(const QByteArray& bytes, int& error);
    // Puts the new file in place of the target: a file made anew fails
    // where something came to its name meanwhile (and the file system has
    // unnamed files). False with the system's error number, the target as
    // it was. The draft is gone either way.
    bool commit(int& error);
    void discard();

    bool isOpen() const { return m_fd >= 0; }

private:
    int m_fd = -1;
    QString m_target;
    // The name the new file has in the folder, where it has one.
    QString m_hidden;
    bool m_unnamed = false;
    bool m_replaces = false;
};

struct Result {
    // Written: the whole new file is in place. NotOpened: the file was not
    // begun (nothing changed). NotWritten: its bytes did not all reach the
    // disk, or it could not take its place (nothing changed).
    enum Outcome { Written, NotOpened, NotWritten };
    Outcome outcome = NotOpened;
    // What kept it: the system's words, or "not a plain file", "no file
    // name".
    QString problem;
    // The system's error number where the system refused (0 otherwise).
    int systemError = 0;

    bool written() const { return outcome == Written; }
};

// Puts `bytes` at `path` as the whole file, whatever the file held (it is
// not read): for a file the user names (an export). Not opened, with
// nothing changed, when the path is empty, a link on it cannot be
// followed, something other than a plain file is there (a folder, a named
// pipe, a device), the account may not write the file (as the system
// judges it for that account: a file its user made read-only stays as it
// is, though its folder would let it be replaced), or no new file can be
// made in its folder. The hidden versions earlier writes of the file left
// (removeLeftVersions) are removed first.
Result write(const QString& path, const QByteArray& bytes);

} // namespace WholeFile
