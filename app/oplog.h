#pragma once

#include <QtGlobal>

class QMessageLogContext;
class QString;

// The process-wide message handler: appends every message of every thread
// as one line (ending "\r\n", in the locale's codec) to "UsrOperateLog.txt"
// in the current working folder, made when missing. The file is opened for
// each message, and only when it is a plain file (or a link to one): it is
// opened without waiting and checked once open, so a named pipe or a folder
// at its place holds nobody and is never written. The handler then drops
// the message at once, and the first time in the process says on standard
// error which file is not written and why; so does a file that cannot be
// made or opened. A later message finds the file again once it is usable.
void operateLogMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);
