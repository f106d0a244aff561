// End to end: the history record page of the main window downloads the
// records of a "KV31(10-20kVA)" on the UPS simulator's pseudo-terminal,
// through the main window's relay, the poll scheduler, the serial link and
// the Modbus reply decoder. What the simulator logs is what went on the
// line. Also the device that gives a record up and the device that is not
// connected.

#include "app/appcontext.h"
#include "app/mainexe.h"
#include "app/messagebus.h"
#include "app/serialportaccessmanager.h"
#include "app/retranslate.h"
#include "app/textdictionary.h"
#include "decode/downloadflags.h"
#include "frame/framelesswgt.h"
#include "frame/framelesswgtfactory.h"
#include "host/comportmap.h"
#include "records/historyrecordwgt.h"

#include "../monitor/devicemgrsupport.h"
#include "filedialogstub.h"
#include "mainexesupport.h"
#include "upssimulator.h"

#include <QListWidgetItem>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QString kKv31 = "KV31(10-20kVA)_07001";
const QString kOther = "KV31(10-20kVA)_07002"; // created, never connected

} // namespace

class TestHistoryRecordSim : public DeviceMgrFixture
{
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<UpsSimulator> m_ups;
    std::unique_ptr<PromptRecorder> m_prompts;
    std::unique_ptr<CMainExe> m_window;
    int m_mark = 0;

    SurveilanceInfoMgr* manager() const override
    {
        return m_window ? m_window->overview()->surveilanceInfoMgr() : nullptr;
    }
    CFramelessWgt* frame() const { return existingFramelessWgt(PageHistoryRecords); }
    HistoryRecordWgt* page() const { return frame() ? qobject_cast<HistoryRecordWgt*>(frame()->contentWgt()) : nullptr; }
    QPushButton* frameButton(const char* source) const
    {
        for (QPushButton* b : frame()->findChildren<QPushButton*>())
            if (b->text() == dictText(source))
                return b;
        return nullptr;
    }
    // "start" of each history request (102) since the mark.
    QList<int> historyRequests() const
    {
        QList<int> list;
        for (const auto& line : m_ups->requests(m_mark))
            if (line.field("fc") == 102) {
                list << line.field("start");
                if (line.field("count") != 5)
                    list << -1;
            }
        return list;
    }
    void openFor(const QString& name)
    {
        QVERIFY(row(name));
        manager()->selectDevice(row(name)); // as a click on its row
        QCOMPARE(AppContext::instance().currentDeviceName(), name);
        if (PeriodAndRealTimeTaskMgr* mgr = scheduler(name))
            mgr->StopPollTimer();
        QTRY_VERIFY_WITH_TIMEOUT(deviceLinksIdle(), 10000);
        m_window->slotHistoryRecordWgt();
        QVERIFY(page());
        QCOMPARE(page()->deviceName(), name);
        m_mark = m_ups->log().size();
    }
    bool idle() const { return !page()->downloadRunning() && page()->downloadButton()->isEnabled(); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(startProgramFiles(m_dir.path()));
        QDir(m_dir.path()).mkpath("ups");
        m_ups = std::make_unique<UpsSimulator>(m_dir.filePath("ups"));
        QVERIFY(m_ups->start({"--frozen", "--slave", "addr=1,model=KV31(10-20kVA),history=4"}));
        QVERIFY(ComPortMap::mapPort(7, m_ups->linkPath()));
        QVERIFY(AppContext::instance().init());
        m_prompts = std::make_unique<PromptRecorder>();
        m_window = std::make_unique<CMainExe>();
        m_window->init();
        QCOMPARE(createAndConnectSerialDevices(*manager(), {kKv31}), 1);
        scheduler(kKv31)->StopPollTimer();
        createDevice(serialDevice(kOther));
        QVERIFY(row(kOther));
        QTRY_VERIFY_WITH_TIMEOUT(deviceLinksIdle(), 10000);
    }
    void init()
    {
        m_prompts->clear();
        downloadFlags().reset();
    }
    void cleanupTestCase()
    {
        m_window.reset();
        m_prompts.reset();
        AppContext::instance().serialPortMgr()->closePort("COM7");
    }

    // Four records: record 1 twice, 2 to 4 once; the progress bar; the rows;
    // the buttons back; then an export of what is shown.
    void downloadFourRecords()
    {
        openFor(kKv31);
        QVERIFY(!frameButton("确定")->isEnabled());
        QList<int> progress;
        QObject context;
        connect(AppContext::instance().messageBus(), &CMessageBus::sigHistoryRecordDownloadFinish, &context, [&] {
            progress << (page()->progressBar()->isHidden() ? -1 : page()->progressBar()->value());
        });
        QTest::mouseClick(page()->downloadButton(), Qt::LeftButton);
        QVERIFY(frameButton("取消")->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(idle(), 15000);
        QCOMPARE(historyRequests(), QList<int>({1, 1, 2, 3, 4}));
        QCOMPARE(progress, QList<int>({0, 1, 2, 3, -1}));
        QCOMPARE(page()->progressBar()->maximum(), 4);
        QTableWidget* table = page()->table();
        QCOMPARE(table->rowCount(), 4);
        for (int r = 0; r < 4; ++r) {
            QCOMPARE(table->item(r, 0)->text(), QString::number(r + 1));
            for (int c = 1; c < 5; ++c)
                QVERIFY2(!table->item(r, c)->text().trimmed().isEmpty(), qPrintable(QString("%1,%2").arg(r).arg(c)));
        }
        QVERIFY(frameButton("确定")->isEnabled());
        QVERIFY(m_prompts->texts().isEmpty());

        FileDialogStub dialogs;
        dialogs.answer(m_dir.filePath("history.csv"));
        QTest::mouseClick(page()->saveButton(), Qt::LeftButton);
        const QList<QByteArray> lines = readWholeFile(m_dir.filePath("history.csv")).split('\n');
        QCOMPARE(lines.size(), 6); // header, four records, the end after the last LF
        QVERIFY(lines.at(4).startsWith("[ 4 ],[ " + table->item(3, 1)->text().toUtf8() + " ],"));
    }

    // Cancel with many records: nothing asked after the reply in flight; a
    // new download starts over at record 1 and gets them all.
    void cancelAndDownloadAgain()
    {
        QCOMPARE(m_ups->command("slave 1 history 40"), QString("ok"));
        openFor(kKv31);
        QObject context;
        bool cancelled = false;
        connect(AppContext::instance().messageBus(), &CMessageBus::sigHistoryRecordDownloadFinish, &context, [&] {
            if (!cancelled && page()->shownRecords().size() == 3) {
                cancelled = true;
                page()->CancelBtnClicked();
            }
        });
        page()->slotDownloadBtnClick();
        QTRY_VERIFY_WITH_TIMEOUT(cancelled, 15000);
        QVERIFY(idle());
        QTest::qWait(600);
        QTRY_VERIFY_WITH_TIMEOUT(deviceLinksIdle(), 5000);
        // The request that led to the cancelling reply was the last one.
        QCOMPARE(historyRequests(), QList<int>({1, 1, 2, 3}));
        QCOMPARE(page()->shownRecords().size(), 3);
        QCOMPARE(page()->table()->rowCount(), 40);

        m_mark = m_ups->log().size();
        page()->slotDownloadBtnClick();
        QTRY_VERIFY_WITH_TIMEOUT(idle(), 30000);
        QList<int> expected{1};
        for (int n = 1; n <= 40; ++n)
            expected << n;
        QCOMPARE(historyRequests(), expected);
        QCOMPARE(page()->shownRecords().size(), 40);
        QCOMPARE(page()->table()->item(39, 0)->text(), "40");
        QVERIFY(m_prompts->texts().isEmpty());
        QCOMPARE(m_ups->command("slave 1 history 4"), QString("ok"));
    }

    // With UPS_SHOT_DIR set: the page with its records in both languages,
    // grabbed into that folder, to be looked at.
    void shots()
    {
        const QString folder = qEnvironmentVariable("UPS_SHOT_DIR");
        if (folder.isEmpty())
            QSKIP("UPS_SHOT_DIR not set");
        QDir().mkpath(folder);
        useProgramFont();
        openFor(kKv31);
        for (int language : {0, 1}) {
            loadTextDictionary(language);
            postRetranslateEvents();
            QTest::qWait(300);
            QVERIFY(frame()->grab().save(QStringLiteral("%1/history-%2.png").arg(folder, language == 0 ? "zh" : "en")));
        }
        loadTextDictionary(0);
        postRetranslateEvents();
        QTest::qWait(100);
    }

    // The device stops answering history requests: the link gives the
    // record up after its re-sends and the page goes back to idle.
    void recordGivenUp()
    {
        openFor(kKv31);
        QCOMPARE(m_ups->command("slave 1 fault silent@102"), QString("ok"));
        page()->setResponseTimeout(60000); // the link's give-up must end it
        page()->slotDownloadBtnClick();
        QTRY_VERIFY_WITH_TIMEOUT(idle(), 20000);
        QCOMPARE(m_ups->command("slave 1 fault"), QString("ok"));
        page()->setResponseTimeout(HistoryRecordWgt::kResponseTimeoutMs);
        QCOMPARE(m_prompts->texts(), QStringList({dictText("通信失败")}));
        QCOMPARE(historyRequests(), QList<int>({1, 1, 1, 1}));
        QVERIFY(page()->progressBar()->isHidden());
    }

    // A device that is not connected: the main window drops the request,
    // the page waits its time and goes back to idle.
    void notConnected()
    {
        openFor(kOther);
        page()->setResponseTimeout(500);
        page()->slotDownloadBtnClick();
        QVERIFY(!idle());
        QTRY_VERIFY_WITH_TIMEOUT(idle(), kWaitSlackMs);
        page()->setResponseTimeout(HistoryRecordWgt::kResponseTimeoutMs);
        QCOMPARE(m_prompts->texts(), QStringList({dictText("通信失败")}));
        QCOMPARE(historyRequests(), QList<int>());
        QCOMPARE(page()->table()->rowCount(), 0); // kOther has no records
    }
};

QTEST_MAIN(TestHistoryRecordSim)
#include "tst_historyrecord_sim.moc"
