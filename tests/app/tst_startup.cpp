// Starts the built program in folders of its own and checks the start-up
// as a user sees it: settings files, the single-instance guard (its boxes
// and its lock file), the log.

#include "testsupport.h"

#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <grp.h>
#include <paths.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace {

// Runs its program under the account "nobody".
class OtherAccountProcess : public QProcess
{
public:
    using QProcess::QProcess;

protected:
    void setupChildProcess() override
    {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(100);
    }
};

// Lays the program into a folder: the executable, its defaults, its texts.
bool layProgram(const QString& folder)
{
    const QString bin = QStringLiteral(UPS_BIN_DIR);
    const QString exe = folder + "/upsmonitor";
    return QFile::copy(bin + "/upsmonitor", exe)
        && QFile::setPermissions(exe, QFile::permissions(exe) | QFileDevice::ExeOwner | QFileDevice::ExeOther
                                          | QFileDevice::ReadOther)
        && QDir().mkpath(folder + "/Config")
        && QFile::copy(bin + "/Config/defaults.ini", folder + "/Config/defaults.ini")
        && QFile::copy(bin + "/language.json", folder + "/language.json");
}

// Every folder above the path lets other accounts pass.
bool passableByOthers(const QString& path)
{
    for (QDir dir(QFileInfo(path).absolutePath()); !dir.isRoot(); dir.cdUp()) {
        struct stat info {};
        if (::stat(QFile::encodeName(dir.path()).constData(), &info) != 0 || !(info.st_mode & S_IXOTH))
            return false;
    }
    return true;
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT
    QTemporaryDir m_folder;
    QTemporaryDir m_ipc; // private TMPDIR: the guard's keys live there
    // The program in a second folder, open to another account.
    QTemporaryDir m_elsewhere;

    QString promptLog() const { return m_folder.path() + "/prompts.txt"; }

    QProcess* start() { return start(m_folder.path(), m_ipc.path()); }

    // Starts the program of a folder, in that folder, with TMPDIR and the
    // prompt log there; under another account when the test runs as root.
    QProcess* start(const QString& folder, const QString& tmpdir, bool otherAccount = false)
    {
        QProcess* p = otherAccount && ::geteuid() == 0 ? new OtherAccountProcess(this) : new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("TMPDIR", tmpdir);
        env.insert("UPSMONITOR_PROMPT_LOG", folder + "/prompts.txt");
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(folder);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(folder + "/upsmonitor", QStringList());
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
        QVERIFY(layProgram(m_folder.path()));
        QVERIFY(layProgram(m_elsewhere.path()));
        QVERIFY(QFile::setPermissions(m_elsewhere.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                          | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                          | QFileDevice::WriteOther | QFileDevice::ExeOther));
    }

    void firstStartSecondStartAndCrash()
    {
        QProcess* first = start();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_folder.path() + "/restartSetting.ini"), kStartWaitMs);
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

    // A lock file that no instance holds: left behind empty (a power loss
    // right after it was made) or garbled, or naming an ended process on
    // another host (the machine renamed) or with its host line cut short.
    // The program starts over it, and still turns a second instance away
    // while it runs.
    void startsOverStaleLock_data()
    {
        QTest::addColumn<QByteArray>("content"); // %1: the id of an ended process
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("garbled") << QByteArray("\x7f\x02garbled\n");
        QTest::newRow("another host") << QByteArray("%1\nupsmonitor\nupsmonitor-old-name\n");
        QTest::newRow("host line cut short") << "%1\nupsmonitor\n" + QSysInfo::machineHostName().toUtf8();
    }
    void startsOverStaleLock()
    {
        QFETCH(QByteArray, content);
        QFile::remove(promptLog());
        const QString lock = m_ipc.path() + "/EYMH.lock";
        QVERIFY(writeWholeFile(lock, content.replace("%1", QByteArray::number(endedProcessId()))));
        QVERIFY(dayOld(lock));
        QProcess* first = start();
        QVERIFY2(runsFor(first, 2500), "a start over a stale lock file must pass the guard");
        QProcess* second = start();
        QVERIFY(second->waitForFinished(kStartWaitMs));
        QCOMPARE(second->exitCode(), 0);
        QCOMPARE(QString::fromUtf8(readWholeFile(promptLog())), QString("\tAn instance has already been running.\n"));
        QCOMPARE(first->state(), QProcess::Running);
        crash(first);
    }

    // A lock file that no instance holds but that may not be removed
    // (another account's, naming a living process that is no instance of
    // the program), or a temporary folder in which no lock file can be made
    // (read-only): the start ends (-1) with a box that names the file or the
    // folder. As root the program runs under another account.
    void unusableLockPlaceIsNamed_data()
    {
        QTest::addColumn<QByteArray>("content"); // null: no lock file
        QTest::newRow("another account's lock naming a process that is no instance")
            << "1\nupsmonitor\n" + QSysInfo::machineHostName().toUtf8() + "\n";
        QTest::newRow("read-only temporary folder") << QByteArray();
    }
    void unusableLockPlaceIsNamed()
    {
        QFETCH(QByteArray, content);
        if (::geteuid() == 0 && !passableByOthers(m_elsewhere.path()))
            QSKIP("the test's temporary folder is closed to other accounts");
        const QString prompts = m_elsewhere.path() + "/prompts.txt";
        QFile::remove(prompts);
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QString lock = tmp.path() + "/EYMH.lock";
        if (!content.isNull())
            QVERIFY(writeWholeFile(lock, content));
        // Root's file in a shared (sticky) folder, or a folder this account
        // may not write.
        const bool shared = ::geteuid() == 0 && !content.isNull();
        QVERIFY(::chmod(QFile::encodeName(tmp.path()).constData(), shared ? 01777 : 0555) == 0);
        const auto writable = qScopeGuard([&tmp] { ::chmod(QFile::encodeName(tmp.path()).constData(), 0700); });

        QProcess* p = start(m_elsewhere.path(), tmp.path(), true);
        QVERIFY(p->waitForFinished(kStartWaitMs));
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QCOMPARE(p->exitCode(), 255);
        QCOMPARE(p->readAllStandardOutput(), QByteArray("can't detach from process\n"));
        const QString shown = QString::fromUtf8(readWholeFile(prompts));
        const QString named = content.isNull() ? tmp.path() : lock;
        QVERIFY2(shown.startsWith("PROMPT\t") && shown.contains("“" + named + "”") && !shown.contains("already"),
                 qPrintable(shown));
        QCOMPARE(shown.count('\n'), 1);
        if (content.isNull())
            QVERIFY(QDir(tmp.path()).isEmpty());
        else
            QCOMPARE(readWholeFile(lock), content);
    }

    // TMPDIR naming no folder: the lock file lies in the system's temporary
    // folder, not in the working folder, so a start from another folder is
    // still turned away while the first instance runs.
    void missingTemporaryFolderFallsBackToTheSystemOne()
    {
        const QString systemLock = QDir(QStringLiteral(_PATH_TMP)).canonicalPath() + "/EYMH.lock";
        if (QFileInfo::exists(systemLock) || QFileInfo::exists(systemLock + ".rmlock"))
            QSKIP("the system's temporary folder holds a lock file of another run");
        const QString missing = m_ipc.path() + "/missing";
        QFile::remove(promptLog());
        QFile::remove(m_elsewhere.path() + "/prompts.txt");
        QProcess* first = start(m_folder.path(), missing);
        const QByteArray firstPid = QByteArray::number(first->processId());
        // The lock file of this run goes with it.
        const auto removeLock = qScopeGuard([&] {
            crash(first);
            if (readWholeFile(systemLock).startsWith(firstPid + "\n"))
                QFile::remove(systemLock);
        });
        QVERIFY2(runsFor(first, 2500), "the first start must pass the guard");
        QVERIFY(readWholeFile(systemLock).startsWith(firstPid + "\n"));
        QVERIFY(!QFileInfo::exists(m_folder.path() + "/EYMH.lock"));

        QProcess* second = start(m_elsewhere.path(), missing);
        QVERIFY(second->waitForFinished(kStartWaitMs));
        QCOMPARE(second->exitCode(), 0);
        QCOMPARE(QString::fromUtf8(readWholeFile(m_elsewhere.path() + "/prompts.txt")),
                 QString("\tAn instance has already been running.\n"));
        QVERIFY(!QFileInfo::exists(m_elsewhere.path() + "/EYMH.lock"));
        QCOMPARE(first->state(), QProcess::Running);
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
        QVERIFY(p->waitForFinished(kStartWaitMs));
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
