// How often the devices of one serial line are read when many share it:
// N devices on one pseudo-terminal line served by tools/upssim with the
// wire time of the line's speed (a "KV31(10-20kVA)" at slave 1, then a
// "ZNX/ZEX(10-600kVA)", a "KV11(1-3kVA)", a "ZND(60-1200kVA)", a KV31 and
// so on), created and connected through the device list as the program
// does it, then the KV31 at 1 or the ZND at 4 selected. The line speaks
// Modbus RTU; with the word "ascii" among the arguments after the first two
// it speaks Modbus ASCII (the simulator's slaves framing=ascii, the device
// records' protocol "ASCII"), whose frames take about twice as long on the
// wire.
//
// Printed, each beside its target:
// - the selected device's live values: how many, and the longest wait for
//   them; target at most 30 s (ASCII: 50 s);
// - the selected device's longest wait for all of its values: the longest
//   time one kind of its poll's reads (live values, alarms, status, ...:
//   each function code, start and count the simulator logged for it,
//   downloads and writes left out) went unread, and each kind's own; the
//   target is the README's figure for the line's speed and framing and the
//   selected model, within a third (1200 baud RTU: 15 s, a ZND 25 s; 9600
//   baud ASCII: 5 s, a ZND 6 s; 1200 baud ASCII: 30 s, a ZND 45 s), none
//   where the README gives none;
// - every other device's longest time unread, the longest and the median
//   of them, beside the pace of the background rounds (one turn a second,
//   one to five turns a round by the number of devices: 9 s with 9
//   devices, 15 s with 30, 25 s with 49, 40 s with 200). A line too full to
//   carry every read set holds the others below that pace: the selected
//   device takes every other request, and the target is then the figure
//   the README gives for such a line and framing (README_S, when given).
//
//   bench_line_pace <devices> <baud> [kv31|znd] [seconds, default 120] [README_S] [ascii]
//
// <devices>: 2 to 247, at least 4 with the ZND selected.
//
// Exit code 1 when a target is missed.

#include "app/appcontext.h"
#include "app/messagebus.h"
#include "host/comportmap.h"
#include "monitor/backgroundpollround.h"
#include "monitor/surveilanceinfomgr.h"

#include "benchsupport.h"
#include "devicemgrsupport.h"
#include "linepacesupport.h"
#include "upssimulator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kCom = 41;
constexpr int kWarmUpMs = 15000;
constexpr double kLiveTargetS = 30;
constexpr double kAsciiLiveTargetS = 50;
const char* const kModels[] = {"KV31(10-20kVA)", "ZNX/ZEX(10-600kVA)", "KV11(1-3kVA)", "ZND(60-1200kVA)"};

// The README's longest wait for all of the selected device's values on a
// line of a speed and framing, the KV31's and the ZND's.
struct SelectedFigure {
    bool ascii;
    int baud;
    double kv31S;
    double zndS;
};
const SelectedFigure kReadmeSelected[] = {{false, 1200, 15, 25}, {true, 9600, 5, 6}, {true, 1200, 30, 45}};

// The README's figure for the selected device, 0 where it gives none.
double readmeSelectedS(bool ascii, int baud, bool znd)
{
    for (const SelectedFigure& figure : kReadmeSelected) {
        if (figure.ascii == ascii && figure.baud == baud)
            return znd ? figure.zndS : figure.kv31S;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList words = app.arguments().mid(1);
    const bool ascii = words.removeAll(QStringLiteral("ascii")) > 0;
    if (words.size() < 2) {
        std::fprintf(stderr, "usage: bench_line_pace <devices> <baud> [kv31|znd] [seconds] [README_S] [ascii]\n");
        return 2;
    }
    const bool znd = words.size() > 2 && words.at(2).compare(QLatin1String("znd"), Qt::CaseInsensitive) == 0;
    const int devices = qBound(znd ? 4 : 2, words.at(0).toInt(), 247);
    const int baud = words.at(1).toInt();
    const int seconds = words.size() > 3 ? qMax(10, words.at(3).toInt()) : 120;
    const double readmeS = words.size() > 4 ? words.at(4).toDouble() : 0;
    const QString framing = ascii ? QStringLiteral("ASCII") : QStringLiteral("RTU");
    const double liveTargetS = ascii ? kAsciiLiveTargetS : kLiveTargetS;
    QTemporaryDir dir;
    int boxes = 0;
    if (!startSerialBench("bench_line_pace", dir.path(), boxes))
        return 2;

    UpsSimulator sim(dir.path());
    QStringList args{QStringLiteral("--frozen"), QStringLiteral("--wire-baud"), QString::number(baud)};
    QStringList keys;
    const QString wireFraming = framing.toLower();
    for (int slave = 1; slave <= devices; ++slave) {
        const char* model = kModels[(slave - 1) % 4];
        args << QStringLiteral("--slave")
             << QStringLiteral("addr=%1,model=%2,baud=%3,framing=%4").arg(slave).arg(model).arg(baud).arg(wireFraming);
        keys << serialKey(model, kCom, slave);
    }
    if (!sim.start(args) || !ComPortMap::mapPort(kCom, sim.linkPath())) {
        std::fprintf(stderr, "bench_line_pace: the simulator did not start\n");
        return 2;
    }
    SurveilanceInfoMgr mgr;
    for (const QString& key : qAsConst(keys)) {
        EXmlParser::DeviceBaseInfo record = serialDevice(key);
        record.baudRate = QString::number(baud);
        record.protocol = framing;
        createDevice(record);
    }
    int connected = 0;
    for (const QString& key : qAsConst(keys)) {
        mgr.deviceList()->setCurrentItem(mgr.deviceItem(key));
        mgr.slotConnSurveyDevice();
        connected += mgr.isDeviceConnected(key) ? 1 : 0;
    }
    const QString selected = keys.at(znd ? 3 : 0);
    if (connected != devices) {
        std::fprintf(stderr, "bench_line_pace: %d of %d devices connected\n", connected, devices);
        return 2;
    }
    QElapsedTimer clock;
    QList<double> live;
    QObject::connect(AppContext::instance().messageBus(), &CMessageBus::sigVisualDataParser, &mgr,
                     [&](const QString& device, QVector<uint16>&) {
                         if (device == selected && clock.isValid())
                             live << clock.elapsed() / 1000.0;
                     });
    mgr.selectDevice(mgr.deviceItem(selected));
    std::printf("\nOne line of %d devices at %d baud in Modbus %s (tools/upssim, wire time), %s selected; %d s after "
                "%d s of warm-up\n",
                devices, baud, qPrintable(framing), qPrintable(selected), seconds, kWarmUpMs / 1000);
    std::fflush(stdout);
    spin(kWarmUpMs);

    const double from = unixNow();
    clock.start();
    spin(seconds * 1000);
    const double to = unixNow();
    const double watched = clock.elapsed() / 1000.0;

    const double longestLive = longestWait(live, 0, watched);
    const bool liveMet = longestLive <= liveTargetS;
    std::printf("Selected device: %d live values, longest wait %.1f s   target <= %.0f s  %s\n", int(live.size()),
                longestLive, liveTargetS, liveMet ? "met" : "MISSED");

    const QMap<QString, QList<double>> ownReads = pollReadsByKind(SimulatedDevice{&sim, slaveOf(selected)}, from, to);
    const double longestAll = longestWaitForAll(ownReads, from, to);
    const double readmeSelected = readmeSelectedS(ascii, baud, znd);
    const bool allMet = readmeSelected <= 0 || longestAll <= readmeSelected * 4 / 3;
    if (readmeSelected > 0)
        std::printf("Selected device, all values (%d kinds of read): longest wait %.1f s   target <= %.0f s (README, "
                    "within a third)  %s\n",
                    int(ownReads.size()), longestAll, readmeSelected, allMet ? "met" : "MISSED");
    else
        std::printf("Selected device, all values (%d kinds of read): longest wait %.1f s   (no README figure)\n",
                    int(ownReads.size()), longestAll);
    for (auto it = ownReads.cbegin(); it != ownReads.cend(); ++it)
        std::printf("  read %s: %d, longest wait %.1f s\n", qPrintable(it.key()), int(it->size()),
                    longestWait(it.value(), from, to));

    std::vector<double> gaps;
    int selectedRequests = 0;
    int others = 0;
    for (const QString& key : qAsConst(keys)) {
        const SimulatedDevice device{&sim, slaveOf(key)};
        if (key == selected) {
            selectedRequests = readTimes(device, from, to).size();
            continue;
        }
        others += readTimes(device, from, to).size();
        gaps.push_back(longestGap(device, from, to));
    }
    std::sort(gaps.begin(), gaps.end());
    const double roundsPace = double(devices) / BackgroundPollRound::devicesPerRound(devices);
    const double target = readmeS > 0 ? readmeS : roundsPace;
    const bool othersMet = gaps.back() <= target * 4 / 3;
    std::printf("Selected device's requests: %d of the line's %d\n", selectedRequests, selectedRequests + others);
    std::printf("Other devices, longest unread: longest %.1f s, median %.1f s; rounds' pace %.0f s; target <= %.0f s "
                "(%s, within a third)  %s\n",
                gaps.back(), gaps.at(gaps.size() / 2), roundsPace, target,
                readmeS > 0 ? "README, line too full" : "rounds' pace", othersMet ? "met" : "MISSED");
    std::printf("Boxes shown: %d\n", boxes);
    std::fflush(stdout);

    emit AppContext::instance().messageBus()->sigqAppquit();
    return liveMet && allMet && othersMet ? 0 : 1;
}
