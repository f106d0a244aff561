#pragma once

#include "app/fileversion.h"
#include "app/initext.h"

#include <QString>

#include <functional>

class QSettings;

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
// change: the file's bytes, read as above, are copied into a new file
// beside it (same folder, same access rights), QSettings changes that copy,
// and the copy then takes the file's place at once (rename). QSettings
// never opens the file itself, so a named pipe put in its place holds no
// change; a reader sees the old file or the new one, never a part. Changes
// within the program follow one another. False, with nothing changed, when
// the file is missing (ChangeExisting) or anything, a link leading nowhere
// too, is already there (Create); when it is no plain file or cannot be
// read, or the folder takes no new file (logged).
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

bool change(const QString& path, Mode mode, const std::function<void(QSettings&)>& edit);

} // namespace IniFile
