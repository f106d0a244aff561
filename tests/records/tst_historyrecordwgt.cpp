// The history record page offscreen, serial edition. Its requests go on the
// bus as the page sends them; a device of `total` records answers each one
// through the program's Modbus reply decoder (a reply built as the link
// hands it over), so the decoder drives the download as it does on the
// line. Messages through PromptRecorder, the save dialog through
// FileDialogStub; exported files are read back by Python.

#include "app/appcontext.h"
#include "app/messagebus.h"
#include "app/settingsfiles.h"
#include "decode/downloadflags.h"
#include "decode/modbusdataparser.h"
#include "filedialogstub.h"
#include "model/deviceinfomgr.h"
#include "pagesupport.h"
#include "records/exportpath.h"
#include "records/historyrecordrules.h"
#include "records/historyrecordwgt.h"
#include "testsupport.h"

#include <QHeaderView>
#include <QJsonObject>
#include <QLabel>
#include <QListWidgetItem>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace EXmlParser;
using ModbusProtocal::ModbTaskStruct;

namespace {

const QString kKv31 = "KV31(10-20kVA)_COM7_1";
const QString kZnd = "ZND(60-1200kVA)_COM7_2";
const QString kKv11 = "KV11(1-3kVA)_COM7_3";

// The 10 bytes of a history reply: record n holds event 4n in layout B
// (action 1, unit 0, a running time), then the total.
QByteArray historyBytes(int record, int total)
{
    QByteArray data = QByteArray::fromHex("0010000000000000");
    data[0] = static_cast<char>(record);
    data.append(static_cast<char>(total >> 8)).append(static_cast<char>(total & 0xFF));
    return data;
}

// A device on the bus holding `total` history records: it notes every
// record asked for and, while it answers, hands the decoder the reply from
// the event loop, as the serial link would.
class RecordDevice : public QObject
{
public:
    RecordDevice(const QString& name, int total) : m_name(name), total(total)
    {
        connect(AppContext::instance().messageBus(), &CMessageBus::sigHistoryRecordDownload, this,
                [this](QString device, int record) {
                    if (device != m_name)
                        return;
                    asked << record;
                    // The ticket the request carries: that of the download
                    // asking for it.
                    const quint32 ticket = downloadFlags().ticketFor(102, device);
                    m_tickets.insert(record, ticket);
                    if (answering)
                        QTimer::singleShot(0, this, [this, record, ticket] { answer(record, ticket); });
                });
    }
    // The answer to the last request for the record.
    void answer(int record) { answer(record, m_tickets.value(record)); }
    void answer(int record, quint32 ticket)
    {
        ModbTaskStruct reply;
        reply.funcCode = 102;
        reply.download = ticket;
        reply.deviceName = m_name;
        reply.startReg = static_cast<quint16>(record);
        reply.data = historyBytes(record, total);
        reply.dataLen = static_cast<quint8>(reply.data.size());
        ++answered;
        AppContext::instance().modbusDataParser()->dispatchReply(reply);
    }

    QList<int> asked;
    int answered = 0;
    bool answering = true;

private:
    QString m_name;
    int total;
    QHash<int, quint32> m_tickets; // record -> ticket of its last request
};

} // namespace

class TestHistoryRecordWgt : public QObject
{
    Q_OBJECT
    AppContext& ctx = AppContext::instance();
    QTemporaryDir m_dir;
    std::unique_ptr<HistoryRecordWgt> m_page;
    std::unique_ptr<PromptRecorder> m_prompts;
    QListWidgetItem m_item;

    CMessageBus* bus() const { return ctx.messageBus(); }

    void addDevice(const QString& name, const QString& modelType, const QString& triphase)
    {
        DeviceProfile p;
        p.baseInfo.Name = name;
        p.baseInfo.DeviceModelType = modelType;
        p.baseInfo.DeviceTriphaseType = triphase;
        ctx.setDeviceProfile(name, p);
    }
    void select(const QString& name)
    {
        m_item.setData(200, name);
        m_item.setData(205, QStringLiteral("CONN"));
        ctx.setCurrentItem(&m_item);
    }
    void open(const QString& name)
    {
        QJsonObject device;
        device.insert("DeviceName", name);
        m_page->setDeviceJson(device);
    }
    HistoryDownload stored(const QString& name) const
    {
        DeviceProfile p;
        ctx.getDeviceProfile(name, p);
        return p.historyDownload;
    }
    QString cell(int row, int column) const
    {
        QTableWidgetItem* item = m_page->table()->item(row, column);
        return item ? item->text() : QString();
    }
    QStringList row(int r) const
    {
        QStringList texts;
        for (int c = 0; c < 5; ++c)
            texts << cell(r, c);
        return texts;
    }
    bool idle() const { return !m_page->downloadRunning() && m_page->downloadButton()->isEnabled(); }
    // Stores a record list for a device and announces it as the decoder does.
    void storeRecords(const QString& name, const QList<QStringList>& records, int state = 1)
    {
        HistoryDownload d;
        d.total = records.size();
        d.transferState = state;
        d.records = records;
        ctx.setHistoryTransfer(name, d);
        emit bus()->sigHistoryRecordDownloadFinish(name, d.total);
    }
    // Python's csv module and the raw bytes of a file: "rows|bom|crlf".
    QString pythonReadsCsv(const QString& path)
    {
        const QString script = QStringLiteral(
            "import csv,sys\n"
            "raw=open(sys.argv[1],'rb').read()\n"
            "rows=list(csv.reader(open(sys.argv[1],encoding='utf-8-sig',newline='')))\n"
            "print(repr([len(r) for r in rows])+'|'+str(raw.startswith(b'\\xef\\xbb\\xbf'))+'|'+str(b'\\r' in raw))\n"
            "print(rows[-1][2] if len(rows)>1 else '')\n");
        QProcess python;
        python.start("/usr/bin/python3", {"-c", script, path});
        if (!python.waitForFinished(10000))
            return QString();
        return QString::fromUtf8(python.readAllStandardOutput()).trimmed();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        useSettingsFolder(m_dir.path(), 1);
        initProgramResources();
        QVERIFY(installLanguageFile(0));
        DeviceInfoMgr* loader = ctx.deviceInfoMgr();
        QVERIFY(loader->loadHistoryLog(QStringLiteral(UPS_BIN_DIR) + "/Config/HistoryLog.xml", true));
        QVERIFY(loader->loadHistoryLog(QStringLiteral(UPS_BIN_DIR) + "/Config/KV11HistoryLog.xml", false));
        m_page = std::make_unique<HistoryRecordWgt>();
        m_page->setResponseTimeout(300);
    }
    void init()
    {
        m_prompts = std::make_unique<PromptRecorder>();
        downloadFlags().reset();
        addDevice(kKv31, "KV", "31");
        addDevice(kZnd, "ZND", "33");
        addDevice(kKv11, "KV_SMALL", "11");
        select(kKv31);
        open(kZnd);
        open(kKv31);
    }
    void cleanup()
    {
        // Every download a case left running stops.
        m_page->CloseBtnClicked();
        ctx.clearCurrentItem();
        m_prompts.reset();
    }
    void cleanupTestCase() { m_page.reset(); }

    void form()
    {
        QCOMPARE(m_page->size(), QSize(900, 600));
        QCOMPARE(m_page->saveButton()->objectName(), "OpenFile");
        QCOMPARE(m_page->downloadButton()->objectName(), "RecordDownload");
        QVERIFY(m_page->saveButton()->text().isEmpty() && m_page->downloadButton()->text().isEmpty());
        QCOMPARE(m_page->saveButton()->toolTip(), "保存");
        QCOMPARE(m_page->downloadButton()->toolTip(), "下载");
        QCOMPARE(m_page->hintLabel()->text(), dictText("Log下载提示"));
        QVERIFY(m_page->hintLabel()->text() != "Log下载提示" && !m_page->hintLabel()->text().isEmpty());
        QVERIFY(m_page->progressBar()->isHidden());
        QTableWidget* table = m_page->table();
        QCOMPARE(table->columnCount(), 5);
        QStringList titles;
        for (int c = 0; c < 5; ++c)
            titles << table->horizontalHeaderItem(c)->text();
        QCOMPARE(titles, QStringList({"序号", "编号", "事件", "动作", "时间"}));
        QVERIFY(table->verticalHeader()->isHidden());
        QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectRows);
    }

    void retranslated()
    {
        loadTextDictionary(1);
        RetranslateEvent event;
        QCoreApplication::sendEvent(m_page.get(), &event);
        QStringList titles;
        for (int c = 0; c < 5; ++c)
            titles << m_page->table()->horizontalHeaderItem(c)->text();
        const QString hint = m_page->hintLabel()->text();
        const QString save = m_page->saveButton()->toolTip();
        const QString action = dictText("动作");
        loadTextDictionary(0);
        QCoreApplication::sendEvent(m_page.get(), &event);
        QCOMPARE(titles, QStringList({"No.", "ID", "Event", action, "Time"}));
        QVERIFY(!hint.isEmpty() && hint != m_page->hintLabel()->text());
        QCOMPARE(save, "Save");
        QCOMPARE(m_page->table()->horizontalHeaderItem(0)->text(), "序号");
    }

    // Totals 0, 1 and N: which records are asked for, what the progress bar
    // shows after each reply, the rows, and the way back to idle.
    void download_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<QList<int>>("asked");
        QTest::addColumn<QList<int>>("progress"); // value while shown, -1 hidden
        QTest::newRow("empty") << 0 << QList<int>{1} << QList<int>{-1};
        QTest::newRow("one") << 1 << QList<int>{1} << QList<int>{-1};
        QTest::newRow("four") << 4 << QList<int>{1, 1, 2, 3, 4} << QList<int>{0, 1, 2, 3, -1};
    }
    void download()
    {
        QFETCH(int, total);
        QFETCH(QList<int>, asked);
        QFETCH(QList<int>, progress);
        RecordDevice device(kKv31, total);
        QList<int> seen;
        QList<int> ranges;
        // Connected after the page: sees the bar as the page left it.
        QMetaObject::Connection c = connect(bus(), &CMessageBus::sigHistoryRecordDownloadFinish, this, [&] {
            QProgressBar* bar = m_page->progressBar();
            seen << (bar->isHidden() ? -1 : bar->value());
            ranges << bar->maximum();
        });
        QSignalSpy ok(bus(), &CMessageBus::sigWgtOkBtnEnable);
        QSignalSpy cancel(bus(), &CMessageBus::sigWgtCancleBtnEnable);

        m_page->downloadButton()->click();
        QVERIFY(!m_page->downloadButton()->isEnabled());
        QCOMPARE(cancel.count(), 1);
        QCOMPARE(cancel.at(0).at(0).toString(), kKv31);
        QCOMPARE(cancel.at(0).at(1).value<FRAMELESSWGTTYPE>(), PageHistoryRecords);
        QTRY_VERIFY_WITH_TIMEOUT(idle(), kWaitSlackMs);
        disconnect(c);

        QCOMPARE(device.asked, asked);
        QCOMPARE(seen, progress);
        for (int r : ranges)
            QCOMPARE(r, total);
        QCOMPARE(ok.count(), 1);
        QCOMPARE(ok.at(0).at(0).toString(), kKv31);
        QCOMPARE(m_page->table()->rowCount(), total);
        QCOMPARE(m_page->shownRecords(), stored(kKv31).records);
        for (int r = 0; r < total; ++r) {
            const QStringList record = stored(kKv31).records.at(r);
            QCOMPARE(row(r), QStringList({QString::number(r + 1)}) + record);
            QCOMPARE(m_page->table()->item(r, 0)->textAlignment(), int(Qt::AlignCenter));
        }
        if (total == 4) {
            // Record n holds event 4n (its first byte n, layout B).
            QCOMPARE(cell(0, 1), "4");
            QCOMPARE(cell(3, 1), "16");
            QVERIFY(!cell(0, 2).isEmpty() && !cell(0, 3).isEmpty() && !cell(0, 4).isEmpty());
        }
        QTest::qWait(m_page->responseTimeout() + 100);
        QVERIFY(m_prompts->texts().isEmpty()); // the finished download waits for nothing
    }

    // A download costs the same per record whatever the list holds: after
    // each record (the page having drawn it) the device's stored list is
    // held by the device alone, so the decoder appends the next record to
    // it in place; its rows move only when the list grows its storage.
    void recordsAppendedInPlace()
    {
        const int total = 300;
        RecordDevice device(kKv31, total);
        int finishes = 0;
        int shared = 0;
        int moves = 0;
        const QStringList* firstRow = nullptr;
        // Connected after the page: runs once the page has drawn the record.
        QMetaObject::Connection c = connect(bus(), &CMessageBus::sigHistoryRecordDownloadFinish, this, [&] {
            ++finishes;
            QVERIFY(ctx.updateHistoryTransfer(kKv31, [&](HistoryDownload& d) {
                // (An emptied list is Qt's shared empty one: nothing to copy.)
                if (!d.records.isEmpty() && !d.records.isDetached())
                    ++shared;
                const QStringList* first = d.records.isEmpty() ? nullptr : &d.records.first();
                if (first && first != firstRow)
                    ++moves;
                firstRow = first;
            }));
        });
        m_page->downloadButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(idle(), kWaitSlackMs);
        disconnect(c);
        QCOMPARE(finishes, total + 1);
        QCOMPARE(m_page->table()->rowCount(), total);
        QCOMPARE(m_page->shownRecords(), stored(kKv31).records);
        QCOMPARE(shared, 0);
        QVERIFY2(moves < total / 10, qPrintable(QString::number(moves)));
    }

    // Cancel: the reply on its way is shown, nothing more is asked for; the
    // next download starts over at record 1 with an emptied table.
    void cancelAndStartOver()
    {
        RecordDevice device(kKv31, 6);
        device.answering = false;
        m_page->downloadButton()->click();
        device.answer(1); // restart: record 1 again
        device.answer(1);
        device.answer(2);
        QCOMPARE(device.asked, QList<int>({1, 1, 2, 3}));
        QCOMPARE(m_page->table()->rowCount(), 6);
        QCOMPARE(m_page->shownRecords().size(), 2);
        m_page->CancelBtnClicked();
        QVERIFY(idle());
        QCOMPARE(m_page->stateLabel()->text(), dictText("下载已停止") + " (2/6)");
        QCOMPARE(stored(kKv31).transferState, TransferStopped);
        device.answer(3); // the reply in flight
        QCOMPARE(device.asked.size(), 4);
        QCOMPARE(m_page->shownRecords().size(), 3);
        QCOMPARE(cell(2, 0), "3");
        QVERIFY(m_page->progressBar()->isHidden());
        QCOMPARE(m_page->stateLabel()->text(), dictText("下载已停止") + " (3/6)");
        QTest::qWait(m_page->responseTimeout() + 100);
        QVERIFY(m_prompts->texts().isEmpty());

        device.asked.clear();
        m_page->downloadButton()->click();
        QCOMPARE(device.asked, QList<int>({1}));
        device.answer(1);
        QCOMPARE(m_page->table()->rowCount(), 6);
        QCOMPARE(m_page->shownRecords().size(), 0);
        QVERIFY(cell(0, 0).isEmpty() && cell(2, 1).isEmpty());
        QCOMPARE(device.asked, QList<int>({1, 1}));
        device.answering = true;
        device.answer(1);
        QTRY_VERIFY_WITH_TIMEOUT(idle(), kWaitSlackMs);
        QCOMPARE(device.asked, QList<int>({1, 1, 2, 3, 4, 5, 6}));
        QCOMPARE(m_page->shownRecords().size(), 6);
        QVERIFY(m_page->stateLabel()->text().isEmpty());
    }

    // Close: no further request, and the next decoded record empties the list.
    void closeEmptiesTheNextTime()
    {
        RecordDevice device(kKv31, 3);
        device.answering = false;
        m_page->downloadButton()->click();
        device.answer(1);
        device.answer(1);
        QCOMPARE(stored(kKv31).records.size(), 1);
        m_page->CloseBtnClicked();
        QVERIFY(idle());
        QVERIFY(downloadFlags().history.value(kKv31).restart && !downloadFlags().running(RecordKind::History, kKv31));
        const int asked = device.asked.size();
        device.answer(2);
        QCOMPARE(device.asked.size(), asked);
        QCOMPARE(stored(kKv31).records.size(), 0);
        QCOMPARE(m_page->shownRecords().size(), 0);
        QCOMPARE(stored(kKv31).transferState, TransferStopped);
        QCOMPARE(m_page->stateLabel()->text(), dictText("下载已停止") + " (0/3)");
    }

    void kv11HasNoHistory()
    {
        select(kKv11);
        open(kKv11);
        m_page->show();
        QVERIFY(!m_page->downloadButton()->isEnabled() && !m_page->saveButton()->isEnabled());
        m_page->hide();
        select(kKv31);
        open(kKv31);
        m_page->show();
        QVERIFY(m_page->downloadButton()->isEnabled() && m_page->saveButton()->isEnabled());
        m_page->hide();
    }

    // The page's device only: another device's finish signal changes
    // nothing on the page. Opened for another device while a download
    // runs, the page shows that device's records; the download goes on to
    // its end, and the page shows it again when opened for its device.
    void pageDevice()
    {
        storeRecords(kZnd, {{"1", "Z-one", "a", "t"}, {"2", "Z-two", "a", "t"}});
        RecordDevice device(kKv31, 5);
        device.answering = false;
        QSignalSpy requests(bus(), &CMessageBus::sigHistoryRecordDownload);
        m_page->downloadButton()->click();
        QCOMPARE(requests.count(), 1);
        QCOMPARE(requests.at(0).at(0).toString(), kKv31); // not the selected ZND below
        select(kZnd);
        device.answer(1);
        device.answer(1);
        const QList<QStringList> shown = m_page->shownRecords();
        QCOMPARE(shown.size(), 1);
        storeRecords(kZnd, {{"1", "Z-one", "a", "t"}, {"2", "Z-two", "a", "t"}, {"3", "Z-three", "a", "t"}});
        QCOMPARE(m_page->shownRecords(), shown);
        QCOMPARE(m_page->table()->rowCount(), 5);
        QVERIFY(m_page->downloadRunning());

        open(kZnd);
        QVERIFY(idle());
        QVERIFY(downloadFlags().running(RecordKind::History, kKv31));
        QCOMPARE(m_page->table()->rowCount(), 3);
        QCOMPARE(cell(2, 2), "Z-three");
        QVERIFY(m_page->progressBar()->isHidden());
        device.answer(2); // the other device's download goes on
        QCOMPARE(device.asked, QList<int>({1, 1, 2, 3}));
        QCOMPARE(cell(2, 2), "Z-three");
        QCOMPARE(m_page->table()->rowCount(), 3);

        open(kKv31);
        QVERIFY(m_page->downloadRunning());
        QVERIFY(!m_page->downloadButton()->isEnabled());
        QCOMPARE(m_page->shownRecords().size(), 2);
        QCOMPARE(m_page->progressBar()->value(), 2);
        QCOMPARE(m_page->progressBar()->maximum(), 5);
        device.answering = true;
        device.answer(3);
        QTRY_VERIFY_WITH_TIMEOUT(idle(), kWaitSlackMs);
        QCOMPARE(device.asked, QList<int>({1, 1, 2, 3, 4, 5}));
        QCOMPARE(stored(kKv31).records.size(), 5);
        QCOMPARE(m_page->shownRecords().size(), 5);
        QVERIFY(m_prompts->texts().isEmpty());
    }

    // A download of a device that is not shown fails: the box names it, and
    // the page says so when it shows that device again.
    void failureOfAnotherDevice()
    {
        RecordDevice device(kKv31, 4);
        device.answering = false;
        m_page->downloadButton()->click();
        device.answer(1);
        device.answer(1);
        open(kZnd);
        QTRY_VERIFY_WITH_TIMEOUT(!downloadFlags().running(RecordKind::History, kKv31), kWaitSlackMs);
        QCOMPARE(m_prompts->texts(), QStringList({kKv31 + " " + dictText("通信失败")}));
        QVERIFY(m_page->stateLabel()->isHidden());
        open(kKv31);
        QVERIFY(idle());
        QCOMPARE(m_page->stateLabel()->text(), dictText("通信失败") + " (1/4)");
        QCOMPARE(stored(kKv31).transferState, TransferFailed);
    }

    // A device that never answers (the main window dropped the request), and
    // one whose link gave the record up: back to idle with "通信失败".
    void failedDownload_data()
    {
        QTest::addColumn<bool>("givenUp");
        QTest::newRow("no answer") << false;
        QTest::newRow("given up") << true;
    }
    void failedDownload()
    {
        QFETCH(bool, givenUp);
        RecordDevice device(kKv31, 4);
        device.answering = false;
        m_page->setResponseTimeout(givenUp ? 60000 : 2000);
        m_page->downloadButton()->click();
        if (!givenUp)
            QTest::qWait(1200);
        device.answer(1);
        device.answer(1); // a record in: the wait starts again
        QVERIFY(m_page->progressBar()->isVisible() || m_page->isHidden());
        if (givenUp) {
            HistoryDownload d = stored(kKv31);
            d.transferState = TransferFailed;
            ctx.setHistoryTransfer(kKv31, d);
            emit bus()->sigHistoryRecordDownloadFinish(kKv31, d.total);
        } else {
            QTest::qWait(1200); // past the first wait's end
            QVERIFY(m_prompts->texts().isEmpty());
            QVERIFY(m_page->downloadRunning());
        }
        QTRY_VERIFY_WITH_TIMEOUT(idle(), kWaitSlackMs);
        m_page->setResponseTimeout(300);
        QCOMPARE(m_prompts->texts(), QStringList({dictText("通信失败")}));
        QVERIFY(!downloadFlags().running(RecordKind::History, kKv31));
        QVERIFY(m_page->progressBar()->isHidden());
        QCOMPARE(m_page->shownRecords().size(), 1); // what arrived stays
        QCOMPARE(m_page->stateLabel()->text(), dictText("通信失败") + " (1/4)");
        // The line follows the language.
        loadTextDictionary(1);
        RetranslateEvent event;
        QCoreApplication::sendEvent(m_page.get(), &event);
        const QString english = m_page->stateLabel()->text();
        loadTextDictionary(0);
        QCoreApplication::sendEvent(m_page.get(), &event);
        QCOMPARE(english, QString("communication failed (1/4)"));
    }

    // The save button: the dialog's request, the bytes, Python's reading.
    void exportFile()
    {
        storeRecords(kKv31, {{"11", "旁路故障", "发生", "2026-03-05 10:07:09"},
                             {"12", "fan, left", "say \"hi\"", "00012:03:04"}});
        FileDialogStub dialogs;
        const QString path = m_dir.filePath("records.csv");
        writeWholeFile(path, QByteArray(4096, 'x')); // truncated by the export
        dialogs.answer(path);
        m_page->saveButton()->click();
        QCOMPARE(dialogs.requests().size(), 1);
        const FileDialogRequest request = dialogs.requests().at(0);
        QCOMPARE(request.kind, FileDialogRequest::SaveFile);
        QCOMPARE(request.title, "ExportRecord");
        QCOMPARE(request.filter, "Save-File (*.csv)");
        QCOMPARE(request.parent, m_page.get());
        const QString folder = exportFolder();
        QVERIFY2(request.directory.startsWith(folder + "/exportHistory_"), qPrintable(request.directory));
        QVERIFY(QRegularExpression("^exportHistory_([1-9]|1[0-2])_([1-9]|[12][0-9]|3[01])_([0-9]|1[0-9]|2[0-3])_([0-9]|[1-5][0-9])$")
                    .match(request.directory.mid(folder.size() + 1))
                    .hasMatch());
        QVERIFY(m_prompts->texts().isEmpty());

        const QByteArray bytes = readWholeFile(path);
        QCOMPARE(bytes, historyCsvBytes(m_page->shownRecords()));
        QVERIFY(bytes.startsWith("\xEF\xBB\xBFNo.,ID,EVENT,ACTION,DATE&TIME\n[ 1 ],[ 11 ],"));
        QCOMPARE(bytes.count('\n'), 3);
        QCOMPARE(pythonReadsCsv(path), QString("[5, 5, 5]|True|False\n[ fan, left ]"));
    }

    void exportBeforeAnyRecord()
    {
        open(kKv11); // nothing stored
        FileDialogStub dialogs;
        const QString path = m_dir.filePath("empty.csv");
        dialogs.answer(path);
        m_page->slotExportHistoryRecord();
        QCOMPARE(readWholeFile(path), QByteArray("\xEF\xBB\xBFNo.,ID,EVENT,ACTION,DATE&TIME\n"));
        QCOMPARE(pythonReadsCsv(path), QString("[5]|True|False"));
    }

    void exportFails_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("cancelled") << QString();
        QTest::newRow("no such folder") << "missing/records.csv";
        QTest::newRow("a folder") << ".";
    }
    void exportFails()
    {
        QFETCH(QString, answer);
        storeRecords(kKv31, {{"11", "旁路故障", "发生", "t"}});
        FileDialogStub dialogs;
        const QString path = answer.isEmpty() ? QString() : m_dir.filePath(answer);
        dialogs.answer(path);
        const QStringList before = QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        m_page->slotExportHistoryRecord();
        QCOMPARE(m_prompts->prompts().size(), 1);
        QCOMPARE(m_prompts->prompts().at(0).first, "PROMPT");
        QCOMPARE(m_prompts->prompts().at(0).second, dictText("导出失败"));
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    }

    // Any edition but the two has an empty page that ignores everything.
    void otherEditionIsEmpty()
    {
        IniFileSettings(m_dir.path() + "/connProtocol.ini")->setValue("CONN/PROTOCOL", 0);
        resetSettingsCaches();
        HistoryRecordWgt empty;
        IniFileSettings(m_dir.path() + "/connProtocol.ini")->setValue("CONN/PROTOCOL", 1);
        resetSettingsCaches();
        QVERIFY(!empty.downloadButton() && !empty.table() && !empty.saveButton());
        QCOMPARE(empty.size(), QSize(900, 600));
        empty.setDeviceJson(QJsonObject{{"DeviceName", kKv31}});
        empty.show();
        empty.CancelBtnClicked();
        empty.CloseBtnClicked();
        empty.slotDownloadBtnClick();
        emit bus()->sigHistoryRecordDownloadFinish(kKv31, 3);
        RetranslateEvent event;
        QCoreApplication::sendEvent(&empty, &event);
        QVERIFY(downloadFlags().history.isEmpty());
        QCOMPARE(getConnProtocol(), 1);
    }
};

QTEST_MAIN(TestHistoryRecordWgt)
#include "tst_historyrecordwgt.moc"
