#pragma once

// Helpers of the tests that stop or end something on the serial line and
// then watch that nothing more comes: which request the link waits for, the
// UPS simulator's requests of one slave, and a wait that looks for what
// must not happen.

#include "app/appcontext.h"
#include "link/modbusasciiortuconn.h"

#include "upssimulator.h"

#include <QEventLoop>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

// A serial line waits for the reply to the device's request of this
// function code and first register: it has been written (again, when it is
// a re-send) and its reply time runs.
inline bool requestOnLine(const QString& deviceName, int funcCode, int startReg)
{
    for (const ModbusASCIIOrRTUConn::LineView& line : AppContext::instance().serialConn()->lines()) {
        if (line.state == ModbusASCIIOrRTUConn::Waiting && line.task.deviceName == deviceName
            && line.task.funcCode == funcCode && line.task.startReg == startReg)
            return true;
    }
    return false;
}

// No download request is on a serial line, due for a re-send there or
// keeping it quiet for its late answers (one of a download stopped earlier
// included).
inline bool noDownloadOnLine()
{
    for (const ModbusASCIIOrRTUConn::LineView& line : AppContext::instance().serialConn()->lines()) {
        if (line.state != ModbusASCIIOrRTUConn::Idle && ModbusASCIIOrRTUConn::isDownloadRequest(line.task.funcCode))
            return false;
    }
    return true;
}

// The requests of the simulator's slave from log line `fromLine` on: of the
// function code (any when negative) with the first register `start` (any
// when negative).
inline QList<UpsSimulator::LogLine> requestsOf(const UpsSimulator& ups, int slave, int fc, int fromLine = 0,
                                               int start = -1)
{
    QList<UpsSimulator::LogLine> result;
    for (const UpsSimulator::LogLine& line : ups.requests(fromLine)) {
        if (line.field(QStringLiteral("slave")) == slave && (fc < 0 || line.field(QStringLiteral("fc")) == fc)
            && (start < 0 || line.field(QStringLiteral("start")) == start))
            result << line;
    }
    return result;
}

// Waits `ms` in a real event loop, looking every `everyMs` whether `broken`
// holds, and ends as soon as it does: true when it never held. For what
// must not happen: it has had `ms` to happen. `broken` may be costly (read
// a log file): it runs only every `everyMs`.
template <typename Predicate>
bool neverWithin(Predicate broken, int ms, int everyMs = 100)
{
    if (broken())
        return false;
    QEventLoop loop;
    bool seen = false;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (broken()) {
            seen = true;
            loop.quit();
        }
    });
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    check.start(everyMs);
    loop.exec();
    return !seen && !broken();
}
