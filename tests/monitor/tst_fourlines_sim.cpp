// Thirty devices on four serial lines through the main window, each line
// served by a UPS simulator that holds every reply back by its wire time at
// the line's speed (--wire-baud): line 1 with a "ZND(60-1200kVA)" at slave
// 1, a "KV31(10-20kVA)" at 2 and a "ZNX/ZEX(10-600kVA)" at 3; lines 2 to 4
// at 9600 baud with nine devices each, of five models. All are created and
// connected through the device list, and the ZND selected.
//
// The background rounds of lines 2 to 4 keep their pace whatever keeps line
// 1 busy:
// - line 1 at 1200 baud (the ZND's own reads fill it): over 65 s every
//   device of lines 2 to 4 is read at least once in every 30 s, and every
//   device of line 1 at least once a minute;
// - the ZND downloads its rectifier wave on line 1 at 9600 baud, each block
//   answered after 1 s (so it lasts about a minute): the same while it
//   runs, and it ends complete with each block asked for once.
// A request counts as a device read once the simulator logged it.

#include "app/appcontext.h"
#include "app/mainexe.h"
#include "app/serialportaccessmanager.h"
#include "host/comportmap.h"

#include "downloadpagesupport.h"
#include "linepacesupport.h"
#include "mainexesupport.h"

#include <QtTest>

#include <array>
#include <memory>

namespace {

constexpr int kWatchMs = 65000;     // ordinary polling watched
constexpr double kIdleLineGapS = 30; // longest time a device of lines 2 to 4 may go unread
constexpr double kLine1GapS = 60;    // the same for a device of line 1
constexpr int kEndMs = 240000;       // a whole download, with a wide margin
constexpr int kFirstCom = 11;

const char* const kIdleLineModels[] = {
    "KV31(10-20kVA)", "KV11(1-3kVA)",       "KVC11/KPC11(1-3kVA)", "ZNX/ZEX(10-600kVA)", "KVD(10-40kVA)",
    "KV31(10-20kVA)", "KV11(1-3kVA)",       "ZNX/ZEX(10-600kVA)",  "KVD(10-40kVA)"};
const char* const kLine1Models[] = {"ZND(60-1200kVA)", "KV31(10-20kVA)", "ZNX/ZEX(10-600kVA)"};

} // namespace

class TestFourLinesSim : public MainWindowFixture
{
    Q_OBJECT
    std::array<std::unique_ptr<UpsSimulator>, 4> m_lines;
    QList<QStringList> m_keys; // by line
    std::unique_ptr<DownloadPages> m_pages;

    QString znd() const { return m_keys.at(0).first(); }
    SimulatedDevice deviceOf(int line, const QString& key) const
    {
        return {m_lines.at(size_t(line)).get(), slaveOf(key)};
    }

    // The four lines, line 1 at `baud` with its slaves answering a wave
    // block after `waveBlockMs` when given, their devices created and
    // connected through the device list, the ZND selected.
    void startLines(int baud, int waveBlockMs = 0)
    {
        m_keys.clear();
        for (int line = 0; line < 4; ++line) {
            const int com = kFirstCom + line;
            const QString folder = m_dir.filePath(QStringLiteral("line%1").arg(line + 1));
            QVERIFY(QDir().mkpath(folder));
            auto sim = std::make_unique<UpsSimulator>(folder);
            QStringList args{"--frozen", "--wire-baud", QString::number(line == 0 ? baud : 9600)};
            QStringList keys;
            if (line == 0) {
                for (int slave = 1; slave <= 3; ++slave) {
                    args << "--slave"
                         << QStringLiteral("addr=%1,model=%2,baud=%3").arg(slave).arg(kLine1Models[slave - 1]).arg(baud);
                    keys << serialKey(kLine1Models[slave - 1], com, slave);
                }
                if (waveBlockMs > 0)
                    args << "--fault" << QStringLiteral("late:%1@105").arg(waveBlockMs);
            } else {
                for (int slave = 1; slave <= 9; ++slave) {
                    args << "--slave" << QStringLiteral("addr=%1,model=%2").arg(slave).arg(kIdleLineModels[slave - 1]);
                    keys << serialKey(kIdleLineModels[slave - 1], com, slave);
                }
            }
            QVERIFY(sim->start(args));
            QVERIFY(ComPortMap::mapPort(com, sim->linkPath()));
            m_lines.at(size_t(line)) = std::move(sim);
            m_keys << keys;
        }
        for (int line = 0; line < 4; ++line) {
            for (const QString& key : m_keys.at(line)) {
                EXmlParser::DeviceBaseInfo record = serialDevice(key);
                if (line == 0)
                    record.baudRate = QString::number(baud);
                create(record);
            }
        }
        for (const QStringList& keys : qAsConst(m_keys)) {
            for (const QString& key : keys) {
                QVERIFY2(row(key), qPrintable(key + " was not listed"));
                connectRow(key);
            }
        }
        manager()->selectDevice(row(znd()));
        QCOMPARE(AppContext::instance().currentDeviceName(), znd());
        m_pages = std::make_unique<DownloadPages>(m_window.get());
    }

    // Every device read within its limit over [from, to]; a report of each.
    void checkPace(double from, double to)
    {
        QStringList late;
        for (int line = 0; line < 4; ++line) {
            const double limit = line == 0 ? kLine1GapS : kIdleLineGapS;
            for (const QString& key : m_keys.at(line))
                reportPace(key, key == znd(), deviceOf(line, key), from, to, limit, late);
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
        if (m_pages && m_pages->frame(PageDownload::Wave) && m_pages->frame(PageDownload::Wave)->isVisible())
            m_pages->frameButton(PageDownload::Wave)->click();
        m_pages.reset();
        deleteAllRows();
        for (int line = 0; line < 4; ++line)
            AppContext::instance().serialPortMgr()->closePort(QStringLiteral("COM%1").arg(kFirstCom + line));
        for (auto& sim : m_lines)
            sim.reset();
    }
    void cleanupTestCase() { endWindow(); }

    // The selected device's line at 1200 baud: its own reads keep it full.
    void slowSelectedLine()
    {
        startLines(1200);
        QVERIFY(!QTest::currentTestFailed());
        const double from = unixNow();
        QTest::qWait(kWatchMs);
        checkPace(from, unixNow());
        QVERIFY2(m_prompts->texts().isEmpty(), qPrintable(m_prompts->texts().join('|')));
    }

    // The selected device downloads its rectifier wave for about a minute.
    void downloadingSelectedLine()
    {
        startLines(9600, 1000);
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY(m_pages->open(PageDownload::Wave));
        double from = 0;
        double to = 0;
        runRectifierWave(*m_pages, *m_lines.at(0), znd(), kEndMs, from, to);
        QVERIFY(!QTest::currentTestFailed());
        checkPace(from, to);
        QVERIFY2(m_prompts->texts().isEmpty(), qPrintable(m_prompts->texts().join('|')));
    }
};

QTEST_MAIN(TestFourLinesSim)
#include "tst_fourlines_sim.moc"
