// Starts the built program in folders of its own and checks the start-up
// as a user sees it: settings files, the single-instance guard (its boxes
// and its lock file), the log.

#include "accountsupport.h"
#include "configsupport.h"
#include "pipesupport.h"
#include "testsupport.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <paths.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace {

// Lays the program into a folder: the executable, its Config/ folder, its
// texts (not its font).
bool layProgram(const QString& folder)
{
    const QString bin = QStringLiteral(UPS_BIN_DIR);
    const QString exe = folder + "/upsmonitor";
    return QFile::copy(bin + "/upsmonitor", exe)
        && QFile::setPermissions(exe, QFile::permissions(exe) | QFileDevice::ExeOwner | QFileDevice::ExeOther
                                          | QFileDevice::ReadOther)
        && copyTree(bin + "/Config", folder + "/Config")
        && QFile::copy(bin + "/language.json", folder + "/language.json");
}

// Whether a process keeps the file locked (flock) right now.
bool heldByAProcess(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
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
    // Its standard error goes to the test's own, or is kept (keepErrors).
    QProcess* start(const QString& folder, const QString& tmpdir, bool otherAccount = false, mode_t mask = 022,
                    bool keepErrors = false)
    {
        QProcess* p = new UmaskProcess(mask, this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("TMPDIR", tmpdir);
        env.insert("UPSMONITOR_PROMPT_LOG", folder + "/prompts.txt");
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(folder);
        p->setProcessChannelMode(keepErrors ? QProcess::SeparateChannels : QProcess::ForwardedErrorChannel);
        startAsAccount(*p, otherAccount && ::geteuid() == 0, folder + "/upsmonitor");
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
        // Its own process only: an ended one has no id (0 would name the
        // test's process group).
        const qint64 id = p->processId();
        if (p->state() != QProcess::NotRunning && id > 0)
            ::kill(static_cast<pid_t>(id), SIGKILL);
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
        QCOMPARE(IniFileSettings(m_folder.path() + "/connProtocol.ini")->value("CONN/PROTOCOL").toString(),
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
    // another host (the machine renamed) or with its host line cut short,
    // or with a pipe or a folder beside it where an earlier take-over of a
    // lock file kept its own. The program starts over it at once, in that
    // very file, leaves what lies beside it alone, and still turns a second
    // instance away while it runs.
    void startsOverStaleLock_data()
    {
        QTest::addColumn<QByteArray>("content"); // %1: the id of an ended process
        QTest::addColumn<QString>("beside");     // what lies at EYMH.lock.rmlock
        const QByteArray ended = "%1\nupsmonitor\n" + QSysInfo::machineHostName().toUtf8() + "\n";
        QTest::newRow("empty") << QByteArray() << "";
        QTest::newRow("garbled") << QByteArray("\x7f\x02garbled\n") << "";
        QTest::newRow("another host") << QByteArray("%1\nupsmonitor\nupsmonitor-old-name\n") << "";
        QTest::newRow("host line cut short") << "%1\nupsmonitor\n" + QSysInfo::machineHostName().toUtf8() << "";
        QTest::newRow("a pipe beside") << ended << "pipe";
        QTest::newRow("a folder beside") << ended << "folder";
    }
    void startsOverStaleLock()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, beside);
        QFile::remove(promptLog());
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QString lock = tmp.path() + "/EYMH.lock";
        const QString rmlock = lock + ".rmlock";
        QVERIFY(writeWholeFile(lock, content.replace("%1", QByteArray::number(endedProcessId()))));
        QVERIFY(dayOld(lock));
        if (beside == "pipe")
            QVERIFY(makePipe(rmlock, 0644));
        else if (beside == "folder")
            QVERIFY(QDir().mkpath(rmlock));
        const PinnedPlace pinned(lock); // never freed meanwhile

        QProcess* first = start(m_folder.path(), tmp.path());
        QVERIFY2(runsFor(first, 2500), "a start over a stale lock file must pass the guard");
        QProcess* second = start(m_folder.path(), tmp.path());
        QVERIFY2(second->waitForFinished(kStartWaitMs), "the second start hangs");
        QCOMPARE(second->exitCode(), 0);
        QCOMPARE(QString::fromUtf8(readWholeFile(promptLog())), QString("\tAn instance has already been running.\n"));
        QCOMPARE(first->state(), QProcess::Running);
        // Locked in its place, never replaced.
        QCOMPARE(PinnedPlace(lock).inode(), pinned.inode());
        QVERIFY(readWholeFile(lock).startsWith(QByteArray::number(first->processId()) + "\n"));
        if (!beside.isEmpty())
            QCOMPARE(QFileInfo(rmlock).isDir(), beside == "folder");
        QCOMPARE(QFileInfo::exists(rmlock), !beside.isEmpty());
        crash(first);
    }

    // A running instance of another account (started with umask 077) turns
    // this account's start away with the usual box, and the other way
    // round; once that instance is killed the start runs.
    void instanceOfAnotherAccount_data()
    {
        QTest::addColumn<bool>("holderOther"); // the running instance is another account's
        QTest::newRow("another account's instance, this account starts") << true;
        QTest::newRow("this account's instance, another account starts") << false;
    }
    void instanceOfAnotherAccount()
    {
        QFETCH(bool, holderOther);
        if (!otherAccountUnavailable().isEmpty())
            QSKIP(qPrintable(otherAccountUnavailable()));
        if (!passableByOthers(m_elsewhere.path()))
            QSKIP("the test's temporary folder is closed to other accounts");
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        QVERIFY(makeSharedFolder(tmp.path()));
        // The other account's program lies in the folder open to it.
        const QString holderFolder = holderOther ? m_elsewhere.path() : m_folder.path();
        const QString starterFolder = holderOther ? m_folder.path() : m_elsewhere.path();
        const QString starterPrompts = starterFolder + "/prompts.txt";
        QFile::remove(holderFolder + "/prompts.txt");
        QFile::remove(starterPrompts);

        QProcess* holder = start(holderFolder, tmp.path(), holderOther, 077);
        QVERIFY2(runsFor(holder, 2500), "the first start must pass the guard");
        QTRY_VERIFY_WITH_TIMEOUT(
            readWholeFile(tmp.path() + "/EYMH.lock").startsWith(QByteArray::number(holder->processId()) + "\n"),
            kStartWaitMs);

        QProcess* refused = start(starterFolder, tmp.path(), !holderOther);
        QVERIFY2(refused->waitForFinished(kStartWaitMs), "the second start hangs");
        QCOMPARE(refused->exitStatus(), QProcess::NormalExit);
        QCOMPARE(refused->exitCode(), 0);
        QCOMPARE(QString::fromUtf8(readWholeFile(starterPrompts)), QString("\tAn instance has already been running.\n"));
        QCOMPARE(holder->state(), QProcess::Running);
        QVERIFY(!QFileInfo::exists(holderFolder + "/prompts.txt"));

        crash(holder);
        QFile::remove(starterPrompts);
        QProcess* next = start(starterFolder, tmp.path(), !holderOther);
        QVERIFY2(runsFor(next, 2500), "a start after the other account's instance was killed must pass the guard");
        QVERIFY(!QFileInfo::exists(starterPrompts));
        crash(next);
    }

    // A lock file no instance holds that this account may not read (another
    // account's, mode 0600), or a temporary folder in which no lock file
    // can be made (read-only): the start ends (-1) with a box that names
    // the file or the folder. As root the program runs under another
    // account.
    void unusableLockPlaceIsNamed_data()
    {
        QTest::addColumn<QByteArray>("content"); // null: no lock file
        QTest::newRow("another account's lock it may not read")
            << "1\nupsmonitor\n" + QSysInfo::machineHostName().toUtf8() + "\n";
        QTest::newRow("read-only temporary folder") << QByteArray();
    }
    void unusableLockPlaceIsNamed()
    {
        QFETCH(QByteArray, content);
        if (!content.isNull() && !otherAccountUnavailable().isEmpty())
            QSKIP(qPrintable(otherAccountUnavailable()));
        if (::geteuid() == 0 && !passableByOthers(m_elsewhere.path()))
            QSKIP("the test's temporary folder is closed to other accounts");
        const QString prompts = m_elsewhere.path() + "/prompts.txt";
        QFile::remove(prompts);
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QString lock = tmp.path() + "/EYMH.lock";
        if (!content.isNull()) {
            QVERIFY(writeWholeFile(lock, content));
            QVERIFY(QFile::setPermissions(lock, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        }
        // Root's file in a shared (sticky) folder, or a folder this account
        // may not write.
        const bool shared = !content.isNull();
        QVERIFY(::chmod(QFile::encodeName(tmp.path()).constData(), shared ? 01777 : 0555) == 0);
        const auto writable = qScopeGuard([&tmp] { ::chmod(QFile::encodeName(tmp.path()).constData(), 0700); });

        QProcess* p = start(m_elsewhere.path(), tmp.path(), true);
        QVERIFY2(p->waitForFinished(kStartWaitMs), "the start hangs");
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

    // A named pipe in place of a file the program reads at start: the
    // program does not wait for a writer on it, it shows its window and the
    // log names the file and why. Where the window lacks its menus or
    // device list for it (the defaults hold the key the frame files are
    // enciphered with), a box names the file too.
    void pipeInPlaceOfAFile_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<bool>("boxed");
        QTest::newRow("defaults") << "Config/defaults.ini"
                                  << "defaults.ini not read (not a plain file): the built-in defaults are used" << true;
        QTest::newRow("menus") << "Config/Menu.xml" << "Menu.xml路径失败: not a plain file" << true;
        QTest::newRow("docks") << "Config/DockWidget.xml" << "DockWidget.xml路径失败: not a plain file" << true;
        QTest::newRow("style sheet") << "Config/QSS/stylesheet.qss" << "stylesheet.qss not read (not a plain file)"
                                     << false;
        QTest::newRow("intervals") << "Config/general.ini" << "general.ini not read (not a plain file)" << false;
        QTest::newRow("history texts") << "Config/HistoryLog.xml" << "HistoryLog.xml路径失败: not a plain file"
                                       << false;
        QTest::newRow("index file") << "Config/DeviceInfoMgr/DORAzozaZEV_K3_C.conf"
                                    << "index entry is not a regular file, skipped" << false;
        // (The password and small-machine files are read when their pages are.)
        for (const char* option : {"qt_config.ini", "restartSetting.ini"})
            QTest::newRow(option) << option << QString(option) + " not read (not a plain file)" << false;
        // Without the edition there is no menu file.
        QTest::newRow("connProtocol.ini") << "connProtocol.ini" << "connProtocol.ini not read (not a plain file)"
                                          << true;
        QTest::newRow("language file") << "language.json" << "language.json not read (not a plain file)" << false;
        QTest::newRow("font") << "fonts/Ubuntu-R.ttf" << "Ubuntu-R.ttf not read (not a plain file)" << false;
    }
    void pipeInPlaceOfAFile()
    {
        QFETCH(QString, file);
        QFETCH(QString, logged);
        QFETCH(bool, boxed);
        QTemporaryDir folder;
        QTemporaryDir tmpdir;
        QVERIFY(layProgram(folder.path()));
        const QString pipe = folder.path() + "/" + file;
        QFile::remove(pipe);
        QVERIFY(QDir().mkpath(QFileInfo(pipe).absolutePath()));
        QVERIFY(makePipe(pipe));
        const QString marks = folder.path() + "/marks.txt";
        qputenv("UPSMONITOR_STARTUP_MARKS", QFile::encodeName(marks));
        QProcess* p = start(folder.path(), tmpdir.path());
        qunsetenv("UPSMONITOR_STARTUP_MARKS");
        const auto end = qScopeGuard([&] {
            crash(p);
            // A reader the pipe still held is let go.
            const int writer = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                ::close(writer);
        });
        QTRY_VERIFY_WITH_TIMEOUT(readWholeFile(marks).contains("window shown"), kStartWaitMs);
        const QString prompts = folder.path() + "/prompts.txt";
        if (boxed)
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(prompts), kStartWaitMs);
        QVERIFY(runsFor(p, 500));
        const QString log = QString::fromUtf8(readWholeFile(folder.path() + "/UsrOperateLog.txt"));
        // Named once, never as a path left empty.
        QVERIFY2(log.count(logged) == 1, qPrintable(log.left(3000)));
        QVERIFY2(!log.contains(QString::fromUtf8("打开路径失败")), qPrintable(log.left(3000)));
        const QString shown = QString::fromUtf8(readWholeFile(prompts));
        if (boxed) {
            QVERIFY2(shown.contains(QStringLiteral("“%1”：不是普通文件").arg(pipe)), qPrintable(shown));
            QCOMPARE(shown.count('\n'), 1);
        } else {
            QVERIFY2(shown.isEmpty(), qPrintable(shown));
        }
    }

    // What changes of the option files and of the autostart entry left
    // when a run was killed within one (a hidden copy, the .lock file and
    // the temporary file of earlier versions) is gone soon after the next
    // start has its window up; other hidden files stay.
    void leftoversOfChangesRemovedAtStart()
    {
        QTemporaryDir folder;
        QTemporaryDir tmpdir;
        QTemporaryDir config;
        QVERIFY(layProgram(folder.path()));
        QVERIFY(writeWholeFile(folder.path() + "/qt_config.ini", "[user_Info]\nlanguageId=0\n"));
        const QStringList leftovers = {".qt_config.ini.0123abcd", ".restartSetting.ini.89abcdef.lock",
                                       ".softwarePassword.ini.00c0ffee", ".comPorts.ini.00000000.Ab12Cd"};
        const QStringList others = {".qt_config.ini.bak", ".notes.0123abcd"};
        for (const QString& name : leftovers + others)
            QVERIFY(writeWholeFile(folder.path() + "/" + name, "x"));
        const QString autostart = config.path() + "/autostart";
        QVERIFY(QDir().mkpath(autostart));
        QVERIFY(writeWholeFile(autostart + "/upsmonitor.desktop", "[Desktop Entry]\n"));
        const QStringList entryLeftovers = {".upsmonitor.desktop.4567cdef", ".upsmonitor.desktop.0badf00d.Zz9Yy8"};
        const QStringList entryOthers = {".upsmonitor.desktop.bak", ".other.desktop.4567cdef"};
        for (const QString& name : entryLeftovers + entryOthers)
            QVERIFY(writeWholeFile(autostart + "/" + name, "x"));
        const QString marks = folder.path() + "/marks.txt";
        qputenv("UPSMONITOR_STARTUP_MARKS", QFile::encodeName(marks));
        const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        QProcess* p = start(folder.path(), tmpdir.path());
        qunsetenv("UPSMONITOR_STARTUP_MARKS");
        if (configHome.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", configHome);
        const auto end = qScopeGuard([&] { crash(p); });
        QTRY_VERIFY_WITH_TIMEOUT(readWholeFile(marks).contains("window shown"), kStartWaitMs);
        auto hiddenIn = [](const QString& path) {
            QStringList hidden = QDir(path).entryList({".*"}, QDir::Files | QDir::Hidden);
            hidden.sort();
            return hidden;
        };
        QStringList expected = others;
        expected.sort();
        // Removed in a thread of its own once the window is shown.
        QTRY_COMPARE_WITH_TIMEOUT(hiddenIn(folder.path()), expected, kStartWaitMs);
        expected = entryOthers;
        expected.sort();
        QTRY_COMPARE_WITH_TIMEOUT(hiddenIn(autostart), expected, kStartWaitMs);
        QCOMPARE(readWholeFile(autostart + "/upsmonitor.desktop"), QByteArray("[Desktop Entry]\n"));
    }

    // A named pipe at the log file's place, or a link to one with a reader
    // on it: the program does not wait for a reader, shows its window,
    // writes nothing into the pipe and says once on standard error that it
    // runs without its log file.
    void pipeInPlaceOfTheLog_data()
    {
        QTest::addColumn<bool>("linkWithReader");
        QTest::newRow("pipe") << false;
        QTest::newRow("link to a pipe with a reader") << true;
    }
    void pipeInPlaceOfTheLog()
    {
        QFETCH(bool, linkWithReader);
        QTemporaryDir folder;
        QTemporaryDir tmpdir;
        QVERIFY(layProgram(folder.path()));
        const QString log = folder.path() + "/UsrOperateLog.txt";
        const QString pipe = linkWithReader ? folder.path() + "/pipe" : log;
        QVERIFY(makePipe(pipe));
        if (linkWithReader)
            QVERIFY(QFile::link(pipe, log));
        const int reader =
            linkWithReader ? ::open(QFile::encodeName(pipe).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
        QVERIFY(!linkWithReader || reader >= 0);
        const QString marks = folder.path() + "/marks.txt";
        qputenv("UPSMONITOR_STARTUP_MARKS", QFile::encodeName(marks));
        QProcess* p = start(folder.path(), tmpdir.path(), false, 022, true);
        qunsetenv("UPSMONITOR_STARTUP_MARKS");
        const auto end = qScopeGuard([&] {
            crash(p);
            if (reader >= 0)
                ::close(reader);
            else
                releasePipe(pipe); // a writer the pipe still held is let go
        });
        QTRY_VERIFY_WITH_TIMEOUT(readWholeFile(marks).contains("window shown"), kStartWaitMs);
        QVERIFY(runsFor(p, 500));
        const QString said = QString::fromLocal8Bit(p->readAllStandardError());
        const QString notice =
            QDir(folder.path()).canonicalPath()
            + "/UsrOperateLog.txt not written (not a plain file): messages are not logged to a file\n";
        QVERIFY2(said.contains(notice) && said.count(notice) == 1, qPrintable(said));
        if (reader >= 0) {
            char byte = 0;
            QVERIFY(::read(reader, &byte, 1) <= 0); // nothing in it (no writer left, or one that wrote nothing)
        }
        QVERIFY(QFileInfo(log).isSymLink() == linkWithReader);
    }

    // The program started under a file size limit its log has already
    // reached, with SIGXFSZ at its default action as a user's shell or
    // service manager leaves it (prlimit --fsize, env --default-signal): it
    // shows its window and runs on; the log keeps its lines as they were
    // and standard error says once that it is not written and why.
    void runsUnderAFileSizeLimit()
    {
        const QString prlimit = QStandardPaths::findExecutable("prlimit");
        const QString env = QStandardPaths::findExecutable("env");
        if (prlimit.isEmpty() || env.isEmpty())
            QSKIP("prlimit or env is missing");
        QTemporaryDir folder;
        QTemporaryDir tmpdir;
        QVERIFY(layProgram(folder.path()));
        constexpr int kLimit = 64 * 1024;
        QByteArray earlier;
        while (earlier.size() <= kLimit)
            earlier += "Message:an earlier run File:  Line:0  Function:  DateTime:2026-12-01 10:00:00 Tue\r\n";
        const QString log = folder.path() + "/UsrOperateLog.txt";
        QVERIFY(writeWholeFile(log, earlier));
        const QString marks = folder.path() + "/marks.txt";

        QProcess p;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("TMPDIR", tmpdir.path());
        environment.insert("UPSMONITOR_PROMPT_LOG", folder.path() + "/prompts.txt");
        environment.insert("UPSMONITOR_STARTUP_MARKS", marks);
        environment.insert("LC_ALL", "C"); // the system's words for the cause, in English
        environment.remove("LANGUAGE");
        p.setProcessEnvironment(environment);
        p.setWorkingDirectory(folder.path());
        p.start(prlimit, {QStringLiteral("--fsize=%1").arg(kLimit), "--", env, "--default-signal=XFSZ",
                          folder.path() + "/upsmonitor"});
        QVERIFY(p.waitForStarted(kStartWaitMs));
        const auto end = qScopeGuard([&] { crash(&p); });
        QTRY_VERIFY_WITH_TIMEOUT(readWholeFile(marks).contains("window shown") || p.state() != QProcess::Running,
                                 kStartWaitMs);
        QVERIFY2(runsFor(&p, 1500), qPrintable(QStringLiteral("ended: status %1, code %2")
                                                   .arg(p.exitStatus())
                                                   .arg(p.exitCode())));
        const QString said = QString::fromLocal8Bit(p.readAllStandardError());
        const QString notice = QDir(folder.path()).canonicalPath()
            + "/UsrOperateLog.txt not written (File too large): messages are not logged to a file\n";
        QVERIFY2(said.count(notice) == 1, qPrintable(said));
        QCOMPARE(readWholeFile(log), earlier);
        QVERIFY(QFile::exists(folder.path() + "/restartSetting.ini"));
    }

    // A defaults file of 300 MB (sparse) is refused at once: the window
    // comes up about as soon as with the file laid by the build (the
    // reference, taken in this run), and a box names the file as too large.
    void hugeDefaultsFile()
    {
        auto windowShownAfter = [this](const QString& folder) {
            QTemporaryDir tmpdir;
            const QString marks = folder + "/marks.txt";
            qputenv("UPSMONITOR_STARTUP_MARKS", QFile::encodeName(marks));
            QProcess* p = start(folder, tmpdir.path());
            qunsetenv("UPSMONITOR_STARTUP_MARKS");
            double ms = -1;
            QElapsedTimer clock;
            clock.start();
            while (ms < 0 && clock.elapsed() < 3 * kStartWaitMs && p->state() == QProcess::Running) {
                for (const QString& line : QString::fromUtf8(readWholeFile(marks)).split('\n')) {
                    if (line.endsWith(" window shown"))
                        ms = line.section(' ', 0, 0).toDouble();
                }
                QTest::qWait(50);
            }
            QTest::qWait(500);
            crash(p);
            return ms;
        };
        QTemporaryDir reference;
        QVERIFY(layProgram(reference.path()));
        const double referenceMs = windowShownAfter(reference.path());
        QVERIFY(referenceMs > 0);

        QTemporaryDir folder;
        QVERIFY(layProgram(folder.path()));
        const QString defaults = folder.path() + "/Config/defaults.ini";
        QFile file(defaults);
        QVERIFY(file.open(QIODevice::Append));
        QVERIFY(file.resize(300ll << 20));
        file.close();
        const double hugeMs = windowShownAfter(folder.path());
        QVERIFY(hugeMs > 0);
        QVERIFY2(hugeMs <= 3 * referenceMs + 5000,
                 qPrintable(QStringLiteral("%1 ms, reference %2 ms").arg(hugeMs).arg(referenceMs)));
        const QString shown = QString::fromUtf8(readWholeFile(folder.path() + "/prompts.txt"));
        QVERIFY2(shown.contains(QStringLiteral("“%1”：文件过大").arg(defaults)), qPrintable(shown));
        const QString log = QString::fromUtf8(readWholeFile(folder.path() + "/UsrOperateLog.txt"));
        QVERIFY(log.contains("defaults.ini not read (larger than 4 MB): the built-in defaults are used"));
    }

    // TMPDIR naming no folder: the lock file lies in the system's temporary
    // folder, not in the working folder, so a start from another folder is
    // still turned away while the first instance runs.
    void missingTemporaryFolderFallsBackToTheSystemOne()
    {
        const QString systemLock = QDir(QStringLiteral(_PATH_TMP)).canonicalPath() + "/EYMH.lock";
        if (heldByAProcess(systemLock))
            QSKIP("an instance of another run holds the system's lock file");
        const bool leftBefore = QFileInfo::exists(systemLock) || QFileInfo(systemLock).isSymLink();
        if (leftBefore && !QFileInfo(systemLock).isFile())
            QSKIP("something other than a lock file lies at the system's lock file's place");
        const QString missing = m_ipc.path() + "/missing";
        QFile::remove(promptLog());
        QFile::remove(m_elsewhere.path() + "/prompts.txt");
        QProcess* first = start(m_folder.path(), missing);
        // The lock file of this run goes with it.
        const auto removeLock = qScopeGuard([&] {
            crash(first);
            if (!leftBefore)
                QFile::remove(systemLock);
        });
        QVERIFY2(runsFor(first, 2500), "the first start must pass the guard");
        QVERIFY(heldByAProcess(systemLock));
        QVERIFY(!QFileInfo::exists(m_folder.path() + "/EYMH.lock"));

        QProcess* second = start(m_elsewhere.path(), missing);
        QVERIFY(second->waitForFinished(kStartWaitMs));
        QCOMPARE(second->exitCode(), 0);
        QCOMPARE(QString::fromUtf8(readWholeFile(m_elsewhere.path() + "/prompts.txt")),
                 QString("\tAn instance has already been running.\n"));
        QVERIFY(!QFileInfo::exists(m_elsewhere.path() + "/EYMH.lock"));
        QCOMPARE(first->state(), QProcess::Running);
    }

    // Something other than a plain file at the lock file's place (a folder,
    // a pipe, a symbolic link): the start ends (-1) at once with a box that
    // names the file and what to do, and leaves the place, and whatever a
    // link leads to, as they were.
    void lockPlaceHoldsNoFile_data()
    {
        QTest::addColumn<QString>("place");
        QTest::newRow("folder") << "folder";
        QTest::newRow("pipe") << "pipe";
        QTest::newRow("link to a file") << "link to a file";
        QTest::newRow("link to nothing") << "link to nothing";
    }
    void lockPlaceHoldsNoFile()
    {
        QFETCH(QString, place);
        QFile::remove(promptLog());
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QString lock = tmp.path() + "/EYMH.lock";
        const QString target = m_ipc.path() + "/precious";
        QFile::remove(target);
        if (place == "folder") {
            QVERIFY(QDir().mkpath(lock + "/inside"));
        } else if (place == "pipe") {
            QVERIFY(makePipe(lock, 0644));
        } else {
            if (place == "link to a file") {
                QVERIFY(writeWholeFile(target, "not the lock\n"));
                QVERIFY(dayOld(target));
            }
            QVERIFY(QFile::link(target, lock));
        }
        const QFileInfo before(lock);
        const QByteArray targetBefore = readWholeFile(target);
        const QDateTime targetTime = QFileInfo(target).lastModified();

        QProcess* p = start(m_folder.path(), tmp.path());
        QVERIFY2(p->waitForFinished(kStartWaitMs), "the start does not end (it hangs, or runs)");
        QCOMPARE(p->exitCode(), 255);
        const QString prompts = QString::fromUtf8(readWholeFile(promptLog()));
        QVERIFY2(prompts.startsWith("PROMPT\t") && prompts.contains("“" + lock + "”") && !prompts.contains("already"),
                 qPrintable(prompts));
        const QFileInfo after(lock);
        QCOMPARE(after.isDir(), before.isDir());
        QCOMPARE(after.isSymLink(), before.isSymLink());
        // Nothing of the guard's beside it (Qt makes its runtime folder there).
        QCOMPARE(QDir(tmp.path()).entryList({"EYMH*"}, QDir::AllEntries | QDir::System | QDir::Hidden
                                                           | QDir::NoDotAndDotDot),
                 QStringList{"EYMH.lock"});
        QCOMPARE(QFileInfo::exists(target), place == "link to a file");
        QCOMPARE(readWholeFile(target), targetBefore);
        QCOMPARE(QFileInfo(target).lastModified(), targetTime);
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
