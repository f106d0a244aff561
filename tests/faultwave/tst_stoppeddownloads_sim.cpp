// The debug-command page of the main window with a device that leaves a
// request unanswered: a "KV31(10-20kVA)" and two "ZND(60-1200kVA)" on the
// UPS simulator's own pseudo-terminal, one ZND RTU-framed, the other
// ASCII-framed, created and connected through the device list and polled as
// the main window polls them (the selected one by its poll timer, the others
// in the background rounds). What the simulator logs is what went on the
// line; boxes go to a PromptRecorder.
// - A download of the RTU ZND gets its first blocks, then one block request
//   goes unanswered; while the link waits for it (a wave block written once
//   more, a debug-data block on its only write) the page's frame is closed.
//   For longer than the re-sends and the give-up would have taken, that
//   block is not written again and no box comes; the page opened again
//   shows the download stopped with the blocks it got, its buttons work,
//   and both devices go on being polled.
// - "清除故障波形": a device that does not answer brings the buttons back
//   with one box "清除故障波形失败"; one that answers, RTU- or ASCII-framed,
//   brings them back without a box, also when its answer is a confirmation
//   shorter than the echo (the simulator's fault "truncated").

#include "app/appcontext.h"
#include "app/mainexe.h"
#include "app/messagebus.h"
#include "app/serialportaccessmanager.h"
#include "decode/downloadflags.h"
#include "faultwave/faultremotecontrolwgt.h"
#include "faultwave/faultwavedebugingwgt.h"
#include "frame/framelesswgt.h"
#include "frame/framelesswgtfactory.h"
#include "link/modbusasciiortuconn.h"

#include "../monitor/devicemgrsupport.h"
#include "configsupport.h"
#include "linkwatchsupport.h"
#include "mainexesupport.h"
#include "testsupport.h"
#include "upssimulator.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QString kKv31 = "KV31(10-20kVA)_07001";
const QString kZnd = "ZND(60-1200kVA)_07002";
const QString kZndAscii = "ZND(60-1200kVA)_07003";
constexpr int kEndMs = 60000; // a whole download, with a wide margin



EXmlParser::DeviceProfile profileOf(const QString& key)
{
    EXmlParser::DeviceProfile profile;
    AppContext::instance().getDeviceProfile(key, profile);
    return profile;
}

} // namespace

class TestStoppedDownloadsSim : public MainWindowFixture
{
    Q_OBJECT
    std::unique_ptr<UpsSimulator> m_ups;

    FaultRemoteControlWgt* page() const { return m_window->overview()->faultWavePage()->commandPage(); }
    bool buttonsBack() const
    {
        return page()->debugButton()->isEnabled() && page()->clearButton()->isEnabled()
            && page()->setButton()->isEnabled() && page()->rectifyButton()->isEnabled();
    }
    // As a click on the device's row, then the page opened from the menu.
    void selectAndOpen(const QString& key)
    {
        manager()->selectDevice(row(key));
        QCOMPARE(AppContext::instance().currentDeviceName(), key);
        m_window->slotShowRemoteControlWgt();
        QCOMPARE(page()->deviceName(), key);
        CFramelessWgt* frame = existingFramelessWgt(PageDebugCommands);
        QVERIFY(frame && frame->isVisible());
    }
    // The title bar's close button of the page's frame, as the user presses it.
    void pressClose()
    {
        CFramelessWgt* frame = existingFramelessWgt(PageDebugCommands);
        QVERIFY(frame);
        auto* close = frame->findChild<QPushButton*>(QStringLiteral("CloseBtn"));
        QVERIFY(close);
        close->click();
        QVERIFY(!frame->isVisible());
    }
    bool setFault(const QString& key, const QString& fault)
    {
        return m_ups->command(QStringLiteral("slave %1 fault %2").arg(slaveOf(key)).arg(fault)).startsWith("ok");
    }
    // Requests of the device from log line `from` on that are not the
    // debug-command page's: its polls.
    int pollsOf(const QString& key, int from) const
    {
        int polls = 0;
        for (const UpsSimulator::LogLine& line : requestsOf(*m_ups, slaveOf(key), -1, from)) {
            const int fc = line.field("fc");
            polls += fc != 6 && fc != 104 && fc != 105 && fc != 108 ? 1 : 0;
        }
        return polls;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(startProgramFiles(m_dir.path()));
        QDir(m_dir.path()).mkpath("ups");
        m_ups = std::make_unique<UpsSimulator>(m_dir.filePath("ups"));
        QVERIFY(m_ups->start({"--frozen", "--slave", "addr=1,model=KV31(10-20kVA)", "--slave",
                              "addr=2,model=ZND(60-1200kVA)", "--slave",
                              "addr=3,model=ZND(60-1200kVA),framing=ascii"}));
        QVERIFY(ComPortMap::mapPort(7, m_ups->linkPath()));
        QVERIFY(startWindow());
        QCOMPARE(createAndConnectSerialDevices(*manager(), {kKv31, kZnd}), 2);
        EXmlParser::DeviceBaseInfo ascii = serialDevice(kZndAscii);
        ascii.protocol = QStringLiteral("ASCII");
        create(ascii);
        connectRow(kZndAscii);
    }
    void init()
    {
        QVERIFY(m_ups->command("fault none").startsWith("ok"));
        // Nothing of a test before left on the line.
        QTRY_VERIFY_WITH_TIMEOUT(noDownloadOnLine(), kEndMs);
        m_prompts->clear();
    }
    void cleanupTestCase()
    {
        endWindow();
        AppContext::instance().serialPortMgr()->closePort("COM7");
    }

    // The ZND leaves block `start` unanswered; the page's frame is closed
    // while the link waits for that block's `writes`-th write.
    void closedWhileABlockIsAwaited_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("fc");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("writes");
        QTest::addColumn<int>("got");
        QTest::addColumn<int>("total");
        QTest::newRow("rectifier wave, block 4 re-sent") << "silent@105#301" << 105 << 301 << 2 << 3 << 48;
        QTest::newRow("debug data, block 2 on the line") << "silent@108#1101" << 108 << 1101 << 1 << 1 << 4;
    }
    void closedWhileABlockIsAwaited()
    {
        QFETCH(QString, fault);
        QFETCH(int, fc);
        QFETCH(int, start);
        QFETCH(int, writes);
        QFETCH(int, got);
        QFETCH(int, total);
        const int znd = slaveOf(kZnd);
        selectAndOpen(kZnd);
        QVERIFY(buttonsBack());
        QVERIFY(setFault(kZnd, fault));
        const int mark = m_ups->log().size();

        std::unique_ptr<LogCapture> log = std::make_unique<LogCapture>();
        (fc == 105 ? page()->rectifyButton() : page()->debugButton())->click();
        QVERIFY(!buttonsBack());
        // A block of a wave is written again once its reply time is over
        // ("into resend proceedings"); a debug-data block is written once.
        const bool awaited = QTest::qWaitFor(
            [&] {
                return requestOnLine(kZnd, fc, start) && (writes == 1 || log->containsPart("into resend proceedings"));
            },
            kEndMs);
        log.reset();
        QVERIFY2(awaited, qPrintable(QStringLiteral("%1 requests of code %2")
                                         .arg(requestsOf(*m_ups, znd, fc, mark).size())
                                         .arg(fc)));
        const int replyMs = serialLink()->replyTimeFor(serialLink()->currentTask());
        const int closeLine = m_ups->log().size();
        pressClose();
        QVERIFY(!downloadFlags().faultTransferActive);

        // For longer than the re-sends left and the give-up would have
        // taken, with a wide margin: the block is not written again, no box.
        const int windowMs = (ModbusASCIIOrRTUConn::kBlockResends + 1) * replyMs + kWaitSlackMs;
        auto blockWrites = [&] { return requestsOf(*m_ups, znd, fc, mark, start).size(); };
        const bool quiet =
            neverWithin([&] { return blockWrites() > writes || !m_prompts->texts().isEmpty(); }, windowMs);
        QVERIFY(setFault(kZnd, "none"));
        QVERIFY2(quiet, qPrintable(QStringLiteral("block written %1 times; boxes: %2")
                                       .arg(blockWrites())
                                       .arg(m_prompts->texts().join('|'))));
        QCOMPARE(blockWrites(), writes);
        QCOMPARE(requestsOf(*m_ups, znd, fc, mark).size(), got + writes);
        QVERIFY(m_prompts->texts().isEmpty());
        // Both devices went on being polled meanwhile.
        for (const QString& key : {kKv31, kZnd}) {
            QVERIFY2(pollsOf(key, closeLine) > 0, qPrintable(key));
            QCOMPARE(state(key), QString("CONN"));
        }

        // Opened again for the ZND: the download shows as stopped, with the
        // blocks it got, and the page works.
        const EXmlParser::DeviceProfile stopped = profileOf(kZnd);
        QCOMPARE(fc == 105 ? stopped.rectifyWave.transferState : stopped.faultDebug.transferState,
                 EXmlParser::FaultTransferStopped);
        selectAndOpen(kZnd);
        QCOMPARE(page()->endingLabel()->text(), QStringLiteral("下载已停止 (%1/%2)").arg(got).arg(total));
        QVERIFY(!page()->endingLabel()->text().contains(QStringLiteral("通信失败")));
        QVERIFY(page()->endingLabel()->isVisibleTo(page()));
        QVERIFY(buttonsBack());
        page()->debugButton()->click();
        QVERIFY(page()->endingLabel()->isHidden());
        QVERIFY(QTest::qWaitFor([this] { return buttonsBack(); }, kEndMs));
        QCOMPARE(profileOf(kZnd).faultDebug.transferState, 1);
        QCOMPARE(page()->progressBar()->value(), 4);
        QVERIFY(page()->endingLabel()->isHidden());
        QVERIFY2(m_prompts->texts().isEmpty(), qPrintable(m_prompts->texts().join('|')));
        pressClose();
    }

    // "清除故障波形" (code 104, 34 to register 352): a device that does not
    // answer gives the buttons back with one box, one that answers without.
    void clearBringsTheButtonsBack_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("framing");
        QTest::addColumn<QStringList>("boxes");
        QTest::newRow("RTU device that does not answer")
            << kZnd << "silent@104" << "RTU" << QStringList{QStringLiteral("清除故障波形失败")};
        QTest::newRow("RTU device that answers") << kZnd << "none" << "RTU" << QStringList();
        QTest::newRow("ASCII device that echoes") << kZndAscii << "none" << "ASCII" << QStringList();
        // One byte short of the echo: too short for the codec, yet the
        // device confirms the command with it.
        QTest::newRow("ASCII device, short confirmation")
            << kZndAscii << "truncated@104" << "ASCII" << QStringList();
    }
    void clearBringsTheButtonsBack()
    {
        QFETCH(QString, key);
        QFETCH(QString, fault);
        QFETCH(QString, framing);
        QFETCH(QStringList, boxes);
        selectAndOpen(key);
        QVERIFY(buttonsBack());
        QVERIFY(setFault(key, fault));
        const int mark = m_ups->log().size();
        page()->clearButton()->click();
        QVERIFY(!buttonsBack());
        // The write and its reply time, behind the polls queued before it.
        const bool back = QTest::qWaitFor([this] { return buttonsBack(); },
                                          2 * ModbusASCIIOrRTUConn::kReplyTimeout + 2 * kWaitSlackMs);
        QVERIFY(setFault(key, "none"));
        QVERIFY2(back, qPrintable(m_prompts->texts().join('|')));
        QCOMPARE(m_prompts->texts(), boxes);

        const QList<UpsSimulator::LogLine> clears = requestsOf(*m_ups, slaveOf(key), 104, mark);
        QCOMPARE(clears.size(), 1);
        QCOMPARE(clears.first().field("reg"), FaultRemoteControlWgt::kClearRegister);
        QCOMPARE(clears.first().field("value"), 34);
        QCOMPARE(clears.first().framing, framing);
        QCOMPARE(state(key), QString("CONN"));
        pressClose();
    }
};

QTEST_MAIN(TestStoppedDownloadsSim)
#include "tst_stoppeddownloads_sim.moc"
