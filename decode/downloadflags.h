#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// The two kinds of record downloads that run record by record.
enum class RecordKind {
    History, // history records (function code 102)
    Scode    // SCode records (function code 106)
};

// One device's record download, as its page and the Modbus reply decoder
// share it.
struct RecordDownload {
    bool running = false; // the decoder asks for the next record
    bool restart = false; // the next decoded record of the device starts its list afresh
    quint16 index = 0;    // the record asked for last (1 once the page has asked for the first)
    bool pending = false; // a request of the decoder awaits its reply (history)
    quint32 ticket = 0;   // the download started last (0: none yet)
};

// The flags and counters that the history, SCode and fault-wave pages share
// with the Modbus reply decoder while downloads run. A page sets a device's
// flags and asks for the first record or block; from then on the decoder
// asks for each next one of that device as long as its running flag stays
// set. Each device's record download has flags of its own, so downloads of
// several devices run side by side without touching each other's records.
//
// Every download that starts gets a ticket of its own, never given out
// before in the program's run. The request builder stamps each block or
// record request with the ticket of its device's download of that kind
// (ticketFor), the serial link carries it into the reply, and the decoder
// takes a reply only for the download whose ticket it carries: a reply to a
// request of a download stopped or given up earlier is never stored in one
// started after it.
// GUI thread only.
struct DownloadFlags {
    // Record downloads by device name; a device without an entry has none.
    QHash<QString, RecordDownload> history;
    QHash<QString, RecordDownload> scode;

    // Fault-wave and fault-debug blocks (function codes 105 and 108) are
    // decoded only while this is set.
    bool faultTransferActive = false;
    // The ticket of each device's fault-wave or fault-debug download started
    // last (one at a time per device); a device without an entry has 0.
    QHash<QString, quint32> faultTickets;

    QHash<QString, RecordDownload>& downloads(RecordKind kind) { return kind == RecordKind::History ? history : scode; }
    const QHash<QString, RecordDownload>& downloads(RecordKind kind) const
    {
        return kind == RecordKind::History ? history : scode;
    }
    // The device's download, created idle when it has none.
    RecordDownload& of(RecordKind kind, const QString& device) { return downloads(kind)[device]; }
    bool running(RecordKind kind, const QString& device) const { return downloads(kind).value(device).running; }
    // The devices whose download of the kind runs.
    QStringList runningDevices(RecordKind kind) const;

    // The page's download button: running and restart set for the device,
    // a new ticket, and record 1 as the record asked for (the page asks for
    // it right after).
    void start(RecordKind kind, const QString& device);
    // The debug-command page asks for a wave or the debug data of the
    // device: the device's fault download gets a new ticket.
    void startFault(const QString& device);
    // The ticket a request of the device with this function code carries:
    // that of its history (102), SCode (106) or fault (105, 108) download;
    // 0 for any other request.
    quint32 ticketFor(quint8 funcCode, const QString& device) const;
    // Cancel (closing false) or Close (closing true): no further record of
    // the device is asked for; after Close its next decoded record empties
    // its list.
    void stop(RecordKind kind, const QString& device, bool closing);

    // Everything back to the start of the program, but tickets are never
    // given out twice.
    void reset() { *this = DownloadFlags(); }
};

// The program's one set of download flags.
DownloadFlags& downloadFlags();
