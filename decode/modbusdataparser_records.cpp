// The record downloads of the Modbus reply decoder: history records (102),
// SCode records (106), fault-wave blocks (105) and fault-debug blocks
// (108), each driving its download by asking for the next record or block
// on the bus; and the echoes of the fault-wave clearing (104 at 352) and of
// the calibration module number (6 at 400).

#include "decode/modbusdataparser.h"

#include "app/appcontext.h"
#include "app/messagebus.h"
#include "app/textdictionary.h"
#include "decode/downloadflags.h"
#include "decode/modbusmodels.h"
#include "model/deviceinfomgr.h"

#include <QDebug>

#include <initializer_list>

using namespace EXmlParser;
using namespace ModbusModels;
using ModbusProtocal::ModbTaskStruct;

namespace {

constexpr int kHistoryReplyBytes = 10;
constexpr int kHistoryRecordBytes = 8;
constexpr int kScodeReplyBytes = 72;
constexpr int kWaveBlockBytes = 200;
constexpr int kWaveMarkBytes = 10;
constexpr int kDebugBlockBytes = 200;
constexpr int kDebugBlocks = 4;
constexpr int kDebugFirst = 1001;

quint8 byteAt(const QByteArray& data, int i)
{
    return static_cast<quint8>(data.at(i));
}

// A time byte: high nibble x 10 + low nibble (not validated).
int nibbles(quint8 byte)
{
    return (byte >> 4) * 10 + (byte & 0x0F);
}

// A unit number with at least two digits.
QString unitNumber(int unit)
{
    return twoDigits(unit) + QLatin1Char('#');
}

// Stores one decoded record of a device's download in its list, total and
// state. The first record of a (re)started download empties the list and
// stays only when it is the only one (so record 1 is asked for again); the
// list never grows beyond the total. Then the state: 1 once all records are
// in (the download has ended), 0 while records are missing and the
// download runs. A reply still on its way after the download stopped
// leaves it stopped: it keeps a stopped or given-up state, and a list it
// empties (after Close) is a stopped one.
template <typename Record>
void storeRecord(QList<Record>& records, int& total, int& state, const Record& record, int replyTotal,
                 RecordDownload& flags)
{
    total = replyTotal;
    const bool restarted = flags.restart;
    if (restarted) {
        flags.restart = false;
        flags.index = 0;
        records.clear();
        if (replyTotal == 1)
            records.append(record);
    } else if (records.size() < replyTotal) {
        records.append(record);
    }
    if (records.size() >= replyTotal) {
        state = 1;
        flags.running = false;
    } else if (flags.running) {
        state = 0;
    } else if (restarted) {
        state = TransferStopped;
    } else if (state != TransferStopped && state != TransferFailed) {
        state = 0;
    }
}

// The reply answers the request of the device's running or last download
// of the kind for the record that download asked for last. Any other reply
// (one to a request of a download stopped or given up before the present
// one started) is logged and left alone: it is no record of this download.
bool answersOwnRecordRequest(RecordKind kind, const ModbTaskStruct& reply)
{
    const RecordDownload flags = downloadFlags().downloads(kind).value(reply.deviceName);
    if (reply.download == flags.ticket && reply.startReg == flags.index)
        return true;
    qDebug().noquote() << QStringLiteral("---> %1 reply of %2 for record %3 ignored: no request of its download awaits it")
                              .arg(kind == RecordKind::History ? "history" : "SCode", reply.deviceName)
                              .arg(reply.startReg);
    return false;
}

// The same for a fault-wave or fault-debug block: the reply answers the
// request of the device's fault download for the register it awaits.
bool answersOwnBlockRequest(const ModbTaskStruct& reply, int awaitedRegister)
{
    if (reply.download == downloadFlags().faultTickets.value(reply.deviceName) && reply.startReg == awaitedRegister)
        return true;
    qDebug().noquote() << QStringLiteral("---> block of %1 at %2 (function code %3) ignored: its download awaits %4")
                              .arg(reply.deviceName)
                              .arg(reply.startReg)
                              .arg(reply.funcCode)
                              .arg(awaitedRegister);
    return false;
}

} // namespace

// ---- history records (function code 102)

void ModbusDataParser::decodeHistoryReply(const ModbTaskStruct& reply)
{
    if (!answersOwnRecordRequest(RecordKind::History, reply))
        return;
    // A reply that is no whole record counts as a failed one.
    if (reply.data.size() != kHistoryReplyBytes) {
        qDebug().noquote() << QStringLiteral("---> history reply of %1 with %2 bytes ignored")
                                  .arg(reply.deviceName)
                                  .arg(reply.data.size());
        repeatHistoryRequest(reply);
        return;
    }
    const QString& name = reply.deviceName;
    const int total = byteAt(reply.data, 8) * 256 + byteAt(reply.data, 9);
    CMessageBus* bus = AppContext::instance().messageBus();
    EXmlParser::DeviceBaseInfo base;
    {
        // Only the device's identity: a copy of the profile kept while the
        // record is stored would make the stored list copy itself.
        DeviceProfile profile;
        if (!bus || !AppContext::instance().getDeviceProfile(name, profile))
            return;
        base = profile.baseInfo;
    }
    const QStringList row = historyRow(base, name, reply.data.left(kHistoryRecordBytes));
    // Stored in place: a download of n records appends n times to one list
    // instead of copying the list n times.
    const bool stored = AppContext::instance().updateHistoryTransfer(name, [&](HistoryDownload& download) {
        RecordDownload& flags = downloadFlags().of(RecordKind::History, name);
        // This reply answers the request that was awaited.
        flags.pending = false;
        storeRecord(download.records, download.total, download.transferState, row, total, flags);
    });
    if (!stored)
        return;
    emit bus->sigHistoryRecordDownloadFinish(name, total);

    // Looked up again: whoever the signal reached may have started or
    // stopped downloads meanwhile.
    RecordDownload& flags = downloadFlags().of(RecordKind::History, name);
    if (reply.startReg < total && flags.running) {
        ++flags.index;
        flags.pending = true;
        emit bus->sigHistoryRecordDownload(name, flags.index);
    }
}

void ModbusDataParser::repeatHistoryRequest(const ModbTaskStruct& reply)
{
    // Only a failed answer of a device whose record the decoder awaits,
    // once, and only while its download still runs.
    QHash<QString, RecordDownload>& downloads = downloadFlags().history;
    auto it = downloads.find(reply.deviceName);
    if (it == downloads.end() || !it->pending || reply.download != it->ticket || reply.startReg != it->index)
        return;
    it->pending = false;
    const QString name = reply.deviceName;
    const quint16 index = it->index;
    CMessageBus* bus = AppContext::instance().messageBus();
    DeviceProfile profile;
    if (!bus || !it->running || !AppContext::instance().getDeviceProfile(name, profile))
        return;
    // A download the link gave up stays given up.
    if (profile.historyDownload.transferState == TransferFailed)
        return;
    emit bus->sigHistoryRecordDownload(name, index);
}

QStringList ModbusDataParser::historyRow(const DeviceBaseInfo& base, const QString& deviceName,
                                         const QByteArray& record) const
{
    const QString& type = base.DeviceModelType;
    const quint8 b0 = byteAt(record, 0);
    const quint8 b1 = byteAt(record, 1);
    int action = 0;
    int unit = 0;
    int event = 0;
    auto typeIn = [&type](std::initializer_list<const char*> types) {
        for (const char* t : types)
            if (type == QLatin1String(t))
                return true;
        return false;
    };
    if (typeIn({"ZX", "KVX", "KVD", "ZND", "ZN20"})) {
        action = (b1 >> 5) & 0x03;
        unit = b1 & 0x1F;
        event = b0 * 2 + (b1 >> 7);
    } else {
        action = (b1 >> 4) & 0x03;
        unit = b1 & 0x0F;
        event = b0 * 4 + (b1 >> 6);
    }

    // The event texts of the model of the device that replied.
    const QStringList events = historyEventTexts(deviceName);
    const DeviceInfoMgr* loader = AppContext::instance().deviceInfoMgr();
    const QStringList actions = loader ? loader->getHistoryStatusTexts() : QStringList();

    QString eventText;
    if (event < events.size()) {
        const QString text = dictText(events.at(event));
        if (unit == 0)
            eventText = text;
        else if (type == QLatin1String("ZX"))
            eventText = unitNumber(unit) + text;
        else
            eventText = text + unitNumber(unit);
    }
    const QString actionText = action < actions.size() ? dictText(actions.at(action)) : QString();

    QString time;
    const bool calendar = typeIn({"ZX", "ZN", "KV_BIG", "ZND", "ZN20"}) ||
                          (typeIn({"KV", "KVX", "KVD"}) && base.DeviceTriphaseType == QLatin1String("33"));
    if (calendar) {
        time = QStringLiteral("%1-%2-%3 %4:%5:%6")
                   .arg(2000 + nibbles(byteAt(record, 7)))
                   .arg(twoDigits(nibbles(byteAt(record, 6))), twoDigits(nibbles(byteAt(record, 5))),
                        twoDigits(nibbles(byteAt(record, 4) & 0x7F)), twoDigits(nibbles(byteAt(record, 3))),
                        twoDigits(nibbles(byteAt(record, 2))));
    } else {
        const quint32 v = (quint32(byteAt(record, 6)) << 24) | (quint32(byteAt(record, 7)) << 16) |
                          (quint32(byteAt(record, 4)) << 8) | byteAt(record, 5);
        time = QStringLiteral("%1:%2:%3")
                   .arg(v / 3600, 5, 10, QLatin1Char('0'))
                   .arg(twoDigits((v / 60) % 60), twoDigits(v % 60));
    }

    return {QString::number(event), eventText, actionText, time};
}

// ---- SCode records (function code 106)

void ModbusDataParser::decodeScodeReply(const ModbTaskStruct& reply)
{
    if (reply.data.isEmpty() || !answersOwnRecordRequest(RecordKind::Scode, reply))
        return;
    const QString& name = reply.deviceName;
    const int total = byteAt(reply.data, 0);
    CMessageBus* bus = AppContext::instance().messageBus();
    DeviceProfile profile;
    if (!bus || !AppContext::instance().getDeviceProfile(name, profile))
        return;
    if (reply.data.size() != kScodeReplyBytes) {
        qDebug().noquote() << QStringLiteral("---> SCode reply of %1 with %2 bytes ignored")
                                  .arg(name)
                                  .arg(reply.data.size());
        return;
    }

    SCodeDownload& download = profile.scodeDownload;
    storeRecord(download.records, download.total, download.transferState, decodeScodeRecord(reply.data), total,
                downloadFlags().of(RecordKind::Scode, name));
    AppContext::instance().setScodeTransfer(name, download);
    emit bus->sigScodeRecordDownloadFinish(name, total);

    RecordDownload& flags = downloadFlags().of(RecordKind::Scode, name);
    if (reply.startReg < total && flags.running) {
        ++flags.index;
        emit bus->sigScodeRecordDownload(name, flags.index);
    }
}

DeviceScodeData ModbusDataParser::decodeScodeRecord(const QByteArray& data)
{
    DeviceScodeData record;
    record.modID = QString::number(byteAt(data, 1) & 0x0F);
    record.time = QStringLiteral("%1-%2-%3 %4:%5:%6")
                      .arg(2000 + nibbles(byteAt(data, 7)), 4, 10, QLatin1Char('0'))
                      .arg(twoDigits(nibbles(byteAt(data, 6))), twoDigits(nibbles(byteAt(data, 5))),
                           twoDigits(nibbles(byteAt(data, 4) & 0x7F)), twoDigits(nibbles(byteAt(data, 3))),
                           twoDigits(nibbles(byteAt(data, 2))));
    static const char* const groups[] = {"S0", "S1", "A0", "A1", "A2", "A3", "A4", "A5"};
    for (int g = 0; g < 8; ++g) {
        SCodeDataItem item;
        item.category = QLatin1String(groups[g]);
        // Every code word as its four hexadecimal digits, so no digit is lost.
        for (int w = 0; w < 4; ++w) {
            const int at = 8 + 8 * g + 2 * w;
            const int word = (byteAt(data, at) << 8) | byteAt(data, at + 1);
            item.content << QStringLiteral("%1").arg(word, 4, 16, QLatin1Char('0')).toUpper();
        }
        record.items << item;
    }
    return record;
}

// ---- fault waves (105), fault-debug data (108), wave clearing (104)

void ModbusDataParser::decodeFaultWaveReply(const ModbTaskStruct& reply)
{
    const QString& name = reply.deviceName;
    CMessageBus* bus = AppContext::instance().messageBus();
    DeviceProfile profile;
    if (!bus || !downloadFlags().faultTransferActive || !AppContext::instance().getDeviceProfile(name, profile))
        return;
    const bool rectify = reply.tag == QLatin1String("Rectify");
    const bool inverter = reply.tag == QLatin1String("Inverter");
    FaultWaveInfo* wave = rectify ? &profile.rectifyWave : inverter ? &profile.inverterWave : nullptr;
    auto store = [&] {
        if (rectify)
            AppContext::instance().setRectifyWaveTransfer(name, *wave);
        else
            AppContext::instance().setInverterWaveTransfer(name, *wave);
    };

    if (reply.dataLen == kWaveMarkBytes) {
        if (!wave || !answersOwnBlockRequest(reply, FaultWaveInfo::blockRegister(wave->blockCount() + 1)))
            return;
        wave->faultMark = reply.data;
        wave->transferState = 1;
        store();
        emit bus->sigFaultWaveDataFinish(name, profile.baseInfo, *wave);
        return;
    }
    // Only whole blocks: a short one would shift every sample after it.
    if (reply.data.size() != kWaveBlockBytes) {
        qDebug().noquote() << QStringLiteral("---> fault-wave block of %1 with %2 bytes ignored")
                                  .arg(name)
                                  .arg(reply.data.size());
        return;
    }
    if (!wave) {
        emit bus->sigFaultDataProcess(name, 0, 0);
        return;
    }
    const int blocks = wave->blockCount();
    const int block = wave->nextBlock;
    if (block < 1 || block > blocks || !answersOwnBlockRequest(reply, FaultWaveInfo::blockRegister(block)))
        return;
    wave->waveData.append(reply.data);
    wave->nextBlock = block + 1;
    wave->transferState = 0;
    store();
    if (block < blocks)
        emit bus->sigGetFaultWave(name, FaultWaveInfo::blockRegister(block + 1), reply.tag);
    else
        emit bus->sigGetFaultMark(name, FaultWaveInfo::blockRegister(blocks + 1), reply.tag);
    emit bus->sigFaultDataProcess(name, block, blocks);
}

void ModbusDataParser::decodeFaultDebugReply(const ModbTaskStruct& reply)
{
    const QString& name = reply.deviceName;
    CMessageBus* bus = AppContext::instance().messageBus();
    DeviceProfile profile;
    if (!bus || !downloadFlags().faultTransferActive || !AppContext::instance().getDeviceProfile(name, profile))
        return;
    if (reply.data.size() != kDebugBlockBytes) {
        qDebug().noquote() << QStringLiteral("---> fault-debug block of %1 with %2 bytes ignored")
                                  .arg(name)
                                  .arg(reply.data.size());
        return;
    }
    FaultDebugTransfer& debug = profile.faultDebug;
    const int block = debug.nextBlock;
    if (block < 1 || block > kDebugBlocks || !answersOwnBlockRequest(reply, (block - 1) * 100 + kDebugFirst))
        return;
    debug.data.append(reply.data);
    debug.nextBlock = block + 1;
    debug.transferState = block == kDebugBlocks ? 1 : 0;
    AppContext::instance().setFaultDebugTransfer(name, debug);
    if (block == kDebugBlocks) {
        QList<int> values;
        for (quint16 v : registersOf(debug.data))
            values << v;
        emit bus->sigFaultDebugDataFinish(name, values);
    } else {
        emit bus->sigGetFaultDebug(name, block * 100 + kDebugFirst);
    }
    emit bus->sigFaultDataProcess(name, block, kDebugBlocks);
}

void ModbusDataParser::decodeWaveClearReply(const ModbTaskStruct& reply)
{
    if (CMessageBus* bus = AppContext::instance().messageBus())
        emit bus->sigClearFaultWaveFinish(reply.deviceName);
}

// ---- calibration module number (function code 6)

void ModbusDataParser::decodeCalibrationEcho(const ModbTaskStruct& reply)
{
    if (reply.startReg != 400) {
        // The echo of another single-register write: for the page that wrote it.
        if (CMessageBus* bus = AppContext::instance().messageBus()) {
            ModbTaskStruct echo = reply;
            emit bus->sigGetModbusTaskResult(echo);
        }
        return;
    }
    DeviceProfile profile;
    if (!AppContext::instance().getDeviceProfile(reply.deviceName, profile))
        return;
    AppContext::instance().setVertifyModuleId(reply.deviceName, reply.regCount);
    if (CMessageBus* bus = AppContext::instance().messageBus())
        emit bus->sigGetVertifyModuleID(reply.deviceName);
}
