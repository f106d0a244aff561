// The program on a real X display with a system tray (trayer): the window
// as the display sees it (title "ZEV", 1172 x 680), the tray icon, closing
// to the tray and "退出" from the tray menu. Needs DISPLAY (./test.sh
// starts Xvfb); skipped without one.

#include "harnesssupport.h"

#include <QDeadlineTimer>
#include <QtTest>

class TestTrayXvfb : public QObject
{
    Q_OBJECT
    QProcess m_trayer;

    static QString windowTree()
    {
        QProcess xwininfo;
        xwininfo.start("xwininfo", {"-root", "-tree"});
        if (!xwininfo.waitForFinished(5000))
            return QString();
        return QString::fromUtf8(xwininfo.readAllStandardOutput());
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X display (./test.sh starts Xvfb)");
        m_trayer.setProcessChannelMode(QProcess::MergedChannels);
        m_trayer.start("trayer", {"--edge", "top", "--align", "right", "--width", "10", "--height", "24"});
        QVERIFY2(m_trayer.waitForStarted(5000), "trayer did not start");
        // Bounded in real time: each look at the window tree is a process
        // of its own and may be slow on a loaded machine.
        const QString panel = QStringLiteral("(\"panel\" \"trayer\")");
        QDeadlineTimer deadline(20000);
        bool shown = windowTree().contains(panel);
        while (!shown && !deadline.hasExpired() && m_trayer.state() == QProcess::Running) {
            QTest::qWait(100);
            shown = windowTree().contains(panel);
        }
        QVERIFY2(shown, qPrintable(QStringLiteral("no trayer panel; trayer %1, said: %2")
                                       .arg(m_trayer.state() == QProcess::Running ? "running" : "ended")
                                       .arg(QString::fromLocal8Bit(m_trayer.readAll()))));
    }

    void windowTrayAndExit()
    {
        HarnessFolder folder;
        QVERIFY(folder.prepare());
        folder.setIni("qt_config.ini", "user_Info/languageId", "0");
        folder.setIni("qt_config.ini", "user_Info/SYSTEMTRAYEN", "1");
        QProcess* program = folder.startUp(this, QString());
        QVERIFY(program);
        const QString pid = QString::number(program->processId());
        QCOMPARE(folder.waitForLine("^up "), QString("up %1 1 ZEV 1172x680").arg(pid));

        // As the display sees it.
        const QRegularExpression zev("\"ZEV\": \\(\"upsharness\" \"upsharness\"\\)\\s+1172x680\\+");
        QTRY_VERIFY_WITH_TIMEOUT(zev.match(windowTree()).hasMatch(), 5000);

        QVERIFY(folder.command("state"));
        QCOMPARE(folder.waitForLine("^state "), QString("state %1 visible=1 minimized=0 tray=1 icon=1").arg(pid));
        QVERIFY(!QString::fromUtf8(readWholeFile(folder.path() + "/UsrOperateLog.txt")).contains("系统托盘不可用"));

        // Closing hides the window to the tray; the program goes on.
        QVERIFY(folder.command("close\nstate"));
        const QString hidden = QString("state %1 visible=0 minimized=1 tray=1 icon=1").arg(pid);
        QCOMPARE(folder.waitForLine("^state .*visible=0"), hidden);
        QCOMPARE(program->state(), QProcess::Running);

        QVERIFY(folder.command("tray-exit"));
        QVERIFY(program->waitForFinished(15000));
        QCOMPARE(program->exitStatus(), QProcess::NormalExit);
        QCOMPARE(program->exitCode(), 0);
    }

    void cleanupTestCase() { stopProcess(m_trayer); }
};

QTEST_GUILESS_MAIN(TestTrayXvfb)
#include "tst_tray_xvfb.moc"
