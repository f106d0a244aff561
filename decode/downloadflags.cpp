#include "decode/downloadflags.h"

void DownloadFlags::stopHistoryDownload(bool closing)
{
    historyDownloadRunning = false;
    if (closing)
        historyDownloadRestart = true;
}

void DownloadFlags::stopScodeDownload(bool closing)
{
    scodeDownloadRunning = false;
    if (closing)
        scodeDownloadRestart = true;
}

DownloadFlags& downloadFlags()
{
    static DownloadFlags flags;
    return flags;
}
