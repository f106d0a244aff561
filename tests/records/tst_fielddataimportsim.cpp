// End to end: a workbook saved from one "KV31(10-20kVA)" on the UPS
// simulator is loaded, as the backup page loads it, into another KV31 on
// the same line, through the main window's relays. What the simulator logs
// is what the import put on the line.

#include "exportsupport.h"
#include "importsupport.h"

#include "app/appcontext.h"
#include "app/lockmap.h"
#include "app/mainexe.h"
#include "app/messagebus.h"
#include "app/serialportaccessmanager.h"
#include "decode/modbusdataparser.h"
#include "host/comportmap.h"
#include "link/modbusasciiortuconn.h"
#include "link/periodandrealtimetaskmgr.h"
#include "monitor/overviewwgt.h"
#include "monitor/surveilanceinfomgr.h"
#include "records/xlsxreader.h"

#include "mainexesupport.h"
#include "pagesupport.h"
#include "upssimulator.h"

#include <QListWidgetItem>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QString kSource = "KV31(10-20kVA)_COM7_1";
const QString kTarget = "KV31(10-20kVA)_COM7_2";
const QString kKv33 = "KV33(40-200kVA)_COM7_3";

const QStringList kSettingReads = {"101/301/35", "101/361/30", "101/421/60"};

QString describe(const UpsSimulator::LogLine& line)
{
    return QStringLiteral("%1/%2/%3").arg(line.field("fc")).arg(line.field("start")).arg(line.field("count"));
}

} // namespace

class TestFieldDataImportSim : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<UpsSimulator> m_ups;
    std::unique_ptr<PromptRecorder> m_prompts;
    std::unique_ptr<CMainExe> m_window;
    QString m_book; // saved from kSource
    int m_mark = 0;

    ModbusDataParser* parser() const { return AppContext::instance().modbusDataParser(); }
    SurveilanceInfoMgr* devices() const { return m_window->overview()->surveilanceInfoMgr(); }
    PeriodAndRealTimeTaskMgr* scheduler(const QString& name) const
    {
        PeriodAndRealTimeTaskMgr* mgr = nullptr;
        m_window->overview()->getDevicePollTaskMgr(name, mgr);
        return mgr;
    }
    QString path(const QString& name) const { return m_dir.filePath(name); }

    static bool linkIdle()
    {
        ModbusASCIIOrRTUConn* link = AppContext::instance().serialConn();
        return link->isIdle();
    }
    void waitIdle()
    {
        QTRY_VERIFY_WITH_TIMEOUT(linkIdle(), 10000);
        QTest::qWait(100); // the last answer's log line
    }
    QStringList lineRequests() const
    {
        QStringList list;
        for (const auto& line : m_ups->requests(m_mark))
            list << describe(line);
        return list;
    }
    void select(const QString& name)
    {
        QListWidgetItem* item = devices()->deviceItem(name);
        QVERIFY(item);
        AppContext::instance().setCurrentItem(item);
    }
    void addDevice(const QString& name, const QString& address)
    {
        QVERIFY(listSerialDevice(devices(), name, address));
        QVERIFY(devices()->connectDevice(devices()->deviceItem(name)));
        scheduler(name)->StopPollTimer();
    }
    // One tick of the device's scheduler: its setting reads and read set.
    void poll(const QString& name)
    {
        scheduler(name)->slotVisualDataTimeOut();
        waitIdle();
    }
    // The import as the backup page runs it, with the box it shows.
    int load(const QString& file, const QString& device)
    {
        m_prompts->clear();
        waitIdle();
        m_mark = m_ups->log().size();
        const int result = runImport(file, device);
        return result;
    }

private slots:
    void initTestCase()
    {
        initProgramResources();
        QVERIFY(installLanguageFile(0));
        useSettingsFolder(m_dir.path(), 1);
        ComPortMap::setFilePath(m_dir.filePath("comPorts.ini"));
        QDir(m_dir.path()).mkpath("ups");
        m_ups = std::make_unique<UpsSimulator>(m_dir.filePath("ups"));
        QVERIFY(m_ups->start({"--frozen", "--slave", "addr=1,model=KV31(10-20kVA)", "--slave",
                              "addr=2,model=KV31(10-20kVA)", "--slave", "addr=3,model=KV33(40-200kVA)"}));
        QVERIFY(ComPortMap::mapPort(7, m_ups->linkPath()));
        // Both KV31 rated at 2500 VA per register 323; the target measures
        // another input voltage.
        for (int slave : {1, 2})
            QCOMPARE(m_ups->command(QStringLiteral("slave %1 set 323 2500").arg(slave)), QString("ok"));
        QCOMPARE(m_ups->command("slave 2 set 1 2222"), QString("ok"));

        m_prompts = std::make_unique<PromptRecorder>();
        m_window = std::make_unique<CMainExe>();
        m_window->init();
        QVERIFY(m_window->overview());
        // The device list's background rounds would put the other connected
        // devices' read sets on the line after each tick; only the import's
        // own writes are counted here.
        QVERIFY(stopBackgroundRounds(devices()));
        addDevice(kSource, "1");
        addDevice(kTarget, "2");
        addDevice(kKv33, "3");
        for (const QString& name : {kSource, kTarget, kKv33})
            poll(name);
        QCOMPARE(getUpsLockState(kTarget), QString("1"));
        QCOMPARE(parser()->getRegs1to80(kTarget).value(0), QString("2222"));
        QCOMPARE(parser()->getRegs301to335(kTarget), parser()->getRegs301to335(kSource));

        QDir().mkpath(path("saved"));
        const ExportResult saved = runExport(path("saved"), kSource);
        QCOMPARE(saved.saved, 1);
        m_book = saved.filePath;
        QString error;
        QVERIFY2(makeWorkbookFixtures({editJob(m_book, path("changed.xlsx"), {QJsonArray{"set", 2, "C6", "1234"}}),
                                       editJob(m_book, path("other.xlsx"), {QJsonArray{"set", 2, "C6", "4321"}}),
                                       editJob(m_book, path("text.xlsx"), {QJsonArray{"set", 2, "C6", "abc"}})},
                                      &error),
                 qPrintable(error));
        QVERIFY(m_prompts->prompts().isEmpty());
    }

    void cleanupTestCase()
    {
        m_window.reset();
        m_prompts.reset();
        AppContext::instance().serialPortMgr()->closePort("COM7");
    }

    void cleanup() { AppContext::instance().clearCurrentItem(); }

    // Equal settings: loaded, nothing written; register 323 comes back as
    // the device holds it.
    void loadIntoAnotherKv31()
    {
        select(kTarget);
        QStringList shown; // the devices whose live data the pages are told of
        QObject context;
        connect(AppContext::instance().messageBus(), &CMessageBus::sigVisualDataParser, &context,
                [&shown](const QString& device, QVector<uint16>& regs) {
                    shown << device + "|" + QString::number(regs.value(0));
                });
        QCOMPARE(load(m_book, kTarget), 1);
        QCOMPARE(m_prompts->texts(), QStringList{dictText("文件读取成功")});
        QTest::qWait(500);
        QCOMPARE(lineRequests(), QStringList());
        QCOMPARE(parser()->getRegs1to80(kTarget), parser()->getRegs1to80(kSource));
        QVERIFY(parser()->getRegs1to80(kTarget).value(0) != "2222");
        // The pages are told of the target's loaded values, twice (the
        // measurements are decoded again after the settings).
        const QString loaded = kTarget + "|" + parser()->getRegs1to80(kSource).value(0);
        QCOMPARE(shown, QStringList({loaded, loaded}));
        XlsxReader book;
        QVERIFY(book.load(m_book));
        QCOMPARE(book.text(FieldDataLayout::SettingSheet, 24, 3), QString("2500"));
        QCOMPARE(parser()->getRegs301to335(kTarget).value(22), QString("2500"));
        QCOMPARE(m_ups->registers(2, 323, 1), QList<quint16>{2500});
    }

    // Nothing written to a device that is locked, not selected or not
    // connected; the data are loaded all the same.
    void noWrite_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("locked") << "locked";
        QTest::newRow("not selected") << "not selected";
        QTest::newRow("not connected") << "not connected";
    }
    void noWrite()
    {
        QFETCH(QString, how);
        if (how == "locked")
            setUpsLockState(kTarget, "2");
        if (how == "not connected")
            devices()->disconnectDevice(devices()->deviceItem(kTarget));
        select(how == "not selected" ? kSource : kTarget);
        const int result = load(path("other.xlsx"), kTarget);
        setUpsLockState(kTarget, "1");
        if (how == "not connected") {
            QVERIFY(devices()->connectDevice(devices()->deviceItem(kTarget)));
            scheduler(kTarget)->StopPollTimer();
            AppContext::instance().clearCurrentItem();
        }
        QCOMPARE(result, 1);
        QTest::qWait(500);
        QVERIFY2(!lineRequests().contains("16/305/1"), qPrintable(lineRequests().join(" ")));
        QCOMPARE(parser()->getRegs301to335(kTarget).value(4), QString("4321"));
        QVERIFY(m_ups->registers(2, 305, 1) != QList<quint16>{4321});
        waitIdle();
    }

    // A workbook refused: no write, the texts unchanged.
    void refusedWorkbook()
    {
        select(kTarget);
        const QStringList before = parser()->getRegs301to335(kTarget);
        QCOMPARE(load(path("text.xlsx"), kTarget), 0);
        QCOMPARE(m_prompts->texts(), QStringList{dictText("文件读取失败")});
        QTest::qWait(300);
        QCOMPARE(lineRequests(), QStringList());
        QCOMPARE(parser()->getRegs301to335(kTarget), before);
    }

    // Another model: nothing changes.
    void loadIntoKv33()
    {
        select(kKv33);
        const QStringList before = parser()->getRegs1to80(kKv33);
        QCOMPARE(load(m_book, kKv33), 2);
        QCOMPARE(m_prompts->texts(), QStringList{dictText("设备型号不一致")});
        QTest::qWait(300);
        QCOMPARE(lineRequests(), QStringList());
        QCOMPARE(parser()->getRegs1to80(kKv33), before);
    }

    // One setting changed on the selected, connected, unlocked device:
    // exactly one function-16 write of it, then the settings read back.
    void oneSettingWritten()
    {
        select(kTarget);
        // The device's own settings first, so the comparison is with them.
        m_mark = m_ups->log().size();
        poll(kTarget);
        QCOMPARE(load(path("changed.xlsx"), kTarget), 1);
        const QStringList expected = QStringList{"16/305/1"} + kSettingReads;
        QTRY_COMPARE_WITH_TIMEOUT(lineRequests().size(), expected.size(), 10000);
        waitIdle();
        QCOMPARE(lineRequests(), expected);
        QCOMPARE(m_ups->registers(2, 305, 1), QList<quint16>{1234});
        QCOMPARE(parser()->getRegs301to335(kTarget).value(4), QString("1234"));
        // The device now holds the workbook's value: loading it again writes nothing.
        QCOMPARE(load(path("changed.xlsx"), kTarget), 1);
        QTest::qWait(500);
        QCOMPARE(lineRequests(), QStringList());
    }
};

QTEST_MAIN(TestFieldDataImportSim)
#include "tst_fielddataimportsim.moc"
