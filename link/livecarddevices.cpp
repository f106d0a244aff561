/*
 * Guards the card device name list with one read-write lock: replace takes the exclusive lock,
 * while names and contains share it.
 */
#include "link/livecarddevices.h"

void LiveCardDevices::replace(const QStringList& names)
{
    QWriteLocker locker(&m_lock);
    if (m_names != names)
        m_names = names;
}

QStringList LiveCardDevices::names() const
{
    QReadLocker locker(&m_lock);
    // Returned by value, so the caller keeps reading its copy after the lock is released.
    return m_names;
}

bool LiveCardDevices::contains(const QString& name) const
{
    QReadLocker locker(&m_lock);
    return m_names.contains(name, Qt::CaseSensitive);
}
