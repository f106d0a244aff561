/*
 * Collects, under one mutex, short texts for work left running at the quit, and logs each one as
 * it is noted. finish reads a copy of that list; when it is not empty, finish logs the list,
 * stores the exit code and registers endAtOnce with atexit, which flushes every stdio stream and
 * leaves through _Exit without running further exit handlers.
 */
#include "app/processend.h"

#include <QDebug>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

std::mutex& abandonedMutex()
{
    static std::mutex mutex;
    return mutex;
}

QStringList& abandonedWork()
{
    static QStringList list;
    return list;
}

int g_exitCode = 0;

// Registered after every library object that the exit tears down, so it
// runs before their teardown.
void endAtOnce()
{
    std::fflush(nullptr);
    std::_Exit(g_exitCode);
}

} // namespace

namespace ProcessEnd {

void noteAbandoned(const QString& what)
{
    qDebug().noquote() << QStringLiteral("---> left running at the quit: ") + what;
    std::lock_guard<std::mutex> lock(abandonedMutex());
    abandonedWork() << what;
}

QStringList abandoned()
{
    std::lock_guard<std::mutex> lock(abandonedMutex());
    return abandonedWork();
}

void finish(int exitCode)
{
    const QStringList left = abandoned();
    if (left.isEmpty())
        return;
    qDebug().noquote() << QStringLiteral("---> the process ends without waiting for: ") +
                              left.join(QStringLiteral(", "));
    g_exitCode = exitCode;
    std::atexit(endAtOnce);
}

} // namespace ProcessEnd
