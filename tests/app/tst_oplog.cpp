#include "app/oplog.h"
#include "pipesupport.h"
#include "testsupport.h"

#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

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
