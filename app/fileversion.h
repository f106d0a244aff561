#pragma once

#include <QByteArray>
#include <QString>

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
// Only a plain file is read. Anything else at the path (a folder, a named
// pipe, a device) is Unreadable and never read: a pipe would hold its
// reader until some writer came, or lose what it holds to this reading.
// The file is opened without waiting and checked once open, so a pipe put
// in its place between a look and the opening holds nobody either.
//
// A reader either reads its values from the bytes read here (read), or
// takes the version before it reads the file its own way: a change in
// between then only makes it read the file again next time, it never
// keeps an old reading under a new version.
class FileVersion
{
public:
    enum State { Missing, Unreadable, Read };

    FileVersion() = default;
    // The version of the file now (Missing when there is none, Unreadable
    // when it is no plain file or cannot be read). Two Unreadable versions
    // are equal.
    static FileVersion of(const QString& path);
    // The same, and the file's bytes into `bytes` (empty unless Read);
    // `problem`, when given, says why a file that exists was not read.
    static FileVersion read(const QString& path, QByteArray& bytes, QString* problem = nullptr);
    // The version of bytes read from a file.
    static FileVersion ofBytes(const QByteArray& bytes);

    State state() const { return m_state; }
    bool exists() const { return m_state != Missing; }

    bool operator==(const FileVersion& other) const { return m_state == other.m_state && m_hash == other.m_hash; }
    bool operator!=(const FileVersion& other) const { return !(*this == other); }

private:
    State m_state = Missing;
    QByteArray m_hash;
};
