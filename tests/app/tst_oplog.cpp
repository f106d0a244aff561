#include "app/oplog.h"
#include "testsupport.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

namespace {

QStringList logLines()
{
    const QString text = QString::fromUtf8(readWholeFile("UsrOperateLog.txt"));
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
    // dropped and the program goes on; a later writable log gets the next.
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
};

QTEST_GUILESS_MAIN(TestOpLog)
#include "tst_oplog.moc"
