// Starts the built program in a folder of its own and checks the start-up
// as a user sees it: settings files, the single-instance guard, the log.

#include "testsupport.h"

#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <utime.h>

class TestStartup : public QObject
{
    Q_OBJECT
    QTemporaryDir m_folder;
    QTemporaryDir m_ipc; // private TMPDIR: the guard's keys live there

    QString exe() const { return m_folder.path() + "/upsmonitor"; }
    QString promptLog() const { return m_folder.path() + "/prompts.txt"; }

    QProcess* start()
    {
        auto* p = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("TMPDIR", m_ipc.path());
        env.insert("UPSMONITOR_PROMPT_LOG", promptLog());
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(m_folder.path());
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(exe(), QStringList());
        if (!p->waitForStarted(5000))
            qWarning() << "not started" << p->errorString();
        return p;
    }

    // Sets a file's times a day back (left from long ago).
    static bool dayOld(const QString& path)
    {
        const time_t dayAgo = QDateTime::currentDateTime().addDays(-1).toSecsSinceEpoch();
        const utimbuf times{dayAgo, dayAgo};
        return ::utime(QFile::encodeName(path).constData(), &times) == 0;
    }

    static bool runsFor(QProcess* p, int ms) { return !p->waitForFinished(ms) && p->state() == QProcess::Running; }

    void crash(QProcess* p)
    {
        ::kill(static_cast<pid_t>(p->processId()), SIGKILL);
        p->waitForFinished(5000);
    }

private slots:
    void initTestCase()
    {
        const QString bin = QStringLiteral(UPS_BIN_DIR);
        QVERIFY(QFile::copy(bin + "/upsmonitor", exe()));
        QFile::setPermissions(exe(), QFile::permissions(exe()) | QFileDevice::ExeOwner);
        QVERIFY(QDir().mkpath(m_folder.path() + "/Config"));
        QVERIFY(QFile::copy(bin + "/Config/defaults.ini", m_folder.path() + "/Config/defaults.ini"));
        QVERIFY(QFile::copy(bin + "/language.json", m_folder.path() + "/language.json"));
    }

    void firstStartSecondStartAndCrash()
    {
        QProcess* first = start();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_folder.path() + "/restartSetting.ini"), 10000);
        QVERIFY(runsFor(first, 1500));
        for (const char* name : {"qt_config.ini", "softwarePassword.ini", "smallMachine.ini", "connProtocol.ini"})
            QVERIFY2(QFile::exists(m_folder.path() + "/" + name), name);
        QCOMPARE(QSettings(m_folder.path() + "/connProtocol.ini", QSettings::IniFormat).value("CONN/PROTOCOL").toString(),
                 QString("1"));

        QProcess* second = start();
        QVERIFY(second->waitForFinished(kStartWaitMs));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QCOMPARE(QString::fromUtf8(readWholeFile(promptLog())), QString("\tAn instance has already been running.\n"));
        QCOMPARE(first->state(), QProcess::Running);

        crash(first);
        QProcess* third = start();
        QVERIFY2(runsFor(third, 2500), "a start after a crash must pass the guard");
        QCOMPARE(QString::fromUtf8(readWholeFile(promptLog())).count('\n'), 1);
        crash(third);
    }

    // The two lines of a missing font, whole: the id after one blank, the
    // path as it is.
    void missingFontIsLogged()
    {
        const QString log = QString::fromUtf8(readWholeFile(m_folder.path() + "/UsrOperateLog.txt"));
        const QString tail = QStringLiteral(R"( File:  Line:0  Function:  DateTime:\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \S+\r$)");
        const QString fontPath = QDir(m_folder.path()).canonicalPath() + "/fonts/Ubuntu-R.ttf";
        for (const QString& message : {QStringLiteral("---> application font into system error! -1"),
                                       "---> error fontPath: " + fontPath}) {
            const QRegularExpression line("^Message:" + QRegularExpression::escape(message) + tail,
                                          QRegularExpression::MultilineOption);
            QVERIFY2(line.match(log).hasMatch(), qPrintable(message + "\n" + log.left(2000)));
        }
    }

    // A lock file left behind empty (a power loss right after it was made)
    // or garbled: the program starts over it, and still turns a second
    // instance away while it runs.
    void startsOverUnreadableLock_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("garbled") << QByteArray("\x7f\x02garbled\n");
    }
    void startsOverUnreadableLock()
    {
        QFETCH(QByteArray, content);
        QFile::remove(promptLog());
        const QString lock = m_ipc.path() + "/EYMH.lock";
        QVERIFY(writeWholeFile(lock, content));
        QVERIFY(dayOld(lock));
        QProcess* first = start();
        QVERIFY2(runsFor(first, 2500), "a start over an unreadable lock file must pass the guard");
        QProcess* second = start();
        QVERIFY(second->waitForFinished(kStartWaitMs));
        QCOMPARE(second->exitCode(), 0);
        QCOMPARE(QString::fromUtf8(readWholeFile(promptLog())), QString("\tAn instance has already been running.\n"));
        QCOMPARE(first->state(), QProcess::Running);
        crash(first);
    }

    // Something at the lock file's place that cannot be removed: the start
    // ends (-1) with a box that names the file and what to do.
    void unremovableLockIsNamed()
    {
        QFile::remove(promptLog());
        const QString lock = m_ipc.path() + "/EYMH.lock";
        QFile::remove(lock);
        QVERIFY(QDir().mkpath(lock + "/inside"));
        QVERIFY(dayOld(lock));
        QProcess* p = start();
        QVERIFY(p->waitForFinished(15000));
        QCOMPARE(p->exitCode(), 255);
        const QString prompts = QString::fromUtf8(readWholeFile(promptLog()));
        QVERIFY2(prompts.startsWith("PROMPT\t") && prompts.contains(lock) && !prompts.contains("already"),
                 qPrintable(prompts));
        QVERIFY(QDir(lock).exists());
        QVERIFY(QDir(lock).removeRecursively());
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
