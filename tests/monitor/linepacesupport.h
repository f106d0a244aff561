#pragma once

// How often the UPS simulator was asked about one of its slaves: the times
// of its requests, of each kind of its poll's reads, and the longest time
// it went unread. A request counts as a device read once the simulator
// logged it.

#include "link/modbusasciiortuconn.h"
#include "upssimulator.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>

// One device of a simulated line.
struct SimulatedDevice {
    const UpsSimulator* sim = nullptr;
    int slave = 0;
};

// Seconds since the epoch, as the simulator's log counts them.
inline double unixNow()
{
    return QDateTime::currentMSecsSinceEpoch() / 1000.0;
}

// When the simulator logged requests of the slave, from `from` to `to`.
inline QList<double> readTimes(const SimulatedDevice& device, double from, double to)
{
    QList<double> times;
    for (const UpsSimulator::LogLine& line : device.sim->requests(0)) {
        if (line.field(QStringLiteral("slave")) == device.slave && line.time >= from && line.time <= to)
            times << line.time;
    }
    return times;
}

// The longest time without one of the moments `times` (in order, within
// [from, to]) over [from, to], its ends included.
inline double longestWait(const QList<double>& times, double from, double to)
{
    double last = from;
    double longest = 0;
    for (double t : times) {
        longest = std::max(longest, t - last);
        last = t;
    }
    return std::max(longest, to - last);
}

// The longest time the device went unread within [from, to], its ends included.
inline double longestGap(const SimulatedDevice& device, double from, double to)
{
    return longestWait(readTimes(device, from, to), from, to);
}

// The slave's poll reads from `from` to `to` (neither a download request
// nor a write), by what each reads: "fc/start/count", in order of time.
inline QMap<QString, QList<double>> pollReadsByKind(const SimulatedDevice& device, double from, double to)
{
    QMap<QString, QList<double>> reads;
    for (const UpsSimulator::LogLine& line : device.sim->requests(0)) {
        const quint8 fc = quint8(line.field(QStringLiteral("fc")));
        if (line.field(QStringLiteral("slave")) != device.slave || line.time < from || line.time > to
            || ModbusASCIIOrRTUConn::isDownloadRequest(fc) || ModbusASCIIOrRTUConn::isWriteRequest(fc))
            continue;
        reads[QStringLiteral("%1/%2/%3")
                  .arg(fc)
                  .arg(line.field(QStringLiteral("start")))
                  .arg(line.field(QStringLiteral("count")))]
            << line.time;
    }
    return reads;
}

// The longest wait for all of a device's values over [from, to], its ends
// included: the longest time one kind of its reads `reads` (as
// pollReadsByKind gives them) went unread. `to - from` without a read.
inline double longestWaitForAll(const QMap<QString, QList<double>>& reads, double from, double to)
{
    double longest = reads.isEmpty() ? to - from : 0;
    for (const QList<double>& times : reads)
        longest = std::max(longest, longestWait(times, from, to));
    return longest;
}

// How many of the poll ticks at `ticks` (in order) a read at one of `reads`
// followed before the next tick (the last tick: within `lastSpanS`).
inline int ticksServed(const QList<double>& ticks, const QList<double>& reads, double lastSpanS)
{
    int served = 0;
    for (int i = 0; i < ticks.size(); ++i) {
        const double next = i + 1 < ticks.size() ? ticks.at(i + 1) : ticks.at(i) + lastSpanS;
        served += std::any_of(reads.begin(), reads.end(), [&](double t) { return t >= ticks.at(i) && t < next; })
            ? 1 : 0;
    }
    return served;
}

// A line of the test's own report, past the log capture.
inline void reportLine(const QString& text)
{
    fprintf(stderr, "%s\n", qPrintable(text));
    fflush(stderr);
}

// Reports how often the device (named `key`) was read over [from, to];
// when it went unread longer than `limitS` seconds, that report line goes
// to `late` too.
inline void reportPace(const QString& key, bool selected, const SimulatedDevice& device, double from, double to,
                       double limitS, QStringList& late)
{
    const double gap = longestGap(device, from, to);
    const QString text = QStringLiteral("%1%2: %3 requests in %4 s, longest unread %5 s (at most %6)")
                             .arg(key, selected ? " (selected)" : "")
                             .arg(readTimes(device, from, to).size())
                             .arg(to - from, 0, 'f', 1)
                             .arg(gap, 0, 'f', 1)
                             .arg(limitS);
    reportLine(text);
    if (gap > limitS)
        late << text;
}
