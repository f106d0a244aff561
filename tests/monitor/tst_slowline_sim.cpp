// Slow serial lines through the main window: three devices on one UPS
// simulator line, a "ZND(60-1200kVA)" at slave 1, a "KV31(10-20kVA)" at 2
// and a "ZNX/ZEX(10-600kVA)" at 3, created and connected through the device
// list at 1200 or 2400 baud. The simulator holds each reply back by the time
// its request and reply take on a real line at that speed (--wire-baud), and
// its line is half-duplex: a request that comes while a reply is on its way
// garbles both. Its slaves answer only while the program's port runs at the
// devices' speed.
//
// At these speeds a poll of 120 registers or a fault-wave block takes longer
// on the wire than the link's least reply time of 1500 ms; the link must
// wait for the reply at the request's own speed (link/serialwiretime.h):
// - 1200 baud, about 30 s of ordinary polling (the selected KV31 by its poll
//   timer, the others by the device list's background rounds): no request
//   taken as no answer, nothing written over a reply, no collision, no
//   device lost, and every device answered;
// - 2400 baud, the ZND's rectifier wave asked for on the debug-command page:
//   block after block comes, none written twice; the page stops it.
//
// A request taken as no answer: the link logged a reply time run out
// ("unanswered within"), a reply "taken as no answer", a block re-sent
// ("into resend proceedings"), a download or a device given up.

#include "app/appcontext.h"
#include "app/mainexe.h"
#include "app/messagebus.h"
#include "app/serialportaccessmanager.h"
#include "decode/downloadflags.h"
#include "faultwave/faultremotecontrolwgt.h"
#include "faultwave/faultwavedebugingwgt.h"
#include "link/modbusasciiortuconn.h"
#include "link/serialwiretime.h"

#include "configsupport.h"
#include "devicemgrsupport.h"
#include "mainexesupport.h"
#include "testsupport.h"
#include "upssimulator.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>

using ModbusProtocal::ModbTaskStruct;

namespace {

constexpr int kPollWindowMs = 30000;  // ordinary polling watched at 1200 baud, at least
constexpr int kWindowSlackMs = 20000; // and for a device still waiting for its turn, at most
constexpr int kLeastBlocks = 5;      // fault-wave blocks that must come at 2400 baud
constexpr int kBlocksWaitMs = 45000; // for them: about 2.1 s each on the wire
constexpr int kWaveBlocks = 48;      // of the ZND's rectifier wave


// The keys of the three devices on line COM<com>: "<model>_<com><slave>".
QStringList keysOn(int com)
{
    const QString line = QStringLiteral("%1").arg(com, 2, 10, QLatin1Char('0'));
    return {"ZND(60-1200kVA)_" + line + "001", "KV31(10-20kVA)_" + line + "002",
            "ZNX/ZEX(10-600kVA)_" + line + "003"};
}


// The request of a simulator log line as the link built it, at `baud`
// unless the line tells the port's speed.
ModbTaskStruct requestOf(const UpsSimulator::LogLine& line, int baud)
{
    ModbTaskStruct request;
    request.protocolId = line.framing == QLatin1String("ASCII") ? ModbusProtocal::ProtocolAscii
                                                                 : ModbusProtocal::ProtocolRtu;
    request.slaveAddr = quint8(line.field("slave"));
    request.funcCode = quint8(line.field("fc"));
    const bool written = request.funcCode == 6 || request.funcCode == 104;
    request.startReg = quint16(line.field(written ? "reg" : "start"));
    request.regCount = quint16(written ? 1 : line.field("count"));
    request.regValue = quint16(line.field("value"));
    request.byteCount = quint8(2 * request.regCount);
    if (request.funcCode == 16)
        request.data = QByteArray(2 * request.regCount, '\0');
    if (request.funcCode == 109)
        request.moduleIndex = quint8(line.field("module"));
    request.baudRate = line.fields.contains("baud") ? line.field("baud") : baud;
    return request;
}

// Characters of the frame the log line shows (RTU in hexadecimal, ASCII
// without its CR LF).
int loggedChars(const UpsSimulator::LogLine& line)
{
    return line.framing == QLatin1String("ASCII") ? line.frame.size() + 2 : line.frame.size() / 2;
}

// A line of the test's own report, past the log capture (which keeps the
// program's messages, and would find the report's words among them).
void report(const QString& text)
{
    fprintf(stderr, "%s\n", qPrintable(text));
    fflush(stderr);
}

// The program's log lines that tell of a request taken as no answer.
QStringList noAnswerMessages()
{
    static const QStringList parts = {"unanswered within", "taken as no answer", "into resend proceedings",
                                      "unanswered; the download stops",
                                      "stopped answering", "no reply to the dropped request"};
    QStringList found;
    for (const QString& message : LogCapture::messages()) {
        for (const QString& part : parts) {
            if (message.contains(part)) {
                found << message.simplified();
                break;
            }
        }
    }
    return found;
}

} // namespace

class TestSlowLineSim : public MainWindowFixture
{
    Q_OBJECT
    std::unique_ptr<UpsSimulator> m_ups;
    QString m_com;     // the line of the running test
    int m_baud = 0;    // its speed
    QStringList m_keys;

    FaultRemoteControlWgt* commandPage() const { return m_window->overview()->faultWavePage()->commandPage(); }

    // A simulator at `baud` on COM<com>, and the three devices created and
    // connected through the device list at that speed; the device of
    // `selected` (an index into the keys) selected.
    void startLine(int com, int baud, int selected)
    {
        m_com = QStringLiteral("COM%1").arg(com);
        m_baud = baud;
        m_keys = keysOn(com);
        const QString folder = m_dir.filePath(QStringLiteral("ups%1").arg(baud));
        QVERIFY(QDir().mkpath(folder));
        m_ups = std::make_unique<UpsSimulator>(folder);
        const QString speed = QString::number(baud);
        QVERIFY(m_ups->start({"--frozen", "--half-duplex", "--wire-baud", speed,
                              "--slave", "addr=1,model=ZND(60-1200kVA),baud=" + speed,
                              "--slave", "addr=2,model=KV31(10-20kVA),baud=" + speed,
                              "--slave", "addr=3,model=ZNX/ZEX(10-600kVA),baud=" + speed}));
        QVERIFY(ComPortMap::mapPort(com, m_ups->linkPath()));

        for (const QString& key : qAsConst(m_keys)) {
            EXmlParser::DeviceBaseInfo record = serialDevice(key);
            QCOMPARE(record.comPort, m_com);
            record.baudRate = speed;
            create(record);
        }
        for (const QString& key : qAsConst(m_keys)) {
            QVERIFY2(row(key), qPrintable(key));
            QCOMPARE(row(key)->data(DeviceListRole::BaudRate).toString(), speed);
            connectRow(key);
        }
        const QString key = m_keys.at(selected);
        manager()->selectDevice(row(key)); // as a click on its row
        QCOMPARE(AppContext::instance().currentDeviceName(), key);
        for (const QString& other : qAsConst(m_keys))
            QCOMPARE(polled(other), other == key);
        // The line is in use: the link's reply timer has run once at least.
        QVERIFY(waitInEventLoop([] { return serialLink()->linkState() == ModbusASCIIOrRTUConn::Waiting; },
                                kWaitSlackMs));
    }

    // Every device disconnected and deleted once the link has nothing on
    // the line any more; the port closed, the simulator stopped.
    void endLine()
    {
        if (!m_window || m_keys.isEmpty())
            return;
        for (const QString& key : qAsConst(m_keys)) {
            if (row(key))
                act(key, &SurveilanceInfoMgr::slotDisConnSurveyDevice);
        }
        // A request still on the line keeps it until its reply or reply time.
        QVERIFY2(waitInEventLoop([] { return deviceLinksIdle(); }, 10000 + kWaitSlackMs),
                 qPrintable(QStringLiteral("link state %1").arg(int(serialLink()->linkState()))));
        deleteAllRows();
        AppContext::instance().serialPortMgr()->closePort(m_com);
        m_ups->stop();
        m_keys.clear();
    }

    // The reply time the link gives the request of a log line, in seconds.
    double replyTimeS(const UpsSimulator::LogLine& line) const
    {
        if (!line.fields.contains("fc"))
            return ModbusASCIIOrRTUConn::kReplyTimeout / 1000.0;
        return SerialWireTime::replyTimeMs(requestOf(line, m_baud), ModbusASCIIOrRTUConn::kReplyTimeout) / 1000.0;
    }

    // The simulator's events from `mark` on holding `part`.
    QStringList simEvents(int mark, const QString& part) const
    {
        QStringList found;
        for (const auto& line : m_ups->log().mid(mark)) {
            if (line.direction == QLatin1String("EV") && line.text.contains(part))
                found << line.text;
        }
        return found;
    }

    // Replies that went out whole, per slave, from `mark` on: a "TX" line
    // after a request of that slave, without a collision.
    QMap<int, int> wholeReplies(int mark) const
    {
        QMap<int, int> replies;
        int slave = -1;
        for (const auto& line : m_ups->log().mid(mark)) {
            if (line.direction == QLatin1String("RX")) {
                slave = line.field("slave");
            } else if (line.direction == QLatin1String("TX") && slave > 0) {
                if (!line.text.contains("collision"))
                    ++replies[slave];
                slave = -1;
            }
        }
        return replies;
    }

    // What the link wrote from `mark` on matches what the link counts: each
    // rebuilt request has the logged frame's length at the devices' speed.
    void requestsAsTheLinkCountsThem(int mark)
    {
        for (const auto& line : m_ups->requests(mark)) {
            const ModbTaskStruct request = requestOf(line, m_baud);
            QVERIFY2(request.baudRate == m_baud, qPrintable(line.text));
            QVERIFY2(SerialWireTime::requestChars(request) == loggedChars(line), qPrintable(line.text));
        }
    }

    // What went wrong from `mark` on, on the line and in the program.
    struct Trouble {
        QStringList timeouts;   // the link's reply time-outs
        QStringList noAnswer;   // the program's lines of requests taken as no answer
        QStringList resends;    // blocks written again
        QStringList early;      // requests written while the reply to the one before was due
        QStringList collisions; // the simulator's
        QStringList mismatches; // baud or framing the slave did not expect
    };
    Trouble troubleSince(int mark) const
    {
        Trouble t;
        t.timeouts = LogCapture::messages().filter("unanswered within");
        t.noAnswer = noAnswerMessages();
        t.resends = LogCapture::messages().filter("into resend proceedings");
        t.early = m_ups->requestsOverReply(mark, [this](const UpsSimulator::LogLine& line) { return replyTimeS(line); });
        t.collisions = simEvents(mark, "collision");
        t.mismatches = simEvents(mark, "mismatch");
        report(QStringLiteral("%1 baud: %2 reply time-outs, %3 program log lines of requests taken as no answer "
                              "(%4 block re-sends), %5 requests written while a reply was due, %6 collisions")
                   .arg(m_baud)
                   .arg(t.timeouts.size())
                   .arg(t.noAnswer.size())
                   .arg(t.resends.size())
                   .arg(t.early.size())
                   .arg(t.collisions.size()));
        return t;
    }
    // None of it: no request taken as no answer, one request on the line
    // at a time (each awaited for its own reply time), no collision.
    static void checkNoTrouble(const Trouble& t)
    {
        QVERIFY2(t.timeouts.isEmpty(), qPrintable("reply time-outs:\n" + t.timeouts.join('\n')));
        QVERIFY2(t.noAnswer.isEmpty(), qPrintable(t.noAnswer.join('\n')));
        QVERIFY2(t.early.isEmpty(), qPrintable("requests while a reply was due:\n" + t.early.join('\n')));
        QVERIFY2(t.collisions.isEmpty(), qPrintable(t.collisions.join('\n')));
        QVERIFY2(t.mismatches.isEmpty(), qPrintable(t.mismatches.join('\n')));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(startProgramFiles(m_dir.path()));
        if (!serialEdition())
            QSKIP("the serial edition's test");
        QVERIFY(startWindow());
        QVERIFY(commandPage());
    }
    void init() { m_prompts->clear(); }
    void cleanup() { endLine(); }
    void cleanupTestCase()
    {
        endWindow();
    }

    // 1200 baud: a poll of 120 registers takes about 2.4 s on the wire, the
    // KV31's tick some 5.5 s; every reply is awaited to its end. (With the
    // ZND selected, its tick of some 10 s keeps the periodic queue so full
    // that the background rounds lock onto the ZND's own turn: the ZNX gets
    // no read for a minute and more, whatever the link does.)
    void pollingAt1200()
    {
        startLine(7, 1200, 1);
        if (QTest::currentTestFailed())
            return;
        ModbusASCIIOrRTUConn* link = serialLink();
        LogCapture log;
        const int mark = m_ups->log().size();

        // At least the window, and until each device has had a whole reply
        // in it (a background device waits for its turn behind the selected
        // device's reads: some 10 to 25 s here).
        QElapsedTimer window;
        window.start();
        waitInEventLoop(
            [&] {
                if (window.elapsed() < kPollWindowMs)
                    return false;
                const QMap<int, int> replies = wholeReplies(mark);
                return std::all_of(m_keys.cbegin(), m_keys.cend(),
                                   [&replies](const QString& key) { return replies.value(slaveOf(key)) > 0; });
            },
            kPollWindowMs + kWindowSlackMs);

        const Trouble trouble = troubleSince(mark);
        const QMap<int, int> replies = wholeReplies(mark);
        report(QStringLiteral("1200 baud: %1 requests written in %2 s, whole replies to slaves 1, 2, 3: %3, %4, %5; "
                              "boxes: %6")
                   .arg(m_ups->requests(mark).size())
                   .arg(window.elapsed() / 1000.0, 0, 'f', 1)
                   .arg(replies.value(1))
                   .arg(replies.value(2))
                   .arg(replies.value(3))
                   .arg(m_prompts->texts().isEmpty() ? QStringLiteral("none") : m_prompts->texts().join('|')));
        checkNoTrouble(trouble);
        if (QTest::currentTestFailed())
            return;
        requestsAsTheLinkCountsThem(mark);

        // Nobody lost, everybody answered.
        QVERIFY2(m_prompts->texts().isEmpty(), qPrintable(m_prompts->texts().join('|')));
        for (const QString& key : qAsConst(m_keys)) {
            QCOMPARE(state(key), QString("CONN"));
            QVERIFY2(link->failureCount(key) == 0,
                     qPrintable(QStringLiteral("%1: %2 failures").arg(key).arg(link->failureCount(key))));
            QVERIFY2(replies.value(slaveOf(key)) >= 1,
                     qPrintable(QStringLiteral("%1: %2 replies").arg(key).arg(replies.value(slaveOf(key)))));
        }
        // The selected KV31 was read by its own ticks: its long reads among them.
        int unitStatus = 0;
        for (const auto& line : m_ups->requests(mark))
            unitStatus += line.field("slave") == slaveOf(m_keys.at(1)) && line.field("fc") == 4 && line.field("count") == 120;
        QVERIFY2(unitStatus >= 2, qPrintable(QString::number(unitStatus)));
    }

    // 2400 baud: a fault-wave block (code 105, 100 registers, ASCII) takes
    // about 2 s on the wire. The ZND's rectifier wave goes on block after
    // block, none written twice; "取消" stops it.
    void faultWaveAt2400()
    {
        startLine(8, 2400, 0);
        if (QTest::currentTestFailed())
            return;
        const QString znd = m_keys.first();
        ModbusASCIIOrRTUConn* link = serialLink();
        QJsonObject device;
        device.insert("DeviceName", znd);
        commandPage()->setDeviceJson(device); // the page opened for the selected ZND
        QVERIFY(!commandPage()->rectifyButton()->isHidden());
        QVERIFY(commandPage()->rectifyButton()->isEnabled());

        LogCapture log;
        const int mark = m_ups->log().size();
        auto blocks = [&znd] {
            EXmlParser::DeviceProfile profile;
            AppContext::instance().getDeviceProfile(znd, profile);
            return profile.rectifyWave.nextBlock - 1;
        };
        auto failed = [&znd] {
            EXmlParser::DeviceProfile profile;
            AppContext::instance().getDeviceProfile(znd, profile);
            return profile.rectifyWave.transferState == EXmlParser::TransferFailed;
        };

        commandPage()->rectifyButton()->click();
        QVERIFY(downloadFlags().faultTransferActive);
        const bool enough = waitInEventLoop([&] { return blocks() >= kLeastBlocks || failed(); }, kBlocksWaitMs);
        const int received = blocks();
        const bool gaveUp = failed();
        // Stopped by the page, once enough came.
        commandPage()->CancelBtnClicked();
        QVERIFY(!downloadFlags().faultTransferActive);
        // The block on the line has its reply or its reply time; nothing of
        // the download follows.
        QVERIFY(waitInEventLoop(
            [link] {
                return link->linkState() == ModbusASCIIOrRTUConn::Idle || link->currentTask().funcCode != 105;
            },
            link->replyTimeFor(link->currentTask()) + kWaitSlackMs));

        // The blocks on the line: 1, 101, 201 ... each once.
        QList<int> starts;
        for (const auto& line : m_ups->requests(mark)) {
            if (line.field("fc") == 105)
                starts << line.field("start");
        }
        const Trouble trouble = troubleSince(mark);
        report(QStringLiteral("2400 baud: %1 of %2 blocks received%3, %4 block requests written")
                   .arg(received)
                   .arg(kWaveBlocks)
                   .arg(gaveUp ? QStringLiteral(" (download given up)") : QString())
                   .arg(starts.size()));
        QVERIFY2(enough && received >= kLeastBlocks && !gaveUp,
                 qPrintable(QStringLiteral("%1 blocks received%2").arg(received).arg(gaveUp ? ", download given up" : "")));
        QVERIFY2(trouble.resends.isEmpty(), qPrintable(QString::number(trouble.resends.size()) + " re-sends"));
        QCOMPARE(QSet<int>(starts.cbegin(), starts.cend()).size(), starts.size());
        for (int i = 0; i < starts.size(); ++i)
            QCOMPARE(starts.at(i), EXmlParser::FaultWaveInfo::blockRegister(i + 1));
        QVERIFY(starts.size() >= kLeastBlocks && starts.size() <= received + 1);
        checkNoTrouble(trouble);
        if (QTest::currentTestFailed())
            return;
        requestsAsTheLinkCountsThem(mark);

        // Stopped, not failed: the blocks it got kept, no box, every device still there.
        EXmlParser::DeviceProfile profile;
        QVERIFY(AppContext::instance().getDeviceProfile(znd, profile));
        QCOMPARE(profile.rectifyWave.transferState, EXmlParser::FaultTransferStopped);
        QCOMPARE(profile.rectifyWave.nextBlock - 1, received);
        QVERIFY2(m_prompts->texts().isEmpty(), qPrintable(m_prompts->texts().join('|')));
        for (const QString& key : qAsConst(m_keys)) {
            QCOMPARE(state(key), QString("CONN"));
            QVERIFY2(link->failureCount(key) <= 0,
                     qPrintable(QStringLiteral("%1: %2 failures").arg(key).arg(link->failureCount(key))));
        }
    }
};

QTEST_MAIN(TestSlowLineSim)
#include "tst_slowline_sim.moc"
