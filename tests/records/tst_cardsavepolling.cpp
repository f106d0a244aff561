// Saving a card record page while its card is polled, in the card edition's
// main window with a card device on the card simulator (loopback): the file
// dialog and then the "文件写入成功" box stay open for seconds each, running
// their own event loops as modal windows do. The card link hands the export
// on only once it is done with it, so the selected card's polls go on while
// they are open, and closing them leaves the link as it is by then. What
// reaches the card is read from the simulator's request log.

#include "../monitor/devicemgrsupport.h"

#include "app/mainexe.h"
#include "app/pagekinds.h"
#include "app/textdictionary.h"
#include "cardsimsupport.h"
#include "frame/framelesswgt.h"
#include "frame/framelesswgtfactory.h"
#include "heldmodalsupport.h"
#include "link/cardrequest.h"
#include "mainexesupport.h"
#include "records/historyalarmwgt.h"
#include "records/historycardform.h"
#include "records/historyrecordwgt.h"

#include <QFileInfo>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QString kCard = "SNMP(Auto)_127.0.0.1";

// The first stretch of the file dialog in which polls must already reach
// the card: "保存" is pressed just after a poll tick, so polls wait on the
// link when the export is answered and go one send tick (200 ms) apart. (A
// link that kept waiting on the answered export would post nothing until
// the export's reply wait of 2000 ms is over.)
constexpr int kEarlyMs = 1500;
// Polls that must reach the card in that stretch and in each open window.
constexpr int kLeastPolls = 2;
// How late the card answers the device-list poll that is on its way as the
// box closes (well within the link's reply wait, so it is not posted
// again); the rest of that tick's polls wait behind it on the link.
constexpr int kLateMs = 1000;

bool isPoll(const QJsonObject& request)
{
    const int kind = request.value("kind").toInt();
    return kind != 2 && kind != 9 && kind != 17 && kind != 18;
}

SNMPConn* cardLink()
{
    return static_cast<SNMPConn*>(AppContext::instance().getConn(ModbusProtocal::ProtocolCard));
}

QString tokenOf(const QString& device)
{
    EXmlParser::DeviceProfile profile;
    AppContext::instance().getDeviceProfile(device, profile);
    return profile.cardInfo.cardToken;
}

int pollIntervalMs()
{
    return AppContext::instance().pollIntervals().first;
}

// How long the operator leaves the file dialog, and then the box, open: at
// least two poll ticks, of four requests each.
int holdMs()
{
    return qMax(4000, 2 * pollIntervalMs());
}

} // namespace

class TestCardSavePolling : public MainWindowFixture
{
    Q_OBJECT
    CardSim m_card;


    // The page of the kind opened through the main window for the card.
    HistoryCardForm* openPage(int kind)
    {
        manager()->selectDevice(row(kCard));
        if (kind == PageHistoryRecords)
            m_window->slotHistoryRecordWgt();
        else
            m_window->slotHistoryAlarmWgt();
        CFramelessWgt* frame = existingFramelessWgt(kind);
        if (!frame)
            return nullptr;
        if (auto* log = qobject_cast<HistoryRecordWgt*>(frame->contentWgt()))
            return log->cardForm();
        if (auto* alarms = qobject_cast<HistoryAlarmWgt*>(frame->contentWgt()))
            return alarms->cardForm();
        return nullptr;
    }

    // The sequence number of the first device-list request that arrived
    // after the last control line with `command`; 0 while there is none.
    int firstDeviceListAfter(const QString& command) const
    {
        bool after = false;
        int seq = 0;
        for (const QJsonObject& line : m_card.logLines()) {
            const QString type = line.value("type").toString();
            if (type == "event" && line.value("text").toString() == "control " + command) {
                after = true;
                seq = 0;
            } else if (after && seq == 0 && type == "request" && line.value("kind").toInt() == 1) {
                seq = line.value("seq").toInt();
            }
        }
        return seq;
    }

    // The log line types around request `seq`: whether its answer was
    // written before the next request arrived (no second request while it
    // was on its way), and that the next request came at all.
    bool answeredBeforeNextRequest(int seq, QString* story) const
    {
        bool sent = false;
        bool answered = false;
        for (const QJsonObject& line : m_card.logLines()) {
            const QString type = line.value("type").toString();
            const int lineSeq = line.value("seq").toInt();
            if (type == "request" && lineSeq == seq) {
                sent = true;
            } else if (sent && type == "answer" && lineSeq == seq) {
                answered = true;
            } else if (sent && type == "request") {
                *story = QString("request %1 (kind %2) arrived %3 request %4 was answered")
                             .arg(lineSeq)
                             .arg(line.value("kind").toInt())
                             .arg(answered ? "after" : "BEFORE")
                             .arg(seq);
                return answered;
            }
        }
        *story = QString("no request after request %1").arg(seq);
        return false;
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
        QVERIFY(m_card.start(m_dir.filePath("card"), {"--datalog", "47", "--hisalarms", "47"}, "127.0.0.1"));
        QVERIFY(m_card.useAsProgramDefaults());
        QVERIFY(startWindow());
        QVERIFY(m_window->overview());
        QVERIFY(stopBackgroundRounds(manager()));
        QObject::disconnect(bus(), &CMessageBus::sigSNMPSeriesNumberParser, manager(), nullptr);
        create(cardRecord(kCard, "127.0.0.1"));
        QVERIFY(row(kCard));
        QVERIFY(manager()->connectDevice(row(kCard)));
        QCOMPARE(state(kCard), QString("CONN"));
        manager()->selectDevice(row(kCard));
        QTRY_VERIFY_WITH_TIMEOUT(!tokenOf(kCard).isEmpty(), 15000);
        QVERIFY(scheduler(kCard) && scheduler(kCard)->isPolling());
        QVERIFY(pollIntervalMs() > 0);
    }
    void cleanupTestCase()
    {
        endWindow();
    }

    // With the records shown, "保存": the dialog stays open a while, then
    // the "文件写入成功" box, closed while a poll is on its way with more
    // waiting behind it. The card's polls go on from the dialog's first
    // moments on and all through the box; closing the box changes nothing
    // of what the link does then: the poll on its way is answered before
    // the next one goes; the polls and the failure count stay as they were.
    void savingKeepsPollsGoing_data()
    {
        QTest::addColumn<int>("page");
        QTest::newRow("data log") << int(PageHistoryRecords);
        QTest::newRow("alarm history") << int(PageAlarmHistory);
    }
    void savingKeepsPollsGoing()
    {
        QFETCH(int, page);
        SNMPConn* link = cardLink();
        HistoryCardForm* form = openPage(page);
        QVERIFY(form);
        QTRY_VERIFY_WITH_TIMEOUT(form->saveButton()->isEnabled(), 10000);
        QVERIFY(!form->shownRows().isEmpty());
        QVERIFY(scheduler(kCard)->isPolling());

        const QString path = m_dir.filePath(QString("out/export-%1").arg(page));
        HeldFileDialogs dialogs(holdMs(), path);
        HeldPromptBoxes boxes(holdMs(), dictText("文件写入成功"));
        // As each window opens: is the link still waiting on the export?
        QStringList linkAtOpen;
        auto noteLink = [&] {
            const bool waiting = link->state() == SNMPConn::Waiting
                && CardRequest::isFileDownload(link->currentTask().funcCode);
            linkAtOpen << (waiting ? "waiting on the export" : "done with the export");
        };
        dialogs.setOnOpen(noteLink);
        boxes.setOnOpen(noteLink);
        // The box closes while the card holds a device-list poll back.
        const QString late = QString("fault late:%1@devices*1").arg(kLateMs);
        int lateSeq = 0;
        boxes.setOnHoldEnd([&] { QVERIFY(m_card.command(late).startsWith("ok")); });
        boxes.setCloseWhen([&] { return (lateSeq = firstDeviceListAfter(late)) > 0; },
                           2 * pollIntervalMs() + kWaitSlackMs);

        // "保存" just after a poll tick queued its reads
        QVERIFY(waitInEventLoop([&] { return link->periodicTaskCount() >= 3; }, pollIntervalMs() + kWaitSlackMs));
        form->saveButton()->click();
        QVERIFY(waitInEventLoop([&] { return !boxes.windows().isEmpty() && boxes.windows().first().closedMs > 0; },
                                2 * holdMs() + 2 * pollIntervalMs() + 3 * kWaitSlackMs));
        const qint64 closed = wallClockMs();
        QCOMPARE(dialogs.windows().size(), 1);
        QCOMPARE(boxes.texts(), QStringList{dictText("文件写入成功")});
        QVERIFY(QFileInfo(path).size() > 0);
        QVERIFY(lateSeq > 0);
        // the polls after the box, the held-back one answered by then
        const bool goOn = waitInEventLoop(
            [&] { return m_card.requestsWithin(closed, wallClockMs(), isPoll).size() >= 2; },
            kLateMs + 2 * pollIntervalMs() + kWaitSlackMs);

        const HeldWindow dialog = dialogs.windows().first();
        const HeldWindow box = boxes.windows().first();
        const int early = m_card.requestsWithin(dialog.openedMs, dialog.openedMs + kEarlyMs, isPoll).size();
        const int inDialog = m_card.requestsWithin(dialog.openedMs, dialog.closedMs, isPoll).size();
        const int inBox = m_card.requestsWithin(box.openedMs, box.closedMs, isPoll).size();
        QString story;
        const bool oneAtATime = answeredBeforeNextRequest(lateSeq, &story);
        const QString counts =
            QString("polls: %1 in the dialog's first %2 ms, %3 in the dialog (%4 ms), %5 in the box (%6 ms); "
                    "after the box: %7; the link as the windows opened: %8")
                .arg(early).arg(kEarlyMs).arg(inDialog).arg(dialog.closedMs - dialog.openedMs)
                .arg(inBox).arg(box.closedMs - box.openedMs).arg(story, linkAtOpen.join(", "));
        qInfo().noquote() << counts;
        QVERIFY2(early >= kLeastPolls, qPrintable(counts));
        QVERIFY2(inDialog >= kLeastPolls, qPrintable(counts));
        QVERIFY2(inBox >= kLeastPolls, qPrintable(counts));
        QCOMPARE(linkAtOpen, QStringList({"done with the export", "done with the export"}));

        // After the box: the poll on its way is answered before the next
        // one goes, and the polls go on with the failure count at 0.
        QVERIFY2(goOn, qPrintable(counts));
        QVERIFY2(oneAtATime, qPrintable(story));
        QVERIFY(waitInEventLoop([&] { return link->state() == SNMPConn::Idle && link->failureCount() == 0; },
                                pollIntervalMs() + kWaitSlackMs));
        QVERIFY(scheduler(kCard)->isPolling());
        QVERIFY(m_prompts->texts().isEmpty());

        existingFramelessWgt(page)->slotCloselBtn();
    }
};

QTEST_MAIN(TestCardSavePolling)
#include "tst_cardsavepolling.moc"
