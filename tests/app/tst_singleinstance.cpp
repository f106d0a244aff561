// The single-instance guard: one holder per temporary folder, whoever runs
// it; a lock file that nobody holds is locked again at once, whatever it
// says, whoever left it and however it ended; what lies at the lock file's
// place or beside it never hangs a start, never costs more than a moment,
// and is never made, truncated or removed through a link. The lock lies in
// the folder TMPDIR names, or in /tmp, never in the working folder.
//
// Starts that must be processes of their own (under another account, ended
// by a signal, many at once) run the guard probe (tests/app/guardprobe.cpp).

#include "accountsupport.h"
#include "app/singleinstance.h"
#include "pipesupport.h"
#include "testsupport.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <paths.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A start that hangs would hang for ever: this is far beyond any start.
constexpr int kHangLimitMs = 20000;

using Result = SingleInstanceGuard::Result;

// Sets the file's times an hour back (a file left from long ago).
bool age(const QString& path)
{
    const time_t hourAgo = QDateTime::currentDateTime().addSecs(-3600).toSecsSinceEpoch();
    const timespec times[2] = {{hourAgo, 0}, {hourAgo, 0}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

// A lock file left by a crash long ago, in QLockFile's lines: an ended
// process, the program, this host.
bool layStaleLock(const QString& path, mode_t mode = 0644)
{
    const QByteArray text =
        QByteArray::number(endedProcessId()) + "\nupsmonitor\n" + QSysInfo::machineHostName().toUtf8() + "\n";
    return writeWholeFile(path, text) && ::chmod(QFile::encodeName(path).constData(), mode) == 0 && age(path);
}

// What lies at a path, as far as the guard could change it.
QString stateOf(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0)
        return QStringLiteral("missing");
    QString state = QStringLiteral("mode %1 inode %2 size %3 mtime %4.%5 owner %6")
                        .arg(info.st_mode, 0, 8)
                        .arg(info.st_ino)
                        .arg(info.st_size)
                        .arg(info.st_mtim.tv_sec)
                        .arg(info.st_mtim.tv_nsec)
                        .arg(info.st_uid);
    if (S_ISLNK(info.st_mode))
        state += " -> " + QFileInfo(path).symLinkTarget();
    else if (S_ISREG(info.st_mode) && info.st_size < 4096)
        state += " " + QString::fromLatin1(readWholeFile(path).toHex());
    return state;
}

// The state of everything in a folder, by name.
QMap<QString, QString> folderState(const QString& folder)
{
    QMap<QString, QString> states;
    const auto names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names)
        states.insert(name, stateOf(folder + "/" + name));
    return states;
}

// The next whole line a helper process prints, within ms; empty when none
// came.
QByteArray nextLine(QProcess& process, int ms)
{
    QElapsedTimer wait;
    wait.start();
    while (!process.canReadLine() && wait.elapsed() < ms && process.state() != QProcess::NotRunning)
        process.waitForReadyRead(50);
    return process.readLine().trimmed();
}

ino_t inodeOf(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// The guard probe in a process of its own, with TMPDIR naming the folder.
class GuardProbe
{
public:
    GuardProbe(const QString& folder, bool otherAccount, mode_t mask = 022, bool go = false) : m_process(mask)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), folder);
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        startAsAccount(m_process, otherAccount, QStringLiteral(UPS_GUARD_PROBE),
                       go ? QStringList{QStringLiteral("--go")} : QStringList());
    }
    ~GuardProbe()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            signal(SIGKILL);
        m_process.waitForFinished(5000);
    }

    bool started() { return m_process.waitForStarted(kStartWaitMs); }
    qint64 pid() const { return m_process.processId(); }
    bool running() const { return m_process.state() == QProcess::Running; }

    // The next line the probe prints, within ms; empty when none came.
    QByteArray line(int ms) { return nextLine(m_process, ms); }
    // Waits for the guard's answer; false when none came (the start hangs).
    bool answer(int ms = kHangLimitMs)
    {
        const QList<QByteArray> words = line(ms).split(' ');
        if (words.size() != 3)
            return false;
        result = QString::fromLatin1(words.at(0));
        acquireMs = words.at(1).toLongLong();
        peakKiB = words.at(2).toLongLong();
        return true;
    }
    // The probe of "--go": acquires once told to.
    void go() { m_process.write("go\n"); }
    // A probe that passed ends and lets go.
    bool end()
    {
        m_process.closeWriteChannel();
        return m_process.waitForFinished(kStartWaitMs);
    }
    bool endBy(int number)
    {
        return signal(number) && m_process.waitForFinished(kStartWaitMs)
            && m_process.exitStatus() == QProcess::CrashExit;
    }

    QString result;
    qint64 acquireMs = -1;
    qint64 peakKiB = -1;

private:
    // Signals the probe's own process only (never a process group).
    bool signal(int number)
    {
        const qint64 id = m_process.processId();
        return m_process.state() != QProcess::NotRunning && id > 0 && ::kill(static_cast<pid_t>(id), number) == 0;
    }

    UmaskProcess m_process;
};

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_tmp;
    // Where folders that other accounts reach can be made.
    QString m_open;

    // A folder like the system's temporary folder, for one case.
    std::unique_ptr<QTemporaryDir> sharedFolder() const
    {
        auto folder = std::make_unique<QTemporaryDir>(m_open + "/tst_singleinstance-XXXXXX");
        if (!folder->isValid() || !makeSharedFolder(folder->path()))
            return nullptr;
        return folder;
    }

    // The first line of the lock file: the holder's process id.
    static QByteArray holderLine(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readLine().trimmed() : QByteArray();
    }

    // A process that keeps the file locked (flock, through a descriptor
    // opened for reading or for writing) until its input ends.
    static bool startLocker(QProcess& locker, const QString& path, const QString& how)
    {
        locker.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import fcntl, sys\n"
                                     "f = open(sys.argv[1], sys.argv[2])\n"
                                     "fcntl.flock(f, fcntl.LOCK_EX)\n"
                                     "print('locked', flush=True)\n"
                                     "sys.stdin.read()\n"),
                      path, how});
        return nextLine(locker, kStartWaitMs) == "locked";
    }

private slots:
    void initTestCase()
    {
        m_open = QDir::tempPath();
        if (!passableByOthers(m_open + "/x"))
            m_open = QDir(QStringLiteral(_PATH_TMP)).canonicalPath();
        QVERIFY(m_tmp.isValid());
        qputenv("TMPDIR", m_tmp.path().toUtf8());
        QCOMPARE(SingleInstanceGuard::markerPath(), m_tmp.path() + "/EYMH.lock");
    }

    void init() { QFile::remove(SingleInstanceGuard::markerPath()); }

    void oneHolderAtATime()
    {
        SingleInstanceGuard first;
        QCOMPARE(first.acquire(), Result::Passed);
        QVERIFY(first.holds());
        const PinnedPlace pinned(SingleInstanceGuard::markerPath()); // never freed meanwhile
        const ino_t inode = pinned.inode();
        {
            SingleInstanceGuard second;
            QCOMPARE(second.acquire(), Result::AlreadyRunning);
            QVERIFY(!second.holds());
        }
        // The turned-away guard took nothing with it.
        SingleInstanceGuard third;
        QCOMPARE(third.acquire(), Result::AlreadyRunning);

        // Released (a restart): the file stays and the next instance passes.
        first.releaseMarker();
        QVERIFY(!first.holds());
        QCOMPARE(inodeOf(SingleInstanceGuard::markerPath()), inode);
        SingleInstanceGuard restarted;
        QCOMPARE(restarted.acquire(), Result::Passed);
        QCOMPARE(SingleInstanceGuard::current(), &restarted);
        QCOMPARE(inodeOf(SingleInstanceGuard::markerPath()), inode);
    }

    // The file made by a start reads the holder's lines and may be opened
    // (and so locked) by every account, whatever the umask.
    void holderLinesAndMode()
    {
        const mode_t before = ::umask(077);
        SingleInstanceGuard guard;
        const Result result = guard.acquire();
        ::umask(before);
        QCOMPARE(result, Result::Passed);
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(guard.lockFilePath()).constData(), &info), 0);
        QCOMPARE(info.st_mode & 07777, mode_t(0644));
        QCOMPARE(readWholeFile(guard.lockFilePath()),
                 QByteArray::number(QCoreApplication::applicationPid()) + "\n"
                     + QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8() + "\n"
                     + QSysInfo::machineHostName().toUtf8() + "\n");
    }

    // A lock file that nobody keeps locked is no instance, whatever it
    // says (a holder that ended, on this host or another, a process that
    // runs under the id, text of a power loss) and however young: it is
    // locked again at once, in its place, and then names this holder.
    void leftContentIsNoHolder_data()
    {
        QTest::addColumn<QByteArray>("content"); // %1: an ended process, %2: a living one
        QTest::addColumn<bool>("young");
        const QByteArray host = QSysInfo::machineHostName().toUtf8();
        QTest::newRow("ended, this host") << "%1\nupsmonitor\n" + host + "\n" << false;
        QTest::newRow("ended, another host") << QByteArray("%1\nupsmonitor\nupsmonitor-old-name\n") << false;
        QTest::newRow("ended, host line cut short") << "%1\nupsmonitor\n" + host << false;
        QTest::newRow("a living process under the id") << "%2\nupsmonitor\n" + host + "\n" << false;
        QTest::newRow("a living process of the recorded name") << "%2\nsleep\n" + host + "\n" << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("empty, just made") << QByteArray() << true;
        QTest::newRow("garbled") << QByteArray("\x01\xfe garbage\nmore\n") << false;
        QTest::newRow("process id 0") << QByteArray("0\nupsmonitor\n") << false;
        QTest::newRow("negative process id") << QByteArray("-5\nupsmonitor\n") << false;
    }
    void leftContentIsNoHolder()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, young);
        QProcess living;
        living.start(QStringLiteral("/bin/sleep"), {QStringLiteral("60")});
        QVERIFY(living.waitForStarted(kStartWaitMs));
        const QString path = SingleInstanceGuard::markerPath();
        content.replace("%1", QByteArray::number(endedProcessId())).replace("%2", QByteArray::number(living.processId()));
        QVERIFY(writeWholeFile(path, content));
        if (!young)
            QVERIFY(age(path));
        const PinnedPlace pinned(path); // never freed meanwhile
        const ino_t inode = pinned.inode();

        SingleInstanceGuard guard;
        QCOMPARE(guard.acquire(), Result::Passed);
        QCOMPARE(inodeOf(path), inode);
        QCOMPARE(holderLine(path), QByteArray::number(QCoreApplication::applicationPid()));
        SingleInstanceGuard second;
        QCOMPARE(second.acquire(), Result::AlreadyRunning);
        QCOMPARE(living.state(), QProcess::Running); // the other process is left alone
        stopProcess(living);
    }

    // A lock file that a process keeps locked is a running instance, however
    // old and whatever it says (not yet written, a holder that ended): the
    // start is turned away at once and the file is left as it is. Once the
    // lock goes, the next start passes.
    void lockedFileIsARunningInstance_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("how"); // the holder's descriptor: "r" or "r+"
        const QByteArray host = QSysInfo::machineHostName().toUtf8();
        QTest::newRow("locked, written") << "%1\nupsmonitor\n" + host + "\n" << "r+";
        QTest::newRow("locked, not yet written") << QByteArray() << "r+";
        QTest::newRow("locked through a read-only descriptor") << "%1\nupsmonitor\n" + host + "\n" << "r";
        QTest::newRow("locked, another host named") << QByteArray("%1\nupsmonitor\nelsewhere\n") << "r";
    }
    void lockedFileIsARunningInstance()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, how);
        const QString path = SingleInstanceGuard::markerPath();
        content.replace("%1", QByteArray::number(endedProcessId()));
        QVERIFY(writeWholeFile(path, content));
        QVERIFY(age(path));
        QProcess locker;
        QVERIFY(startLocker(locker, path, how));
        const QString before = stateOf(path);

        SingleInstanceGuard guard;
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(guard.acquire(), Result::AlreadyRunning);
        QVERIFY2(clock.elapsed() < kWaitSlackMs, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(stateOf(path), before);

        locker.closeWriteChannel();
        QVERIFY(locker.waitForFinished(kStartWaitMs));
        QCOMPARE(guard.acquire(), Result::Passed);
        QCOMPARE(holderLine(path), QByteArray::number(QCoreApplication::applicationPid()));
    }

    // Another start has just made the file and is about to lock it: this
    // one locks it first and passes; the other is turned away, and the file
    // stays the one it made.
    void fileMadeByAnotherStartBeforeItsLock()
    {
        const QString path = SingleInstanceGuard::markerPath();
        QProcess other;
        other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        other.start(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral("-c"),
                     QStringLiteral("import fcntl, os, sys\n"
                                    "fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT | os.O_EXCL, 0o644)\n"
                                    "print('made', flush=True)\n"
                                    "sys.stdin.readline()\n"
                                    "try:\n"
                                    "    fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)\n"
                                    "    print('locked', flush=True)\n"
                                    "except OSError:\n"
                                    "    print('refused', flush=True)\n"
                                    "sys.stdin.read()\n"),
                     path});
        QCOMPARE(nextLine(other, kStartWaitMs), QByteArray("made"));
        const PinnedPlace pinned(path); // never freed meanwhile
        const ino_t inode = pinned.inode();

        SingleInstanceGuard guard;
        QCOMPARE(guard.acquire(), Result::Passed);
        other.write("\n");
        QCOMPARE(nextLine(other, kStartWaitMs), QByteArray("refused"));
        QCOMPARE(inodeOf(path), inode);
        QVERIFY(guard.holds());
        other.closeWriteChannel();
        QVERIFY(other.waitForFinished(kStartWaitMs));
    }

    // What may lie at the lock file's place or beside it in a shared
    // temporary folder, left by a crash or by another account: the start
    // answers within a moment (a pipe is never waited on), runs where a
    // plain file or nothing lies at the place, and names the place where
    // anything else lies. Nothing in the folder or behind a link is made,
    // changed or removed; only a lock file found at the place is written,
    // in its place.
    void leftBehind_data()
    {
        QTest::addColumn<QString>("place");  // what lies at EYMH.lock
        QTest::addColumn<bool>("placeOfOther"); // it belongs to "nobody"
        QTest::addColumn<QString>("beside"); // what lies at EYMH.lock.rmlock
        QTest::addColumn<bool>("asOther");   // the start runs as "nobody"
        QTest::addColumn<QString>("expected");
        QTest::newRow("pipe beside a stale lock") << "stale" << false << "pipe" << false << "Passed";
        QTest::newRow("folder beside a stale lock") << "stale" << false << "folder" << false << "Passed";
        QTest::newRow("link to a recent file beside a stale lock")
            << "stale" << false << "link to a recent file" << false << "Passed";
        QTest::newRow("another account's stale lock and old file beside it")
            << "stale" << false << "old file" << true << "Passed";
        QTest::newRow("another account's stale lock") << "stale" << true << "none" << false << "Passed";
        QTest::newRow("another account's stale lock, 0600") << "stale 0600" << true << "none" << false << "Passed";
        QTest::newRow("another account's lock it may not read")
            << "stale 0600" << false << "none" << true << "NotUsable";
        QTest::newRow("another account's huge sparse lock") << "huge" << true << "none" << false << "Passed";
        QTest::newRow("huge sparse lock, read by another account") << "huge" << false << "none" << true << "Passed";
        QTest::newRow("hard link to a file elsewhere") << "hard link" << false << "none" << false << "Passed";
        QTest::newRow("link to a file") << "link to a file" << false << "none" << false << "NotUsable";
        QTest::newRow("another account's link to a file") << "link to a file" << true << "none" << false << "NotUsable";
        QTest::newRow("link to nothing") << "link to nothing" << false << "none" << false << "NotUsable";
        QTest::newRow("link, pipe beside") << "link to a file" << false << "pipe" << false << "NotUsable";
        QTest::newRow("pipe") << "pipe" << false << "none" << false << "NotUsable";
        QTest::newRow("folder") << "folder" << false << "none" << false << "NotUsable";
        QTest::newRow("folder another account may not write") << "read-only folder" << false << "none" << true << "NotMade";
    }
    void leftBehind()
    {
        QFETCH(QString, place);
        QFETCH(bool, placeOfOther);
        QFETCH(QString, beside);
        QFETCH(bool, asOther);
        QFETCH(QString, expected);
        if ((placeOfOther || asOther) && !otherAccountUnavailable().isEmpty())
            QSKIP(qPrintable(otherAccountUnavailable()));
        const auto folder = sharedFolder();
        QVERIFY(folder);
        const QString lock = folder->path() + "/EYMH.lock";
        const QByteArray lockName = QFile::encodeName(lock);
        QTemporaryDir outside(m_open + "/tst_singleinstance-XXXXXX"); // what links lead to
        QVERIFY(outside.isValid());
        const QString target = outside.path() + "/precious";
        QVERIFY(writeWholeFile(target, "not the lock\n"));
        QVERIFY(age(target));

        if (place == "stale" || place == "stale 0600") {
            QVERIFY(layStaleLock(lock, place == "stale" ? 0644 : 0600));
        } else if (place == "huge") {
            QVERIFY(writeWholeFile(lock, QByteArray()));
            QCOMPARE(::truncate(lockName.constData(), off_t(1) << 30), 0);
            QVERIFY(age(lock));
        } else if (place == "hard link") {
            QCOMPARE(::link(QFile::encodeName(target).constData(), lockName.constData()), 0);
        } else if (place == "link to a file" || place == "link to nothing") {
            const QString to = place == "link to a file" ? target : outside.path() + "/missing";
            QVERIFY(QFile::link(to, lock));
        } else if (place == "pipe") {
            QVERIFY(makePipe(lock, 0666));
        } else if (place == "folder") {
            QVERIFY(QDir().mkpath(lock + "/inside"));
        } else if (place == "read-only folder") {
            QCOMPARE(::chmod(QFile::encodeName(folder->path()).constData(), 0755), 0);
        }
        if (placeOfOther)
            QVERIFY(giveToOtherAccount(lock));
        const QString rmlock = lock + ".rmlock";
        if (beside == "pipe") {
            QVERIFY(makePipe(rmlock, 0666));
        } else if (beside == "folder") {
            QVERIFY(QDir().mkpath(rmlock));
        } else if (beside == "link to a recent file") {
            QVERIFY(writeWholeFile(outside.path() + "/recent", "recent\n"));
            QVERIFY(QFile::link(outside.path() + "/recent", rmlock));
        } else if (beside == "old file") {
            QVERIFY(layStaleLock(rmlock));
        }

        // The time and memory a start takes over an empty folder.
        const auto empty = sharedFolder();
        QVERIFY(empty);
        GuardProbe reference(empty->path(), asOther);
        QVERIFY(reference.started());
        QVERIFY(reference.answer());
        QCOMPARE(reference.result, QString("Passed"));

        const QMap<QString, QString> before = folderState(folder->path());
        const QMap<QString, QString> outsideBefore = folderState(outside.path());
        const PinnedPlace pinned(lock); // never freed meanwhile
        const ino_t lockInode = pinned.inode();
        GuardProbe start(folder->path(), asOther);
        QVERIFY(start.started());
        QVERIFY2(start.answer(), "the start hangs");
        QCOMPARE(start.result, expected);
        // Judged in a moment and in a few KiB, whatever lies there.
        QVERIFY2(start.acquireMs < reference.acquireMs + kWaitSlackMs,
                 qPrintable(QString("%1 ms, %2 ms over an empty folder").arg(start.acquireMs).arg(reference.acquireMs)));
        QVERIFY2(start.peakKiB < reference.peakKiB + 8192,
                 qPrintable(QString("%1 KiB, %2 KiB over an empty folder").arg(start.peakKiB).arg(reference.peakKiB)));

        QMap<QString, QString> after = folderState(folder->path());
        QCOMPARE(folderState(outside.path()), outsideBefore);
        if (expected == "Passed") {
            // The lock file was locked in its place: the same file, or one made
            // where there was none.
            QVERIFY(after.contains("EYMH.lock"));
            if (lockInode != 0)
                QCOMPARE(inodeOf(lock), lockInode);
            QVERIFY(QFileInfo(lock).isFile() && !QFileInfo(lock).isSymLink());
            after.remove("EYMH.lock");
            QMap<QString, QString> rest = before;
            rest.remove("EYMH.lock");
            QCOMPARE(after, rest);
            GuardProbe second(folder->path(), false);
            QVERIFY(second.started());
            QVERIFY(second.answer());
            QCOMPARE(second.result, QString("AlreadyRunning"));
        } else {
            QCOMPARE(after, before);
        }
    }

    // A running instance of any account, started with umask 077, turns the
    // next start of any account away; the holder runs on undisturbed.
    void livingHolderOfAnyAccount_data()
    {
        QTest::addColumn<bool>("holderOther");
        QTest::addColumn<bool>("starterOther");
        QTest::newRow("same account") << false << false;
        QTest::newRow("another account's holder") << true << false;
        QTest::newRow("this account's holder, another account starts") << false << true;
    }
    void livingHolderOfAnyAccount()
    {
        QFETCH(bool, holderOther);
        QFETCH(bool, starterOther);
        if ((holderOther || starterOther) && !otherAccountUnavailable().isEmpty())
            QSKIP(qPrintable(otherAccountUnavailable()));
        const auto folder = sharedFolder();
        QVERIFY(folder);
        GuardProbe holder(folder->path(), holderOther, 077);
        QVERIFY(holder.started());
        QVERIFY(holder.answer());
        QCOMPARE(holder.result, QString("Passed"));
        const QString lock = folder->path() + "/EYMH.lock";
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(lock).constData(), &info), 0);
        QCOMPARE(info.st_mode & 07777, mode_t(0644));
        QCOMPARE(holderLine(lock), QByteArray::number(holder.pid()));

        GuardProbe start(folder->path(), starterOther);
        QVERIFY(start.started());
        QVERIFY2(start.answer(), "the start hangs");
        QCOMPARE(start.result, QString("AlreadyRunning"));
        QVERIFY(holder.running());
        QCOMPARE(holderLine(lock), QByteArray::number(holder.pid()));
    }

    // A holder ended by a signal (a crash, a logout) leaves its file behind
    // and nothing else: the next start, of any account, passes at once and
    // locks that very file.
    void endedHolderLetsTheNextStartPass_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("holderOther");
        QTest::addColumn<bool>("starterOther");
        QTest::newRow("SIGKILL") << int(SIGKILL) << false << false;
        QTest::newRow("SIGTERM") << int(SIGTERM) << false << false;
        QTest::newRow("SIGKILL, another account starts") << int(SIGKILL) << false << true;
        QTest::newRow("SIGTERM, another account starts") << int(SIGTERM) << false << true;
        QTest::newRow("another account's holder, SIGKILL") << int(SIGKILL) << true << false;
    }
    void endedHolderLetsTheNextStartPass()
    {
        QFETCH(int, signal);
        QFETCH(bool, holderOther);
        QFETCH(bool, starterOther);
        if ((holderOther || starterOther) && !otherAccountUnavailable().isEmpty())
            QSKIP(qPrintable(otherAccountUnavailable()));
        const auto folder = sharedFolder();
        QVERIFY(folder);
        const QString lock = folder->path() + "/EYMH.lock";
        GuardProbe holder(folder->path(), holderOther);
        QVERIFY(holder.started());
        QVERIFY(holder.answer());
        QCOMPARE(holder.result, QString("Passed"));
        const PinnedPlace pinned(lock); // never freed meanwhile
        const ino_t inode = pinned.inode();
        QVERIFY(holder.endBy(signal));

        GuardProbe next(folder->path(), starterOther);
        QVERIFY(next.started());
        QVERIFY2(next.answer(), "the start hangs");
        QCOMPARE(next.result, QString("Passed"));
        QCOMPARE(inodeOf(lock), inode);
        QCOMPARE(folderState(folder->path()).keys(), QStringList{"EYMH.lock"});
    }

    // Many starts at the same moment, over no lock file or over a stale
    // one, of one account or of two: exactly one passes, round after round,
    // and a stale file is locked where it lies.
    void racingStartsLetOneThrough_data()
    {
        QTest::addColumn<bool>("stale");
        QTest::addColumn<bool>("twoAccounts");
        QTest::newRow("no lock file") << false << false;
        QTest::newRow("stale lock file") << true << false;
        QTest::newRow("stale lock file, two accounts") << true << true;
    }
    void racingStartsLetOneThrough()
    {
        QFETCH(bool, stale);
        QFETCH(bool, twoAccounts);
        if (twoAccounts && !otherAccountUnavailable().isEmpty())
            QSKIP(qPrintable(otherAccountUnavailable()));
        constexpr int kRounds = 5;
        constexpr int kStarts = 10;
        for (int round = 0; round < kRounds; ++round) {
            const auto folder = sharedFolder();
            QVERIFY(folder);
            const QString lock = folder->path() + "/EYMH.lock";
            if (stale)
                QVERIFY(layStaleLock(lock));
            const PinnedPlace pinned(lock); // never freed meanwhile
            std::vector<std::unique_ptr<GuardProbe>> starts;
            for (int i = 0; i < kStarts; ++i) {
                starts.push_back(std::make_unique<GuardProbe>(folder->path(), twoAccounts && i % 2 == 1, 022, true));
                QVERIFY(starts.back()->started());
            }
            for (auto& start : starts)
                QCOMPARE(start->line(kStartWaitMs), QByteArray("ready"));
            for (auto& start : starts)
                start->go();
            int passed = 0;
            for (auto& start : starts) {
                QVERIFY2(start->answer(), "a start hangs");
                QVERIFY2(start->result == "Passed" || start->result == "AlreadyRunning", qPrintable(start->result));
                passed += start->result == "Passed" ? 1 : 0;
            }
            QCOMPARE(passed, 1);
            // A stale file is locked in its place, never replaced.
            if (stale)
                QCOMPARE(PinnedPlace(lock).inode(), pinned.inode());
        }
    }

    // An hour-old lock of a living instance still turns the next one away.
    void oldLockOfLivingHolderIsKept()
    {
        SingleInstanceGuard holder;
        QCOMPARE(holder.acquire(), Result::Passed);
        QVERIFY(age(SingleInstanceGuard::markerPath()));
        SingleInstanceGuard late;
        QCOMPARE(late.acquire(), Result::AlreadyRunning);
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
        QCOMPARE(here.acquire(), Result::Passed);
        QTemporaryDir other;
        qputenv("TMPDIR", other.path().toUtf8());
        SingleInstanceGuard there;
        QCOMPARE(there.acquire(), Result::Passed);
        qputenv("TMPDIR", m_tmp.path().toUtf8());
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
