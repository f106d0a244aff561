// The poll scheduler on its own: what each tick and each request operation
// queues, on which queue, with the link's back-pressure. The link here only
// records what it is given (the end-to-end tests against the simulators are
// in tests/app/tst_mainexe_relays.cpp).

#include "app/appcontext.h"
#include "app/messagebus.h"
#include "app/programdefaults.h"
#include "app/settingsfiles.h"
#include "link/cardrequest.h"
#include "link/imodbusconnmode.h"
#include "link/modbusasciiortuconn.h"
#include "link/periodandrealtimetaskmgr.h"

#include "testsupport.h"

#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>

using ModbusProtocal::ModbTaskStruct;

namespace {

// A link that keeps what it is given.
class RecordingLink : public IModbusConnMode
{
public:
    // Periodic requests in the order they arrived. addLeadingTask inserts into it, and tests trim
    // it by hand to act out the line taking requests, so its order and size are what most tests
    // compare.
    QList<ModbTaskStruct> periodic;
    // Nothing but clear() empties the real-time queue, so a test sees every real-time request
    // queued since the last clear.
    QList<ModbTaskStruct> realTime;
    // Both clearPeriodicTasks and clearPeriodicTasksOf raise this count. A test can then tell
    // whether a tick emptied the queue even when nothing else was waiting.
    int periodicClears = 0;

    // The flag routes the task: true appends it to periodic, false appends it to realTime. Arrival
    // order is kept in both.
    void addTask(const ModbTaskStruct& task, bool isPeriodic) override
    {
        (isPeriodic ? periodic : realTime).append(task);
    }
    // Empties every device's periodic requests, not just one device's, and counts the call.
    void clearPeriodicTasks() override
    {
        ++periodicClears;
        periodic.clear();
    }
    // The total over all devices. fillPeriodic entries with an empty device name count here too.
    int periodicTaskCount() override { return periodic.size(); }
    // Before the device's waiting periodic requests, as the serial link does.
    void addLeadingTask(const ModbTaskStruct& task) override
    {
        // find_if gives end() when the device has nothing waiting, and the insert then appends.
        // Otherwise the task goes just ahead of that device's first waiting request. Example: [B1,
        // A1, A2] with a leading task of A becomes [B1, Ax, A1, A2]; B1 keeps its place.
        const auto first = std::find_if(periodic.begin(), periodic.end(),
                                        [&task](const ModbTaskStruct& t) { return t.deviceName == task.deviceName; });
        periodic.insert(first, task);
    }
    // Keeps devices apart, as the serial link does.
    void clearPeriodicTasksOf(const QString& deviceName) override
    {
        // Counted the same as a full clear, so tests compare periodicClears whichever clear the
        // scheduler used.
        ++periodicClears;
        // Erase-remove drops only the requests whose deviceName matches exactly. The other
        // devices' requests keep their relative order.
        periodic.erase(std::remove_if(periodic.begin(), periodic.end(),
                                      [&deviceName](const ModbTaskStruct& t) { return t.deviceName == deviceName; }),
                       periodic.end());
    }
    // Counts only exact deviceName matches. The back-pressure tests rely on this to show that
    // other devices' backlogs are ignored.
    int periodicTaskCountOf(const QString& deviceName) override
    {
        // count_if returns a difference type, which is narrowed to the int the interface wants.
        return int(std::count_if(periodic.begin(), periodic.end(),
                                 [&deviceName](const ModbTaskStruct& t) { return t.deviceName == deviceName; }));
    }
    // Tells a waiting read only when asked to, as the serial link does.
    bool tellsWaitingReads = false;
    // Answers true only while tellsWaitingReads is set and some waiting periodic request
    // asksTheSame as the task. With the flag off, every read counts as not waiting. The flag is
    // false by default and clear() resets it.
    bool periodicTaskWaits(const ModbTaskStruct& task) override
    {
        // The search runs over all devices' requests. waitingReadsAreNotQueuedAgain expects
        // another device's read of the same registers not to match, so asksTheSame must tell
        // devices apart.
        return tellsWaitingReads && std::any_of(periodic.begin(), periodic.end(), [&task](const ModbTaskStruct& t) {
                   return ModbusProtocal::asksTheSame(t, task);
               });
    }
    QStringList polling; // "+<device>" for each timer started, "-<device>" for each stopped
    // One entry is recorded per call, with no deduplication. pollTimersReachTheLink therefore
    // shows exactly which start and stop transitions the scheduler reports.
    void setDevicePolling(const QString& deviceName, bool polled) override
    {
        polling << (polled ? "+" : "-") + deviceName;
    }
    // The recording link has no reply timer, so there is nothing to stop.
    void stopReplyTimer() override {}
    // Resets every field, including tellsWaitingReads, to its default. init() calls it before each
    // test function, and tests call it between steps so the next step's output is seen alone.
    void clear()
    {
        periodic.clear();
        realTime.clear();
        periodicClears = 0;
        tellsWaitingReads = false;
        polling.clear();
    }
};

// The scheduler with its link replaced by the recording one (or another).
class Scheduler : public PeriodAndRealTimeTaskMgr
{
public:
    // The link that link() hands out. It is null until set, and the helpers set it right after
    // construction, before any device set-up or tick.
    IModbusConnMode* recording = nullptr;

protected:
    // Every queue operation of the scheduler goes through this override.
    // polledDeviceIsTheLastStartedThatRuns points it at a real ModbusASCIIOrRTUConn instead of the
    // recording link.
    IModbusConnMode* link() const override { return recording; }
};

// "code/first/count" of a Modbus request; "m<module>" appended for code 109;
// the card kind alone for a card request.
QString describe(const ModbTaskStruct& task)
{
    // Only card requests carry a url, and that is how the two kinds are told apart. For a card
    // request, funcCode holds the CardRequest kind, as cardRequests checks.
    if (!task.url.isEmpty())
        return QString::number(task.funcCode);
    // Example: funcCode 101, startReg 301 and regCount 35 give "101/301/35".
    QString text = QStringLiteral("%1/%2/%3").arg(task.funcCode).arg(task.startReg).arg(task.regCount);
    // Example: funcCode 109 at 2000 with 73 registers on module 3 gives "109/2000/73 m3".
    if (task.funcCode == 109)
        text += QStringLiteral(" m%1").arg(task.moduleIndex);
    return text;
}

// Keeps the queue order, so a QCOMPARE against a list checks the order as well as the content.
QStringList describe(const QList<ModbTaskStruct>& tasks)
{
    QStringList list;
    for (const ModbTaskStruct& task : tasks)
        list << describe(task);
    return list;
}

// Expected real-time start-up reads per model family, in order. Most serial models share
// kGeneralReads.
const QStringList kGeneralReads = {"101/301/35", "101/361/30", "101/421/60"};
const QStringList kKvdReads = {"101/301/35", "101/361/30", "101/421/80"};
const QStringList kZndReads = {"101/301/35", "101/361/30", "101/421/71"};
const QStringList kKvc11Reads = {"101/301/35", "101/369/22", "101/401/50"};
// The periodic set that each tick of a plain serial model queues in the tests below.
const QStringList kMainSet = {"3/1/80", "101/301/1", "4/81/40", "4/121/120"};

} // namespace

// Every test shares one RecordingLink, which init() empties before each test function and each
// data row.
class TestPeriodAndRealTimeTaskMgr : public QObject
{
    Q_OBJECT
    QTemporaryDir m_settings;
    // A member, so it outlives the schedulers made inside each test, which keep a raw pointer to
    // it.
    RecordingLink m_link;

    // A serial scheduler of the device, on the recording link.
    std::unique_ptr<Scheduler> serial(const QString& name, int protocolId = ModbusProtocal::ProtocolRtu)
    {
        auto s = std::make_unique<Scheduler>();
        s->recording = &m_link;
        // The arguments are protocol, slave address "1", baud "9600" and device name.
        // firstSerialTickOfKv31 checks that they reach every task as slaveAddr 1, baudRate 9600
        // and the RTU protocol id.
        s->setSerialDevice(protocolId, "1", "9600", name);
        return s;
    }
    // The profile, with the card kind and token, is stored in AppContext under the device name
    // before the scheduler is set up with that name. cardTicksOfAnUnknownKind expects the token on
    // the card requests.
    std::unique_ptr<Scheduler> card(const QString& name, int kind)
    {
        EXmlParser::DeviceProfile profile;
        profile.baseInfo.Name = name;
        profile.cardInfo.cardKind = kind;
        profile.cardInfo.cardToken = "T0K3N";
        profile.cardInfo.cardId = "QX2401A00123";
        AppContext::instance().setDeviceProfile(name, profile);
        auto s = std::make_unique<Scheduler>();
        s->recording = &m_link;
        s->setSnmpDevice(ModbusProtocal::ProtocolCard, "127.0.0.1", name);
        return s;
    }
    // Periodic requests of the device (of nobody when empty) queued.
    void fillPeriodic(int count, const QString& device = QString())
    {
        // A request with funcCode 3 and no url. The tests show it described as "3/0/0", and as "3"
        // where only the function code is read.
        ModbTaskStruct filler;
        filler.funcCode = 3;
        filler.deviceName = device;
        // Added straight to the link, bypassing the scheduler, so these entries look like a
        // backlog left by earlier ticks.
        for (int i = 0; i < count; ++i)
            m_link.addTask(filler, true);
    }

private slots:
    // Runs once, before any test. It points ProgramDefaults at defaults.ini under UPS_BIN_DIR,
    // writes connProtocol.ini into the temporary directory with CONN/PROTOCOL set to 1, and
    // confirms that getConnProtocol reads the 1 back.
    void initTestCase()
    {
        ProgramDefaults::setPath(QStringLiteral(UPS_BIN_DIR) + "/Config/defaults.ini");
        initConnProtocolIni(m_settings.path());
        IniFileSettings(m_settings.path() + "/connProtocol.ini")->setValue("CONN/PROTOCOL", 1);
        QCOMPARE(getConnProtocol(), 1);
    }

    // Runs before each test function and each data row, so leftovers from one test never count in
    // the next.
    void init() { m_link.clear(); }

    void firstSerialTickOfKv31()
    {
        auto s = serial("KV31(10-20kVA)_COM7_1");
        // Spies on the application-wide message bus, not on the scheduler. It counts one signal
        // per tick.
        QSignalSpy polls(AppContext::instance().messageBus(), &CMessageBus::sigOnceDevDataPoll);
        // The first tick queues the start-up reads on the real-time queue and the main set on the
        // periodic queue.
        s->slotVisualDataTimeOut();
        QCOMPARE(describe(m_link.realTime), kGeneralReads);
        QCOMPARE(describe(m_link.periodic), kMainSet);
        QCOMPARE(polls.count(), 1);
        // The requests reach the device as it is set up.
        for (const ModbTaskStruct& task : m_link.realTime + m_link.periodic) {
            QCOMPARE(task.deviceName, QString("KV31(10-20kVA)_COM7_1"));
            QCOMPARE(task.slaveAddr, quint8(1));
            QCOMPARE(task.baudRate, 9600);
            QCOMPARE(task.protocolId, int(ModbusProtocal::ProtocolRtu));
        }

        m_link.clear();
        // A later tick queues only the periodic set, and the bus signal fires again.
        s->slotVisualDataTimeOut();
        QVERIFY(m_link.realTime.isEmpty());
        QCOMPARE(describe(m_link.periodic), kMainSet);
        QCOMPARE(polls.count(), 2);
    }

    // Each row names a device, the real-time reads its first tick queues and the periodic set
    // every tick queues. Names that match no model, such as "Auto" or "kv31" in lower case, get no
    // start-up reads and the plain main set.
    void firstTickByModel_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QStringList>("startup");
        QTest::addColumn<QStringList>("periodic");
        // The same as kMainSet, with 66/0/81 and 4/3071/120 inserted after the first read.
        const QStringList modular = {"3/1/80", "66/0/81", "4/3071/120", "101/301/1", "4/81/40", "4/121/120"};
        // The same as kMainSet, with only 4/3071/120 inserted after the first read.
        const QStringList unit3071 = {"3/1/80", "4/3071/120", "101/301/1", "4/81/40", "4/121/120"};
        QTest::newRow("ZND") << "ZND(60-1200kVA)_COM1_2" << kZndReads << modular;
        // A name without the "_COM…" part still gets the ZND sets.
        QTest::newRow("ZND without an endpoint") << "ZND(60-1200kVA)" << kZndReads << modular;
        QTest::newRow("KVC11") << "KVC11/KPC11(1-3kVA)_COM1_3" << kKvc11Reads << kMainSet;
        QTest::newRow("KVD") << "KVD(10-40kVA)_COM1_4" << kKvdReads << kMainSet;
        QTest::newRow("KPD") << "KPD(30-40kVA)_COM1_5" << kKvdReads << kMainSet;
        QTest::newRow("ZND31") << "ZND31(5-20kVA)_COM1_6" << kGeneralReads << unit3071;
        QTest::newRow("ZNX") << "ZNX/ZEX(10-600kVA)_COM1_7" << kGeneralReads << unit3071;
        QTest::newRow("KV11 1-3") << "KV11(1-3kVA)_COM1_8" << kGeneralReads << kMainSet;
        QTest::newRow("KV33") << "KV33(40-200kVA)_COM1_8" << kGeneralReads << kMainSet;
        QTest::newRow("waiting for detection") << "Auto_COM1_9" << QStringList() << kMainSet;
        QTest::newRow("other letter case") << "kv31(10-20kVA)_COM1_9" << QStringList() << kMainSet;
    }

    void firstTickByModel()
    {
        QFETCH(QString, device);
        QFETCH(QStringList, startup);
        QFETCH(QStringList, periodic);
        auto s = serial(device);
        // The first tick sends the start-up reads. The second tick, after the clear, must queue
        // only the periodic set.
        s->slotVisualDataTimeOut();
        QCOMPARE(describe(m_link.realTime), startup);
        QCOMPARE(describe(m_link.periodic), periodic);
        // Every tick reads the same set.
        m_link.clear();
        s->slotVisualDataTimeOut();
        QVERIFY(m_link.realTime.isEmpty());
        QCOMPARE(describe(m_link.periodic), periodic);
    }

    // A tick queues only while at most 20 of its device's own periodic
    // requests wait; those of other devices do not hold it back. A tick that
    // queues nothing says so instead.
    void serialBackPressure()
    {
        const QString kv31 = "KV31(10-20kVA)_COM7_1";
        auto s = serial(kv31);
        // The scheduler's own signals. sigOnceVisualDataPoll fires for a tick that queued
        // something, and sigPollTickDropped fires for one that queued nothing.
        QSignalSpy polls(s.get(), &PeriodAndRealTimeTaskMgr::sigOnceVisualDataPoll);
        QSignalSpy dropped(s.get(), &PeriodAndRealTimeTaskMgr::sigPollTickDropped);
        // Thirty waiting requests is over the limit of 20, but they belong to another device, so
        // the tick still queues its four reads.
        fillPeriodic(30, "ZNX/ZEX(10-600kVA)_COM7_3");
        s->slotVisualDataTimeOut();
        QCOMPARE(m_link.periodic.size(), 30 + kMainSet.size());
        QCOMPARE(polls.count(), 1);
        m_link.clear();
        // Start then Stop makes the next tick a first tick again, without leaving the timer
        // running during the test.
        s->StartPollTimer(); // the next tick is a first tick again
        s->StopPollTimer();
        polls.clear();
        // Twenty-one of the device's own requests is one over the limit, so the next tick is
        // dropped.
        fillPeriodic(21, kv31);
        s->slotVisualDataTimeOut();
        QVERIFY(m_link.realTime.isEmpty());
        QCOMPARE(m_link.periodic.size(), 21);
        QCOMPARE(polls.count(), 0);
        QCOMPARE(dropped.count(), 1);
        // The first tick that finds room is the deferred first tick.
        m_link.periodic.removeLast();
        s->slotVisualDataTimeOut();
        QCOMPARE(describe(m_link.realTime), kGeneralReads);
        QCOMPARE(m_link.periodic.size(), 20 + kMainSet.size());
        QCOMPARE(polls.count(), 1);
        QCOMPARE(dropped.count(), 1);
        // The counters survive the restart. There are three ticks in all, and the one dropped tick
        // is counted both in its signal and in droppedTicks.
        QCOMPARE(s->serialTicks(), 3);
        QCOMPARE(s->droppedTicks(), 1);
    }

    // A tick leaves out the reads that still wait from an earlier tick: on a
    // line too slow for the set, each read is asked again once it was taken,
    // never piled up. A tick that finds all of them waiting is dropped.
    void waitingReadsAreNotQueuedAgain()
    {
        const QString kv31 = "KV31(10-20kVA)_COM7_1";
        auto s = serial(kv31);
        // Turns on periodicTaskWaits, so the scheduler can see which of the device's reads still
        // wait.
        m_link.tellsWaitingReads = true;
        QSignalSpy polls(s.get(), &PeriodAndRealTimeTaskMgr::sigOnceVisualDataPoll);
        QSignalSpy dropped(s.get(), &PeriodAndRealTimeTaskMgr::sigPollTickDropped);
        QSignalSpy ticks(AppContext::instance().messageBus(), &CMessageBus::sigOnceDevDataPoll);
        s->slotVisualDataTimeOut();
        QCOMPARE(describe(m_link.periodic), kMainSet);
        // Acts out the line taking "3/1/80". The other three reads of the set still wait.
        m_link.periodic.removeFirst(); // the live data taken by the line
        // Only "3/1/80" is queued again. The list still equals kMainSet because it goes ahead of
        // the three waiting reads rather than behind them.
        s->slotVisualDataTimeOut();
        QCOMPARE(describe(m_link.periodic), kMainSet);
        QCOMPARE(polls.count(), 2);
        // All four reads still wait, so nothing is queued. The tick counts as dropped and sends no
        // sigOnceVisualDataPoll.
        s->slotVisualDataTimeOut();
        QCOMPARE(m_link.periodic.size(), kMainSet.size());
        QCOMPARE(polls.count(), 2);
        QCOMPARE(dropped.count(), 1);
        QCOMPARE(s->droppedTicks(), 1);
        // Every tick is one for the background rounds.
        QCOMPARE(ticks.count(), 3);

        // Another device's read of the same registers holds nothing back.
        m_link.clear();
        m_link.tellsWaitingReads = true;
        auto other = serial("KV31(10-20kVA)_COM7_2");
        // The other device queues the same four reads under its own name. They must not stop this
        // device's tick from queueing its full set.
        other->slotVisualDataTimeOut();
        s->slotVisualDataTimeOut();
        QCOMPARE(m_link.periodicTaskCountOf(kv31), kMainSet.size());
    }

    // The tick's first read (the live values) goes before the device's
    // reads still waiting while none of them has waited more than two
    // ticks; behind an older backlog it takes its place at the end, so
    // every read is still asked in turn.
    void liveDataLeadsAYoungBacklog()
    {
        const QString kv31 = "KV31(10-20kVA)_COM7_1";
        auto s = serial(kv31);
        auto other = serial("KV31(10-20kVA)_COM7_2");
        m_link.tellsWaitingReads = true;
        // The first tick queues kMainSet for this device.
        s->slotVisualDataTimeOut(); // tick 1
        // Adds the other device's two background reads, 4/81/40 and 4/121/120, after this device's
        // set.
        other->pollDeviceInfo();
        // Removes the first matching read that is not the other device's, acting out the line
        // taking one of this device's reads.
        auto take = [this](const QString& read) {
            for (int i = 0; i < m_link.periodic.size(); ++i) {
                if (describe(m_link.periodic.at(i)) == read && m_link.periodic.at(i).deviceName != "KV31(10-20kVA)_COM7_2") {
                    m_link.periodic.removeAt(i);
                    return true;
                }
            }
            return false;
        };
        // This device's waiting reads in queue order. The other device's reads are left out.
        auto own = [&] {
            QStringList reads;
            for (const ModbTaskStruct& t : qAsConst(m_link.periodic)) {
                if (t.deviceName == kv31)
                    reads << describe(t);
            }
            return reads;
        };
        // After these two reads are taken, this device has [4/81/40, 4/121/120] left.
        QVERIFY(take("3/1/80") && take("101/301/1"));
        // "3/1/80" leads the two waiting reads and "101/301/1" goes to the end, which gives the
        // order checked next. The queue holds six: these four and the other device's two.
        s->slotVisualDataTimeOut(); // tick 2: the rest of tick 1 waits
        QCOMPARE(own(), (QStringList{"3/1/80", "4/81/40", "4/121/120", "101/301/1"}));
        QCOMPARE(m_link.periodic.size(), 6); // the other device's two wait as they did
        QVERIFY(take("3/1/80"));
        s->slotVisualDataTimeOut(); // tick 3: two ticks old, still young
        QCOMPARE(own(), (QStringList{"3/1/80", "4/81/40", "4/121/120", "101/301/1"}));
        QVERIFY(take("3/1/80"));
        // The waiting reads have now been there for three ticks, so "3/1/80" takes its place
        // behind them at the end.
        s->slotVisualDataTimeOut(); // tick 4: the reads of tick 1 are three ticks old
        QCOMPARE(own(), (QStringList{"4/81/40", "4/121/120", "101/301/1", "3/1/80"}));

        // Selected while its background turn still waits: those reads count
        // from the first tick that finds them.
        m_link.clear();
        m_link.tellsWaitingReads = true;
        // A background turn queues 4/81/40 and 4/121/120 before any tick has run.
        s->pollDeviceInfo();
        // Makes the next tick a first tick. No event loop runs here, so the timer never fires.
        s->StartPollTimer();
        // The background reads have waited for no ticks yet, so "3/1/80" leads them and
        // "101/301/1" goes last. Neither background read is queued a second time.
        s->slotVisualDataTimeOut();
        QCOMPARE(own(), (QStringList{"3/1/80", "4/81/40", "4/121/120", "101/301/1"}));
        s->StopPollTimer();
    }

    // The link hears of each serial poll timer that starts and of each
    // running one that stops, also when its scheduler goes; stopping a
    // timer that does not run says nothing.
    void pollTimersReachTheLink()
    {
        const QString kv31 = "KV31(10-20kVA)_COM7_1";
        const QString znd = "ZND(60-1200kVA)_COM7_2";
        auto a = serial(kv31);
        auto b = serial(znd);
        a->StartPollTimer();
        // b's timer is not running, so stopping it reports nothing.
        b->StopPollTimer();
        QCOMPARE(m_link.polling, QStringList{"+" + kv31});
        b->StartPollTimer();
        // Stopping a, which is running, reports "-" for it.
        a->StopPollTimer();
        QCOMPARE(m_link.polling, (QStringList{"+" + kv31, "+" + znd, "-" + kv31}));
        m_link.polling.clear();
        b->StopPollTimer();
        a->StartPollTimer();
        // Destroying a scheduler whose timer runs reports the stop, as the last entry shows.
        a.reset();
        QCOMPARE(m_link.polling, (QStringList{"-" + znd, "+" + kv31, "-" + kv31}));
    }

    // On the serial link the polled device is the one whose timer started
    // last of those running, whatever order they start and stop in: a
    // device connected while another was polled, the other's timer stopped
    // after; a device connected by name and stopped again at once.
    void polledDeviceIsTheLastStartedThatRuns()
    {
        // The real serial link, declared before the schedulers. They are destroyed first, in
        // reverse order, so their stop notices reach a link that still exists.
        ModbusASCIIOrRTUConn link;
        auto on = [&link](const QString& name) {
            auto s = std::make_unique<Scheduler>();
            s->recording = &link;
            s->setSerialDevice(ModbusProtocal::ProtocolRtu, "1", "9600", name);
            return s;
        };
        auto a = on("KV31(10-20kVA)_COM7_1");
        auto b = on("ZND(60-1200kVA)_COM7_2");
        auto c = on("KV11(1-3kVA)_COM7_3");
        a->StartPollTimer();
        b->StartPollTimer();
        // a has stopped and b runs, so b is the device being polled.
        a->StopPollTimer();
        QCOMPARE(link.polledDevice(), b->deviceName());
        c->StartPollTimer();
        // c starts and stops again at once, so the polled device goes back to b, the last started
        // of those still running.
        c->StopPollTimer();
        QCOMPARE(link.polledDevice(), b->deviceName());
        b->StopPollTimer();
        // No timer runs, so no device is polled.
        QCOMPARE(link.polledDevice(), QString());
        a->StartPollTimer();
        b->StartPollTimer();
        // Forgetting b, even while its timer runs, hands polling to a.
        link.forgetDevice(b->deviceName());
        QCOMPARE(link.polledDevice(), a->deviceName());
        a.reset();
        // Destroying a, the only one running, leaves no device polled.
        QCOMPARE(link.polledDevice(), QString());
    }

    // Dropped ticks are counted; a "--->" line with the count is logged for
    // the first one and then at most once a minute.
    void droppedTicksAreCountedAndLogged()
    {
        auto s = serial("KV31(10-20kVA)_COM7_1");
        // Static, so that the captureless lambda, which qInstallMessageHandler needs as a plain
        // function pointer, can reach it. It is cleared in case the test runs again.
        static QStringList logged;
        logged.clear();
        // Keeps only the messages about dropped ticks and swallows all others until the previous
        // handler is restored. That happens before any assertion, so failure messages print as
        // usual.
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            if (text.contains(QLatin1String("poll ticks dropped")))
                logged << text;
        });
        // Twenty-one of the device's own requests, so every tick is dropped.
        fillPeriodic(21, s->deviceName());
        for (int i = 0; i < 5; ++i)
            s->slotVisualDataTimeOut();
        m_link.periodic.removeLast();
        // With 20 waiting, the tick queues its set, bringing the queue to 24.
        s->slotVisualDataTimeOut(); // finds room
        // One more makes 25, so the seventh tick is dropped again.
        fillPeriodic(1, s->deviceName());
        s->slotVisualDataTimeOut();
        qInstallMessageHandler(previous);
        // Seven ticks, of which the first five and the seventh were dropped: 6.
        QCOMPARE(s->serialTicks(), 7);
        QCOMPARE(s->droppedTicks(), 6);
        // Only the first drop is logged. It reports 1 of 1 ticks and 21 waiting requests; the
        // later drops fall within the same minute.
        QCOMPARE(logged.size(), 1);
        QVERIFY2(logged.first().startsWith("---> KV31(10-20kVA)_COM7_1: 1 of 1 poll ticks dropped, 21 of its periodic"),
                 qPrintable(logged.first()));
    }

    void moduleSelection()
    {
        auto s = serial("ZND(60-1200kVA)_COM1_2");
        s->slotVisualDataTimeOut();
        m_link.clear();
        // Two requests of another device, then five of this device's own.
        fillPeriodic(2, "KV31(10-20kVA)_COM2_1");
        fillPeriodic(5, s->deviceName());

        // The device's own waiting reads go, another device's stay.
        s->setModuleIndex(3);
        // Choosing the module does not touch the queue. Only the next tick acts on it.
        QVERIFY(m_link.periodicClears == 0); // nothing before the tick
        s->slotVisualDataTimeOut();
        QCOMPARE(m_link.periodicClears, 1);
        // The tick empties only this device's five requests and then queues the module reads
        // tagged m3, without the main set. The other device's two "3/0/0" remain.
        QCOMPARE(describe(m_link.periodic), QStringList({"3/0/0", "3/0/0", "109/2000/73 m3", "109/2073/80 m3"}));
        // Drops the other device's two requests, so the next comparison shows only this device's
        // reads.
        m_link.periodic.erase(m_link.periodic.begin(), m_link.periodic.begin() + 2);

        // The same module again changes nothing: no emptying, same reads.
        s->setModuleIndex(3);
        // The module did not change, so the next tick neither empties the queue nor changes the
        // reads. The new pair is simply appended behind the waiting one.
        QVERIFY(!s->pageChanged());
        s->slotVisualDataTimeOut();
        QCOMPARE(m_link.periodicClears, 1);
        QCOMPARE(describe(m_link.periodic),
                 QStringList({"109/2000/73 m3", "109/2073/80 m3", "109/2000/73 m3", "109/2073/80 m3"}));

        // A negative module reads nothing, but the tick still counts.
        m_link.clear();
        QSignalSpy polls(s.get(), &PeriodAndRealTimeTaskMgr::sigOnceVisualDataPoll);
        // With a negative module nothing is read, yet the tick still signals one poll.
        s->setModuleIndex(-1);
        s->slotVisualDataTimeOut();
        QVERIFY(m_link.periodic.isEmpty());
        QCOMPARE(polls.count(), 1);
    }

    void calibrationModule_data()
    {
        // The arguments passed to setVertifyModule as module, page and shown. Then the expected
        // moduleIndex, whether the next tick empties the queue, and the reads that tick queues.
        QTest::addColumn<int>("module");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("moduleAfter");
        QTest::addColumn<bool>("emptied");
        QTest::addColumn<QStringList>("reads");
        const QStringList main = {"3/1/80", "66/0/81", "4/3071/120", "101/301/1", "4/81/40", "4/121/120"};
        // Choosing module 2 while module 5 was polled empties the queue and reads module 2,
        // followed by "3/1/80".
        QTest::newRow("module 2 chosen") << 2 << 1 << 0 << 2 << true
                                         << QStringList({"109/2000/73 m2", "109/2073/80 m2", "3/1/80"});
        QTest::newRow("the module page's module again") << 5 << 3 << 5 << 5 << false
                                                        << QStringList({"109/2000/73 m5", "109/2073/80 m5", "3/1/80"});
        // Module 0 while page 3 shows module 5 keeps module 5. Nothing is emptied, and only the
        // module reads follow.
        QTest::newRow("left while the module page shows 5") << 0 << 3 << 5 << 5 << false
                                                           << QStringList({"109/2000/73 m5", "109/2073/80 m5"});
        // Module 0 while page 3 shows 100 falls back to module 0 and the ZND main set, emptying
        // the queue first.
        QTest::newRow("left while the module page shows 100") << 0 << 3 << 100 << 0 << true << main;
        QTest::newRow("left while another page shows") << 0 << 1 << 5 << 0 << true << main;
    }

    void calibrationModule()
    {
        QFETCH(int, module);
        QFETCH(int, page);
        QFETCH(int, shown);
        QFETCH(int, moduleAfter);
        QFETCH(bool, emptied);
        QFETCH(QStringList, reads);
        auto s = serial("ZND(60-1200kVA)_COM1_2");
        s->slotVisualDataTimeOut();
        // The module-data page's choice, made before the calibration call so the rows can compare
        // against it.
        s->setModuleIndex(5); // the module-data page chose module 5
        s->slotVisualDataTimeOut();
        m_link.clear();

        s->setVertifyModule(module, page, shown);
        QCOMPARE(s->moduleIndex(), moduleAfter);
        // True exactly when a non-zero module was passed, whatever moduleAfter becomes. The "left
        // while the module page shows 5" row gives false with moduleAfter 5.
        QCOMPARE(s->pollModuleSelected(), module != 0);
        s->slotVisualDataTimeOut();
        QCOMPARE(m_link.periodicClears, emptied ? 1 : 0);
        QCOMPARE(describe(m_link.periodic), reads);
    }

    void cardTicksOfAnUnknownKind()
    {
        // Kind 99 matches none of the kinds that cardTicksByKind covers, so only the requests
        // shared by every kind are queued.
        auto s = card("SNMP(Auto)_127.0.0.1", 99);
        const QStringList login = {QString::number(CardRequest::Login), QString::number(CardRequest::About)};
        const QStringList always = {QString::number(CardRequest::DeviceList),
                                    QString::number(CardRequest::CurrentAlarmsPoll)};
        QList<int> loginTicks;
        for (int tick = 1; tick <= 23; ++tick) {
            m_link.clear();
            s->slotSnmpDataTimeOut();
            // Only the first tick queues the setting values, and it does so on the real-time
            // queue.
            if (tick == 1)
                QCOMPARE(describe(m_link.realTime), QStringList({QString::number(CardRequest::SettingValues)}));
            else
                QVERIFY(m_link.realTime.isEmpty());
            const QStringList kinds = describe(m_link.periodic);
            // A login tick queues Login and About ahead of the two requests every tick queues.
            if (kinds.startsWith(login.first())) {
                loginTicks << tick;
                QCOMPARE(kinds, login + always);
            } else {
                QCOMPARE(kinds, always);
            }
        }
        // Login comes back on ticks 1, 11 and 22, gaps of 10 and then 11 ticks.
        QCOMPARE(loginTicks, QList<int>({1, 11, 22}));
        // The card requests carry the card's token where the kind needs it.
        QCOMPARE(m_link.periodic.last().token, QString("T0K3N"));

        // With 11 periodic requests waiting nothing is queued.
        m_link.clear();
        // The fillers have no device name, yet with 11 of them waiting the card tick queues
        // nothing.
        fillPeriodic(11);
        s->slotSnmpDataTimeOut();
        QCOMPARE(m_link.periodic.size(), 11);
        QVERIFY(m_link.realTime.isEmpty());
        m_link.periodic.removeLast();
        s->slotSnmpDataTimeOut();
        // With 10 waiting, the tick queues its two requests: 10 + 2 = 12.
        QCOMPARE(m_link.periodic.size(), 12);
    }

    void cardTicksByKind_data()
    {
        using namespace CardRequest;
        // The card kind, the module chosen after the first tick, the kinds expected after the
        // shared requests, and the expected value of the second-to-last params entry of the last
        // request (an empty value skips that check).
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("module");
        QTest::addColumn<QList<int>>("reads");
        QTest::addColumn<QString>("homeLast");
        QTest::newRow("kind 0") << 0 << 0 << QList<int>{UpsDataGroups, HomeValues} << "2_0_10148";
        // Kind 0 with module 2 empties the queue and reads only the module data.
        QTest::newRow("kind 0, module 2") << 0 << 2 << QList<int>{ModuleData} << "";
        QTest::newRow("kind 1") << 1 << 0 << QList<int>{UpsDataGroups, HomeValues} << "2_0_10116";
        QTest::newRow("kind 2") << 2 << 0 << QList<int>{UpsDataGroups, SinglePhaseHome} << "";
        QTest::newRow("kind 3") << 3 << 0 << QList<int>{UpsDataGroups, ThreePhaseHome} << "";
        // Kind 7 adds nothing to the shared requests.
        QTest::newRow("kind 7") << 7 << 0 << QList<int>{} << "";
    }

    void cardTicksByKind()
    {
        QFETCH(int, kind);
        QFETCH(int, module);
        QFETCH(QList<int>, reads);
        QFETCH(QString, homeLast);
        auto s = card("SNMP(ZNX)_127.0.0.1", kind);
        s->slotSnmpDataTimeOut();
        s->setModuleIndex(module);
        m_link.clear();
        fillPeriodic(3);
        // The second tick finds three fillers waiting, which is under the card limit, so it
        // queues.
        s->slotSnmpDataTimeOut();
        // Only a card of kind 0 empties the queue when the module changed.
        QCOMPARE(m_link.periodicClears, kind == 0 && module != 0 ? 1 : 0);
        // Emptying the queue also drops the device list and alarm requests
        // of this tick; the next tick asks again.
        QStringList expected;
        // Without a clear, the three fillers stay and the shared requests follow them. With a
        // clear, only the kind's reads remain.
        if (m_link.periodicClears == 0) {
            expected << "3" << "3" << "3";
            expected << QString::number(CardRequest::DeviceList) << QString::number(CardRequest::CurrentAlarmsPoll);
        }
        for (int r : reads)
            expected << QString::number(r);
        QStringList got;
        for (const ModbTaskStruct& task : m_link.periodic)
            got << (task.url.isEmpty() ? QString::number(task.funcCode) : describe(task));
        QCOMPARE(got, expected);
        if (!homeLast.isEmpty()) {
            const auto& params = m_link.periodic.last().params;
            // Keys are "params[N]". With 150 entries, for example, the key checked is
            // "params[148]".
            QCOMPARE(params.value(QString("params[%1]").arg(params.size() - 2)), homeLast);
        }
        if (module)
            QCOMPARE(m_link.periodic.last().params.value("modId"), QString::number(module - 1));
    }

    void modbusRequests_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QStringList>("requests");
        // A small code for extra checks. "tag" checks the Inverter tag, a trailing "ascii" checks
        // the ASCII protocol although the device is set up for RTU, "value N" checks regValue and
        // "data HEX" checks the written bytes.
        QTest::addColumn<QString>("detail");
        QTest::newRow("fault wave") << "getFaultWaveData" << QStringList{"105/1201/100"} << "tag Inverter ascii";
        QTest::newRow("fault mark") << "getFaultMark" << QStringList{"105/1201/5"} << "tag Inverter ascii";
        QTest::newRow("fault debug") << "getFaultDebug" << QStringList{"108/1201/100"} << "ascii";
        QTest::newRow("clear fault line") << "clearFaultLine" << QStringList{"104/352/1"} << "value 34";
        QTest::newRow("history record") << "historyRecordDownload" << QStringList{"102/1201/5"} << "";
        QTest::newRow("SCode record") << "scodeRecordDownload" << QStringList{"106/1201/36"} << "";
        QTest::newRow("settings 1000K") << "getSettingValues1000K" << kZndReads << "";
        QTest::newRow("settings KVD") << "getSettingValuesKVD" << kKvdReads << "";
        QTest::newRow("settings KVC11") << "getSettingValuesKVC11" << kKvc11Reads << "";
        QTest::newRow("settings") << "getSettingValues" << kGeneralReads << "";
        QTest::newRow("trigger controls") << "getTriggerControlValues" << QStringList{"101/361/8"} << "";
        QTest::newRow("system configuration") << "getSysConfigValues" << QStringList{"101/321/9"} << "";
        QTest::newRow("setting 301") << "readSetting301" << QStringList{"101/301/1"} << "";
        QTest::newRow("remote command") << "sendRemoteCommand" << QStringList{"104/1201/1"} << "value 7";
        QTest::newRow("single register") << "writeSingleRegister" << QStringList{"6/1201/1"} << "value 7";
        QTest::newRow("lock registers") << "getUpsLockInfo" << QStringList{"101/389/2"} << "";
        QTest::newRow("one register") << "writeOneRegister" << QStringList{"16/1201/1"} << "data 0007";
        // Three values as 16-bit words in hex: 1, 65535 and 40000 give 0001, ffff and 9c40.
        QTest::newRow("setting write") << "writeSettingValues" << QStringList{"16/330/3"} << "data 0001ffff9c40";
        // Two registers but only one value, so nothing is queued.
        QTest::newRow("malformed setting write") << "badWrite" << QStringList{} << "";
    }

    void modbusRequests()
    {
        QFETCH(QString, operation);
        QFETCH(QStringList, requests);
        QFETCH(QString, detail);
        auto s = serial("KV31(10-20kVA)_COM7_1");
        const QMap<QString, std::function<void()>> calls = {
            {"getFaultWaveData", [&] { s->getFaultWaveData(1201, "Inverter"); }},
            {"getFaultMark", [&] { s->getFaultMark(1201, "Inverter"); }},
            {"getFaultDebug", [&] { s->getFaultDebug(1201); }},
            {"clearFaultLine", [&] { s->clearFaultLine(); }},
            {"historyRecordDownload", [&] { s->historyRecordDownload(1201); }},
            {"scodeRecordDownload", [&] { s->scodeRecordDownload(1201); }},
            {"getSettingValues1000K", [&] { s->getSettingValues1000K(); }},
            {"getSettingValuesKVD", [&] { s->getSettingValuesKVD(); }},
            {"getSettingValuesKVC11", [&] { s->getSettingValuesKVC11(); }},
            {"getSettingValues", [&] { s->getSettingValues(); }},
            {"getTriggerControlValues", [&] { s->getTriggerControlValues(); }},
            {"getSysConfigValues", [&] { s->getSysConfigValues(); }},
            {"readSetting301", [&] { s->readSetting301(); }},
            {"sendRemoteCommand", [&] { s->sendRemoteCommand(1201, 7); }},
            {"writeSingleRegister", [&] { s->writeSingleRegister(1201, 7); }},
            {"getUpsLockInfo", [&] { s->getUpsLockInfo(); }},
            {"writeOneRegister", [&] { s->writeOneRegister(1201, 7); }},
            {"writeSettingValues",
             [&] {
                 EXmlParser::WriteReginfo write;
                 write.registerIndex = "330";
                 write.registerCount = 3;
                 write.values = QStringList{"1", "65535", "40000"};
                 s->writeSettingValues(write);
             }},
            {"badWrite",
             [&] {
                 EXmlParser::WriteReginfo write;
                 write.registerIndex = "330";
                 write.registerCount = 2;
                 write.values = QStringList{"1"};
                 s->writeSettingValues(write);
             }},
        };
        // A name missing from the map would give an empty std::function, and calling it throws
        // std::bad_function_call.
        calls.value(operation)();
        // None of these operations touches the periodic queue.
        QVERIFY(m_link.periodic.isEmpty());
        QCOMPARE(describe(m_link.realTime), requests);
        if (detail.isEmpty())
            return;
        const ModbTaskStruct& task = m_link.realTime.first();
        if (detail.startsWith("tag"))
            QCOMPARE(task.tag, QString("Inverter"));
        if (detail.endsWith("ascii"))
            QCOMPARE(task.protocolId, int(ModbusProtocal::ProtocolAscii));
        if (detail.startsWith("value"))
            QCOMPARE(int(task.regValue), detail.mid(6).toInt());
        if (detail.startsWith("data"))
            QCOMPARE(task.data.toHex(), detail.mid(5).toLatin1());
    }

    void cardRequests_data()
    {
        using namespace CardRequest;
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::newRow("device list") << "getSnmpDeviceMgt" << int(DeviceList) << "action" << "all";
        QTest::newRow("settings edit") << "snmpSettingUps" << int(SettingsEdit) << "action" << "edit";
        QTest::newRow("setting values") << "getSnmpSettingValues" << int(SettingValues) << "params[87]" << "2_0_20087";
        QTest::newRow("home values") << "getSnmpHomeIndex" << int(HomeValues) << "params[148]" << "2_0_10148";
        QTest::newRow("data log") << "snmpHistoryRecordDownload" << int(DataLogPage) << "curPage" << "1";
        QTest::newRow("data log page") << "snmpLogSkipPageInfoDownload" << int(DataLogPage) << "curPage" << "3";
        QTest::newRow("current alarms") << "snmpCurrentAlarmsDownload" << int(CurrentAlarms) << "action" << "all";
        QTest::newRow("alarm history") << "snmpHistoryAlarmsDownload" << int(AlarmHistoryPage) << "level[2]" << "4";
        QTest::newRow("alarm history page") << "snmpHistoryAlarmSkipPageInfoDownload" << int(AlarmHistoryPage)
                                            << "curPage" << "3";
        QTest::newRow("alarm history file") << "snmpDownloadHistAlarmsFiles" << int(AlarmHistoryFile) << "action"
                                            << "download";
        QTest::newRow("data log file") << "snmpDownloadHistoryFiles" << int(DataLogFile) << "action" << "download";
    }

    void cardRequests()
    {
        QFETCH(QString, operation);
        QFETCH(int, kind);
        QFETCH(QString, field);
        QFETCH(QString, value);
        // Passed as the alarm levels. The "alarm history" row expects its third entry in
        // "level[2]".
        const QStringList levels = {"2", "3", "4"};
        // The same table is run once for a card scheduler and once for a serial one.
        auto calls = [&](PeriodAndRealTimeTaskMgr* s) {
            const QMap<QString, std::function<void()>> table = {
                {"getSnmpDeviceMgt", [&] { s->getSnmpDeviceMgt(); }},
                {"snmpSettingUps", [&] { s->snmpSettingUps({{"20031", "230"}}); }},
                {"getSnmpSettingValues", [&] { s->getSnmpSettingValues(); }},
                {"getSnmpHomeIndex", [&] { s->getSnmpHomeIndex(); }},
                {"snmpHistoryRecordDownload", [&] { s->snmpHistoryRecordDownload(QString(), QString()); }},
                {"snmpLogSkipPageInfoDownload", [&] { s->snmpLogSkipPageInfoDownload(3, QString(), QString()); }},
                {"snmpCurrentAlarmsDownload", [&] { s->snmpCurrentAlarmsDownload(); }},
                {"snmpHistoryAlarmsDownload", [&] { s->snmpHistoryAlarmsDownload(QString(), QString(), levels); }},
                {"snmpHistoryAlarmSkipPageInfoDownload", [&] { s->snmpHistoryAlarmSkipPageInfoDownload(3); }},
                {"snmpDownloadHistAlarmsFiles", [&] { s->snmpDownloadHistAlarmsFiles(QString(), QString(), levels); }},
                {"snmpDownloadHistoryFiles", [&] { s->snmpDownloadHistoryFiles(QString(), QString()); }},
            };
            table.value(operation)();
        };
        auto c = card("SNMP(ZNX)_127.0.0.1", 0);
        calls(c.get());
        QVERIFY(m_link.periodic.isEmpty());
        // Each operation queues exactly one real-time card request, carrying the kind, the checked
        // parameter and a url on the card's host.
        QCOMPARE(m_link.realTime.size(), 1);
        QCOMPARE(int(m_link.realTime.first().funcCode), kind);
        QCOMPARE(m_link.realTime.first().params.value(field), value);
        QVERIFY(m_link.realTime.first().url.startsWith("http://127.0.0.1"));

        // A serial device never gets a card request on its line.
        m_link.clear();
        auto s = serial("KV31(10-20kVA)_COM7_1");
        // The serial device queues nothing for any card operation.
        calls(s.get());
        QVERIFY(m_link.realTime.isEmpty());
    }

    void cardDeviceGetsNoModbusRequest()
    {
        auto c = card("SNMP(ZNX)_127.0.0.1", 0);
        // Modbus operations, background turns and serial ticks on a card device all queue nothing.
        c->getSettingValues();
        c->historyRecordDownload(1);
        c->writeOneRegister(390, 1);
        c->pollDeviceInfo();
        c->slotVisualDataTimeOut();
        QVERIFY(m_link.realTime.isEmpty());
        QVERIFY(m_link.periodic.isEmpty());
        // ... and a serial device no card tick.
        auto s = serial("KV31(10-20kVA)_COM7_1");
        // A card tick on a serial device queues nothing either.
        s->slotSnmpDataTimeOut();
        QVERIFY(m_link.periodic.isEmpty());
    }

    void backgroundRounds_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QStringList>("reads");
        // The reads a background turn queues for each model. "Auto" reads only 3/1/80, and ZND
        // only 66/0/81.
        QTest::newRow("waiting for detection") << "Auto_COM1_1" << QStringList{"3/1/80"};
        QTest::newRow("ZND") << "ZND(60-1200kVA)_COM1_2" << QStringList{"66/0/81"};
        QTest::newRow("ZND31") << "ZND31(5-20kVA)_COM1_3" << QStringList{"4/81/40", "4/3071/120"};
        QTest::newRow("ZNX") << "ZNX/ZEX(10-600kVA)_COM1_4" << QStringList{"4/81/40", "4/3071/120"};
        QTest::newRow("other") << "KV31(10-20kVA)_COM1_5" << QStringList{"4/81/40", "4/121/120"};
    }

    // A background turn queues the model's short read set, however many
    // periodic requests of other devices wait; a turn that finds the
    // device's last set still waiting is skipped.
    void backgroundRounds()
    {
        QFETCH(QString, device);
        QFETCH(QStringList, reads);
        auto s = serial(device);
        // Forty requests of another device. They must not keep this device's turn from queueing.
        fillPeriodic(40, "ZND(60-1200kVA)_COM1_9"); // a polled device's backlog
        // The turn's reads land after the backlog, so mid(40) shows exactly them.
        s->pollDeviceInfo();
        QCOMPARE(describe(m_link.periodic.mid(40)), reads);
        QVERIFY(m_link.realTime.isEmpty());
        // The set still waits, so this turn is skipped. tellsWaitingReads stays off here, so
        // periodicTaskWaits answers false throughout.
        s->pollDeviceInfo();
        QCOMPARE(m_link.periodic.size(), 40 + reads.size());
        QCOMPARE(s->turnsSkipped(), 1);
        // One request of the set still waits: skipped as well.
        const int skipped = reads.size() > 1 ? 2 : 1;
        if (reads.size() > 1) {
            m_link.periodic.removeAt(40);
            s->pollDeviceInfo();
            QCOMPARE(m_link.periodic.size(), 40 + reads.size() - 1);
            QCOMPARE(s->turnsSkipped(), skipped);
        }
        // Its set was read: the next turn queues it again.
        m_link.periodic = m_link.periodic.mid(0, 40);
        s->pollDeviceInfo();
        QCOMPARE(describe(m_link.periodic.mid(40)), reads);
        QCOMPARE(s->turnsSkipped(), skipped);
    }

    // Protocol id 2 (Modbus TCP) has no link: nothing is queued, no tick counts.
    void modbusTcpDeviceHasNoLink()
    {
        // No connection exists for Modbus TCP in AppContext.
        QVERIFY(!AppContext::instance().getConn(ModbusProtocal::ProtocolTcp));
        // The plain scheduler, with its own link() and not the recording one.
        PeriodAndRealTimeTaskMgr s;
        s.setSerialDevice(ModbusProtocal::ProtocolTcp, "1", "9600", "KV31(10-20kVA)_10.0.0.9");
        QSignalSpy polls(&s, &PeriodAndRealTimeTaskMgr::sigOnceVisualDataPoll);
        // Compared afterwards to show that nothing reached the application's serial link.
        const int realTime = AppContext::instance().serialConn()->realTimeTaskCount();
        s.slotVisualDataTimeOut();
        s.getSettingValues();
        s.pollDeviceInfo();
        // No tick counted as a poll.
        QCOMPARE(polls.count(), 0);
        QCOMPARE(AppContext::instance().serialConn()->realTimeTaskCount(), realTime);
        QCOMPARE(AppContext::instance().serialConn()->periodicTaskCount(), 0);
    }

    void secondSetUpReplacesTheBuilder()
    {
        auto s = serial("KV31(10-20kVA)_COM7_1");
        // QPointer turns null once the object it points to is deleted. It lets the test see that
        // the old builder is gone.
        QPointer<const IModbusTaskMgr> first = s->taskBuilder();
        QVERIFY(first);
        s->setSerialDevice(ModbusProtocal::ProtocolAscii, "7", "19200", "KV31(10-20kVA)_COM7_7");
        // Setting the device up again deletes the old builder. findChildren then shows exactly one
        // builder child.
        QVERIFY(!first);
        QCOMPARE(s->findChildren<IModbusTaskMgr*>().size(), 1);
        s->readSetting301();
        // The request uses the new settings: slave 7, ASCII, 19200 baud.
        QCOMPARE(int(m_link.realTime.last().slaveAddr), 7);
        QCOMPARE(m_link.realTime.last().protocolId, int(ModbusProtocal::ProtocolAscii));
        QCOMPARE(m_link.realTime.last().baudRate, 19200);

        QPointer<const IModbusTaskMgr> second = s->taskBuilder();
        // Switching to a card device replaces the builder as well, and the new one uses the card's
        // host.
        s->setSnmpDevice(ModbusProtocal::ProtocolCard, "127.0.0.5", "SNMP(ZNX)_127.0.0.5");
        QVERIFY(!second);
        QCOMPARE(s->taskBuilder()->hostAddress(), QString("127.0.0.5"));
        QCOMPARE(s->findChildren<IModbusTaskMgr*>().size(), 1);
    }

    // Serial edition: the serial timer at the serial interval; every start
    // makes the next tick a first tick.
    void pollTimers()
    {
        auto s = serial("KV31(10-20kVA)_COM7_1");
        // The two timers, in the order they were made: serial, card.
        const QList<QTimer*> timers = s->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
        QCOMPARE(timers.size(), 2);
        QTimer* serialTimer = timers.at(0);
        QTimer* cardTimer = timers.at(1);
        s->StartPollTimer();
        QVERIFY(serialTimer->isActive());
        QVERIFY(!cardTimer->isActive());
        // The serial interval is the second value of pollIntervals(), and it must be positive for
        // the tick below to fire.
        QCOMPARE(serialTimer->interval(), AppContext::instance().pollIntervals().second);
        QVERIFY(serialTimer->interval() > 0);
        // QTRY runs the event loop for up to five seconds until the first timed tick has queued
        // the start-up reads.
        QTRY_COMPARE_WITH_TIMEOUT(describe(m_link.realTime), kGeneralReads, 5000);

        // Started again: the start-up reads once more.
        s->StartPollTimer();
        // A second start makes the next tick a first tick, adding another three start-up reads: 3
        // + 3 = 6.
        QTRY_COMPARE_WITH_TIMEOUT(m_link.realTime.size(), 6, 5000);
        s->StopPollTimer();
        // After the stop the scheduler no longer reports that it is polling.
        QVERIFY(!s->isPolling());
    }
};

// Creates the application object that the timers, signals and AppContext need, then runs every
// private slot in turn.
QTEST_MAIN(TestPeriodAndRealTimeTaskMgr)
#include "tst_periodandrealtimetaskmgr.moc"
