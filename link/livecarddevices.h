#pragma once

#include <QReadWriteLock>
#include <QString>
#include <QStringList>

// The names of the card devices whose background jobs may still post,
// shared between the GUI thread and the card jobs in the pool's threads.
// The GUI thread replaces the whole list once per card round (the connected
// card devices) and empties it on quit; a job reads it under the read lock
// before each post and after each wait, and ends without posting when its
// device is no longer named (link/snmptask.h).
//
// The lock and the list are handed to the jobs by pointer; this object must
// outlive every job that got them (the owner clears its pool and waits for
// it before it goes).
class LiveCardDevices
{
public:
    LiveCardDevices() = default;
    LiveCardDevices(const LiveCardDevices&) = delete;
    LiveCardDevices& operator=(const LiveCardDevices&) = delete;

    // Replaces the list under the write lock; an equal list is left alone.
    void replace(const QStringList& names);
    void clear() { replace({}); }

    // A copy of the list, and whether it names `name` (exact, case-sensitive).
    QStringList names() const;
    bool contains(const QString& name) const;

    // What a job is given.
    QReadWriteLock* lock() { return &m_lock; }
    QStringList* list() { return &m_names; }

private:
    mutable QReadWriteLock m_lock;
    QStringList m_names;
};
