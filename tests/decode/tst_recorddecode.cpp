/*
 * Drives ModbusDataParser with simulated device replies and checks what it stores in the device
 * profiles and what it asks for on the message bus. Each test builds replies with bytesReply or
 * the record helpers and passes them through dispatch, which stamps a reply with the device's
 * present download ticket when it carries none. It then reads results back through stored and
 * through the event list of a RecordBusLog. Before every test the parser is recreated, the shared
 * download flags are reset and three device profiles are installed, so no download state carries
 * over between tests. initTestCase loads encrypted history text tables once and maps each text to
 * a T- prefixed translation, which the expected rows rely on.
 */
#include "decode/modbusdataparser.h"

#include "app/programdefaults.h"
#include "app/textdictionary.h"
#include "decodesupport.h"
#include "model/aesalgorithm.h"
#include "model/deviceinfomgr.h"
#include "recordsupport.h"
#include "testsupport.h"

#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace EXmlParser;
using ModbusProtocal::ModbTaskStruct;

namespace {

// Only the first three names get profiles in init; kNobody never does, so its replies stand for a
// device the context does not know.
const QString kZnx = QStringLiteral("ZNX/ZEX(10-600kVA)_01001");
const QString kKv31 = QStringLiteral("KV31(10-20kVA)_01002");
const QString kKvc11 = QStringLiteral("KVC11/KPC11(1-3kVA)_01003");
const QString kNobody = QStringLiteral("KV31(10-20kVA)_09999");

// Both waves are 12 waves of 800 bytes, so a full wave holds 9600 bytes, or 48 blocks of 200. The
// inverter wave copies those sizes and differs only in name, which the fault tests match against
// the reply tag.
DeviceProfile recordProfile(const QString& name, const QString& modelType, const QString& triphase)
{
    DeviceProfile p;
    p.baseInfo.Name = name;
    p.baseInfo.DeviceModelType = modelType;
    p.baseInfo.DeviceTriphaseType = triphase;
    p.rectifyWave.name = QStringLiteral("Rectify");
    p.rectifyWave.WaveNums = 12;
    p.rectifyWave.ByteNumPerWave = 800;
    p.inverterWave = p.rectifyWave;
    p.inverterWave.name = QStringLiteral("Inverter");
    return p;
}

// The ticket is left to dispatch. dataLen is cast to quint8; every reply built in these tests
// stays under 256 bytes.
ModbTaskStruct bytesReply(int funcCode, const QString& device, const QByteArray& data, quint16 startReg = 0,
                          const QString& tag = QString())
{
    ModbTaskStruct reply;
    reply.funcCode = static_cast<quint8>(funcCode);
    reply.deviceName = device;
    reply.startReg = startReg;
    reply.data = data;
    reply.dataLen = static_cast<quint8>(data.size());
    reply.tag = tag;
    return reply;
}

// The 10 bytes of a history reply: a record of event 11 for unit 0 in
// layout B of the record number, and the total.
QByteArray historyBytes(int record, int total)
{
    // Example: historyBytes(2, 3) gives 02 10 00 00 00 00 00 00 00 03. The record number replaces
    // the first byte, and the total is appended high byte first.
    QByteArray data = QByteArray::fromHex("0B10000000000000");
    data[0] = static_cast<char>(record);
    data.append(static_cast<char>(total >> 8)).append(static_cast<char>(total & 0xFF));
    return data;
}

// The 72 bytes of an SCode record.
QByteArray scodeBytes(int total, int module)
{
    // The first header byte carries the total and the second the module; the other six header
    // bytes are the same for every call. For example, scodeBytes(5, 0xF3) begins 05 F3.
    QByteArray data = QByteArray::fromHex("0000301592080624");
    data[0] = static_cast<char>(total);
    data[1] = static_cast<char>(module);
    // Sixteen 4-byte groups make 64 bytes, or 32 words, which scodeRecord expects to be split into
    // 8 items of 4 words each. The first and last words supply the hex digits checked there.
    const QByteArray words = QByteArray::fromHex("12480801" "1A020000" "00000000" "00000000"
                                                 "00000000" "00000000" "00000000" "00000000"
                                                 "00000000" "00000000" "00000000" "00000000"
                                                 "00000000" "00000000" "00000000" "0000ABCD");
    return data + words;
}

} // namespace

// Lets RecordKind be used as a QTest data column in recordsOfTwoDevicesAtOnce.
Q_DECLARE_METATYPE(RecordKind)

class TestRecordDecode : public QObject
{
    Q_OBJECT
    AppContext& ctx = AppContext::instance();
    // Created in init and deleted in cleanup, so each test starts with a fresh parser.
    ModbusDataParser* parser = nullptr;
    // Holds the encrypted text files written in initTestCase for as long as the test object lives.
    QTemporaryDir dir;

    // A reply without a ticket of its own answers a request of the device's
    // present download of its kind (a failed frame: of its history download).
    void dispatch(ModbTaskStruct reply)
    {
        // Function code 0 marks a failed frame, which has no kind of its own, so it borrows the
        // ticket of function code 102, the history download. Replies that already carry a ticket,
        // such as stale or foreign ones, pass through unchanged.
        if (reply.download == 0)
            reply.download = downloadFlags().ticketFor(reply.funcCode == 0 ? 102 : reply.funcCode, reply.deviceName);
        parser->dispatchReply(reply);
    }

    // The result of getDeviceProfile is not checked; the tests only read devices that init
    // registered.
    DeviceProfile stored(const QString& name)
    {
        DeviceProfile p;
        ctx.getDeviceProfile(name, p);
        return p;
    }

    // Answers the record requests on the bus the way a device holding
    // `total` records does, until none is asked for; returns the numbers
    // asked for, the page's first request included.
    QList<int> runDownload(const QString& device, int first, bool history, int total,
                           const std::function<QByteArray(int)>& answer)
    {
        // Both lists start with the page's first request, which the test issues itself rather than
        // the parser, so it is answered first and counted in the result.
        QList<int> asked{first};
        QList<int> queue{first};
        // Every request the parser emits for this kind is recorded and queued to be answered in
        // order. The comparison fails the test if a request names another device.
        auto on = [&](QString d, int n) {
            QCOMPARE(d, device);
            asked << n;
            queue << n;
        };
        // Only the signal of the kind being downloaded is connected, so requests of the other kind
        // are neither answered nor counted.
        QMetaObject::Connection c =
            history ? connect(ctx.messageBus(), &CMessageBus::sigHistoryRecordDownload, this, on)
                    : connect(ctx.messageBus(), &CMessageBus::sigScodeRecordDownload, this, on);
        // The cap of 50 ends the loop if requests never stop. Example with total 3: request 1 is
        // answered, the parser asks for 1 again, then for 2 and 3, and the run returns {1, 1, 2,
        // 3}.
        while (!queue.isEmpty() && asked.size() < 50) {
            const int n = queue.takeFirst();
            // Each answer carries the record number as its start register;
            // repliesOfOtherRequestsIgnored shows that a reply for another register than the
            // awaited one is not taken.
            dispatch(bytesReply(history ? 102 : 106, device, answer(n), static_cast<quint16>(n)));
        }
        // Disconnected because the lambda refers to local lists that end with this function, and
        // later dispatches in the same test would still emit requests.
        disconnect(c);
        Q_UNUSED(total)
        return asked;
    }

private slots:
    void initTestCase()
    {
        // Program defaults are read from the build's Config directory before any table is loaded.
        ProgramDefaults::setPath(QStringLiteral(UPS_BIN_DIR) + "/Config/defaults.ini");
        const QByteArray key = AesAlgorithm::programKey();
        const QString general = dir.path() + "/HistoryLog.xml";
        const QString kv11 = dir.path() + "/KV11HistoryLog.xml";
        // Each table gets 24 named entries (E0 to E23 and K0 to K23), so event numbers from 24
        // upward have no text. The general file also holds three status texts.
        QByteArray generalXml = "<Root><HistoryLogs>";
        QByteArray kv11Xml = "<Root><KV11HistoryLogs>";
        for (int i = 0; i < 24; ++i) {
            generalXml += "<HistoryLog name=\"E" + QByteArray::number(i) + "\"/>";
            kv11Xml += "<KV11HistoryLog name=\"K" + QByteArray::number(i) + "\"/>";
        }
        generalXml += "</HistoryLogs><hislogStsTexts><hislogStsText name=\"gone\"/><hislogStsText name=\"came\"/>"
                      "<hislogStsText name=\"done\"/></hislogStsTexts></Root>";
        kv11Xml += "</KV11HistoryLogs></Root>";
        // Both files are written encrypted with the program key, the form in which the loader is
        // handed them here.
        writeWholeFile(general, AesAlgorithm::encryptBytes(generalXml, key));
        writeWholeFile(kv11, AesAlgorithm::encryptBytes(kv11Xml, key));
        // true loads the general file and false the KV11 file; both loads must succeed for the
        // text rows to mean anything.
        QVERIFY(ctx.deviceInfoMgr()->loadHistoryLog(general, true));
        QVERIFY(ctx.deviceInfoMgr()->loadHistoryLog(kv11, false));
        // Every loaded text gets a T- prefixed translation, so a field that was looked up shows as
        // T-E11 or T-came, and a field with no text stays empty.
        for (const QString& text : ctx.deviceInfoMgr()->getHistoryTexts() + ctx.deviceInfoMgr()->getKV11HistoryTexts() +
                                       ctx.deviceInfoMgr()->getHistoryStatusTexts())
            TextDictionary.insert(text, "T-" + text);
    }
    void init()
    {
        parser = new ModbusDataParser;
        // Clears per-device history and SCode state and the fault transfer flag, as flagsReset
        // confirms.
        downloadFlags().reset();
        // The model and phase types select the history layout and text table the parser uses, as
        // the historyRecordTexts rows show.
        ctx.setDeviceProfile(kZnx, recordProfile(kZnx, "ZX", "33"));
        ctx.setDeviceProfile(kKv31, recordProfile(kKv31, "KV", "31"));
        ctx.setDeviceProfile(kKvc11, recordProfile(kKvc11, "KV_SMALL", "11"));
    }
    void cleanup()
    {
        // Removing the devices after each test means the next init sets fresh profiles with no
        // downloaded records.
        for (const QString& name : {kZnx, kKv31, kKvc11})
            ctx.removeDevice(name);
        ctx.clearCurrentItem();
        delete parser;
        parser = nullptr;
    }

    // ---- history records

    void historyRecordTexts_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("modelType");
        QTest::addColumn<QString>("triphase");
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QStringList>("row");

        // These six bytes are expected to read as the calendar time 2024-06-08 12:15:30 in every
        // row whose layout uses a calendar.
        const QByteArray calendarTime = QByteArray::fromHex("301592080624");
        const QByteArray runningTime = QByteArray::fromHex("00008DD30000"); // 36307 s
        QTest::newRow("layout A, unit first") << kZnx << "ZX" << "33" << QByteArray::fromHex("05A3") + calendarTime
                                              << QStringList{"11", "03#T-E11", "T-came", "2024-06-08 12:15:30"};
        // 36307 s is 10 h 5 min 7 s, shown as 00010:05:07 with the hours padded to five digits.
        QTest::newRow("layout B, unit after") << kKv31 << "KV" << "31" << QByteArray::fromHex("05A3") + runningTime
                                              << QStringList{"22", "T-E2203#", "T-done", "00010:05:07"};
        // The same device as the row above but with phase type 33, which makes the time field a
        // calendar time instead of a running time.
        QTest::newRow("layout B, three-phase calendar")
            << kKv31 << "KV" << "33" << QByteArray::fromHex("0580") + calendarTime
            << QStringList{"22", "T-E22", "T-gone", "2024-06-08 12:15:30"};
        // Only the model type differs from the layout B row, and the expected event number and
        // unit change with it.
        QTest::newRow("layout A, unit 17") << kKv31 << "KVD" << "31" << QByteArray::fromHex("0531") + runningTime
                                           << QStringList{"10", "T-E1017#", "T-came", "00010:05:07"};
        // 0x01010001 s is 16842753 s. 4678 h is 16840800 s, which leaves 1953 s, or 32 min 33 s,
        // giving 04678:32:33.
        QTest::newRow("running time of the high word")
            << kKv31 << "KV" << "11" << QByteArray::fromHex("0100") + QByteArray::fromHex("0000" "0001" "0101")
            << QStringList{"4", "T-E4", "T-gone", "04678:32:33"}; // 0x01010001 s
        // Event 252 lies beyond the 24 loaded texts, so the text field is empty while the number
        // is still shown.
        QTest::newRow("event without a text") << kKv31 << "KV" << "31" << QByteArray::fromHex("3F00") + runningTime
                                              << QStringList{"252", "", "T-gone", "00010:05:07"};
        // The action part of these bytes matches none of the three status texts, so only the
        // action field is empty.
        QTest::newRow("action without a text") << kKv31 << "KV" << "31" << QByteArray::fromHex("0030") + runningTime
                                               << QStringList{"0", "T-E0", "", "00010:05:07"};
        // Texts of the model of the replying device, not of the selected one.
        QTest::newRow("1-3 kVA texts") << kKvc11 << "KV_SMALL" << "11" << QByteArray::fromHex("0100") + runningTime
                                       << QStringList{"4", "T-K4", "T-gone", "00010:05:07"};
    }
    void historyRecordTexts()
    {
        QFETCH(QString, device);
        QFETCH(QString, modelType);
        QFETCH(QString, triphase);
        QFETCH(QByteArray, record);
        QFETCH(QStringList, row);
        ctx.setDeviceProfile(device, recordProfile(device, modelType, triphase));
        // The selection is kZnx in every row, so it stays fixed while the replying device varies.
        SelectedDevice selected(kZnx, "CONN");
        // The only record on the device: the download's first reply holds it.
        downloadFlags().start(RecordKind::History, device);
        // Appending 00 01 gives the reply a total of 1. This single reply therefore both starts
        // and completes the download, which the checks below expect as total 1 and state 1.
        dispatch(bytesReply(102, device, record + QByteArray::fromHex("0001"), 1));
        const HistoryDownload block = stored(device).historyDownload;
        QCOMPARE(block.records, QList<QStringList>{row});
        QCOMPARE(block.total, 1);
        QCOMPARE(block.transferState, 1);
    }

    void historyDownload_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<QList<int>>("asked");
        // Expected requests are the page's first request, a repeat of record 1 after the first
        // reply restarts the list, and then one per further record. With one record or none, the
        // first reply already ends the download.
        QTest::newRow("three records") << 3 << QList<int>{1, 1, 2, 3};
        QTest::newRow("one record") << 1 << QList<int>{1};
        QTest::newRow("no record") << 0 << QList<int>{1};
    }
    void historyDownload()
    {
        QFETCH(int, total);
        QFETCH(QList<int>, asked);
        RecordBusLog log;
        downloadFlags().start(RecordKind::History, kKv31);
        const QList<int> numbers =
            runDownload(kKv31, 1, true, total, [total](int n) { return historyBytes(n, total); });
        QCOMPARE(numbers, asked);
        const HistoryDownload block = stored(kKv31).historyDownload;
        QCOMPARE(block.records.size(), total);
        QCOMPARE(block.transferState, 1);
        for (int i = 0; i < total; ++i)
            QCOMPARE(block.records.at(i).at(0), QString::number(4 * (i + 1) + 0)); // record n: event 4n
        // There is one history| event per answered request, and the last carries the device and
        // the total, for example history|<device>|3.
        QCOMPARE(log.only("history|").size(), asked.size());
        QCOMPARE(log.only("history|").last(), QStringLiteral("history|%1|%2").arg(kKv31).arg(total));
        // Nothing is pending any more: a failed frame asks for nothing.
        log.clear();
        // dispatch gives this failed frame the history ticket, so it is matched to the finished
        // download, which must not ask again.
        dispatch(bytesReply(0, kKv31, QByteArray()));
        QCOMPARE(log.events, QStringList());
    }

    void historyRepeatsAFailedReplyOnce_data()
    {
        QTest::addColumn<int>("funcCode");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("bytes");
        // Each row is a reply the parser must treat as failed: a failed frame with or without a
        // result code, a history reply of 8 or 12 bytes instead of 10, or a 10-byte one with
        // result code 3.
        QTest::newRow("failed frame") << 0 << 5 << 0;
        QTest::newRow("nothing received") << 0 << 0 << 0;
        QTest::newRow("short reply") << 102 << 0 << 8;
        QTest::newRow("failed length test") << 102 << 3 << 10;
        QTest::newRow("long reply") << 102 << 0 << 12;
    }
    void historyRepeatsAFailedReplyOnce()
    {
        QFETCH(int, funcCode);
        QFETCH(int, result);
        QFETCH(int, bytes);
        downloadFlags().start(RecordKind::History, kKv31);
        dispatch(bytesReply(102, kKv31, historyBytes(1, 3), 1)); // restarts, asks for 1
        RecordBusLog log;
        // left followed by leftJustified with zero bytes yields exactly `bytes` bytes: 8 truncates
        // the 10-byte record, 12 pads it with two zeros, and 0 leaves it empty.
        ModbTaskStruct failed = bytesReply(funcCode, kKv31, historyBytes(1, 3).left(bytes).leftJustified(bytes, 0), 1);
        failed.resultCode = result;
        // Stamped explicitly so the two variants below can change only the device or only the
        // ticket.
        failed.download = downloadFlags().ticketFor(102, kKv31);
        // Another device's failed answer is no answer to the record asked
        // for, nor is one to a request of an earlier download of the device.
        ModbTaskStruct other = failed;
        other.deviceName = kZnx;
        parser->dispatchReply(other);
        ModbTaskStruct earlier = failed;
        // One less than the present ticket stands for a request of an earlier download.
        earlier.download = failed.download - 1;
        parser->dispatchReply(earlier);
        QCOMPARE(log.events, QStringList());
        // The first matching failure repeats the request for record 1. The identical second one
        // asks nothing more, so a record is repeated only once, and no record is stored.
        parser->dispatchReply(failed);
        QCOMPARE(log.events, QStringList{"history?|" + kKv31 + "|1"});
        parser->dispatchReply(failed);
        QCOMPARE(log.events.size(), 1);
        QCOMPARE(stored(kKv31).historyDownload.records.size(), 0);
    }

    // A download the serial link gave up is not asked for again.
    void historyGivenUpByTheLink()
    {
        downloadFlags().start(RecordKind::History, kKv31);
        dispatch(bytesReply(102, kKv31, historyBytes(1, 3), 1));
        DeviceProfile p = stored(kKv31);
        // Only the stored transfer state changes here; no stop call is made on the download flags.
        p.historyDownload.transferState = TransferFailed;
        ctx.setHistoryTransfer(kKv31, p.historyDownload);
        RecordBusLog log;
        dispatch(bytesReply(0, kKv31, QByteArray()));
        QCOMPARE(log.events, QStringList());
    }

    void historyCancel()
    {
        RecordBusLog log;
        downloadFlags().start(RecordKind::History, kKv31);
        // The first reply restarts the list and asks for 1 again. The second, answering that
        // request, stores record 1 and asks for 2.
        dispatch(bytesReply(102, kKv31, historyBytes(1, 3), 1));
        dispatch(bytesReply(102, kKv31, historyBytes(1, 3), 1));
        // Cancel while record 2 is on its way: it is still stored, nothing more is asked.
        downloadFlags().stop(RecordKind::History, kKv31, false);
        dispatch(bytesReply(102, kKv31, historyBytes(2, 3), 2));
        // Exactly two requests are made: 1 after the restart and 2 after record 1. No request
        // follows the cancel.
        QCOMPARE(log.only("history?|"), (QStringList{"history?|" + kKv31 + "|1", "history?|" + kKv31 + "|2"}));
        QCOMPARE(stored(kKv31).historyDownload.records.size(), 2);
        // State 0 is the unfinished state scodeRecord also shows; cancelling leaves it there.
        QCOMPARE(stored(kKv31).historyDownload.transferState, 0);
        // A failed frame after the cancel asks for nothing either.
        dispatch(bytesReply(0, kKv31, QByteArray()));
        QCOMPARE(log.only("history?|").size(), 2);
        // Close: a late reply to the record asked for last empties the list,
        // which is a stopped one (no download waits for the records it misses).
        downloadFlags().stop(RecordKind::History, kKv31, true);
        dispatch(bytesReply(102, kKv31, historyBytes(2, 3), 2));
        QCOMPARE(stored(kKv31).historyDownload.records.size(), 0);
        QCOMPARE(stored(kKv31).historyDownload.transferState, TransferStopped);
        QCOMPARE(downloadFlags().history.value(kKv31).restart, false);
        QCOMPARE(downloadFlags().history.value(kKv31).index, quint16(0));
    }

    void historyOfAnUnknownDevice()
    {
        RecordBusLog log;
        // kNobody has no profile, so its reply is neither stored nor followed by a request, and
        // the restart flag still reads true afterwards.
        downloadFlags().start(RecordKind::History, kNobody);
        dispatch(bytesReply(102, kNobody, historyBytes(1, 3), 1));
        QCOMPARE(log.events, QStringList());
        QCOMPARE(downloadFlags().history.value(kNobody).restart, true);
    }

    // Two devices downloading at once, the second started midway, their
    // replies interleaved on the line: each asks for its own records, ends
    // with exactly its records, and a reply after the end adds nothing.
    void recordsOfTwoDevicesAtOnce_data()
    {
        QTest::addColumn<RecordKind>("kind");
        QTest::newRow("history") << RecordKind::History;
        QTest::newRow("SCode") << RecordKind::Scode;
    }
    void recordsOfTwoDevicesAtOnce()
    {
        QFETCH(RecordKind, kind);
        const bool history = kind == RecordKind::History;
        const QMap<QString, int> totals{{kKv31, 6}, {kZnx, 4}};
        QMap<QString, QList<int>> asked;
        QList<QPair<QString, int>> line; // requests not yet answered, in order
        // Used both for requests from the bus and for the hand-made first request in press, so all
        // of them land on the line in the order made.
        auto on = [&](QString device, int n) {
            asked[device] << n;
            line.append({device, n});
        };
        QMetaObject::Connection c =
            history ? connect(ctx.messageBus(), &CMessageBus::sigHistoryRecordDownload, this, on)
                    : connect(ctx.messageBus(), &CMessageBus::sigScodeRecordDownload, this, on);
        // Answers a request as the device would: a history reply carries n as its record byte, an
        // SCode reply carries n as its module byte, and both carry the device's total.
        auto answer = [&](const QString& device, int n) {
            const int total = totals.value(device);
            dispatch(bytesReply(history ? 102 : 106, device, history ? historyBytes(n, total) : scodeBytes(total, n),
                                static_cast<quint16>(n)));
        };
        // Starts a download and queues its first request for record 1 by hand, as runDownload
        // does.
        auto press = [&](const QString& device) {
            downloadFlags().start(kind, device);
            on(device, 1);
        };
        press(kKv31);
        // Three answers go to kKv31 before kZnx starts. By the expected requests, these are its
        // first request, the repeat of 1 (storing record 1), and record 2, which leaves the
        // request for 3 on the line.
        for (int i = 0; i < 3; ++i) {
            const auto request = line.takeFirst();
            answer(request.first, request.second);
        }
        press(kZnx);
        // Answers are taken in line order, so the two devices' requests interleave. The guard of
        // 40 ends the loop if requests never stop.
        for (int guard = 0; !line.isEmpty() && guard < 40; ++guard) {
            const auto request = line.takeFirst();
            answer(request.first, request.second);
        }
        disconnect(c);

        // Each device is expected to ask for 1 first, then 1 to its total. For kZnx, with a total
        // of 4, that is {1, 1, 2, 3, 4}.
        for (const QString& device : totals.keys()) {
            QList<int> expected{1};
            for (int n = 1; n <= totals.value(device); ++n)
                expected << n;
            QCOMPARE(asked.value(device), expected);
            QVERIFY(!downloadFlags().running(kind, device));
        }
        // Only one kind ran, so the sum counts just that kind's records and expects the other list
        // to add nothing.
        QCOMPARE(stored(kKv31).historyDownload.records.size() + stored(kKv31).scodeDownload.records.size(), 6);
        QCOMPARE(stored(kZnx).historyDownload.records.size() + stored(kZnx).scodeDownload.records.size(), 4);
        for (int i = 0; i < 6; ++i) {
            // History record n decodes as event 4n, and SCode record n as module n.
            if (history)
                QCOMPARE(stored(kKv31).historyDownload.records.at(i).at(0), QString::number(4 * (i + 1)));
            else
                QCOMPARE(stored(kKv31).scodeDownload.records.at(i).modID, QString::number(i + 1));
        }
        // A stray answer after the end: the list stays at its total.
        answer(kKv31, 6);
        // The stray answer must neither add a record nor move the finished state away from 1.
        const int state = history ? stored(kKv31).historyDownload.transferState : stored(kKv31).scodeDownload.transferState;
        QCOMPARE(stored(kKv31).historyDownload.records.size() + stored(kKv31).scodeDownload.records.size(), 6);
        QCOMPARE(state, 1);
    }

    // ---- SCode records

    void scodeRecord()
    {
        // The download's first reply starts the list afresh; the second is record 1.
        downloadFlags().start(RecordKind::Scode, kZnx);
        dispatch(bytesReply(106, kZnx, scodeBytes(5, 0xF3), 1));
        dispatch(bytesReply(106, kZnx, scodeBytes(5, 0xF3), 1));
        const SCodeDownload block = stored(kZnx).scodeDownload;
        QCOMPARE(block.total, 5);
        // State 0 with 1 of 5 records stored means the download is still under way.
        QCOMPARE(block.transferState, 0);
        QCOMPARE(block.records.size(), 1);
        const DeviceScodeData record = block.records.first();
        // Module byte 0xF3 is expected to read as module 3.
        QCOMPARE(record.modID, QString("3"));
        QCOMPARE(record.time, QString("2024-06-08 12:15:30"));
        // The 64 data bytes form 32 words, read as 8 items of 4 words under the categories
        // collected below.
        QCOMPARE(record.items.size(), 8);
        QStringList groups;
        for (const SCodeDataItem& item : record.items) {
            groups << item.category;
            QCOMPARE(item.content.size(), 4);
        }
        QCOMPARE(groups, (QStringList{"S0", "S1", "A0", "A1", "A2", "A3", "A4", "A5"}));
        // Four hexadecimal digits per word, letters included.
        QCOMPARE(record.items.at(0).content, (QStringList{"1248", "0801", "1A02", "0000"}));
        QCOMPARE(record.items.at(7).content, (QStringList{"0000", "0000", "0000", "ABCD"}));
    }

    void scodeDownload_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<QList<int>>("asked");
        // The requests follow the history pattern: with two records, 1 is asked for twice and then
        // 2.
        QTest::newRow("three records") << 3 << QList<int>{1, 1, 2, 3};
        QTest::newRow("two records") << 2 << QList<int>{1, 1, 2};
        QTest::newRow("one record") << 1 << QList<int>{1};
        QTest::newRow("no record") << 0 << QList<int>{1};
    }
    void scodeDownload()
    {
        QFETCH(int, total);
        QFETCH(QList<int>, asked);
        RecordBusLog log;
        downloadFlags().start(RecordKind::Scode, kZnx);
        const QList<int> numbers =
            runDownload(kZnx, 1, false, total, [total](int n) { return scodeBytes(total, n); });
        QCOMPARE(numbers, asked);
        const SCodeDownload block = stored(kZnx).scodeDownload;
        QCOMPARE(block.records.size(), total);
        QCOMPARE(block.transferState, 1);
        // The stored total is the one each reply carries, and it is 0 when the device holds no
        // record.
        QCOMPARE(block.total, total);
        for (int i = 0; i < total; ++i)
            QCOMPARE(block.records.at(i).modID, QString::number(i + 1));
        QCOMPARE(log.only("scode|").size(), asked.size());
    }

    void scodeRepliesThatChangeNothing()
    {
        RecordBusLog log;
        downloadFlags().start(RecordKind::Scode, kZnx);
        // 70 bytes, two short of a full 72-byte record.
        dispatch(bytesReply(106, kZnx, scodeBytes(3, 1).left(70), 1));
        dispatch(bytesReply(106, kNobody, scodeBytes(3, 1), 1));
        dispatch(bytesReply(106, kZnx, QByteArray(), 1));
        QCOMPARE(log.events, QStringList());
        // Because no reply was taken, the stored state reads 2 and restart is still set.
        QCOMPARE(stored(kZnx).scodeDownload.transferState, 2);
        QCOMPARE(downloadFlags().scode.value(kZnx).restart, true);
    }

    // ---- fault waves and fault-debug data

    void faultWaveDownload()
    {
        RecordBusLog log;
        // Fault transfers are enabled by this flag. resetFaultTransfer readies the device's stored
        // fault state before the first block.
        downloadFlags().faultTransferActive = true;
        ctx.resetFaultTransfer(kZnx);
        // 48 blocks of 200 bytes fill the 9600-byte rectify wave. Block b starts at register
        // 100b-99 (1, 101, ..., 4701), as each block is 100 two-byte registers.
        for (int b = 1; b <= 48; ++b)
            dispatch(bytesReply(105, kZnx, QByteArray(200, char(b)), quint16(b * 100 - 99), "Rectify"));
        QStringList expected;
        // After each block the parser asks for the next one at 100b+1, or for the fault mark at
        // 4801 after block 48, and then reports progress b/48.
        for (int b = 1; b <= 48; ++b) {
            expected << (b < 48 ? QStringLiteral("wave?|%1|%2|Rectify").arg(kZnx).arg(b * 100 + 1)
                                : QStringLiteral("mark?|%1|4801|Rectify").arg(kZnx));
            expected << QStringLiteral("progress|%1|%2/48").arg(kZnx).arg(b);
        }
        QCOMPARE(log.events, expected);
        // All data has arrived, but the wave is not complete until its mark comes.
        QCOMPARE(stored(kZnx).rectifyWave.transferState, 0);
        // A block beyond the wave is ignored.
        log.clear();
        dispatch(bytesReply(105, kZnx, QByteArray(200, 'x'), 4801, "Rectify"));
        QCOMPARE(log.events, QStringList());

        // A 10-byte reply at 4801 is the fault mark. It completes the wave, and the event reports
        // 9600 data bytes and 10 mark bytes.
        dispatch(bytesReply(105, kZnx, QByteArray::fromHex("01900007061212080000"), 4801, "Rectify"));
        QCOMPARE(log.events, QStringList{QStringLiteral("wave|%1|9600|10").arg(kZnx)});
        const DeviceProfile p = stored(kZnx);
        QCOMPARE(p.rectifyWave.transferState, 1);
        QCOMPARE(p.rectifyWave.waveData.size(), 9600);
        // Offset 9400 is the first byte of block 48, which was filled with the value 48.
        QCOMPARE(p.rectifyWave.waveData.at(200 * 47), char(48));
        QCOMPARE(p.rectifyWave.faultMark, QByteArray::fromHex("01900007061212080000"));
        // The inverter wave, which was not downloaded, is expected in state 3.
        QCOMPARE(p.inverterWave.transferState, 3);
    }

    void faultWaveBlocksThatChangeNothing_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<int>("waveNums");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QStringList>("events");
        // Each row must leave both waves as set: the flag is off, the waves have zero length, the
        // block has 198 or 202 bytes instead of 200, the tag is unknown, or a 10-byte mark has an
        // unknown tag. Only the unknown 200-byte tag still reports progress 0/0.
        QTest::newRow("transfer not active") << false << 12 << 200 << "Rectify" << QStringList();
        QTest::newRow("wave smaller than a block") << true << 0 << 200 << "Rectify" << QStringList();
        QTest::newRow("short block") << true << 12 << 198 << "Rectify" << QStringList();
        QTest::newRow("long block") << true << 12 << 202 << "Inverter" << QStringList();
        QTest::newRow("other tag") << true << 12 << 200 << "Other" << QStringList{"progress|" + kZnx + "|0/0"};
        QTest::newRow("mark of another tag") << true << 12 << 10 << "Other" << QStringList();
    }
    void faultWaveBlocksThatChangeNothing()
    {
        QFETCH(bool, active);
        QFETCH(int, waveNums);
        QFETCH(int, bytes);
        QFETCH(QString, tag);
        QFETCH(QStringList, events);
        DeviceProfile p = recordProfile(kZnx, "ZX", "33");
        p.rectifyWave.WaveNums = waveNums;
        p.inverterWave.WaveNums = waveNums;
        ctx.setDeviceProfile(kZnx, p);
        downloadFlags().faultTransferActive = active;
        RecordBusLog log;
        // A 10-byte reply goes to register 4801, where a mark is expected; every other size goes
        // to register 1.
        dispatch(bytesReply(105, kZnx, QByteArray(bytes, 1), bytes == 10 ? 4801 : 1, tag));
        QCOMPARE(log.events, events);
        QCOMPARE(stored(kZnx).rectifyWave, p.rectifyWave);
        QCOMPARE(stored(kZnx).inverterWave, p.inverterWave);
    }

    void inverterMark()
    {
        downloadFlags().faultTransferActive = true;
        // One rectify block is stored, and then the inverter's mark arrives without any inverter
        // data.
        dispatch(bytesReply(105, kZnx, QByteArray(200, 1), 1, "Rectify"));
        RecordBusLog log;
        dispatch(bytesReply(105, kZnx, QByteArray(10, 2), 4801, "Inverter"));
        // The inverter wave completes with 0 data bytes and 10 mark bytes.
        QCOMPARE(log.events, QStringList{"wave|" + kZnx + "|0|10"});
        const DeviceProfile p = stored(kZnx);
        QCOMPARE(p.inverterWave.transferState, 1);
        QCOMPARE(p.inverterWave.faultMark, QByteArray(10, 2));
        QCOMPARE(p.rectifyWave.waveData, QByteArray(200, 1));
        // The unfinished rectify wave keeps its block and reads state 3.
        QCOMPARE(p.rectifyWave.transferState, 3);
    }

    void faultDebugDownload()
    {
        RecordBusLog log;
        downloadFlags().faultTransferActive = true;
        ctx.resetFaultTransfer(kKv31);
        // Block b carries the values b*1000 to b*1000+99 and starts at register 100b+901, which
        // gives 1001, 1101, ..., 1401.
        for (int b = 1; b <= 5; ++b) {
            QVector<quint16> regs;
            for (int i = 0; i < 100; ++i)
                regs << static_cast<quint16>(b * 1000 + i);
            dispatch(replyOf(108, kKv31, regs, quint16(b * 100 + 901)));
        }
        // Four blocks complete the 400-value debug data. After each of the first three, the next
        // block is asked for; after the fourth, the data is reported; the fifth block, at 1401,
        // adds no event.
        QCOMPARE(log.events, (QStringList{"debug?|" + kKv31 + "|1101", "progress|" + kKv31 + "|1/4",
                                          "debug?|" + kKv31 + "|1201", "progress|" + kKv31 + "|2/4",
                                          "debug?|" + kKv31 + "|1301", "progress|" + kKv31 + "|3/4",
                                          "debug|" + kKv31 + "|400", "progress|" + kKv31 + "|4/4"}));
        // Value 0 is the first register of block 1 (1000), and value 399 is the last of block 4
        // (4000 + 99 = 4099).
        QCOMPARE(log.debugValues.value(0), 1000);
        QCOMPARE(log.debugValues.value(399), 4099);
        const FaultDebugTransfer debug = stored(kKv31).faultDebug;
        // The fifth block moved nothing: the data holds 400 registers as 800 bytes, and nextBlock
        // reads 5.
        QCOMPARE(debug.nextBlock, 5);
        QCOMPARE(debug.transferState, 1);
        QCOMPARE(debug.data.size(), 800);
    }

    void faultDebugBlocksThatChangeNothing()
    {
        RecordBusLog log;
        // Sent while the fault flag is still off.
        dispatch(replyOf(108, kKv31, QVector<quint16>(100, 1), 1001));
        downloadFlags().faultTransferActive = true;
        // 99 registers, one short of a block.
        dispatch(replyOf(108, kKv31, QVector<quint16>(99, 1), 1001));
        dispatch(replyOf(108, kNobody, QVector<quint16>(100, 1), 1001));
        QCOMPARE(log.events, QStringList());
        QCOMPARE(stored(kKv31).faultDebug.data.size(), 0);
    }

    // A download stopped while its request was on the line and started again
    // at once: the late reply to the stopped download's request, and a reply
    // of the new download for another record or block than the one it
    // awaits, change nothing and ask for nothing; the new download's own
    // reply is taken.
    void repliesOfOtherRequestsIgnored_data()
    {
        QTest::addColumn<int>("funcCode");
        QTest::addColumn<int>("stale");   // first register of the stopped download's request
        QTest::addColumn<int>("awaited"); // the new download's first
        QTest::addColumn<QStringList>("events");
        // Expected once the awaited reply arrives. History and SCode report a total of 3 and ask
        // for record 1 again; the fault kinds ask for the next block and report progress 1.
        QTest::newRow("history") << 102 << 5 << 1 << QStringList{"history|" + kZnx + "|3", "history?|" + kZnx + "|1"};
        QTest::newRow("SCode") << 106 << 5 << 1 << QStringList{"scode|" + kZnx + "|3", "scode?|" + kZnx + "|1"};
        QTest::newRow("wave") << 105 << 501 << 1
                              << QStringList{"wave?|" + kZnx + "|101|Rectify", "progress|" + kZnx + "|1/48"};
        QTest::newRow("debug data") << 108 << 1301 << 1001
                                    << QStringList{"debug?|" + kZnx + "|1101", "progress|" + kZnx + "|1/4"};
        // Stopped during its first request: the stale reply is for the
        // very register the new download awaits.
        QTest::newRow("wave, same block") << 105 << 1 << 1
                                          << QStringList{"wave?|" + kZnx + "|101|Rectify", "progress|" + kZnx + "|1/48"};
        QTest::newRow("history, same record")
            << 102 << 1 << 1 << QStringList{"history|" + kZnx + "|3", "history?|" + kZnx + "|1"};
    }
    void repliesOfOtherRequestsIgnored()
    {
        QFETCH(int, funcCode);
        QFETCH(int, stale);
        QFETCH(int, awaited);
        QFETCH(QStringList, events);
        const bool fault = funcCode == 105 || funcCode == 108;
        // kind matters only for the record kinds; the fault kinds run on faultTransferActive and
        // startFault.
        const RecordKind kind = funcCode == 102 ? RecordKind::History : RecordKind::Scode;
        auto reply = [&](int start) {
            if (funcCode == 102)
                return bytesReply(102, kZnx, historyBytes(start, 3), quint16(start));
            if (funcCode == 106)
                return bytesReply(106, kZnx, scodeBytes(3, 1), quint16(start));
            if (funcCode == 105)
                return bytesReply(105, kZnx, QByteArray(200, char(start)), quint16(start), "Rectify");
            return replyOf(108, kZnx, QVector<quint16>(100, quint16(start)), quint16(start));
        };
        auto begin = [&] {
            if (fault) {
                ctx.resetFaultTransfer(kZnx);
                downloadFlags().faultTransferActive = true;
                downloadFlags().startFault(kZnx);
            } else {
                downloadFlags().start(kind, kZnx);
            }
            // The ticket is read right after starting, so the two begin calls return the tickets
            // of two separate downloads.
            return downloadFlags().ticketFor(quint8(funcCode), kZnx);
        };
        const quint32 stopped = begin();
        // Fault downloads are stopped by clearing the flag, and record downloads by closing them.
        if (fault)
            downloadFlags().faultTransferActive = false;
        else
            downloadFlags().stop(kind, kZnx, true);
        const quint32 present = begin();
        QVERIFY(present != stopped && stopped != 0);
        const DeviceProfile before = stored(kZnx);

        RecordBusLog log;
        ModbTaskStruct late = reply(stale);
        late.download = stopped;
        dispatch(late);
        // This has the present ticket but asks for the next record, or for the block 100 registers
        // on, which the download does not await yet.
        ModbTaskStruct other = reply(awaited + (fault ? 100 : 1));
        other.download = present;
        dispatch(other);
        QCOMPARE(log.events, QStringList());
        const DeviceProfile after = stored(kZnx);
        QCOMPARE(after.historyDownload.records, before.historyDownload.records);
        QCOMPARE(after.scodeDownload.records.size(), before.scodeDownload.records.size());
        QCOMPARE(after.rectifyWave, before.rectifyWave);
        QCOMPARE(after.faultDebug.data, before.faultDebug.data);

        // Without its own ticket this reply gets the present one through dispatch, and it is the
        // first one taken.
        dispatch(reply(awaited));
        QCOMPARE(log.events, events);
        downloadFlags().faultTransferActive = false;
        downloadFlags().stop(kind, kZnx, false);
    }

    void waveClearingAndCalibrationEchoes()
    {
        RecordBusLog log;
        // Function 104 with no data is an echo. Only register 352 produces the cleared event;
        // register 351 does not.
        ModbTaskStruct clear = bytesReply(104, kKv31, QByteArray(), 352);
        dispatch(clear);
        clear.startReg = 351;
        dispatch(clear);
        QCOMPARE(log.events, QStringList{"cleared|" + kKv31});

        log.clear();
        // A function 6 echo at register 400 stores its register count, 3, as the module id and
        // emits module. At 401, or from an unknown device, it changes nothing.
        ModbTaskStruct echo = bytesReply(6, kKv31, QByteArray(), 400);
        echo.regCount = 3;
        dispatch(echo);
        QCOMPARE(stored(kKv31).vertifyTable.moduleId, 3);
        echo.startReg = 401;
        echo.regCount = 5;
        dispatch(echo);
        echo.startReg = 400;
        echo.deviceName = kNobody;
        dispatch(echo);
        QCOMPARE(stored(kKv31).vertifyTable.moduleId, 3);
        QCOMPARE(log.events, QStringList{"module|" + kKv31});
    }

    void flagsReset()
    {
        DownloadFlags& flags = downloadFlags();
        flags.start(RecordKind::History, kKv31);
        flags.start(RecordKind::Scode, kZnx);
        flags.faultTransferActive = true;
        flags.of(RecordKind::History, kKv31).index = 4;
        flags.stop(RecordKind::Scode, kZnx, false);
        // Stopping without closing leaves restart set, as in the SCode check above.
        QVERIFY(!flags.running(RecordKind::Scode, kZnx) && flags.scode.value(kZnx).restart);
        // The SCode download of kZnx does not count among the running history downloads.
        QCOMPARE(flags.runningDevices(RecordKind::History), QStringList{kKv31});
        flags.reset();
        QVERIFY(flags.history.isEmpty() && flags.scode.isEmpty() && !flags.faultTransferActive);
    }
};

// Runs the tests without a GUI application. The moc file included below supplies the Q_OBJECT code
// for the class defined in this source.
QTEST_GUILESS_MAIN(TestRecordDecode)
#include "tst_recorddecode.moc"
