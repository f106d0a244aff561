#include "app/oplog.h"
#include "mountsupport.h"
#include "pipesupport.h"
#include "testsupport.h"

#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace {

QStringList logLines(const QString& path = QStringLiteral("UsrOperateLog.txt"))
{
    const QString text = QString::fromUtf8(readWholeFile(path));
    QStringList lines = text.split("\r\n");
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

const QRegularExpression kLine(
    R"(^Message:(.*) File:  Line:0  Function:  DateTime:\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \S+$)",
    QRegularExpression::DotMatchesEverythingOption);

// What standard error says when the log file in `folder` is not written.
QString toldNotWritten(const QString& folder, const QString& cause)
{
    return QDir(folder).canonicalPath() + "/UsrOperateLog.txt not written (" + cause
        + "): messages are not logged to a file\n";
}

// Standard error of this process, sent to the file `path` while this lives.
class StandardErrorToFile
{
public:
    explicit StandardErrorToFile(const QString& path) : m_path(path)
    {
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        m_sent = m_saved >= 0 && fd >= 0 && ::dup2(fd, STDERR_FILENO) == STDERR_FILENO;
        if (fd >= 0)
            ::close(fd);
    }
    ~StandardErrorToFile() { restore(); }
    StandardErrorToFile(const StandardErrorToFile&) = delete;
    StandardErrorToFile& operator=(const StandardErrorToFile&) = delete;

    bool isSent() const { return m_sent; }

    // What was said, standard error being given back first.
    QString said()
    {
        restore();
        return QString::fromLocal8Bit(readWholeFile(m_path));
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }

    QString m_path;
    int m_saved = -1;
    bool m_sent = false;
};

// A page of memory: what a tmpfs gives a file at a time.
qint64 pageSize()
{
    return ::sysconf(_SC_PAGESIZE);
}

// The mount option of a small tmpfs: a few pages.
QString smallFileSystemSize()
{
    return QStringLiteral("size=%1").arg(16 * pageSize());
}

// Runs the probe (the second argument, with the rest as its arguments) on a
// small tmpfs of the size in the first argument, mounted at "fs" in the
// working folder in a mount namespace of its own (nobody else sees the
// mount), and copies the log it leaves there to "copy" before the mount goes
// with the namespace. Exits 3 when the mount or the copy fails, with the
// probe's code otherwise.
const QString kSmallFileSystemRun = QStringLiteral(
    "mount -t tmpfs -o \"$1\" tmpfs fs || exit 3; cd fs || exit 3; probe=$2; shift 2; \"$probe\" \"$@\"; "
    "status=$?; cp UsrOperateLog.txt ../copy || exit 3; exit $status");

// Two copies of the probe (the first argument) logging into one log at
// once on a tmpfs (mounted with the options in the second argument, at
// "fs" in the working folder, in a mount namespace of its own), which a
// third process keeps full but for a little room made now and then: it
// fills the file system, then takes the number of bytes in the third
// argument off its filler every few milliseconds. Each copy sends its
// messages ("+many:" with the fourth argument for one copy and the fifth
// for the other); what each says on standard error goes to "a.said" and
// "b.said" in the working folder, the log to "copy". Exits 3 when the
// mount or the copy fails, 4 when a probe fails.
const QString kTwoWritersRun = QStringLiteral(
    "mount -t tmpfs -o \"$1\" tmpfs fs || exit 3; cd fs || exit 3; probe=$2; room=$3; "
    "dd if=/dev/zero of=filler bs=4096 2>/dev/null; "
    "(while [ ! -e ../stop ]; do truncate -s -\"$room\" filler || exit; sleep 0.002; done) & filling=$!; "
    "\"$probe\" \"$4\" 2>../a.said & a=$!; \"$probe\" \"$5\" 2>../b.said & b=$!; "
    "wait $a; first=$?; wait $b; second=$?; touch ../stop; wait $filling; "
    "cp UsrOperateLog.txt ../copy || exit 3; [ $first = 0 ] && [ $second = 0 ] || exit 4");

// Empty when a small tmpfs can be mounted at `mountPoint` in a mount
// namespace of its own (it is then tried once, and goes with the
// namespace); why not otherwise.
QString noSmallFileSystem(const QString& mountPoint)
{
    return privateMountsUnavailable(QStringLiteral("mount -t tmpfs -o \"$1\" tmpfs \"$2\""),
                                    {smallFileSystemSize(), mountPoint});
}

} // namespace

class TestOpLog : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_oldCwd;

private slots:
    void init()
    {
        m_oldCwd = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_dir.path()));
        QFile::remove("UsrOperateLog.txt");
        qInstallMessageHandler(operateLogMessageHandler);
    }
    void cleanup()
    {
        qInstallMessageHandler(nullptr);
        QDir::setCurrent(m_oldCwd);
    }

    void oneLinePerMessage()
    {
        qDebug("--->first");
        qWarning("second %d", 2);
        const QStringList lines = logLines();
        QCOMPARE(lines.size(), 2);
        QVERIFY2(kLine.match(lines[0]).hasMatch(), qPrintable(lines[0]));
        QCOMPARE(kLine.match(lines[0]).captured(1), QString("--->first"));
        QCOMPARE(kLine.match(lines[1]).captured(1), QString("second 2"));
    }

    void contextIsWritten()
    {
        QMessageLogContext context("file.cpp", 42, "void f()", "default");
        operateLogMessageHandler(QtDebugMsg, context, "with context %1");
        QCOMPARE(logLines().value(0).section("  DateTime:", 0, 0),
                 QString("Message:with context %1 File:file.cpp  Line:42  Function:void f()"));
    }

    void textKeepsLineBreaksAndNonAscii()
    {
        qDebug().noquote() << QString::fromUtf8("通信失败\nsecond part");
        const QByteArray bytes = readWholeFile("UsrOperateLog.txt");
        QVERIFY(bytes.startsWith(QString::fromUtf8("Message:通信失败\nsecond part File:").toUtf8()));
        QVERIFY(bytes.endsWith("\r\n"));
        QCOMPARE(bytes.count("\r\n"), 1);
    }

    void deletedFileStartsAgain()
    {
        qDebug("old");
        QVERIFY(QFile::remove("UsrOperateLog.txt"));
        qDebug("new");
        const QStringList lines = logLines();
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines[0].startsWith("Message:new "));
    }

    void threadsWriteWholeLines()
    {
        const int perThread = 200;
        QList<QThread*> threads;
        for (int t = 0; t < 4; ++t) {
            threads << QThread::create([t] {
                for (int i = 0; i < perThread; ++i)
                    qDebug("thread %d message %d %s", t, i, "padding padding padding padding");
            });
        }
        for (QThread* th : threads)
            th->start();
        for (QThread* th : threads) {
            th->wait();
            delete th;
        }
        const QStringList lines = logLines();
        QCOMPARE(lines.size(), 4 * perThread);
        for (const QString& line : lines)
            QVERIFY2(kLine.match(line).hasMatch(), qPrintable(line));
    }

    // A log file that cannot be created, for anyone, root included: its
    // name leads into a folder that is a regular file. The message is
    // dropped (standard error says so, once in the process) and the
    // program goes on; a later writable log gets the next.
    void unwritableLogDropsSilently()
    {
        QVERIFY(writeWholeFile("plain", "a regular file"));
        QVERIFY(QFile::link("plain/UsrOperateLog.txt", "UsrOperateLog.txt"));
        QFile probe("UsrOperateLog.txt");
        QVERIFY(!probe.open(QIODevice::WriteOnly | QIODevice::Append));
        qDebug("lost");
        QCOMPARE(readWholeFile("plain"), QByteArray("a regular file"));
        QVERIFY(!QFileInfo::exists("plain/UsrOperateLog.txt"));

        QVERIFY(QFile::remove("UsrOperateLog.txt"));
        qDebug("kept");
        const QStringList lines = logLines();
        QCOMPARE(lines.size(), 1);
        QCOMPARE(kLine.match(lines[0]).captured(1), QString("kept"));
    }

    // Messages that cannot be written, in stretches with a written one in
    // between, whatever keeps them out (here the log's place taken by a
    // pipe, then by a folder): standard error says once for each stretch,
    // and the messages after each are written.
    void toldOncePerStretch()
    {
        QTemporaryDir saidFolder;
        QVERIFY(saidFolder.isValid());
        StandardErrorToFile standardError(saidFolder.path() + "/said");
        QVERIFY(standardError.isSent());
        // A check that fails midway leaves no folder at the log's place for
        // the next test.
        const auto tidy = qScopeGuard([] {
            QDir().rmdir("UsrOperateLog.txt");
            QFile::remove("kept");
        });

        qDebug("one");
        QVERIFY(QFile::rename("UsrOperateLog.txt", "kept"));
        QVERIFY(makePipe("UsrOperateLog.txt"));
        qDebug("lost 1");
        qDebug("lost 2");
        QVERIFY(QFile::remove("UsrOperateLog.txt"));
        QVERIFY(QFile::rename("kept", "UsrOperateLog.txt"));
        qDebug("two");
        QVERIFY(QFile::rename("UsrOperateLog.txt", "kept"));
        QVERIFY(QDir().mkdir("UsrOperateLog.txt"));
        qDebug("lost 3");
        qDebug("lost 4");
        QVERIFY(QDir().rmdir("UsrOperateLog.txt"));
        QVERIFY(QFile::rename("kept", "UsrOperateLog.txt"));
        qDebug("three");

        const QString told = toldNotWritten(m_dir.path(), "not a plain file");
        QCOMPARE(standardError.said(), told + told);
        const QStringList lines = logLines();
        QCOMPARE(lines.size(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(kLine.match(lines[i]).captured(1), QStringList({"one", "two", "three"})[i]);
    }

    // Writes to the log file that fail, for a whole run of the handler in a
    // process of its own: its file system full (a small tmpfs) or the file
    // size limit of the process reached. A message that does not fit goes
    // in part before the write fails, and is taken out again: the file
    // holds whole lines only. Standard error says once for each stretch of
    // lost messages which file is not written, in the system's words for
    // why; once room is made, the next message is written.
    void writeFails_data()
    {
        QTest::addColumn<bool>("smallFileSystem");
        QTest::addColumn<QString>("noRoom");
        QTest::addColumn<QString>("room");
        QTest::addColumn<QString>("cause");
        QTest::newRow("full file system") << true << "+fill:filler" << "+remove:filler" << "No space left on device";
        QTest::newRow("file size limit") << false << "+limit:10" << "+unlimit" << "File too large";
    }
    void writeFails()
    {
        QFETCH(bool, smallFileSystem);
        QFETCH(QString, noRoom);
        QFETCH(QString, room);
        QFETCH(QString, cause);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());

        // Longer than a page of memory: the room left in the last page of
        // the log on a full tmpfs never holds it whole.
        const QString lost = " " + QString(int(pageSize()) + 1000, 'x');
        // Two stretches of lost messages, each ended by making room.
        const QStringList messages = {"first",  noRoom, "lost 1" + lost, "lost 2" + lost, "lost 3" + lost, room,
                                      "second", "third", noRoom, "lost 4" + lost, "lost 5" + lost, room, "fourth"};
        QProcess probe;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("LC_ALL", "C"); // the system's words for a cause, in English
        environment.remove("LANGUAGE");
        probe.setProcessEnvironment(environment);
        probe.setWorkingDirectory(folder.path());
        QString logFolder = folder.path();
        QString log = folder.path() + "/UsrOperateLog.txt";
        if (smallFileSystem) {
            logFolder = folder.path() + "/fs";
            log = folder.path() + "/copy";
            QVERIFY(QDir().mkdir(logFolder));
            const QString why = noSmallFileSystem(logFolder);
            if (!why.isEmpty())
                QSKIP(qPrintable(why));
            probe.start(unsharePath(), privateMountArguments(kSmallFileSystemRun,
                                                             QStringList{smallFileSystemSize(), UPS_OPLOG_PROBE}
                                                                 + messages));
        } else {
            probe.start(QStringLiteral(UPS_OPLOG_PROBE), messages);
        }
        QVERIFY(probe.waitForStarted(kStartWaitMs));
        if (!probe.waitForFinished(kStartWaitMs)) {
            // Its own child only.
            probe.kill();
            probe.waitForFinished(kStartWaitMs);
            QFAIL("the run of the handler does not end");
        }
        const QString said = QString::fromLocal8Bit(probe.readAllStandardError());
        QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
        QVERIFY2(probe.exitCode() == 0, qPrintable(said));

        const QString told = toldNotWritten(logFolder, cause);
        // Once in each stretch, between the steps that begin and end it.
        const QString stretch = "oplogprobe: " + noRoom + "\n" + told + "oplogprobe: " + room + "\n";
        QCOMPARE(said, stretch + stretch);
        const QByteArray bytes = readWholeFile(log);
        QVERIFY(bytes.endsWith("\r\n"));
        QVERIFY2(!bytes.contains("lost"), bytes.left(200).constData());
        const QStringList lines = logLines(log);
        QCOMPARE(lines.size(), 4);
        for (int i = 0; i < 4; ++i) {
            QVERIFY2(kLine.match(lines[i]).hasMatch(), qPrintable(lines[i]));
            QCOMPARE(kLine.match(lines[i]).captured(1), QStringList({"first", "second", "third", "fourth"})[i]);
        }
    }

    // Two programs started from one folder log into one file on a file
    // system that fills and frees up again and again while both write.
    // Every line of the log is whole; each program's messages are in it in
    // order, and each program told one notice for each stretch of its
    // messages that are not there: none that it wrote (and so did not
    // tell) was taken away again by the other's cut.
    void twoProgramsOnAFillingFileSystem()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString fileSystem = folder.path() + "/fs";
        QVERIFY(QDir().mkdir(fileSystem));
        const QString why = noSmallFileSystem(fileSystem);
        if (!why.isEmpty())
            QSKIP(qPrintable(why));

        // Messages longer than a page of memory: one that meets the end of
        // the room goes in part before its write fails.
        constexpr int kMessages = 600;
        const int length = int(pageSize()) + 900;
        QStringList steps;
        for (const char* tag : {"A", "B"})
            steps << QStringLiteral("+many:%1:%2:%3:1000").arg(tag).arg(kMessages).arg(length);
        QProcess run;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("LC_ALL", "C");
        environment.remove("LANGUAGE");
        run.setProcessEnvironment(environment);
        run.setWorkingDirectory(folder.path());
        run.start(unsharePath(),
                  privateMountArguments(kTwoWritersRun, QStringList{QStringLiteral("size=%1").arg(16 << 20),
                                                                    UPS_OPLOG_PROBE, QString::number(3 * pageSize())}
                                                            + steps));
        QVERIFY(run.waitForStarted(kStartWaitMs));
        if (!run.waitForFinished(kStartWaitMs)) {
            // Its own child only.
            run.kill();
            run.waitForFinished(kStartWaitMs);
            QFAIL("the two writers do not end");
        }
        QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0,
                 qPrintable(QString::fromLocal8Bit(run.readAllStandardError())));

        const QByteArray bytes = readWholeFile(folder.path() + "/copy");
        QVERIFY(bytes.endsWith("\r\n"));
        const QRegularExpression message(QStringLiteral("^([AB]) (\\d+) x+$"));
        QMap<QString, QList<int>> written;
        for (const QString& line : logLines(folder.path() + "/copy")) {
            const QString text = kLine.match(line).captured(1);
            const QRegularExpressionMatch parts = message.match(text);
            QVERIFY2(parts.hasMatch() && text.size() == length, qPrintable(line.left(200)));
            written[parts.captured(1)] << parts.captured(2).toInt();
        }
        const QString told = toldNotWritten(fileSystem, "No space left on device");
        for (int copy = 0; copy < 2; ++copy) {
            const QString tag = copy == 0 ? "A" : "B";
            const QList<int> numbers = written.value(tag);
            // The stretches of its messages that are not in the log.
            int stretches = 0;
            for (int n = 1, next = 0; n <= kMessages; ++n) {
                const bool in = next < numbers.size() && numbers.at(next) == n;
                if (in)
                    ++next;
                else if (n == 1 || (next > 0 && numbers.at(next - 1) == n - 1))
                    ++stretches;
            }
            QVERIFY2(std::is_sorted(numbers.cbegin(), numbers.cend())
                         && std::adjacent_find(numbers.cbegin(), numbers.cend()) == numbers.cend(),
                     qPrintable(tag));
            // The file system was full and had room, for each of them.
            QVERIFY2(stretches > 0 && !numbers.isEmpty(), qPrintable(tag));
            const QString saidIn = folder.path() + (copy == 0 ? "/a.said" : "/b.said");
            const QString said = QString::fromLocal8Bit(readWholeFile(saidIn));
            QCOMPARE(said, "oplogprobe: " + steps.at(copy) + "\n" + told.repeated(stretches));
        }
    }

    // What lies at the log file's place, for a whole run of the handler in
    // a process of its own: a named pipe (with no reader, or with one that
    // would take what is written), a link to a pipe or a folder holds
    // nobody and gets nothing, and standard error says once, for all the
    // run's messages, which file is not written and why; a plain file, or a
    // link to one, gets every message after what it held.
    void placeOfTheLog_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<bool>("written");
        QTest::newRow("pipe") << "pipe" << false;
        QTest::newRow("pipe with a reader") << "pipe with a reader" << false;
        QTest::newRow("link to a pipe") << "link to a pipe" << false;
        QTest::newRow("folder") << "folder" << false;
        QTest::newRow("plain file") << "plain file" << true;
        QTest::newRow("link to a plain file") << "link to a plain file" << true;
    }
    void placeOfTheLog()
    {
        QFETCH(QString, place);
        QFETCH(bool, written);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString log = folder.path() + "/UsrOperateLog.txt";
        const QString target = folder.path() + "/target";
        const bool linked = place.startsWith("link to");
        const QString real = linked ? target : log;
        const QByteArray earlier = "Message:earlier File:  Line:0  Function:  DateTime:2024-01-01 00:00:00 Mon\r\n";
        if (place.contains("pipe"))
            QVERIFY(makePipe(real));
        else if (place == "folder")
            QVERIFY(QDir().mkpath(log));
        else
            QVERIFY(writeWholeFile(real, earlier));
        if (linked)
            QVERIFY(QFile::link(target, log));
        const int reader = place == "pipe with a reader"
            ? ::open(QFile::encodeName(real).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)
            : -1;
        const auto closeReader = qScopeGuard([reader] {
            if (reader >= 0)
                ::close(reader);
        });
        QVERIFY(place != "pipe with a reader" || reader >= 0);

        QProcess probe;
        probe.setWorkingDirectory(folder.path());
        probe.start(QStringLiteral(UPS_OPLOG_PROBE), {"first", "second", "third"});
        QVERIFY(probe.waitForStarted(kStartWaitMs));
        if (!probe.waitForFinished(std::chrono::milliseconds(kPipeHoldLimit).count())) {
            // Its own child only, held at each message.
            probe.kill();
            probe.waitForFinished(kStartWaitMs);
            QFAIL("the handler waits on what lies at the log file's place");
        }
        QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
        QCOMPARE(probe.exitCode(), 0);
        const QString said = QString::fromLocal8Bit(probe.readAllStandardError());

        if (written) {
            QCOMPARE(said, QString());
            const QStringList lines = logLines(real);
            QCOMPARE(lines.size(), 4);
            QCOMPARE(lines[0] + "\r\n", QString::fromLatin1(earlier));
            for (int i = 1; i < 4; ++i)
                QCOMPARE(kLine.match(lines[i]).captured(1), QStringList({"first", "second", "third"})[i - 1]);
            QCOMPARE(QFileInfo(log).isSymLink(), linked);
            return;
        }
        QCOMPARE(said, QDir(folder.path()).canonicalPath()
                           + "/UsrOperateLog.txt not written (not a plain file): messages are not logged to a file\n");
        if (reader >= 0) {
            char byte = 0;
            QVERIFY(::read(reader, &byte, 1) <= 0); // nothing in it (no writer left, or one that wrote nothing)
        }
        QCOMPARE(QFileInfo(log).isSymLink(), linked);
        if (place == "folder")
            QVERIFY(QDir(log).isEmpty());
        QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
                 linked ? QStringList({"UsrOperateLog.txt", "target"}) : QStringList{"UsrOperateLog.txt"});
    }
};

QTEST_GUILESS_MAIN(TestOpLog)
#include "tst_oplog.moc"
