/*
 * Keeps one RequestWatch per running download in m_watches, keyed by device: a device runs while
 * it has a watch there. start creates and arms the watch, and the bus's request and finish signals
 * of the tracker's kind re-arm it through onRequest and onProgress. Every end, whether by finish,
 * expiry, stop or close, goes through end. end removes the watch, clears the flags, drops queued
 * requests unless the download completed, and emits ended. Progress is read from, and marked in,
 * the device profiles that AppContext keeps.
 */
#include "records/recorddownloadtracker.h"

#include "app/appcontext.h"
#include "app/messagebus.h"
#include "app/textdictionary.h"
#include "link/modbusasciiortuconn.h"
#include "model/deviceprofile.h"
#include "records/requestwatch.h"

#include <QDebug>

// The timeout starts as a default-built watch's limit, so a default set through
// RequestWatch::setDefaultLimitMs before construction applies here too.
RecordDownloadTracker::RecordDownloadTracker(RecordKind kind, QObject* parent)
    : QObject(parent)
    , m_kind(kind)
    , m_timeoutMs(RequestWatch().limitMs())
{
    CMessageBus* bus = AppContext::instance().messageBus();
    // Without a bus nothing re-arms or finishes a download, so one that starts ends only by
    // expiry, stop or close.
    if (!bus)
        return;
    if (kind == RecordKind::History) {
        connect(bus, &CMessageBus::sigHistoryRecordDownload, this,
                [this](const QString& device, int) { onRequest(device); });
        connect(bus, &CMessageBus::sigHistoryRecordDownloadFinish, this,
                [this](const QString& device, int) { onProgress(device); });
    } else {
        connect(bus, &CMessageBus::sigScodeRecordDownload, this,
                [this](const QString& device, int) { onRequest(device); });
        connect(bus, &CMessageBus::sigScodeRecordDownloadFinish, this,
                [this](const QString& device, int) { onProgress(device); });
    }
}

RecordDownloadTracker::~RecordDownloadTracker() = default;

void RecordDownloadTracker::setResponseTimeout(int ms)
{
    m_timeoutMs = ms;
    for (RequestWatch* watch : qAsConst(m_watches))
        watch->setLimitMs(ms);
}

QStringList RecordDownloadTracker::runningDevices() const
{
    QStringList devices = m_watches.keys();
    // The list is sorted, so close ends downloads in name order; being a copy, it stays valid
    // while end removes entries.
    devices.sort();
    return devices;
}

RecordDownloadTracker::Progress RecordDownloadTracker::progressOf(const QString& device) const
{
    Progress progress;
    EXmlParser::DeviceProfile profile;
    if (!AppContext::instance().getDeviceProfile(device, profile))
        return progress;
    if (m_kind == RecordKind::History) {
        const EXmlParser::HistoryDownload& block = profile.historyDownload;
        progress = {int(block.records.size()), block.total, block.transferState};
    } else {
        const EXmlParser::SCodeDownload& block = profile.scodeDownload;
        progress = {int(block.records.size()), block.total, block.transferState};
    }
    // Until the decoder takes this download's restart, the stored list is an earlier download's,
    // so its records count as 0 while the stored total stays.
    if (m_awaitingFirstRecord.contains(device))
        progress.records = 0;
    return progress;
}

void RecordDownloadTracker::start(const QString& device)
{
    // A device that already runs keeps its watch; its flags are set, its first record is awaited
    // and its watch is re-armed again.
    if (device.isEmpty())
        return;
    downloadFlags().start(m_kind, device);
    m_awaitingFirstRecord.insert(device);
    RequestWatch*& watch = m_watches[device];
    if (!watch) {
        watch = new RequestWatch(this);
        watch->setLimitMs(m_timeoutMs);
        const quint8 code = funcCode();
        // The ticket is read at each write, so an earlier download's request of the same device
        // neither re-arms nor holds off this watch.
        watch->followRequests(AppContext::instance().serialConn(), [code, device](const ModbusProtocal::ModbTaskStruct& t) {
            // Only this download's requests (the device's present one).
            return t.funcCode == code && t.deviceName == device && t.download == downloadFlags().ticketFor(code, device);
        });
        connect(watch, &RequestWatch::expired, this, [this, device] {
            qDebug().noquote() << QStringLiteral("---> %1 download of %2 unanswered for %3 ms after its last write; it stops")
                                      .arg(m_kind == RecordKind::History ? "history" : "SCode", device)
                                      .arg(m_timeoutMs);
            // The block is marked before end, so slots of ended already read TransferFailed.
            markUnfinished(device, EXmlParser::TransferFailed);
            end(device, Failed);
        });
    }
    watch->arm();
}

void RecordDownloadTracker::stop(const QString& device)
{
    if (!isRunning(device))
        return;
    markUnfinished(device, EXmlParser::TransferStopped);
    end(device, Stopped);
}

void RecordDownloadTracker::close(const QString& shownDevice)
{
    // The next reply of each of them, and of the shown device, starts its
    // list afresh.
    for (const QString& device : runningDevices()) {
        // Each end takes its watch out of m_watches; the loop walks the sorted copy, not the hash
        // itself.
        markUnfinished(device, EXmlParser::TransferStopped);
        end(device, Stopped, true);
    }
    // The shown device gets the closing stop even when it has no running download.
    if (!shownDevice.isEmpty())
        downloadFlags().stop(m_kind, shownDevice, true);
}

void RecordDownloadTracker::onRequest(const QString& device)
{
    if (RequestWatch* watch = m_watches.value(device))
        watch->arm();
}

quint8 RecordDownloadTracker::funcCode() const
{
    return m_kind == RecordKind::History ? 102 : 106;
}

void RecordDownloadTracker::onProgress(const QString& device)
{
    // The decoder takes the restart with the first record it stores: from
    // then on the list is this download's, also for a reply that comes
    // after the download ended.
    const DownloadFlags& flags = downloadFlags();
    // This runs before the watch check, so a reply that arrives after the end still makes the list
    // this download's. A device absent from the flags gets default flags with restart false.
    if (!flags.downloads(m_kind).value(device).restart)
        m_awaitingFirstRecord.remove(device);
    RequestWatch* watch = m_watches.value(device);
    if (!watch)
        return;
    const Progress progress = progressOf(device);
    // A stored state of 1 ends the download Complete; any other state re-arms the wait for the
    // next record.
    if (progress.state == EXmlParser::TransferFailed)
        end(device, Failed);
    else if (progress.state == 1)
        end(device, Complete);
    else
        watch->arm();
}

void RecordDownloadTracker::end(const QString& device, Outcome outcome, bool closing)
{
    // A second end of the same download finds no watch and returns here, so ended is emitted once
    // per download.
    RequestWatch* watch = m_watches.take(device);
    if (!watch)
        return;
    // Gone only when the event loop it was ended from runs again (a box may
    // hold that off): it must not expire meanwhile.
    watch->disarm();
    watch->deleteLater();
    downloadFlags().stop(m_kind, device, closing);
    // Stopped or given up: the link writes no record request of it again,
    // so a silent device cannot turn a stop into a failure, and a download
    // given up leaves nothing on the line.
    if (outcome != Complete) {
        if (ModbusASCIIOrRTUConn* link = AppContext::instance().serialConn())
            link->dropDownloadRequests({funcCode()}, device);
    }
    // The signal is emitted last, so its slots find the watch gone and the flags cleared, and
    // isRunning is false.
    emit ended(device, outcome);
}

void RecordDownloadTracker::markUnfinished(const QString& device, int state)
{
    AppContext& context = AppContext::instance();
    // With 12 of 40 records the state becomes the given one. With 40 of 40 a non-zero state stays,
    // but a state of 0 is still replaced.
    auto mark = [state](int& current, int records, int total) {
        if (records < total || current == 0)
            current = state;
    };
    if (m_kind == RecordKind::History) {
        context.updateHistoryTransfer(device, [&](EXmlParser::HistoryDownload& block) {
            mark(block.transferState, block.records.size(), block.total);
        });
    } else {
        // SCode blocks are copied out, marked and written back; a device without a profile stays
        // unmarked.
        EXmlParser::DeviceProfile profile;
        if (!context.getDeviceProfile(device, profile))
            return;
        mark(profile.scodeDownload.transferState, profile.scodeDownload.records.size(), profile.scodeDownload.total);
        context.setScodeTransfer(device, profile.scodeDownload);
    }
}

QString RecordDownloadTracker::endingText(const QString& device) const
{
    if (isRunning(device))
        return QString();
    const Progress progress = progressOf(device);
    const char* ending = progress.state == EXmlParser::TransferStopped  ? "下载已停止"
                         : progress.state == EXmlParser::TransferFailed ? "通信失败"
                                                                        : nullptr;
    if (!ending)
        return QString();
    return downloadEndingText(ending, progress.records, progress.total);
}
