// A request in flight that its device drops, or that a port error abandons,
// keeps the serial line quiet until its reply has come or its reply time is
// over: the UPS simulator shares one half-duplex line between two slaves
// that answer 250 ms after a request, and garbles a request that meets a
// reply on its way (and that reply). The abandoned reply reaches no decoder
// and counts nothing; a closed port ends the quiet wait at once; clearing
// the queues leaves the request in flight awaited. An earlier request's
// answer that comes while another request is awaited is no answer to it.
// A download request dropped with its device or port ends its download;
// every write is announced.

#include "app/appcontext.h"
#include "app/messagebus.h"
#include "app/serialportaccessmanager.h"
#include "decode/downloadflags.h"
#include "host/comportmap.h"
#include "link/extendserialport.h"
#include "link/imodbustaskmgr.h"
#include "link/modbusasciiortuconn.h"
#include "link/modbusprotocalparser.h"
#include "configsupport.h"
#include "observedseriallink.h"
#include "testsupport.h"
#include "upssimulator.h"

#include <QListWidgetItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using ModbusProtocal::ModbTaskStruct;
using namespace EXmlParser;

namespace {

constexpr int kReplyDelayMs = 250;
constexpr int kReplyTimeMs = 800; // the link's reply time in these tests
const QString kWriteMark = QStringLiteral("test: written for ");

using Device = SerialTestDevice;

enum class Abandon { DeviceTasks, DevicePolls, Forget, ParityError };

} // namespace

Q_DECLARE_METATYPE(Abandon)

class TestAbandonedRequest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<UpsSimulator> m_sim;
    SerialPortAccessManager m_registry;
    Device m_first, m_second;
    std::unique_ptr<ObservedLink> m_link;
    std::unique_ptr<PromptRecorder> m_prompts;
    std::unique_ptr<LogCapture> m_log;
    QMetaObject::Connection m_onWrite;
    int m_logStart = 0;

    void addDevice(Device& device, const QString& name, int slave)
    {
        addSerialTestDevice(m_registry, device, name, QStringLiteral("COM7"), QString::number(slave),
                            QStringLiteral("9600"), QStringLiteral("CONN"));
    }

    ExtendSerialPort* com7() const { return m_registry.portByName(QStringLiteral("COM7")); }

    void queue(const IModbusTaskMgr::Task& task, bool periodic)
    {
        QVERIFY(task.has_value());
        m_link->addTask(*task, periodic);
    }
    bool idle() const
    {
        return m_link->linkState() == ModbusASCIIOrRTUConn::Idle && m_link->periodicTaskCount() == 0
            && m_link->realTimeTaskCount() == 0;
    }
    // The first device's request is on the line.
    bool firstInFlight() const
    {
        return m_link->linkState() == ModbusASCIIOrRTUConn::Waiting && m_link->currentTask().deviceName == m_first.name;
    }
    // Index of the first program message holding `part`; -1 when none.
    static int messageAt(const QString& part)
    {
        const QStringList& messages = LogCapture::messages();
        for (int i = 0; i < messages.size(); ++i) {
            if (messages.at(i).contains(part))
                return i;
        }
        return -1;
    }
    QList<UpsSimulator::LogLine> requestsOf(int slave) const
    {
        QList<UpsSimulator::LogLine> list;
        for (const auto& line : m_sim->requests(m_logStart)) {
            if (line.field("slave") == slave)
                list << line;
        }
        return list;
    }
    QStringList simEvents(const QString& part) const
    {
        QStringList found;
        const auto lines = m_sim->log();
        for (int i = m_logStart; i < lines.size(); ++i) {
            if (lines.at(i).direction == "EV" && lines.at(i).text.contains(part))
                found << lines.at(i).text;
        }
        return found;
    }

private slots:
    void initTestCase()
    {
        ComPortMap::setFilePath(m_dir.path() + "/comPorts.ini");
        m_sim = std::make_unique<UpsSimulator>(m_dir.path());
        QVERIFY(m_sim->start({"--frozen", "--half-duplex", "--reply-delay-ms", QString::number(kReplyDelayMs),
                              "--slave", "addr=1,model=KV31(10-20kVA)", "--slave", "addr=2,model=KV31(10-20kVA)"}));
        QVERIFY(ComPortMap::mapPort(7, m_sim->linkPath()));
        addDevice(m_first, "KV31(10-20kVA)_COM7_1", 1);
        addDevice(m_second, "KV31(10-20kVA)_COM7_2", 2);
    }

    void cleanupTestCase()
    {
        m_link.reset();
        m_registry.closePort("COM7");
        m_sim->stop();
    }

    void init()
    {
        QCOMPARE(m_sim->command("fault none"), QStringLiteral("ok"));
        QVERIFY(m_registry.openPort(m_first.item.get()));
        AppContext::instance().clearCurrentItem();
        AppContext::instance().resetFaultTransfer(m_first.name);
        m_prompts = std::make_unique<PromptRecorder>();
        m_log = std::make_unique<LogCapture>();
        m_link = std::make_unique<ObservedLink>();
        m_link->setTimings(ModbusASCIIOrRTUConn::kSendInterval, kReplyTimeMs);
        m_logStart = m_sim->log().size();
        // Each write in the program's own log, after what the link logged before it.
        m_onWrite = connect(com7(), &QIODevice::bytesWritten, this, [this](qint64) {
            qDebug().noquote() << kWriteMark + m_link->currentTask().deviceName;
        });
    }

    void cleanup()
    {
        disconnect(m_onWrite);
        m_link.reset();
        m_log.reset();
        m_prompts.reset();
        // Replies still on their way must not reach the next test.
        QTest::qWait(kReplyDelayMs + 300);
    }

    void abandonedRequestKeepsTheLineQuiet_data()
    {
        QTest::addColumn<Abandon>("abandon");
        QTest::addColumn<bool>("answered");   // the slave answers the abandoned request
        QTest::addColumn<bool>("block");      // a fault-wave block request (105), else a poll
        QTest::addColumn<int>("failures");    // the first device's count afterwards
        QTest::addColumn<bool>("downloadFailed");
        QTest::newRow("device tasks dropped, answered") << Abandon::DeviceTasks << true << false << 0 << false;
        QTest::newRow("device tasks dropped, unanswered") << Abandon::DeviceTasks << false << false << 0 << false;
        QTest::newRow("polls dropped, answered") << Abandon::DevicePolls << true << false << 0 << false;
        QTest::newRow("polls dropped, unanswered") << Abandon::DevicePolls << false << false << 0 << false;
        QTest::newRow("device forgotten, answered") << Abandon::Forget << true << false << -1 << false;
        QTest::newRow("parity error, answered") << Abandon::ParityError << true << false << -1 << false;
        QTest::newRow("parity error, unanswered") << Abandon::ParityError << false << false << -1 << false;
        // Dropped with its device: no re-send, and the download cannot go
        // on, so it stops as failed (its page would wait for ever).
        QTest::newRow("block dropped, unanswered") << Abandon::DeviceTasks << false << true << 0 << true;
        // A port error stops the download, as it always did.
        QTest::newRow("parity error, block, answered") << Abandon::ParityError << true << true << -1 << true;
    }
    void abandonedRequestKeepsTheLineQuiet()
    {
        QFETCH(Abandon, abandon);
        QFETCH(bool, answered);
        QFETCH(bool, block);
        QFETCH(int, failures);
        QFETCH(bool, downloadFailed);
        if (!answered)
            QCOMPARE(m_sim->command("slave 1 fault silent*1"), QStringLiteral("ok"));
        QSignalSpy progress(AppContext::instance().messageBus(), &CMessageBus::sigFaultDataProcess);
        queue(block ? m_first.builder->createFaultWaveTask(101, "Rectify") : m_first.builder->createLiveDataTask(),
              !block);
        queue(m_second.builder->createLiveDataTask(), true);
        QVERIFY(waitInEventLoop([this] { return firstInFlight(); }, kWaitSlackMs));

        switch (abandon) {
        case Abandon::DeviceTasks:
            m_link->removeDeviceTasks(m_first.name);
            break;
        case Abandon::DevicePolls:
            m_link->removeDevicePolls(m_first.name);
            break;
        case Abandon::Forget:
            m_link->forgetDevice(m_first.name);
            break;
        case Abandon::ParityError:
            emit com7()->errorOccurred(QSerialPort::ParityError);
            break;
        }
        m_link->stopReplyTimer(); // as the device list does after dropping requests
        // The other device's request waits: the send timer is not even armed.
        QVERIFY(!m_link->sendTimerActive());
        QCOMPARE(m_link->linkState(), ModbusASCIIOrRTUConn::Abandoned);
        QCOMPARE(m_link->periodicTaskCount(), 1);

        // It goes once the reply has come or the reply time is over, and is answered.
        QVERIFY2(waitInEventLoop([this] { return idle() && !m_link->replies.isEmpty(); }, kReplyTimeMs + kWaitSlackMs),
                 qPrintable(LogCapture::messages().join('\n')));
        QCOMPARE(m_link->replies.size(), 1);
        QCOMPARE(m_link->replies.at(0).deviceName, m_second.name);
        QCOMPARE(m_link->replies.at(0).resultCode, int(ModbusProtocal::ResultOk));

        // On the line: one request at a time, nothing garbled.
        QStringList early = m_sim->requestsOverReply(m_logStart, kReplyTimeMs / 2000.0);
        QVERIFY2(early.isEmpty(), qPrintable(early.join('\n')));
        QVERIFY2(simEvents("collision").isEmpty(), qPrintable(simEvents("collision").join('\n')));
        QCOMPARE(requestsOf(m_first.slave()).size(), 1); // not written again
        QCOMPARE(requestsOf(m_second.slave()).size(), 1);

        // In the program: the quiet wait ended by the reply, which was
        // discarded, or by the reply time, before the next write.
        const QString ended = answered ? QStringLiteral("reply to the dropped request") : QStringLiteral("no reply to the dropped request");
        const int endedAt = messageAt(m_first.name + ": " + ended);
        const int nextWrite = messageAt(kWriteMark + m_second.name);
        QVERIFY2(endedAt >= 0 && nextWrite > endedAt, qPrintable(LogCapture::messages().join('\n')));
        QCOMPARE(messageAt("unreadable reply"), -1);
        QCOMPARE(messageAt("taken as no answer"), -1);

        // Nothing counted, nobody lost.
        QCOMPARE(m_link->failureCount(m_first.name), failures);
        QCOMPARE(m_link->failureCount(m_second.name), 0);
        QVERIFY(m_link->lost.isEmpty());
        QVERIFY(m_prompts->prompts().isEmpty());
        DeviceProfile profile;
        QVERIFY(AppContext::instance().getDeviceProfile(m_first.name, profile));
        QCOMPARE(profile.rectifyWave.transferState == TransferFailed, downloadFailed);
        QCOMPARE(progress.count(), downloadFailed ? 1 : 0);
    }

    // A port that closes has nothing more to bring: the quiet wait ends at
    // once and its queued requests go.
    // While a request awaits its answer, an intact answer of the same slave
    // that cannot be the one (an earlier request's, come late) is ignored:
    // the wait goes on, and the request's own answer is taken.
    void earlierRequestsAnswerIgnored_data()
    {
        QTest::addColumn<QByteArray>("body"); // address, function code, data (CRC added)
        QTest::newRow("another function code") << QByteArray::fromHex("010304" "00010002");
        QTest::newRow("another number of registers") << QByteArray::fromHex("010404" "00010002");
    }
    void earlierRequestsAnswerIgnored()
    {
        QFETCH(QByteArray, body);
        QByteArray frame = body;
        const quint16 crc = ModbusProtocalParser::crc16(frame);
        frame.append(char(crc & 0xFF)).append(char(crc >> 8));
        queue(m_first.builder->createMainStatusTask(), true); // 4 / 81 / 40
        QVERIFY(waitInEventLoop([this] { return firstInFlight(); }, kWaitSlackMs));
        // Before the answer, which comes 250 ms after the request.
        QVERIFY(m_sim->command("stray " + frame.toHex()).startsWith("ok"));
        QVERIFY(waitInEventLoop([this] { return !m_link->replies.isEmpty(); }, kReplyTimeMs + kWaitSlackMs));
        QCOMPARE(m_link->replies.size(), 1);
        QCOMPARE(m_link->replies.at(0).funcCode, quint8(4));
        QCOMPARE(m_link->replies.at(0).data.size(), 80);
        QVERIFY2(messageAt("an earlier request's, late") >= 0, qPrintable(LogCapture::messages().join('\n')));
        QCOMPARE(m_link->failureCount(m_first.name), 0);
        QCOMPARE(requestsOf(m_first.slave()).size(), 1);
    }

    void closedPortEndsTheQuietWait()
    {
        queue(m_first.builder->createLiveDataTask(), true);
        queue(m_second.builder->createLiveDataTask(), true);
        QVERIFY(waitInEventLoop([this] { return firstInFlight(); }, kWaitSlackMs));
        m_link->removeDeviceTasks(m_first.name);
        QCOMPARE(m_link->linkState(), ModbusASCIIOrRTUConn::Abandoned);
        m_registry.closePort("COM7");
        QCOMPARE(m_link->linkState(), ModbusASCIIOrRTUConn::Idle);
        QCOMPARE(m_link->periodicTaskCount(), 0);
        QVERIFY(!m_link->sendTimerActive());
        QTest::qWait(kReplyDelayMs + 200);
        QVERIFY(m_link->replies.isEmpty());
        QCOMPARE(m_link->failureCount(m_first.name), 0);
        QVERIFY(m_prompts->prompts().isEmpty());
    }

    // A queued download request that goes with its device (disconnected,
    // deleted, lost, its port taken down) or with its port (closed) ends its
    // download at once, marked failed with its progress signal; one stopped
    // by its page (dropDownloadRequests) does not, nor does the request of
    // a download replaced by a newer one.
    void droppedDownloadRequestsFailTheirDownloads_data()
    {
        QTest::addColumn<QString>("drop");
        QTest::addColumn<bool>("failed");
        QTest::newRow("device tasks") << "device" << true;
        QTest::newRow("device forgotten") << "forget" << true;
        QTest::newRow("port closed") << "close" << true;
        QTest::newRow("stopped by its page") << "stop" << false;
        QTest::newRow("download replaced") << "replaced" << false;
    }
    void droppedDownloadRequestsFailTheirDownloads()
    {
        QFETCH(QString, drop);
        QFETCH(bool, failed);
        AppContext& context = AppContext::instance();
        context.resetHistoryTransfer(m_first.name);
        downloadFlags().start(RecordKind::History, m_first.name);
        QSignalSpy progress(context.messageBus(), &CMessageBus::sigHistoryRecordDownloadFinish);
        queue(m_second.builder->createLiveDataTask(), false); // holds the line
        queue(m_first.builder->createHistoryRecordTask(1), false);
        queue(m_first.builder->createHistoryRecordTask(1), false); // one download fails once
        if (drop == "replaced")
            downloadFlags().start(RecordKind::History, m_first.name);

        if (drop == "forget")
            m_link->forgetDevice(m_first.name);
        else if (drop == "close")
            m_registry.closePort("COM7");
        else if (drop == "stop")
            m_link->dropDownloadRequests({102}, m_first.name);
        else
            m_link->removeDeviceTasks(m_first.name);
        QCOMPARE(m_link->queuedTaskCount(m_first.name), 0);
        QTRY_COMPARE_WITH_TIMEOUT(progress.count(), failed ? 1 : 0, kWaitSlackMs);
        QTest::qWait(100);
        QCOMPARE(progress.count(), failed ? 1 : 0);
        DeviceProfile profile;
        QVERIFY(context.getDeviceProfile(m_first.name, profile));
        QCOMPARE(profile.historyDownload.transferState == TransferFailed, failed);
        QCOMPARE(requestsOf(m_first.slave()).size(), 0);
        downloadFlags().stop(RecordKind::History, m_first.name, false);
    }

    // A write that goes with its device or its port is announced unanswered
    // at once, queued or in flight (the page that waits for its echo need
    // not wait out its own limit); a write whose device only stops being
    // the polled one is kept and written.
    void droppedWritesAnnounced_data()
    {
        QTest::addColumn<QString>("drop");
        QTest::addColumn<bool>("inFlight"); // the write on the line, else queued behind another
        QTest::addColumn<bool>("kept");
        QTest::newRow("device tasks, queued") << "device" << false << false;
        QTest::newRow("device tasks, in flight") << "device" << true << false;
        QTest::newRow("device forgotten, queued") << "forget" << false << false;
        QTest::newRow("port closed, queued") << "close" << false << false;
        QTest::newRow("port closed, in flight") << "close" << true << false;
        QTest::newRow("polls dropped, queued") << "polls" << false << true;
        QTest::newRow("polls dropped, in flight") << "polls" << true << true;
    }
    void droppedWritesAnnounced()
    {
        QFETCH(QString, drop);
        QFETCH(bool, inFlight);
        QFETCH(bool, kept);
        QList<ModbTaskStruct> results;
        QObject context;
        connect(AppContext::instance().messageBus(), &CMessageBus::sigGetModbusTaskResult, &context,
                [&results](ModbTaskStruct& result) { results << result; });
        if (!inFlight)
            queue(m_second.builder->createLiveDataTask(), false); // holds the line
        queue(m_first.builder->createWriteSingleTask(392, 12), false);
        if (inFlight)
            QVERIFY(waitInEventLoop([this] { return firstInFlight(); }, kWaitSlackMs));

        if (drop == "forget")
            m_link->forgetDevice(m_first.name);
        else if (drop == "close")
            m_registry.closePort("COM7");
        else if (drop == "polls")
            m_link->removeDevicePolls(m_first.name);
        else
            m_link->removeDeviceTasks(m_first.name);

        auto writes = [this] {
            int count = 0;
            for (const auto& line : requestsOf(m_first.slave()))
                count += line.field("fc") == 6 ? 1 : 0;
            return count;
        };
        if (kept) {
            QVERIFY(waitInEventLoop([this] { return idle(); }, kReplyTimeMs + kWaitSlackMs));
            QCOMPARE(writes(), 1);
            for (const ModbTaskStruct& result : qAsConst(results))
                QVERIFY(result.resultCode != ModbusProtocal::ResultNoAnswer);
            return;
        }
        QCOMPARE(results.count(), 1);
        const ModbTaskStruct result = results.first();
        QCOMPARE(result.resultCode, int(ModbusProtocal::ResultNoAnswer));
        QCOMPARE(int(result.funcCode), 6);
        QCOMPARE(int(result.startReg), 392);
        QCOMPARE(result.deviceName, m_first.name);
        QTest::qWait(kReplyTimeMs + 200);
        QCOMPARE(results.count(), 1);
        QCOMPARE(writes(), inFlight ? 1 : 0);
    }

    // Each write of a request is announced, a re-send's too; until its
    // first write the request waits for it on its line.
    void writesAnnounced()
    {
        QCOMPARE(m_sim->command("slave 1 fault silent@102*1"), QStringLiteral("ok"));
        QSignalSpy written(m_link.get(), &ModbusASCIIOrRTUConn::sigRequestWritten);
        auto history = [this](const ModbTaskStruct& t) { return t.funcCode == 102 && t.deviceName == m_first.name; };
        queue(m_second.builder->createLiveDataTask(), false);
        queue(m_first.builder->createHistoryRecordTask(4), false);
        QVERIFY(m_link->requestWaitsForWrite(history));
        QVERIFY(waitInEventLoop([&] { return written.count() == 1; }, kWaitSlackMs));
        QCOMPARE(written.at(0).at(0).value<ModbTaskStruct>().deviceName, m_second.name);
        QVERIFY(m_link->requestWaitsForWrite(history));
        QVERIFY(waitInEventLoop([&] { return written.count() == 2; }, kWaitSlackMs));
        QVERIFY(!m_link->requestWaitsForWrite(history));
        // Unanswered once: written again, and announced again.
        QVERIFY(waitInEventLoop([&] { return written.count() == 3; }, kReplyTimeMs + kWaitSlackMs));
        QVERIFY(waitInEventLoop([this] { return idle(); }, kReplyTimeMs + kWaitSlackMs));
        QCOMPARE(written.count(), 3);
        for (int i = 1; i < 3; ++i) {
            const ModbTaskStruct request = written.at(i).at(0).value<ModbTaskStruct>();
            QVERIFY(history(request));
            QCOMPARE(request.startReg, quint16(4));
        }
        QCOMPARE(requestsOf(m_first.slave()).size(), 2);
    }

    // Clearing the queues abandons nothing: the request in flight is
    // awaited and its reply decoded.
    void clearedQueuesKeepTheRequestInFlight()
    {
        queue(m_first.builder->createLiveDataTask(), false);
        queue(m_second.builder->createMainStatusTask(), false);
        queue(m_second.builder->createLiveDataTask(), true);
        QVERIFY(waitInEventLoop([this] { return firstInFlight(); }, kWaitSlackMs));
        m_link->clearPeriodicTasks();
        m_link->clearRealTimeTasks();
        QCOMPARE(m_link->linkState(), ModbusASCIIOrRTUConn::Waiting);
        QVERIFY(waitInEventLoop([this] { return idle() && !m_link->replies.isEmpty(); }, kWaitSlackMs));
        QCOMPARE(m_link->replies.size(), 1);
        QCOMPARE(m_link->replies.at(0).deviceName, m_first.name);
        QCOMPARE(m_link->failureCount(m_first.name), 0);
        QCOMPARE(requestsOf(m_second.slave()).size(), 0);
    }
};

QTEST_MAIN(TestAbandonedRequest)
#include "tst_abandonedrequest.moc"
