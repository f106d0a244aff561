#include "app/singleinstance.h"

namespace {
SingleInstanceGuard* g_current = nullptr;
}

SingleInstanceGuard::SingleInstanceGuard(const QString& semaphoreKey, const QString& markerKey)
    : m_semaphore(semaphoreKey, 1, QSystemSemaphore::Open), m_marker(markerKey)
{
    g_current = this;
}

SingleInstanceGuard::~SingleInstanceGuard()
{
    releaseSemaphore();
    releaseMarker();
    if (g_current == this)
        g_current = nullptr;
}

SingleInstanceGuard* SingleInstanceGuard::current()
{
    return g_current;
}

SingleInstanceGuard::Result SingleInstanceGuard::acquire()
{
    m_semaphoreHeld = m_semaphore.acquire();

    // A marker that exists but that nobody holds is left from an instance
    // that ended without detaching: attach and detach clears it.
    if (m_marker.attach(QSharedMemory::ReadWrite)) {
        if (!m_marker.detach()) {
            releaseSemaphore();
            return Result::StaleNotDetachable;
        }
    }
    if (m_marker.create(1, QSharedMemory::ReadWrite))
        return Result::Passed;
    releaseSemaphore();
    return Result::AlreadyRunning;
}

void SingleInstanceGuard::releaseSemaphore()
{
    if (m_semaphoreHeld) {
        m_semaphore.release();
        m_semaphoreHeld = false;
    }
}

void SingleInstanceGuard::releaseMarker()
{
    if (m_marker.isAttached())
        m_marker.detach();
}
