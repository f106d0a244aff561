#pragma once

#include "app/inifile.h"

#include <QString>

class QWidget;

// Why a file could not be used, in the user's language (the dictionary's
// texts), for the boxes that name a file and why.

// A file that exists but was not read: `problem` as app/fileversion.h
// words it, `systemError` the system's error number where the system
// refused (0 otherwise).
QString unreadFileWords(const QString& problem, int systemError);

// Why a change of an option file was not made (app/inifile.h).
QString refusedChangeWords(const IniFile::Refusal& refusal);

// The box for an action of the user whose setting was not stored: a line
// saying so, then the file and why. Empty when nothing was refused.
QString refusedChangeText(const IniFile::Refusal& refusal);

// Shows that box ("PROMPT") when `refusal` holds a refused change; true
// when it did. Callers settle their state first: the box waits for the
// user.
bool tellRefusedChange(const IniFile::Refusal& refusal, QWidget* parent = nullptr);
