// The SCode record page and its two decoding pages offscreen, once per
// edition (UPS_TEST_EDITION=2 for the card face): device profiles built in
// code, the selected device and its lock state set by the test, the SCode
// texts of a small description of model type "FIX", the file dialog
// stubbed and the boxes recorded. The SCode records come from the
// program's Modbus reply decoder, fed by a test device that answers each
// request the bus carries; the current alarms from its card reply decoder.

#include "records/scodedatainfowgt.h"
#include "records/scodeparserwgt.h"
#include "records/scodesingleparserwgt.h"
#include "records/requestwatch.h"
#include "records/scoderules.h"

#include "app/appcontext.h"
#include "app/lockmap.h"
#include "app/messagebus.h"
#include "app/textdictionary.h"
#include "decode/downloadflags.h"
#include "decode/modbusdataparser.h"
#include "decode/snmpdataparser.h"
#include "link/cardrequest.h"
#include "model/deviceinfomgr.h"
#include "model/devicelistrole.h"
#include "model/deviceprofile.h"

#include "configsupport.h"
#include "filedialogstub.h"
#include "pagesupport.h"
#include "scodesupport.h"

#include <QHeaderView>
#include <QLabel>
#include <QListWidgetItem>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

using namespace EXmlParser;

namespace {

// Tests the SCode record page, its two decoding pages and the card face's current-alarm table
// offscreen, driving them through the application's message bus. initTestCase loads an enciphered
// SCode description and registers device profiles. It also connects a fake device to the download
// request signal; that device answers each request 5 ms later through the Modbus reply decoder,
// using the ticket the download flags hold for function 106. init rebuilds an identity text
// dictionary and fresh pages before each test, and cleanup silences pending answers before the
// pages are destroyed. Serial-face tests skip unless testEdition() is 1, and card-face tests skip
// when it is.
QString u(const char* text) { return QString::fromUtf8(text); }

// Device names serve as profile keys; init resets the transfers of the first two and gives kZnd
// lock state "1", while the two card names serve the alarm tests.
const QString kZnd = "ZND(60-1200kVA)_07002";
const QString kOther = "ZNX/ZEX(10-600kVA)_07003";
const QString kCard = "SNMP(Auto)_127.0.0.1";
const QString kCard2 = "SNMP(Auto)_127.0.0.2";

// Registers a profile whose only filled fields are name and model type; every call here keeps the
// default "FIX", so the rows of toolButtonsByModel differ only by device name.
void storeDevice(const QString& name, const QString& modelType = "FIX")
{
    DeviceProfile profile;
    profile.baseInfo.Name = name;
    profile.baseInfo.DeviceModelType = modelType;
    AppContext::instance().setDeviceProfile(name, profile);
}

// One entry per top-level item, which the record page uses as a record header line.
QStringList treeHeaders(const QTreeWidget* tree)
{
    QStringList list;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        list << tree->topLevelItem(i)->text(0);
    return list;
}

QStringList tabTitles(const QTabWidget* tabs)
{
    QStringList list;
    for (int i = 0; i < tabs->count(); ++i)
        list << tabs->tabText(i);
    return list;
}

// qobject_cast yields null when the tab's widget is not a table, so callers expect every decoding
// tab to be a QTableWidget.
QTableWidget* tabTable(const QTabWidget* tabs, int i)
{
    return qobject_cast<QTableWidget*>(tabs->widget(i));
}

QStringList column(const QTableWidget* table, int c)
{
    QStringList list;
    for (int r = 0; r < table->rowCount(); ++r)
        list << (table->item(r, c) ? table->item(r, c)->text() : QString("<none>"));
    return list;
}

// Reads column 1, the value column, and needs an item there; colour is compared with Qt::red
// exactly.
bool isRed(const QTableWidget* table, int r)
{
    return table->item(r, 1)->foreground().color() == QColor(Qt::red);
}

// A trailing newline would add an empty last entry, so the expected lists match text without one.
QStringList paragraphs(const QTextEdit* edit)
{
    return edit->toPlainText().split('\n');
}

// Cells are joined with '|' and missing cells stay empty, giving rows such as "1|UPS|e1|t1".
QStringList tableRows(const QTableWidget* table)
{
    QStringList rows;
    for (int r = 0; r < table->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < table->columnCount(); ++c)
            cells << (table->item(r, c) ? table->item(r, c)->text() : QString());
        rows << cells.join('|');
    }
    return rows;
}

} // namespace

// Holds the pages, the fake device's state and the recorded requests, all rebuilt per test by init
// and released by cleanup.
class TestScodePages : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Owned here and handed to AppContext as its current item; cleanup clears the current item
    // before releasing it.
    std::unique_ptr<QListWidgetItem> m_selected;
    // Catches every box the pages raise, so tests compare texts() instead of seeing dialogs.
    std::unique_ptr<PromptRecorder> m_prompts;
    std::unique_ptr<SCodeDataInfoWgt> m_page;
    std::unique_ptr<SCodeParserWgt> m_parser;
    std::unique_ptr<SCodeSingleParserWgt> m_single;
    // The test device: records it holds per device name (absent: silent).
    QMap<QString, int> m_totals;
    // Each (device, record number) pair seen on the download request signal, in arrival order,
    // including repeats.
    QList<QPair<QString, int>> m_requests;

    static CMessageBus* bus() { return AppContext::instance().messageBus(); }
    // Edition 1 is the serial face; any other edition runs the card face.
    static bool serial() { return testEdition() == 1; }

    // Builds a connected list item for the device and makes it current, which is where the pages
    // read the selected device and its lock state.
    void select(const QString& name)
    {
        m_selected = std::make_unique<QListWidgetItem>();
        m_selected->setData(DeviceListRole::DeviceName, name);
        m_selected->setData(DeviceListRole::ConnState, "CONN");
        AppContext::instance().setCurrentItem(m_selected.get());
    }
    // Hiding and showing again gives the page a fresh show event; in the card face that empties
    // the alarm table, which reopenedInView avoids on purpose.
    void open(const QString& name)
    {
        select(name);
        m_page->setDeviceJson(QJsonObject{{"DeviceName", name}});
        m_page->hide();
        m_page->show();
    }
    // Replies with 36 registers starting at record n, built by scodeReplyBytes from the device's
    // record total, and feeds them to the program's own decoder; a device missing from m_totals
    // never answers, so the request watch has to end its download.
    void answer(const QString& device, int n, quint32 ticket)
    {
        if (!m_totals.contains(device))
            return;
        ModbusProtocal::ModbTaskStruct reply;
        // Function 106 matches the ticket taken with ticketFor(106, device) when the request was
        // seen.
        reply.funcCode = 106;
        reply.download = ticket; // that of the request's download
        reply.startReg = quint16(n);
        reply.regCount = 36;
        reply.deviceName = device;
        reply.data = scodeReplyBytes(n, m_totals.value(device));
        reply.dataLen = quint8(reply.data.size());
        AppContext::instance().modbusDataParser()->dispatchReply(reply);
    }
    // Downloads and waits until the button is back; the progress bar's
    // value, maximum and visibility at every finish.
    QList<QList<int>> download()
    {
        // The lambda captures progress and bar by reference, so it must be disconnected before
        // returning; a later finish would otherwise write into a dead stack frame.
        QList<QList<int>> progress;
        QProgressBar* bar = m_page->progressBar();
        const auto watch = connect(bus(), &CMessageBus::sigScodeRecordDownloadFinish, this, [&] {
            progress << QList<int>{bar->value(), bar->maximum(), bar->isVisible() ? 1 : 0};
        });
        m_page->downloadButton()->click();
        // qWaitFor keeps the event loop running, so the 5 ms answers and the request watch fire
        // while waiting.
        if (!QTest::qWaitFor([this] { return m_page->downloadButton()->isEnabled(); }, 5000))
            progress << QList<int>{-1}; // never ended
        disconnect(watch);
        return progress;
    }
    // Builds the card's alarm list with ids, events and times numbered from 1; a level is inserted
    // raw, so "4" becomes a number and "\"abc\"" a JSON string. With levels {"4","2"} the list
    // reads {"id":1,...,"level":4},{"id":2,...,"level":2}, the comma coming only before the second
    // entry.
    void sendCurrentAlarms(const QString& device, const QStringList& levels)
    {
        QString list;
        for (int i = 0; i < levels.size(); ++i) {
            list += QStringLiteral("%1{\"id\":%2,\"device\":\"UPS\",\"event\":\"e%2\",\"time\":\"t%2\",\"level\":%3}")
                        .arg(i ? "," : "")
                        .arg(i + 1)
                        .arg(levels.at(i));
        }
        AppContext::instance().snmpDataParser()->dispatchReply(
            device, CardRequest::CurrentAlarms, QStringLiteral("{\"code\":0,\"data\":{\"alarmList\":[%1]}}").arg(list));
    }

private slots:
    // The settings folder and program key must be set before the description is written
    // enciphered, and it must load before any page reads the SCode table.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        initProgramResources();
        useSettingsFolder(m_dir.path(), testEdition());
        useProgramKey();
        QVERIFY(writeEnciphered(m_dir.filePath("SCodeLog.xml"), scodeFixtureXml()));
        QVERIFY(AppContext::instance().deviceInfoMgr()->loadSCodeLog(m_dir.filePath("SCodeLog.xml")));
        QVERIFY(AppContext::instance().deviceInfoMgr()->getSCodeLogTable().contains("FIX"));
        // A download nobody answers ends after 300 ms here.
        RequestWatch::setDefaultLimitMs(300);
        // The ticket is read when the request is seen so the reply matches that download; the
        // single-shot timer delivers the answer after the page's emit has returned.
        connect(bus(), &CMessageBus::sigScodeRecordDownload, this, [this](QString device, int n) {
            m_requests << qMakePair(device, n);
            const quint32 ticket = downloadFlags().ticketFor(106, device);
            QTimer::singleShot(5, this, [this, device, n, ticket] { answer(device, n, ticket); });
        });
        for (const QString& name : {kZnd, kOther, kCard, kCard2})
            storeDevice(name);
        // These six names feed toolButtonsByModel_data.
        for (const char* model : {"KVC11/KPC11(1-3kVA)", "KV11(6-20kVA)", "KVX31/11(6-20kVA)", "KV31(10-20kVA)",
                                  "KV11(1-3kVA)", "KVD(10-40kVA)"})
            storeDevice(QString::fromUtf8(model) + "_07004");
    }
    // Every text maps to itself, so expected strings equal the dictionary keys; tests that insert
    // a translation restore it or rely on the next init.
    void init()
    {
        TextDictionary.clear();
        for (const char* text : {"下载", "保存", "解析", "输入解析", "SCODE下载提示", "SCODE", "导出失败", "通信失败",
                                 "UPS解锁", "输入格式不正确", "所有告警", "一般告警", "严重告警", "序号", "设备类型",
                                 "事件", "时间", "正常", "故障", "告警", "o1", "o2", "o3", "o4", "o5"})
            TextDictionary.insert(u(text), u(text));
        // Twelve S1 field names, s1f0 to s1f11; groupTabs reads s1f8 on row 8.
        for (int i = 0; i < 12; ++i)
            TextDictionary.insert(QString("s1f%1").arg(i), QString("s1f%1").arg(i));
        for (const char* name : {"s0f0", "s0f1", "s0f2", "s0f3", "a0f0", "a0f1", "a0f2", "a0f3", "a1f0"})
            TextDictionary.insert(name, name);
        m_prompts = std::make_unique<PromptRecorder>();
        m_page = std::make_unique<SCodeDataInfoWgt>();
        m_parser = std::make_unique<SCodeParserWgt>();
        m_single = std::make_unique<SCodeSingleParserWgt>();
        m_totals.clear();
        m_requests.clear();
        // Clears running flags and transfer state a previous test's download may have left for the
        // two serial devices.
        downloadFlags().reset();
        for (const QString& name : {kZnd, kOther})
            AppContext::instance().resetScodeTransfer(name);
        // Lock state "1" lets records through to the parser page; "2" makes it refuse with the
        // "UPS解锁" box.
        setUpsLockState(kZnd, "1");
    }
    void cleanup()
    {
        // Answers still on their way are dropped.
        m_totals.clear();
        // Lets the 5 ms answer timers fire and return early while the pages still exist.
        QTest::qWait(20);
        m_page.reset();
        m_parser.reset();
        m_single.reset();
        // Cleared before m_selected is released so the context never keeps the deleted item.
        AppContext::instance().clearCurrentItem();
        m_selected.reset();
        m_prompts.reset();
    }

    // ---- serial face

    void serialForm()
    {
        if (!serial())
            QSKIP("serial edition");
        // Both faces use the same fixed page size.
        QCOMPARE(m_page->size(), QSize(900, 520));
        QCOMPARE(m_page->downloadButton()->objectName(), QString("RecordDownload"));
        QCOMPARE(m_page->saveButton()->objectName(), QString("SaveData"));
        QCOMPARE(m_page->parseButton()->objectName(), QString("ParserData"));
        QCOMPARE(m_page->singleParseButton()->objectName(), QString("SingleParseData"));
        for (QPushButton* b : {m_page->downloadButton(), m_page->saveButton(), m_page->parseButton(),
                               m_page->singleParseButton()}) {
            QVERIFY(b->text().isEmpty());
            QVERIFY(!b->icon().isNull());
            QCOMPARE(b->minimumSize(), QSize(30, 30));
        }
        QVERIFY(m_page->progressBar()->isHidden());
        QVERIFY(m_page->recordTree()->isHeaderHidden());
        QCOMPARE(m_page->recordTree()->contextMenuPolicy(), Qt::CustomContextMenu);
        // The serial face builds no alarm widgets, so their accessors return null.
        QVERIFY(!m_page->allAlarmsButton() && !m_page->alarmTable());
        QCOMPARE(m_page->promptLabel()->text(), u("SCODE下载提示"));
        TextDictionary.insert(u("下载"), "Download");
        TextDictionary.insert(u("SCODE下载提示"), "Hint");
        // The retranslate event makes the page re-read the dictionary; tool tips and the prompt
        // label follow the new texts.
        RetranslateEvent retranslate;
        QVERIFY(QCoreApplication::sendEvent(m_page.get(), &retranslate));
        QCOMPARE(m_page->downloadButton()->toolTip(), QString("Download"));
        QCOMPARE(m_page->promptLabel()->text(), QString("Hint"));
        QCOMPARE(m_page->promptLabel()->toolTip(), QString("Hint"));
    }

    void toolButtonsByModel_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<bool>("enabled");
        for (const char* model : {"KVC11/KPC11(1-3kVA)", "KV11(6-20kVA)", "KVX31/11(6-20kVA)", "KV31(10-20kVA)",
                                  "KV11(1-3kVA)"})
            QTest::newRow(model) << QString::fromUtf8(model) + "_07004" << false;
        // Of the rows, only this one and kZnd expect enabled buttons.
        QTest::newRow("KVD") << "KVD(10-40kVA)_07004" << true;
        QTest::newRow("ZND") << kZnd << true;
    }
    void toolButtonsByModel()
    {
        if (!serial())
            QSKIP("serial edition");
        QFETCH(QString, device);
        QFETCH(bool, enabled);
        open(kOther);
        // Disabling first proves that opening the next device sets the state itself instead of
        // keeping it.
        m_page->downloadButton()->setEnabled(false); // as while a download runs
        open(device);
        for (QPushButton* b : {m_page->downloadButton(), m_page->saveButton(), m_page->parseButton(),
                               m_page->singleParseButton()})
            QCOMPARE(b->isEnabled(), enabled);
    }

    // Opened for another device while in view (no new showing), the page
    // follows that device's model.
    void reopenedInView()
    {
        if (!serial())
            QSKIP("serial edition");
        // setDeviceJson without a new show must still re-evaluate the buttons for each device.
        const QString kv31 = "KV31(10-20kVA)_07004";
        open(kv31);
        QVERIFY(!m_page->parseButton()->isEnabled());
        select(kZnd);
        m_page->setDeviceJson(QJsonObject{{"DeviceName", kZnd}});
        QVERIFY(m_page->parseButton()->isEnabled() && m_page->downloadButton()->isEnabled());
        select(kv31);
        m_page->setDeviceJson(QJsonObject{{"DeviceName", kv31}});
        QVERIFY(!m_page->parseButton()->isEnabled() && !m_page->downloadButton()->isEnabled());
    }

    // Four records: record 1 twice, then 2 to 4; progress 0 to 3 of 4;
    // headers 01 to 04 with eight lines each; Cancel and OK of the frame
    // enabled for the device.
    void downloadFourRecords()
    {
        if (!serial())
            QSKIP("serial edition");
        m_totals[kZnd] = 4;
        open(kZnd);
        QSignalSpy cancel(bus(), &CMessageBus::sigWgtCancleBtnEnable);
        QSignalSpy ok(bus(), &CMessageBus::sigWgtOkBtnEnable);
        const QList<QList<int>> progress = download();
        // Record 1 is requested twice, the first time to learn the total, so four records take
        // five requests.
        QCOMPARE(m_requests, (QList<QPair<QString, int>>{{kZnd, 1}, {kZnd, 1}, {kZnd, 2}, {kZnd, 3}, {kZnd, 4}}));
        // Five requests give five finishes: the first sets maximum 4 at value 0, each record adds
        // one, and the last finish hides the bar at 3 of 4.
        QCOMPARE(progress, (QList<QList<int>>{{0, 4, 1}, {1, 4, 1}, {2, 4, 1}, {3, 4, 1}, {3, 4, 0}}));
        QTreeWidget* tree = m_page->recordTree();
        QCOMPARE(treeHeaders(tree), (QStringList{"01 SCode 01# 2024-05-01 12:34:56", "02 SCode 02# 2024-05-02 12:34:56",
                                                 "03 SCode 03# 2024-05-03 12:34:56", "04 SCode 04# 2024-05-04 12:34:56"}));
        for (int i = 0; i < 4; ++i) {
            QStringList lines;
            for (int c = 0; c < tree->topLevelItem(i)->childCount(); ++c)
                lines << tree->topLevelItem(i)->child(c)->text(0);
            QCOMPARE(lines, scodeTreeLines());
        }
        QCOMPARE(m_page->records().size(), 4);
        // One Cancel and one OK enable signal, each carrying the device name and the record page
        // type.
        QCOMPARE(cancel.count(), 1);
        QCOMPARE(cancel.first().at(0).toString(), kZnd);
        QCOMPARE(cancel.first().at(1).value<FRAMELESSWGTTYPE>(), PageScodeRecords);
        QCOMPARE(ok.count(), 1);
        QCOMPARE(ok.first().at(0).toString(), kZnd);
        QVERIFY(m_page->progressBar()->isHidden());
        QVERIFY(m_prompts->texts().isEmpty());
    }

    // Total 0 completes with an empty tree; one record completes with one header.
    void smallTotals_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<QStringList>("headers");
        QTest::newRow("none") << 0 << QStringList();
        QTest::newRow("one") << 1 << QStringList{"01 SCode 01# 2024-05-01 12:34:56"};
    }
    void smallTotals()
    {
        if (!serial())
            QSKIP("serial edition");
        QFETCH(int, total);
        QFETCH(QStringList, headers);
        m_totals[kZnd] = total;
        open(kZnd);
        QSignalSpy ok(bus(), &CMessageBus::sigWgtOkBtnEnable);
        download();
        // With a total of 0 or 1 only the first request for record 1 goes out.
        QCOMPARE(m_requests, (QList<QPair<QString, int>>{{kZnd, 1}}));
        QCOMPARE(treeHeaders(m_page->recordTree()), headers);
        QCOMPARE(ok.count(), 1);
        QVERIFY(m_prompts->texts().isEmpty());
    }

    // Finish signals of another device change nothing; the page's own
    // download goes on.
    void ownDevice()
    {
        if (!serial())
            QSKIP("serial edition");
        m_totals[kOther] = 2;
        open(kOther);
        // kOther's records are downloaded first to show that records are kept per device.
        download();
        QCOMPARE(m_page->records().size(), 2);
        m_requests.clear();
        open(kZnd); // shows what the ZND holds: nothing yet
        QVERIFY(treeHeaders(m_page->recordTree()).isEmpty());
        m_page->downloadButton()->click();
        QVERIFY(!m_page->downloadButton()->isEnabled());
        // A finish for another device is emitted by hand; the page must keep waiting for its own.
        emit bus()->sigScodeRecordDownloadFinish(kOther, 2);
        QVERIFY(treeHeaders(m_page->recordTree()).isEmpty());
        QVERIFY(!m_page->downloadButton()->isEnabled());
        // The ZND does not answer: the watch ends it.
        QTRY_VERIFY_WITH_TIMEOUT(m_page->downloadButton()->isEnabled(), 3000);
        QCOMPARE(m_prompts->texts(), QStringList{u("通信失败")});
        QVERIFY(!downloadFlags().running(RecordKind::Scode, kZnd));
    }

    // Never stuck: no answer within the limit, or the link giving the
    // transfer up, ends the download with "通信失败"; Cancel ends it silently.
    void neverStuck()
    {
        if (!serial())
            QSKIP("serial edition");
        open(kZnd);
        QElapsedTimer clock;
        clock.start();
        m_page->downloadButton()->click();
        QVERIFY(!m_page->downloadButton()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(m_page->downloadButton()->isEnabled(), 3000);
        // 250 rather than 300 leaves slack for timer granularity while still proving the watch
        // waited.
        QVERIFY(clock.elapsed() >= 250);
        QVERIFY(m_page->progressBar()->isHidden());
        QCOMPARE(m_prompts->texts(), QStringList{u("通信失败")});
        QVERIFY(!downloadFlags().running(RecordKind::Scode, kZnd));

        // The link gave up (state TransferFailed) after two of four records.
        m_prompts->clear();
        m_page->downloadButton()->click();
        // Marks the transfer failed with total 4 and emits the finish, as the link does when it
        // gives up; the state label shows the failure with 0 of 4.
        DeviceProfile profile;
        QVERIFY(AppContext::instance().getDeviceProfile(kZnd, profile));
        profile.scodeDownload.total = 4;
        profile.scodeDownload.transferState = TransferFailed;
        AppContext::instance().setScodeTransfer(kZnd, profile.scodeDownload);
        emit bus()->sigScodeRecordDownloadFinish(kZnd, 4);
        QVERIFY(m_page->downloadButton()->isEnabled());
        QCOMPARE(m_prompts->texts(), QStringList{u("通信失败")});
        QCOMPARE(m_page->stateLabel()->text(), u("通信失败") + " (0/4)");
        // The line follows the language.
        TextDictionary.insert(u("通信失败"), "Lost");
        RetranslateEvent retranslate;
        QCoreApplication::sendEvent(m_page.get(), &retranslate);
        QCOMPARE(m_page->stateLabel()->text(), QString("Lost (0/4)"));
        // Restores the text and retranslates so the label reads as before for the rest of the
        // test.
        TextDictionary.insert(u("通信失败"), u("通信失败"));
        QCoreApplication::sendEvent(m_page.get(), &retranslate);

        // Cancel: no box, also not after the limit.
        m_prompts->clear();
        m_page->downloadButton()->click();
        QVERIFY(downloadFlags().running(RecordKind::Scode, kZnd));
        // The frame's Cancel ends the download at once; waiting 400 ms, past the 300 ms limit,
        // proves no late box appears.
        m_page->CancelBtnClicked();
        QVERIFY(m_page->downloadButton()->isEnabled());
        QVERIFY(!downloadFlags().running(RecordKind::Scode, kZnd));
        QTest::qWait(400);
        QVERIFY(m_prompts->texts().isEmpty());
        m_page->downloadButton()->click();
        // Closing during a download sets the restart flag for the device instead of leaving it
        // running.
        m_page->CloseBtnClicked();
        QVERIFY(downloadFlags().scode.value(kZnd).restart);
        QVERIFY(m_page->downloadButton()->isEnabled());
    }

    // Parse: nothing chosen gives the "SCODE" box; a header sends its record
    // (kind 21 shows eight tabs and nine paragraphs); a line sends itself.
    void parse()
    {
        if (!serial())
            QSKIP("serial edition");
        m_totals[kZnd] = 3;
        open(kZnd);
        download();
        QSignalSpy records(bus(), &CMessageBus::sigScodeDataParser);
        QSignalSpy lines(bus(), &CMessageBus::sigSingleScodePsrser);
        m_page->parseButton()->click();
        // With nothing selected the page raises the "SCODE" box and emits neither parse signal.
        QCOMPARE(m_prompts->texts(), QStringList{u("SCODE")});
        QCOMPARE(records.count() + lines.count(), 0);

        QTreeWidget* tree = m_page->recordTree();
        tree->setCurrentItem(tree->topLevelItem(1));
        m_page->parseButton()->click();
        QCOMPARE(records.count(), 1);
        // The header at row 1 sends index 1, the model type and the record at the same index.
        QCOMPARE(records.first().at(0).toInt(), 1);
        QCOMPARE(records.first().at(1).toString(), QString("FIX"));
        QCOMPARE(records.first().at(2).value<DeviceScodeData>(), m_page->records().at(1));
        QCOMPARE(tabTitles(m_parser->tabs()), (QStringList{"S0", "S1", "A0", "A1", "A2", "A3", "A4", "A5"}));
        QStringList expected{"02 SCode 02# 2024-05-02 12:34:56"};
        for (const QString& line : scodeTreeLines())
            expected << line.mid(2);
        QCOMPARE(paragraphs(m_parser->textBox()), expected);

        // Child 3 of the third header is the A1 line; a single line keeps its indent and yields
        // one tab.
        tree->setCurrentItem(tree->topLevelItem(2)->child(3));
        m_page->parseButton()->click();
        QCOMPARE(lines.count(), 1);
        QCOMPARE(lines.first().at(0).toString(), QString("  A1:0300-0301-0302-0303"));
        QCOMPARE(lines.first().at(1).toString(), QString("FIX"));
        QCOMPARE(paragraphs(m_parser->textBox()), QStringList{"  A1:0300-0301-0302-0303"});
        QCOMPARE(tabTitles(m_parser->tabs()), QStringList{"A1"});
        QCOMPARE(m_prompts->texts(), QStringList{u("SCODE")});
    }

    // The tab builder: S1 word 3 "8421" shows options 5, 4, 3, 2 on rows 8
    // to 11; A0 "1020": 故障 red, 正常 plain, a digit past the list "NULL"
    // and plain; S groups never red.
    void groupTabs()
    {
        if (!serial())
            QSKIP("serial edition");
        select(kZnd);
        // Builds a record by hand from the tree lines; "  S0:0000-0001-0002-0003" gives category
        // "S0" and the four words 0000 to 0003.
        DeviceScodeData record;
        record.modID = "3";
        record.time = "t";
        const QStringList lines = scodeTreeLines();
        for (const QString& line : lines) {
            SCodeDataItem item;
            item.category = line.mid(2, 2);
            item.content = line.mid(5).split('-');
            record.items << item;
        }
        emit bus()->sigScodeDataParser(0, "FIX", record);
        QTabWidget* tabs = m_parser->tabs();
        QCOMPARE(tabs->count(), 8);
        QTableWidget* s1 = tabTable(tabs, 1);
        QCOMPARE(s1->columnCount(), 2);
        QVERIFY(s1->horizontalHeader()->isHidden() && s1->verticalHeader()->isHidden());
        QCOMPARE(s1->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(column(s1, 1).mid(8), (QStringList{"o5", "o4", "o3", "o2"}));
        QCOMPARE(column(s1, 0).at(8), QString("s1f8"));
        QCOMPARE(s1->item(8, 1)->toolTip(), QString("o5"));
        // 132 is Qt::AlignHCenter (4) plus Qt::AlignVCenter (128).
        QCOMPARE(int(s1->item(8, 1)->textAlignment()), 132);
        QCOMPARE(column(s1, 1).mid(0, 8), (QStringList{"o1", "o2", "o1", "o1", "o1", "o2", "o1", "o2"}));
        for (int r = 0; r < s1->rowCount(); ++r)
            QVERIFY(!isRed(s1, r));
        QTableWidget* a0 = tabTable(tabs, 2);
        QCOMPARE(column(a0, 1), (QStringList{u("故障"), u("正常"), "NULL", u("正常")}));
        QCOMPARE(QList<bool>({isRed(a0, 0), isRed(a0, 1), isRed(a0, 2), isRed(a0, 3)}),
                 (QList<bool>{true, false, false, false}));
        // The A1 tab has a single named field.
        QCOMPARE(column(tabTable(tabs, 3), 0), QStringList{"a1f0"});

        // A second record replaces every tab; a locked device refuses with
        // "UPS解锁"; a device without lock state is ignored silently.
        QPointer<QTableWidget> old = a0;
        // Dropping the last item leaves seven groups; the old tables are deleted, which the
        // QPointer detects.
        record.items.removeLast();
        emit bus()->sigScodeDataParser(4, "FIX", record);
        QVERIFY(old.isNull());
        QCOMPARE(tabs->count(), 7);
        // Index 4 gives header number 05, modID "3" gives "03#" and time "t" ends the line.
        QCOMPARE(paragraphs(m_parser->textBox()).first(), QString("05 SCode 03# t"));
        // State "2" refuses with the box and leaves the text box as it was.
        setUpsLockState(kZnd, "2");
        emit bus()->sigScodeDataParser(0, "FIX", record);
        QCOMPARE(m_prompts->texts(), QStringList{u("UPS解锁")});
        QCOMPARE(paragraphs(m_parser->textBox()).first(), QString("05 SCode 03# t"));
        // kOther has no lock state, so its record is dropped without a box.
        select(kOther);
        emit bus()->sigScodeDataParser(0, "FIX", record);
        QCOMPARE(m_prompts->texts(), QStringList{u("UPS解锁")});
        QCOMPARE(paragraphs(m_parser->textBox()).first(), QString("05 SCode 03# t"));
        // Lines pass without a lock gate; a line that does not split shows
        // alone; an unknown model gives a bare table, a missing group two
        // columns and no rows.
        emit bus()->sigSingleScodePsrser("S0 0000", "FIX");
        QCOMPARE(paragraphs(m_parser->textBox()), QStringList{"S0 0000"});
        QCOMPARE(tabs->count(), 0);
        emit bus()->sigSingleScodePsrser("  S0:0000-0000-0000-0000", "NOPE");
        QCOMPARE(tabs->count(), 1);
        QCOMPARE(tabTable(tabs, 0)->columnCount(), 0);
        emit bus()->sigSingleScodePsrser("B7:0000", "FIX");
        QCOMPARE(tabTable(tabs, 0)->columnCount(), 2);
        QCOMPARE(tabTable(tabs, 0)->rowCount(), 0);
        // Restores the lock state init sets, so a test order change cannot leak state "2".
        setUpsLockState(kZnd, "1");
    }

    // Export of two records: the chosen file holds exactly the export text;
    // a cancelled dialog writes and shows nothing; nothing downloaded gives
    // "导出失败".
    void exportRecords()
    {
        if (!serial())
            QSKIP("serial edition");
        FileDialogStub dialogs;
        m_page->saveButton()->click(); // nothing downloaded: no records
        // The first click only opens the dialog; with no file chosen nothing is written and no box
        // appears.
        QCOMPARE(m_prompts->texts(), QStringList());
        QCOMPARE(dialogs.requests().size(), 1);
        QCOMPARE(dialogs.requests().first().kind, FileDialogRequest::SaveFile);
        QCOMPARE(dialogs.requests().first().title, QString("Export Record"));
        QCOMPARE(dialogs.requests().first().filter, QString("Save-File (*.csv)"));
        QVERIFY(dialogs.requests().first().directory.contains("/exportScode_"));
        dialogs.answer(m_dir.filePath("none.csv"));
        m_page->saveButton()->click();
        // A chosen file with no records downloaded gives "导出失败" and creates no file.
        QCOMPARE(m_prompts->texts(), QStringList{u("导出失败")});
        QVERIFY(!QFile::exists(m_dir.filePath("none.csv")));

        m_prompts->clear();
        m_totals[kZnd] = 2;
        open(kZnd);
        download();
        const QString file = m_dir.filePath("two.csv");
        dialogs.answer(file);
        m_page->saveButton()->click();
        QCOMPARE(readWholeFile(file), ScodeRules::exportText(m_page->records()));
        QVERIFY(readWholeFile(file).startsWith("01 SCode 01# 2024-05-01 12:34:56\n  S0:0000-0001-0002-0003\n"));
        // Two records of one header and eight lines each give 18 newline-ended lines.
        QCOMPARE(readWholeFile(file).count('\n'), 18);
        QVERIFY(QFile::remove(file));
        // The dialog comes back cancelled here, so the removed file must stay absent and no box
        // appears.
        m_page->saveButton()->click(); // cancelled
        QVERIFY(!QFile::exists(file));
        QVERIFY(m_prompts->texts().isEmpty());
        // A file in a missing folder cannot be opened, which raises the page's English failure
        // message.
        dialogs.answer(m_dir.filePath("missing/two.csv"));
        m_page->saveButton()->click();
        QCOMPARE(m_prompts->texts(), QStringList{"Scode save file opening failure"});
    }

    // ---- the typed decoding page

    void typedPage()
    {
        if (!serial())
            QSKIP("serial edition");
        QTextEdit* text = m_single->textBox();
        QTabWidget* tabs = m_single->tabs();
        QVERIFY(!text->isReadOnly());
        text->setPlainText("S0:0102-0000-0000-0000");
        // With no device selected OK does nothing, leaving no tabs.
        m_single->OkBtnClicked(); // no device selected
        QCOMPARE(tabs->count(), 0);
        select(kZnd);
        // The typed page parses regardless of lock state "2".
        setUpsLockState(kZnd, "2"); // no lock gate here
        // Spaces around parts are accepted, while the lower-case "a1" line and the A1 line with a
        // colon for a dash are skipped without a box, leaving the tabs S1, A0, A0.
        text->setPlainText(" S1 : 0000 - 0000 - 8421 - 0000 \n a1:0000-0000-0000-0000\nA1:0000:0000-0000-0000\n"
                           "A0:1020-0000-0000-0000\nA0:0000-0000-0000-0000");
        m_single->OkBtnClicked();
        QCOMPARE(tabTitles(tabs), (QStringList{"S1", "A0", "A0"}));
        QCOMPARE(column(tabTable(tabs, 0), 1).mid(8), (QStringList{"o5", "o4", "o3", "o2"}));
        QVERIFY(isRed(tabTable(tabs, 1), 0));
        QVERIFY(m_prompts->texts().isEmpty());

        QPointer<QTableWidget> kept = tabTable(tabs, 0);
        // One bad word, five digits in A5, rejects the whole input with a box naming the group and
        // keeps the earlier tabs.
        text->setPlainText("S0:0102-0000-0000-0000\nA5:0000-00000-0000-0000");
        m_single->OkBtnClicked();
        QCOMPARE(m_prompts->texts(), QStringList{"A5 " + u("输入格式不正确")});
        QCOMPARE(tabTitles(tabs), (QStringList{"S1", "A0", "A0"}));
        QVERIFY(!kept.isNull());

        text->clear();
        // Empty input clears every tab and deletes the old tables.
        m_single->OkBtnClicked();
        QCOMPARE(tabs->count(), 0);
        QVERIFY(kept.isNull());
        text->setPlainText("S0:0102-0000-0000-0000");
        m_single->OkBtnClicked();
        m_single->show();
        // Cancel empties the text and hides the page but keeps the tabs; Close below does the same
        // to the text.
        m_single->CancelBtnClicked();
        QVERIFY(text->toPlainText().isEmpty());
        QVERIFY(m_single->isHidden());
        QCOMPARE(tabs->count(), 1);
        text->setPlainText("x");
        m_single->CloseBtnClicked();
        QVERIFY(text->toPlainText().isEmpty());
        QCOMPARE(tabs->count(), 1);
        setUpsLockState(kZnd, "1");
    }

    // ---- card face

    void cardForm()
    {
        if (serial())
            QSKIP("card edition");
        QCOMPARE(m_page->size(), QSize(900, 520));
        // The card face builds no tree, save button or progress bar.
        QVERIFY(!m_page->recordTree() && !m_page->saveButton() && !m_page->progressBar());
        QCOMPARE(m_page->downloadButton()->objectName(), QString("RecordDownload"));
        QCOMPARE(m_page->allAlarmsButton()->text(), u("所有告警"));
        QCOMPARE(m_page->generalAlarmsButton()->objectName(), QString("GeneralAlarms"));
        QCOMPARE(m_page->criticalAlarmsButton()->minimumSize(), QSize(85, 30));
        QTableWidget* table = m_page->alarmTable();
        QCOMPARE(table->columnCount(), 4);
        QStringList titles;
        for (int c = 0; c < 4; ++c)
            titles << table->horizontalHeaderItem(c)->text();
        QCOMPARE(titles, (QStringList{u("序号"), u("设备类型"), u("事件"), u("时间")}));
        TextDictionary.insert(u("序号"), "No.");
        TextDictionary.insert(u("严重告警"), "Critical");
        RetranslateEvent retranslate;
        QCoreApplication::sendEvent(m_page.get(), &retranslate);
        QCOMPARE(table->horizontalHeaderItem(0)->text(), QString("No."));
        QCOMPARE(m_page->criticalAlarmsButton()->text(), QString("Critical"));
    }

    // Rows of levels 4, 2, 6 and one without a number: general keeps 2 and
    // the last, critical 4 and 6, all four in order; another device's rows
    // change nothing; showing the page empties the table.
    void currentAlarms()
    {
        if (serial())
            QSKIP("card edition");
        open(kCard);
        QSignalSpy requests(bus(), &CMessageBus::sigSNMPCurrentAlarmsDownload);
        m_page->downloadButton()->click();
        // Download asks the card for the current alarms of the opened device once.
        QCOMPARE(requests.count(), 1);
        QCOMPARE(requests.first().at(0).toString(), kCard);
        sendCurrentAlarms(kCard, {"4", "2", "6", "\"abc\""});
        QTableWidget* table = m_page->alarmTable();
        QCOMPARE(tableRows(table), (QStringList{"1|UPS|e1|t1", "2|UPS|e2|t2", "3|UPS|e3|t3", "4|UPS|e4|t4"}));
        QCOMPARE(int(table->item(0, 0)->textAlignment()), 132);
        m_page->generalAlarmsButton()->click();
        // Filtered rows keep their original ids, so general shows rows 2 and 4; the active filter
        // button is highlighted and the others cleared.
        QCOMPARE(tableRows(table), (QStringList{"2|UPS|e2|t2", "4|UPS|e4|t4"}));
        QCOMPARE(m_page->generalAlarmsButton()->styleSheet(), QString("background:#CCE4F7;"));
        QVERIFY(m_page->allAlarmsButton()->styleSheet().isEmpty());
        m_page->criticalAlarmsButton()->click();
        QCOMPARE(tableRows(table), (QStringList{"1|UPS|e1|t1", "3|UPS|e3|t3"}));
        QVERIFY(m_page->generalAlarmsButton()->styleSheet().isEmpty());
        // Alarms of another card must not touch this page's table.
        sendCurrentAlarms(kCard2, {"5"});
        QCOMPARE(tableRows(table), (QStringList{"1|UPS|e1|t1", "3|UPS|e3|t3"}));
        // A finish emitted directly on the bus, with no decoder behind it, must not change the
        // table.
        emit bus()->sigSNMPCurrentAlarmDownloadFinish({{"9", "x", "y", "z", "9"}}); // no decoder answering
        QCOMPARE(tableRows(table), (QStringList{"1|UPS|e1|t1", "3|UPS|e3|t3"}));
        m_page->allAlarmsButton()->click();
        QCOMPARE(table->rowCount(), 4);
        m_page->hide();
        m_page->show();
        // Showing the page again empties the table and returns the filter to mode 0, which shows
        // every level.
        QCOMPARE(table->rowCount(), 0);
        QCOMPARE(m_page->filterMode(), 0);
        sendCurrentAlarms(kCard, {"3"});
        QCOMPARE(tableRows(table), QStringList{"1|UPS|e1|t1"});
    }
};

// Creates the application and runs each private slot in turn, with init and cleanup around every
// test.
QTEST_MAIN(TestScodePages)
#include "tst_scodepages.moc"
