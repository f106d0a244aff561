/*
 * Runs one firmware update against the UPS simulator, stops it from the test thread while frames
 * are still going out, and queues a second start at once. The test then checks both runs through
 * the worker's recorded signals and the simulator's own log. The second start has to wait for the
 * stopped run to finish, so the first run's failure messages come before its "end" and the second
 * run's success comes after it.
 */
#include "updaterunsupport.h"

#include <QtTest>

// A stop from the GUI thread while the worker's thread sends, and a start
// that comes while the stopped run still finishes (run under
// ThreadSanitizer too).
class TestYmodemStop : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Made once in initTestCase and kept for every test function, so the simulator and its log
    // outlive each run.
    std::unique_ptr<UpsSimulator> m_sim;

private slots:
    void initTestCase()
    {
        ComPortMap::setFilePath(m_dir.filePath(QStringLiteral("comPorts.ini")));
        m_sim = std::make_unique<UpsSimulator>(m_dir.path());
        QVERIFY(m_sim->start({"--frozen", "--slave", "addr=1,framing=ascii,update=6", "--update-dir",
                              m_dir.filePath(QStringLiteral("store"))}));
        // Sends COM port number 6 to the simulator's link, so the "COM6" given to the runner below
        // opens the simulator.
        QVERIFY(ComPortMap::mapPort(6, m_sim->linkPath()));
    }

    void stopDuringTransfer()
    {
        File image;
        QVERIFY(loadImage(image, m_dir.filePath(QStringLiteral("images/stop.bin")), "REC", 64 * 1024));
        UpdateRunner runner(simulatorTiming());
        runner.start(QStringLiteral("COM6"), 115200, &image, QStringLiteral("APP"));
        // Waits for a first progress signal, so the stop below lands while the transfer is under
        // way.
        QTRY_VERIFY_WITH_TIMEOUT(!runner.lines(QStringLiteral("progress")).isEmpty(), 10000);
        runner.worker()->resetCounters();
        // After resetCounters, called from this thread, the worker reports that it may not run.
        QVERIFY(!runner.worker()->isCanRun());
        // The next start waits until the stopped run has ended.
        emit runner.startWork(QStringLiteral("COM6"), 115200, image.imageSize(), 1024, &image, QStringLiteral("APP"));

        QTRY_VERIFY_WITH_TIMEOUT(runner.events.contains(QStringLiteral("success")), 30000);
        // The first "end" belongs to the stopped run.
        const int end = runner.events.indexOf(QStringLiteral("end"));
        QVERIFY(end > 0);
        QCOMPARE(runner.events.at(end - 1),
                 QStringLiteral("check Update error reg 2157 rx error! reg 2165 rx code: 0x60b7\r\n"));
        const QStringList first = runner.events.mid(0, end);
        QVERIFY(first.contains(QStringLiteral("msg Fail！cause：isCanRun val: 0\r\n")));
        QVERIFY(first.contains(QStringLiteral("msg Ymodem update status(0:failure/1:success): 0\r\n")));
        // The stopped run never reached 100 percent.
        QVERIFY(!first.contains(QStringLiteral("progress 100")));
        QTRY_VERIFY_WITH_TIMEOUT(runner.done(), 30000);
        QCOMPARE(runner.events.last(), QStringLiteral("check Update success！code: 0x60b7\r\n"));
        // 64 KiB sent in 1024-byte packets is 64 packets; the expected count is one more than
        // that.
        QCOMPARE(runner.worker()->sentFrameCount(), 65);

        // The stopped transfer was cancelled on the line, the next one completed.
        QStringList updates;
        for (const auto& line : m_sim->log()) {
            // " EV " is 4 characters, so mid(at + 4) keeps the text from "update" on.
            const int at = line.text.indexOf(QLatin1String(" EV update "));
            if (at >= 0 && (line.text.contains(QLatin1String("can count")) || line.text.contains(QLatin1String("update end"))
                            || line.text.contains(QLatin1String("update eot"))))
                updates << line.text.mid(at + 4);
        }
        // Expected order: the stopped run's CAN count and its end, then the second run's EOT and
        // its acknowledged end.
        QVERIFY2(updates.size() == 4, qPrintable(updates.join(QLatin1String(" | "))));
        QCOMPARE(updates.at(0), QStringLiteral("update can count=5"));
        // rb leaves on the CAN bytes, or the status read takes the line back first.
        QVERIFY2(updates.at(1).startsWith(QLatin1String("update end rb exited"))
                     || updates.at(1) == QLatin1String("update end program left the transfer"),
                 qPrintable(updates.at(1)));
        QCOMPARE(updates.mid(2), (QStringList{"update eot", "update end eot acknowledged"}));
        int confirmations = 0;
        for (const auto& request : m_sim->requests())
            confirmations += request.fields.value(QStringLiteral("reg")) == QLatin1String("2164");
        // Across both runs, only one request names register 2164.
        QCOMPARE(confirmations, 1);
    }
};

QTEST_GUILESS_MAIN(TestYmodemStop)
#include "tst_ymodemstop.moc"
