// The user program with real children: a script that starts a grandchild,
// prints much and sleeps runs in its folder, is stopped at its time with
// its grandchild; a program that ignores TERM is killed; one that ended
// early is left alone; a missing one reports its failed start; one that
// still runs is not started twice.

#include "app/filesizesignal.h"
#include "host/userprogram.h"

#include "configsupport.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

namespace {

// True while a process of that id exists and is no zombie.
bool processAlive(qint64 pid)
{
    if (pid <= 0 || ::kill(pid_t(pid), 0) != 0)
        return false;
    const QByteArray stat = readWholeFile(QString("/proc/%1/stat").arg(pid));
    const int close = stat.lastIndexOf(')');
    return close < 0 || stat.mid(close + 2, 1) != "Z";
}

} // namespace

class TestUserProgram : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    QString script(const QString& name, const QByteArray& body)
    {
        const QString path = m_dir.filePath("bin/" + name);
        if (!writeWholeFile(path, "#!/bin/sh\n" + body))
            return {};
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    qint64 pidIn(const QString& file) { return readWholeFile(m_dir.filePath(file)).trimmed().toLongLong(); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir(m_dir.path()).mkpath("work"));
    }

    void stoppedWithItsGrandchildAtItsTime_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ignoresTerm");
        // Prints far more than a pipe holds, then waits for its grandchild.
        const QByteArray chatty = "pwd > where.txt\n"
                                  "sleep 300 &\necho $! > grandchild.pid\necho $$ > child.pid\n"
                                  "i=0; while [ $i -lt 2000 ]; do echo 'a line of output that nobody reads'; "
                                  "echo 'and its error twin' >&2; i=$((i+1)); done\n"
                                  "touch printed\nwait\n";
        QTest::newRow("chatty") << chatty << false;
        QTest::newRow("ignores TERM") << QByteArray("trap '' TERM\n") + chatty << true;
    }
    void stoppedWithItsGrandchildAtItsTime()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, ignoresTerm);
        const QString work = m_dir.filePath("work");
        for (const char* name : {"where.txt", "grandchild.pid", "child.pid", "printed"})
            QFile::remove(work + "/" + name);
        UserProgram program;
        program.setGraceMs(400);
        QSignalSpy started(&program, &UserProgram::started);
        QSignalSpy stopped(&program, &UserProgram::stopped);
        QSignalSpy failed(&program, &UserProgram::stopFailed);
        LogCapture log;
        QVERIFY(program.start(script("chatty.sh", body), work, 1500));
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, kWaitSlackMs);
        // The output goes nowhere and never fills a pipe.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(work + "/printed"), kWaitSlackMs);
        QCOMPARE(readWholeFile(work + "/where.txt").trimmed(), QDir(work).canonicalPath().toLocal8Bit());
        const qint64 child = pidIn("work/child.pid");
        const qint64 grandchild = pidIn("work/grandchild.pid");
        QCOMPARE(child, started.first().first().toLongLong());
        QVERIFY(processAlive(grandchild));
        QVERIFY(!program.start(script("other.sh", "exit 0\n"), work, 1000)); // still runs

        QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 1, 1500 + kWaitSlackMs);
        QCOMPARE(failed.count(), 0);
        QVERIFY(!program.isRunning());
        QTRY_VERIFY_WITH_TIMEOUT(!processAlive(grandchild), kWaitSlackMs);
        QVERIFY(!processAlive(child));
        QCOMPARE(log.containsPart("still runs, killed"), ignoresTerm);
    }

    void earlyEndIsLeftAlone()
    {
        UserProgram program;
        QSignalSpy started(&program, &UserProgram::started);
        QSignalSpy stopped(&program, &UserProgram::stopped);
        QSignalSpy failed(&program, &UserProgram::stopFailed);
        QVERIFY(program.start(script("quick.sh", "exit 3\n"), m_dir.filePath("work"), 300));
        QTRY_COMPARE(started.count(), 1);
        QTRY_VERIFY(!program.isRunning());
        QTest::qWait(600);
        QCOMPARE(stopped.count(), 0);
        QCOMPARE(failed.count(), 0);
    }

    void missingProgramFailsToStartAndCanBeTriedAgain()
    {
        UserProgram program;
        QSignalSpy started(&program, &UserProgram::started);
        QSignalSpy startFailed(&program, &UserProgram::startFailed);
        QVERIFY(program.start(m_dir.filePath("bin/none"), m_dir.filePath("work"), 1000));
        QTRY_COMPARE(startFailed.count(), 1);
        QCOMPARE(started.count(), 0);
        QVERIFY(!program.isRunning());
        QVERIFY(program.start(script("quick2.sh", "exit 0\n"), m_dir.filePath("work"), 1000));
        QTRY_COMPARE(started.count(), 1);
        QCOMPARE(startFailed.count(), 1);
    }

    // The program catches SIGXFSZ, so that a write past its file size limit
    // fails instead of ending it; the user's program gets the signal's
    // default action, as it would from the desktop: nothing ignores it, and
    // a write past its own limit ends it.
    void fileSizeSignalHasItsDefaultAction()
    {
        struct sigaction before {};
        ::sigaction(SIGXFSZ, nullptr, &before);
        const auto restore = qScopeGuard([&] { ::sigaction(SIGXFSZ, &before, nullptr); });
        catchFileSizeSignal();

        const QString work = m_dir.filePath("work");
        for (const char* name : {"ignored.txt", "ended.txt", "big.txt"})
            QFile::remove(work + "/" + name);
        UserProgram program;
        QSignalSpy started(&program, &UserProgram::started);
        QVERIFY(program.start(script("limited.sh", "grep '^SigIgn:' /proc/self/status > ignored.txt\n"
                                                   "(ulimit -f 0; echo past the limit > big.txt)\n"
                                                   "echo $? > ended.txt\n"),
                              work, 10000));
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, kWaitSlackMs);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(work + "/ended.txt"), kWaitSlackMs);
        QTRY_VERIFY_WITH_TIMEOUT(readWholeFile(work + "/ended.txt").endsWith("\n"), kWaitSlackMs);
        // Ended by the signal: 128 + its number.
        QCOMPARE(readWholeFile(work + "/ended.txt").trimmed(), QByteArray::number(128 + SIGXFSZ));
        const QByteArray ignored = readWholeFile(work + "/ignored.txt").mid(7).trimmed();
        bool read = false;
        const qulonglong mask = ignored.toULongLong(&read, 16);
        QVERIFY2(read, ignored.constData());
        QVERIFY2(!(mask & (1ull << (SIGXFSZ - 1))), ignored.constData());
    }
};

QTEST_MAIN(TestUserProgram)
#include "tst_userprogram.moc"
