// Selecting one device after another in the device list, through the main
// window, on a line shared by three devices: the UPS simulator's slaves
// answer 250 ms after a request, and its line is half-duplex (a request
// that meets a reply on its way garbles both). Each selection comes while a
// request of the device selected before is on the line; that request is
// dropped with the device's polls, but the next request waits for its reply.
// What the simulator logs is what went on the line: no request while a
// reply was due, no collision, and the newly selected device's first
// request answered; the program took no reply as unreadable.

#include "app/appcontext.h"
#include "app/mainexe.h"
#include "app/serialportaccessmanager.h"
#include "link/modbusasciiortuconn.h"

#include "configsupport.h"
#include "devicemgrsupport.h"
#include "mainexesupport.h"
#include "testsupport.h"
#include "upssimulator.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QStringList kKeys = {"KV11(1-3kVA)_07001", "KV31(10-20kVA)_07002", "KV11(1-3kVA)_07003"};
constexpr int kSelections = 8;
constexpr int kReplyDelayMs = 250;
constexpr int kSelectionGapMs = 1400; // at least, from one selection to the next



} // namespace

class TestSelectionPollsSim : public DeviceMgrFixture
{
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<UpsSimulator> m_ups;
    std::unique_ptr<PromptRecorder> m_prompts;
    std::unique_ptr<CMainExe> m_window;

    SurveilanceInfoMgr* manager() const override
    {
        return m_window ? m_window->overview()->surveilanceInfoMgr() : nullptr;
    }
    // As a click on the device's row.
    void select(const QString& key)
    {
        manager()->selectDevice(row(key));
        QCOMPARE(AppContext::instance().currentDeviceName(), key);
    }
    // A poll of the device is on the line.
    static bool pollInFlight(const QString& key)
    {
        const ModbusASCIIOrRTUConn* link = serialLink();
        return link->linkState() == ModbusASCIIOrRTUConn::Waiting && link->currentTask().deviceName == key
            && !ModbusASCIIOrRTUConn::isDownloadRequest(link->currentTask().funcCode);
    }
    // The first device after the selected one, in list order, whose
    // requests wait on the link; empty when none does.
    static QString queuedOther(const QString& selected)
    {
        for (int i = 1; i < kKeys.size(); ++i) {
            const QString& key = kKeys.at((kKeys.indexOf(selected) + i) % kKeys.size());
            if (serialLink()->queuedTaskCount(key) > 0)
                return key;
        }
        return QString();
    }
    // What followed the device's first request after log line `mark` on
    // the line: its reply ("TX ..."), a collision, another request, or ""
    // while nothing did.
    QString answerToFirstRequest(int mark, const QString& key) const
    {
        const QList<UpsSimulator::LogLine> lines = m_ups->log();
        int request = -1;
        for (int i = mark; i < lines.size(); ++i) {
            const UpsSimulator::LogLine& line = lines.at(i);
            if (request < 0) {
                if (line.direction == "RX" && line.field("slave") == slaveOf(key))
                    request = i;
                continue;
            }
            if (line.direction != "EV" || line.text.contains("collision"))
                return line.text;
        }
        return QString();
    }
    // The frame of a reply of the device's slave that came through whole.
    static bool isReplyOf(const QString& text, const QString& key)
    {
        const QStringList parts = text.split(' ', Qt::SkipEmptyParts);
        const QString address = QStringLiteral("%1").arg(slaveOf(key), 2, 16, QLatin1Char('0')).toUpper();
        return parts.size() >= 4 && parts.at(1) == "TX" && parts.at(3).startsWith(address)
            && !text.contains("collision");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(startProgramFiles(m_dir.path()));
        QDir(m_dir.path()).mkpath("ups");
        m_ups = std::make_unique<UpsSimulator>(m_dir.filePath("ups"));
        QVERIFY(m_ups->start({"--frozen", "--half-duplex", "--reply-delay-ms", QString::number(kReplyDelayMs),
                              "--slave", "addr=1,model=KV11(1-3kVA)", "--slave", "addr=2,model=KV31(10-20kVA)",
                              "--slave", "addr=3,model=KV11(1-3kVA)"}));
        QVERIFY(ComPortMap::mapPort(7, m_ups->linkPath()));
        QVERIFY(AppContext::instance().init());
        m_prompts = std::make_unique<PromptRecorder>();
        m_window = std::make_unique<CMainExe>();
        m_window->init();
        QCOMPARE(createAndConnectSerialDevices(*manager(), kKeys), kKeys.size());
    }
    void cleanupTestCase()
    {
        m_window.reset();
        m_prompts.reset();
        AppContext::instance().serialPortMgr()->closePort("COM7");
    }

    void selectionWaitsForTheDroppedReply()
    {
        select(kKeys.last());
        select(kKeys.first());
        QVERIFY(polled(kKeys.first()));
        LogCapture log;
        QList<int> marks;        // the simulator's log size at each selection
        QStringList selections;  // the device each selected
        QString selected = kKeys.first();
        QElapsedTimer sinceSelection;
        sinceSelection.start();
        for (int n = 0; n < kSelections; ++n) {
            // The selected device has polled for a while, its poll waits for
            // its reply, and another device's request waits behind it: that
            // device is selected, in the same turn of the event loop, before
            // the reply can come.
            QString next;
            const bool due = actInEventLoopWhen(
                [&] {
                    if (sinceSelection.elapsed() < kSelectionGapMs || !pollInFlight(selected))
                        return false;
                    next = queuedOther(selected);
                    return !next.isEmpty();
                },
                [&] {
                    marks << m_ups->log().size();
                    selections << next;
                    select(next);
                },
                kSelectionGapMs + 2 * kWaitSlackMs);
            QVERIFY2(due, qPrintable("no poll of " + selected + " on the line with another device's request waiting"));
            if (QTest::currentTestFailed())
                return;
            sinceSelection.start();
            QVERIFY(polled(next));
            QVERIFY(!polled(selected));
            selected = next;
        }
        // Until the last selected device's first request has had its answer.
        waitInEventLoop([&] { return !answerToFirstRequest(marks.last(), selected).isEmpty(); },
                        ModbusASCIIOrRTUConn::kReplyTimeout + kWaitSlackMs);

        // On the line: one request at a time (an unanswered one frees the
        // line after the reply time only), no collision.
        const QStringList early = m_ups->requestsOverReply(marks.first(), 1.0);
        QVERIFY2(early.isEmpty(), qPrintable("requests while a reply was due:\n" + early.join('\n')));
        for (const auto& line : m_ups->log().mid(marks.first()))
            QVERIFY2(!line.text.contains("collision"), qPrintable(line.text));

        // The newly selected device's first request was answered.
        for (int n = 0; n < kSelections; ++n) {
            const QString& key = selections.at(n);
            const QString answer = answerToFirstRequest(marks.at(n), key);
            QVERIFY2(isReplyOf(answer, key), qPrintable(QStringLiteral("selection %1 (%2): %3").arg(n + 1).arg(key, answer)));
        }

        // The program read every reply it took.
        QStringList unreadable;
        for (const QString& message : LogCapture::messages()) {
            if (message.contains("unreadable reply") || message.contains("taken as no answer"))
                unreadable << message;
        }
        QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join('\n')));
        for (const QString& key : kKeys) {
            QVERIFY2(serialLink()->failureCount(key) <= 0, qPrintable(key));
            QCOMPARE(state(key), QString("CONN"));
        }
        QVERIFY2(m_prompts->texts().isEmpty(), qPrintable(m_prompts->texts().join('|')));

        // Each selection dropped the request of the device selected before.
        int dropped = 0;
        for (const QString& message : LogCapture::messages())
            dropped += message.contains("dropped; the line stays quiet") ? 1 : 0;
        QCOMPARE(dropped, kSelections);
    }
};

QTEST_MAIN(TestSelectionPollsSim)
#include "tst_selectionpolls_sim.moc"
