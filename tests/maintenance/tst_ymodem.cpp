/*
 * Runs whole firmware updates through UpdateRunner against a UPS simulator whose serial link is
 * mapped to COM5, and checks each run from the outside. Each test sets the simulator's update
 * behaviour with "slave 1 update" options or a fault command, loads an image into m_image and
 * starts a run. It then compares three things: the runner's event list, the Modbus requests the
 * simulator logged since m_logStart, and the copy rb stored. initTestCase must map the port before
 * the runner exists. init resets faults, options and the store, then marks the log start so each
 * test sees only its own traffic.
 */
#include "app/serialportaccessmanager.h"
#include "app/textdictionary.h"
#include "updaterunsupport.h"

#include <QListWidgetItem>
#include <QSerialPort>
#include <QtTest>

// Whole update runs of the worker against the UPS simulator's update mode
// on "COM5": the Modbus steps at their baud rates, the transfer to rb
// behind the simulator, the status stage and the outcome signals.
class TestYmodem : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Owned here, and stopped only after the runner is gone.
    std::unique_ptr<UpsSimulator> m_sim;
    std::unique_ptr<UpdateRunner> m_runner;
    // Image holder passed by pointer to every run; each test reloads it before starting.
    File m_image;
    // Index into the simulator log where the current test's lines begin; set last in init.
    int m_logStart = 0;

    const QString kPort = QStringLiteral("COM5");

    QString storePath() const { return m_dir.filePath(QStringLiteral("store")); }
    QString imagePath(const QString& name) const { return m_dir.filePath(QStringLiteral("images/") + name); }

    // Only requests logged since m_logStart, so earlier tests' traffic never counts.
    QList<UpsSimulator::LogLine> requests() const { return m_sim->requests(m_logStart); }
    // "fc/reg/value@baud" for each request since the test began.
    QStringList requestSummary() const
    {
        QStringList summary;
        for (const auto& line : requests()) {
            const int fc = line.field(QStringLiteral("fc"));
            // Reads (fc 3) log their register as "start", writes as "reg"; only fc 104 appends
            // "=value". For example, a write of 96 to 2165 at 115200 baud becomes
            // "104/2165=96@115200", and a read of 2157 becomes "3/2157@115200".
            const QString reg = fc == 3 ? line.fields.value(QStringLiteral("start")) : line.fields.value(QStringLiteral("reg"));
            summary << QStringLiteral("%1/%2%3@%4")
                           .arg(fc)
                           .arg(reg, fc == 104 ? QLatin1Char('=') + line.fields.value(QStringLiteral("value")) : QString(),
                                line.fields.value(QStringLiteral("baud")));
        }
        return summary;
    }
    QStringList simEvents(const QString& prefix) const
    {
        QStringList found;
        const auto lines = m_sim->log();
        for (int i = m_logStart; i < lines.size(); ++i) {
            // Simulator events are log lines carrying the " EV " marker; the text after its four
            // characters is matched against the prefix.
            const int at = lines.at(i).text.indexOf(QLatin1String(" EV "));
            if (at >= 0 && lines.at(i).text.mid(at + 4).startsWith(prefix))
                found << lines.at(i).text.mid(at + 4);
        }
        return found;
    }
    bool run(int baud, const QString& softType, int timeoutMs = 20000)
    {
        // start only launches the run; qWaitFor spins the event loop until done() or the timeout,
        // returning false if the run never finished.
        m_runner->start(kPort, baud, &m_image, softType);
        return QTest::qWaitFor([this] { return m_runner->done(); }, timeoutMs);
    }
    void setUpdate(const QString& options)
    {
        // QVERIFY inside a void helper returns from the helper only, but the failure is still
        // recorded for the calling test.
        QVERIFY(m_sim->command(QStringLiteral("slave 1 update ") + options).startsWith(QLatin1String("ok")));
    }
    // The port is free again: another opener gets it.
    bool portFree() const
    {
        QSerialPort port;
        port.setPortName(ComPortMap::devicePath(kPort));
        // The open succeeds only if neither the runner nor anything else still holds the device;
        // the port is closed at once so it does not block the next opener.
        const bool opened = port.open(QIODevice::ReadWrite);
        port.close();
        return opened;
    }

private slots:
    void initTestCase()
    {
        // The map file must live in the temporary dir and be set before mapPort writes to it.
        ComPortMap::setFilePath(m_dir.filePath(QStringLiteral("comPorts.ini")));
        m_sim = std::make_unique<UpsSimulator>(m_dir.path());
        QVERIFY(m_sim->start({"--frozen", "--slave", "addr=1,framing=ascii,update=6", "--update-dir", storePath()}));
        // COM5 resolves through ComPortMap to the simulator's link, so the runner opens it by COM
        // name like a real device.
        QVERIFY(ComPortMap::mapPort(5, m_sim->linkPath()));
        // Created after the mapping, with the simulator's timing.
        m_runner = std::make_unique<UpdateRunner>(simulatorTiming());
    }
    void cleanupTestCase()
    {
        // The runner goes first so no run is still talking to the simulator when it stops.
        m_runner.reset();
        m_sim->stop();
    }
    void init()
    {
        QCOMPARE(m_sim->command(QStringLiteral("fault none")), QStringLiteral("ok"));
        // Restores the default options every test starts from: status 6, no muted register and no
        // kill.
        setUpdate(QStringLiteral("status=6 rec=0 inv=0 mute=none kill=none"));
        // An empty store makes the byte comparison see only this run's copy.
        QDir(storePath()).removeRecursively();
        // Taken after the setup commands, so their own log lines are not counted as requests or
        // events.
        m_logStart = m_sim->log().size();
    }

    // The update code goes to register 357 at 9600 baud, exactly as built;
    // without a reply the run ends there.
    void updateCodes_data()
    {
        QTest::addColumn<QString>("software");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QString>("startLine");
        QTest::addColumn<QString>("frame");
        // The frame is Modbus ASCII with an LRC: bytes 01 68 01 65 00 01 02 00 10 sum to 0xE2, and
        // 0x100 − 0xE2 = 0x1E is the closing pair.
        QTest::newRow("APP REC") << "APP" << QByteArray("REC") << "Start update app file ！update code: 16"
                                 << ":0168016500010200101E";
        QTest::newRow("APP INV") << "APP" << QByteArray("INV") << "Start update app file ！update code: 32"
                                 << ":0168016500010200200E";
        QTest::newRow("SBL REC") << "SBL" << QByteArray("REC") << "Start update sbl file ！update code: 17"
                                 << ":0168016500010200111D";
        QTest::newRow("SBL INV") << "SBL" << QByteArray("INV") << "Start update sbl file ！update code: 34"
                                 << ":0168016500010200220C";
    }
    void updateCodes()
    {
        QFETCH(QString, software);
        QFETCH(QByteArray, type);
        QFETCH(QString, startLine);
        QFETCH(QString, frame);
        // With register 357 muted, the update command gets no answer, so the run must stop after
        // its first request.
        setUpdate(QStringLiteral("mute=357"));
        QVERIFY(loadImage(m_image, imagePath(QStringLiteral("code.bin")), type, 500));
        QVERIFY(run(115200, software));
        QCOMPARE(m_runner->events, (QStringList{"msg " + startLine + "\r\n", "msg Modbus communication unresponsive！1\r\n",
                                                "end"}));
        const auto sent = requests();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().frame, frame);
        // The update command goes at 9600 even though the run was started at 115200.
        QCOMPARE(sent.first().field(QStringLiteral("baud")), 9600);
        QVERIFY(portFree());
    }

    // A refused pair of software type and image: the port is opened and
    // closed, nothing is sent.
    void refusedImage_data()
    {
        QTest::addColumn<QString>("software");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QString>("line");
        // Mirrors the zero update codes in the frame tests: an unknown image type or software name
        // gets no code.
        QTest::newRow("APP XYZ") << "APP" << QByteArray("XYZ") << "App file type error！ error code: 0";
        QTest::newRow("SBL XYZ") << "SBL" << QByteArray("XYZ") << "Sbl file type error！error code: 0";
        QTest::newRow("other software") << "BOOT" << QByteArray("REC") << "Update file type error！error code: 0";
    }
    void refusedImage()
    {
        QFETCH(QString, software);
        QFETCH(QByteArray, type);
        QFETCH(QString, line);
        QVERIFY(loadImage(m_image, imagePath(QStringLiteral("bad.bin")), type, 300));
        QVERIFY(run(115200, software));
        QCOMPARE(m_runner->events, (QStringList{"msg " + line + "\r\n", "end"}));
        // Gives any late request time to reach the simulator log before the count is checked.
        QTest::qWait(200);
        QCOMPARE(requests().size(), 0);
        QVERIFY(portFree());
    }

    // Status 6 after a good transfer: the confirmation write, the closing
    // write, success and then the outcome line with the closing write's
    // value.
    void wholeRunSucceeds()
    {
        const QString name = QStringLiteral("kvd_rec.bin");
        // 2 × 1024 + 700 = 2748 bytes gives three 1024-byte blocks, since the 700-byte remainder
        // is not under 128. Hence progress reaches 33, 66 and 100.
        QVERIFY(loadImage(m_image, imagePath(name), "REC", 2 * 1024 + 700));
        QVERIFY(run(115200, QStringLiteral("APP")));
        const QStringList& events = m_runner->events;
        // 0x60b7 is the last byte pair of the echo to the write of 96 to 2165: the value byte 0x60
        // followed by the echo's LRC 0xB7.
        QCOMPARE(events.mid(events.size() - 2), (QStringList{"success", "check Update success！code: 0x60b7\r\n"}));
        QVERIFY(!events.contains("end"));
        QCOMPARE(m_runner->lines("progress"), (QStringList{"33", "66", "100"}));
        QVERIFY(events.contains("msg Ymodem update status(0:failure/1:success): 1\r\n"));
        // The update code goes at 9600, then the status read of 2157 and both closing writes go at
        // the run's own baud rate.
        QCOMPARE(requestSummary(), (QStringList{"104/357=16@9600", "3/2157@115200", "104/2164=80@115200",
                                                "104/2165=96@115200"}));
        QCOMPARE(readWholeFile(storePath() + QLatin1Char('/') + name), readWholeFile(imagePath(name)));
        QVERIFY(simEvents(QStringLiteral("update complete")).size() == 1);
        // Four frames, matching the four Modbus requests in the summary above.
        QCOMPARE(m_runner->worker()->sentFrameCount(), 4);
        QVERIFY(portFree());
    }

    // The outcome by the status register; the closing write's value, when
    // it comes, replaces the result code.
    void failedStatus_data()
    {
        QTest::addColumn<QString>("options");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QStringList>("statusRequests");
        QTest::newRow("16, 2162 reads 0, 2165 unanswered")
            << "status=16 rec=0 mute=2165" << "Rec update error! reg 2162 rx code: 0x2"
            << QStringList{"3/2157@19200", "3/2162@19200", "104/2165=96@19200"};
        // Here 2165 answers, so its echo value 0x60b7 replaces the status-register code of the
        // muted row above.
        QTest::newRow("16, 2165 answered") << "status=16 rec=0" << "Rec update error! reg 2162 rx code: 0x60b7"
                                           << QStringList{"3/2157@19200", "3/2162@19200", "104/2165=96@19200"};
        QTest::newRow("32, 2163 reads 5, 2165 unanswered")
            << "status=32 inv=5 mute=2165" << "Inv update error! reg 2163 rx code: 0x5"
            << QStringList{"3/2157@19200", "3/2163@19200", "104/2165=96@19200"};
        // A status that is neither 16 nor 32 skips the per-type register read; with 2165 also
        // muted, the code stays 0x0.
        QTest::newRow("another status") << "status=9 mute=2165" << "Update error reg 2157 rx error! reg 2165 rx code: 0x0"
                                        << QStringList{"3/2157@19200", "104/2165=96@19200"};
        // No status read: not even the update command's echo counts as one.
        QTest::newRow("2157 unanswered") << "status=6 mute=2157/2165"
                                         << "Update error reg 2157 rx error! reg 2165 rx code: 0x0"
                                         << QStringList{"3/2157@19200", "104/2165=96@19200"};
    }
    void failedStatus()
    {
        QFETCH(QString, options);
        QFETCH(QString, outcome);
        QFETCH(QStringList, statusRequests);
        setUpdate(options);
        QVERIFY(loadImage(m_image, imagePath(QStringLiteral("status.bin")), "REC", 100));
        // Every request after the update code uses the run's 19200 baud.
        QVERIFY(run(19200, QStringLiteral("APP")));
        const QStringList& events = m_runner->events;
        QCOMPARE(events.mid(events.size() - 2), (QStringList{"check " + outcome + "\r\n", "end"}));
        QVERIFY(!events.contains("success"));
        QVERIFY(events.contains("msg Ymodem update status(0:failure/1:success): 1\r\n"));
        QCOMPARE(requestSummary(), QStringList{"104/357=16@9600"} + statusRequests);
    }

    // rb gone during the transfer while 2157 reads 6: a failure, no
    // confirmation write, the closing write still made.
    void receiverKilledDuringTransfer()
    {
        setUpdate(QStringLiteral("kill=2"));
        // 4 × 1024 bytes gives four full blocks; the simulator's kill option ends rb partway
        // through, so the sender's block ACK wait fails.
        QVERIFY(loadImage(m_image, imagePath(QStringLiteral("killed.bin")), "REC", 4 * 1024));
        QVERIFY(run(115200, QStringLiteral("APP")));
        const QStringList& events = m_runner->events;
        QCOMPARE(events.mid(events.size() - 2),
                 (QStringList{"check Update error reg 2157 rx error! reg 2165 rx code: 0x60b7\r\n", "end"}));
        QVERIFY(events.contains("msg Fail！cause：failure to receive device reply ACK command！ 2\r\n"));
        QVERIFY(events.contains("msg Ymodem update status(0:failure/1:success): 0\r\n"));
        // Unlike wholeRunSucceeds, there is no write to 2164 here, yet 2165 is still written.
        QCOMPARE(requestSummary(), (QStringList{"104/357=16@9600", "3/2157@115200", "104/2165=96@115200"}));
        QCOMPARE(simEvents(QStringLiteral("update end rb killed")).size(), 1);
    }

    // No reply to the update command: the run ends at once and nothing
    // more goes on the line.
    void silentUpdateCommand()
    {
        QCOMPARE(m_sim->command(QStringLiteral("fault silent@104*1")), QStringLiteral("ok"));
        QVERIFY(loadImage(m_image, imagePath(QStringLiteral("silent.bin")), "REC", 100));
        QVERIFY(run(115200, QStringLiteral("APP")));
        // mid(1) skips the start line, which is already checked in updateCodes.
        QCOMPARE(m_runner->events.mid(1), (QStringList{"msg Modbus communication unresponsive！1\r\n", "end"}));
        QVERIFY(portFree());
        // Half a second for anything late to appear on the line.
        QTest::qWait(500);
        QCOMPARE(requestSummary(), QStringList{"104/357=16@9600"});
        QCOMPARE(simEvents(QStringLiteral("update transfer")).size(), 0);
        // The fault command is still the last simulator log line, so nothing arrived after it.
        QVERIFY(m_sim->log().last().text.contains(QLatin1String("fault silent")));
    }

    // The port of a connected device is held by the serial link.
    void portHeldBySerialLink()
    {
        // The test records prompts and expects none: the refused port is reported only through the
        // runner's events.
        TextDictionary.insert(QStringLiteral("串口连接失败"), QStringLiteral("serial connection failed"));
        PromptRecorder prompts;
        SerialPortAccessManager registry;
        EXmlParser::DeviceBaseInfo info;
        info.Name = QStringLiteral("KVD(10-40kVA)_COM5_1");
        info.protocol = QStringLiteral("ASCII");
        info.comPort = kPort;
        registry.addDevice(info);
        QListWidgetItem item;
        // Roles 200 to 203 carry the device name, baud rate, protocol and port, which openPort
        // reads from the item.
        item.setData(200, info.Name);
        item.setData(201, QStringLiteral("9600"));
        item.setData(202, QStringLiteral("ASCII"));
        item.setData(203, kPort);
        QVERIFY(registry.openPort(&item));

        QVERIFY(loadImage(m_image, imagePath(QStringLiteral("held.bin")), "REC", 100));
        QVERIFY(run(115200, QStringLiteral("APP")));
        QCOMPARE(m_runner->events, (QStringList{"msg The serial port cannot be opened！1\r\n", "end"}));
        // Released afterwards so later tests and portFree can open COM5.
        registry.closePort(kPort);
        QTest::qWait(200);
        QCOMPARE(requests().size(), 0);
        QVERIFY(prompts.texts().isEmpty());
    }

    // A port that cannot be found under its COM name.
    void unmappedPort()
    {
        QVERIFY(loadImage(m_image, imagePath(QStringLiteral("unmapped.bin")), "REC", 100));
        // COM99 has no entry in the port map, so the open fails before anything is sent.
        m_runner->start(QStringLiteral("COM99"), 115200, &m_image, QStringLiteral("APP"));
        QTRY_VERIFY_WITH_TIMEOUT(m_runner->done(), 5000);
        QCOMPARE(m_runner->events, (QStringList{"msg The serial port cannot be opened！1\r\n", "end"}));
    }

    // A line that hangs up during the status stage: the run ends with the
    // port error and no outcome.
    void hangUpEndsTheRun()
    {
        // The hang-up comes with the first function-3 request, the status read of 2157.
        QCOMPARE(m_sim->command(QStringLiteral("fault hangup@3*1")), QStringLiteral("ok"));
        QVERIFY(loadImage(m_image, imagePath(QStringLiteral("hangup.bin")), "REC", 100));
        QVERIFY(run(115200, QStringLiteral("APP")));
        const QString last = m_runner->events.last();
        // In QSerialPort::SerialPortError, 8 is ReadError and 9 is ResourceError; either one may
        // end a hung-up line.
        QVERIFY2(last == "porterror 8" || last == "porterror 9", qPrintable(last));
        QCOMPARE(m_runner->lines("check"), QStringList());
        QVERIFY(!m_runner->events.contains("end") && !m_runner->events.contains("success"));
        // Restores the simulator's link so the port can be opened again and the next test can run.
        QVERIFY(m_sim->command(QStringLiteral("reopen")).startsWith(QLatin1String("ok")));
        QVERIFY(portFree());
        QCOMPARE(requestSummary(), (QStringList{"104/357=16@9600", "3/2157@115200"}));
    }

    // A run after a hang-up starts afresh on the same worker.
    void nextRunAfterHangUp()
    {
        // Qt Test runs slots in declaration order, so this test follows the hang-up on the same
        // runner. 1500 bytes gives two 1024-byte blocks, and SBL with INV gives update code 34.
        QVERIFY(loadImage(m_image, imagePath(QStringLiteral("again.bin")), "INV", 1500));
        QVERIFY(run(57600, QStringLiteral("SBL")));
        QCOMPARE(m_runner->events.mid(m_runner->events.size() - 2),
                 (QStringList{"success", "check Update success！code: 0x60b7\r\n"}));
        QCOMPARE(requestSummary(), (QStringList{"104/357=34@9600", "3/2157@57600", "104/2164=80@57600",
                                                "104/2165=96@57600"}));
        QCOMPARE(readWholeFile(storePath() + "/again.bin"), readWholeFile(imagePath("again.bin")));
    }
};

// No GUI application is needed.
QTEST_GUILESS_MAIN(TestYmodem)
#include "tst_ymodem.moc"
