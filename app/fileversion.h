#pragma once

#include <QByteArray>
#include <QString>

#include <limits>

#include <sys/types.h>
#include <time.h>

class QFile;

// One version of a file, for a reader that keeps what it read and must
// know whether the file changed since: whether the file could be read, and
// a hash (SHA-1) of its bytes. Its size and modification time do not tell
// every change: a file rewritten at the same size within one tick of the
// file system's clock (QSettings rewrites a whole file so), or replaced by
// a copy that kept the old time (cp -p, tar, rsync -t), keeps both, and a
// reader comparing them would keep stale values. Reading and hashing a
// settings file costs some microseconds; a description file of some ten
// kilobytes well under a millisecond.
//
// Only a plain file of at most kLargestFile bytes is read. Anything else at
// the path (a folder, a named pipe, a device) is Unreadable and never read:
// a pipe would hold its reader until some writer came, or lose what it
// holds to this reading. The file is opened without waiting and checked
// once open, so a pipe put in its place between a look and the opening
// holds nobody either. A larger file is Unreadable too: none of the
// program's files comes near that size, and reading one far larger at
// each use would hold its reader.
//
// A reader either reads its values from the bytes read here (read), or
// takes the version before it reads the file its own way: a change in
// between then only makes it read the file again next time, it never
// keeps an old reading under a new version.
//
// A reader that uses its file often asks unchangedSince first, which looks
// at the file's status only (no opening, no reading): the same file
// (device and inode), size, modification and status-change times as when
// the version was read, and its last change was then at least
// kSettledSeconds old. Any change after that reading sets a later
// status-change time (which no program sets at will), so an equal status
// is the same bytes; a file changed more recently than that is read again
// each time, as a second change within the same tick of the file system's
// clock would keep its status. This holds while the host's clock does not
// go back and the file system stamps its files with the host's clock (a
// local disk, a card, a stick).
class FileVersion
{
public:
    enum State { Missing, Unreadable, Read };

    static constexpr qint64 kLargestFile = 4 * 1024 * 1024;
    static constexpr int kSettledSeconds = 3;

    FileVersion() = default;
    // The version of the file now (Missing when there is none, Unreadable
    // when it is no plain file, too large or cannot be read). Two Unreadable
    // versions are equal when the same reason kept them from being read: a
    // reader that logs once per version logs each new reason.
    static FileVersion of(const QString& path);
    // The same, and the file's bytes into `bytes` (empty unless Read);
    // `problem`, when given, says why a file that exists was not read. A
    // reader of larger files (a font) names its own limit.
    static FileVersion read(const QString& path, QByteArray& bytes, QString* problem = nullptr,
                            qint64 largest = kLargestFile);
    // The version of bytes read from a file.
    static FileVersion ofBytes(const QByteArray& bytes);

    // What read's `problem` says: one of read's own reasons, or the
    // system's words for another one (access denied, ...).
    enum Problem { NoProblem, NotPlainFile, TooLarge, OtherProblem };
    static Problem problemOf(const QString& problem);

    // Why an Unreadable version was not read, as read's `problem` says it,
    // and the system's error number when the system refused (0 otherwise).
    QString problem() const { return m_problem; }
    int systemError() const { return m_systemError; }

    // True when the file at `path` certainly still holds the bytes `known`
    // was read from, told from its status alone; false when that cannot be
    // told (the caller reads the file then).
    static bool unchangedSince(const QString& path, const FileVersion& known);

    State state() const { return m_state; }
    bool exists() const { return m_state != Missing; }

    bool operator==(const FileVersion& other) const
    {
        return m_state == other.m_state && m_hash == other.m_hash && m_problem == other.m_problem;
    }
    bool operator!=(const FileVersion& other) const { return !(*this == other); }

private:
    // What the file's status says of it, as read when its bytes were.
    struct Status {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = -1;
        timespec modified{};
        timespec changed{};
    };

    State m_state = Missing;
    QByteArray m_hash;
    QString m_problem;
    int m_systemError = 0;
    Status m_status;
    // Its last change was old enough, when it was read, for its status to
    // stand for its bytes.
    bool m_settled = false;
};

// For a reader that logs what kept it from using a file: true the first
// time it asks for this version of the file at `path` (the file gone, a
// new reason it could not be read or new bytes are a new version), false
// while the file stays so. Any thread.
bool isNewToLog(const QString& path, const FileVersion& version);

// Opens `path` into `file` for a reader that reads its own way (a workbook):
// only a plain file, without waiting, checked once open, as above. False,
// with `problem` saying why, otherwise.
bool openPlainFile(const QString& path, QFile& file, QString* problem = nullptr);
// The same for a reader that hands the file on by its descriptor (the
// font): the descriptor (close-on-exec, the caller's to close), or -1 with
// `problem` saying why, empty when nothing is at the path. A file larger
// than `largest` bytes is refused as FileVersion::read refuses it.
int openPlainDescriptor(const QString& path, QString* problem = nullptr,
                        qint64 largest = std::numeric_limits<qint64>::max());
