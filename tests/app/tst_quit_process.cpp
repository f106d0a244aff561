// Quitting the program as a process: with connected devices on the
// simulators (serial edition: two slaves of the UPS simulator on a
// pseudo-terminal; card edition: two card simulators on loopback), the
// process must end soon after the quit, whatever runs at that moment. Runs
// once per edition (UPS_TEST_EDITION=2 is the card edition).
//
// Each case starts a fresh instance several times, quits it in its own way
// and takes the time from the quit (the remote control's "ran" line of the
// command) to the end of the process. Every figure is printed beside the
// target of 2 s; a quit that takes longer than 5 s fails (longer than 2 s
// when the system bus never answers).

#include "cardsimsupport.h"
#include "harnesssupport.h"
#include "pagesupport.h"
#include "upssimulator.h"

#include <QDateTime>
#include <QLocalServer>
#include <QSettings>
#include <QtTest>

namespace {

const char* const kSwitchEdition = "{E25CB10E-993D-4E53-9C8D-FCF2C3469766}";
const char* const kCreateDevice = "{789E63E2-224B-43CB-99E3-4D773E3A8027}";

constexpr int kRuns = 3;
constexpr qint64 kTargetMs = 2000;
constexpr qint64 kLimitMs = 5000;

// How a case quits the program.
enum class Way {
    Plain,          // the tray's "退出"
    Remembering,    // a device created on the creation page, then at once the tray's "退出"
    BackgroundRound,// the tray's "退出" while the devices answer late
    EditionSwitch,  // the edition switch: the old instance's end
};

using Keys = QMap<QString, QString>;

} // namespace
Q_DECLARE_METATYPE(Way)

class TestQuitProcess : public QObject
{
    Q_OBJECT

    int m_edition = 1;
    QTemporaryDir m_simFolder;
    std::unique_ptr<UpsSimulator> m_ups;
    CardSim m_cardP;
    CardSim m_cardQ;
    // A listening socket that never answers: the bus of the card search's
    // DNS-SD check, which then waits for D-Bus's own time-out (25 s), or the
    // system bus of the whole program.
    QLocalServer m_silentBus;
    QStringList m_summary;

    // The remembered devices and their rows once both are connected (the
    // last one polled).
    QString firstDevice() const
    {
        return m_edition == 2 ? QStringLiteral("SNMP(ZNX)_127.0.0.1") : QStringLiteral("KVC11/KPC11(1-3kVA)_02001");
    }
    QString secondDevice() const
    {
        return m_edition == 2 ? QStringLiteral("SNMP(ZNX)_127.0.0.2") : QStringLiteral("KVC11/KPC11(1-3kVA)_02002");
    }

    // Every simulated device answers late (serial 1000 ms, card 1500 ms), or on time.
    bool setLate(bool late)
    {
        if (m_edition == 2) {
            const QString line = late ? QStringLiteral("fault late:1500") : QStringLiteral("fault");
            return m_cardP.command(line).startsWith("ok") && m_cardQ.command(line).startsWith("ok");
        }
        return m_ups->command(late ? QStringLiteral("fault late:1000") : QStringLiteral("fault")).startsWith("ok");
    }

    void prepareFolder(HarnessFolder& folder)
    {
        QVERIFY(folder.prepare());
        folder.setIni("qt_config.ini", "user_Info/languageId", "0");
        folder.setIni("qt_config.ini", "user_Info/SYSTEMTRAYEN", "1");
        folder.setIni("connProtocol.ini", "CONN/PROTOCOL", QString::number(m_edition));
        const QString ini = folder.path() + "/restartSetting.ini";
        if (m_edition == 2) {
            QFile::setPermissions(folder.path() + "/Config/defaults.ini", QFile::ReadOwner | QFile::WriteOwner);
            folder.setIni("Config/defaults.ini", "Card/HttpPort", QString::number(m_cardP.port()));
            for (const QString& ip : {QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2")}) {
                const QString name = "SNMP(ZNX)_" + ip;
                writeIniGroup(ini, name,
                              {{"RESCONNEN", "1"}, {"DEVNAME", name}, {"PROTOCALTYPE", "HTTP"}, {"IPHOST", ip}});
            }
        } else {
            folder.setIni("comPorts.ini", "COMPORTS/2", m_ups->linkPath());
            for (const QString& address : {QStringLiteral("1"), QStringLiteral("2")}) {
                const QString name = "KVC11/KPC11(1-3kVA)_0200" + address;
                writeIniGroup(ini, QString(name).replace('/', '.'),
                              {{"RESCONNEN", "1"}, {"DEVNAME", name}, {"BAUDRATED", "9600"}, {"PROTOCALTYPE", "RTU"},
                               {"SERIALNUM", "COM2"}, {"ADDRESS", address}});
            }
        }
    }

    // Asks for the rows until both devices are connected.
    static bool waitForConnected(HarnessFolder& folder, QProcess* program, const QString& expected)
    {
        const QString wanted = QStringLiteral("rows %1 %2").arg(program->processId()).arg(expected);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 2 * kStartWaitMs) {
            if (!folder.command("rows"))
                return false;
            if (!folder.waitForLine("^" + QRegularExpression::escape(wanted) + "$", 1000).isEmpty())
                return true;
        }
        qWarning().noquote() << "devices not connected; log:" << folder.log().join(" | ");
        return false;
    }

    // The moment the instance ran the command, in ms since 1970 (0 if never).
    static qint64 ranAt(const HarnessFolder& folder, QProcess* program, const QString& command)
    {
        const QString line = folder.waitForLine(
            QStringLiteral("^ran %1 \\d+ %2$").arg(program->processId()).arg(QRegularExpression::escape(command)),
            10000);
        return line.section(' ', 2, 2).toLongLong();
    }

    // Waits (up to 60 s) for the child to end; the moment it ended.
    static qint64 endOf(QProcess* program)
    {
        QElapsedTimer clock;
        clock.start();
        while (program->state() != QProcess::NotRunning && clock.elapsed() < 60000)
            program->waitForFinished(5);
        return QDateTime::currentMSecsSinceEpoch();
    }

    // Groups of "restartSetting.ini" whose endpoint matches the pattern.
    static QStringList groupsAt(HarnessFolder& folder, const QString& endpointPattern)
    {
        const QRegularExpression endpoint("^" + endpointPattern + "$");
        QStringList found;
        IniFileSettings restartIni(folder.path() + "/restartSetting.ini");
        const QSettings& file = restartIni.settings();
        for (const QString& group : file.childGroups()) {
            if (endpoint.match(group.section('_', 1, 1)).hasMatch())
                found << group;
        }
        return found;
    }

private slots:
    void initTestCase()
    {
        m_edition = testEdition();
        if (m_edition == 2) {
            QVERIFY(m_cardP.start(m_simFolder.path(), {}, "127.0.0.1"));
            QDir(m_simFolder.path()).mkpath("q");
            m_cardQ.setPort(m_cardP.port());
            QVERIFY(m_cardQ.start(m_simFolder.path() + "/q", {}, "127.0.0.2"));
            QVERIFY(m_silentBus.listen(m_simFolder.path() + "/silent-bus"));
        } else {
            m_ups.reset(new UpsSimulator(m_simFolder.path()));
            QVERIFY(m_ups->start({"--frozen", "--slave", "addr=1,model=KVC11/KPC11(1-3kVA),code=12", "--slave",
                                  "addr=2,model=KVC11/KPC11(1-3kVA),code=12"}));
        }
    }

    void cleanupTestCase()
    {
        qInfo().noquote() << QStringLiteral("Quit times, edition %1 (target %2 s, limit %3 s):")
                                 .arg(m_edition)
                                 .arg(kTargetMs / 1000)
                                 .arg(kLimitMs / 1000);
        for (const QString& line : qAsConst(m_summary))
            qInfo().noquote() << line;
    }

    void quitTime_data()
    {
        // searching: a card search was started just before the quit, and its
        // DNS-SD check waits on a bus that does not answer (card edition).
        // silentBus: the system bus itself never answers, from the start on
        // (the quit must then also meet the target).
        QTest::addColumn<Way>("way");
        QTest::addColumn<bool>("searching");
        QTest::addColumn<bool>("silentBus");
        QTest::newRow("plain") << Way::Plain << false << false;
        if (testEdition() == 2) {
            QTest::newRow("during a card search") << Way::Plain << true << false;
            QTest::newRow("with a system bus that never answers") << Way::Plain << false << true;
        }
        QTest::newRow("during a remembering save") << Way::Remembering << false << false;
        QTest::newRow("during a background round") << Way::BackgroundRound << false << false;
        QTest::newRow("after an edition switch (old instance)") << Way::EditionSwitch << false << false;
        if (testEdition() == 2)
            QTest::newRow("after an edition switch during a card search (old instance)")
                << Way::EditionSwitch << true << false;
    }

    void quitTime()
    {
        QFETCH(Way, way);
        QFETCH(bool, searching);
        QFETCH(bool, silentBus);
        const QString expected =
            QStringLiteral("2 %1=CONN,0 %2=CONN,1").arg(firstDevice(), secondDevice());
        // Late answers (within the links' waits): at the quit, requests of
        // the polled device and of the background round are in flight.
        if (way == Way::BackgroundRound)
            QVERIFY(setLate(true));

        for (int run = 0; run < kRuns; ++run) {
            HarnessFolder folder;
            prepareFolder(folder);
            if (QTest::currentTestFailed())
                return;
            if (searching)
                folder.setEnvironment("UPS_HARNESS_DNSSD_BUS", "unix:path=" + m_silentBus.fullServerName());
            if (silentBus)
                folder.setEnvironment("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + m_silentBus.fullServerName());
            QProcess* program = folder.startUp(this);
            QVERIFY(program);
            QVERIFY(waitForConnected(folder, program, expected));

            if (searching) {
                QVERIFY(folder.command(QString("trigger ") + kCreateDevice + "\nclick Update"));
                QVERIFY(!folder.waitForLine(QString("^ran %1 \\d+ click Update$").arg(program->processId())).isEmpty());
                QTest::qWait(300); // the check is under way
            }
            QString quitCommand = QStringLiteral("tray-exit");
            switch (way) {
            case Way::Plain:
                break;
            case Way::Remembering:
                QVERIFY(folder.command(QString("trigger ") + kCreateDevice + "\nfill m_createSurveyWgt 0 " +
                                       (m_edition == 2 ? "127.0.0.9" : "9") + "\nok m_createSurveyWgt\ntray-exit"));
                break;
            case Way::BackgroundRound:
                QTest::qWait(1500); // a background round is under way
                break;
            case Way::EditionSwitch:
                quitCommand = QString("trigger ") + kSwitchEdition;
                break;
            }
            if (way != Way::Remembering)
                QVERIFY(folder.command(quitCommand));
            const qint64 quitAt = ranAt(folder, program, quitCommand);
            QVERIFY2(quitAt > 0, qPrintable(folder.log().join('\n')));
            const qint64 took = endOf(program) - quitAt;
            const QString figure = QStringLiteral("  %1, run %2: %3 s (target %4 s)")
                                       .arg(QString::fromLatin1(QTest::currentDataTag()))
                                       .arg(run + 1)
                                       .arg(took / 1000.0, 0, 'f', 3)
                                       .arg(kTargetMs / 1000);
            qInfo().noquote() << figure;
            m_summary << figure;
            QVERIFY2(took <= (silentBus ? kTargetMs : kLimitMs), qPrintable(figure));
            QCOMPARE(program->exitStatus(), QProcess::NormalExit);
            QCOMPARE(program->exitCode(), 0);
            // No box held the quit up (the remote control logs boxes instead
            // of showing them); none was due before it either.
            const QString boxes = QString::fromUtf8(readWholeFile(folder.path() + "/prompts.txt"));
            QVERIFY2(boxes.isEmpty(), qPrintable(boxes));

            if (searching) {
                // The check was still waiting for the bus at the quit.
                QVERIFY(QString::fromUtf8(readWholeFile(folder.path() + "/UsrOperateLog.txt"))
                            .contains("left running at the quit: the DNS-SD check of the card search"));
            }
            if (way == Way::Remembering) {
                // The device created just before the quit is remembered whole
                // (a serial one on the form's first port, whatever its number).
                const QString endpoint =
                    m_edition == 2 ? QStringLiteral("127\\.0\\.0\\.9") : QStringLiteral("\\d\\d009");
                const QStringList groups = groupsAt(folder, endpoint);
                QCOMPARE(groups.size(), 1);
                IniFileSettings restartIni(folder.path() + "/restartSetting.ini");
                QSettings& file = restartIni.settings();
                file.beginGroup(groups.first());
                const QStringList keys =
                    m_edition == 2 ? QStringList{"DEVNAME", "IPHOST", "PORT", "PROTOCALTYPE"}
                                   : QStringList{"ADDRESS", "BAUDRATED", "DEVNAME", "PORT", "PROTOCALTYPE", "SERIALNUM"};
                QVERIFY2(file.childKeys() == keys, qPrintable(file.childKeys().join(',')));
            }
            if (way == Way::EditionSwitch) {
                // The new instance comes up in the other edition; it is asked to end.
                const QString up = folder.waitForLine(QStringLiteral("^up \\d+ %1 ").arg(3 - m_edition), 20000);
                QVERIFY2(!up.isEmpty(), qPrintable(folder.log().join('\n')));
                QVERIFY(folder.command("quit"));
                QVERIFY(!folder.waitForLine(QStringLiteral("^exit %1 0$").arg(up.section(' ', 1, 1)), 15000).isEmpty());
            }
        }
        if (way == Way::BackgroundRound)
            QVERIFY(setLate(false));
    }
};

QTEST_GUILESS_MAIN(TestQuitProcess)
#include "tst_quit_process.moc"
