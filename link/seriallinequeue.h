#pragma once

#include "link/modbusprotocal.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

// The two request queues of one serial line and the order in which the
// line takes them.
//
// - Real-time requests (user actions, start-up reads, downloads) go first,
//   in the order they came.
// - Periodic requests (poll ticks, background reads): the favoured device
//   (the polled one, which the user watches) and the other devices take
//   turns. While both have requests waiting, one of the favoured device's
//   goes, then one of another device's, and so on; whichever alone has
//   requests waiting takes every turn. So the watched device gets at least
//   every other periodic request of its line however many devices share
//   it, and the others between them at least every other one while theirs
//   wait.
// - Among the other devices (all of them, when none is favoured) periodic
//   requests are shared out by device: the next one is the oldest request
//   of the device whose last periodic request was taken longest ago (a
//   device never served first; between such devices, the one queued
//   first). So the reads of a device that is read seldom never wait behind
//   the backlog of another: at most one request of each other device goes
//   before them. A device's own requests keep their order, but for one
//   added as leading (addLeading), which goes before the device's others.
// - Real-time requests do not keep the line for ever: a periodic turn is
//   due kPeriodicWaitMs after the last periodic request was taken (or
//   after the first of them came to an empty queue); once it is due, the
//   next request taken is periodic. A turn taken while real-time requests
//   waited makes the next one due kPeriodicWaitMs after it was due, not
//   after it was taken: the request on the line at the due moment (a long
//   block on a slow line) delays that turn only, not every one after it.
//   Two such turns are never less than half of kPeriodicWaitMs apart, so
//   a turn taken very late brings no burst of polls. A long download thus
//   lets one poll through every kPeriodicWaitMs at any line speed, and a
//   device on a line that downloads is still read.
//
// Time comes from a monotonic clock in milliseconds (replaceable for
// tests). Plain value logic: no timers, no signals.
class SerialLineQueue
{
public:
    static constexpr qint64 kPeriodicWaitMs = 6000;

    SerialLineQueue();

    void setClock(std::function<qint64()> nowMs) { m_now = std::move(nowMs); }
    // The device whose periodic requests take every other turn (none: "").
    void setFavoured(const QString& deviceName) { m_favoured = deviceName; }
    QString favoured() const { return m_favoured; }

    void add(const ModbusProtocal::ModbTaskStruct& task, bool periodic);
    // A periodic request that goes before its device's periodic requests
    // waiting (other devices' keep their turns).
    void addLeading(const ModbusProtocal::ModbTaskStruct& task);
    // Takes the next request into `out`; false when both queues are empty.
    bool take(ModbusProtocal::ModbTaskStruct& out);
    // Whether the next request taken would be periodic (both queues hold one).
    bool periodicTurn() const;

    bool isEmpty() const { return m_realTime.isEmpty() && m_periodic.isEmpty(); }
    int realTimeCount() const { return m_realTime.size(); }
    int periodicCount() const { return m_periodic.size(); }
    // Requests of the device waiting: periodic ones only, or both kinds.
    int periodicCountOf(const QString& deviceName) const;
    int countOf(const QString& deviceName) const;

    // A queued request for which `match` holds (on either queue, or on the
    // periodic one only).
    bool contains(const std::function<bool(const ModbusProtocal::ModbTaskStruct&)>& match) const;
    bool containsPeriodic(const std::function<bool(const ModbusProtocal::ModbTaskStruct&)>& match) const;

    void clearPeriodic();
    void clearPeriodicOf(const QString& deviceName);
    void clearRealTime();
    // Drops every queued request and gives them, real-time ones first.
    QList<ModbusProtocal::ModbTaskStruct> clear();
    // Drops every queued request for which `drop` holds and gives them,
    // real-time ones first.
    QList<ModbusProtocal::ModbTaskStruct> removeIf(const std::function<bool(const ModbusProtocal::ModbTaskStruct&)>& drop);

private:
    // The periodic request to take next, by the rule above.
    int nextPeriodic() const;
    void periodicEmptied();

    QList<ModbusProtocal::ModbTaskStruct> m_realTime;
    QList<ModbusProtocal::ModbTaskStruct> m_periodic;
    QHash<QString, quint64> m_lastServed; // device -> number of its last periodic take
    quint64 m_periodicTakes = 0;
    QString m_favoured;
    bool m_favouredTookLast = false; // the last periodic take was the favoured device's
    qint64 m_periodicDue = -1; // when periodic requests go before real-time ones; -1 none wait
    std::function<qint64()> m_now;
};
