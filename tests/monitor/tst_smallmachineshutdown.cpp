// The shutdown actions of the small models with profiles built here, a
// recording host power and the options in a smallMachine.ini of the test's
// own: which branch acts, once per event, the register 358 value and its
// limit, power-offs never postponed, a failed power-off, the user program,
// and the announcements that must not act (options off, another model, a
// short main status, a device not selected, a replayed workbook block).

#include "app/appcontext.h"
#include "app/messagebus.h"
#include "app/settingsfiles.h"
#include "decode/modbusdataparser.h"
#include "host/hostpower.h"
#include "host/userprogram.h"
#include "monitor/smallmachineshutdown.h"
#include "monitor/visualdatainfowgt.h"

#include "configsupport.h"
#include "pagesupport.h"

#include <QListWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace EXmlParser;
using namespace SmallMachineRules;

namespace {

// These five names key both the device profiles and the list items; the ZND one is the model
// isShutdownModel rejects, so rows using it must act on nothing.
const QString kKv11Small = "KV11(1-3kVA)_COM7_1";
const QString kKvc11 = "KVC11/KPC11(1-3kVA)_COM7_2";
const QString kKv11Big = "KV11(6-20kVA)_COM7_3";
const QString kKv31 = "KV31(10-20kVA)_COM7_4";
const QString kZnd = "ZND(60-1200kVA)_COM7_5";

// Records the power-offs asked for and answers them as told, later, as
// the bus would.
class RecordingHostPower : public HostPower
{
public:
    // Seconds of each power-off asked for, in call order; actions compares it with the row's
    // powerOffs.
    QList<int> requests;
    bool refuse = false;
    // The request is recorded at once but answered through a queued call, so the shutdown only
    // learns of success or failure once events are processed; this is why actions calls
    // processEvents after each announcement and the refusal test waits with QTRY_COMPARE.
    void requestPowerOff(int seconds) override
    {
        requests << seconds;
        // Read at request time, so changing refuse afterwards leaves an answer already queued
        // unchanged.
        const bool ok = !refuse;
        QMetaObject::invokeMethod(
            this,
            [this, seconds, ok] {
                if (ok)
                    emit succeeded(seconds);
                else
                    emit failed(seconds, "org.freedesktop.DBus.Error.AccessDenied: refused");
            },
            Qt::QueuedConnection);
    }
};

using Options = QMap<QString, QString>;
// One announcement: the main status texts, and the clock (s) at it.
struct Step {
    // Main status texts; entry 0 raises the mains branch and entry 1 the battery branch, as
    // rules_data shows.
    QStringList flags;
    // Fake clock in seconds, turned into m_nowMs before the step is announced; steps written as
    // {flags} all fall at 0.
    int atSeconds = 0;
};

} // namespace

// Needed so QList<Step> can be a QTest data column in actions_data.
Q_DECLARE_METATYPE(QList<Step>)

class TestSmallMachineShutdown : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // One item per device, carrying its name under role 200; select matches on that role.
    QListWidget m_list;
    // Clock handed to each shutdown through setClock; init sets it back to 0 for every data row.
    qint64 m_nowMs = 0;

    QString iniPath() const { return m_dir.filePath("smallMachine.ini"); }

    // A name can be added twice, as livePageActsAndReplayDoesNot does; its profile is then
    // replaced and a second list item added.
    void addDevice(const QString& name, const QStringList& flags = {})
    {
        DeviceProfile p;
        p.baseInfo.Name = name;
        p.runInfo.deviceName = name;
        p.runInfo.mainStatusTexts = flags;
        AppContext::instance().setDeviceProfile(name, p);
        auto* item = new QListWidgetItem(name, &m_list);
        item->setData(200, name);
    }
    void select(const QString& name)
    {
        // The loop does not stop at a match, so with duplicate names the last matching row becomes
        // current; an unknown name leaves the current item as it was.
        for (int row = 0; row < m_list.count(); ++row) {
            if (m_list.item(row)->data(200).toString() == name)
                AppContext::instance().setCurrentItem(m_list.item(row));
        }
    }
    void setOptions(const Options& options)
    {
        // Removing the file first keeps options of an earlier row from carrying over;
        // initSmallMachineIni rebuilds it before the row's options go into group SMALLM.
        QFile::remove(iniPath());
        initSmallMachineIni(m_dir.path());
        writeIniGroup(iniPath(), "SMALLM", options);
    }
    // The shutdown holds a pointer to power, so power must outlive it; the tests declare power
    // before the shutdown, so it is destroyed after.
    std::unique_ptr<SmallMachineShutdown> makeShutdown(RecordingHostPower& power)
    {
        auto shutdown = std::make_unique<SmallMachineShutdown>();
        shutdown->setHostPower(&power);
        shutdown->setClock([this] { return m_nowMs; });
        return shutdown;
    }
    // The flags are stored in the profile before onLiveData is called, so the shutdown receives a
    // profile already holding them.
    void announce(SmallMachineShutdown& shutdown, const QString& name, const QStringList& flags)
    {
        DeviceProfile p;
        QVERIFY(AppContext::instance().getDeviceProfile(name, p));
        p.runInfo.mainStatusTexts = flags;
        AppContext::instance().setDeviceProfile(name, p);
        shutdown.onLiveData(name, p);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        initProgramResources();
        useSettingsFolder(m_dir.path(), 1);
        QVERIFY(installLanguageFile(0));
        for (const QString& name : {kKv11Small, kKvc11, kKv11Big, kKv31, kZnd})
            addDevice(name);
    }
    void init() { m_nowMs = 0; }

    // Fewer than two entries give None; with both entries raised the battery branch wins; entries
    // other than "0" and "1" still give Battery, as the last row shows.
    void rules_data()
    {
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<int>("branch");
        QTest::newRow("mains") << QStringList{"1", "0"} << int(Branch::Mains);
        QTest::newRow("battery") << QStringList{"0", "1"} << int(Branch::Battery);
        QTest::newRow("both: battery") << QStringList{"1", "1"} << int(Branch::Battery);
        QTest::newRow("clear") << QStringList{"0", "0"} << int(Branch::None);
        QTest::newRow("one entry") << QStringList{"1"} << int(Branch::None);
        QTest::newRow("none") << QStringList{} << int(Branch::None);
        QTest::newRow("other values") << QStringList{"2", "01"} << int(Branch::Battery);
    }
    void rules()
    {
        QFETCH(QStringList, flags);
        QFETCH(int, branch);
        QCOMPARE(int(branchOf(flags)), branch);
    }

    void modelsAndValues()
    {
        QVERIFY(isShutdownModel(kKv11Small));
        QVERIFY(isShutdownModel(kKvc11));
        QVERIFY(isShutdownModel(kKv11Big));
        QVERIFY(isShutdownModel(kKv31));
        QVERIFY(!isShutdownModel(kZnd));
        QVERIFY(!isShutdownModel("SNMP(KV11)_127.0.0.1"));

        // Seconds below 5, above 32767 or not numeric fall back to the default 5 with one note
        // each (four notes); 32767 itself is kept.
        QStringList notes;
        QCOMPARE(upsSecondsValue("0", 5, "TIMEB", &notes), 5);
        QCOMPARE(upsSecondsValue("3", 5, "TIMEB", &notes), 5);
        QCOMPARE(upsSecondsValue("40000", 5, "TIMEB", &notes), 5);
        QCOMPARE(upsSecondsValue("x", 5, "TIMED", &notes), 5);
        QCOMPARE(notes.size(), 4);
        notes.clear();
        QCOMPARE(upsSecondsValue("32767", 5, "TIMEB", &notes), 32767);
        // 0 minutes is kept without a note; 32768 above the limit 32767 and 11 above the limit 10
        // fall back to the default 1, giving two notes.
        QCOMPARE(minutesValue("0", 1, 32767, "TIMEA", &notes), 0);
        QVERIFY(notes.isEmpty());
        QCOMPARE(minutesValue("32768", 1, 32767, "TIMEA", &notes), 1);
        QCOMPARE(minutesValue("11", 1, 10, "TIMEC", &notes), 1);
        QCOMPARE(notes.size(), 2);

        notes.clear();
        // 1092 minutes and 15 s is 1092*60+15 = 65535, which fits without a note; one second more,
        // or 32767 and 32767, is limited to 65535 with a note; 3 and 20 give 3*60+20 = 200.
        QCOMPARE(upsDelayValue(1092, 15, &notes), uint16(65535));
        QVERIFY(notes.isEmpty());
        QCOMPARE(upsDelayValue(1092, 16, &notes), uint16(65535));
        QCOMPARE(upsDelayValue(32767, 32767, &notes), uint16(65535));
        QCOMPARE(notes.size(), 2);
        QCOMPARE(upsDelayValue(3, 20, nullptr), uint16(200));
    }

    void actions_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<Options>("options");
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<QList<int>>("writes");
        QTest::addColumn<QList<int>>("powerOffs");

        // With these options a mains event writes 3*60+20 = 200 to register 358 and asks a
        // power-off in 3*60 = 180 s.
        const Options mains = {{"EN", "1"}, {"CMBOXA", "1"}, {"TIMEA", "3"}, {"TIMEB", "20"}};
        const QStringList m = {"1", "0"}, b = {"0", "1"}, both = {"1", "1"}, clear = {"0", "0"};
        QTest::newRow("mains: once per event") << kKv11Small << mains << QList<Step>{{m}, {m}, {m}}
                                               << QList<int>{200} << QList<int>{180};
        // The first power-off falls at 180 s; at 200 s it is past, so the new event asks another.
        QTest::newRow("mains again after clear, earlier power-off past")
            << kKv11Small << mains << QList<Step>{{m, 0}, {clear, 10}, {m, 200}, {m, 201}} << QList<int>{200, 200}
            << QList<int>{180, 180};
        // At 20 s the earlier power-off at 180 s still lies ahead, so 358 is written again but no
        // later power-off is asked.
        QTest::newRow("mains again while the earlier power-off is ahead: not postponed")
            << kKv11Small << mains << QList<Step>{{m, 0}, {clear, 10}, {m, 20}} << QList<int>{200, 200}
            << QList<int>{180};
        // TIMEC 2 and TIMED 15 give a write of 2*60+15 = 135 and a power-off of 120; the repeat
        // adds nothing.
        QTest::newRow("both flags: battery only")
            << kKvc11 << Options{{"EN", "1"}, {"CMBOXA", "1"}, {"CMBOXC", "1"}, {"TIMEC", "2"}, {"TIMED", "15"}}
            << QList<Step>{{both}, {both}} << QList<int>{135} << QList<int>{120};
        // Mains gives 5*60+5 = 305 (TIMEB at its default 5) and a 300 s power-off; low battery at
        // 30 s gives 65 and 60, sooner than 300-30, so it is asked; the repeat at 31 s and mains
        // alone at 40 s add nothing.
        QTest::newRow("low battery during a mains event acts once, sooner power-off")
            << kKv31 << Options{{"EN", "1"}, {"CMBOXA", "1"}, {"TIMEA", "5"}, {"CMBOXC", "1"}, {"TIMEC", "1"}}
            << QList<Step>{{m, 0}, {both, 30}, {both, 31}, {m, 40}} << QList<int>{305, 65} << QList<int>{300, 60};
        // Without CMBOXA nothing is written; TIMEA 0 asks the power-off at once, so the battery's
        // 60 s is later and not asked.
        QTest::newRow("low battery during a mains event, later power-off not asked")
            << kKv11Big << Options{{"EN", "1"}, {"TIMEA", "0"}, {"TIMEC", "1"}} << QList<Step>{{m, 0}, {b, 0}}
            << QList<int>{} << QList<int>{0};
        QTest::newRow("mains without the UPS box: power-off only")
            << kKv11Small << Options{{"EN", "1"}, {"TIMEA", "2"}, {"TIMEB", "5"}} << QList<Step>{{m}}
            << QList<int>{} << QList<int>{120};
        // 1100*60 = 66000 s power-off, while the write 66000+5 is limited to 65535.
        QTest::newRow("stored sum above 65535 is limited")
            << kKv11Small << Options{{"EN", "1"}, {"CMBOXA", "1"}, {"TIMEA", "1100"}, {"TIMEB", "5"}}
            << QList<Step>{{m}} << QList<int>{65535} << QList<int>{66000};
        // TIMEA x reads as 1, TIMEB 2 as 5, TIMEC 12 as 1 and TIMED 99999 as 5, so both writes are
        // 65; the battery power-off at 60 s is no sooner than the mains one, so only one is asked.
        QTest::newRow("stored seconds below 5 read as 5, others as default")
            << kKv11Small
            << Options{{"EN", "1"}, {"CMBOXA", "1"}, {"TIMEA", "x"}, {"TIMEB", "2"}, {"CMBOXC", "1"},
                       {"TIMEC", "12"}, {"TIMED", "99999"}}
            << QList<Step>{{m}, {b}} << QList<int>{65, 65} << QList<int>{60};
        QTest::newRow("EN 0") << kKv11Small << Options{{"EN", "0"}, {"CMBOXA", "1"}} << QList<Step>{{m}, {b}}
                              << QList<int>{} << QList<int>{};
        QTest::newRow("another model") << kZnd << mains << QList<Step>{{m}, {b}} << QList<int>{} << QList<int>{};
        QTest::newRow("one-entry main status")
            << kKv11Small << mains << QList<Step>{{{"1"}}, {{}}} << QList<int>{} << QList<int>{};
        QTest::newRow("flags clear") << kKv11Small << mains << QList<Step>{{clear}} << QList<int>{}
                                     << QList<int>{};
    }
    void actions()
    {
        QFETCH(QString, device);
        QFETCH(Options, options);
        QFETCH(QList<Step>, steps);
        QFETCH(QList<int>, writes);
        QFETCH(QList<int>, powerOffs);
        setOptions(options);
        select(device);
        RecordingHostPower power;
        auto shutdown = makeShutdown(power);
        QSignalSpy sent(shutdown.get(), &SmallMachineShutdown::sendCommand);
        PromptRecorder prompts;
        for (const Step& step : steps) {
            // Set before announcing, so the shutdown's clock reads the step's time when it
            // decides.
            m_nowMs = step.atSeconds * 1000LL;
            announce(*shutdown, device, step.flags);
            // Delivers the queued host answers before the next step.
            QCoreApplication::processEvents();
        }
        QList<int> written;
        // Each sendCommand carries the device, register 358 and the value; only values are
        // collected for the comparison.
        for (const QList<QVariant>& call : qAsConst(sent)) {
            QCOMPARE(call.at(0).toString(), device);
            QCOMPARE(call.at(1).toInt(), 358);
            written << call.at(2).toInt();
        }
        QCOMPARE(written, writes);
        QCOMPARE(power.requests, powerOffs);
        QVERIFY(prompts.texts().isEmpty());
    }

    void deviceNotSelectedDoesNothing()
    {
        setOptions({{"EN", "1"}, {"CMBOXA", "1"}});
        select(kKv31);
        RecordingHostPower power;
        auto shutdown = makeShutdown(power);
        QSignalSpy sent(shutdown.get(), &SmallMachineShutdown::sendCommand);
        // The announcement is for a device other than the selected KV31, so nothing is written or
        // asked.
        announce(*shutdown, kKv11Small, {"1", "0"});
        QCOMPARE(sent.count(), 0);
        QVERIFY(power.requests.isEmpty());
    }

    void refusedPowerOffIsShownAndNotKept()
    {
        // TIMEA 3 gives 180 s for mains and TIMEC 5 gives 300 s for battery.
        setOptions({{"EN", "1"}, {"TIMEA", "3"}, {"TIMEC", "5"}});
        select(kKv11Small);
        RecordingHostPower power;
        power.refuse = true;
        auto shutdown = makeShutdown(power);
        PromptRecorder prompts;
        LogCapture log;
        announce(*shutdown, kKv11Small, {"1", "0"});
        QTRY_COMPARE(prompts.texts(), QStringList{"PC关机失败"});
        QVERIFY(log.containsPart("org.freedesktop.DBus.Error.AccessDenied"));
        // Not taken as done: a later power-off of the event is asked for.
        announce(*shutdown, kKv11Small, {"1", "1"});
        // 300 s is asked even though it is later than 180 s, showing the refused power-off was not
        // kept as pending.
        QCOMPARE(power.requests, (QList<int>{180, 300}));
    }

    // The live data page hands its announcements on; its own device only,
    // never those of a workbook being loaded.
    void livePageActsAndReplayDoesNot()
    {
        setOptions({{"EN", "1"}, {"CMBOXA", "1"}, {"TIMEA", "3"}, {"TIMEB", "20"}});
        // The profile is stored with the mains flag already raised, and the item added here is the
        // one select makes current.
        addDevice(kKv11Small, {"1", "0"});
        select(kKv11Small);
        VisualDataInfoWgt page;
        RecordingHostPower power;
        page.smallMachineShutdown()->setHostPower(&power);
        page.showDataPage(kKv11Small, 0);
        QSignalSpy sent(AppContext::instance().messageBus(), &CMessageBus::sigSendCommandContorl);

        ModbusDataParser* parser = AppContext::instance().modbusDataParser();
        QVERIFY(parser);
        QVERIFY(!parser->isDecodingStoredBlock());
        // Decoding alone leaves the stored flags at "1","0" and neither sends nor asks anything.
        parser->decodeLiveDataRegs(QVector<quint16>(80, 0), kKv11Small);
        DeviceProfile p;
        QVERIFY(AppContext::instance().getDeviceProfile(kKv11Small, p));
        QCOMPARE(p.runInfo.mainStatusTexts, (QStringList{"1", "0"}));
        QCOMPARE(sent.count(), 0);
        QVERIFY(power.requests.isEmpty());

        QVector<uint16> regs(80, 0);
        // Only this announcement makes the page act: write 200 = 3*60+20 and a power-off of 180.
        emit AppContext::instance().messageBus()->sigVisualDataParser(kKv11Small, regs);
        QCOMPARE(sent.count(), 1);
        QCOMPARE(sent.first().at(2).toInt(), 200);
        QCOMPARE(power.requests, QList<int>{180});
    }

    // The user program once per event; a missing one is reported and tried
    // again in the next event.
    void userProgramOncePerEvent()
    {
        // The script appends one line to runs.txt in the prog folder, then keeps running in sleep
        // until it is stopped.
        QVERIFY(writeWholeFile(m_dir.filePath("prog/run.sh"), "#!/bin/sh\necho x >> runs.txt\nexec sleep 30\n"));
        QVERIFY(QFile::setPermissions(m_dir.filePath("prog/run.sh"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // PATH first names a file that does not exist, so the first event must report a failed
        // start.
        setOptions({{"EN", "1"}, {"READEN", "1"}, {"PATH", m_dir.filePath("prog/missing")},
                    {"DIRPATH", m_dir.filePath("prog")}, {"TIMEE", "1"}});
        select(kKv11Small);
        RecordingHostPower power;
        auto shutdown = makeShutdown(power);
        // Shortened minute and grace period so the program is stopped within the wait below.
        shutdown->setMinuteMs(400);
        shutdown->userProgram()->setGraceMs(500);
        PromptRecorder prompts;
        announce(*shutdown, kKv11Small, {"1", "0"});
        QTRY_COMPARE(prompts.texts(), QStringList{"程序启动失败"});
        // Battery raised in the same event does not try the program again.
        announce(*shutdown, kKv11Small, {"1", "1"});
        QTest::qWait(100);
        QCOMPARE(prompts.texts().size(), 1); // once per event

        // Only PATH is rewritten; clearing the flags ends the event and the mains flag starts a
        // new one, which runs the program.
        writeIniGroup(iniPath(), "SMALLM", {{"PATH", m_dir.filePath("prog/run.sh")}});
        announce(*shutdown, kKv11Small, {"0", "0"});
        announce(*shutdown, kKv11Small, {"1", "0"});
        QSignalSpy stopped(shutdown->userProgram(), &UserProgram::stopped);
        QTRY_VERIFY_WITH_TIMEOUT(stopped.count() == 1, kWaitSlackMs);
        QCOMPARE(prompts.texts(), (QStringList{"程序启动失败", "程序关闭成功"}));
        // A single line proves the program was started exactly once.
        QCOMPARE(readWholeFile(m_dir.filePath("prog/runs.txt")), QByteArray("x\n"));
    }
};

QTEST_MAIN(TestSmallMachineShutdown)
#include "tst_smallmachineshutdown.moc"
