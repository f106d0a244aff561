#pragma once

#include <QtGlobal>

class QMessageLogContext;
class QString;

// The process-wide message handler: appends every message of every thread
// as one line (ending "\r\n", in the locale's codec) to "UsrOperateLog.txt"
// in the current working folder, made when missing. The file is opened for
// each message, and only when it is a plain file (or a link to one): it is
// opened without waiting and checked once open, so a named pipe or a folder
// at its place holds nobody and is never written. A line goes in whole or
// not at all: when a write fails after part of it went in (a full file
// system, the process's file size limit), the file is cut back to its size
// before the line, unless another writer appended to it meanwhile. Copies
// of the program that share the log (started from one folder) take turns
// by the file's lock (flock) for each line, so none appends within another's
// line and its cut; a copy that holds the lock past a quarter of a second
// (stopped in a debugger) is not waited for longer. A message
// that cannot be written is dropped at once; standard error says which file
// is not written and why ("<folder>/UsrOperateLog.txt not written (<cause>):
// messages are not logged to a file"), once for each stretch of messages
// that cannot be written, whether the file could not be made, opened or
// written: a log that stays unusable is told once, one that was written again
// in between is told again. Each message tries the file again, so the first
// one that can be written is.
void operateLogMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);
