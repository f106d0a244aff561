// What the serial link tells while the user leaves its box open: a box runs
// an event loop of its own, in which the link must go on. The main window
// with its device list and debug-command page, a "ZND(60-1200kVA)" at
// slave 1, a "KV31(10-20kVA)" at 2 and a "ZNX/ZEX(10-600kVA)" at 3 on one
// half-duplex line of the UPS simulator (a request that meets a reply on
// its way garbles both), and a "KV11(1-3kVA)" on a second line. For each
// way the link tells of a failure (a download failed, a device lost, a port
// error, a port taken down), and for the verdict of a register write that
// the device's echo brings, the box that follows is held open for seconds
// by an event loop of its own, as a real modal box is: meanwhile the other
// devices' requests keep reaching their line (and, after the echo, their
// answers the link), and at no time is a request written while the one
// before still awaits its reply.

#include "app/appcontext.h"
#include "app/mainexe.h"
#include "app/lockmap.h"
#include "app/serialportaccessmanager.h"
#include "faultwave/faultremotecontrolwgt.h"
#include "faultwave/faultwavedebugingwgt.h"
#include "link/extendserialport.h"
#include "link/modbusasciiortuconn.h"

#include "configsupport.h"
#include "devicemgrsupport.h"
#include "heldmodalsupport.h"
#include "mainexesupport.h"
#include "testsupport.h"
#include "upssimulator.h"

#include <QJsonObject>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QString kZnd = "ZND(60-1200kVA)_07001";
const QString kKv31 = "KV31(10-20kVA)_07002";
const QString kZnx = "ZNX/ZEX(10-600kVA)_07003";
const QString kKv11 = "KV11(1-3kVA)_08001"; // alone on the second line
// Longer than the link's least interval between two writes: a request
// written right after another, into its reply, collides with it.
constexpr int kReplyDelayMs = 60;
constexpr int kHoldMs = 5000;
// The second line's device is polled by the device list's background
// rounds only, every 4 s: its box is held long enough for two of them.
constexpr int kLongHoldMs = 9000;
// A block given up keeps its line quiet for late answers to its four
// writes (their spread of 4.5 s and twice the reply time of 1.5 s): its box
// is held long enough for the line to go on after that.
constexpr int kQuietHoldMs = 13000;



} // namespace

// One way the link tells of a failure, and what follows it.
struct Announcement {
    enum Trigger { DebugData, RectifierWave, Nothing, ParityError, HangUp, RegisterWrite };
    Trigger trigger = Nothing;
    QString fault;      // the simulator's control line that sets it up ("" for none)
    QString failing;    // the device the failure is about
    QString box;        // the text of the box held open
    int holdMs = kHoldMs;
    bool lateReply = false; // the device answers after the reply time
    bool allAnswered = false; // no request goes unanswered while the box is open
};
Q_DECLARE_METATYPE(Announcement)

class TestHeldBoxesSim : public MainWindowFixture
{
    Q_OBJECT
    std::unique_ptr<UpsSimulator> m_ups;    // COM7: three devices
    std::unique_ptr<UpsSimulator> m_other;  // COM8: one device

    FaultRemoteControlWgt* commandPage() const { return m_window->overview()->faultWavePage()->commandPage(); }
    void openCommandPage(const QString& key)
    {
        QJsonObject device;
        device.insert("DeviceName", key);
        commandPage()->setDeviceJson(device);
    }

    // The requests of the log from `mark` on that came from fromMs to toMs
    // (Unix time in milliseconds), other than those to `skipSlave`.
    static int requestsWithin(const UpsSimulator& ups, int mark, qint64 fromMs, qint64 toMs, int skipSlave)
    {
        int count = 0;
        for (const auto& line : ups.requests(mark)) {
            const double ms = line.time * 1000.0;
            if (ms >= fromMs && ms <= toMs && line.field("slave") != skipSlave)
                ++count;
        }
        return count;
    }
    // The link awaits (or is about to write) a request of the device, or
    // of any device on the port name given.
    static bool linkBusyWith(const QString& device, const QString& comPort)
    {
        for (const ModbusASCIIOrRTUConn::LineView& line : serialLink()->lines()) {
            if (line.state != ModbusASCIIOrRTUConn::Taken && line.state != ModbusASCIIOrRTUConn::Waiting)
                continue;
            if (comPort.isEmpty() ? line.task.deviceName == device : line.port->comPortName() == comPort)
                return true;
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(startProgramFiles(m_dir.path()));
        for (const char* folder : {"ups", "other"})
            QDir(m_dir.path()).mkpath(folder);
        m_ups = std::make_unique<UpsSimulator>(m_dir.filePath("ups"));
        QVERIFY(m_ups->start({"--frozen", "--half-duplex", "--reply-delay-ms", QString::number(kReplyDelayMs),
                              "--slave", "addr=1,model=ZND(60-1200kVA)", "--slave", "addr=2,model=KV31(10-20kVA)",
                              "--slave", "addr=3,model=ZNX/ZEX(10-600kVA)"}));
        m_other = std::make_unique<UpsSimulator>(m_dir.filePath("other"));
        QVERIFY(m_other->start({"--frozen", "--half-duplex", "--reply-delay-ms", QString::number(kReplyDelayMs),
                                "--slave", "addr=1,model=KV11(1-3kVA)"}));
        QVERIFY(ComPortMap::mapPort(7, m_ups->linkPath()));
        QVERIFY(ComPortMap::mapPort(8, m_other->linkPath()));
        QVERIFY(startWindow());
        QVERIFY(commandPage());
        const QStringList keys{kZnd, kKv31, kZnx, kKv11};
        QCOMPARE(createAndConnectSerialDevices(*manager(), keys), keys.size());
        manager()->selectDevice(row(kZnd));
        QCOMPARE(AppContext::instance().currentDeviceName(), kZnd);
        // Every device has answered before the first failure is staged.
        QVERIFY(waitInEventLoop(
            [&keys] {
                for (const QString& key : keys) {
                    if (serialLink()->failureCount(key) != 0)
                        return false;
                }
                return true;
            },
            2 * 4000 + kWaitSlackMs));
        m_prompts.reset(); // each test holds its own boxes
    }
    void cleanupTestCase()
    {
        endWindow();
        AppContext::instance().serialPortMgr()->closePort("COM7");
        AppContext::instance().serialPortMgr()->closePort("COM8");
    }

    // In the order they run: the later ones leave the line's devices
    // unusable for the ones before.
    void boxHeldOpen_data()
    {
        QTest::addColumn<Announcement>("announcement");
        const QString failed = "通信失败";
        // The verdict of a write comes with the device's echo, read by the
        // port: its box must not stop the port reading the answers after.
        QTest::newRow("register write echoed")
            << Announcement{Announcement::RegisterWrite, QString(), kZnd, "设置成功", kHoldMs, false, true};
        QTest::newRow("debug data unanswered")
            << Announcement{Announcement::DebugData, "slave 1 fault silent@108", kZnd, failed};
        QTest::newRow("debug data answered late")
            << Announcement{Announcement::DebugData, "slave 1 fault late:2500@108", kZnd, failed, kHoldMs, true};
        QTest::newRow("fault-wave block given up")
            << Announcement{Announcement::RectifierWave, "slave 1 fault silent@105#1201", kZnd, failed, kQuietHoldMs};
        QTest::newRow("device lost")
            << Announcement{Announcement::Nothing, "slave 3 fault silent", kZnx, kZnx + " " + failed};
        QTest::newRow("parity error during a download")
            << Announcement{Announcement::ParityError, QString(), kZnd, failed};
        QTest::newRow("port taken down")
            << Announcement{Announcement::HangUp, QString(), kZnd, "设备断开连接", kLongHoldMs};
    }
    void boxHeldOpen()
    {
        QFETCH(Announcement, announcement);
        const bool lineGone = announcement.trigger == Announcement::HangUp;
        const int upsMark = m_ups->log().size();
        const int otherMark = m_other->log().size();
        if (!announcement.fault.isEmpty())
            QVERIFY(m_ups->command(announcement.fault).startsWith("ok"));

        HeldPromptBoxes boxes(announcement.holdMs, announcement.box);
        // Whether the link still awaited the failing device's request (or
        // any of the line taken down) as the box opened.
        bool busyAtOpen = false;
        boxes.setOnOpen([&] { busyAtOpen = linkBusyWith(announcement.failing, lineGone ? "COM7" : QString()); });

        LogCapture log;
        openCommandPage(kZnd);
        switch (announcement.trigger) {
        case Announcement::RegisterWrite:
            QVERIFY(setUpsLockState(kZnd, "1"));
            commandPage()->registerValueEdit()->setText("12");
            commandPage()->setButton()->click();
            break;
        case Announcement::DebugData:
            commandPage()->debugButton()->click();
            break;
        case Announcement::RectifierWave:
            commandPage()->rectifyButton()->click();
            break;
        case Announcement::ParityError:
            commandPage()->rectifyButton()->click();
            // A block on the line: the port reports a parity error, which a
            // pseudo-terminal cannot make.
            QVERIFY(actInEventLoopWhen(
                [] {
                    const ExtendSerialPort* com7 = AppContext::instance().serialPortMgr()->portByName("COM7");
                    return serialLink()->linkState(com7) == ModbusASCIIOrRTUConn::Waiting
                        && serialLink()->currentTask(com7).funcCode == 105;
                },
                [] {
                    emit AppContext::instance().serialPortMgr()->portByName("COM7")->errorOccurred(
                        QSerialPort::ParityError);
                },
                kWaitSlackMs));
            break;
        case Announcement::HangUp:
            QVERIFY(m_ups->command("hangup").startsWith("ok"));
            break;
        case Announcement::Nothing:
            break;
        }

        // The box came, was held and closed.
        const bool shown = waitInEventLoop(
            [&] { return !boxes.windows().isEmpty() && boxes.windows().first().closedMs > 0; },
            60000 + kWaitSlackMs);
        if (!lineGone)
            QVERIFY(m_ups->command("fault none").startsWith("ok"));
        QVERIFY2(shown, qPrintable(boxes.texts().join('|')));
        const HeldWindow held = boxes.windows().first();
        // After the box, the line goes on as ever.
        QTest::qWait(2000);
        commandPage()->CancelBtnClicked();

        // The line went on while the box was open: requests of every kind,
        // the other devices' among them (the polled device's set fills most
        // of the line; the others come in the device list's rounds).
        const UpsSimulator& line = lineGone ? *m_other : *m_ups;
        const int mark = lineGone ? otherMark : upsMark;
        const int all = requestsWithin(line, mark, held.openedMs, held.closedMs, -1);
        const int others = requestsWithin(line, mark, held.openedMs, held.closedMs,
                                          lineGone ? -1 : slaveOf(announcement.failing));
        const QString counts = QStringLiteral("%1 requests, %2 of other devices, in %3 ms of the box")
                                   .arg(all)
                                   .arg(others)
                                   .arg(held.closedMs - held.openedMs);
        qInfo().noquote() << counts;
        QVERIFY2(all >= (lineGone ? 1 : 5) && others >= 1, qPrintable(counts));
        QCOMPARE(boxes.texts().count(announcement.box), 1);
        QVERIFY2(!busyAtOpen, "the box opened while the link still awaited the failing request");
        if (announcement.allAnswered) {
            QStringList unanswered;
            for (const QString& message : LogCapture::messages()) {
                if (message.contains("unanswered"))
                    unanswered << message;
            }
            QVERIFY2(unanswered.isEmpty(), qPrintable(unanswered.join('\n')));
        }
        // No request written while the one before awaited its reply.
        // (Arrival times in the simulator's log jitter a little around the
        // reply time; a request written into a reply comes far earlier.)
        const double replyTimeS = ModbusASCIIOrRTUConn::kReplyTimeout / 1000.0 - 0.2;
        for (const UpsSimulator* ups : {m_ups.get(), m_other.get()}) {
            const QStringList early = ups->requestsOverReply(ups == m_ups.get() ? upsMark : otherMark, replyTimeS);
            QVERIFY2(early.isEmpty(), qPrintable("requests while a reply was due:\n" + early.join('\n')));
        }
        // A late reply meets the link's next request on a half-duplex line;
        // any other collision is the link's.
        if (!announcement.lateReply) {
            for (const auto& line : m_ups->log().mid(upsMark))
                QVERIFY2(!line.text.contains("collision"), qPrintable(line.text));
        }
    }
};

QTEST_MAIN(TestHeldBoxesSim)
#include "tst_heldboxes_sim.moc"
