// The SCode record page end to end, once per edition: the main window with
// its device list and page frames. Serial edition: a "KV31(10-20kVA)" and a
// "ZND(60-1200kVA)" on the UPS simulator's own pseudo-terminal, each with
// four SCode records; what went on the line is read from its request log,
// the export file is read back by Python as bytes. Card edition: the card
// simulator on loopback with five active alarms.
// With UPS_SCREENSHOT_DIR set, the pages are also grabbed in both languages.

#include "../monitor/devicemgrsupport.h"

#include "app/lockmap.h"
#include "app/mainexe.h"
#include "app/retranslate.h"
#include "app/textdictionary.h"
#include "cardsimsupport.h"
#include "decode/downloadflags.h"
#include "filedialogstub.h"
#include "frame/framelesswgt.h"
#include "frame/framelesswgtfactory.h"
#include "frame/frmframework.h"
#include "frame/frmmenu.h"
#include "grabsupport.h"
#include "mainexesupport.h"
#include "records/scodedatainfowgt.h"
#include "records/scodeparserwgt.h"
#include "records/scodesingleparserwgt.h"
#include "records/scoderules.h"
#include "upssimulator.h"

#include <QMenu>
#include <QProcess>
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

// Device names as the device list shows them, a model type, an underscore and a suffix; `select`,
// `row`, `state` and `scheduler` all take them as keys, so they must match the names passed to
// `create`.
const QString kKv31 = "KV31(10-20kVA)_07001";
const QString kZnd = "ZND(60-1200kVA)_07002";
const QString kKvd = "KVD(10-40kVA)_07003";
// Used only in the card edition, where `cardRecord` pairs it with the card simulator's loopback
// address.
const QString kCard = "SNMP(Auto)_127.0.0.1";

// Looks buttons up by their text passed through `dictText`, so the lookup holds in whichever
// language dictionary is loaded. Returns the first match, or null when no button carries that
// text.
QPushButton* frameButton(CFramelessWgt* frame, const char* source)
{
    for (QPushButton* button : frame->findChildren<QPushButton*>()) {
        if (button->text() == dictText(source))
            return button;
    }
    return nullptr;
}

} // namespace

// One window, one simulator and one prompt recorder live through all the slots, which run in the
// order declared. Device state carries over between them, such as a device's record count or its
// link state.
class TestScodeSim : public DeviceMgrFixture
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Null in the card edition; `select` and `cleanupTestCase` test it before touching the serial
    // link.
    std::unique_ptr<UpsSimulator> m_ups;
    CardSim m_card;
    std::unique_ptr<PromptRecorder> m_prompts;
    // Reset in `cleanupTestCase` before `m_prompts`, so the recorder outlives every window that
    // could still show a box.
    std::unique_ptr<CMainExe> m_window;
    // Length of the simulator's request log at the last `select`. `scodeRequests` reads only
    // entries from here on, so each test sees only its own traffic.
    int m_mark = 0;

    // Null before `initTestCase` builds the window and after `cleanupTestCase` destroys it.
    SurveilanceInfoMgr* manager() const override { return m_window ? m_window->overview()->surveilanceInfoMgr() : nullptr; }

    // Stops the device's poll timer and waits for the links to go idle before taking the mark.
    // Polls or answers still in flight would otherwise land after the mark and be counted as this
    // test's requests.
    void select(const QString& name)
    {
        manager()->selectDevice(row(name));
        if (PeriodAndRealTimeTaskMgr* mgr = scheduler(name))
            mgr->StopPollTimer();
        QTRY_VERIFY_WITH_TIMEOUT(deviceLinksIdle(), 10000);
        if (m_ups)
            m_mark = m_ups->log().size();
    }
    // Opens the page through the main window for the selected device.
    SCodeDataInfoWgt* openPage()
    {
        // `existingFramelessWgt` gives null when the slot made no frame, and `qobject_cast` gives
        // null when the frame holds another kind of page; either way callers get null.
        m_window->slotShowSCodeRecordWgt();
        CFramelessWgt* frame = existingFramelessWgt(PageScodeRecords);
        return frame ? qobject_cast<SCodeDataInfoWgt*>(frame->contentWgt()) : nullptr;
    }
    // "fc/start/count" of the SCode requests since the mark.
    QStringList scodeRequests() const
    {
        QStringList list;
        for (const auto& line : m_ups->requests(m_mark)) {
            if (line.field("fc") == 106)
                list << QStringLiteral("106/%1/%2").arg(line.field("start")).arg(line.field("count"));
        }
        return list;
    }
    // Does nothing unless UPS_SCREENSHOT_DIR is set. For languages 0 and 1 it reloads the
    // dictionary and posts retranslate events, waits 200 ms for them to be handled, then saves
    // each visible frame as name_language.png, for example scode_records_1.png.
    void grabBothLanguages(const QList<QPair<int, QString>>& frames)
    {
        if (qEnvironmentVariableIsEmpty("UPS_SCREENSHOT_DIR"))
            return;
        for (int language : {0, 1}) {
            loadTextDictionary(language);
            postRetranslateEvents();
            QTest::qWait(200);
            for (const auto& f : frames) {
                CFramelessWgt* frame = existingFramelessWgt(f.first);
                if (frame && frame->isVisible())
                    frame->grab().save(screenshotFolder() + QStringLiteral("/%1_%2.png").arg(f.second).arg(language));
            }
        }
        // Language 0 is restored afterwards, because later `dictText` comparisons and
        // `frameButton` lookups assume it.
        loadTextDictionary(0);
        postRetranslateEvents();
        QTest::qWait(100);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(startProgramFiles(m_dir.path()));
        if (serialEdition()) {
            QDir(m_dir.path()).mkpath("ups");
            m_ups = std::make_unique<UpsSimulator>(m_dir.filePath("ups"));
            // Three slaves at addresses 1 to 3. The `scode` value sets how many records each one
            // holds, which is why the KVD test expects three records and the others four.
            QVERIFY(m_ups->start({"--frozen", "--slave", "addr=1,model=KV31(10-20kVA),scode=4", "--slave",
                                  "addr=2,model=ZND(60-1200kVA),scode=4", "--slave",
                                  "addr=3,model=KVD(10-40kVA),scode=3"}));
            // Port 7 is the one `cleanupTestCase` closes as "COM7".
            QVERIFY(ComPortMap::mapPort(7, m_ups->linkPath()));
        } else {
            QDir(m_dir.path()).mkpath("card");
            // The ZND card model with five alarms; `currentAlarms` expects exactly five rows.
            QVERIFY(m_card.start(m_dir.filePath("card"), {"--model", "ZND", "--alarms", "5"}, "127.0.0.1"));
            QVERIFY(m_card.useAsProgramDefaults());
        }
        // The application context must be initialised before the main window is built.
        QVERIFY(AppContext::instance().init());
        m_prompts = std::make_unique<PromptRecorder>();
        m_window = std::make_unique<CMainExe>();
        // The menus and docks of the frame files, as at start-up.
        CFrmModuleMgr::instance()->setMainWindow(m_window.get());
        CEnvironment::instance()->build();
        m_window->init();
        QVERIFY(m_window->overview());
        QVERIFY(stopBackgroundRounds(manager()));
        // From here on the manager no longer receives `sigSNMPSeriesNumberParser` from the bus for
        // the rest of the run.
        QObject::disconnect(bus(), &CMessageBus::sigSNMPSeriesNumberParser, manager(), nullptr);
        const QStringList names = serialEdition() ? QStringList{kKv31, kZnd, kKvd} : QStringList{kCard};
        // Each device is created, connected and must reach "CONN" before its poll timer is
        // stopped. The final wait lets the connection traffic finish before any test runs.
        for (const QString& name : names) {
            create(serialEdition() ? serialDevice(name) : cardRecord(name, "127.0.0.1"));
            QVERIFY(row(name));
            QVERIFY(manager()->connectDevice(row(name)));
            QCOMPARE(state(name), QString("CONN"));
            if (PeriodAndRealTimeTaskMgr* mgr = scheduler(name))
                mgr->StopPollTimer();
        }
        QTRY_VERIFY_WITH_TIMEOUT(deviceLinksIdle(), 10000);
    }
    // Clearing the recorder before each test lets tests count prompts from zero. `silentDevice`
    // expects exactly one failure box.
    void init() { m_prompts->clear(); }
    // Environment objects are released before the window they were built for is destroyed. The
    // serial port exists only in the serial edition.
    void cleanupTestCase()
    {
        CEnvironment::instance()->releaseObjects();
        m_window.reset();
        m_prompts.reset();
        if (m_ups)
            AppContext::instance().serialPortMgr()->closePort("COM7");
    }

    // The KV31 keeps the four tool buttons disabled; the ZND enables them.
    void toolButtonsByModel()
    {
        if (!serialEdition())
            QSKIP("serial edition");
        select(kKv31);
        SCodeDataInfoWgt* page = openPage();
        QVERIFY(page);
        QCOMPARE(page->deviceName(), kKv31);
        // KV31(10-20kVA) is one of the models `toolsDisabledFor` reports as disabled, so all four
        // buttons stay off.
        for (QPushButton* b : {page->downloadButton(), page->saveButton(), page->parseButton(),
                               page->singleParseButton()})
            QVERIFY(!b->isEnabled());
        select(kZnd);
        // Reopened after the new selection so the page reflects the ZND.
        page = openPage();
        for (QPushButton* b : {page->downloadButton(), page->saveButton(), page->parseButton(),
                               page->singleParseButton()})
            QVERIFY(b->isEnabled());
    }

    // The ZND's four records over the line: record 1 twice, then 2 to 4;
    // the tree, the frame's OK; a record parsed into kind 21; the records
    // exported and read back by Python; a line typed into kind 22.
    void downloadParseExport()
    {
        if (!serialEdition())
            QSKIP("serial edition");
        select(kZnd);
        SCodeDataInfoWgt* page = openPage();
        CFramelessWgt* frame = existingFramelessWgt(PageScodeRecords);
        // The frame's confirm button stays off until records have been downloaded.
        QVERIFY(!frameButton(frame, "确定")->isEnabled());
        QTest::mouseClick(page->downloadButton(), Qt::LeftButton);
        // The download button is off while a download runs; its re-enabling marks the end, with up
        // to 20 s allowed.
        QVERIFY(!page->downloadButton()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(page->downloadButton()->isEnabled(), 20000);
        // Record 1 is requested twice, then records 2 to 4 once each, all with count 36.
        QCOMPARE(scodeRequests(), (QStringList{"106/1/36", "106/1/36", "106/2/36", "106/3/36", "106/4/36"}));
        QTreeWidget* tree = page->recordTree();
        QCOMPARE(tree->topLevelItemCount(), 4);
        for (int i = 0; i < 4; ++i) {
            QVERIFY(tree->topLevelItem(i)->text(0).startsWith(QStringLiteral("0%1 SCode ").arg(i + 1)));
            QCOMPARE(tree->topLevelItem(i)->childCount(), 8);
            // Each record's eighth child is its A5 line in `codeLine` form: two spaces, the group,
            // then four words of four upper-case hex digits.
            QVERIFY(QRegularExpression("^  A5:[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}$")
                        .match(tree->topLevelItem(i)->child(7)->text(0))
                        .hasMatch());
        }
        QVERIFY(frameButton(frame, "确定")->isEnabled());
        QVERIFY(m_prompts->texts().isEmpty());

        // Parse the second record: the decoding page with eight tabs.
        setUpsLockState(kZnd, "1");
        tree->setCurrentItem(tree->topLevelItem(1));
        QTest::mouseClick(page->parseButton(), Qt::LeftButton);
        CFramelessWgt* parserFrame = existingFramelessWgt(PageScodeParser);
        QVERIFY(parserFrame && parserFrame->isVisible());
        auto* parser = qobject_cast<SCodeParserWgt*>(parserFrame->contentWgt());
        QCOMPARE(parser->tabs()->count(), 8);
        QCOMPARE(parser->tabs()->tabText(7), QString("A5"));
        QVERIFY(qobject_cast<QTableWidget*>(parser->tabs()->widget(0))->rowCount() > 0);
        // The parser's text box starts with the header of the record it decodes.
        QCOMPARE(parser->textBox()->toPlainText().split('\n').first(), tree->topLevelItem(1)->text(0));

        // The record tree's context menu (the frame's menu file): opened on
        // the fourth header, its first entry parses that record.
        QObject* object = nullptr;
        // The parse action comes from the frame's menu file; the page's context menu uses it.
        QVERIFY(CEnvironment::instance()->findObject(SCodeDataInfoWgt::kParseActionId, &object));
        QAction* parseAction = CFrmAction::toAction(object);
        QVERIFY(parseAction);
        QSignalSpy records(bus(), &CMessageBus::sigScodeDataParser);
        // The context menu runs its own event loop, so `slotContextMenu` returns only once the
        // menu closes. This timer polls every 20 ms for the open popup, then Down and Return
        // trigger its first entry.
        auto* chooser = new QTimer(this);
        connect(chooser, &QTimer::timeout, this, [chooser] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            // Stopped and deleted on its first hit, so it cannot act on a later menu.
            chooser->stop();
            chooser->deleteLater();
            QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        chooser->start(20);
        // Current is first set to the top record, so the check below proves the right-click moved
        // the selection to the fourth header.
        tree->setCurrentItem(tree->topLevelItem(0));
        page->slotContextMenu(tree->visualItemRect(tree->topLevelItem(3)).center());
        QCOMPARE(records.count(), 1);
        // The signal carries the zero-based record index: 3 for the fourth header.
        QCOMPARE(records.first().at(0).toInt(), 3);
        QCOMPARE(tree->currentItem(), tree->topLevelItem(3));
        QCOMPARE(parser->textBox()->toPlainText().split('\n').first(), tree->topLevelItem(3)->text(0));
        // Below the headers the menu does not open.
        page->slotContextMenu(tree->visualItemRect(tree->topLevelItem(0)).center() + QPoint(0, 1000));
        QCOMPARE(records.count(), 1);

        // Typed input, decoded for the ZND.
        QTest::mouseClick(page->singleParseButton(), Qt::LeftButton);
        CFramelessWgt* inputFrame = existingFramelessWgt(PageScodeInput);
        QVERIFY(inputFrame && inputFrame->isVisible());
        auto* single = qobject_cast<SCodeSingleParserWgt*>(inputFrame->contentWgt());
        // The first record's S0 line is typed in. Confirming keeps the input frame open and
        // decodes that single group into one tab.
        single->textBox()->setPlainText(tree->topLevelItem(0)->child(0)->text(0));
        QTest::mouseClick(frameButton(inputFrame, "确定"), Qt::LeftButton);
        QVERIFY(inputFrame->isVisible());
        QCOMPARE(single->tabs()->count(), 1);
        QCOMPARE(single->tabs()->tabText(0), QString("S0"));
        grabBothLanguages({{PageScodeRecords, "scode_records"}, {PageScodeParser, "scode_parser"},
                           {PageScodeInput, "scode_input"}});

        // Export: the file read back as bytes by Python.
        FileDialogStub dialogs;
        const QString file = m_dir.filePath("records.csv");
        // The dialog stub answers the save dialog with this path; exactly one dialog is asked for.
        dialogs.answer(file);
        QTest::mouseClick(page->saveButton(), Qt::LeftButton);
        QCOMPARE(dialogs.requests().size(), 1);
        QProcess python;
        // Python's first printed line holds three booleans: byte-order mark present, CR present,
        // and ends with LF. The decoded text follows, so the expected first line is "False False
        // True".
        python.start("/usr/bin/python3",
                     {"-c", "import sys; d = open(sys.argv[1], 'rb').read(); "
                            "print(d[:3] == b'\\xef\\xbb\\xbf', b'\\r' in d, d.endswith(b'\\n')); "
                            "sys.stdout.write(d.decode('utf-8'))",
                      file});
        QVERIFY(python.waitForFinished(10000));
        const QStringList out = QString::fromUtf8(python.readAllStandardOutput()).split('\n');
        QCOMPARE(out.first(), QString("False False True"));
        QStringList expected;
        for (int i = 0; i < 4; ++i) {
            expected << tree->topLevelItem(i)->text(0);
            for (int c = 0; c < 8; ++c)
                expected << tree->topLevelItem(i)->child(c)->text(0);
        }
        // Four headers, each followed by eight lines, give 36 lines. The total is 1 + 36 + 1: the
        // boolean line, the text, and the empty piece after the final newline.
        QCOMPARE(out.mid(1, expected.size()), expected);
        QCOMPARE(out.size(), 1 + expected.size() + 1);
        QVERIFY(m_prompts->texts().isEmpty());
        // Both frames are hidden, so a later visibility check shows that the later click reopened
        // them.
        inputFrame->hide();
        parserFrame->hide();
    }

    // The KVD's records decode with the texts of its model type: every tab
    // names its fields, and the digits of the records show their states.
    void kvdRecordsDecodeIntoNamedTabs()
    {
        if (!serialEdition())
            QSKIP("serial edition");
        select(kKvd);
        SCodeDataInfoWgt* page = openPage();
        QVERIFY(page);
        QVERIFY(page->downloadButton()->isEnabled() && page->parseButton()->isEnabled());
        QTest::mouseClick(page->downloadButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(page->downloadButton()->isEnabled(), 20000);
        QTreeWidget* tree = page->recordTree();
        // The KVD slave was started with three records.
        QCOMPARE(tree->topLevelItemCount(), 3);
        setUpsLockState(kKvd, "1");
        tree->setCurrentItem(tree->topLevelItem(0));
        QTest::mouseClick(page->parseButton(), Qt::LeftButton);
        CFramelessWgt* parserFrame = existingFramelessWgt(PageScodeParser);
        QVERIFY(parserFrame && parserFrame->isVisible());
        auto* parser = qobject_cast<SCodeParserWgt*>(parserFrame->contentWgt());
        QCOMPARE(parser->tabs()->count(), 8);
        for (int t = 0; t < parser->tabs()->count(); ++t) {
            auto* table = qobject_cast<QTableWidget*>(parser->tabs()->widget(t));
            const QString group = parser->tabs()->tabText(t);
            // Every tab has 16 rows, each with a field name. Column 1 reads "NULL" when no option
            // is chosen, and at least eight fields per group must have one.
            QVERIFY2(table && table->rowCount() == 16, qPrintable(group));
            int decoded = 0;
            for (int r = 0; r < table->rowCount(); ++r) {
                QVERIFY2(table->item(r, 0) && !table->item(r, 0)->text().isEmpty(), qPrintable(group));
                decoded += table->item(r, 1) && table->item(r, 1)->text() != "NULL" ? 1 : 0;
            }
            // The records' digits are 0-9 but one C: most fields read.
            QVERIFY2(decoded >= 8, qPrintable(group));
        }
        // S0 word 1 of the first record is 1100: its first field is in state 1.
        auto* s0 = qobject_cast<QTableWidget*>(parser->tabs()->widget(0));
        // Both texts go through `dictText`, so the check holds in either language.
        QCOMPARE(s0->item(0, 0)->text(), dictText(QString::fromUtf8("整流器状态")));
        QCOMPARE(s0->item(0, 1)->text(), dictText(QString::fromUtf8("运行")));
        QVERIFY(m_prompts->texts().isEmpty());
        parserFrame->hide();
    }

    // A ZND that stops answering SCode requests: the link gives up after its
    // re-sends and the page ends the download with "通信失败".
    void silentDevice()
    {
        if (!serialEdition())
            QSKIP("serial edition");
        select(kZnd);
        SCodeDataInfoWgt* page = openPage();
        // Slave 2 is the ZND (address 2); the simulator must answer "ok" to the command.
        QCOMPARE(m_ups->command("slave 2 fault silent@106"), QString("ok"));
        QTest::mouseClick(page->downloadButton(), Qt::LeftButton);
        QVERIFY(!page->downloadButton()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(page->downloadButton()->isEnabled(), 15000);
        // Exactly one failure box. Progress bar hidden and the download flag cleared show that the
        // page wound the download fully down.
        QCOMPARE(m_prompts->texts().count(dictText("通信失败")), 1);
        QVERIFY(page->progressBar()->isHidden());
        QVERIFY(!downloadFlags().running(RecordKind::Scode, kZnd));
        // The first request is still record 1 with count 36; the device just never answered it.
        QCOMPARE(scodeRequests().first(), QString("106/1/36"));
        QCOMPARE(m_ups->command("slave 2 fault"), QString("ok"));
        // The ZND that was given up for its SCode answers again.
        QTRY_VERIFY_WITH_TIMEOUT(deviceLinksIdle(), 10000);
        m_prompts->clear();
        // The ZND now holds two records. It is reconnected if the failed download left it out of
        // "CONN", then reselected so the mark skips the reconnect traffic.
        m_ups->command("slave 2 scode 2");
        if (state(kZnd) != "CONN")
            connectRow(kZnd);
        select(kZnd);
        QTest::mouseClick(page->downloadButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(page->downloadButton()->isEnabled(), 15000);
        QCOMPARE(page->recordTree()->topLevelItemCount(), 2);
        // As with four records: record 1 twice, then record 2.
        QCOMPARE(scodeRequests(), (QStringList{"106/1/36", "106/1/36", "106/2/36"}));
    }

    // Card edition: the page asks the card for its current alarms and shows
    // them; the filters split them by level.
    void currentAlarms()
    {
        if (serialEdition())
            QSKIP("card edition");
        select(kCard);
        SCodeDataInfoWgt* page = openPage();
        QVERIFY(page);
        // Only requests made after this count is taken are checked.
        const int before = m_card.requests().size();
        QTest::mouseClick(page->downloadButton(), Qt::LeftButton);
        QTableWidget* table = page->alarmTable();
        QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 5, 10000);
        QList<QJsonObject> asked;
        for (const QJsonObject& r : m_card.requests().mid(before)) {
            if (r.value("path").toString() == "/api/alarm/curalarm")
                asked << r;
        }
        QCOMPARE(asked.size(), 1);
        // A single current-alarm request asking for all levels.
        QCOMPARE(CardSim::form(asked.first()).value("action"), QString("all"));
        for (int r = 0; r < 5; ++r)
            QCOMPARE(table->item(r, 0)->text(), QString::number(r + 1));
        QTest::mouseClick(page->generalAlarmsButton(), Qt::LeftButton);
        const int general = table->rowCount();
        QTest::mouseClick(page->criticalAlarmsButton(), Qt::LeftButton);
        // Every alarm falls under exactly one of the two level filters, so the general and
        // critical counts add up to five.
        QCOMPARE(general + table->rowCount(), 5);
        QTest::mouseClick(page->allAlarmsButton(), Qt::LeftButton);
        QCOMPARE(table->rowCount(), 5);
        grabBothLanguages({{PageScodeRecords, "current_alarms"}});
        // After hiding and reopening the page, the table pointer taken earlier shows no rows.
        existingFramelessWgt(PageScodeRecords)->hide();
        page = openPage();
        QCOMPARE(table->rowCount(), 0);
    }
};

// Unlike the rules test, this one needs the full GUI application for the window, menus and grabs.
QTEST_MAIN(TestScodeSim)
#include "tst_scodesim.moc"
