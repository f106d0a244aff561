#pragma once

#include "app/fileversion.h"
#include "app/initext.h"

#include <QString>
#include <QStringList>

#include <functional>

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
// take the file's place at once: written into an unnamed file in the same
// folder (same access rights), flushed to the disk, then linked in under a
// hidden name ".<file>.<8 hex digits>" that is renamed over the file. A
// reader sees the old file or the new one, never a part; a change that
// dies midway leaves the old file, or the new one, and at most that hidden
// file, which removeLeftovers takes away. Where the file system has no
// unnamed files the new bytes are written under the hidden name itself.
// Nothing else opens the file: a named pipe put in its place holds no
// change. A link is followed to where it leads and stays a link; a link to
// a missing file gets the file made where it leads (a new file is linked
// in under its own name at once). Changes within the
// program follow one another; bytes that come out the same are not
// written again. False, with nothing changed, when the file is missing
// (ChangeExisting) or something is already there (Create); when it is no
// plain file or cannot be read, or its new version cannot be written (the
// log names the file and why: no space, no right, ...).
namespace IniFile {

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

bool change(const QString& path, Mode mode, const std::function<void(IniEdit&)>& edit);

// Takes away what changes of the files at `paths` left beside them when
// the program ended within one (see change), and what earlier versions of
// the program left so: ".<file>.<8 hex digits>" and such a name followed
// by ".lock" or by "." and six letters or digits, plain files only. For a
// program's start, before it changes any of the files.
void removeLeftovers(const QStringList& paths);

} // namespace IniFile
