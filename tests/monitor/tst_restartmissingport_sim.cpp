// A start whose remembered devices include one on a serial port that does
// not open, through the main window: a "KV31(10-20kVA)" at slave 2 and a
// "ZND(60-1200kVA)" at slave 1 on COM11, served by the UPS simulator, and a
// "ZNX/ZEX(10-600kVA)" on COM13, whose device path does not exist; all
// three marked in "restartSetting.ini" to reconnect at start. They are
// restored in the order of their keys, so the device of the missing port
// comes last and its connect fails after the others connected.
//
// That failure shows its one "串口连接失败" box and changes nothing of what
// the others do: both devices of COM11 are read within 15 s of the start
// (the ZND by its own poll timer, the KV31 by the device list's rounds),
// and the rounds go on every 4000 ms whichever device ends up selected.

#include "app/appcontext.h"
#include "app/serialportaccessmanager.h"
#include "app/settingsfiles.h"
#include "app/textdictionary.h"
#include "host/comportmap.h"

#include "devicemgrsupport.h"
#include "linkwatchsupport.h"
#include "upssimulator.h"

#include <QElapsedTimer>
#include <QtTest>

#include <memory>

namespace {

const QString kKv31 = QStringLiteral("KV31(10-20kVA)_11002");
const QString kZnd = QStringLiteral("ZND(60-1200kVA)_11001");
const QString kZnx = QStringLiteral("ZNX/ZEX(10-600kVA)_13003"); // its port does not open
constexpr int kReadWithinMs = 15000;

QMap<QString, QString> rememberedGroup(const QString& key, const QString& port, const QString& address)
{
    return {{"DEVNAME", key}, {"BAUDRATED", "9600"}, {"PROTOCALTYPE", "RTU"}, {"SERIALNUM", port},
            {"ADDRESS", address}, {"PORT", "0"}, {"RESCONNEN", "1"}};
}

} // namespace

class TestRestartMissingPortSim : public MainWindowFixture
{
    Q_OBJECT
    std::unique_ptr<UpsSimulator> m_ups;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(startProgramFiles(m_dir.path()));
        QVERIFY(QDir(m_dir.path()).mkpath("ups"));
        m_ups = std::make_unique<UpsSimulator>(m_dir.filePath("ups"));
        QVERIFY(m_ups->start({"--frozen", "--slave", "addr=1,model=ZND(60-1200kVA)", "--slave",
                              "addr=2,model=KV31(10-20kVA)"}));
        QVERIFY(ComPortMap::mapPort(11, m_ups->linkPath()));
        QVERIFY(ComPortMap::mapPort(13, m_dir.filePath("no-such-port")));
        const QString ini = m_dir.filePath("restartSetting.ini");
        writeIniGroup(ini, resGroupOf(kKv31), rememberedGroup(kKv31, "COM11", "2"));
        writeIniGroup(ini, resGroupOf(kZnd), rememberedGroup(kZnd, "COM11", "1"));
        writeIniGroup(ini, resGroupOf(kZnx), rememberedGroup(kZnx, "COM13", "3"));
    }
    void cleanupTestCase()
    {
        endWindow();
        AppContext::instance().serialPortMgr()->closePort("COM11");
    }

    void devicesOfTheServedPortRead()
    {
        QElapsedTimer clock;
        clock.start();
        QVERIFY(startWindow()); // the device list restores the remembered devices
        QCOMPARE(manager()->deviceList()->count(), 3);
        QCOMPARE(state(kKv31), QString("CONN"));
        QCOMPARE(state(kZnd), QString("CONN"));
        QCOMPARE(state(kZnx), QString("UNCONN"));
        QCOMPARE(AppContext::instance().currentDeviceName(), kZnx);
        QCOMPARE(m_prompts->texts(), QStringList{dictText("串口连接失败")});

        auto readOnce = [this](const QString& key) { return !requestsOf(*m_ups, slaveOf(key), -1).isEmpty(); };
        QVERIFY(waitInEventLoop([&] { return readOnce(kKv31) && readOnce(kZnd); },
                                int(qMax<qint64>(0, kReadWithinMs - clock.elapsed()))));
        // Each keeps being read: the KV31 by the rounds, every 4000 ms at
        // most one of the three takes its turn.
        for (const QString& key : {kKv31, kZnd}) {
            const int before = requestsOf(*m_ups, slaveOf(key), -1).size();
            QVERIFY2(waitInEventLoop([&] { return requestsOf(*m_ups, slaveOf(key), -1).size() > before; },
                                     3 * 4000 + kWaitSlackMs),
                     qPrintable(key));
        }
        QCOMPARE(m_prompts->texts(), QStringList{dictText("串口连接失败")});
    }
};

QTEST_MAIN(TestRestartMissingPortSim)
#include "tst_restartmissingport_sim.moc"
