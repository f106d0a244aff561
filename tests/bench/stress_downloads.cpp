// The four downloads (rectifier wave, debug data, history and SCode
// records) run for a long while through the main window's pages on nine
// devices, while the lines misbehave now and then.
//
// Three lines of the UPS simulator (half-duplex, frozen values), mapped to
// COM21, COM22 and COM23, each with a "ZND(60-1200kVA)" at slave 1, a
// "KV31(10-20kVA)" at 2 and a "ZNX/ZEX(10-600kVA)" at 3 (40 history and 40
// SCode records each), created and connected through the device list. Boxes
// go to a PromptRecorder.
//
// First one clean download of each kind of each device is kept as its
// reference (the program offers no SCode download for the KV31). Then,
// until the time is up: a random device is selected in the device list,
// the page of a random kind opened from the menu, its download
// started and watched to its end (120 s at most), and how it ended noted:
// complete with the reference's blocks or records; complete with others
// (an anomaly); failed ("通信失败") or stopped ("下载已停止") while a line
// fault was active (fine; without one, an anomaly); not ended, or ended
// without data and without a word (anomalies). The page is closed with its
// frame's close button, opened again for the same device 0.4-1.7 s later,
// and its start button must be enabled (nothing of that device runs then).
// One download in five is stopped early (Close, or "取消" on the record
// pages) at a random moment and started again at once: that download too
// must end complete and equal to the reference unless a fault hit it.
//
// Every 40 s one slave of a random line gets a fault for 10 s through the
// simulator's control channel: "late:1800" (answers after the link's reply
// time of 1.5 s), "late:1300" (within it) or "silent*2", then "fault none".
// Devices the link declares lost ("TIMEOUT") are connected again through the
// device list before they are used; they are counted, not held against the
// program.
//
//   stress_downloads [seconds]
//
// The downloads run for `seconds`, else STRESS_SECONDS, else 900 s (after the
// references, which take about a minute). STRESS_SEED fixes the random
// choices (the seed used is printed); STRESS_FAULT_EVERY=S brings a fault
// every S seconds instead of 40 (each still lasts 10 s). The program's log
// (qDebug, each line with its Unix time) goes to "program.log" in the run's
// folder, beside the simulators' request logs (line<COM>/ups.log, with a
// mark at the start and end of each download and at each fault); the folder
// is kept when an anomaly was seen or STRESS_KEEP=1, and its path is
// printed. STRESS_VERBOSE=1 prints every download as it ends. Run it with
// QT_QPA_PLATFORM=offscreen and UPS_TEST_EDITION=1.
//
// At the end: the downloads of each kind and how they ended, the early stops,
// the checks of the start button, the faults, the lost devices, and every
// anomaly with its details; then "anomalies N (target 0)". Exit code 1 when
// there was one.

#include "app/appcontext.h"
#include "app/mainexe.h"
#include "app/serialportaccessmanager.h"
#include "app/textdictionary.h"
#include "host/comportmap.h"
#include "link/modbusasciiortuconn.h"
#include "model/devicelistrole.h"
#include "model/deviceprofile.h"
#include "monitor/surveilanceinfomgr.h"
#include "monitor/surveillancelistwgt.h"
#include "records/historyrecordrules.h"
#include "records/historyrecordwgt.h"
#include "records/scodedatainfowgt.h"
#include "records/scoderules.h"

#include "devicemgrsupport.h"
#include "downloadpagesupport.h"
#include "heldmodalsupport.h"
#include "linkwatchsupport.h"
#include "testsupport.h"
#include "upssimulator.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QMap>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {

int g_seconds = 900;

const char* const kModels[] = {"ZND(60-1200kVA)", "KV31(10-20kVA)", "ZNX/ZEX(10-600kVA)"};
constexpr int kComs[] = {21, 22, 23};
constexpr int kRecords = 40;         // history and SCode records of each slave
constexpr int kEndMs = 120000;       // a whole download, with a wide margin
int g_faultEveryMs = 40000;          // a fault comes this often (STRESS_FAULT_EVERY, seconds)
constexpr int kFaultForMs = 10000;   // and lasts so long
// A download ending this long after a fault ended may still owe its end to
// it (a late answer on its way, a block re-sent, the pages' 10 s watch).
constexpr int kFaultAfterMs = 15000;
const char* const kFaults[] = {"late:1800", "late:1300", "silent*2"};
const PageDownload kKinds[] = {PageDownload::Wave, PageDownload::Debug, PageDownload::History, PageDownload::Scode};

QString kindName(PageDownload kind)
{
    switch (kind) {
    case PageDownload::Wave:
        return QStringLiteral("wave");
    case PageDownload::Debug:
        return QStringLiteral("debug");
    case PageDownload::History:
        return QStringLiteral("history");
    case PageDownload::Scode:
        return QStringLiteral("scode");
    }
    return QString();
}

QString deviceKey(int line, int slave)
{
    return QStringLiteral("%1_%2%3")
        .arg(QLatin1String(kModels[slave - 1]))
        .arg(kComs[line], 2, 10, QLatin1Char('0'))
        .arg(slave, 3, 10, QLatin1Char('0'));
}

// The program offers the download for the device's model (the KV31 has no
// SCode records).
bool offered(const QString& key, PageDownload kind)
{
    if (kind == PageDownload::Scode)
        return !ScodeRules::toolsDisabledFor(key.section(QLatin1Char('_'), 0, 0));
    if (kind == PageDownload::History)
        return historyDownloadOffered(key);
    return true;
}

int lineOf(const QString& key)
{
    const int com = key.right(5).left(2).toInt();
    for (int line = 0; line < 3; ++line) {
        if (kComs[line] == com)
            return line;
    }
    return -1;
}

// The program's log: every message with its Unix time, to the file.
FILE* g_programLog = nullptr;

void programLogHandler(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (!g_programLog)
        return;
    const QByteArray text = message.toUtf8();
    std::fprintf(g_programLog, "%.3f %s\n", wallClockMs() / 1000.0, text.constData());
}

void say(const QString& text)
{
    std::fprintf(stdout, "%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace

class StressDownloads : public MainWindowFixture
{
    Q_OBJECT

    // How a download ended.
    enum class End {
        Complete,      // complete, equal to the reference
        Different,     // complete, other blocks or records than the reference
        Failed,        // "通信失败"
        Stopped,       // "下载已停止"
        Silent,        // idle, not complete, no ending text
        NeverEnded,    // not idle after kEndMs
    };
    static QString endName(End end)
    {
        switch (end) {
        case End::Complete:
            return QStringLiteral("complete");
        case End::Different:
            return QStringLiteral("complete-different");
        case End::Failed:
            return QStringLiteral("failed");
        case End::Stopped:
            return QStringLiteral("stopped");
        case End::Silent:
            return QStringLiteral("ended-silently");
        case End::NeverEnded:
            return QStringLiteral("never-ended");
        }
        return QString();
    }

    struct Run {
        int id = 0;
        QString device;
        PageDownload kind = PageDownload::Wave;
        bool restarted = false; // started again at once after an early stop
        bool byHand = false;    // stopped early on purpose
        qint64 startedMs = 0;   // Unix time
        qint64 endedMs = 0;
        End end = End::Complete;
        QString label;          // the page's ending label
        QStringList prompts;    // boxes during the download
        int differ = 0;         // blocks or records differing from the reference
        QString differAt;       // the first differing places
        QString faults;         // faults active during it (with the grace)
        bool faultOnLine = false;
        bool bad = false;
    };

    struct FaultWindow {
        int line = 0;
        int slave = 0;
        QString fault;
        qint64 fromMs = 0; // Unix time
        qint64 toMs = 0;   // 0 while on
    };

    struct Anomaly {
        QString what;
        QString details;
    };

    std::vector<std::unique_ptr<UpsSimulator>> m_lines;
    std::unique_ptr<DownloadPages> m_pages;
    QStringList m_keys;
    QMap<QString, QStringList> m_references; // "<device>|<kind>"
    std::mt19937 m_random;
    quint32 m_seed = 0;
    QElapsedTimer m_clock;
    QList<FaultWindow> m_faults;
    QTimer m_faultTimer;
    QList<Run> m_runs;
    QMap<QString, int> m_lastRunOf; // "<device>|<kind>" -> index into m_runs
    QMap<QString, int> m_lastRunOfDevice;
    QList<Anomaly> m_anomalies;
    int m_promptsSeen = 0;
    int m_nextRun = 1;
    int m_lostRows = 0;
    int m_reconnectFailures = 0;
    QMap<QString, int> m_faultCounts;
    int m_earlyStops = 0;        // stops attempted
    int m_stoppedRunning = 0;    // of them, while the download ran
    int m_stopByClose = 0;
    int m_stopByCancel = 0;
    int m_reopenChecks = 0;
    int m_reopenDisabled = 0;    // disabled, counted as anomalies
    int m_reopenDisabledLost = 0; // disabled while the device was lost (fine)
    int m_startChecks = 0;
    bool m_verbose = false;

    int randomIn(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    static QString referenceKey(const QString& device, PageDownload kind) { return device + '|' + kindName(kind); }
    static QString timeText(qint64 unixMs)
    {
        return QDateTime::fromMSecsSinceEpoch(unixMs).toString(QStringLiteral("HH:mm:ss.zzz"))
               + QStringLiteral(" (%1)").arg(unixMs / 1000.0, 0, 'f', 3);
    }
    double runSeconds() const { return m_clock.elapsed() / 1000.0; }

    void mark(const QString& device, const QString& text)
    {
        const int line = lineOf(device);
        if (line >= 0)
            m_lines[line]->command(QStringLiteral("log ") + text);
        qDebug().noquote() << "#### stress:" << text;
    }
    QStringList newPrompts(int from) const
    {
        const QStringList all = m_prompts->texts();
        return all.mid(from);
    }

    // ---- faults

    void injectFault()
    {
        const int line = randomIn(0, 2);
        const int slave = randomIn(1, 3);
        const QString fault = QLatin1String(kFaults[randomIn(0, 2)]);
        FaultWindow window{line, slave, fault, wallClockMs(), 0};
        const QString answer = m_lines[line]->command(QStringLiteral("slave %1 fault %2").arg(slave).arg(fault));
        m_lines[line]->command(QStringLiteral("log stress fault on slave %1: %2").arg(slave).arg(fault));
        qDebug().noquote() << "#### stress: fault on" << deviceKey(line, slave) << fault << answer;
        if (m_verbose)
            say(QStringLiteral("[%1 s] fault %2 on %3").arg(runSeconds(), 0, 'f', 1).arg(fault, deviceKey(line, slave)));
        m_faults << window;
        ++m_faultCounts[fault];
        const int index = m_faults.size() - 1;
        QTimer::singleShot(kFaultForMs, this, [this, index] { clearFault(index); });
    }
    // "fault none" on the window's line: it ends every fault of that line.
    void clearFault(int index)
    {
        const int line = m_faults.at(index).line;
        if (m_faults.at(index).toMs)
            return;
        m_lines[line]->command(QStringLiteral("fault none"));
        m_lines[line]->command(QStringLiteral("log stress fault none"));
        for (FaultWindow& window : m_faults) {
            if (window.line == line && !window.toMs)
                window.toMs = wallClockMs();
        }
        qDebug().noquote() << "#### stress: fault none on line COM" << kComs[line];
    }
    // The faults that were on during [fromMs, toMs] or ended shortly before.
    QString faultsDuring(qint64 fromMs, qint64 toMs, int line, bool* onLine) const
    {
        QStringList found;
        *onLine = false;
        for (const FaultWindow& w : m_faults) {
            const qint64 end = (w.toMs ? w.toMs : toMs) + kFaultAfterMs;
            if (w.fromMs > toMs || end < fromMs)
                continue;
            found << QStringLiteral("%1 on %2 %3..%4")
                         .arg(w.fault, deviceKey(w.line, w.slave),
                              QDateTime::fromMSecsSinceEpoch(w.fromMs).toString("HH:mm:ss.zzz"),
                              w.toMs ? QDateTime::fromMSecsSinceEpoch(w.toMs).toString("HH:mm:ss.zzz") : QString("on"));
            *onLine = *onLine || w.line == line;
        }
        return found.join(QStringLiteral("; "));
    }

    // ---- the device list

    void select(const QString& key)
    {
        manager()->deviceList()->setCurrentItem(row(key));
        manager()->selectDevice(row(key));
    }
    // Connects the lost devices again through the device list.
    void reconnectLost()
    {
        for (const QString& key : qAsConst(m_keys)) {
            const QString now = state(key);
            if (now == DeviceConnState::Conn)
                continue;
            ++m_lostRows;
            qDebug().noquote() << "#### stress: connecting" << key << "again, it was" << now;
            manager()->deviceList()->setCurrentItem(row(key));
            manager()->slotConnSurveyDevice();
            if (state(key) != DeviceConnState::Conn)
                ++m_reconnectFailures;
        }
    }

    // ---- a page's download

    bool downloadRunning(const QString& device, PageDownload kind) const
    {
        switch (kind) {
        case PageDownload::Wave:
        case PageDownload::Debug: {
            EXmlParser::DeviceProfile p;
            if (!AppContext::instance().getDeviceProfile(device, p))
                return false;
            return p.rectifyWave.transferState == 0 || p.inverterWave.transferState == 0
                   || p.faultDebug.transferState == 0;
        }
        case PageDownload::History: {
            auto* page = m_pages->content<HistoryRecordWgt>(kind);
            return page && page->downloadRunning();
        }
        case PageDownload::Scode: {
            auto* page = m_pages->content<SCodeDataInfoWgt>(kind);
            return page && page->downloadRunning();
        }
        }
        return false;
    }
    QString labelText(PageDownload kind) const
    {
        QLabel* label = m_pages->endingLabel(kind);
        return label ? label->text() : QStringLiteral("(no label)");
    }
    QString previousOf(const QString& device, PageDownload kind) const
    {
        QStringList parts;
        auto describe = [this](int index) {
            const Run& r = m_runs.at(index);
            return QStringLiteral("#%1 %2 %3%4 %5..%6 label \"%7\"")
                .arg(r.id)
                .arg(kindName(r.kind), endName(r.end), r.restarted ? " (restarted)" : "")
                .arg(QDateTime::fromMSecsSinceEpoch(r.startedMs).toString("HH:mm:ss.zzz"),
                     QDateTime::fromMSecsSinceEpoch(r.endedMs).toString("HH:mm:ss.zzz"), r.label);
        };
        const QString key = referenceKey(device, kind);
        if (m_lastRunOf.contains(key))
            parts << QStringLiteral("last %1 download: %2").arg(kindName(kind), describe(m_lastRunOf.value(key)));
        if (m_lastRunOfDevice.contains(device) && m_lastRunOfDevice.value(device) != m_lastRunOf.value(key, -1))
            parts << QStringLiteral("last download of the device: %1").arg(describe(m_lastRunOfDevice.value(device)));
        return parts.isEmpty() ? QStringLiteral("no download before") : parts.join(QStringLiteral("; "));
    }

    Run beginRun(const QString& device, PageDownload kind, bool restarted)
    {
        Run r;
        r.id = m_nextRun++;
        r.device = device;
        r.kind = kind;
        r.restarted = restarted;
        r.startedMs = wallClockMs();
        m_promptsSeen = m_prompts->texts().size();
        mark(device, QStringLiteral("stress download #%1 %2 of %3 starts%4")
                         .arg(r.id)
                         .arg(kindName(kind), device, restarted ? " (again at once)" : ""));
        return r;
    }
    // Notes how the download ended (`ended`: its page is idle again) and
    // whether that is an anomaly.
    void endRun(Run& r, bool ended)
    {
        r.endedMs = wallClockMs();
        r.label = labelText(r.kind);
        r.prompts = newPrompts(m_promptsSeen);
        r.faults = faultsDuring(r.startedMs, r.endedMs, lineOf(r.device), &r.faultOnLine);
        const QStringList stored = storedDownload(r.device, r.kind);
        const bool faulted = !r.faults.isEmpty();
        if (!ended) {
            r.end = End::NeverEnded;
            r.bad = true;
        } else if (!stored.isEmpty()) {
            const QStringList reference = m_references.value(referenceKey(r.device, r.kind));
            if (stored == reference) {
                r.end = End::Complete;
            } else {
                r.end = End::Different;
                r.differ = differingParts(stored, reference);
                QStringList at;
                for (int i = 0; i < qMax(stored.size(), reference.size()) && at.size() < 8; ++i) {
                    if (stored.value(i) != reference.value(i))
                        at << QString::number(i + 1);
                }
                r.differAt = QStringLiteral("%1 of %2 (reference %3) differ, at %4")
                                 .arg(r.differ)
                                 .arg(stored.size())
                                 .arg(reference.size())
                                 .arg(at.join(','));
                r.bad = true;
            }
        } else if (r.label.startsWith(dictText("通信失败"))) {
            r.end = End::Failed;
            r.bad = !faulted && !r.byHand;
        } else if (r.label.startsWith(dictText("下载已停止"))) {
            r.end = End::Stopped;
            r.bad = !faulted && !r.byHand;
        } else {
            r.end = End::Silent;
            r.bad = !r.byHand;
        }
        mark(r.device, QStringLiteral("stress download #%1 %2 of %3 ended %4 label \"%5\"")
                           .arg(r.id)
                           .arg(kindName(r.kind), r.device, endName(r.end), r.label));
        m_runs << r;
        m_lastRunOf[referenceKey(r.device, r.kind)] = m_runs.size() - 1;
        m_lastRunOfDevice[r.device] = m_runs.size() - 1;
        if (m_verbose || r.bad)
            say(QStringLiteral("[%1 s] #%2 %3 %4: %5%6%7")
                    .arg(runSeconds(), 0, 'f', 1)
                    .arg(r.id)
                    .arg(r.device, kindName(r.kind), endName(r.end), r.restarted ? " (restarted)" : "",
                         r.bad ? "  <-- anomaly" : ""));
        if (r.bad) {
            QStringList details;
            details << QStringLiteral("device %1, %2%3").arg(r.device, kindName(r.kind), r.restarted ? ", started again at once after an early stop" : "");
            details << QStringLiteral("from %1 to %2").arg(timeText(r.startedMs), timeText(r.endedMs));
            details << QStringLiteral("ending label \"%1\"").arg(r.label);
            if (!r.differAt.isEmpty())
                details << QStringLiteral("blocks/records: %1").arg(r.differAt);
            details << QStringLiteral("prompts: %1").arg(r.prompts.isEmpty() ? QStringLiteral("none") : r.prompts.join(" | "));
            details << QStringLiteral("faults: %1%2")
                           .arg(r.faults.isEmpty() ? QStringLiteral("none") : r.faults)
                           .arg(r.faultOnLine ? QStringLiteral(" (on its own line)") : QString());
            m_anomalies << Anomaly{QStringLiteral("download #%1 %2").arg(r.id).arg(endName(r.end)), details.join("\n    ")};
        }
    }

    // The kind's page for the device opened and its start button checked:
    // enabled, or an anomaly (none of the downloads started here runs then)
    // unless the device is lost and the page needs it connected (the fault
    // pages). `when` says which check it is.
    bool openAndCheckStart(const QString& device, PageDownload kind, const QString& when)
    {
        if (!m_pages->open(kind)) {
            m_anomalies << Anomaly{QStringLiteral("%1 page did not open").arg(kindName(kind)),
                                   QStringLiteral("device %1, %2, %3").arg(device, when, timeText(wallClockMs()))};
            return false;
        }
        QPushButton* start = m_pages->startButton(kind);
        if (start && start->isEnabled())
            return true;
        const bool running = downloadRunning(device, kind);
        const QString row = state(device);
        const bool isLost = row != DeviceConnState::Conn;
        if (isLost && (kind == PageDownload::Wave || kind == PageDownload::Debug)) {
            ++m_reopenDisabledLost;
            return false;
        }
        // Does it come back by itself, and when?
        QElapsedTimer waited;
        waited.start();
        const bool later = waitInEventLoop([&] { return m_pages->idle(kind); }, 5000);
        QStringList details;
        details << QStringLiteral("device %1 (row %2), %3, %4 at %5")
                       .arg(device, row, kindName(kind), when, timeText(wallClockMs() - waited.elapsed()));
        details << QStringLiteral("the page or the device's profile holds a download of it as running: %1")
                       .arg(running ? "yes" : "no");
        details << QStringLiteral("enabled again by itself: %1")
                       .arg(later ? QStringLiteral("after %1 ms").arg(waited.elapsed()) : QStringLiteral("not within 5 s"));
        details << QStringLiteral("ending label \"%1\"").arg(labelText(kind));
        details << previousOf(device, kind);
        details << QStringLiteral("prompts since that download started: %1")
                       .arg(m_lastRunOfDevice.contains(device)
                                ? m_runs.at(m_lastRunOfDevice.value(device)).prompts.join(" | ")
                                : QString());
        details << QStringLiteral("prompts since: %1").arg(newPrompts(m_promptsSeen).join(" | "));
        m_anomalies << Anomaly{QStringLiteral("%1 start button disabled (%2)").arg(kindName(kind), when),
                               details.join("\n    ")};
        say(QStringLiteral("[%1 s] %2 %3: start button disabled (%4)  <-- anomaly")
                .arg(runSeconds(), 0, 'f', 1)
                .arg(device, kindName(kind), when));
        qDebug().noquote() << "#### stress: start button disabled:" << details.join(" / ");
        return later;
    }
    void closePage(PageDownload kind)
    {
        if (QPushButton* close = m_pages->frameButton(kind))
            close->click();
    }
    bool waitIdle(PageDownload kind) { return waitInEventLoop([&] { return m_pages->idle(kind); }, kEndMs); }

    // A clean download, taken as the reference of the device and kind.
    bool takeReference(const QString& device, PageDownload kind)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            reconnectLost();
            select(device);
            if (!m_pages->open(kind) || !m_pages->idle(kind)) {
                closePage(kind);
                runOwnEventLoop(1000);
                continue;
            }
            Run r = beginRun(device, kind, false);
            m_pages->startButton(kind)->click();
            const bool ended = waitIdle(kind);
            const QStringList stored = storedDownload(device, kind);
            closePage(kind);
            if (ended && !stored.isEmpty()) {
                m_references.insert(referenceKey(device, kind), stored);
                say(QStringLiteral("reference %1 %2: %3 parts").arg(device, kindName(kind)).arg(stored.size()));
                return true;
            }
            say(QStringLiteral("reference %1 %2: attempt %3 did not complete (label \"%4\", prompts %5)")
                    .arg(device, kindName(kind))
                    .arg(attempt + 1)
                    .arg(labelText(kind), newPrompts(m_promptsSeen).join(" | ")));
            runOwnEventLoop(1000);
        }
        return false;
    }

    // Stops the running download early, by the frame's close button or by
    // "取消" (record pages only: the fault pages have none); false when it
    // could not be stopped.
    bool stopEarly(PageDownload kind, bool* closed)
    {
        const bool records = kind == PageDownload::History || kind == PageDownload::Scode;
        QPushButton* cancel = records ? m_pages->frameButton(kind, "取消") : nullptr;
        const bool useCancel = cancel && cancel->isVisible() && cancel->isEnabled() && randomIn(0, 1) == 1;
        QPushButton* button = useCancel ? cancel : m_pages->frameButton(kind);
        if (!button)
            return false;
        *closed = !useCancel;
        qDebug().noquote() << "#### stress: stopping early by" << (useCancel ? "取消" : "close");
        button->click();
        if (useCancel)
            ++m_stopByCancel;
        else
            ++m_stopByClose;
        return true;
    }

    void oneRound()
    {
        reconnectLost();
        const QString device = m_keys.at(randomIn(0, m_keys.size() - 1));
        PageDownload kind = kKinds[randomIn(0, 3)];
        while (!offered(device, kind))
            kind = kKinds[randomIn(0, 3)];
        select(device);
        ++m_startChecks;
        if (!openAndCheckStart(device, kind, QStringLiteral("opened to start a download"))) {
            closePage(kind);
            runOwnEventLoop(500);
            return;
        }
        Run r = beginRun(device, kind, false);
        m_pages->startButton(kind)->click();
        if (randomIn(1, 5) == 1) {
            ++m_earlyStops;
            // A clean download takes about 0.2 s (debug data) or 2-3 s (the others).
            const int delay = randomIn(10, kind == PageDownload::Debug ? 200 : 2200);
            waitInEventLoop([&] { return m_pages->idle(kind); }, delay);
            if (!m_pages->idle(kind)) {
                ++m_stoppedRunning;
                bool closed = false;
                if (stopEarly(kind, &closed)) {
                    r.byHand = true;
                    endRun(r, true);
                    // Started again at once.
                    if (closed && !m_pages->open(kind)) {
                        m_anomalies << Anomaly{QStringLiteral("%1 page did not open again").arg(kindName(kind)),
                                               device};
                        return;
                    }
                    QPushButton* start = m_pages->startButton(kind);
                    if (!start || !start->isEnabled()) {
                        openAndCheckStart(device, kind, QStringLiteral("started again at once after an early stop"));
                        closePage(kind);
                        return;
                    }
                    r = beginRun(device, kind, true);
                    start->click();
                }
            }
        }
        const bool ended = waitIdle(kind);
        endRun(r, ended);
        closePage(kind);
        runOwnEventLoop(randomIn(400, 1700));
        ++m_reopenChecks;
        reconnectIfLostForCheck(device);
        select(device);
        const int before = m_anomalies.size();
        openAndCheckStart(device, kind, QStringLiteral("opened again after the download"));
        if (m_anomalies.size() > before)
            ++m_reopenDisabled;
        closePage(kind);
    }
    // The reopening check counts only for a device that is connected: a lost
    // one is connected again first (as the operator would).
    void reconnectIfLostForCheck(const QString& device)
    {
        if (state(device) == DeviceConnState::Conn)
            return;
        ++m_lostRows;
        manager()->deviceList()->setCurrentItem(row(device));
        manager()->slotConnSurveyDevice();
        if (state(device) != DeviceConnState::Conn)
            ++m_reconnectFailures;
    }

    void printSummary()
    {
        say(QStringLiteral("\n==== stress_downloads: %1 s, seed %2").arg(runSeconds(), 0, 'f', 0).arg(m_seed));
        int total = 0;
        for (PageDownload kind : kKinds) {
            QMap<QString, int> ends;
            int runs = 0;
            int restarted = 0;
            int faultedOk = 0;
            int byHand = 0;
            for (const Run& r : qAsConst(m_runs)) {
                if (r.kind != kind)
                    continue;
                if (r.byHand) {
                    ++byHand;
                    continue;
                }
                ++runs;
                restarted += r.restarted ? 1 : 0;
                ++ends[endName(r.end)];
                faultedOk += !r.bad && (r.end == End::Failed || r.end == End::Stopped) ? 1 : 0;
            }
            total += runs;
            QStringList parts;
            for (auto it = ends.cbegin(); it != ends.cend(); ++it)
                parts << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
            say(QStringLiteral("%1: %2 downloads (%3 started again at once after one of %4 stopped early): %5; "
                               "failed/stopped under a fault %6")
                    .arg(kindName(kind), -8)
                    .arg(runs)
                    .arg(restarted)
                    .arg(byHand)
                    .arg(parts.join(", "))
                    .arg(faultedOk));
        }
        say(QStringLiteral("downloads in all %1, besides the %2 references and the %3 stopped early")
                .arg(total)
                .arg(m_references.size())
                .arg(m_stoppedRunning));
        say(QStringLiteral("early stops: %1 tried, %2 while running (close %3, 取消 %4)")
                .arg(m_earlyStops)
                .arg(m_stoppedRunning)
                .arg(m_stopByClose)
                .arg(m_stopByCancel));
        say(QStringLiteral("start button checks: %1 on opening, %2 on opening again; disabled: %3 (anomalies), %4 while the device was lost")
                .arg(m_startChecks)
                .arg(m_reopenChecks)
                .arg(m_reopenDisabled)
                .arg(m_reopenDisabledLost));
        QStringList faults;
        for (auto it = m_faultCounts.cbegin(); it != m_faultCounts.cend(); ++it)
            faults << QStringLiteral("%1 x%2").arg(it.key()).arg(it.value());
        say(QStringLiteral("faults injected: %1 (%2)").arg(m_faults.size()).arg(faults.join(", ")));
        int lostBoxes = 0;
        for (const QString& text : m_prompts->texts())
            lostBoxes += text.contains(dictText("通信失败")) ? 1 : 0;
        say(QStringLiteral("devices found lost and connected again: %1 (failed to connect: %2); \"通信失败\" boxes: %3; boxes in all: %4")
                .arg(m_lostRows)
                .arg(m_reconnectFailures)
                .arg(lostBoxes)
                .arg(m_prompts->texts().size()));
        for (int i = 0; i < m_anomalies.size(); ++i)
            say(QStringLiteral("ANOMALY %1: %2\n    %3").arg(i + 1).arg(m_anomalies.at(i).what, m_anomalies.at(i).details));
        say(QStringLiteral("anomalies %1 (target 0)").arg(m_anomalies.size()));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_verbose = qEnvironmentVariableIntValue("STRESS_VERBOSE") == 1;
        m_seed = qEnvironmentVariableIsSet("STRESS_SEED") ? quint32(qEnvironmentVariableIntValue("STRESS_SEED"))
                                                          : quint32(QDateTime::currentMSecsSinceEpoch() & 0x7fffffff);
        m_random.seed(m_seed);
        const QString logPath = m_dir.filePath("program.log");
        g_programLog = std::fopen(QFile::encodeName(logPath).constData(), "w");
        QVERIFY(g_programLog);
        std::setvbuf(g_programLog, nullptr, _IOLBF, 0);
        qInstallMessageHandler(programLogHandler);
        say(QStringLiteral("stress_downloads: %1 s, a fault every %2 s, seed %3, folder %4")
                .arg(g_seconds)
                .arg(g_faultEveryMs / 1000)
                .arg(m_seed)
                .arg(m_dir.path()));

        QVERIFY(startProgramFiles(m_dir.path()));
        for (int line = 0; line < 3; ++line) {
            const QString folder = m_dir.filePath(QStringLiteral("line%1").arg(kComs[line]));
            QDir().mkpath(folder);
            auto ups = std::make_unique<UpsSimulator>(folder);
            QStringList args{"--frozen", "--half-duplex"};
            for (int slave = 1; slave <= 3; ++slave)
                args << "--slave"
                     << QStringLiteral("addr=%1,model=%2,history=%3,scode=%3")
                            .arg(slave)
                            .arg(QLatin1String(kModels[slave - 1]))
                            .arg(kRecords);
            QVERIFY2(ups->start(args), qPrintable(folder));
            QVERIFY(ComPortMap::mapPort(kComs[line], ups->linkPath()));
            m_lines.push_back(std::move(ups));
        }
        QVERIFY(startWindow());
        m_pages = std::make_unique<DownloadPages>(m_window.get());
        for (int line = 0; line < 3; ++line) {
            for (int slave = 1; slave <= 3; ++slave)
                m_keys << deviceKey(line, slave);
        }
        QCOMPARE(createAndConnectSerialDevices(*manager(), m_keys), 9);
        select(m_keys.first());
        QCOMPARE(AppContext::instance().currentDeviceName(), m_keys.first());
        m_clock.start();
    }
    void cleanupTestCase()
    {
        m_faultTimer.stop();
        m_pages.reset();
        endWindow();
        for (int com : kComs)
            AppContext::instance().serialPortMgr()->closePort(QStringLiteral("COM%1").arg(com));
        for (auto& ups : m_lines)
            ups->stop();
        qInstallMessageHandler(nullptr);
        if (g_programLog)
            std::fclose(g_programLog);
        g_programLog = nullptr;
        const bool keep = !m_anomalies.isEmpty() || qEnvironmentVariableIntValue("STRESS_KEEP") == 1;
        m_dir.setAutoRemove(!keep);
        if (keep)
            say(QStringLiteral("logs kept in %1 (program.log, line21/ups.log, line22/ups.log, line23/ups.log)")
                    .arg(m_dir.path()));
    }

    void downloads()
    {
        // The references, on quiet lines.
        for (const QString& device : qAsConst(m_keys)) {
            for (PageDownload kind : kKinds) {
                if (offered(device, kind))
                    QVERIFY2(takeReference(device, kind), qPrintable(device + " " + kindName(kind)));
            }
        }
        const QStringList referencePrompts = m_prompts->texts();
        if (!referencePrompts.isEmpty())
            m_anomalies << Anomaly{QStringLiteral("boxes during the clean references"), referencePrompts.join(" | ")};
        const int references = m_references.size();
        m_runs.clear();
        m_lastRunOf.clear();
        m_lastRunOfDevice.clear();
        say(QStringLiteral("[%1 s] %2 references taken; the stress begins").arg(runSeconds(), 0, 'f', 1).arg(references));

        connect(&m_faultTimer, &QTimer::timeout, this, &StressDownloads::injectFault);
        m_faultTimer.start(g_faultEveryMs);
        QElapsedTimer stress;
        stress.start();
        while (stress.elapsed() < qint64(g_seconds) * 1000)
            oneRound();
        m_faultTimer.stop();
        for (int i = 0; i < m_faults.size(); ++i)
            clearFault(i);

        printSummary();
        QVERIFY2(m_anomalies.isEmpty(), qPrintable(QStringLiteral("%1 anomalies").arg(m_anomalies.size())));
    }
};

int main(int argc, char** argv)
{
    std::vector<char*> args{argv[0]};
    bool secondsGiven = false;
    for (int i = 1; i < argc; ++i) {
        bool number = false;
        const int seconds = QString::fromLocal8Bit(argv[i]).toInt(&number);
        if (number && seconds > 0 && !secondsGiven) {
            g_seconds = seconds;
            secondsGiven = true;
        } else {
            args.push_back(argv[i]);
        }
    }
    if (!secondsGiven && qEnvironmentVariableIntValue("STRESS_SECONDS") > 0)
        g_seconds = qEnvironmentVariableIntValue("STRESS_SECONDS");
    if (qEnvironmentVariableIntValue("STRESS_FAULT_EVERY") > 0)
        g_faultEveryMs = qEnvironmentVariableIntValue("STRESS_FAULT_EVERY") * 1000;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // One test function runs the whole while: QtTest's watchdog must not end it.
    qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number(qint64(g_seconds + 3600) * 1000));
    QApplication app(argc, argv);
    StressDownloads test;
    int count = int(args.size());
    return QTest::qExec(&test, count, args.data());
}

#include "stress_downloads.moc"
