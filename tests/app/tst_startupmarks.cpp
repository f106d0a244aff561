// The start-up marks file, which the start-up tests and the benchmark poll
// while the program writes it (once at the window, again at its first
// paint): a reader finds either the marks of one writing or no file.

#include "app/startupmarks.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>

namespace {

// The variable is read once, at the first mark: set before the test runs.
QTemporaryDir& marksFolder()
{
    static QTemporaryDir folder;
    return folder;
}

QString marksFile()
{
    return marksFolder().filePath(QStringLiteral("marks.txt"));
}

} // namespace

class TestStartupMarks : public QObject
{
    Q_OBJECT
private slots:
    void readerNeverFindsTheFileCutShort()
    {
        startupMark("main entered");
        startupMark("window shown");
        writeStartupMarks();
        QFile first(marksFile());
        QVERIFY(first.open(QIODevice::ReadOnly));
        const QByteArray written = first.readAll();
        QVERIFY2(written.contains(" main entered\n") && written.endsWith(" window shown\n"), written.constData());

        std::atomic<bool> writing{true};
        std::atomic<int> cutShort{0};
        std::atomic<int> reads{0};
        std::thread reader([&] {
            while (writing) {
                QFile file(marksFile());
                if (!file.open(QIODevice::ReadOnly))
                    continue; // (a file is always there after the first writing)
                if (!file.readAll().contains("window shown"))
                    ++cutShort;
                ++reads;
            }
        });
        // The file is written again while it is read, many times over.
        for (int i = 0; i < 1000; ++i)
            writeStartupMarks();
        writing = false;
        reader.join();
        QVERIFY(reads > 0);
        QCOMPARE(cutShort.load(), 0);
        QVERIFY(QFile::exists(marksFile()));
        // Nothing but the marks file is left in its folder.
        QCOMPARE(QDir(marksFolder().path()).entryList(QDir::Files | QDir::Hidden), QStringList{"marks.txt"});
    }
};

int main(int argc, char** argv)
{
    qputenv("UPSMONITOR_STARTUP_MARKS", QFile::encodeName(marksFile()));
    QCoreApplication app(argc, argv);
    TestStartupMarks test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startupmarks.moc"
