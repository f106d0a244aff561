#include "decode/downloadflags.h"

QStringList DownloadFlags::runningDevices(RecordKind kind) const
{
    QStringList devices;
    const QHash<QString, RecordDownload>& all = downloads(kind);
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        if (it.value().running)
            devices << it.key();
    }
    devices.sort();
    return devices;
}

void DownloadFlags::start(RecordKind kind, const QString& device)
{
    RecordDownload& download = of(kind, device);
    download.running = true;
    download.restart = true;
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
