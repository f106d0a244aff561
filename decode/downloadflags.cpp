/*
 * Keeps the per-device download flags and gives each download that starts a nonzero ticket. One
 * counter serves history, SCode and fault downloads alike. ticketFor then hands a request the
 * ticket of its device's download of that kind.
 */
#include "decode/downloadflags.h"

namespace {

// A ticket never given out before in this run (0 means none).
quint32 newTicket()
{
    static quint32 last = 0;
    // When the counter wraps it skips 0, which the entries and ticketFor use to mean no download.
    if (++last == 0)
        ++last;
    return last;
}

} // namespace

QStringList DownloadFlags::runningDevices(RecordKind kind) const
{
    QStringList devices;
    const QHash<QString, RecordDownload>& all = downloads(kind);
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        if (it.value().running)
            devices << it.key();
    }
    // The list is sorted, so its order does not follow the hash's iteration order.
    devices.sort();
    return devices;
}

void DownloadFlags::start(RecordKind kind, const QString& device)
{
    RecordDownload& download = of(kind, device);
    download.running = true;
    download.restart = true;
    download.index = 1;
    download.pending = false;
    download.ticket = newTicket();
}

void DownloadFlags::startFault(const QString& device)
{
    faultTickets[device] = newTicket();
}

quint32 DownloadFlags::ticketFor(quint8 funcCode, const QString& device) const
{
    switch (funcCode) {
    case 102:
        // value() returns a default entry for an unknown device, so a device that never started a
        // download yields ticket 0.
        return history.value(device).ticket;
    case 106:
        return scode.value(device).ticket;
    case 105:
    case 108:
        return faultTickets.value(device);
    default:
        return 0;
    }
}

void DownloadFlags::stop(RecordKind kind, const QString& device, bool closing)
{
    RecordDownload& download = of(kind, device);
    download.running = false;
    if (closing)
        download.restart = true;
}

DownloadFlags& downloadFlags()
{
    static DownloadFlags flags;
    return flags;
}
