// Twelve devices remembered on three serial lines at 9600 baud, each line
// served by a UPS simulator that holds every reply back by its wire time
// (--wire-baud, full-duplex) and kReplyDelayMs more, as devices that take
// their time: four "KV11(1-3kVA)" on the first line, four "ZND(60-1200kVA)"
// on the second and four "KV31(10-20kVA)" on the third. The program starts
// with them marked for reconnection; the KV31 at slave 4, remembered last,
// is the selected device.
//
// Its line carries the KV31's whole read set every second (about 0.85 s of
// it), but not always the other devices' turns beside it: now and then it
// falls behind. Over kWatchS seconds after a warm-up of kWarmUpMs:
// - its live-data read (code 3, register 1, 80 registers) reaches the line
//   after at least kLiveShare of its poll ticks, before the next one;
// - each of its other reads at least once in every kOwnReadsGapS;
// - every other device is read at least once in every kOthersGapS.
// A request counts as a device read once the simulator logged it.

#include "app/appcontext.h"
#include "app/messagebus.h"
#include "app/serialportaccessmanager.h"
#include "app/settingsfiles.h"
#include "host/comportmap.h"
#include "link/modbusasciiortuconn.h"
#include "link/periodandrealtimetaskmgr.h"

#include "devicemgrsupport.h"
#include "linepacesupport.h"
#include "mainexesupport.h"

#include <QtTest>

#include <array>
#include <memory>

namespace {

constexpr int kFirstCom = 21;
constexpr int kPerLine = 4;
const char* const kLineModels[] = {"KV11(1-3kVA)", "ZND(60-1200kVA)", "KV31(10-20kVA)"};
constexpr int kReplyDelayMs = 40;
constexpr int kWarmUpMs = 10000;
constexpr int kWatchS = 40;
constexpr double kLiveShare = 0.95;
constexpr double kOwnReadsGapS = 5;
constexpr double kOthersGapS = 20;

bool isLiveDataRead(const UpsSimulator::LogLine& request)
{
    return request.field("fc") == 3 && request.field("start") == 1 && request.field("count") == 80;
}

} // namespace

class TestSelectedPaceSim : public MainWindowFixture
{
    Q_OBJECT
    std::array<std::unique_ptr<UpsSimulator>, 3> m_lines;
    QList<QStringList> m_keys; // by line

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(startProgramFiles(m_dir.path()));
        const QString remembered = m_dir.filePath("restartSetting.ini");
        for (int line = 0; line < 3; ++line) {
            const int com = kFirstCom + line;
            const QString folder = m_dir.filePath(QStringLiteral("line%1").arg(line + 1));
            QVERIFY(QDir().mkpath(folder));
            auto sim = std::make_unique<UpsSimulator>(folder);
            QStringList args{"--frozen", "--wire-baud", "9600", "--reply-delay-ms", QString::number(kReplyDelayMs)};
            QStringList keys;
            for (int slave = 1; slave <= kPerLine; ++slave) {
                args << "--slave" << QStringLiteral("addr=%1,model=%2").arg(slave).arg(kLineModels[line]);
                const QString key = serialKey(kLineModels[line], com, slave);
                keys << key;
                // Groups are read in the order of their names: the KV31 at 4 comes last.
                writeIniGroup(remembered, QStringLiteral("G%1").arg(line * kPerLine + slave, 2, 10, QChar('0')),
                              {{"RESCONNEN", "1"}, {"DEVNAME", key}, {"BAUDRATED", "9600"}, {"PROTOCALTYPE", "RTU"},
                               {"SERIALNUM", QStringLiteral("COM%1").arg(com)}, {"ADDRESS", QString::number(slave)},
                               {"PORT", "0"}});
            }
            QVERIFY(sim->start(args));
            QVERIFY(ComPortMap::mapPort(com, sim->linkPath()));
            m_lines.at(size_t(line)) = std::move(sim);
            m_keys << keys;
        }
        QVERIFY(startWindow());
    }
    void cleanupTestCase()
    {
        endWindow();
        for (int line = 0; line < 3; ++line)
            AppContext::instance().serialPortMgr()->closePort(QStringLiteral("COM%1").arg(kFirstCom + line));
    }

    void liveDataAtEveryTick()
    {
        const QString selected = m_keys.last().last();
        for (const QStringList& keys : qAsConst(m_keys)) {
            for (const QString& key : keys)
                QCOMPARE(state(key), QString("CONN"));
        }
        QCOMPARE(AppContext::instance().currentDeviceName(), selected);
        QCOMPARE(serialLink()->polledDevice(), selected);
        PeriodAndRealTimeTaskMgr* scheduler = pollSchedulerOf(*m_window, selected);
        QVERIFY(scheduler && scheduler->isPolling());

        QList<double> ticks;
        QObject context;
        for (auto tick : {&PeriodAndRealTimeTaskMgr::sigOnceVisualDataPoll, &PeriodAndRealTimeTaskMgr::sigPollTickDropped})
            connect(scheduler, tick, &context, [&ticks] { ticks << unixNow(); });
        QTest::qWait(kWarmUpMs);
        ticks.clear();
        const double from = unixNow();
        QTest::qWait(kWatchS * 1000);
        const double to = unixNow();
        QTest::qWait(1500); // the reads of the last tick reach the simulator

        // A tick is served when a live-data read reached the line after it,
        // before the next tick.
        const UpsSimulator& line = *m_lines.back();
        QList<double> live;
        QMap<QString, QList<double>> ownReads; // the others, by "fc/start/count"
        for (const UpsSimulator::LogLine& request : line.requests(0)) {
            if (request.field("slave") != slaveOf(selected))
                continue;
            if (isLiveDataRead(request))
                live << request.time;
            else if (request.time >= from && request.time <= to)
                ownReads[QStringLiteral("%1/%2/%3").arg(request.field("fc")).arg(request.field("start")).arg(request.field("count"))]
                    << request.time;
        }
        const int served = ticksServed(ticks, live, 1.5);
        const double share = ticks.isEmpty() ? 0 : double(served) / ticks.size();
        QList<double> liveInWindow;
        for (double t : qAsConst(live)) {
            if (t >= from && t <= to)
                liveInWindow << t;
        }
        reportLine(QStringLiteral("%1: live data read after %2 of %3 poll ticks (%4, at least %5), "
                                  "longest time between two %6 s")
                       .arg(selected)
                       .arg(served)
                       .arg(ticks.size())
                       .arg(share, 0, 'f', 3)
                       .arg(kLiveShare)
                       .arg(longestWait(liveInWindow, from, to), 0, 'f', 2));
        QVERIFY(ticks.size() >= kWatchS - 2);
        QVERIFY2(share >= kLiveShare, "the selected device's live data missed its poll ticks");
        QStringList ownLate;
        for (auto it = ownReads.cbegin(); it != ownReads.cend(); ++it) {
            const double gap = longestWait(it.value(), from, to);
            reportLine(QStringLiteral("  %1: %2 reads, longest unread %3 s (at most %4)")
                           .arg(it.key())
                           .arg(it->size())
                           .arg(gap, 0, 'f', 2)
                           .arg(kOwnReadsGapS));
            if (gap > kOwnReadsGapS)
                ownLate << it.key();
        }
        QCOMPARE(ownReads.size(), 3);
        QVERIFY2(ownLate.isEmpty(), qPrintable("read too seldom: " + ownLate.join(' ')));

        QStringList late;
        for (int i = 0; i < 3; ++i) {
            for (const QString& key : m_keys.at(i)) {
                if (key != selected)
                    reportPace(key, false, {m_lines.at(size_t(i)).get(), slaveOf(key)}, from, to, kOthersGapS, late);
            }
        }
        QVERIFY2(late.isEmpty(), qPrintable(late.join('\n')));
        QVERIFY2(m_prompts->texts().isEmpty(), qPrintable(m_prompts->texts().join('|')));
    }
};

QTEST_MAIN(TestSelectedPaceSim)
#include "tst_selectedpace_sim.moc"
