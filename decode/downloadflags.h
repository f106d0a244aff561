#pragma once

#include <QtGlobal>

// The flags and counters that the history, SCode and fault-wave pages share
// with the Modbus reply decoder while a download runs. A page sets its flags
// and asks for the first record or block; from then on the decoder asks for
// each next one as long as the running flag stays set. GUI thread only.
struct DownloadFlags {
    // History records (function code 102).
    bool historyDownloadRunning = false; // the decoder asks for the next record
    bool historyDownloadRestart = false; // the next decoded record starts the list afresh
    quint16 historyRecordIndex = 0;      // the record the decoder asked for last

    // SCode records (function code 106), the same three.
    bool scodeDownloadRunning = false;
    bool scodeDownloadRestart = false;
    quint16 scodeRecordIndex = 0;

    // Fault-wave and fault-debug blocks (function codes 105 and 108) are
    // decoded only while this is set.
    bool faultTransferActive = false;

    // The page's download button: both flags of the kind set.
    void startHistoryDownload() { historyDownloadRunning = historyDownloadRestart = true; }
    void startScodeDownload() { scodeDownloadRunning = scodeDownloadRestart = true; }
    // The page's Cancel (closing false) or Close (closing true): no further
    // record is asked for; after Close the next decoded record empties the list.
    void stopHistoryDownload(bool closing);
    void stopScodeDownload(bool closing);

    // Everything back to the start of the program.
    void reset() { *this = DownloadFlags(); }
};

// The program's one set of download flags.
DownloadFlags& downloadFlags();
