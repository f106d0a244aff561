#include "app/singleinstance.h"

#include <QDir>

namespace {
SingleInstanceGuard* g_current = nullptr;
}

SingleInstanceGuard::SingleInstanceGuard(const QString& markerKey) : m_marker(markerPath(markerKey))
{
    // Only a dead holder makes a lock stale, never its age.
    m_marker.setStaleLockTime(0);
    g_current = this;
}

SingleInstanceGuard::~SingleInstanceGuard()
{
    releaseMarker();
    if (g_current == this)
        g_current = nullptr;
}

QString SingleInstanceGuard::markerPath(const QString& markerKey)
{
    return QDir(QDir::tempPath()).filePath(markerKey + QStringLiteral(".lock"));
}

SingleInstanceGuard* SingleInstanceGuard::current()
{
    return g_current;
}

SingleInstanceGuard::Result SingleInstanceGuard::acquire()
{
    if (m_marker.tryLock(0))
        return Result::Passed;
    return m_marker.error() == QLockFile::LockFailedError ? Result::AlreadyRunning : Result::StaleNotDetachable;
}

void SingleInstanceGuard::releaseMarker()
{
    if (m_marker.isLocked())
        m_marker.unlock();
}
