// Two serial lines through the main window, each served by a UPS simulator
// that holds every reply back by its wire time at the line's speed
// (--wire-baud): line 1 with a "ZND(60-1200kVA)" at slave 1, a
// "KV31(10-20kVA)" at 2 and a "ZNX/ZEX(10-600kVA)" at 3 (half-duplex unless
// said otherwise, its slaves answering only at the line's speed), line 2 with a "KV11(1-3kVA)"
// at 1 and a "ZNX/ZEX(10-600kVA)" at 2 at 9600 baud. All five are created
// and connected through the device list, and a device of line 1 selected.
//
// Each line is a wire of its own: what one waits for holds up no other.
// - Line 1 at 1200 or 2400 baud, whichever of its devices is selected:
//   over 65 s every device of line 2 is read at least once in every 30 s,
//   every unselected device of line 1 at least once a minute, and the
//   selected device too.
// - A rectifier wave of the ZND on line 1 at 2400 baud (about 100 s): the
//   same while it runs, and it ends complete with each block asked for once.
// - A history download of the ZND on line 1 at 9600 baud (full-duplex this
//   time) whose record 5 is answered after a re-send, then its first
//   write's answer late: while line 1 keeps quiet for that answer, a
//   request for line 2 goes out at once; the download ends complete and
//   equal to a clean one.
// A request counts as a device read once the simulator logged it.

#include "app/appcontext.h"
#include "app/mainexe.h"
#include "app/serialportaccessmanager.h"
#include "host/comportmap.h"
#include "link/modbusasciiortuconn.h"

#include "downloadpagesupport.h"
#include "linepacesupport.h"
#include "mainexesupport.h"

#include <QElapsedTimer>
#include <QtTest>

#include <memory>

namespace {

constexpr int kWatchMs = 65000;      // ordinary polling watched
constexpr double kLine2GapS = 30;    // longest time a device of line 2 may go unread
constexpr double kLine1GapS = 60;    // the same for an unselected device of line 1
constexpr int kEndMs = 240000;       // a whole download, with a wide margin

} // namespace

class TestTwoLinesSim : public MainWindowFixture
{
    Q_OBJECT
    std::unique_ptr<UpsSimulator> m_line1;
    std::unique_ptr<UpsSimulator> m_line2;
    std::unique_ptr<DownloadPages> m_pages;
    int m_com1 = 0;
    int m_com2 = 0;
    int m_rowIndex = 0; // each row has lines of its own

    QStringList line1Keys() const
    {
        return {serialKey("ZND(60-1200kVA)", m_com1, 1), serialKey("KV31(10-20kVA)", m_com1, 2),
                serialKey("ZNX/ZEX(10-600kVA)", m_com1, 3)};
    }
    QStringList line2Keys() const
    {
        return {serialKey("KV11(1-3kVA)", m_com2, 1), serialKey("ZNX/ZEX(10-600kVA)", m_com2, 2)};
    }
    QString znd() const { return line1Keys().first(); }
    UpsSimulator& simOf(const QString& key) const
    {
        return line1Keys().contains(key) ? *m_line1 : *m_line2;
    }

    // The two lines, line 1 at `baud`, and their devices created and
    // connected through the device list; `selected` selected as by a click.
    void startLines(int baud, const QString& selectedModel, bool halfDuplex = true)
    {
        ++m_rowIndex;
        m_com1 = 20 + 2 * m_rowIndex;
        m_com2 = m_com1 + 1;
        const QString speed = QString::number(baud);
        for (int line : {1, 2}) {
            const QString folder = m_dir.filePath(QStringLiteral("row%1-line%2").arg(m_rowIndex).arg(line));
            QVERIFY(QDir().mkpath(folder));
            auto sim = std::make_unique<UpsSimulator>(folder);
            QStringList args{"--frozen"};
            if (line == 1) {
                if (halfDuplex)
                    args << "--half-duplex";
                args << "--wire-baud" << speed
                     << "--slave" << "addr=1,model=ZND(60-1200kVA),history=40,baud=" + speed
                     << "--slave" << "addr=2,model=KV31(10-20kVA),baud=" + speed
                     << "--slave" << "addr=3,model=ZNX/ZEX(10-600kVA),baud=" + speed;
            } else {
                args << "--wire-baud" << "9600"
                     << "--slave" << "addr=1,model=KV11(1-3kVA)"
                     << "--slave" << "addr=2,model=ZNX/ZEX(10-600kVA)";
            }
            QVERIFY(sim->start(args));
            QVERIFY(ComPortMap::mapPort(line == 1 ? m_com1 : m_com2, sim->linkPath()));
            (line == 1 ? m_line1 : m_line2) = std::move(sim);
        }
        for (const QString& key : line1Keys() + line2Keys()) {
            EXmlParser::DeviceBaseInfo record = serialDevice(key);
            if (line1Keys().contains(key))
                record.baudRate = speed;
            create(record);
        }
        for (const QString& key : line1Keys() + line2Keys())
            connectRow(key);
        QString selected;
        for (const QString& key : line1Keys()) {
            if (key.startsWith(selectedModel))
                selected = key;
        }
        QVERIFY(!selected.isEmpty());
        manager()->selectDevice(row(selected));
        QCOMPARE(AppContext::instance().currentDeviceName(), selected);
        m_pages = std::make_unique<DownloadPages>(m_window.get());
    }

    SimulatedDevice deviceOf(const QString& key) const { return {&simOf(key), slaveOf(key)}; }

    // Every device read within its limit over [from, to]; a report of each.
    void checkPace(double from, double to)
    {
        const QString selected = AppContext::instance().currentDeviceName();
        QStringList late;
        for (const QString& key : line1Keys() + line2Keys()) {
            const double limit = line2Keys().contains(key) ? kLine2GapS : kLine1GapS;
            reportPace(key, key == selected, deviceOf(key), from, to, limit, late);
        }
        QVERIFY2(late.isEmpty(), qPrintable(late.join('\n')));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(startProgramFiles(m_dir.path()));
        QVERIFY(startWindow());
    }
    void cleanup()
    {
        for (PageDownload kind : {PageDownload::Wave, PageDownload::History}) {
            if (m_pages && m_pages->frame(kind) && m_pages->frame(kind)->isVisible())
                m_pages->frameButton(kind)->click();
        }
        m_pages.reset();
        deleteAllRows();
        for (int com : {m_com1, m_com2})
            AppContext::instance().serialPortMgr()->closePort(QStringLiteral("COM%1").arg(com));
        m_line1.reset();
        m_line2.reset();
    }
    void cleanupTestCase() { endWindow(); }

    // Ordinary polling with line 1 slow.
    void slowLineReadsEveryLine_data()
    {
        QTest::addColumn<int>("baud");
        QTest::addColumn<QString>("selected");
        QTest::newRow("ZND selected at 1200") << 1200 << "ZND";
        QTest::newRow("ZND selected at 2400") << 2400 << "ZND";
        QTest::newRow("KV31 selected at 1200") << 1200 << "KV31";
    }
    void slowLineReadsEveryLine()
    {
        QFETCH(int, baud);
        QFETCH(QString, selected);
        startLines(baud, selected);
        const double from = unixNow();
        QTest::qWait(kWatchMs);
        checkPace(from, unixNow());
        QVERIFY2(m_prompts->texts().isEmpty(), qPrintable(m_prompts->texts().join('|')));
    }

    // A rectifier wave of the ZND on line 1 at 2400 baud.
    void downloadReadsEveryLine()
    {
        startLines(2400, "ZND");
        QVERIFY(m_pages->open(PageDownload::Wave));
        double from = 0;
        double to = 0;
        runRectifierWave(*m_pages, *m_line1, znd(), kEndMs, from, to);
        QVERIFY(!QTest::currentTestFailed());
        checkPace(from, to);
        QVERIFY2(m_prompts->texts().isEmpty(), qPrintable(m_prompts->texts().join('|')));
    }

    // Line 1 keeps quiet for an owed answer: line 2 goes on.
    void quietLineLeavesTheOtherAlone()
    {
        startLines(9600, "ZND", false);
        const PageDownload kind = PageDownload::History;
        QVERIFY(m_pages->open(kind));
        m_pages->startButton(kind)->click();
        QVERIFY(waitInEventLoop([&] { return m_pages->idle(kind); }, kEndMs));
        const QStringList clean = storedDownload(znd(), kind);
        QVERIFY(!clean.isEmpty());

        // The first write of record 5 is answered after the re-send's answer.
        QVERIFY(m_line1->command("slave 1 fault late:4000@102#5*1").startsWith("ok"));
        m_pages->startButton(kind)->click();
        const ExtendSerialPort* port1 = AppContext::instance().serialPortMgr()->portByName(
            QStringLiteral("COM%1").arg(m_com1));
        QVERIFY(port1);
        ModbusASCIIOrRTUConn* link = serialLink();
        QVERIFY(waitInEventLoop([&] { return link->linkState(port1) == ModbusASCIIOrRTUConn::Abandoned; }, kEndMs));
        QCOMPARE(link->currentTask(port1).funcCode, quint8(102));
        QElapsedTimer quiet;
        quiet.start();

        // A request for line 2 queued now goes out at once.
        const QString kv11 = line2Keys().first();
        const int mark2 = m_line2->log().size();
        PeriodAndRealTimeTaskMgr* mgr = scheduler(kv11);
        QVERIFY(mgr);
        mgr->readSetting301();
        QElapsedTimer sent;
        sent.start();
        QVERIFY(waitInEventLoop([&] { return !requestsOf(*m_line2, 1, 101, mark2, 301).isEmpty(); }, kWaitSlackMs));
        const qint64 latency = sent.elapsed();
        QVERIFY(waitInEventLoop([&] { return link->linkState(port1) != ModbusASCIIOrRTUConn::Abandoned; }, 10000));
        const qint64 quietMs = quiet.elapsed();
        reportLine(QStringLiteral("line 1 quiet for %1 ms; the request for line 2 went out after %2 ms")
                   .arg(quietMs)
                   .arg(latency));
        QVERIFY2(quietMs >= 1500, qPrintable(QString::number(quietMs)));
        QVERIFY2(latency <= 1000, qPrintable(QString::number(latency)));

        QVERIFY(waitInEventLoop([&] { return m_pages->idle(kind); }, kEndMs));
        const QStringList stored = storedDownload(znd(), kind);
        QVERIFY2(stored == clean, qPrintable(QStringLiteral("%1 of %2 records differ from a clean download")
                                                 .arg(differingParts(stored, clean))
                                                 .arg(clean.size())));
        QVERIFY2(m_prompts->texts().isEmpty(), qPrintable(m_prompts->texts().join('|')));
    }
};

QTEST_MAIN(TestTwoLinesSim)
#include "tst_twolines_sim.moc"
