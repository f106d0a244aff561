// The polled device's pace beside the background rounds: 12 serial devices
// on 3 pseudo-terminal lines served by tools/upssim (four slave addresses a
// line, one model a line: KV11, ZND, KV31), created and connected through
// the device list as the program does it. The last one connected (a KV31,
// whose tick reads four blocks) is the polled device; the other eleven are
// served by the background rounds. The set-up runs once without wire time
// (replies go at once) and once with the wire time of a 9600 baud line
// (upssim --wire-baud 9600), each variant in a process of its own. With
// "znd" as third argument the lines are KV11, KV31, ZND and a ZND (six
// blocks a tick, more than a 9600 baud line carries in a second) is polled.
//
// Printed per variant, each beside its target:
// - the polled device's live-data reads received by the simulator against
//   the ticks its timer fired: the share of ticks a live-data read followed
//   before the next tick, target at least kLiveShareTarget where the line
//   carries the polled device's whole set every second (the KV31 variant),
//   and the longest time between two of them, target at most
//   kLiveGapTarget poll intervals: a tick leaves out a read that still
//   waits from the tick before (a line too full for a read a tick asks it
//   as soon as it was taken), so fewer reads than ticks reach a full line,
//   but none of them waits behind a backlog; beside it the ticks dropped
//   (every read still waiting);
// - each background device's turns per minute (its short read set received
//   by the simulator), beside the round rule's figure: one round per tick,
//   two turns a round among the 12 connected devices, so each device has a
//   turn every sixth round, 10 a minute at the 1000 ms poll interval. A
//   line too slow to carry every read set holds the background devices
//   below that figure (the polled device goes first); the target is then
//   at least a third of it (a device gets at least every third turn).
//
//   bench_selected_pace [seconds per variant, default 90] [wire baud, 0 none] [znd]
//
// Without the second argument both variants run, one after the other.
// Exit code 1 when a target is missed.

#include "app/appcontext.h"
#include "app/messagebus.h"
#include "host/comportmap.h"
#include "link/periodandrealtimetaskmgr.h"
#include "monitor/surveilanceinfomgr.h"
#include "monitor/surveillancelistwgt.h"

#include "benchsupport.h"
#include "devicemgrsupport.h"
#include "linepacesupport.h"
#include "upssimulator.h"

#include <QApplication>
#include <QDateTime>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr double kLiveGapTarget = 2.5; // poll intervals between two live-data reads, at most
constexpr double kLiveShareTarget = 0.95; // ticks followed by a live-data read, at least (KV31 variant)
constexpr double kTurnShareTarget = 1.0 / 3; // a background device's turns against the round rule
constexpr int kLines = 3;
constexpr int kPerLine = 4;
constexpr int kFirstPort = 31; // COM31 ...
constexpr int kWarmUpMs = 8000;
const QString kZnd = QStringLiteral("ZND(60-1200kVA)");
// One model a line; the last line's model is the polled device's.
QStringList g_models = {QStringLiteral("KV11(1-3kVA)"), kZnd, QStringLiteral("KV31(10-20kVA)")};

QString deviceKey(int line, int slave)
{
    return QStringLiteral("%1_%2%3").arg(g_models.at(line)).arg(kFirstPort + line).arg(slave, 3, 10, QChar('0'));
}

// The first request of a background device's short read set.
bool startsReadSet(int line, const UpsSimulator::LogLine& request)
{
    if (g_models.at(line) == kZnd) // the alarm bits alone
        return request.field(QStringLiteral("fc")) == 66;
    return request.field(QStringLiteral("fc")) == 4 && request.field(QStringLiteral("start")) == 81;
}

bool isLiveDataRead(const UpsSimulator::LogLine& request)
{
    return request.field(QStringLiteral("fc")) == 3 && request.field(QStringLiteral("start")) == 1 &&
           request.field(QStringLiteral("count")) == 80;
}

double nowSeconds()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// Both variants, each in a process of its own (the program's context is one
// per process).
int runBoth(const QString& program, int seconds)
{
    bool met = true;
    for (const int baud : {0, 9600}) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(program, {QString::number(seconds), QString::number(baud), QStringLiteral("kv31")});
        if (!child.waitForStarted() || !child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit)
            return 2;
        if (child.exitCode() == 2)
            return 2;
        met = met && child.exitCode() == 0;
    }
    return met ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? qMax(10, QString::fromLocal8Bit(argv[1]).toInt()) : 90;
    if (argc <= 2)
        return runBoth(QCoreApplication::applicationFilePath(), seconds);
    const int wireBaud = qMax(0, QString::fromLocal8Bit(argv[2]).toInt());
    if (argc > 3 && QString::fromLocal8Bit(argv[3]).compare(QLatin1String("znd"), Qt::CaseInsensitive) == 0)
        g_models = QStringList{QStringLiteral("KV11(1-3kVA)"), QStringLiteral("KV31(10-20kVA)"), kZnd};
    QTemporaryDir dir;
    int boxes = 0;
    if (!startSerialBench("bench_selected_pace", dir.path(), boxes))
        return 2;

    std::vector<std::unique_ptr<UpsSimulator>> lines;
    QStringList keys;
    for (int line = 0; line < kLines; ++line) {
        const QString folder = dir.path() + QStringLiteral("/line%1").arg(line);
        QDir().mkpath(folder);
        auto sim = std::make_unique<UpsSimulator>(folder);
        QStringList args{QStringLiteral("--frozen")};
        if (wireBaud > 0)
            args << QStringLiteral("--wire-baud") << QString::number(wireBaud);
        for (int slave = 1; slave <= kPerLine; ++slave) {
            args << QStringLiteral("--slave") << QStringLiteral("addr=%1,model=%2").arg(slave).arg(g_models.at(line));
            keys << deviceKey(line, slave);
        }
        if (!sim->start(args) || !ComPortMap::mapPort(kFirstPort + line, sim->linkPath())) {
            std::fprintf(stderr, "bench_selected_pace: the simulator of line %d did not start\n", line);
            return 2;
        }
        lines.push_back(std::move(sim));
    }

    SurveilanceInfoMgr mgr;
    const int connected = createAndConnectSerialDevices(mgr, keys);
    const QString polled = keys.last();
    PeriodAndRealTimeTaskMgr* scheduler = nullptr;
    mgr.getDevicePollTaskMgr(polled, scheduler);
    if (connected != keys.size() || !scheduler) {
        std::fprintf(stderr, "bench_selected_pace: %d of %d devices connected\n", connected, int(keys.size()));
        return 2;
    }
    const double interval = AppContext::instance().pollIntervals().second / 1000.0;
    std::printf("\nPolled device's pace: %d serial devices on %d lines of tools/upssim, %s, polled %s "
                "(poll interval %.1f s); %d s after %d s of warm-up\n",
                int(keys.size()), kLines,
                wireBaud > 0 ? qPrintable(QStringLiteral("wire time of %1 baud").arg(wireBaud)) : "no wire time",
                qPrintable(polled), interval, seconds, kWarmUpMs / 1000);
    std::fflush(stdout);

    QList<double> tickTimes;
    for (auto tick : {&PeriodAndRealTimeTaskMgr::sigOnceVisualDataPoll, &PeriodAndRealTimeTaskMgr::sigPollTickDropped})
        QObject::connect(scheduler, tick, scheduler, [&tickTimes] { tickTimes << nowSeconds(); });

    // The start-up reads and the first rounds are not measured.
    spin(kWarmUpMs);
    tickTimes.clear();
    const int ticksBefore = scheduler->serialTicks();
    const int droppedBefore = scheduler->droppedTicks();
    const int roundsBefore = mgr.pollRound().rounds();
    const double from = nowSeconds();
    spin(seconds * 1000);
    const double to = nowSeconds();
    const QList<double> watchedTicks = tickTimes;
    const int ticks = scheduler->serialTicks() - ticksBefore;
    const int dropped = scheduler->droppedTicks() - droppedBefore;
    const int rounds = mgr.pollRound().rounds() - roundsBefore;
    spin(1500); // the reads of the last tick reach the simulators

    int reached = 0;
    QList<double> liveReads;
    QList<double> allLiveReads; // also those after the watch, for its last tick
    QMap<QString, int> readSets;
    for (int line = 0; line < kLines; ++line) {
        for (const auto& request : lines[size_t(line)]->requests()) {
            const QString key = deviceKey(line, request.field(QStringLiteral("slave")));
            if (key == polled && isLiveDataRead(request))
                allLiveReads << request.time;
            if (request.time < from || request.time > to)
                continue;
            if (key == polled && isLiveDataRead(request)) {
                ++reached;
                liveReads << request.time;
            } else if (key != polled && startsReadSet(line, request)) {
                ++readSets[key];
            }
        }
    }

    const double minutes = (to - from) / 60.0;
    const double longestLive = longestWait(liveReads, from, to);
    const bool liveMet = longestLive <= kLiveGapTarget * interval;
    std::printf("Polled device: %d ticks, %d dropped (all reads waiting), %d live-data reads reached the line; "
                "longest time between two %.2f s   target <= %.1f s  %s\n",
                ticks, dropped, reached, longestLive, kLiveGapTarget * interval, liveMet ? "met" : "MISSED");
    const int served = ticksServed(watchedTicks, allLiveReads, 1.5);
    const double share = watchedTicks.isEmpty() ? 0 : double(served) / watchedTicks.size();
    const bool shareTargeted = g_models.last() != kZnd;
    const bool shareMet = !shareTargeted || share >= kLiveShareTarget;
    std::printf("  ticks followed by a live-data read before the next: %d of %d, share %.3f   %s\n", served,
                int(watchedTicks.size()), share,
                shareTargeted ? qPrintable(QStringLiteral("target >= %1  %2").arg(kLiveShareTarget).arg(shareMet ? "met" : "MISSED"))
                              : "no target (the line cannot carry the ZND's set every second)");

    const int perRound = BackgroundPollRound::devicesPerRound(int(keys.size()));
    const double ruleRate = interval > 0 ? 60.0 / interval * perRound / keys.size() : 0;
    std::printf("Background devices (%d rounds, %.1f a minute), turns per minute; round rule %.1f:\n", rounds,
                rounds / minutes, ruleRate);
    const double floor = ruleRate * kTurnShareTarget;
    bool turnsMet = true;
    for (const QString& key : qAsConst(keys)) {
        if (key == polled)
            continue;
        const double rate = readSets.value(key) / minutes;
        const bool met = rate >= floor - 0.05;
        turnsMet = turnsMet && met;
        std::printf("  %-28s %6.1f   target >= %.1f (round rule %.1f)  %s\n", qPrintable(key), rate, floor, ruleRate,
                    met ? "met" : "MISSED");
    }
    std::printf("Boxes shown: %d\n", boxes);
    std::fflush(stdout);

    emit AppContext::instance().messageBus()->sigqAppquit();
    return liveMet && shareMet && turnsMet ? 0 : 1;
}
