// History and SCode downloads on a line at 1200 baud in Modbus ASCII,
// through the main window: a "ZND(60-1200kVA)" at slave 1 (selected, 20
// history and 8 SCode records), a "KV31(10-20kVA)" at 2 and a
// "ZNX/ZEX(10-600kVA)" at 3 on one line of the UPS simulator, which holds
// every reply back by its wire time at 1200 baud. On such a line a request
// may wait long for its write: behind the line's quiet wait for the owed
// answers of a download given up, behind the setting reads of a device just
// selected, behind a poll let through. That wait is no silence of the
// device, so a download of a device that answers ends complete:
// - SCode after its download failed (the ZND silent to SCode requests until
//   then), started again at once or 2 s after the failure's box;
// - SCode started 1 s after the ZND was selected;
// - history after its download failed on answers 7 s late, started again
//   at once.
// Each ends equal to a clean download, asks for each record once, shows no
// ending text and no box. A device that does not answer still ends
// "通信失败": within four reply times of its first request and a wide
// margin. A write of register 392 on the debug-command page that waits
// longer than its five seconds for its line (behind the quiet wait after a
// failed SCode download) is judged by its own answer: a second press while
// it waits is refused, and each verdict agrees with what the device holds
// (12 then 13, 12 unanswered then 13, 12 then 12).

#include "app/lockmap.h"

#include "downloadpagesupport.h"
#include "linepacesupport.h"
#include "mainexesupport.h"

#include <QtTest>

namespace {

constexpr int kHistory = 20;
constexpr int kScode = 8;
constexpr int kEndMs = 180000; // a whole download at 1200 baud, with a wide margin

} // namespace

class TestSlowLineDownloadsSim : public DownloadLineFixture
{
    Q_OBJECT
    int records(PageDownload kind) const { return kind == PageDownload::History ? kHistory : kScode; }
    // The kind's download run on its open page while the ZND fails it with
    // `fault`; it must end "通信失败" with its box. Gives the seconds from
    // the first write of its first request to its end.
    double failedDownload(PageDownload kind, const QString& fault)
    {
        if (!setFault(znd(), fault))
            return -1;
        const int mark = m_ups->log().size();
        if (!m_pages->open(kind))
            return -1;
        m_pages->startButton(kind)->click();
        if (!waitInEventLoop([&] { return m_pages->idle(kind); }, kEndMs))
            return -1;
        const double end = unixNow();
        const QList<UpsSimulator::LogLine> asked = requestsOf(*m_ups, slaveOf(znd()), funcCodeOf(kind), mark);
        if (!m_pages->endingLabel(kind)->text().startsWith(dictText("通信失败")) || asked.isEmpty()
            || !m_prompts->texts().contains(communicationFailedText(znd(), znd())))
            return -1;
        return end - asked.first().time;
    }

private slots:
    void initTestCase()
    {
        startLine(13, {"--wire-baud", "1200"}, QStringLiteral(",history=%1,scode=%2").arg(kHistory).arg(kScode),
                  "1200", true);
    }
    void init() { startRow(kEndMs); }
    void cleanupTestCase() { endLine(); }

    void scodeAfterItsFailure_data()
    {
        QTest::addColumn<int>("pauseMs");
        QTest::newRow("at once") << 0;
        QTest::newRow("2 s after the box") << 2000;
    }
    void scodeAfterItsFailure()
    {
        QFETCH(int, pauseMs);
        const PageDownload kind = PageDownload::Scode;
        const QStringList reference = cleanDownload(kind, kEndMs);
        QVERIFY(!reference.isEmpty());

        // Four writes of record 1 unanswered: the link gives it up.
        const double failedAfter = failedDownload(kind, "silent@106");
        reportLine(QStringLiteral("a silent device's SCode download ended %1 s after its first request")
                       .arg(failedAfter, 0, 'f', 1));
        QVERIFY(failedAfter > 0);
        const int replyMs = serialLink()->replyTimeFor(currentScodeRequest());
        QVERIFY2(failedAfter * 1000 <= 4 * replyMs + kWaitSlackMs, qPrintable(QString::number(failedAfter)));
        QVERIFY(setFault(znd(), "none"));
        m_prompts->clear();

        QTest::qWait(pauseMs);
        startAgainAndCheck(kind, reference, records(kind), kEndMs);
    }

    void scodeRightAfterSelection()
    {
        const PageDownload kind = PageDownload::Scode;
        const QStringList reference = cleanDownload(kind, kEndMs);
        QVERIFY(!reference.isEmpty());

        manager()->selectDevice(row(kv31()));
        QTest::qWait(3000);
        manager()->selectDevice(row(znd()));
        QCOMPARE(AppContext::instance().currentDeviceName(), znd());
        QTest::qWait(1000);
        const int restart = m_ups->log().size();
        QVERIFY(m_pages->open(kind));
        const double pressed = unixNow();
        m_pages->startButton(kind)->click();
        QVERIFY(!m_pages->idle(kind));
        checkRestarted(kind, reference, restart, records(kind), kEndMs);
        reportLine(QStringLiteral("the first record request reached the line %1 s after the press")
                       .arg(requestsOf(*m_ups, slaveOf(znd()), funcCodeOf(kind), restart).first().time - pressed, 0,
                            'f', 1));
        m_pages->frameButton(kind)->click();
    }

    void historyAfterLateAnswers()
    {
        const PageDownload kind = PageDownload::History;
        const QStringList reference = cleanDownload(kind, kEndMs);
        QVERIFY(!reference.isEmpty());

        QVERIFY(failedDownload(kind, "late:7000@102") > 0);
        QCOMPARE(startsOf(znd(), kind, 0).mid(startsOf(znd(), kind, 0).size() - 4), (QList<int>{1, 1, 1, 1}));
        QVERIFY(setFault(znd(), "none"));
        m_prompts->clear();

        startAgainAndCheck(kind, reference, records(kind), kEndMs);
    }

    // A register write pressed while the line keeps quiet after a failed
    // download waits for its line, then is judged by its own echo; a second
    // press while it waits is refused ("设置" disabled, "等待设备应答"
    // shown), so every verdict agrees with what the device holds.
    void registerWriteWaitingForItsLine_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::addColumn<QString>("fault"); // of the ZND's writes
        QTest::addColumn<QString>("firstVerdict");
        QTest::newRow("12 then 13") << 12 << 13 << "none" << "设置成功";
        QTest::newRow("12 unanswered then 13") << 12 << 13 << "silent@6*1" << "设置失败";
        QTest::newRow("12 then 12") << 12 << 12 << "none" << "设置成功";
    }
    void registerWriteWaitingForItsLine()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        QFETCH(QString, fault);
        QFETCH(QString, firstVerdict);
        QVERIFY(failedDownload(PageDownload::Scode, "silent@106") > 0);
        QVERIFY(setFault(znd(), fault));
        m_pages->frameButton(PageDownload::Scode)->click();
        m_prompts->clear();
        QVERIFY(!noDownloadOnLine()); // the line keeps quiet for the owed answers

        QVERIFY(m_pages->open(PageDownload::Wave));
        FaultRemoteControlWgt* page = m_pages->commandPage();
        QVERIFY(setUpsLockState(znd(), "1"));
        const int mark = m_ups->log().size();
        const QList<quint16> before = m_ups->registers(slaveOf(znd()), 392, 1);
        page->registerValueEdit()->setText(QString::number(first));
        const double pressed = unixNow();
        page->setButton()->click();
        QTest::qWait(3000);
        QVERIFY(m_prompts->texts().isEmpty());
        QVERIFY(!page->setButton()->isEnabled());
        QVERIFY(page->writeWaitLabel()->isVisibleTo(page));
        QCOMPARE(page->writeWaitLabel()->text(), dictText("等待设备应答"));
        page->registerValueEdit()->setText(QString::number(second));
        page->setButton()->click(); // refused while the first waits
        page->slotRegSetting();

        QVERIFY(waitInEventLoop([&] { return !m_prompts->texts().isEmpty(); }, kEndMs));
        QCOMPARE(m_prompts->texts(), QStringList{dictText(qPrintable(firstVerdict))});
        QList<UpsSimulator::LogLine> writes = requestsOf(*m_ups, slaveOf(znd()), 6, mark);
        QCOMPARE(writes.size(), 1);
        QCOMPARE(writes.first().field("reg"), 392);
        QCOMPARE(writes.first().field("value"), first);
        const double waited = writes.first().time - pressed;
        reportLine(QStringLiteral("the write reached the line %1 s after the press").arg(waited, 0, 'f', 1));
        QVERIFY2(waited * 1000 > FaultRemoteControlWgt::kEchoTimeoutMs, qPrintable(QString::number(waited)));
        const QList<quint16> held = m_ups->registers(slaveOf(znd()), 392, 1);
        QCOMPARE(held, firstVerdict == QStringLiteral("设置成功") ? QList<quint16>{quint16(first)} : before);
        QVERIFY(page->setButton()->isEnabled());
        QVERIFY(!page->writeWaitLabel()->isVisibleTo(page));

        // Pressed again: judged by its own echo.
        m_prompts->clear();
        page->setButton()->click();
        QVERIFY(waitInEventLoop([&] { return !m_prompts->texts().isEmpty(); }, kEndMs));
        QCOMPARE(m_prompts->texts(), QStringList{dictText("设置成功")});
        writes = requestsOf(*m_ups, slaveOf(znd()), 6, mark);
        QCOMPARE(writes.size(), 2);
        QCOMPARE(writes.last().field("value"), second);
        QCOMPARE(m_ups->registers(slaveOf(znd()), 392, 1), QList<quint16>{quint16(second)});
        m_pages->frameButton(PageDownload::Wave)->click();
    }

private:
    // A request for an SCode record of the ZND, as the link writes it.
    ModbusProtocal::ModbTaskStruct currentScodeRequest() const
    {
        ModbusProtocal::ModbTaskStruct request;
        request.funcCode = 106;
        request.regCount = 36;
        request.protocolId = ModbusProtocal::ProtocolAscii;
        request.baudRate = 1200;
        return request;
    }
};

QTEST_MAIN(TestSlowLineDownloadsSim)
#include "tst_slowlinedownloads_sim.moc"
