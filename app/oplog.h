#pragma once

#include <QtGlobal>

class QMessageLogContext;
class QString;

// The process-wide message handler: appends every message of every thread
// as one line to "UsrOperateLog.txt" in the current working folder.
void operateLogMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);
