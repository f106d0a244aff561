// Many devices on one serial line through the main window, served by a UPS
// simulator that holds every reply back by its wire time at the line's
// speed (--wire-baud, full-duplex): a "KV31(10-20kVA)" at slave 1, then a
// "ZNX/ZEX(10-600kVA)", a "KV11(1-3kVA)", a "ZND(60-1200kVA)", a KV31 and
// so on. All are created and connected through the device list, then one
// is selected as by a click on its row.
//
// The selected device is the one the user watches: on its line its reads
// come first, and the other devices keep a share.
// - 1200 baud with 3, 10 and 25 devices, the KV31 at 1 selected: its live
//   values come within 30 s of the click and then at least once in every
//   30 s over 100 s; with 3 and 10 devices every other device is read at
//   least once in those 100 s. The same with 10 devices each connected as
//   a user does it, a click on its row and "connect", the KV31 last, and
//   its row clicked again 3 s later (watched 60 s).
// - 9600 baud with 10 devices, the ZND at 4 selected and downloading for
//   about 140 s (one long history download, or rectifier waves one after the
//   other): the ZND gets its own reads at the README's pace (one about every
//   kReadEveryS seconds, within a third), every other device is read at
//   least once, and every download ends complete.
// - 1200 baud with 10 devices, the ZND selected and one whole rectifier
//   wave downloading (about four and a half minutes): the ZND gets its own
//   reads at the README's pace as at 9600 baud, never more than
//   kOwnReadGapS seconds apart, and each of its reads at least every
//   kAllValuesS seconds; every other device is read, and the wave ends
//   complete.
// A request counts as a device read once the simulator logged it.

#include "app/appcontext.h"
#include "app/mainexe.h"
#include "app/messagebus.h"
#include "app/serialportaccessmanager.h"
#include "host/comportmap.h"

#include "downloadpagesupport.h"
#include "linepacesupport.h"
#include "mainexesupport.h"

#include <QElapsedTimer>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

constexpr int kCom = 11;
const char* const kModels[] = {"KV31(10-20kVA)", "ZNX/ZEX(10-600kVA)", "KV11(1-3kVA)", "ZND(60-1200kVA)"};

constexpr double kLiveGapS = 30;  // longest wait for its live values

constexpr int kDownloadWatchS = 140; // downloading, at least
constexpr int kHistoryRecords = 2800; // about 146 s at 9600 baud
// The README's pace of the selected device's own reads while a download
// runs on its line: one about every kReadEveryS seconds.
constexpr double kReadEveryS = 12;
constexpr int kDownloadEndMs = 400000; // one whole download, with a wide margin
// At 1200 baud, while a download runs: the longest time without a read of
// the selected device's own (every other let-through of 6 s, each delayed
// by at most the wave block on the line, about 4 s in ASCII at 1200 baud;
// with a margin), and without one of each of its reads (about 72 s for
// the ZND's six).
constexpr double kOwnReadGapS = 18;
constexpr double kAllValuesS = 90;

} // namespace

class TestSharedLineSim : public MainWindowFixture
{
    Q_OBJECT
    std::unique_ptr<UpsSimulator> m_ups;
    std::unique_ptr<DownloadPages> m_pages;
    QStringList m_keys;

    // The line with `devices` devices at `baud`, the ZND at slave 4 with
    // `zndOptions`; all created and connected through the device list (with
    // `clicked`, each row clicked before its "connect", the first device
    // last).
    void startLine(int devices, int baud, const QString& zndOptions = QString(), bool clicked = false)
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(startProgramFiles(m_dir.path()));
        QVERIFY(QDir(m_dir.path()).mkpath("ups"));
        m_ups = std::make_unique<UpsSimulator>(m_dir.filePath("ups"));
        QStringList args{"--frozen", "--wire-baud", QString::number(baud)};
        for (int slave = 1; slave <= devices; ++slave) {
            const char* model = kModels[(slave - 1) % 4];
            args << "--slave"
                 << QStringLiteral("addr=%1,model=%2,baud=%3%4")
                        .arg(slave)
                        .arg(QLatin1String(model))
                        .arg(baud)
                        .arg(slave == 4 ? zndOptions : QString());
            m_keys << serialKey(model, kCom, slave);
        }
        QVERIFY(m_ups->start(args));
        QVERIFY(ComPortMap::mapPort(kCom, m_ups->linkPath()));
        QVERIFY(startWindow());
        m_pages = std::make_unique<DownloadPages>(m_window.get());
        for (const QString& key : qAsConst(m_keys)) {
            EXmlParser::DeviceBaseInfo record = serialDevice(key);
            record.baudRate = QString::number(baud);
            create(record);
        }
        if (!clicked) {
            for (const QString& key : qAsConst(m_keys))
                connectRow(key);
            return;
        }
        for (const QString& key : m_keys.mid(1) + m_keys.mid(0, 1)) {
            manager()->selectDevice(row(key));
            connectRow(key);
        }
    }
    SimulatedDevice deviceOf(const QString& key) const { return {m_ups.get(), slaveOf(key)}; }

    // A report of every device but `selected` over [from, to]; with
    // `required`, each must have been read at least once.
    void checkOthers(const QString& selected, double from, double to, bool required)
    {
        QStringList late;
        QStringList unread;
        for (const QString& key : qAsConst(m_keys)) {
            if (key == selected)
                continue;
            reportPace(key, false, deviceOf(key), from, to, to - from, late);
            if (readTimes(deviceOf(key), from, to).isEmpty())
                unread << key;
        }
        if (required)
            QVERIFY2(unread.isEmpty(), qPrintable("never read: " + unread.join(' ')));
    }

private slots:
    void cleanup()
    {
        m_pages.reset();
        endWindow();
        AppContext::instance().serialPortMgr()->closePort(QStringLiteral("COM%1").arg(kCom));
        m_ups.reset();
        m_keys.clear();
    }

    void selectedDeviceOnASlowLine_data()
    {
        QTest::addColumn<int>("devices");
        QTest::addColumn<bool>("othersWithin");
        QTest::addColumn<bool>("connectedLast");
        QTest::addColumn<int>("watchMs"); // the selected device watched after the click
        QTest::newRow("3 devices") << 3 << true << false << 100000;
        QTest::newRow("10 devices") << 10 << true << false << 100000;
        QTest::newRow("25 devices") << 25 << false << false << 100000;
        QTest::newRow("10 devices, connected last") << 10 << true << true << 60000;
    }
    void selectedDeviceOnASlowLine()
    {
        QFETCH(int, devices);
        QFETCH(bool, othersWithin);
        QFETCH(bool, connectedLast);
        QFETCH(int, watchMs);
        startLine(devices, 1200, QString(), connectedLast);
        QVERIFY(!QTest::currentTestFailed());
        const QString kv31 = m_keys.first();
        if (connectedLast) {
            QCOMPARE(AppContext::instance().currentDeviceName(), kv31);
            QTest::qWait(3000);
        }
        QList<double> live; // seconds after the click
        QElapsedTimer clock;
        QObject context;
        connect(bus(), &CMessageBus::sigVisualDataParser, &context,
                [&](const QString& device, QVector<uint16>&) {
                    if (device == kv31)
                        live << clock.elapsed() / 1000.0;
                });
        const double from = unixNow();
        clock.start();
        manager()->selectDevice(row(kv31));
        QCOMPARE(AppContext::instance().currentDeviceName(), kv31);
        QCOMPARE(serialLink()->polledDevice(), kv31);
        QTest::qWait(watchMs);
        const double to = unixNow();
        const double watched = clock.elapsed() / 1000.0;

        const double longest = longestWait(live, 0, watched);
        reportLine(QStringLiteral("%1: %2 live values in %3 s, the first after %4 s, longest wait %5 s (at most %6)")
                       .arg(kv31)
                       .arg(live.size())
                       .arg(watched, 0, 'f', 1)
                       .arg(live.isEmpty() ? -1.0 : live.first(), 0, 'f', 1)
                       .arg(longest, 0, 'f', 1)
                       .arg(kLiveGapS));
        QVERIFY2(longest <= kLiveGapS, "the selected device's live values came too seldom");
        const QList<double> reads = readTimes(deviceOf(kv31), from, to);
        int othersReads = 0;
        for (const QString& key : qAsConst(m_keys))
            othersReads += key == kv31 ? 0 : readTimes(deviceOf(key), from, to).size();
        reportLine(QStringLiteral("%1 of the line's %2 requests were the selected device's")
                       .arg(reads.size())
                       .arg(reads.size() + othersReads));
        checkOthers(kv31, from, to, othersWithin);
        QVERIFY2(m_prompts->texts().isEmpty(), qPrintable(m_prompts->texts().join('|')));
    }

    void selectedDeviceWhileDownloading_data()
    {
        QTest::addColumn<PageDownload>("kind");
        QTest::addColumn<int>("baud");
        QTest::newRow("history") << PageDownload::History << 9600;
        QTest::newRow("waves") << PageDownload::Wave << 9600;
        QTest::newRow("a wave at 1200 baud") << PageDownload::Wave << 1200;
    }
    void selectedDeviceWhileDownloading()
    {
        QFETCH(PageDownload, kind);
        QFETCH(int, baud);
        const bool slow = baud < 9600; // one download, watched whole
        startLine(10, baud, QStringLiteral(",history=%1").arg(kHistoryRecords));
        QVERIFY(!QTest::currentTestFailed());
        const QString znd = m_keys.at(3);
        manager()->selectDevice(row(znd));
        QCOMPARE(AppContext::instance().currentDeviceName(), znd);
        QTest::qWait(3000); // the selection's setting reads
        QVERIFY(m_pages->open(kind));

        const double from = unixNow();
        int downloads = 0;
        do {
            const int mark = m_ups->log().size();
            QVERIFY(m_pages->idle(kind));
            m_pages->startButton(kind)->click();
            QVERIFY(waitInEventLoop([&] { return m_pages->idle(kind); }, kDownloadEndMs));
            QVERIFY2(!storedDownload(znd, kind).isEmpty(), qPrintable(m_pages->endingLabel(kind)->text()));
            QList<int> starts;
            for (const UpsSimulator::LogLine& line : requestsOf(*m_ups, slaveOf(znd), funcCodeOf(kind), mark))
                starts << line.field("start");
            QCOMPARE(starts, wholeDownload(kind, kHistoryRecords));
            ++downloads;
        } while (!slow && unixNow() - from < kDownloadWatchS);
        const double to = unixNow();

        const QMap<QString, QList<double>> reads = pollReadsByKind(deviceOf(znd), from, to);
        QList<double> all;
        for (const QList<double>& times : reads)
            all += times;
        std::sort(all.begin(), all.end());
        const int own = all.size();
        const double least = (to - from) / (4 * kReadEveryS / 3);
        reportLine(QStringLiteral("%1 download(s) in %2 s; the selected ZND got %3 reads of its own, one every %4 s "
                                  "(at least %5 required), at most %6 s apart")
                       .arg(downloads)
                       .arg(to - from, 0, 'f', 1)
                       .arg(own)
                       .arg(own > 0 ? (to - from) / own : 0.0, 0, 'f', 1)
                       .arg(least, 0, 'f', 1)
                       .arg(longestWait(all, from, to), 0, 'f', 1));
        QVERIFY2(own >= least, "the selected device got too few reads of its own");
        if (slow) {
            QVERIFY2(longestWait(all, from, to) <= kOwnReadGapS, "the selected device waited too long for a read");
            QStringList late;
            for (auto it = reads.cbegin(); it != reads.cend(); ++it) {
                const double gap = longestWait(it.value(), from, to);
                reportLine(QStringLiteral("  %1: %2 reads, longest unread %3 s").arg(it.key()).arg(it->size()).arg(gap, 0, 'f', 1));
                if (gap > kAllValuesS)
                    late << it.key();
            }
            QVERIFY2(reads.size() >= 6, "not every read of the ZND's set was asked");
            QVERIFY2(late.isEmpty(), qPrintable("read too seldom: " + late.join(' ')));
        }
        checkOthers(znd, from, to, true);
        m_pages->frameButton(kind)->click();
        QVERIFY2(m_prompts->texts().isEmpty(), qPrintable(m_prompts->texts().join('|')));
    }
};

QTEST_MAIN(TestSharedLineSim)
#include "tst_sharedline_sim.moc"
