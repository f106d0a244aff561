// The single-instance guard: one holder per temporary folder, the lock
// handed over on release, a lock that no living instance holds taken over
// (its holder ended, another program under its id, another host named), a
// lock kept while its holder runs as an instance or while anyone keeps it
// locked, however old it is; a lock file whose holder cannot be read taken
// over once nobody can be writing it, never from a starting instance, and
// one that cannot be removed reported as such. The lock lies in the folder
// TMPDIR names, or in /tmp, never in the working folder.

#include "app/singleinstance.h"
#include "testsupport.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

class TestSingleInstance : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_tmp;

    // A lock file in QLockFile's text: process id, program name, host name.
    static void writeLock(const QString& path, qint64 pid, const QByteArray& program, const QByteArray& hostLine)
    {
        QVERIFY(pid > 0);
        QVERIFY(writeWholeFile(path, QByteArray::number(pid) + "\n" + program + "\n" + hostLine));
    }

    // Sets the file's times an hour back (a file left from long ago).
    static bool age(const QString& path)
    {
        const QByteArray name = QFile::encodeName(path);
        const time_t hourAgo = QDateTime::currentDateTime().addSecs(-3600).toSecsSinceEpoch();
        const utimbuf times{hourAgo, hourAgo};
        return ::utime(name.constData(), &times) == 0;
    }

    static bool writeOldLock(const QString& path, const QByteArray& content)
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
            return false;
        file.close();
        return age(path);
    }

    // The first line of the lock file: the holder's process id.
    static QByteArray holderLine(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readLine().trimmed() : QByteArray();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        qputenv("TMPDIR", m_tmp.path().toUtf8());
        QCOMPARE(SingleInstanceGuard::markerPath(), m_tmp.path() + "/EYMH.lock");
    }

    void oneHolderAtATime()
    {
        SingleInstanceGuard first;
        QCOMPARE(first.acquire(), SingleInstanceGuard::Result::Passed);
        QVERIFY(QFile::exists(SingleInstanceGuard::markerPath()));
        {
            SingleInstanceGuard second;
            QCOMPARE(second.acquire(), SingleInstanceGuard::Result::AlreadyRunning);
        }
        // The turned-away guard took nothing with it.
        QVERIFY(QFile::exists(SingleInstanceGuard::markerPath()));

        // Released (a restart): the next instance passes.
        first.releaseMarker();
        QVERIFY(!QFile::exists(SingleInstanceGuard::markerPath()));
        SingleInstanceGuard restarted;
        QCOMPARE(restarted.acquire(), SingleInstanceGuard::Result::Passed);
        QCOMPARE(SingleInstanceGuard::current(), &restarted);
    }

    // A readable holder: taken over unless it runs as an instance of the
    // program (the executable's name the file records) or anyone keeps the
    // file locked, whatever host the file names.
    void readableHolder_data()
    {
        QTest::addColumn<QString>("holder");    // "ended", or "sleep" (a living process)
        QTest::addColumn<QByteArray>("program"); // the program name the file records
        QTest::addColumn<QByteArray>("hostLine");
        QTest::addColumn<bool>("keptLocked");   // another process keeps the file locked
        QTest::addColumn<bool>("passes");
        const QByteArray host = QSysInfo::machineHostName().toUtf8();
        QTest::newRow("ended, this host") << "ended" << QByteArray("upsmonitor") << host + "\n" << false << true;
        QTest::newRow("ended, another host (machine renamed)")
            << "ended" << QByteArray("upsmonitor") << QByteArray("upsmonitor-old-name\n") << false << true;
        QTest::newRow("ended, host line cut short") << "ended" << QByteArray("upsmonitor") << host << false << true;
        QTest::newRow("another program under the id")
            << "sleep" << QByteArray("upsmonitor") << host + "\n" << false << true;
        QTest::newRow("another program under the id, another host")
            << "sleep" << QByteArray("upsmonitor") << QByteArray("elsewhere\n") << false << true;
        QTest::newRow("an instance under the id") << "sleep" << QByteArray("sleep") << host + "\n" << false << false;
        QTest::newRow("an instance under the id, another host")
            << "sleep" << QByteArray("sleep") << QByteArray("elsewhere\n") << false << false;
        QTest::newRow("ended, kept locked") << "ended" << QByteArray("upsmonitor") << host + "\n" << true << false;
        QTest::newRow("ended, another host, kept locked")
            << "ended" << QByteArray("upsmonitor") << QByteArray("elsewhere\n") << true << false;
    }
    void readableHolder()
    {
        QFETCH(QString, holder);
        QFETCH(QByteArray, program);
        QFETCH(QByteArray, hostLine);
        QFETCH(bool, keptLocked);
        QFETCH(bool, passes);
        const QString path = SingleInstanceGuard::markerPath();
        QProcess living;
        qint64 pid = 0;
        if (holder == "ended") {
            pid = endedProcessId();
        } else {
            living.start(QStringLiteral("/bin/sleep"), {QStringLiteral("60")});
            QVERIFY(living.waitForStarted(5000));
            pid = living.processId();
        }
        writeLock(path, pid, program, hostLine);
        QVERIFY(age(path));
        // A process that keeps the file locked until its input ends.
        QProcess locker;
        if (keptLocked) {
            locker.start(QStringLiteral("/usr/bin/python3"),
                         {QStringLiteral("-c"),
                          QStringLiteral("import fcntl, sys\n"
                                         "f = open(sys.argv[1])\n"
                                         "fcntl.flock(f, fcntl.LOCK_EX)\n"
                                         "print('locked', flush=True)\n"
                                         "sys.stdin.read()\n"),
                          path});
            QVERIFY(locker.waitForReadyRead(5000));
            QCOMPARE(locker.readLine().trimmed(), QByteArray("locked"));
        }

        SingleInstanceGuard guard;
        QCOMPARE(guard.acquire(), passes ? SingleInstanceGuard::Result::Passed
                                         : SingleInstanceGuard::Result::AlreadyRunning);
        if (passes) {
            QCOMPARE(holderLine(path), QByteArray::number(QCoreApplication::applicationPid()));
            SingleInstanceGuard second;
            QCOMPARE(second.acquire(), SingleInstanceGuard::Result::AlreadyRunning);
        } else {
            QCOMPARE(holderLine(path), QByteArray::number(pid));
        }
        if (holder != "ended")
            QCOMPARE(living.state(), QProcess::Running); // the other program is left alone
        stopProcess(living);
        if (keptLocked) {
            locker.closeWriteChannel();
            QVERIFY(locker.waitForFinished(5000));
            QVERIFY(QFile::remove(path));
        }
        guard.releaseMarker();
        QFile::remove(path);
    }

    // Left by a power loss right after it was made, or any text that names
    // no holder: nobody holds it, so it is taken over.
    void unreadableLockIsTakenOver_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("garbled") << QByteArray("\x01\xfe garbage\nmore\n");
        QTest::newRow("text") << QByteArray("not a process id\nupsmonitor\n");
        QTest::newRow("process id 0") << QByteArray("0\nupsmonitor\n");
        QTest::newRow("negative process id") << QByteArray("-5\nupsmonitor\n");
    }
    void unreadableLockIsTakenOver()
    {
        QFETCH(QByteArray, content);
        QVERIFY(writeOldLock(SingleInstanceGuard::markerPath(), content));
        SingleInstanceGuard guard;
        QCOMPARE(guard.acquire(), SingleInstanceGuard::Result::Passed);
        QCOMPARE(holderLine(SingleInstanceGuard::markerPath()), QByteArray::number(QCoreApplication::applicationPid()));
        SingleInstanceGuard second;
        QCOMPARE(second.acquire(), SingleInstanceGuard::Result::AlreadyRunning);
    }

    // Another start that has just made its lock file (empty) and locks and
    // fills it a moment later: the file is not stolen from it.
    void lockBeingWrittenIsNotStolen_data()
    {
        QTest::addColumn<int>("lockAfterMs");
        QTest::addColumn<int>("writeAfterMs");
        QTest::newRow("made, locked later") << 600 << 0;
        QTest::newRow("made and locked, written later") << 0 << 600;
    }
    void lockBeingWrittenIsNotStolen()
    {
        QFETCH(int, lockAfterMs);
        QFETCH(int, writeAfterMs);
        const QString path = SingleInstanceGuard::markerPath();
        // The other start: makes the file, locks it, writes its pid, holds
        // it until its input ends, then lets go as QLockFile does.
        const QString script = QStringLiteral(
            "import fcntl, os, sys, time, socket\n"
            "p = sys.argv[1]\n"
            "fd = os.open(p, os.O_RDWR | os.O_CREAT | os.O_EXCL, 0o644)\n"
            "print('made', flush=True)\n"
            "time.sleep(%1 / 1000)\n"
            "fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)\n"
            "time.sleep(%2 / 1000)\n"
            "os.write(fd, ('%d\\n%s\\n%s\\n' % (os.getpid(), os.readlink('/proc/self/exe'), socket.gethostname())).encode())\n"
            "print('written', flush=True)\n"
            "sys.stdin.read()\n"
            "os.close(fd)\n"
            "os.unlink(p)\n").arg(lockAfterMs).arg(writeAfterMs);
        QProcess other;
        other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        other.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
        QVERIFY(other.waitForStarted(5000));
        auto nextLine = [&other] {
            QElapsedTimer wait;
            wait.start();
            while (!other.canReadLine() && wait.elapsed() < 5000)
                other.waitForReadyRead(50);
            return other.readLine().trimmed();
        };
        QCOMPARE(nextLine(), QByteArray("made"));

        SingleInstanceGuard guard;
        QCOMPARE(guard.acquire(), SingleInstanceGuard::Result::AlreadyRunning);
        QCOMPARE(nextLine(), QByteArray("written"));
        QCOMPARE(holderLine(path), QByteArray::number(other.processId()));
        QCOMPARE(other.state(), QProcess::Running);

        other.closeWriteChannel();
        QVERIFY(other.waitForFinished(5000));
        QCOMPARE(other.exitCode(), 0);
        QCOMPARE(guard.acquire(), SingleInstanceGuard::Result::Passed);
    }

    // A fresh unreadable file that no start goes on to write is taken over
    // once it is older than the grace.
    void freshUnreadableLockIsTakenOverAfterTheGrace()
    {
        const QString path = SingleInstanceGuard::markerPath();
        QVERIFY(writeWholeFile(path, QByteArray()));
        SingleInstanceGuard guard;
        guard.setUnreadableGrace(400);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(guard.acquire(), SingleInstanceGuard::Result::Passed);
        QVERIFY2(clock.elapsed() >= 300, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(holderLine(path), QByteArray::number(QCoreApplication::applicationPid()));
    }

    // Another account's lock file in a shared (sticky) folder that no
    // instance holds: empty, or naming a living process that is no instance
    // of the program (the first process, whose executable this account may
    // not read). This account may not remove it: it is reported as such, not
    // as a running instance, and left where it is.
    void otherAccountsLockIsReported_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("living process that is no instance")
            << "1\nupsmonitor\n" + QSysInfo::machineHostName().toUtf8() + "\n";
    }
    void otherAccountsLockIsReported()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir shared;
        QVERIFY(shared.isValid());
        const QString lock = shared.path() + "/EYMH.lock";
        QVERIFY(writeOldLock(lock, content));
        const QByteArray sharedName = QFile::encodeName(shared.path());
        int code = -1;
        if (::geteuid() == 0) {
            // As root: the guard runs in a child under another account.
            QVERIFY(::chmod(sharedName.constData(), 01777) == 0);
            QVERIFY(::chmod(QFile::encodeName(m_tmp.path()).constData(), 0711) == 0);
            qputenv("TMPDIR", shared.path().toUtf8());
            const pid_t child = ::fork();
            QVERIFY(child >= 0);
            if (child == 0) {
                if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                    ::_exit(100);
                SingleInstanceGuard guard;
                ::_exit(static_cast<int>(guard.acquire()));
            }
            int status = 0;
            QCOMPARE(::waitpid(child, &status, 0), child);
            QVERIFY(WIFEXITED(status));
            code = WEXITSTATUS(status);
        } else {
            // Not root: a folder in which this account may not remove files.
            QVERIFY(::chmod(sharedName.constData(), 0555) == 0);
            qputenv("TMPDIR", shared.path().toUtf8());
            SingleInstanceGuard guard;
            code = static_cast<int>(guard.acquire());
            QVERIFY(::chmod(sharedName.constData(), 0755) == 0);
        }
        qputenv("TMPDIR", m_tmp.path().toUtf8());
        QCOMPARE(code, static_cast<int>(SingleInstanceGuard::Result::NotTakenOver));
        QCOMPARE(readWholeFile(lock), content);
    }

    // An hour-old lock of a living instance still turns the next one away.
    void oldLockOfLivingHolderIsKept()
    {
        SingleInstanceGuard holder;
        QCOMPARE(holder.acquire(), SingleInstanceGuard::Result::Passed);
        const QByteArray path = QFile::encodeName(SingleInstanceGuard::markerPath());
        const time_t hourAgo = QDateTime::currentDateTime().addSecs(-3600).toSecsSinceEpoch();
        const utimbuf times{hourAgo, hourAgo};
        QCOMPARE(::utime(path.constData(), &times), 0);
        SingleInstanceGuard late;
        QCOMPARE(late.acquire(), SingleInstanceGuard::Result::AlreadyRunning);
    }

    // The lock file lies in the folder TMPDIR names by its whole path, else
    // in the system's temporary folder: never in the working folder.
    void lockFolderIsFixed_data()
    {
        QTest::addColumn<QString>("tmpdir"); // "<private>" stands for a folder of the test's own
        QTest::addColumn<bool>("named");     // the lock lies in the folder named
        QTest::newRow("a folder") << "<private>" << true;
        QTest::newRow("unset") << QString() << false;
        QTest::newRow("a missing folder") << "<private>/missing" << false;
        QTest::newRow("a file") << "<private>/file" << false;
        QTest::newRow("a relative name") << "." << false;
        QTest::newRow("a relative name below") << "sub" << false;
    }
    void lockFolderIsFixed()
    {
        QFETCH(QString, tmpdir);
        QFETCH(bool, named);
        const QString value = QString(tmpdir).replace("<private>", m_tmp.path());
        QVERIFY(writeWholeFile(m_tmp.path() + "/file", "x"));
        QVERIFY(QDir(m_tmp.path()).mkpath("sub"));
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_tmp.path()));
        if (tmpdir.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", QFile::encodeName(value));
        const QString path = SingleInstanceGuard::markerPath();
        QDir::setCurrent(before);
        qputenv("TMPDIR", m_tmp.path().toUtf8());
        QCOMPARE(path, (named ? value : QDir(QStringLiteral("/tmp")).canonicalPath()) + "/EYMH.lock");
    }

    // Another temporary folder is another host-wide scope.
    void otherFolderIsIndependent()
    {
        SingleInstanceGuard here;
        QCOMPARE(here.acquire(), SingleInstanceGuard::Result::Passed);
        QTemporaryDir other;
        qputenv("TMPDIR", other.path().toUtf8());
        SingleInstanceGuard there;
        QCOMPARE(there.acquire(), SingleInstanceGuard::Result::Passed);
        qputenv("TMPDIR", m_tmp.path().toUtf8());
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
