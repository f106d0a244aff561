// The program as a process: the ways out of it and the edition switch,
// which must bring a new instance up every time it is stored, and none
// when it cannot be.

#include "harnesssupport.h"
#include "mountsupport.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const char* const kSwitchEdition = "{E25CB10E-993D-4E53-9C8D-FCF2C3469766}";
const char* const kMenuExit = "{23883797-5665-4118-A93B-FAADA175F7F9}";

QString pidOf(const QString& upLine)
{
    return upLine.section(' ', 1, 1);
}

// Runs a program with one file of its folder on a read-only mount of its
// own: "<script> <file> <program>".
const QString kReadOnlyFileScript =
    QStringLiteral("mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && exec \"$2\"");

// Why no file can be put on a read-only mount here; empty where one can.
QString readOnlyMountsUnavailable()
{
    QTemporaryDir folder;
    const QString file = folder.filePath("probe");
    if (!writeWholeFile(file, "x"))
        return "no file to try with";
    return privateMountsUnavailable(kReadOnlyFileScript, {file, "true"});
}
} // namespace

class TestMainWindowProcess : public QObject
{
    Q_OBJECT

private slots:
    void waysOut_data()
    {
        QTest::addColumn<QString>("trayOption");
        QTest::addColumn<QStringList>("commands");
        QTest::newRow("close button, tray option off") << "0" << QStringList{"close"};
        QTest::newRow("menu exit, tray option off") << "0" << QStringList{QString("trigger ") + kMenuExit};
        QTest::newRow("tray exit, tray option on") << "1" << QStringList{"tray-exit"};
    }

    void waysOut()
    {
        QFETCH(QString, trayOption);
        QFETCH(QStringList, commands);
        HarnessFolder folder;
        QVERIFY(folder.prepare());
        folder.setIni("qt_config.ini", "user_Info/languageId", "0");
        folder.setIni("qt_config.ini", "user_Info/SYSTEMTRAYEN", trayOption);
        QProcess* program = folder.startUp(this);
        QVERIFY(program);
        for (const QString& command : commands)
            QVERIFY(folder.command(command));
        QVERIFY(program->waitForFinished(15000));
        QCOMPARE(program->exitStatus(), QProcess::NormalExit);
        QCOMPARE(program->exitCode(), 0);
    }

    void closeWithTrayOptionButNoTrayMinimises()
    {
        HarnessFolder folder;
        QVERIFY(folder.prepare());
        folder.setIni("qt_config.ini", "user_Info/languageId", "0");
        folder.setIni("qt_config.ini", "user_Info/SYSTEMTRAYEN", "1");
        QProcess* program = folder.startUp(this); // offscreen: no system tray
        QVERIFY(program);
        QVERIFY(folder.command("close"));
        QVERIFY(!program->waitForFinished(1500));
        QVERIFY(folder.command("state"));
        QCOMPARE(folder.waitForLine("^state "), QString("state %1 visible=1 minimized=1 tray=0 icon=0").arg(program->processId()));
        QVERIFY(folder.command("quit"));
        QVERIFY(program->waitForFinished(15000));
        QCOMPARE(program->exitCode(), 0);
        QVERIFY(QString::fromUtf8(readWholeFile(folder.path() + "/UsrOperateLog.txt")).contains("系统托盘不可用"));
    }

    // Without devices the program wakes only for its one-second clock: no
    // link or other timer of its own runs while nothing is to be done.
    void idleProgramWakesOnlyForItsClock()
    {
        HarnessFolder folder;
        QVERIFY(folder.prepare());
        folder.setIni("qt_config.ini", "user_Info/languageId", "0");
        QProcess* program = folder.startUp(this);
        QVERIFY(program);
        QTest::qWait(1000); // what the start-up left to the event loop is done
        QVERIFY(folder.command("count-timers 4000"));
        const QString line = folder.waitForLine("^timers ", 15000);
        QVERIFY(!line.isEmpty());
        // "timers <pid> <count> <receiver>=<count> ...": four seconds, four
        // ticks of the clock, one more when a tick falls on both edges.
        const QStringList parts = line.split(' ');
        const int count = parts.value(2).toInt();
        QVERIFY2(count >= 3 && count <= 5, qPrintable(line));
        QCOMPARE(parts.mid(3), QStringList{QString("QTimer<CMainExe=%1").arg(count)});
        QVERIFY(folder.command("quit"));
        QVERIFY(program->waitForFinished(15000));
    }

    // An edition value that is neither 1 nor 2 reads as the monitoring
    // edition on the label.
    void editionZeroLabel()
    {
        HarnessFolder folder;
        QVERIFY(folder.prepare());
        folder.setIni("qt_config.ini", "user_Info/languageId", "0");
        folder.setIni("connProtocol.ini", "CONN/PROTOCOL", "0");
        QProcess* program = folder.startUp(this);
        QVERIFY(program);
        QVERIFY(folder.command("labels"));
        QCOMPARE(folder.waitForLine("^labels "), QString("labels %1 edition=UPS监控版本: ").arg(program->processId()));
        QVERIFY(folder.command("quit"));
        QVERIFY(program->waitForFinished(15000));
    }

    // An edition switch whose edition file cannot be written does not
    // restart: the program runs on in its edition and the user is told
    // which file and why. The file lies on a read-only mount (not even root
    // may write it), or its new version does not fit under the program's
    // file size limit (the file holds a long note of its user's), with
    // SIGXFSZ at its default action as the program gets it from a shell or
    // a service manager.
    void editionSwitchNotStored_data()
    {
        QTest::addColumn<bool>("readOnlyMount");
        QTest::newRow("read-only mount") << true;
        QTest::newRow("file size limit") << false;
    }
    void editionSwitchNotStored()
    {
        QFETCH(bool, readOnlyMount);
        constexpr int kLimit = 64 * 1024;
        const QString prlimit = QStandardPaths::findExecutable("prlimit");
        const QString env = QStandardPaths::findExecutable("env");
        if (readOnlyMount) {
            const QString unavailable = readOnlyMountsUnavailable();
            if (!unavailable.isEmpty())
                QSKIP(qPrintable(unavailable));
        } else if (prlimit.isEmpty() || env.isEmpty()) {
            QSKIP("prlimit or env is missing");
        }
        HarnessFolder folder;
        QVERIFY(folder.prepare());
        folder.setIni("qt_config.ini", "user_Info/languageId", "0");
        folder.setIni("connProtocol.ini", "CONN/PROTOCOL", "1");
        const QString edition = folder.path() + "/connProtocol.ini";
        if (readOnlyMount) {
            folder.setLauncher(unsharePath(), privateMountArguments(kReadOnlyFileScript, {edition}));
        } else {
            QVERIFY(writeWholeFile(edition, "; " + QByteArray(kLimit, 'n') + "\n" + readWholeFile(edition)));
            folder.setEnvironment("LC_ALL", "C");
            folder.setLauncher(prlimit, {QStringLiteral("--fsize=%1").arg(kLimit), "--", env,
                                         "--default-signal=XFSZ"});
        }
        const QByteArray before = readWholeFile(edition);
        QProcess* program = folder.startUp(this);
        QVERIFY(program);
        const QString pid = QString::number(program->processId());
        QVERIFY(!folder.waitForLine(QString("^up %1 1 ZEV ").arg(pid)).isEmpty());

        QVERIFY(folder.command(QString("trigger ") + kSwitchEdition));
        const QString prompts = folder.path() + "/prompts.txt";
        QVERIFY(QTest::qWaitFor([&] { return !readWholeFile(prompts).isEmpty(); }, 15000));
        const QString cause = readOnlyMount ? "文件系统只读" : "文件过大";
        QCOMPARE(QString::fromUtf8(readWholeFile(prompts)),
                 QString("PROMPT\t设置未能保存： “%1”：%2\n").arg(edition, cause));
        QVERIFY(folder.command("labels"));
        QCOMPARE(folder.waitForLine("^labels "), QString("labels %1 edition=UPS监控版本: ").arg(pid));
        QCOMPARE(program->state(), QProcess::Running);
        QVERIFY(folder.log().filter(QRegularExpression("^(exit|up) ")).size() == 1);
        QCOMPARE(readWholeFile(edition), before);
        QVERIFY(QString::fromUtf8(readWholeFile(folder.path() + "/UsrOperateLog.txt"))
                    .contains(edition + (readOnlyMount ? " not changed (Read-only file system)"
                                                       : " not changed (File too large)")));
        QCOMPARE(QDir(folder.path()).entryList({".connProtocol.ini*"}, QDir::Files | QDir::Hidden), QStringList());
        QVERIFY(folder.command("quit"));
        QVERIFY(program->waitForFinished(15000));
        QCOMPARE(program->exitStatus(), QProcess::NormalExit);
        QCOMPARE(program->exitCode(), 0);
    }

    void editionSwitchRestartsTheProgram()
    {
        HarnessFolder folder;
        QVERIFY(folder.prepare());
        QProcess* first = folder.startUp(this);
        QVERIFY(first);
        // (The offscreen screen is smaller than the window: the size is
        // checked under a real display.)
        QString up = folder.waitForLine(QString("^up %1 1 ZEV ").arg(first->processId()));
        QVERIFY(!up.isEmpty());
        QStringList seen{up};
        int edition = 1;
        int keyMeetings = 0;
        for (int round = 0; round < 4; ++round) {
            const QString previous = pidOf(up);
            // An instance slow to wind down still must not turn the new one away.
            QVERIFY(folder.command(QString("slow-exit\ntrigger ") + kSwitchEdition));
            edition = 3 - edition;
            up = folder.waitForLine(QString("^up \\d+ %1 ZEV ").arg(edition), 20000, seen);
            QVERIFY(!folder.waitForLine(QString("^exit %1 0$").arg(previous), 10000).isEmpty());
            QCOMPARE(folder.ini("connProtocol.ini", "CONN/PROTOCOL"), QString::number(edition));
            if (up.isEmpty() && keyMeetings == 0 && folder.turnedAway()) {
                // Once in a long while the key files of another program's
                // instance give the same IPC key (see startUp): go on with a
                // fresh start in the new edition.
                ++keyMeetings;
                folder.renewKeyFolder();
                QProcess* again = folder.startUp(this);
                QVERIFY(again);
                up = folder.waitForLine(QString("^up %1 %2 ZEV ").arg(again->processId()).arg(edition));
            }
            QVERIFY2(!up.isEmpty(), qPrintable(QString("round %1:\n%2").arg(round).arg(folder.log().join('\n'))));
            seen << up;
            QVERIFY(pidOf(up) != previous);
        }
        QVERIFY(first->waitForFinished(5000));
        QCOMPARE(first->exitCode(), 0);

        // Nobody else was turned away as a second instance.
        QVERIFY(!folder.turnedAway());
        // The last instance may be a grandchild: ask it to end.
        QVERIFY(folder.command("quit"));
        QVERIFY(!folder.waitForLine(QString("^exit %1 0$").arg(pidOf(up))).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestMainWindowProcess)
#include "tst_mainwindow_process.moc"
