// The program under background polling, on an X display: the program's
// main window built and shown maximised as its start-up does it (Xvfb: the
// display named by DISPLAY, else an Xvfb of the bench's own), then 200
// serial devices, 50 slave addresses on each of four pseudo-terminals
// served by tools/upssim (one model per line: KV11, KV31, ZND, ZNX),
// created and connected through the device list as the program does it;
// the last one connected is the polled device, the others are served by the
// background rounds.
//
// A repeating 5 ms timer measures how late the event loop serves it (its
// lateness against the moment it was due); the figures are taken over the
// whole run after the devices are connected. Beside them, the same figures
// for the two parts of each lateness: the time the GUI thread spent working
// in that gap (its CPU time) and the time it was ready to run but waited
// for a processor (its run-queue delay; on a busy machine this is most of
// a long lateness). Also printed: the peak resident memory of this process
// (VmHWM; the simulators are processes of their own), how many background
// devices received their short read set, the rounds run and the boxes shown
// (none expected).
//
// Before that run, on the same display: the resident memory of the same
// program without any device once its window has settled (this program
// started again with --idle) and of a bare QMainWindow program
// (bench_bare_window beside this program), each read after kSettleMs. The
// program does not load the OpenGL driver stack for its windows, a bare Qt
// program does by default: the bare window is measured both ways, and the
// idle figure is also printed against the like-for-like one.
//
//   bench_background_polling [seconds, default 180] [devices, default 200]
//
// Targets: p99 lateness below 16 ms, max below 50 ms, peak memory below
// 100 MB, idle memory at most 15 MB above the bare window's without OpenGL. Exit code 1
// when one is missed, 2 when the bench cannot run.

#include "app/appcontext.h"
#include "app/appfont.h"
#include "app/mainexe.h"
#include "app/messagebus.h"
#include "app/prompt.h"
#include "app/textdictionary.h"
#include "app/windowsystem.h"
#include "frame/frmframework.h"
#include "host/comportmap.h"
#include "link/modbusasciiortuconn.h"
#include "model/devicelistrole.h"
#include "monitor/overviewwgt.h"
#include "monitor/surveilanceinfomgr.h"
#include "monitor/surveillancelistwgt.h"

#include "benchsupport.h"
#include "devicemgrsupport.h"
#include "owndisplay.h"
#include "upssimulator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kProbeMs = 5;
constexpr double kP99Target = 16.0;
constexpr double kMaxTarget = 50.0;
constexpr double kMemoryTargetMb = 100.0;
constexpr double kIdleAboveBareTargetMb = 15.0;
constexpr int kSettleMs = 4000; // from the shown window to the idle reading
constexpr int kLines = 4;
constexpr int kFirstPort = 21; // COM21 ...
const char* const kModels[kLines] = {"KV11(1-3kVA)", "KV31(10-20kVA)", "ZND(60-1200kVA)", "ZNX/ZEX(10-600kVA)"};

// A field of /proc/<pid>/status ("VmHWM", "VmRSS") in MB, -1 when unknown.
double statusFieldMb(const QString& pid, const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

// The peak resident memory of this process in MB, -1 when unknown.
double peakResidentMb()
{
    return statusFieldMb(QStringLiteral("self"), "VmHWM");
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, static_cast<size_t>(p * double(values.size() - 1) + 0.5));
    return values[index];
}

QString deviceKey(int line, int slave)
{
    return QStringLiteral("%1_%2%3").arg(QString::fromLatin1(kModels[line])).arg(kFirstPort + line).arg(slave, 3, 10, QChar('0'));
}

// CPU time of the calling thread in ms.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// The calling thread's time spent ready to run but waiting for a processor,
// in ms, from its scheduler statistics (`fd`: /proc/thread-self/schedstat);
// 0 when unknown.
double runQueueMs(int fd)
{
    char text[128] = {};
    const ssize_t n = fd >= 0 ? pread(fd, text, sizeof text - 1, 0) : -1;
    if (n <= 0)
        return 0;
    const QList<QByteArray> fields = QByteArray(text, int(n)).split(' ');
    return fields.value(1).toDouble() / 1e6;
}

void printFigures(const char* title, const std::vector<double>& values, bool withTargets, bool* met)
{
    const double p50 = percentile(values, 0.50);
    const double p99 = percentile(values, 0.99);
    const double worst = values.empty() ? 0 : *std::max_element(values.begin(), values.end());
    std::printf("%s\n", title);
    std::printf("  p50 %8.2f ms\n", p50);
    if (!withTargets) {
        std::printf("  p99 %8.2f ms\n  max %8.2f ms\n", p99, worst);
        return;
    }
    std::printf("  p99 %8.2f ms   target < %.0f ms  %s\n", p99, kP99Target, p99 < kP99Target ? "met" : "MISSED");
    std::printf("  max %8.2f ms   target < %.0f ms  %s\n", worst, kMaxTarget, worst < kMaxTarget ? "met" : "MISSED");
    *met = p99 < kP99Target && worst < kMaxTarget;
}


// The program's start-up without its single-instance guard and operation
// log: translator, application font, the application context with the
// descriptions, the main window with the frame's menus and docks, its
// wiring and style, shown maximised; null when the descriptions did not load.
std::unique_ptr<CMainExe> buildProgramWindow(QApplication& app)
{
    loadTranslator(0);
    loadApplicationFont(QStringLiteral(UPS_BIN_DIR));
    if (!AppContext::instance().init())
        return nullptr;
    CFrmModuleMgr::instance()->setApplication(&app);
    auto window = std::make_unique<CMainExe>();
    CFrmModuleMgr::instance()->setMainWindow(window.get());
    CEnvironment::instance()->build();
    window->init();
    window->applyStyle();
    if (!QTest::qWaitForWindowExposed(window.get()))
        std::fprintf(stderr, "bench_background_polling: the main window was not exposed\n");
    return window;
}

// The program's way out.
void closeProgramWindow(std::unique_ptr<CMainExe>& window)
{
    emit AppContext::instance().messageBus()->sigqAppquit();
    CEnvironment::instance()->releaseObjects();
    window.reset();
    AppContext::instance().shutdown();
}

// The resident memory in MB of a bare QMainWindow program kSettleMs after
// its start; -1 when it did not run.
// The bare program starts as Qt programs do by default (with the OpenGL
// integration, unless the user's environment says otherwise), or like for
// like with the program's choice (see chooseWindowSystemIntegration()).
double bareWindowResidentMb(const QProcessEnvironment& environment)
{
    QProcess bare;
    bare.setProcessEnvironment(environment);
    bare.start(QCoreApplication::applicationDirPath() + QStringLiteral("/bench_bare_window"), QStringList());
    if (!bare.waitForStarted(5000))
        return -1;
    spin(kSettleMs);
    const double resident = statusFieldMb(QString::number(bare.processId()), "VmRSS");
    bare.kill();
    bare.waitForFinished(5000);
    return resident;
}

// The resident memory in MB of this program started again with --idle (the
// program's window, no device); -1 when it did not report it.
double idleProgramResidentMb()
{
    QProcess idle;
    idle.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    idle.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--idle")});
    if (!idle.waitForFinished(60000)) {
        idle.kill();
        idle.waitForFinished(5000);
        return -1;
    }
    const QByteArray out = idle.readAllStandardOutput().trimmed();
    if (idle.exitCode() != 0 || !out.startsWith("idle "))
        return -1;
    return out.mid(5).toDouble();
}

} // namespace

int main(int argc, char** argv)
{
    const bool idleOnly = argc > 1 && qstrcmp(argv[1], "--idle") == 0;
    OwnDisplay display;
    if (!display.ensure()) {
        std::fprintf(stderr, "bench_background_polling: no X display (DISPLAY unset and Xvfb did not start)\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    const QProcessEnvironment defaultEnvironment = QProcessEnvironment::systemEnvironment();
    chooseWindowSystemIntegration();
    const QProcessEnvironment programEnvironment = QProcessEnvironment::systemEnvironment();
    QApplication app(argc, argv);
    const int seconds = argc > 1 && !idleOnly ? qMax(5, QString::fromLocal8Bit(argv[1]).toInt()) : 180;
    const int devices = argc > 2 ? qBound(2, QString::fromLocal8Bit(argv[2]).toInt(), kLines * 200) : 200;
    const int perLine = (devices + kLines - 1) / kLines;
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type >= QtCriticalMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });

    // The yardsticks, each a process of its own, before this one grows.
    bool idleMet = true;
    if (!idleOnly) {
        const double bareMb = bareWindowResidentMb(defaultEnvironment);
        const double rasterBareMb = bareWindowResidentMb(programEnvironment);
        const double idleMb = idleProgramResidentMb();
        // The target is like for like: against the bare window without OpenGL.
        const double above = idleMb - rasterBareMb;
        idleMet = rasterBareMb > 0 && idleMb > 0 && above <= kIdleAboveBareTargetMb;
        std::printf("Idle resident memory on %s, %.1f s after the window shows:\n", qgetenv("DISPLAY").constData(),
                    kSettleMs / 1000.0);
        std::printf("  bare QMainWindow program %6.1f MB\n", bareMb);
        std::printf("  bare, no OpenGL          %6.1f MB\n", rasterBareMb);
        std::printf("  program, no device       %6.1f MB   %+.1f MB against the bare window without OpenGL   "
                    "target <= +%.0f MB  %s\n",
                    idleMb, above, kIdleAboveBareTargetMb, idleMet ? "met" : "MISSED");
        std::printf("    against the default bare window (OpenGL loaded): %+.1f MB\n", idleMb - bareMb);
        std::fflush(stdout);
    }

    QTemporaryDir dir;
    initProgramResources();
    useSettingsFolder(dir.path(), 1);
    ComPortMap::setFilePath(dir.path() + QStringLiteral("/comPorts.ini"));
    if (!linkProgramConfig() || !installLanguageFile(0)) {
        std::fprintf(stderr, "bench_background_polling: the program's Config tree did not load\n");
        return 2;
    }
    int boxes = 0;
    setPromptHandler([&boxes](const QString&, const QString&, QWidget*) { ++boxes; });
    std::unique_ptr<CMainExe> window = buildProgramWindow(app);
    if (!window) {
        std::fprintf(stderr, "bench_background_polling: the program's descriptions did not load\n");
        return 2;
    }
    if (idleOnly) {
        spin(kSettleMs);
        std::printf("idle %.1f\n", statusFieldMb(QStringLiteral("self"), "VmRSS"));
        std::fflush(stdout);
        closeProgramWindow(window);
        return 0;
    }

    // The lines.
    std::vector<std::unique_ptr<UpsSimulator>> lines;
    QStringList keys;
    for (int line = 0; line < kLines && keys.size() < devices; ++line) {
        const QString folder = dir.path() + QStringLiteral("/line%1").arg(line);
        QDir().mkpath(folder);
        auto sim = std::make_unique<UpsSimulator>(folder);
        QStringList args{QStringLiteral("--frozen")};
        for (int slave = 1; slave <= perLine && keys.size() < devices; ++slave) {
            args << QStringLiteral("--slave") << QStringLiteral("addr=%1,model=%2").arg(slave).arg(QString::fromLatin1(kModels[line]));
            keys << deviceKey(line, slave);
        }
        if (!sim->start(args) || !ComPortMap::mapPort(kFirstPort + line, sim->linkPath())) {
            std::fprintf(stderr, "bench_background_polling: the simulator of line %d did not start\n", line);
            closeProgramWindow(window);
            return 2;
        }
        lines.push_back(std::move(sim));
    }

    SurveilanceInfoMgr& mgr = *window->overview()->surveilanceInfoMgr();
    QElapsedTimer setup;
    setup.start();
    const int connected = createAndConnectSerialDevices(mgr, keys);
    const QString polled = keys.last();
    std::printf("Background polling: %d serial devices (%d connected) on %d lines of tools/upssim, "
                "polled %s; set up in %.1f s; measuring %d s\n",
                int(keys.size()), connected, int(lines.size()), qPrintable(polled), setup.elapsed() / 1000.0, seconds);
    std::fflush(stdout);
    std::vector<int> logMarks;
    for (const auto& sim : lines)
        logMarks.push_back(sim->log().size());
    const int roundsBefore = mgr.pollRound().rounds();

    // The probe.
    std::vector<double> lateness;
    std::vector<double> working; // the GUI thread's own share of each lateness
    std::vector<double> waiting; // its wait for a processor in each gap
    lateness.reserve(size_t(seconds) * (1000 / kProbeMs) + 16);
    working.reserve(lateness.capacity());
    waiting.reserve(lateness.capacity());
    QElapsedTimer clock;
    qint64 due = 0;
    const int schedstat = open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    double cpuBefore = threadCpuMs();
    double queuedBefore = runQueueMs(schedstat);
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(kProbeMs);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const double cpu = threadCpuMs();
        lateness.push_back(qMax<qint64>(0, now - due) / 1e6);
        const double queued = runQueueMs(schedstat);
        working.push_back(qMin(lateness.back(), cpu - cpuBefore));
        waiting.push_back(qMin(lateness.back(), queued - queuedBefore));
        cpuBefore = cpu;
        queuedBefore = queued;
        due = now + qint64(kProbeMs) * 1000000;
    });
    clock.start();
    due = qint64(kProbeMs) * 1000000;
    probe.start();
    spin(seconds * 1000);
    probe.stop();
    if (schedstat >= 0)
        close(schedstat);

    // Which background devices got their read set during the run.
    QSet<QString> served;
    for (size_t line = 0; line < lines.size(); ++line) {
        for (const auto& request : lines[line]->requests(logMarks[line])) {
            const int fc = request.field(QStringLiteral("fc"));
            const int start = request.field(QStringLiteral("start"));
            // the read sets of the rounds: status blocks, alarm bits, live data
            if ((fc == 4 && start == 81) || fc == 66 || (fc == 3 && start == 1))
                served.insert(deviceKey(int(line), request.field(QStringLiteral("slave"))));
        }
    }
    served.remove(polled);
    int stillConnected = 0;
    for (const QString& key : qAsConst(keys))
        stillConnected += mgr.isDeviceConnected(key) ? 1 : 0;

    bool stallMet = false;
    const QByteArray title = QStringLiteral("GUI event-loop lateness of a %1 ms timer over %2 samples:")
                                 .arg(kProbeMs)
                                 .arg(lateness.size())
                                 .toLatin1();
    printFigures(title.constData(), lateness, true, &stallMet);
    printFigures("of which the GUI thread was working:", working, false, nullptr);
    printFigures("of which it waited for a processor:", waiting, false, nullptr);
    const double memory = peakResidentMb();
    const bool memoryMet = memory >= 0 && memory < kMemoryTargetMb;
    std::printf("Peak resident memory with %d devices %.1f MB   target < %.0f MB  %s\n", int(keys.size()), memory,
                kMemoryTargetMb, memoryMet ? "met" : "MISSED");
    std::printf("Background devices served: %d of %d; rounds: %d; still connected: %d; boxes: %d\n",
                int(served.size()), int(keys.size()) - 1, mgr.pollRound().rounds() - roundsBefore, stillConnected,
                boxes);
    std::fflush(stdout);

    closeProgramWindow(window);
    return stallMet && memoryMet && idleMet ? 0 : 1;
}
