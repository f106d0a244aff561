// The serial link's part in the downloads its reply decoder drives block
// by block: which requests belong to one, the stop of a download by its
// page, and a download given up; and a write that cannot be confirmed.

#include "link/modbusasciiortuconn.h"

#include "app/appcontext.h"
#include "app/messagebus.h"
#include "decode/downloadflags.h"
#include "link/modbusasciiortuconn_p.h"

#include <QDebug>
#include <QPair>
#include <QSet>

using ModbusProtocal::ModbTaskStruct;

bool ModbusASCIIOrRTUConn::isBlockRequest(quint8 funcCode)
{
    return funcCode == 102 || funcCode == 105 || funcCode == 106;
}

bool ModbusASCIIOrRTUConn::isWriteRequest(quint8 funcCode)
{
    return funcCode == 5 || funcCode == 6 || funcCode == 15 || funcCode == 16 || funcCode == 104;
}

bool ModbusASCIIOrRTUConn::isDownloadRequest(quint8 funcCode)
{
    return isBlockRequest(funcCode) || funcCode == 108;
}

void ModbusASCIIOrRTUConn::dropDownloadRequests(const QList<quint8>& funcCodes, const QString& deviceName)
{
    // A request belongs to a stopped download only if it is a download request whose code is
    // listed and, when a device is named, that device's; an empty name matches every device.
    auto stopped = [&funcCodes, &deviceName](const ModbTaskStruct& t) {
        return isDownloadRequest(t.funcCode) && funcCodes.contains(t.funcCode)
            && (deviceName.isEmpty() || t.deviceName == deviceName);
    };
    for (Line* line : qAsConst(m_lines)) {
        // Only a Taken or a Waiting line is acted on; an Idle or Abandoned line may still hold a
        // matching last request, but nothing of it is left to stop.
        if (!stopped(line->currentTask))
            continue;
        if (line->state == Taken) {
            // Due for a re-send: not written again, but its writes so far
            // may still be answered late.
            keepQuietForOwedAnswers(*line);
        } else if (line->state == Waiting) {
            // Its reply is still taken, but nothing follows its silence.
            line->currentStopped = true;
        }
    }
    // With failDownloads left false, the queued requests go without marking their downloads
    // failed, so each download keeps the state its page gave it.
    removeQueuedIf(stopped);
}

void ModbusASCIIOrRTUConn::failDroppedRequests(const QList<ModbTaskStruct>& dropped)
{
    // One download may have several requests dropped together; keying by device and ticket marks
    // it failed and announces it once, so three dropped 105 requests of one device with ticket 7
    // call failBlockDownload a single time.
    QSet<QPair<QString, quint32>> failed; // device and ticket
    for (const ModbTaskStruct& task : dropped) {
        // A download request already counted falls through to the write test, which no download
        // code passes, so it adds nothing more.
        if (isDownloadRequest(task.funcCode) && !failed.contains({task.deviceName, task.download})) {
            failed.insert({task.deviceName, task.download});
            failBlockDownload(task, "dropped");
        } else if (isWriteRequest(task.funcCode)) {
            announceUnansweredWrite(task);
        }
    }
}

void ModbusASCIIOrRTUConn::announceUnansweredWrite(const ModbTaskStruct& task)
{
    // The request is captured by value, and the result is emitted only once the link's step has
    // ended and the link is settled.
    announce([task] {
        // Without a message bus the unanswered write is not reported at all.
        if (CMessageBus* bus = AppContext::instance().messageBus()) {
            ModbTaskStruct result = task;
            result.resultCode = ModbusProtocal::ResultNoAnswer;
            emit bus->sigGetModbusTaskResult(result);
        }
    });
}

void ModbusASCIIOrRTUConn::failBlockDownload(const ModbTaskStruct& task, const char* why)
{
    const QString name = task.deviceName;
    // The ticket the request was queued with must be the device's present one for this function
    // code; otherwise a newer download of that kind has started and keeps its own state.
    if (task.download != downloadFlags().ticketFor(task.funcCode, name)) {
        // A download started since is not the one that failed.
        qDebug().noquote() << QStringLiteral("---> %1: function code %2 at %3 %4; its download was replaced")
                                  .arg(name)
                                  .arg(task.funcCode)
                                  .arg(task.startReg)
                                  .arg(QLatin1String(why));
        return;
    }
    qDebug().noquote() << QStringLiteral("---> %1: function code %2 at %3 %4; the download stops")
                              .arg(name)
                              .arg(task.funcCode)
                              .arg(task.startReg)
                              .arg(QLatin1String(why));

    AppContext& context = AppContext::instance();
    CMessageBus* bus = context.messageBus();
    EXmlParser::DeviceProfile profile;
    // When the device has no profile, nothing is stored, but the progress signals below still go,
    // carrying the values of a default-constructed profile.
    const bool known = context.getDeviceProfile(name, profile);

    // Each download kind has its own record in the profile and its own setter and progress signal;
    // any other function code changes nothing.
    switch (task.funcCode) {
    case 102:
        if (known) {
            profile.historyDownload.transferState = EXmlParser::TransferFailed;
            context.setHistoryTransfer(name, profile.historyDownload);
        }
        if (bus) {
            const int total = profile.historyDownload.total;
            announce([bus, name, total] { emit bus->sigHistoryRecordDownloadFinish(name, total); });
        }
        break;
    case 106:
        if (known) {
            profile.scodeDownload.transferState = EXmlParser::TransferFailed;
            context.setScodeTransfer(name, profile.scodeDownload);
        }
        if (bus) {
            const int total = profile.scodeDownload.total;
            announce([bus, name, total] { emit bus->sigScodeRecordDownloadFinish(name, total); });
        }
        break;
    case 105: {
        // The tag picks the converter whose wave failed; any other tag leaves the profile alone,
        // and the signal then carries block 0 of 0.
        const bool rectifier = task.tag == QLatin1String("Rectify");
        const bool inverter = task.tag == QLatin1String("Inverter");
        int block = 0;
        int blocks = 0;
        if (known && (rectifier || inverter)) {
            EXmlParser::FaultWaveInfo& wave = rectifier ? profile.rectifyWave : profile.inverterWave;
            wave.transferState = EXmlParser::TransferFailed;
            if (rectifier)
                context.setRectifyWaveTransfer(name, wave);
            else
                context.setInverterWaveTransfer(name, wave);
            // Reports the block before the one the download was to ask for next: with nextBlock 5,
            // the signal carries block 4.
            block = wave.nextBlock - 1;
            blocks = wave.blockCount();
        }
        if (bus)
            announce([bus, name, block, blocks] { emit bus->sigFaultDataProcess(name, block, blocks); });
        break;
    }
    case 108: {
        int block = 0;
        if (known) {
            profile.faultDebug.transferState = EXmlParser::TransferFailed;
            context.setFaultDebugTransfer(name, profile.faultDebug);
            // The same way as for wave blocks: the block before nextBlock, or 0 when the profile
            // is unknown.
            block = profile.faultDebug.nextBlock - 1;
        }
        if (bus)
            announce([bus, name, block] { emit bus->sigFaultDataProcess(name, block, 4); });
        break;
    }
    default:
        break;
    }
}
