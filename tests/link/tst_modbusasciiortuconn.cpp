#include "app/appcontext.h"
#include "app/devicepolling.h"
#include "app/messagebus.h"
#include "app/serialportaccessmanager.h"
#include "app/textdictionary.h"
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
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>

#ifdef __linux__
#include <sys/prctl.h>
#endif

using ModbusProtocal::ModbTaskStruct;
using namespace EXmlParser;

namespace {

using Device = SerialTestDevice;

QList<quint16> registersOf(const QByteArray& data)
{
    QList<quint16> values;
    for (int i = 0; i + 1 < data.size(); i += 2)
        values << quint16((quint8(data.at(i)) << 8) | quint8(data.at(i + 1)));
    return values;
}

} // namespace

// The serial link against the UPS simulator on a pseudo-terminal ("COM7",
// slaves 1, 2 and 58; slave 2 answers only at 19200 baud) and a socat pair
// ("COM8", the test writes the other end).
class TestModbusASCIIOrRTUConn : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<UpsSimulator> m_sim;
    QProcess m_socat;
    QSerialPort m_com8Peer;
    SerialPortAccessManager m_registry;
    QMap<QString, Device*> m_devices;
    Device m_kv31, m_znd, m_fresh, m_other, m_colon;
    std::unique_ptr<ObservedLink> m_link;
    std::unique_ptr<PromptRecorder> m_prompts;
    int m_logStart = 0;
    // Each write on COM7 as the port reports it (a turn of the event loop
    // after the frame went out), with the request in flight then.
    struct Write {
        QString device;
        int funcCode;
        double ms;
    };
    QList<Write> m_writes;
    QElapsedTimer m_clock;
    std::unique_ptr<LoopLateness> m_lateness;
    QMetaObject::Connection m_onWrite;

    const QString kLost = QStringLiteral("communication failed");
    const QString kDisconnected = QStringLiteral("device disconnected");

    void addDevice(Device& device, const QString& name, const QString& com, const QString& address,
                   const QString& baud)
    {
        addSerialTestDevice(m_registry, device, name, com, address, baud, QStringLiteral("CREATE"));
        m_devices.insert(name, &device);
    }

    ExtendSerialPort* com7() const { return m_registry.portByName(QStringLiteral("COM7")); }
    ExtendSerialPort* com8() const { return m_registry.portByName(QStringLiteral("COM8")); }

    void queue(const IModbusTaskMgr::Task& task, bool periodic = true)
    {
        QVERIFY(task.has_value());
        m_link->addTask(*task, periodic);
    }
    QList<UpsSimulator::LogLine> requests() const { return m_sim->requests(m_logStart); }
    QList<UpsSimulator::LogLine> requestsOf(int slave, int funcCode = -1) const
    {
        QList<UpsSimulator::LogLine> result;
        for (const auto& line : requests()) {
            if (line.field("slave") == slave && (funcCode < 0 || line.field("fc") == funcCode))
                result << line;
        }
        return result;
    }
    bool idle() const
    {
        return m_link->linkState() == ModbusASCIIOrRTUConn::Idle && m_link->periodicTaskCount() == 0
            && m_link->realTimeTaskCount() == 0;
    }
    // The moments (ms, on the test's clock) the port on COM7 handed the
    // requests of the device (of one function code, or all) to the line.
    QList<double> writesOf(const QString& device, int funcCode = -1) const
    {
        QList<double> times;
        for (const Write& w : m_writes) {
            if (w.device == device && (funcCode < 0 || w.funcCode == funcCode))
                times << w.ms;
        }
        return times;
    }
    // How much the event loop was held up (the reference timer's lateness)
    // around the writes i - 1 and i. The port reports a write on a later
    // turn of the event loop: a few milliseconds after it on a quiet
    // machine, as late as the loop was held up on a busy one. So one gap
    // may look shorter, or longer, by that much than the link made it.
    double heldUp(const QList<double>& times, int i) const
    {
        return m_lateness->within(times.at(i - 1) - 5 * LoopLateness::kTickMs, times.at(i));
    }
    // The writes at least `leastMs` apart (a few ms of slack for the report).
    void checkApart(const QList<double>& times, double leastMs) const
    {
        for (int i = 1; i < times.size(); ++i) {
            const double gap = times.at(i) - times.at(i - 1);
            const double late = heldUp(times, i);
            QVERIFY2(gap >= leastMs - 5 - late,
                     qPrintable(QStringLiteral("gap %1 ms, at least %2 expected (the event loop was %3 ms late)")
                                    .arg(gap)
                                    .arg(leastMs)
                                    .arg(late)));
        }
    }
    // Time-outs follow each other one reply timer apart (a send tick of
    // slack).
    void checkSpacing(const QList<double>& times, int intervalMs) const
    {
        checkApart(times, intervalMs - 15);
        for (int i = 1; i < times.size(); ++i) {
            const double gap = times.at(i) - times.at(i - 1);
            const double late = heldUp(times, i);
            QVERIFY2(gap <= intervalMs + 400 + late,
                     qPrintable(QStringLiteral("gap %1 ms, expected about %2 (the event loop was %3 ms late)")
                                    .arg(gap)
                                    .arg(intervalMs)
                                    .arg(late)));
        }
    }

private slots:
    void initTestCase()
    {
#ifdef __linux__
        // Some sessions start their processes with a coarse timer slack;
        // the link must keep its interval all the same.
        prctl(PR_SET_TIMERSLACK, 10000000UL, 0, 0, 0);
#endif
        TextDictionary.insert(QStringLiteral("通信失败"), kLost);
        TextDictionary.insert(QStringLiteral("设备断开连接"), kDisconnected);
        ComPortMap::setFilePath(m_dir.path() + "/comPorts.ini");

        m_sim = std::make_unique<UpsSimulator>(m_dir.path());
        QVERIFY(m_sim->start({"--frozen", "--slave", "addr=1,model=KV31(10-20kVA),framing=rtu", "--slave",
                              "addr=2,model=ZND(60-1200kVA),framing=rtu,baud=19200", "--slave",
                              "addr=58,model=KV31(10-20kVA),framing=rtu"}));
        QVERIFY(ComPortMap::mapPort(7, m_sim->linkPath()));

        const QString a = m_dir.path() + "/ptyA", b = m_dir.path() + "/ptyB";
        m_socat.start("socat", {"pty,raw,echo=0,link=" + a, "pty,raw,echo=0,link=" + b});
        QVERIFY(m_socat.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(a) && QFileInfo::exists(b), 5000);
        QVERIFY(ComPortMap::mapPort(8, a));
        m_com8Peer.setPortName(b);
        QVERIFY(m_com8Peer.open(QIODevice::ReadWrite));

        addDevice(m_kv31, "KV31(10-20kVA)_COM7_1", "COM7", "1", "9600");
        addDevice(m_znd, "ZND(60-1200kVA)_COM7_2", "COM7", "2", "19200");
        addDevice(m_fresh, "KV31(10-20kVA)_COM7_3", "COM7", "3", "9600");
        addDevice(m_other, "KV31(10-20kVA)_COM8_1", "COM8", "1", "9600");

        connect(AppContext::instance().messageBus(), &CMessageBus::sigGetDevItemByName, this,
                [this](QString name, QListWidgetItem*& item) {
                    if (Device* device = m_devices.value(name))
                        item = device->item.get();
                });
    }

    void cleanupTestCase()
    {
        m_link.reset();
        m_registry.closePort("COM7");
        m_registry.closePort("COM8");
        m_com8Peer.close();
        m_socat.terminate();
        m_socat.waitForFinished();
        m_sim->stop();
    }

    void init()
    {
        QCOMPARE(m_sim->command("fault none"), QStringLiteral("ok"));
        QVERIFY(m_registry.openPort(m_kv31.item.get()));
        QVERIFY(m_registry.openPort(m_other.item.get()));
        m_znd.item->setData(205, QStringLiteral("CONN"));
        m_fresh.item->setData(205, QStringLiteral("CREATE"));
        for (Device* device : {&m_kv31, &m_znd, &m_fresh, &m_other})
            device->item->setData(218, true);
        AppContext::instance().clearCurrentItem();
        AppContext::instance().resetFaultTransfer(m_kv31.name);
        AppContext::instance().resetHistoryTransfer(m_kv31.name);
        AppContext::instance().resetScodeTransfer(m_kv31.name);
        m_prompts = std::make_unique<PromptRecorder>();
        m_link = std::make_unique<ObservedLink>();
        m_logStart = m_sim->log().size();
        m_writes.clear();
        m_clock.start();
        m_lateness = std::make_unique<LoopLateness>(&m_clock);
        m_link->clock = &m_clock;
        m_onWrite = connect(com7(), &QIODevice::bytesWritten, this, [this](qint64) {
            const ModbTaskStruct task = m_link->currentTask(com7());
            m_writes << Write{task.deviceName, task.funcCode, m_clock.nsecsElapsed() / 1e6};
        });
    }

    void cleanup()
    {
        disconnect(m_onWrite);
        m_lateness.reset();
        m_link.reset();
        m_prompts.reset();
        // Replies still on their way must not reach the next test.
        QTest::qWait(300);
    }

    // Real-time requests go first, the periodic ones shared out by device
    // (the ZND's poll does not wait behind the KV31's second one); each
    // reply ends its wait at once; the line carries one request at a time,
    // one send tick apart, at the request's own baud rate.
    void pollsOneRequestAtATime()
    {
        queue(m_kv31.builder->createLiveDataTask());
        queue(m_kv31.builder->createMainStatusTask());
        queue(m_znd.builder->createLiveDataTask());
        queue(m_kv31.builder->createWriteOneTask(387, 31), false);  // standard 8-byte reply
        queue(m_kv31.builder->createWriteSingleTask(400, 0), false); // echo
        QTRY_VERIFY_WITH_TIMEOUT(idle() && m_link->replies.size() == 4, 5000);

        // The code-16 write's reply ended its wait but reached no decoder.
        QList<int> codes;
        for (const auto& reply : m_link->replies) {
            codes << reply.funcCode;
            QCOMPARE(reply.resultCode, int(ModbusProtocal::ResultOk));
        }
        QCOMPARE(codes, (QList<int>{6, 3, 3, 4}));
        QCOMPARE(m_link->replies.at(1).deviceName, m_kv31.name);
        QCOMPARE(m_link->replies.at(2).deviceName, m_znd.name);
        QCOMPARE(registersOf(m_link->replies.at(1).data), m_sim->registers(1, 1, 80));
        QCOMPARE(registersOf(m_link->replies.at(2).data), m_sim->registers(2, 1, 80));
        QCOMPARE(m_sim->registers(1, 387, 1), (QList<quint16>{31}));
        QCOMPARE(m_link->failureCount(m_kv31.name), 0);
        QCOMPARE(m_link->failureCount(m_znd.name), 0);

        const auto lines = m_sim->log().mid(m_logStart);
        QList<UpsSimulator::LogLine> rx;
        double lastReply = 0;
        for (const auto& line : lines) {
            if (line.direction == "RX" && line.fields.contains("fc")) {
                // Never written while another request waits for its reply.
                QVERIFY2(line.time >= lastReply, qPrintable(line.text));
                QCOMPARE(line.field("baud"), line.field("slave") == 2 ? 19200 : 9600);
                rx << line;
            } else if (line.direction == "TX") {
                lastReply = line.time;
            }
        }
        QCOMPARE(rx.size(), 5);
        QList<int> written;
        for (int i = 0; i < rx.size(); ++i)
            written << rx.at(i).field("fc");
        // One send interval apart.
        QCOMPARE(m_writes.size(), rx.size());
        QList<double> writeMs;
        for (const Write& w : qAsConst(m_writes))
            writeMs << w.ms;
        checkApart(writeMs, ModbusASCIIOrRTUConn::kSendInterval);
        QCOMPARE(written, (QList<int>{16, 6, 3, 3, 4}));
        // The write's reply (result 6 in the codec) did not wait for a time-out.
        QVERIFY(rx.at(1).time - rx.at(0).time < 1.0);
    }

    // Against a slave that answers at once, queued requests are written
    // one send interval apart, not two: each reply ends its frame as soon
    // as it is in, and the next write goes when the interval is over.
    void writesOneIntervalApart()
    {
        QVERIFY(!m_link->sendTimerActive()); // nothing queued: the link sleeps
        constexpr int kRequests = 12;
        for (int i = 0; i < kRequests; ++i)
            queue(m_kv31.builder->createMainStatusTask()); // 40 registers
        QVERIFY(m_link->sendTimerActive());
        // Waited for in a real event loop: the sleeps of QTRY_* would delay
        // the link's send timer by up to 10 ms.
        QVERIFY(waitInEventLoop([&] { return idle() && m_link->replies.size() == kRequests; }, 5000));
        QVERIFY(!m_link->sendTimerActive());
        QCOMPARE(requests().size(), kRequests);
        const QList<double> writes = writesOf(m_kv31.name);
        QCOMPARE(writes.size(), kRequests);

        QList<double> gaps;
        for (int i = 1; i < writes.size(); ++i)
            gaps << writes.at(i) - writes.at(i - 1);
        std::sort(gaps.begin(), gaps.end());
        QStringList shown;
        for (double g : gaps)
            shown << QString::number(g, 'f', 1);
        const QByteArray text = "gaps (ms, sorted): " + shown.join(' ').toLatin1();
        // Never closer than the interval ...
        checkApart(writes, ModbusASCIIOrRTUConn::kSendInterval);
        // ... and, but for the odd late turn of a busy machine, not later
        // than the interval or the reply, whichever comes last (on a loaded
        // machine the simulator itself may answer after the interval).
        QCOMPARE(m_link->replyMs.size(), kRequests);
        QList<double> late;
        for (int i = 1; i < writes.size(); ++i)
            late << writes.at(i) - qMax(writes.at(i - 1) + ModbusASCIIOrRTUConn::kSendInterval, m_link->replyMs.at(i - 1));
        std::sort(late.begin(), late.end());
        const double median = late.at(late.size() / 2);
        QVERIFY2(median < 10, (text + " late by (ms, sorted): " + [&late] {
                                  QStringList t;
                                  for (double l : late)
                                      t << QString::number(l, 'f', 1);
                                  return t.join(' ').toLatin1();
                              }()).constData());
        for (const auto& reply : m_link->replies)
            QCOMPARE(reply.resultCode, int(ModbusProtocal::ResultOk));
    }

    // Through the reply decoder: the live values land in the device's
    // profile, and a lost device's shown state is emptied.
    void decodedEndToEnd()
    {
        m_link->forward = true;
        m_link->setTimings(ModbusASCIIOrRTUConn::kSendInterval, 300);
        QCOMPARE(m_sim->command("slave 1 set 1 2345"), QStringLiteral("ok"));
        QVector<quint16> published;
        QStringList cleared;
        CMessageBus* bus = AppContext::instance().messageBus();
        auto live = connect(bus, &CMessageBus::sigVisualDataParser, this,
                            [&](QString name, QVector<uint16>& regs) {
                                if (name == m_kv31.name)
                                    published = regs;
                            });
        auto alarms = connect(bus, &CMessageBus::sigAlarmInfo, this, [&](QString name, QStringList, QString kind) {
            cleared << name + " " + kind;
        });
        queue(m_kv31.builder->createLiveDataTask());
        QTRY_COMPARE_WITH_TIMEOUT(published.size(), 80, 3000);
        QCOMPARE(published.toList(), m_sim->registers(1, 1, 80));
        DeviceProfile profile;
        QVERIFY(AppContext::instance().getDeviceProfile(m_kv31.name, profile));
        QCOMPARE(profile.liveState.liveValue1, QStringLiteral("2345"));

        QCOMPARE(m_sim->command("slave 1 fault silent"), QStringLiteral("ok"));
        for (int i = 0; i < 4; ++i)
            queue(m_kv31.builder->createLiveDataTask());
        QTRY_COMPARE_WITH_TIMEOUT(m_link->lost.size(), 1, 5000);
        QVERIFY(AppContext::instance().getDeviceProfile(m_kv31.name, profile));
        QCOMPARE(profile.liveState.liveValue1, QStringLiteral("0"));
        QVERIFY2(cleared.contains(m_kv31.name + " Clear"), qPrintable(cleared.join(", ")));
        disconnect(live);
        disconnect(alarms);
        QCOMPARE(m_sim->command("slave 1 unset 1"), QStringLiteral("ok"));
    }

    // A slave at address 58 (0x3A, the byte ':' that starts an ASCII frame)
    // is read over RTU like any other.
    void slaveAt58()
    {
        // Listed for this test only: the others know the devices of COM7.
        addDevice(m_colon, "KV31(10-20kVA)_COM7_58", "COM7", "58", "9600");
        const auto unlist = qScopeGuard([this] {
            m_link->forgetDevice(m_colon.name);
            m_devices.remove(m_colon.name);
            AppContext::instance().removeDevice(m_colon.name);
        });
        m_link->forward = true;
        QVector<quint16> published;
        QObject context;
        connect(AppContext::instance().messageBus(), &CMessageBus::sigVisualDataParser, &context,
                [&](QString name, QVector<uint16>& regs) {
                    if (name == m_colon.name)
                        published = regs;
                });
        queue(m_colon.builder->createLiveDataTask());
        QTRY_COMPARE_WITH_TIMEOUT(published.size(), 80, 3000);
        QCOMPARE(published.toList(), m_sim->registers(58, 1, 80));
        QCOMPARE(m_link->failureCount(m_colon.name), 0);
    }

    void silentDeviceIsLost_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<int>("replyTimeout");
        QTest::addColumn<int>("writes");
        QTest::newRow("not selected, 4th") << false << 1500 << 4;
        QTest::newRow("selected, 11th") << true << 300 << 11;
    }
    void silentDeviceIsLost()
    {
        QFETCH(bool, selected);
        QFETCH(int, replyTimeout);
        QFETCH(int, writes);
        m_link->setTimings(ModbusASCIIOrRTUConn::kSendInterval, replyTimeout);
        if (selected)
            AppContext::instance().setCurrentItem(m_znd.item.get());
        QSignalSpy lostSpy(m_link.get(), &IModbusConnMode::sigSurveyDeviceTimeout);
        QCOMPARE(m_sim->command("slave 2 fault silent"), QStringLiteral("ok"));
        for (int i = 0; i < writes + 2; ++i)
            queue(m_znd.builder->createLiveDataTask());
        queue(m_kv31.builder->createLiveDataTask(), false); // another device on the line keeps answering

        QTRY_COMPARE_WITH_TIMEOUT(lostSpy.count(), 1, (writes + 2) * replyTimeout + 3000);
        QCOMPARE(lostSpy.at(0).at(0).toString(), m_znd.name);
        QCOMPARE(m_link->lost, QStringList{m_znd.name});
        QCOMPARE(m_prompts->prompts().size(), 1);
        QCOMPARE(m_prompts->prompts().at(0).first, QStringLiteral("PROMPT"));
        QCOMPARE(m_prompts->texts(), QStringList{m_znd.name + " " + kLost});
        QCOMPARE(m_link->periodicTaskCount(), 0); // its remaining requests are gone
        QCOMPARE(m_link->failureCount(m_znd.name), 0);
        QCOMPARE(m_link->replies.size(), 1);
        QCOMPARE(m_link->replies.at(0).deviceName, m_kv31.name);

        QTest::qWait(replyTimeout + 200);
        const auto silent = requestsOf(2);
        QCOMPARE(writesOf(m_znd.name).size(), writes);
        QCOMPARE(silent.size(), writes);
        checkSpacing(writesOf(m_znd.name), replyTimeout);
        QCOMPARE(lostSpy.count(), 1);
    }

    // A reply in between starts the count again.
    void answerResetsFailureCount()
    {
        m_link->setTimings(ModbusASCIIOrRTUConn::kSendInterval, 300);
        QSignalSpy lostSpy(m_link.get(), &IModbusConnMode::sigSurveyDeviceTimeout);
        QCOMPARE(m_sim->command("slave 1 fault silent*3"), QStringLiteral("ok"));
        for (int i = 0; i < 3; ++i)
            queue(m_kv31.builder->createLiveDataTask());
        QTRY_COMPARE_WITH_TIMEOUT(m_link->failureCount(m_kv31.name), 3, 5000);
        queue(m_kv31.builder->createLiveDataTask());
        QTRY_COMPARE_WITH_TIMEOUT(m_link->replies.size(), 1, 3000);
        QCOMPARE(m_link->failureCount(m_kv31.name), 0);

        QCOMPARE(m_sim->command("slave 1 fault silent"), QStringLiteral("ok"));
        for (int i = 0; i < 3; ++i)
            queue(m_kv31.builder->createLiveDataTask());
        QTRY_COMPARE_WITH_TIMEOUT(m_link->failureCount(m_kv31.name), 3, 5000);
        QTRY_VERIFY(idle());
        QCOMPARE(lostSpy.count(), 0);
        QVERIFY(m_prompts->prompts().isEmpty());
    }

    // A block request is written four times in all; then only that request
    // goes, and its page learns from the profile that the download failed.
    // The line stays quiet for late answers to its writes: as long as the
    // writes were spread plus twice the reply time.
    void unansweredBlockRequest_data()
    {
        QTest::addColumn<int>("funcCode");
        QTest::addColumn<int>("replyTimeout");
        QTest::addColumn<QByteArray>("progressSignal");
        QTest::newRow("fault wave") << 105 << 1500 << QByteArray(SIGNAL(sigFaultDataProcess(QString,int,int)));
        QTest::newRow("history") << 102 << 300 << QByteArray(SIGNAL(sigHistoryRecordDownloadFinish(QString,int)));
        QTest::newRow("SCode") << 106 << 300 << QByteArray(SIGNAL(sigScodeRecordDownloadFinish(QString,int)));
    }
    void unansweredBlockRequest()
    {
        QFETCH(int, funcCode);
        QFETCH(int, replyTimeout);
        QFETCH(QByteArray, progressSignal);
        m_link->setTimings(ModbusASCIIOrRTUConn::kSendInterval, replyTimeout);
        QSignalSpy progress(AppContext::instance().messageBus(), progressSignal.constData());
        QSignalSpy lostSpy(m_link.get(), &IModbusConnMode::sigSurveyDeviceTimeout);
        QCOMPARE(m_sim->command(QStringLiteral("slave 1 fault silent@%1").arg(funcCode)), QStringLiteral("ok"));

        IModbusTaskMgr::Task block;
        if (funcCode == 105)
            block = m_kv31.builder->createFaultWaveTask(101, "Rectify");
        else if (funcCode == 102)
            block = m_kv31.builder->createHistoryRecordTask(2);
        else
            block = m_kv31.builder->createScodeRecordTask(2);
        queue(block, false);
        queue(m_kv31.builder->createLiveDataTask());
        queue(m_znd.builder->createLiveDataTask());

        QTRY_COMPARE_WITH_TIMEOUT(progress.count(), 1, 4 * replyTimeout + 3000);
        QCOMPARE(progress.at(0).at(0).toString(), m_kv31.name);
        DeviceProfile profile;
        QVERIFY(AppContext::instance().getDeviceProfile(m_kv31.name, profile));
        if (funcCode == 105) {
            QCOMPARE(profile.rectifyWave.transferState, TransferFailed);
            QCOMPARE(progress.at(0).at(2).toInt(), 48);
        } else if (funcCode == 102) {
            QCOMPARE(profile.historyDownload.transferState, TransferFailed);
        } else {
            QCOMPARE(profile.scodeDownload.transferState, TransferFailed);
        }

        // After the quiet wait, the device's other requests and the other
        // device go on.
        const QList<double> blockWrites = writesOf(m_kv31.name, funcCode);
        QCOMPARE(blockWrites.size(), 4);
        const int spread = int(blockWrites.last() - blockWrites.first());
        QTRY_COMPARE_WITH_TIMEOUT(m_link->replies.size(), 2,
                                  spread + ModbusASCIIOrRTUConn::kOwedAnswerReplyTimes * replyTimeout + 3000);
        QCOMPARE(m_link->replies.at(0).deviceName, m_kv31.name);
        QCOMPARE(m_link->replies.at(1).deviceName, m_znd.name);
        const auto blocks = requestsOf(1, funcCode);
        QCOMPARE(blocks.size(), 4);
        checkSpacing(blockWrites, replyTimeout);
        // Written after the last block's time-out and the quiet wait (a few
        // ms of slack for the port's report of the write).
        const double quietEnd = blockWrites.last() + replyTimeout + spread
            + ModbusASCIIOrRTUConn::kOwedAnswerReplyTimes * replyTimeout;
        const QList<double> next = writesOf(m_kv31.name, 3);
        QCOMPARE(next.size(), 1);
        QVERIFY2(next.first() >= quietEnd - 20,
                 qPrintable(QStringLiteral("written %1 ms after the last block, the quiet wait ends %2 ms after it")
                                .arg(next.first() - blockWrites.last())
                                .arg(quietEnd - blockWrites.last())));
        QCOMPARE(lostSpy.count(), 0);
        QVERIFY(m_prompts->prompts().isEmpty());
        QCOMPARE(m_link->failureCount(m_kv31.name), 0);
    }

    // Answers that carry nothing to decode are no answer: an unreadable
    // frame, an exception reply or a wrong byte count counts a failure at
    // once (a block request is written again at once).
    void unusableAnswers_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("block");
        QTest::addColumn<int>("handed");
        QTest::addColumn<int>("failures");
        QTest::addColumn<int>("writes");
        QTest::newRow("bad CRC") << "badcrc*1" << false << 0 << 1 << 1;
        QTest::newRow("half a frame") << "cut*1" << false << 0 << 1 << 1;
        QTest::newRow("wrong byte count") << "truncated*1" << false << 0 << 1 << 1;
        QTest::newRow("exception") << "exception*1" << false << 0 << 1 << 1;
        QTest::newRow("block, bad LRC") << "badlrc*1" << true << 1 << 0 << 2;
        QTest::newRow("block, exception") << "exception:2*1" << true << 1 << 0 << 2;
    }
    void unusableAnswers()
    {
        QFETCH(QString, fault);
        QFETCH(bool, block);
        QFETCH(int, handed);
        QFETCH(int, failures);
        QFETCH(int, writes);
        QCOMPARE(m_sim->command("slave 1 fault " + fault), QStringLiteral("ok"));
        LogCapture log;
        queue(block ? m_kv31.builder->createFaultWaveTask(1, "Rectify") : m_kv31.builder->createLiveDataTask());
        QTRY_VERIFY_WITH_TIMEOUT(idle() && requests().size() == writes, ModbusASCIIOrRTUConn::kReplyTimeout + kWaitSlackMs);
        // The answer ended the wait, and not the reply timer: the link took
        // it as no answer (however long a busy machine took to bring it).
        QVERIFY2(log.containsPart("taken as no answer"), qPrintable(LogCapture::messages().join('\n')));
        QCOMPARE(m_link->replies.size(), handed);
        for (const auto& reply : m_link->replies)
            QCOMPARE(reply.resultCode, int(ModbusProtocal::ResultOk));
        QCOMPARE(m_link->failureCount(m_kv31.name), failures);
    }

    // Slave 2 answers a request to slave 1: ignored, the request times out.
    void otherSlaveAnswerIgnored()
    {
        QCOMPARE(m_sim->command("slave 1 fault wrongaddr:2"), QStringLiteral("ok"));
        queue(m_kv31.builder->createLiveDataTask());
        QTRY_VERIFY_WITH_TIMEOUT(m_link->linkState() == ModbusASCIIOrRTUConn::Waiting, kWaitSlackMs);
        QTRY_COMPARE_WITH_TIMEOUT(m_link->failureCount(m_kv31.name), 1, ModbusASCIIOrRTUConn::kReplyTimeout + kWaitSlackMs);
        // The wait ran out, counted from the request on the line (a busy
        // machine only makes the count seen later).
        const double failedAt = m_clock.nsecsElapsed() / 1e6;
        const QList<double> written = writesOf(m_kv31.name);
        QCOMPARE(written.size(), 1);
        QVERIFY2(failedAt - written.first() > 1200, qPrintable(QString::number(failedAt - written.first())));
        QVERIFY(m_link->replies.isEmpty());
        bool answered = false;
        for (const auto& line : m_sim->log().mid(m_logStart))
            answered = answered || (line.direction == "TX" && line.frame.startsWith("0203"));
        QVERIFY(answered);

        QCOMPARE(m_sim->command("fault none"), QStringLiteral("ok"));
        queue(m_kv31.builder->createLiveDataTask());
        QTRY_COMPARE_WITH_TIMEOUT(m_link->replies.size(), 1, 3000);
        QCOMPARE(m_link->failureCount(m_kv31.name), 0);
    }

    // A reply after the time-out finds the link idle: it is dropped and
    // counts nothing.
    void lateReplyDropped()
    {
        QCOMPARE(m_sim->command("slave 1 fault late:1800*1"), QStringLiteral("ok"));
        queue(m_kv31.builder->createLiveDataTask());
        QTRY_COMPARE_WITH_TIMEOUT(m_link->failureCount(m_kv31.name), 1, 3000);
        QTest::qWait(600);
        QVERIFY(m_link->replies.isEmpty());
        QCOMPARE(m_link->failureCount(m_kv31.name), 1);
        queue(m_kv31.builder->createMainStatusTask());
        QTRY_COMPARE_WITH_TIMEOUT(m_link->replies.size(), 1, 3000);
        QCOMPARE(m_link->replies.at(0).funcCode, quint8(4));
        QCOMPARE(m_link->failureCount(m_kv31.name), 0);
    }

    // Bytes that arrive while no reply is awaited, complete frames included,
    // reach no decoder and are not glued to the next reply.
    void strayBytesBetweenRequests()
    {
        QByteArray fake("\x01\x03\x02\x12\x34", 5);
        const quint16 crc = ModbusProtocalParser::crc16(fake);
        fake.append(char(crc & 0xFF)).append(char(crc >> 8));
        QCOMPARE(m_sim->command("slave 1 fault stray"), QStringLiteral("ok"));
        for (int round = 0; round < 3; ++round) {
            queue(m_kv31.builder->createLiveDataTask());
            QTRY_COMPARE_WITH_TIMEOUT(m_link->replies.size(), 2 * round + 1, 3000);
            QTest::qWait(450); // the simulator's stray bytes come 300 ms after its reply
            // A whole frame while idle, and noise just before the next write.
            QVERIFY(m_sim->command("stray " + fake.toHex()).startsWith("ok"));
            QTest::qWait(300);
            QVERIFY(m_sim->command("stray 55AA00FF01").startsWith("ok"));
            queue(m_kv31.builder->createMainStatusTask());
            QTRY_COMPARE_WITH_TIMEOUT(m_link->replies.size(), 2 * round + 2, 3000);
            QTest::qWait(450);
        }
        for (const auto& reply : m_link->replies) {
            QCOMPARE(reply.resultCode, int(ModbusProtocal::ResultOk));
            QCOMPARE(reply.deviceName, m_kv31.name);
        }
        QCOMPARE(registersOf(m_link->replies.last().data), m_sim->registers(1, 81, 40));
        QCOMPARE(m_link->failureCount(m_kv31.name), 0);
    }

    // While a request waits on COM7, a frame on COM8 is dropped.
    void frameFromAnotherPortDropped()
    {
        // The link listens to COM8 once it has a request there.
        queue(m_other.builder->createLiveDataTask());
        QTRY_VERIFY_WITH_TIMEOUT(m_link->linkState() == ModbusASCIIOrRTUConn::Waiting, kWaitSlackMs);
        m_link->removeDeviceTasks(m_other.name);
        QCOMPARE(m_sim->command("slave 1 fault late:800"), QStringLiteral("ok"));
        queue(m_kv31.builder->createLiveDataTask());
        QTRY_VERIFY_WITH_TIMEOUT(m_link->linkState() == ModbusASCIIOrRTUConn::Waiting, kWaitSlackMs);
        // Slave 1's reply to 3/1/80 as far as its framing goes, from the other line.
        QByteArray fake("\x01\x03\xA0", 3);
        fake.append(QByteArray(160, '\x11'));
        const quint16 crc = ModbusProtocalParser::crc16(fake);
        fake.append(char(crc & 0xFF)).append(char(crc >> 8));
        m_com8Peer.write(fake);
        QVERIFY(m_com8Peer.waitForBytesWritten(1000));
        QTRY_COMPARE_WITH_TIMEOUT(m_link->replies.size(), 1, 3000);
        QCOMPARE(registersOf(m_link->replies.at(0).data), m_sim->registers(1, 1, 80));
        QTest::qWait(300);
        QCOMPARE(m_link->replies.size(), 1);
        QVERIFY(com8()->receiveBuffer().isEmpty());
    }

    // Each port is a line of its own: while COM7 waits for a silent slave
    // (and then keeps quiet after a block given up), a request for COM8 is
    // written at once and its answer taken there; COM7 goes on waiting.
    void linesWaitApart()
    {
        m_link->setTimings(ModbusASCIIOrRTUConn::kSendInterval, 300);
        QCOMPARE(m_sim->command("slave 1 fault silent"), QStringLiteral("ok"));
        queue(m_kv31.builder->createHistoryRecordTask(2), false);
        QTRY_VERIFY_WITH_TIMEOUT(m_link->linkState(com7()) == ModbusASCIIOrRTUConn::Waiting, kWaitSlackMs);
        m_com8Peer.readAll();
        for (int turn = 0; turn < 2; ++turn) {
            queue(m_other.builder->createLiveDataTask());
            QTRY_COMPARE_WITH_TIMEOUT(m_com8Peer.bytesAvailable(), qint64(8), 1000); // 3/1/80 in RTU
            m_com8Peer.readAll();
            QVERIFY(m_link->linkState(com7()) != ModbusASCIIOrRTUConn::Idle);
            QCOMPARE(m_link->linkState(com8()), ModbusASCIIOrRTUConn::Waiting);
            QByteArray reply("\x01\x03\xA0", 3);
            reply.append(QByteArray(160, char(0x20 + turn)));
            const quint16 crc = ModbusProtocalParser::crc16(reply);
            reply.append(char(crc & 0xFF)).append(char(crc >> 8));
            m_com8Peer.write(reply);
            QVERIFY(m_com8Peer.waitForBytesWritten(1000));
            QTRY_COMPARE_WITH_TIMEOUT(m_link->replies.size(), turn + 1, 3000);
            QCOMPARE(m_link->replies.last().deviceName, m_other.name);
            QCOMPARE(m_link->linkState(com8()), ModbusASCIIOrRTUConn::Idle);
            // The second turn comes while COM7 keeps quiet for late answers
            // to the block it gave up after four writes.
            if (turn == 0)
                QTRY_VERIFY_WITH_TIMEOUT(m_link->linkState(com7()) == ModbusASCIIOrRTUConn::Abandoned,
                                         4 * 300 + kWaitSlackMs);
        }
        QCOMPARE(requestsOf(1, 102).size(), 4);
        QVERIFY(m_prompts->prompts().isEmpty());
    }

    // Closing a port drops its own queued requests only, and ends the wait
    // of a request in flight on it; removing a device's requests leaves
    // another device's request in flight alone.
    void closeAndRemoveTouchOnlyTheirOwn()
    {
        queue(m_other.builder->createLiveDataTask()); // in flight on COM8; nobody answers there
        QTRY_VERIFY_WITH_TIMEOUT(m_link->linkState() == ModbusASCIIOrRTUConn::Waiting, kWaitSlackMs);
        QCOMPARE(m_link->currentTask().deviceName, m_other.name);
        queue(m_kv31.builder->createLiveDataTask());
        queue(m_kv31.builder->createMainStatusTask(), false);
        queue(m_other.builder->createMainStatusTask());

        m_link->removeDeviceTasks(m_kv31.name);
        m_link->stopReplyTimer();
        QCOMPARE(m_link->linkState(), ModbusASCIIOrRTUConn::Waiting);
        QCOMPARE(m_link->periodicTaskCount(), 1);
        QCOMPARE(m_link->realTimeTaskCount(), 0);

        queue(m_kv31.builder->createLiveDataTask());
        m_registry.closePort("COM7");
        QCOMPARE(m_link->linkState(), ModbusASCIIOrRTUConn::Waiting);
        QCOMPARE(m_link->periodicTaskCount(), 1);
        QCOMPARE(m_link->currentTask().deviceName, m_other.name);

        m_registry.closePort("COM8");
        QCOMPARE(m_link->linkState(), ModbusASCIIOrRTUConn::Idle);
        QCOMPARE(m_link->periodicTaskCount(), 0);
        QVERIFY(m_prompts->prompts().isEmpty());
        QVERIFY(m_link->lost.isEmpty());
        QCOMPARE(m_link->failureCount(m_other.name), -1);
    }

    // A device that stops being the polled one loses its polls, queued or
    // in flight, but keeps the requests of its downloads (102, 105, 106,
    // 108), queued or in flight; removing its requests drops those too. A
    // request dropped while on the line keeps the line quiet.
    void pollsDroppedDownloadsKept()
    {
        QCOMPARE(m_sim->command("slave 1 fault silent"), QStringLiteral("ok"));
        queue(m_kv31.builder->createFaultWaveTask(101, "Rectify"), false);
        QTRY_VERIFY_WITH_TIMEOUT(m_link->linkState() == ModbusASCIIOrRTUConn::Waiting, kWaitSlackMs);
        queue(m_kv31.builder->createLiveDataTask());
        queue(m_kv31.builder->createMainStatusTask(), false);
        queue(m_kv31.builder->createHistoryRecordTask(2), false);
        queue(m_kv31.builder->createScodeRecordTask(3), false);
        queue(m_kv31.builder->createFaultDebugTask(1101), false);
        queue(m_other.builder->createLiveDataTask());

        m_link->removeDevicePolls(m_kv31.name);
        m_link->stopReplyTimer();
        QCOMPARE(m_link->linkState(), ModbusASCIIOrRTUConn::Waiting);
        QCOMPARE(int(m_link->currentTask().funcCode), 105);
        QCOMPARE(m_link->periodicTaskCount(), 1); // the other device's poll
        QCOMPARE(m_link->realTimeTaskCount(), 3);

        m_link->removeDeviceTasks(m_kv31.name);
        QCOMPARE(m_link->linkState(), ModbusASCIIOrRTUConn::Abandoned);
        QCOMPARE(m_link->realTimeTaskCount(), 0);
        QCOMPARE(m_link->periodicTaskCount(), 1);

        // A poll in flight goes.
        m_link->removeDeviceTasks(m_other.name);
        queue(m_kv31.builder->createLiveDataTask());
        QTRY_VERIFY_WITH_TIMEOUT(m_link->linkState() == ModbusASCIIOrRTUConn::Waiting,
                                 ModbusASCIIOrRTUConn::kReplyTimeout + kWaitSlackMs);
        QCOMPARE(int(m_link->currentTask().funcCode), 3); // the live-data poll
        m_link->removeDevicePolls(m_kv31.name);
        QCOMPARE(m_link->linkState(), ModbusASCIIOrRTUConn::Abandoned);
        QVERIFY(m_link->lost.isEmpty());
        QVERIFY(m_prompts->prompts().isEmpty());
    }

    // The port announcing an empty buffer: the decoder gets the empty
    // record (it repeats a pending history request) and the wait ends;
    // nothing is counted.
    void emptyFrameReachesDecoder()
    {
        QCOMPARE(m_sim->command("slave 1 fault silent"), QStringLiteral("ok"));
        queue(m_kv31.builder->createHistoryRecordTask(3));
        QTRY_VERIFY_WITH_TIMEOUT(m_link->linkState() == ModbusASCIIOrRTUConn::Waiting, kWaitSlackMs);
        emit com7()->sigSerialPortReadFinished();
        QCOMPARE(m_link->linkState(), ModbusASCIIOrRTUConn::Idle);
        QCOMPARE(m_link->replies.size(), 1);
        QCOMPARE(m_link->replies.at(0).funcCode, quint8(0));
        QCOMPARE(m_link->replies.at(0).resultCode, int(ModbusProtocal::ResultOk));
        QCOMPARE(m_link->replies.at(0).deviceName, m_kv31.name);
        QCOMPARE(m_link->replies.at(0).startReg, quint16(3));
        QCOMPARE(m_link->failureCount(m_kv31.name), -1);
    }

    void requestWithoutPortDropped()
    {
        ModbTaskStruct orphan = *m_kv31.builder->createLiveDataTask();
        orphan.serialPort = nullptr;
        m_link->addTask(orphan, false);
        queue(m_kv31.builder->createMainStatusTask());
        QTRY_COMPARE_WITH_TIMEOUT(m_link->replies.size(), 1, 3000);
        QCOMPARE(m_link->replies.at(0).funcCode, quint8(4));
        QCOMPARE(requests().size(), 1);
    }

    // Port errors other than write and resource errors abandon the request
    // in flight on that port (the port stays open, so the line stays quiet
    // for its reply) and mark the selected device's item; harmless ones
    // change nothing.
    void otherPortErrors_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("harmful");
        QTest::newRow("parity") << int(QSerialPort::ParityError) << true;
        QTest::newRow("framing") << int(QSerialPort::FramingError) << true;
        QTest::newRow("time-out") << int(QSerialPort::TimeoutError) << false;
        QTest::newRow("pin control") << int(QSerialPort::UnsupportedOperationError) << false;
        QTest::newRow("none") << int(QSerialPort::NoError) << false;
    }
    void otherPortErrors()
    {
        QFETCH(int, error);
        QFETCH(bool, harmful);
        m_kv31.item->setData(205, QStringLiteral("CONN"));
        AppContext::instance().setCurrentItem(m_kv31.item.get());
        currentDevicePolling = true;
        QCOMPARE(m_sim->command("slave 1 fault silent"), QStringLiteral("ok"));
        queue(m_kv31.builder->createLiveDataTask());
        QTRY_VERIFY_WITH_TIMEOUT(m_link->linkState() == ModbusASCIIOrRTUConn::Waiting, kWaitSlackMs);

        emit com7()->errorOccurred(QSerialPort::SerialPortError(error));
        QCOMPARE(m_link->linkState(), harmful ? ModbusASCIIOrRTUConn::Abandoned : ModbusASCIIOrRTUConn::Waiting);
        QCOMPARE(m_kv31.item->data(205).toString(), QString(harmful ? "UNCONN" : "CONN"));
        QCOMPARE(currentDevicePolling, !harmful);
        QVERIFY(com7()->isOpen());
        QVERIFY(m_prompts->prompts().isEmpty());
        QCOMPARE(m_link->failureCount(m_kv31.name), -1);
    }

    // The simulator hangs its line up: every device on it is lost (a device
    // still "CREATE" keeps its state), the port closes, one box; the port
    // can be connected again.
    void hangUpTakesThePortDown_data()
    {
        QTest::addColumn<bool>("polling");
        QTest::newRow("while polling") << true;
        QTest::newRow("between polls") << false;
    }
    void hangUpTakesThePortDown()
    {
        QFETCH(bool, polling);
        AppContext::instance().setCurrentItem(m_kv31.item.get());
        m_kv31.item->setData(205, QStringLiteral("CONN"));
        currentDevicePolling = true;
        QSignalSpy lostSpy(m_link.get(), &IModbusConnMode::sigSurveyDeviceTimeout);
        QSignalSpy stopSpy(m_link.get(), &IModbusConnMode::sigStopDevicePollTaskByName);
        QTimer poll; // a poll scheduler of both devices
        connect(&poll, &QTimer::timeout, this, [this] {
            if (m_link->periodicTaskCount() < 4) {
                queue(m_kv31.builder->createLiveDataTask());
                queue(m_znd.builder->createLiveDataTask());
            }
        });
        // The device list stops the schedulers of the devices of a failed port.
        connect(m_link.get(), &IModbusConnMode::sigStopDevicePollTaskByName, &poll, &QTimer::stop);
        poll.start(200);
        QTRY_VERIFY_WITH_TIMEOUT(m_link->replies.size() >= 2, 3000);
        if (!polling) {
            poll.stop();
            QTRY_VERIFY_WITH_TIMEOUT(idle(), 3000);
        }

        QVERIFY(m_sim->command("hangup").startsWith("ok"));
        QTRY_VERIFY_WITH_TIMEOUT(!com7()->isOpen(), 5000);
        QTest::qWait(500);
        QVERIFY(!poll.isActive());
        if (!polling)
            QCOMPARE(requests().size(), m_link->replies.size()); // nothing was written to find it out

        const QStringList onCom7{m_kv31.name, m_fresh.name, m_znd.name}; // device-map key order
        QStringList lost, stopped;
        for (const auto& args : lostSpy)
            lost << args.at(0).toString();
        for (const auto& args : stopSpy)
            stopped << args.at(0).toString();
        QCOMPARE(lost, onCom7);
        QCOMPARE(stopped, onCom7);
        QCOMPARE(m_kv31.item->data(205).toString(), QStringLiteral("UNCONN"));
        QCOMPARE(m_znd.item->data(205).toString(), QStringLiteral("UNCONN"));
        QCOMPARE(m_fresh.item->data(205).toString(), QStringLiteral("CREATE"));
        QCOMPARE(m_other.item->data(205).toString(), QStringLiteral("CONN"));
        QCOMPARE(m_kv31.item->data(218).toBool(), false);
        QCOMPARE(m_znd.item->data(218).toBool(), false);
        QCOMPARE(m_fresh.item->data(218).toBool(), true);
        QCOMPARE(m_link->lost, (QStringList{m_kv31.name, m_znd.name}));
        QCOMPARE(m_prompts->texts(), QStringList{kDisconnected});
        QCOMPARE(com7()->property("SerialConnStatus").toBool(), false);
        QVERIFY(!currentDevicePolling);
        QCOMPARE(m_link->periodicTaskCount(), 0);
        QCOMPARE(m_link->linkState(), ModbusASCIIOrRTUConn::Idle);
        // A request for the port taken down, queued late (a poll tick that
        // came before its scheduler was stopped), is dropped: nothing is
        // written to or awaited on the closed port, nobody is declared lost.
        queue(m_znd.builder->createLiveDataTask());
        QCOMPARE(m_link->periodicTaskCount(), 0);
        QTest::qWait(ModbusASCIIOrRTUConn::kReplyTimeout + 200);
        QCOMPARE(m_link->linkState(), ModbusASCIIOrRTUConn::Idle);
        QCOMPARE(lostSpy.count(), onCom7.size());
        QCOMPARE(m_prompts->texts(), QStringList{kDisconnected});

        // The line serves again and the port connects again.
        QVERIFY(m_sim->command("reopen").startsWith("ok"));
        const int before = m_link->replies.size();
        QVERIFY(m_registry.openPort(m_kv31.item.get()));
        queue(m_kv31.builder->createLiveDataTask());
        QTRY_COMPARE_WITH_TIMEOUT(m_link->replies.size(), before + 1, 3000);
        QCOMPARE(m_link->replies.last().deviceName, m_kv31.name);
        QCOMPARE(m_link->replies.last().resultCode, int(ModbusProtocal::ResultOk));
        QCOMPARE(m_prompts->prompts().size(), 1);
    }
};

QTEST_MAIN(TestModbusASCIIOrRTUConn)
#include "tst_modbusasciiortuconn.moc"
