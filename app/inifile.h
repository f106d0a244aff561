#pragma once

#include "app/fileversion.h"
#include "app/initext.h"
#include "app/wholefile.h"

#include <QMetaType>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class IniEdit;

// The program's INI files read and changed by path (the defaults, its
// option files, "Config/general.ini", the device index files, the port
// map).
//
// read: only a plain file is read (app/fileversion.h: without waiting,
// nothing larger than kLargestFile) and its text parsed in memory
// (app/initext.h); nothing of it is written anywhere. What a file gave is
// kept by path and used again while the file's status shows it unchanged
// or its bytes are the same, so a file read at every use costs a look at
// its status. Any thread.
//
// change: the file's bytes, read as above, are changed as a text
// (app/iniedit.h: whatever notes, byte order mark or stray lines a user
// left in it, its values are kept and the changes made) and the new bytes
// take the file's place at once, written whole (app/wholefile.h: written
// beside it and flushed to the disk, then renamed over it; the owner,
// group and access rights of the file it replaces taken where the system
// lets). A reader sees the old file or the new one, never a part; a change
// that dies midway leaves the old file, or the new one, and at most a
// hidden ".<file>.<8 hex digits>" beside it, which removeLeftovers takes
// away. Nothing else opens the file: a named pipe put in its place holds
// no change. A link is followed to where it leads and stays a link; a link to
// a missing file gets the file made where it leads (a new file is linked
// in under its own name at once). Changes within the
// program follow one another; bytes that come out the same are not
// written again. False, with nothing changed, when the file is missing
// (ChangeExisting) or something is already there (Create); when it is no
// plain file or cannot be read, when the running account may not write it
// (as the system judges it for that account: a file made read-only stays
// as it is, though its folder would let it be replaced), or when its new
// version cannot be written (the log names the file and why, once per
// change: no right, no space, ...). `refusal`, when given, says which.
namespace IniFile {

// Why a change was not made.
struct Refusal {
    // Nothing refused; no file to change; what is there could not be read;
    // the file may not be written, or its new version could not be.
    enum Stage { None, Missing, NotRead, NotWritten };
    Stage stage = None;
    // The path as asked for.
    QString path;
    // The reader's reason or the system's words, as logged.
    QString problem;
    // The system's error number where the system refused (0 otherwise).
    int systemError = 0;

    bool refused() const { return stage != None; }
};

struct Reading {
    FileVersion version;
    // Why a file that exists gave no values.
    QString problem;
    IniText::Values values;
    // No reading of the path before saw this version (a reader logs a
    // problem once per version so).
    bool newVersion = false;
};

Reading read(const QString& path);
// The same, with a log line "<path> not read (<why>)" once per version of
// something at the path that cannot be read.
Reading readLogged(const QString& path);

enum class Mode { ChangeExisting, Create, CreateOrChange };

bool change(const QString& path, Mode mode, const std::function<void(IniEdit&)>& edit,
            Refusal* refusal = nullptr);

// A change made ready: its new version written beside the file and on the
// disk, not yet in the file's place. commit puts it there; destroyed
// uncommitted, it leaves the file as it was and nothing beside it. For a
// change that stands only once another one is made (the autostart entry
// behind RES/RESEN): what could not be written is known before the other
// change, and putting it in place takes no room. The version put in place
// is the one prepared, whatever came to the file meanwhile.
class Prepared
{
public:
    explicit Prepared(const QString& path);
    ~Prepared();
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;

    // True when the new version is in place, or had nothing to change;
    // false with `refusal` set (and logged), the file as it was.
    bool commit(Refusal* refusal = nullptr);

    // The new version on its way (not open where nothing changes).
    WholeFile::Draft& draft() { return m_draft; }

private:
    QString m_path;
    WholeFile::Draft m_draft;
};

// `bytes` as the whole file at `path` (made when missing), by the rules of
// change, made ready: for a file the program writes whole (the autostart
// entry). Null, with `refusal` set, where the change is refused.
std::unique_ptr<Prepared> preparePut(const QString& path, const QByteArray& bytes, Refusal* refusal = nullptr);

// Takes away what changes of the files at `paths` left beside them when
// the program ended within one (see change), and what earlier versions of
// the program left so: ".<file>.<8 hex digits>" and such a name followed
// by ".lock" or by "." and six letters or digits, plain files only. For a
// program's start, before it changes any of the files.
void removeLeftovers(const QStringList& paths);

} // namespace IniFile

// Refusals travel to the thread that tells the user.
Q_DECLARE_METATYPE(IniFile::Refusal)
