// The card record pages end to end in the card edition: the main window with
// its device list and relays, a card device on the card simulator (loopback),
// the data-log and alarm history pages opened as an operator opens them;
// what reaches the card is read from the simulator's request log.
// Result edge cases come through the real card reply decoder.

#include "../monitor/devicemgrsupport.h"

#include "app/mainexe.h"
#include "app/pagekinds.h"
#include "app/retranslate.h"
#include "app/settingsfiles.h"
#include "app/textdictionary.h"
#include "cardsimsupport.h"
#include "decode/snmpdataparser.h"
#include "filedialogstub.h"
#include "frame/framelesswgt.h"
#include "frame/framelesswgtfactory.h"
#include "mainexesupport.h"
#include "records/cardrecordrules.h"
#include "records/historyalarmwgt.h"
#include "records/historycardform.h"
#include "records/historyrecordwgt.h"
#include "widgets/extendpagenavigator.h"

#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QJsonDocument>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Turns a UTF-8 literal into a QString, used for the Chinese texts the card and the pages carry.
QString u(const char* text) { return QString::fromUtf8(text); }

// kCard is connected to the card simulator in initTestCase, kIdle is created but never connected,
// and kOther is never created and only appears as the sender of a stray reply.
const QString kCard = "SNMP(Auto)_127.0.0.1";
const QString kIdle = "SNMP(Auto)_127.0.0.9"; // never connected
const QString kOther = "SNMP(Auto)_127.0.0.5"; // a device this page is not for

// A page answer of the card with `count` records of the kind (2 data log, 18 alarm history).
QString pageAnswer(int kind, int count, int pages)
{
    QJsonArray records;
    for (int i = 1; i <= count; ++i) {
        // Record i gets id and no equal to i and minute i, padded to two digits, in its time. A
        // data-log record's value is "50.<i> Hz", so record 7 reads "50.7 Hz", the text
        // dataLogOpening expects in row 6, column 3.
        QJsonObject r{{"id", i}, {"device", "UPS"}, {"time", QString("2026-06-08 09:%1:00").arg(i, 2, 10, QChar('0'))},
                      {"no", i}};
        if (kind == 2) {
            r.insert("name", u("输入频率A"));
            r.insert("value", QString("50.%1 Hz").arg(i));
        } else {
            r.insert("event", u("旁路过载"));
            r.insert("level", 4);
            r.insert("sts", 1);
        }
        records.append(r);
    }
    // total is the record count and current is always 1, whatever pages is; pages alone sets the
    // navigator's page count.
    const QJsonObject data{{"current", 1}, {"pages", pages}, {"total", count}, {"info", "x-edge"}, {"records", records}};
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"code", 0}, {"data", data}}).toJson(QJsonDocument::Compact));
}

// The table keeps 20 rows even when a page holds fewer records, so rowCount cannot tell how many
// rows are filled; a row counts only when its first-column item exists and has text.
int filledRows(const QTableWidget* table)
{
    int filled = 0;
    for (int r = 0; r < table->rowCount(); ++r)
        filled += table->item(r, 0) && !table->item(r, 0)->text().isEmpty() ? 1 : 0;
    return filled;
}

QStringList headers(const QTableWidget* table)
{
    QStringList list;
    // Every column is expected to have a header item; the loop reads each one's text without
    // checking it for null.
    for (int c = 0; c < table->columnCount(); ++c)
        list << table->horizontalHeaderItem(c)->text();
    return list;
}

} // namespace

// The fixture's device-list helpers (row, scheduler, state, create, bus) work on the manager
// returned by manager(). m_mark is the index in the simulator's request log from which
// recordRequests starts counting, and mark() moves it forward.
class TestHistoryCardPages : public DeviceMgrFixture
{
    Q_OBJECT
    QTemporaryDir m_dir;
    CardSim m_card;
    std::unique_ptr<PromptRecorder> m_prompts;
    std::unique_ptr<FileDialogStub> m_dialogs;
    std::unique_ptr<CMainExe> m_window;
    HistoryCardForm* m_dataLog = nullptr;
    int m_mark = 0;

    // Returns null until the main window exists, so the fixture's helpers see no manager before
    // initTestCase builds the window.
    SurveilanceInfoMgr* manager() const override { return m_window ? m_window->overview()->surveilanceInfoMgr() : nullptr; }

    // Selects the device's row, then stops its poll timer so periodic polling adds no traffic
    // while a test waits for an idle link.
    void select(const QString& name)
    {
        manager()->selectDevice(row(name));
        if (PeriodAndRealTimeTaskMgr* mgr = scheduler(name))
            mgr->StopPollTimer();
    }
    // Returns a copy read from AppContext, used to check the card token and the card's page info.
    static EXmlParser::DeviceProfile profileOf(const QString& name)
    {
        EXmlParser::DeviceProfile profile;
        AppContext::instance().getDeviceProfile(name, profile);
        return profile;
    }
    // The record requests (kinds 2, 9, 17, 18) since the mark.
    QList<QJsonObject> recordRequests() const
    {
        QList<QJsonObject> list;
        const QList<QJsonObject> all = m_card.requests();
        // Requests logged before m_mark are skipped, and only the record kinds count: 2 and 18 are
        // page queries, while 9 and 17 are the downloads sent when saving.
        for (int i = m_mark; i < all.size(); ++i) {
            const int kind = all.at(i).value("kind").toInt();
            if (kind == 2 || kind == 9 || kind == 17 || kind == 18)
                list << all.at(i);
        }
        return list;
    }
    QMap<QString, QString> lastForm(int kind)
    {
        // QTRY macros return from the enclosing function on failure, so they need a void function.
        // The immediately called lambda lets lastForm still return a value, and on time-out the
        // failure is recorded and the empty-map branch below is taken.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!recordRequests().isEmpty() && recordRequests().last().value("kind").toInt() == kind, 8000); }();
        return recordRequests().isEmpty() ? QMap<QString, QString>() : CardSim::form(recordRequests().last());
    }
    void mark()
    {
        // Waits for the device links to go idle, then 50 ms more so the last request reaches the
        // simulator's log before it is counted.
        QTRY_VERIFY_WITH_TIMEOUT(deviceLinksIdle(), 10000);
        QTest::qWait(50);
        m_mark = m_card.requests().size();
    }
    static void waitEnabled(HistoryCardForm* form)
    {
        // A query ends, by an answer or by a time-out, with the download button enabled again; the
        // tests use this as their sign that a query has finished.
        QTRY_VERIFY_WITH_TIMEOUT(form->downloadButton()->isEnabled(), 10000);
    }

    HistoryCardForm* openAlarms(const QString& device)
    {
        select(device);
        // The mark comes before the page opens, so the opening query is the first request counted.
        mark();
        m_window->slotHistoryAlarmWgt();
        CFramelessWgt* frame = existingFramelessWgt(PageAlarmHistory);
        // Gives null if the frame is missing or its content is not an alarm page, so callers can
        // QVERIFY the result.
        auto* page = frame ? qobject_cast<HistoryAlarmWgt*>(frame->contentWgt()) : nullptr;
        return page ? page->cardForm() : nullptr;
    }
    // The history record page (card edition) opened through the main window.
    HistoryCardForm* openDataLog()
    {
        select(kCard);
        mark();
        m_window->slotHistoryRecordWgt();
        CFramelessWgt* frame = existingFramelessWgt(PageHistoryRecords);
        auto* page = frame ? qobject_cast<HistoryRecordWgt*>(frame->contentWgt()) : nullptr;
        // Kept in m_dataLog so retranslation can reach the data-log form without opening it again.
        m_dataLog = page ? page->cardForm() : nullptr;
        return m_dataLog;
    }

private slots:
    void initTestCase()
    {
        if (testEdition() != 2)
            QSKIP("card edition (UPS_TEST_EDITION=2)");
        QVERIFY(m_dir.isValid());
        QVERIFY(startProgramFiles(m_dir.path()));
        QDir(m_dir.path()).mkpath("card");
        QDir(m_dir.path()).mkpath("out");
        // The simulator starts with 47 data-log and 47 alarm records. At 20 rows per page that
        // makes 3 pages (20, 20, 7), which the getMaxPage checks below rely on.
        QVERIFY(m_card.start(m_dir.filePath("card"), {"--datalog", "47", "--hisalarms", "47"}, "127.0.0.1"));
        QVERIFY(m_card.useAsProgramDefaults());
        QVERIFY(AppContext::instance().init());
        // The program's look, as its start-up sets it before any page exists.
        QVERIFY(useProgramFont());
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("windows")));
        qApp->setStyleSheet(QString::fromLatin1(readWholeFile(QStringLiteral(UPS_BIN_DIR) + "/Config/QSS/stylesheet.qss")));
        m_prompts = std::make_unique<PromptRecorder>();
        m_dialogs = std::make_unique<FileDialogStub>();
        m_window = std::make_unique<CMainExe>();
        m_window->init();
        QVERIFY(m_window->overview());
        QVERIFY(stopBackgroundRounds(manager()));
        // After this, the card's series-number replies no longer reach the manager.
        QObject::disconnect(bus(), &CMessageBus::sigSNMPSeriesNumberParser, manager(), nullptr);
        create(cardRecord(kCard, "127.0.0.1"));
        create(cardRecord(kIdle, "127.0.0.9"));
        QVERIFY(row(kCard) && row(kIdle));
        QVERIFY(manager()->connectDevice(row(kCard)));
        QCOMPARE(state(kCard), QString("CONN"));
        // A non-empty card token shows the card login has finished; record queries are only sent
        // after that.
        QTRY_VERIFY_WITH_TIMEOUT(!profileOf(kCard).cardInfo.cardToken.isEmpty(), 15000);
        if (PeriodAndRealTimeTaskMgr* mgr = scheduler(kCard))
            mgr->StopPollTimer();
        // The data-log page is opened once, and its first answer awaited, before any test runs,
        // then closed again.
        QVERIFY(openDataLog());
        QTRY_VERIFY_WITH_TIMEOUT(m_dataLog->downloadButton()->isEnabled(), 10000);
        existingFramelessWgt(PageHistoryRecords)->slotCloselBtn();
    }
    void cleanupTestCase()
    {
        m_window.reset();
        m_dialogs.reset();
        m_prompts.reset();
    }
    // Prompts are cleared before every test function, so each test sees only the prompts it
    // caused.
    void init() { m_prompts->clear(); }

    // Opening asks for all three levels whatever the buttons show; the
    // buttons stay disabled until the first page fills the table.
    void alarmOpeningAsksAllLevels()
    {
        HistoryCardForm* form = openAlarms(kCard);
        QVERIFY(form);
        for (QPushButton* b : form->levelButtons())
            QVERIFY(!b->isChecked());
        QVERIFY(!form->downloadButton()->isEnabled());
        QVERIFY(!form->saveButton()->isEnabled());
        QVERIFY(qAbs(form->startEdit()->dateTime().secsTo(QDateTime::currentDateTime())) < 5);
        QVERIFY(qAbs(form->endEdit()->dateTime().secsTo(QDateTime::currentDateTime())) < 5);
        // With no level button checked, the opening still sends level keys 2, 3 and 4 and no time
        // keys.
        const QMap<QString, QString> f = lastForm(18);
        QCOMPARE(f.value("action"), QString("all"));
        QCOMPARE(f.value("level[0]"), QString("2"));
        QCOMPARE(f.value("level[1]"), QString("3"));
        QCOMPARE(f.value("level[2]"), QString("4"));
        QVERIFY(!f.contains("fromTime") && !f.contains("toTime"));
        waitEnabled(form);
        QVERIFY(form->saveButton()->isEnabled());
        // Exactly one record request was sent: the opening query was not repeated.
        QCOMPARE(recordRequests().size(), 1);
        QCOMPARE(form->table()->rowCount(), 20);
        QCOMPARE(filledRows(form->table()), 20);
        // 47 records at 20 per page give 3 pages.
        QCOMPARE(form->navigator()->getMaxPage(), 3);
        QCOMPARE(form->table()->item(0, 0)->textAlignment(), int(Qt::AlignCenter));
        QVERIFY(m_prompts->texts().isEmpty());
    }

    // Only "严重告警": one level key, 4, and the simulator's fault rows; all
    // off: no level key. Paging sends the page and the card's info only.
    void alarmLevelsAndPaging()
    {
        HistoryCardForm* form = openAlarms(kCard);
        waitEnabled(form);
        form->levelButtons().at(2)->setChecked(true);
        form->clearButton()->click(); // both edits opened at now: an empty range
        mark();
        form->downloadButton()->click();
        QVERIFY(!form->downloadButton()->isEnabled());
        // Only the critical-alarm button is checked, so level[0] is 4 and there is no level[1].
        QMap<QString, QString> f = lastForm(18);
        QCOMPARE(f.value("level[0]"), QString("4"));
        QVERIFY(!f.contains("level[1]"));
        waitEnabled(form);
        QVERIFY(!form->shownRows().isEmpty());
        for (const QStringList& r : form->shownRows())
            QCOMPARE(r.value(5), QString("4"));
        // cardPageText is the info the card sent with its last answer; a page request must send it
        // back unchanged.
        const QString info = profileOf(kCard).cardInfo.cardPageText;
        QVERIFY(!info.isEmpty());

        form->levelButtons().at(2)->setChecked(false);
        form->startEdit()->setDateTime(QDateTime(QDate(2020, 1, 1), QTime(0, 0)));
        form->endEdit()->setDateTime(QDateTime::currentDateTime().addDays(1));
        mark();
        // The levels and edits have changed, yet the page request carries only action, curPage and
        // info, with no level or time key.
        form->navigator()->setCurrentPage(2, true);
        f = lastForm(18);
        QCOMPARE(f.value("action"), QString("page"));
        QCOMPARE(f.value("curPage"), QString("2"));
        QCOMPARE(f.value("info"), info);
        QVERIFY(!f.contains("level[0]") && !f.contains("fromTime"));

        waitEnabled(form);
        mark();
        form->downloadButton()->click();
        f = lastForm(18);
        QCOMPARE(f.value("action"), QString("all"));
        QVERIFY(!f.contains("level[0]"));
        // A fresh download takes the new start edit and, with no level button checked, sends no
        // level key.
        QCOMPARE(f.value("fromTime"), QString("2020-01-01 00:00:00"));
        waitEnabled(form);
        QCOMPARE(form->navigator()->getMaxPage(), 3);
    }

    // The level buttons' states survive closing and reopening.
    void alarmLevelsSurviveReopening()
    {
        HistoryCardForm* form = openAlarms(kCard);
        waitEnabled(form);
        form->levelButtons().at(1)->setChecked(true);
        existingFramelessWgt(PageAlarmHistory)->slotCloselBtn();
        HistoryCardForm* again = openAlarms(kCard);
        // Reopening returns the same form object, so its button states persist through the close.
        QCOMPARE(again, form);
        QVERIFY(!form->levelButtons().at(0)->isChecked());
        QVERIFY(form->levelButtons().at(1)->isChecked());
        QVERIFY(!form->levelButtons().at(2)->isChecked());
        waitEnabled(form);
        // Unchecks the button again, so later tests open the alarms with no level selected.
        form->levelButtons().at(1)->setChecked(false);
    }

    // The HTML export equals the card's answer byte for byte, without a
    // byte-order mark; a cancelled dialog writes nothing.
    void alarmSaving()
    {
        HistoryCardForm* form = openAlarms(kCard);
        waitEnabled(form);
        QSignalSpy text(bus(), &CMessageBus::sigSNMPDownloadHisAlarmsFilesFinish);
        const QString path = m_dir.filePath("out/alarms.html");
        // The stub answers the next save dialog with this path; the request count taken next
        // locates the request made by this save.
        m_dialogs->answer(path);
        const int dialogs = m_dialogs->requests().size();
        form->clearButton()->click();
        mark();
        form->saveButton()->click();
        // Saving does not disable the download button.
        QVERIFY(form->downloadButton()->isEnabled());
        QCOMPARE(lastForm(17).value("action"), QString("download"));
        QTRY_COMPARE_WITH_TIMEOUT(m_prompts->texts(), QStringList{dictText("文件写入成功")}, 8000);
        QCOMPARE(text.size(), 1);
        const QByteArray bytes = readWholeFile(path);
        QVERIFY(bytes.startsWith("<!DOCTYPE html>"));
        QVERIFY(bytes.contains(u("旁路过载").toUtf8()));
        // The file is the card's text encoded as UTF-8 byte for byte, so no byte-order mark was
        // added.
        QCOMPARE(bytes, text.at(0).at(0).toString().toUtf8());
        const FileDialogRequest& request = m_dialogs->requests().at(dialogs);
        QCOMPARE(request.kind, FileDialogRequest::SaveFile);
        QCOMPARE(request.title, QString("ExportRecord"));
        QCOMPARE(request.filter, QString("Save-File (*.html)"));
        QVERIFY(QFileInfo(request.directory).fileName().startsWith("HisAlarms_"));

        m_prompts->clear();
        // With no queued answer the stub cancels the dialog, and the page reports that the file
        // write failed.
        form->saveButton()->click(); // no answer queued: the dialog is cancelled
        QTRY_COMPARE_WITH_TIMEOUT(m_prompts->texts(), QStringList{dictText("文件写入失败")}, 8000);
    }

    // Answers for another device change nothing; a page of more than 20
    // rows shows 20.
    void resultsOfOtherDevicesAndLongPages()
    {
        HistoryCardForm* form = openAlarms(kCard);
        waitEnabled(form);
        form->slotDownloadBtnClick();
        QVERIFY(!form->downloadButton()->isEnabled());
        SnmpDataParser* parser = AppContext::instance().snmpDataParser();
        // A reply from another device leaves the query running and the button disabled.
        parser->dispatchReply(kOther, 18, pageAnswer(18, 3, 1));
        QVERIFY(!form->downloadButton()->isEnabled());
        // A finish signal emitted without an answering device is ignored too.
        emit bus()->sigSNMPHistoryAlarmsDownloadFinish({{"1", "UPS", "x", "t"}}, 1, 9, 1); // no answering device
        QVERIFY(!form->downloadButton()->isEnabled());
        waitEnabled(form);
        // With 23 records the table still shows 20 rows, the last one numbered 20, and the page
        // count comes from the answer's pages value, 2.
        parser->dispatchReply(kCard, 18, pageAnswer(18, 23, 2));
        QCOMPARE(form->shownRows().size(), 20);
        QCOMPARE(form->table()->rowCount(), 20);
        QCOMPARE(form->table()->item(19, 0)->text(), QString("20"));
        QCOMPARE(form->navigator()->getMaxPage(), 2);
    }

    // A device not connected: the main window drops the first page; after
    // the time-out the buttons are enabled and "通信失败" shows.
    void idleDeviceTimesOut()
    {
        HistoryCardForm* form = openAlarms(kIdle);
        QVERIFY(form);
        // The opening already armed the full wait, so prepareOpening re-arms it with the 800 ms
        // value.
        form->setAnswerTimeoutMs(800);
        // the opening armed the full wait: make the shortened one count
        form->prepareOpening();
        QVERIFY(!form->downloadButton()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(form->downloadButton()->isEnabled(), 5000);
        QVERIFY(form->saveButton()->isEnabled());
        QCOMPARE(m_prompts->texts(), QStringList{dictText("通信失败")});
        // No record request reached the card: the main window drops the first page for a device
        // that is not connected.
        QCOMPARE(recordRequests().size(), 0);
        // Restores the default wait for the tests that follow.
        form->setAnswerTimeoutMs(CardRecordRules::kAnswerTimeoutMs);
    }

    // Data log: opening sends the first page once, without a range; a page
    // of 7 rows fills 7 of 20 rows; an unchanged page count keeps the page.
    void dataLogOpening()
    {
        HistoryCardForm* form = openDataLog();
        QVERIFY(form);
        QVERIFY(!form->downloadButton()->isEnabled() && !form->saveButton()->isEnabled());
        QMap<QString, QString> f = lastForm(2);
        QCOMPARE(f.value("action"), QString("all"));
        QCOMPARE(f.value("devType"), QString("2"));
        QVERIFY(!f.contains("fromTime") && !f.contains("toTime"));
        waitEnabled(form);
        QCOMPARE(recordRequests().size(), 1);
        QCOMPARE(filledRows(form->table()), 20);
        QCOMPARE(form->navigator()->getMaxPage(), 3);
        // Data-log tables have five columns, one more than the alarm table.
        QCOMPARE(form->table()->columnCount(), 5);

        QSignalSpy rows(bus(), &CMessageBus::sigSNMPHistoryRecordDownloadFinish);
        form->navigator()->setCurrentPage(2, true);
        // Waits for the simulator's answer to the page-2 request before the stray answer below is
        // dispatched.
        QTRY_COMPARE_WITH_TIMEOUT(rows.size(), 1, 8000);
        QCOMPARE(lastForm(2).value("curPage"), QString("2"));
        QCOMPARE(form->navigator()->getCurrentPage(), 2);
        AppContext::instance().snmpDataParser()->dispatchReply(kCard, 2, pageAnswer(2, 7, 3));
        // The dispatched answer still reports 3 pages, an unchanged count, so the navigator stays
        // on page 2; 7 rows are filled and the table keeps 20.
        QCOMPARE(form->navigator()->getCurrentPage(), 2);
        QCOMPARE(filledRows(form->table()), 7);
        QCOMPARE(form->table()->rowCount(), 20);
        QCOMPARE(form->table()->item(6, 3)->text(), QString("50.7 Hz"));
    }

    // Clear then download: no range; one edit blank: both keys, the blank
    // one 1970-01-01 00:00:00.
    void dataLogRanges()
    {
        HistoryCardForm* form = openDataLog();
        waitEnabled(form);
        form->clearButton()->click();
        // A cleared edit shows a single space.
        QCOMPARE(form->startEdit()->text(), QString(" "));
        mark();
        form->downloadButton()->click();
        QMap<QString, QString> f = lastForm(2);
        QVERIFY(!f.contains("fromTime") && !f.contains("toTime"));
        waitEnabled(form);

        form->endEdit()->setDateTime(QDateTime(QDate(2030, 5, 6), QTime(7, 8, 9)));
        mark();
        form->downloadButton()->click();
        f = lastForm(2);
        // With only the end edit set, both keys are sent, and the blank start edit is sent as the
        // epoch's start.
        QCOMPARE(f.value("fromTime"), QString("1970-01-01 00:00:00"));
        QCOMPARE(f.value("toTime"), QString("2030-05-06 07:08:09"));
        waitEnabled(form);
    }

    // Page 3 after the edits changed: the running query's range and the
    // card's last info, not the edits' new values.
    void dataLogPagingKeepsTheQuery()
    {
        HistoryCardForm* form = openDataLog();
        waitEnabled(form);
        form->startEdit()->setDateTime(QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
        form->endEdit()->setDateTime(QDateTime(QDate(2099, 1, 1), QTime(0, 0)));
        mark();
        form->downloadButton()->click();
        // The download starts a query whose range is the two edits as they stand now.
        QCOMPARE(lastForm(2).value("fromTime"), QString("2000-01-01 00:00:00"));
        waitEnabled(form);
        QCOMPARE(form->navigator()->getMaxPage(), 3);
        const QString info = profileOf(kCard).cardInfo.cardPageText;
        // Changing and clearing the edits after the download must not alter the running query.
        form->startEdit()->setDateTime(QDateTime(QDate(2010, 2, 2), QTime(0, 0)));
        form->clearButton()->click();
        mark();
        form->navigator()->setCurrentPage(3, true);
        const QMap<QString, QString> f = lastForm(2);
        QCOMPARE(f.value("action"), QString("page"));
        QCOMPARE(f.value("curPage"), QString("3"));
        QCOMPARE(f.value("info"), info);
        QCOMPARE(f.value("fromTime"), QString("2000-01-01 00:00:00"));
        QCOMPARE(f.value("toTime"), QString("2099-01-01 00:00:00"));
        // Page 3 of 47 rows holds 7 (20, 20, 7).
        QTRY_COMPARE_WITH_TIMEOUT(filledRows(form->table()), 7, 8000); // 47 rows: 20, 20, 7

        // after opening, pages carry no range
        form = openDataLog();
        waitEnabled(form);
        mark();
        form->navigator()->setCurrentPage(2, true);
        // A reopened page has no running range query, so its page requests carry no range.
        QVERIFY(!lastForm(2).contains("fromTime"));
        waitEnabled(form);
    }

    // The data-log export decodes as GB2312 (iconv) to the card's text.
    void dataLogSaving()
    {
        HistoryCardForm* form = openDataLog();
        waitEnabled(form);
        QSignalSpy text(bus(), &CMessageBus::sigSNMPDownloadHistoryFilesFinish);
        const QString path = m_dir.filePath("out/log.csv");
        m_dialogs->answer(path);
        form->clearButton()->click();
        mark();
        form->saveButton()->click();
        // The data-log save goes out as kind 9, with action download.
        QCOMPARE(lastForm(9).value("action"), QString("download"));
        QTRY_COMPARE_WITH_TIMEOUT(m_prompts->texts(), QStringList{dictText("文件写入成功")}, 8000);
        QCOMPARE(text.size(), 1);
        const QString card = text.at(0).at(0).toString();
        QVERIFY(card.startsWith(u("序号,设备,名称,数值,时间")));
        // 48 CRLF line ends: one for the header and one for each of the 47 records.
        QCOMPARE(card.count("\r\n"), 48); // the head and 47 records
        QCOMPARE(m_dialogs->requests().last().filter, QString("Save-File (*.csv)"));
        QVERIFY(QFileInfo(m_dialogs->requests().last().directory).fileName().startsWith("HisData_"));
        QProcess iconv;
        // iconv runs as an external process, decoding the saved file from GB2312 to UTF-8. Output
        // equal to the card's text shows the file was written in GB2312.
        iconv.start("iconv", {"-f", "GB2312", "-t", "UTF-8", path});
        QVERIFY(iconv.waitForFinished(10000));
        QCOMPARE(iconv.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(iconv.readAllStandardOutput()), card);
    }

    // English: headers, labels, level buttons and calendars.
    void retranslation()
    {
        HistoryCardForm* alarms = openAlarms(kCard);
        waitEnabled(alarms);
        QVERIFY(setLanguageId(1));
        loadTextDictionary(1);
        // m_dataLog was set when an earlier test function opened the data-log page. The events are
        // sent directly, so both forms are retranslated before the checks run.
        for (HistoryCardForm* form : {alarms, m_dataLog}) {
            RetranslateEvent event;
            QCoreApplication::sendEvent(form, &event);
        }
        QCOMPARE(headers(alarms->table()), (QStringList{"No.", "Device Type", "Event", "Time"}));
        QCOMPARE(headers(m_dataLog->table()), (QStringList{"No.", "Device Type", "Parameter", "Value", "Time"}));
        QCOMPARE(alarms->levelButtons().at(2)->text(), QString("Critical Alarms"));
        QCOMPARE(alarms->clearButton()->text(), QString("Clear"));
        QCOMPARE(alarms->startEdit()->calendarWidget()->locale().language(), QLocale::English);
        QVERIFY(setLanguageId(0));
        loadTextDictionary(0);
        for (HistoryCardForm* form : {alarms, m_dataLog}) {
            RetranslateEvent event;
            QCoreApplication::sendEvent(form, &event);
        }
        QCOMPARE(alarms->levelButtons().at(0)->text(), u("普通事件"));
        QCOMPARE(headers(m_dataLog->table()).at(2), u("参数"));
        // Switching back to language 0 restores the Chinese texts and the Chinese calendar locale.
        QCOMPARE(alarms->startEdit()->calendarWidget()->locale().language(), QLocale::Chinese);
    }

    // Both pages filled from the card in both languages, with no label,
    // button or header text cut off. With UPS_SHOTS_DIR set the frames are
    // saved there as PNG files.
    void bothPagesInBothLanguages()
    {
        const QString shots = qEnvironmentVariable("UPS_SHOTS_DIR");
        for (int language : {0, 1}) {
            setLanguageId(language);
            QCOMPARE(getLanguageId(), language);
            loadTextDictionary(language);
            // postRetranslateEvents posts its events, so processEvents delivers them before the
            // pages open.
            postRetranslateEvents();
            QCoreApplication::processEvents();
            HistoryCardForm* log = openDataLog();
            waitEnabled(log);
            HistoryCardForm* alarms = openAlarms(kCard);
            waitEnabled(alarms);
            alarms->levelButtons().at(2)->setChecked(true);
            for (HistoryCardForm* form : {log, alarms}) {
                // Gives the layout time to settle before widths are measured.
                QTest::qWait(100);
                for (QLabel* label : form->findChildren<QLabel*>()) {
                    if (label->isVisible())
                        QVERIFY2(labelShowsWholeText(label), qPrintable(label->text()));
                }
                for (QPushButton* button : form->findChildren<QPushButton*>()) {
                    if (!button->text().isEmpty())
                        QVERIFY2(textFits(button->text(), button->font(), button->contentsRect().width() - 4),
                                 qPrintable(button->text()));
                }
                QTableWidget* table = form->table();
                QHeaderView* header = table->horizontalHeader();
                // Every column lies whole inside the table: nothing beyond
                // its right edge, nothing to scroll to.
                QCOMPARE(table->horizontalScrollBar()->maximum(), 0);
                for (int c = 0; c < table->columnCount(); ++c) {
                    const int right = header->sectionViewportPosition(c) + header->sectionSize(c);
                    QVERIFY2(header->sectionViewportPosition(c) >= 0 && right <= table->viewport()->width(),
                             qPrintable(QString("column %1 (%2) ends at %3 of %4").arg(c).arg(headers(table).at(c))
                                            .arg(right).arg(table->viewport()->width())));
                }
                for (int c = 0; c < table->columnCount(); ++c) {
                    QVERIFY(textFits(headers(table).at(c), header->font(), header->sectionSize(c)));
                    for (int r = 0; r < table->rowCount(); ++r) {
                        if (QTableWidgetItem* item = table->item(r, c))
                            QVERIFY2(textFits(item->text(), table->font(), header->sectionSize(c) - 6),
                                     qPrintable(QString("%1 in %2 of %3").arg(item->text()).arg(header->sectionSize(c)).arg(header->width())));
                    }
                }
            }
            if (!shots.isEmpty()) {
                const QString lang = language == 0 ? "zh" : "en";
                // Each frame is grabbed and saved as a PNG file named by page and language.
                QVERIFY(existingFramelessWgt(PageHistoryRecords)->grab().save(shots + "/datalog-" + lang + ".png"));
                QVERIFY(existingFramelessWgt(PageAlarmHistory)->grab().save(shots + "/alarms-" + lang + ".png"));
            }
            // The level button is reset and both pages closed, so the next language opens them
            // fresh.
            alarms->levelButtons().at(2)->setChecked(false);
            existingFramelessWgt(PageHistoryRecords)->slotCloselBtn();
            existingFramelessWgt(PageAlarmHistory)->slotCloselBtn();
        }
        setLanguageId(0);
        loadTextDictionary(0);
        postRetranslateEvents();
        // The style sheet is removed after the last visual check.
        qApp->setStyleSheet(QString());
        QVERIFY(m_prompts->texts().isEmpty());
    }

    // A card that refuses connections: the page's wait ends, the buttons
    // are enabled again and "通信失败" shows. (Last: the card is given up.)
    void refusingCardTimesOut()
    {
        HistoryCardForm* form = openDataLog();
        waitEnabled(form);
        // Nothing of the opening still on its way: on a busy machine its
        // answer may come late, after the link posted it again, and the
        // second answer would end the wait below as an answer would.
        mark();
        // A 3 s wait lets the refused query time out well within the 10 s check.
        form->setAnswerTimeoutMs(3000);
        QVERIFY(m_card.command("refuse").startsWith("ok"));
        form->downloadButton()->click();
        QVERIFY(!form->downloadButton()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(form->downloadButton()->isEnabled(), 10000);
        QVERIFY(form->saveButton()->isEnabled());
        QVERIFY(m_prompts->texts().contains(dictText("通信失败")));
        // Tells the simulator to accept connections again, though this test function runs last.
        m_card.command("listen");
    }
};

// QTEST_MAIN creates a full QApplication, since these tests build real widgets.
QTEST_MAIN(TestHistoryCardPages)
#include "tst_historycardpages.moc"
