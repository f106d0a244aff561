/*
 * Splits one serial line's requests into a real-time list, served first in arrival order, and a
 * periodic list, served by device turns. A due time stops real-time requests from holding the line
 * for good. take picks between the lists through periodicTurn and nextPeriodic. It then records
 * the device's take number and moves the due time. Every path that empties the periodic list
 * resets the due time to -1.
 */
#include "link/seriallinequeue.h"

#include <QElapsedTimer>

#include <algorithm>
#include <memory>

using ModbusProtocal::ModbTaskStruct;

SerialLineQueue::SerialLineQueue()
{
    // The lambda owns a share of the timer, so m_now stays valid after the constructor returns;
    // times count from construction.
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    m_now = [clock] { return clock->elapsed(); };
}

void SerialLineQueue::add(const ModbTaskStruct& task, bool periodic)
{
    if (!periodic) {
        m_realTime.append(task);
        return;
    }
    // Only a periodic request reaching an empty list starts the wait; later ones leave the due
    // time alone, so a steady stream of them never pushes the turn away.
    if (m_periodic.isEmpty())
        m_periodicDue = m_now() + kPeriodicWaitMs;
    m_periodic.append(task);
}

void SerialLineQueue::addLeading(const ModbTaskStruct& task)
{
    const auto first = std::find_if(m_periodic.begin(), m_periodic.end(),
                                    [&task](const ModbTaskStruct& t) { return t.deviceName == task.deviceName; });
    if (first == m_periodic.end()) {
        add(task, true);
        return;
    }
    // Inserted before the device's first waiting request; the list is already non-empty, so the
    // due time stands.
    m_periodic.insert(first, task);
}

bool SerialLineQueue::periodicTurn() const
{
    // With no real-time request waiting, a periodic one goes at once, due or not.
    return !m_periodic.isEmpty() && (m_realTime.isEmpty() || m_now() >= m_periodicDue);
}

int SerialLineQueue::nextPeriodic() const
{
    int favoured = -1;
    int other = -1;
    quint64 otherServed = 0;
    for (int i = 0; i < m_periodic.size(); ++i) {
        const QString& device = m_periodic.at(i).deviceName;
        if (!m_favoured.isEmpty() && device == m_favoured) {
            if (favoured < 0)
                favoured = i;
            continue;
        }
        // A device never taken reads 0, and take numbers start at 1, so that device beats every
        // served one. The strict < keeps the earliest index among equals, which is that device's
        // oldest request. Example: queue B1, A1, C1, with A favoured, B served at take 3 and C at
        // take 1: other ends at C1, index 2.
        const quint64 served = m_lastServed.value(device, 0);
        if (other < 0 || served < otherServed) {
            other = i;
            otherServed = served;
        }
    }
    // If only one side has requests, that side takes the turn; otherwise the sides alternate.
    if (favoured < 0 || other < 0)
        return favoured < 0 ? other : favoured;
    return m_favouredTookLast ? other : favoured;
}

bool SerialLineQueue::take(ModbTaskStruct& out)
{
    if (isEmpty())
        return false;
    if (!periodicTurn()) {
        out = m_realTime.takeFirst();
        return true;
    }
    const bool letThrough = !m_realTime.isEmpty();
    out = m_periodic.takeAt(nextPeriodic());
    // Pre-increment, so the first take is 1 and 0 keeps meaning never served.
    m_lastServed.insert(out.deviceName, ++m_periodicTakes);
    m_favouredTookLast = !m_favoured.isEmpty() && out.deviceName == m_favoured;
    const qint64 now = m_now();
    // A turn taken while real-time requests waited becomes due one wait after its own due time,
    // but at least half a wait after now. Due 6000 and taken at 9000 gives 12000; taken at 20000
    // gives max(12000, 23000) = 23000.
    if (m_periodic.isEmpty())
        periodicEmptied();
    else if (letThrough)
        m_periodicDue = std::max(m_periodicDue + kPeriodicWaitMs, now + kPeriodicWaitMs / 2);
    else
        m_periodicDue = now + kPeriodicWaitMs;
    return true;
}

int SerialLineQueue::periodicCountOf(const QString& deviceName) const
{
    return int(std::count_if(m_periodic.begin(), m_periodic.end(),
                             [&deviceName](const ModbTaskStruct& t) { return t.deviceName == deviceName; }));
}

int SerialLineQueue::countOf(const QString& deviceName) const
{
    return periodicCountOf(deviceName)
        + int(std::count_if(m_realTime.begin(), m_realTime.end(),
                            [&deviceName](const ModbTaskStruct& t) { return t.deviceName == deviceName; }));
}

void SerialLineQueue::periodicEmptied()
{
    m_periodicDue = -1;
}

void SerialLineQueue::clearPeriodic()
{
    m_periodic.clear();
    periodicEmptied();
}

void SerialLineQueue::clearPeriodicOf(const QString& deviceName)
{
    m_periodic.erase(std::remove_if(m_periodic.begin(), m_periodic.end(),
                                    [&deviceName](const ModbTaskStruct& t) { return t.deviceName == deviceName; }),
                     m_periodic.end());
    if (m_periodic.isEmpty())
        periodicEmptied();
}

void SerialLineQueue::clearRealTime()
{
    m_realTime.clear();
}

QList<ModbTaskStruct> SerialLineQueue::clear()
{
    // Gathered before either list is cleared, real-time ones first.
    QList<ModbTaskStruct> dropped = m_realTime + m_periodic;
    clearRealTime();
    clearPeriodic();
    return dropped;
}

bool SerialLineQueue::contains(const std::function<bool(const ModbTaskStruct&)>& match) const
{
    return std::any_of(m_realTime.begin(), m_realTime.end(), match)
        || std::any_of(m_periodic.begin(), m_periodic.end(), match);
}

bool SerialLineQueue::containsPeriodic(const std::function<bool(const ModbTaskStruct&)>& match) const
{
    return std::any_of(m_periodic.begin(), m_periodic.end(), match);
}

QList<ModbTaskStruct> SerialLineQueue::removeIf(const std::function<bool(const ModbTaskStruct&)>& drop)
{
    QList<ModbTaskStruct> dropped;
    auto take = [&drop, &dropped](QList<ModbTaskStruct>& queue) {
        // Each run keeps its own order, and the dropped run ends the list.
        const auto kept = std::stable_partition(queue.begin(), queue.end(),
                                                [&drop](const ModbTaskStruct& t) { return !drop(t); });
        for (auto it = kept; it != queue.end(); ++it)
            dropped << *it;
        queue.erase(kept, queue.end());
    };
    take(m_realTime);
    take(m_periodic);
    // Only an emptied list resets the due time; a shortened one keeps it.
    if (m_periodic.isEmpty())
        periodicEmptied();
    return dropped;
}
