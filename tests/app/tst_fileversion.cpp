// The readers that keep what they read see every change of their file:
// the file version itself, the program's defaults file and the prefetched
// language file. The hard case is a file rewritten at the same size within
// one tick of the file system's clock, or replaced by a copy that kept the
// old time; the fixture makes it certain by setting the rewritten file's
// modification time back to the old one. Something other than a plain file
// in a file's place (a named pipe) is never opened by these readers.

#include "app/fileversion.h"
#include "app/programdefaults.h"
#include "app/textdictionary.h"
#include "model/descriptionxml.h"

#include "configsupport.h"
#include "pipesupport.h"
#include "testsupport.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

// Has `write` rewrite the file, then gives the file back its former
// modification time: only the bytes tell the change.
bool rewriteKeepingTime(const QString& path, const std::function<bool()>& write)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QDateTime modified = file.fileTime(QFileDevice::FileModificationTime);
    const qint64 size = file.size();
    file.close();
    if (!write() || !file.open(QIODevice::ReadWrite) || file.size() != size)
        return false;
    return file.setFileTime(modified, QFileDevice::FileModificationTime);
}

bool rewriteKeepingTime(const QString& path, const QByteArray& bytes)
{
    return rewriteKeepingTime(path, [&] { return writeWholeFile(path, bytes); });
}

// Sets the value through QSettings, as the program and its tests write settings.
bool setThroughSettings(const QString& path, const QString& key, const QString& value)
{
    QSettings settings(path, QSettings::IniFormat);
    settings.setValue(key, value);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

} // namespace

class TestFileVersion : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Reads `file` twice through the defaults' reader (its path set to the
    // file) or the language file's.
    static void readTwiceBy(const QString& reader, const QString& file)
    {
        for (int i = 0; i < 2; ++i) {
            if (reader == "defaults")
                ProgramDefaults::value("Card/HttpPort");
            else
                LanguageJsonFile(file, true);
        }
    }

private slots:
    void cleanup() { ProgramDefaults::setPath(QString()); }

    void versions()
    {
        QVERIFY(writeWholeFile(path("a"), "Key=1\n"));
        const FileVersion a = FileVersion::of(path("a"));
        QCOMPARE(a.state(), FileVersion::Read);
        QCOMPARE(FileVersion::of(path("a")), a);
        QCOMPARE(FileVersion::ofBytes("Key=1\n"), a);

        QVERIFY(rewriteKeepingTime(path("a"), "Key=2\n"));
        QVERIFY(FileVersion::of(path("a")) != a);

        QCOMPARE(FileVersion::of(path("none")).state(), FileVersion::Missing);
        QVERIFY(!FileVersion::of(path("none")).exists());
        QVERIFY(writeWholeFile(path("empty"), ""));
        QCOMPARE(FileVersion::of(path("empty")).state(), FileVersion::Read);
        QVERIFY(FileVersion::of(path("empty")) != FileVersion::of(path("none")));

        // Neither a folder nor a pipe is opened; a pipe would hold the
        // reader until a writer came.
        QVERIFY(QDir(m_dir.path()).mkdir("folder"));
        QCOMPARE(FileVersion::of(path("folder")).state(), FileVersion::Unreadable);
        QVERIFY(makePipe(path("pipe")));
        QCOMPARE(FileVersion::of(path("pipe")).state(), FileVersion::Unreadable);
        if (geteuid() != 0) {
            QVERIFY(writeWholeFile(path("closed"), "Key=1\n"));
            QVERIFY(QFile::setPermissions(path("closed"), QFileDevice::WriteOwner));
            QCOMPARE(FileVersion::of(path("closed")).state(), FileVersion::Unreadable);
        }
    }

    // A value rewritten at the same size right after a read is seen: with
    // the old modification time kept, and through QSettings as the program
    // and its tests write settings, many times over.
    void defaultsSeeEveryRewrite()
    {
        const QString file = path("defaults.ini");
        QVERIFY(writeWholeFile(file, "[Card]\nHttpPort=8081\n"));
        ProgramDefaults::setPath(file);
        QCOMPARE(ProgramDefaults::value("Card/HttpPort"), QString("8081"));
        QVERIFY(rewriteKeepingTime(file, [&] { return setThroughSettings(file, "Card/HttpPort", "8082"); }));
        QCOMPARE(ProgramDefaults::value("Card/HttpPort"), QString("8082"));

        int stale = 0;
        for (int i = 0; i < 300; ++i) {
            const QString expected = QString::number(1000 + i);
            QVERIFY(setThroughSettings(file, "Card/HttpPort", expected));
            if (ProgramDefaults::value("Card/HttpPort") != expected)
                ++stale;
        }
        QCOMPARE(stale, 0);

        QVERIFY(QFile::remove(file));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no value for Card/HttpPort"));
        QVERIFY(ProgramDefaults::value("Card/HttpPort").isEmpty());
    }

    // Another program replaces the file by one of the same size and keeps
    // the old modification time (cp -p, tar, rsync -t): the next value is
    // the new one.
    void defaultsReplacedKeepingSizeAndTime()
    {
        const QString file = path("replaced.ini");
        QVERIFY(writeWholeFile(file, "[Card]\nHttpPort=8081\n"));
        ProgramDefaults::setPath(file);
        QCOMPARE(ProgramDefaults::value("Card/HttpPort"), QString("8081"));
        QVERIFY(rewriteKeepingTime(file, "[Card]\nHttpPort=8082\n"));
        QCOMPARE(ProgramDefaults::value("Card/HttpPort"), QString("8082"));
        QVERIFY(rewriteKeepingTime(file, "[Card]\nHttpPort=8081\n"));
        QCOMPARE(ProgramDefaults::value("Card/HttpPort"), QString("8081"));
    }

    // A named pipe where the defaults, the language file or a description
    // file should be: each reader returns at once with nothing read (the
    // defaults say so in the log, once), and reads the plain file put back.
    void pipeIsNeverOpened()
    {
        const QString pipe = path("fifo");
        QVERIFY(makePipe(pipe));
        QByteArray bytes = "left";
        QString problem;
        QCOMPARE(FileVersion::read(pipe, bytes, &problem).state(), FileVersion::Unreadable);
        QVERIFY(bytes.isEmpty());
        QCOMPARE(problem, QString("not a plain file"));

        LogCapture log;
        ProgramDefaults::setPath(pipe);
        QString port = "unset";
        QVERIFY(returnsAtOnce([&] { port = ProgramDefaults::value("Card/HttpPort"); }, pipe));
        QVERIFY(port.isEmpty());
        QVERIFY(returnsAtOnce([&] { port = ProgramDefaults::value("Card/HttpPort"); }, pipe));
        const QString why = pipe + " not read (not a plain file): the built-in defaults are used";
        QCOMPARE(log.messages().filter(why).size(), 1);

        bool parsed = true;
        QVERIFY(returnsAtOnce([&] { parsed = !LanguageJsonFile(pipe, true).document.isNull(); }, pipe));
        QVERIFY(!parsed);
        QVERIFY(returnsAtOnce(
            [&] {
                QDomDocument document;
                parsed = readDescriptionDocument(pipe, document);
            },
            pipe));
        QVERIFY(!parsed);

        QVERIFY(QFile::remove(pipe));
        QVERIFY(writeWholeFile(pipe, "[Card]\nHttpPort=8083\n"));
        QCOMPARE(ProgramDefaults::value("Card/HttpPort"), QString("8083"));
    }

    // A file that goes from one unusable kind to another (a pipe, a file
    // larger than 4 MB, links that lead round, a pipe again): each new
    // reason is logged once, by the defaults' reader and the language
    // file's alike, however often the file is read meanwhile.
    void eachNewReasonLoggedOnce_data()
    {
        QTest::addColumn<QString>("reader");
        QTest::newRow("defaults") << "defaults";
        QTest::newRow("language file") << "language";
    }
    void eachNewReasonLoggedOnce()
    {
        QFETCH(QString, reader);
        const QString file = path("changing-" + reader);
        ProgramDefaults::setPath(file);
        const auto readTwice = [&] { readTwiceBy(reader, file); };
        const QStringList reasons = {"not a plain file", "larger than 4 MB", "Too many levels of symbolic links",
                                     "not a plain file"};
        LogCapture log;
        for (int step = 0; step < reasons.size(); ++step) {
            QFile::remove(file);
            if (step == 1) {
                QFile big(file);
                QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(FileVersion::kLargestFile + 1));
            } else if (step == 2) {
                QVERIFY(QFile::link(file, file));
            } else {
                QVERIFY(makePipe(file));
            }
            QVERIFY(returnsAtOnce(readTwice, file));
            const QStringList lines = log.messages().filter(file + " not read (");
            QCOMPARE(lines.size(), step + 1);
            QVERIFY2(lines.last().contains(file + " not read (" + reasons.at(step) + ")"), qPrintable(lines.last()));
        }
        QFile::remove(file);
        ProgramDefaults::setPath(QString());
    }

    // A file that turns unusable, is mended and turns unusable again in the
    // same way (a pipe, or gone; the language file is read at each change
    // of language): each time it turns so is logged once, never while it
    // stays so.
    void unusableAgainLoggedAgain_data()
    {
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QString>("unusable");
        QTest::addColumn<QString>("logged");
        QTest::newRow("defaults, pipe") << "defaults" << "pipe" << " not read (not a plain file)";
        QTest::newRow("language file, pipe") << "language" << "pipe" << " not read (not a plain file)";
        QTest::newRow("language file, gone") << "language" << "gone" << " does not exist";
    }
    void unusableAgainLoggedAgain()
    {
        QFETCH(QString, reader);
        QFETCH(QString, unusable);
        QFETCH(QString, logged);
        const QString file = path("relapsing-" + reader + "-" + unusable);
        ProgramDefaults::setPath(file);
        const QByteArray usable = reader == "defaults" ? QByteArray("[Card]\nHttpPort=8081\n")
                                                       : QByteArray(R"({"types":[1],"values":[[]]})");
        const auto readTwice = [&] { readTwiceBy(reader, file); };
        LogCapture log;
        for (int round = 1; round <= 3; ++round) {
            QVERIFY(writeWholeFile(file, usable));
            QVERIFY(returnsAtOnce(readTwice, file));
            QFile::remove(file);
            QVERIFY(unusable == "gone" || makePipe(file));
            QVERIFY(returnsAtOnce(readTwice, file));
            QVERIFY(returnsAtOnce(readTwice, file));
            QCOMPARE(log.messages().filter(file + logged).size(), round);
            QFile::remove(file);
        }
        ProgramDefaults::setPath(QString());
    }

    // A file far larger than any of the program's (300 MB, sparse) in
    // place of the defaults, the language file or a description file: each
    // reader refuses it at once, the log says why, and the defaults' value
    // calls (each card request makes some) keep the pace they have with a
    // file of normal size.
    void largeFilesAreRefused()
    {
        const qint64 size = 300ll << 20;
        const QString big = path("big.ini");
        {
            QFile file(big);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.write("[Card]\nHttpPort=8081\n") > 0);
            QVERIFY(file.resize(size));
        }
        const QString small = path("small.ini");
        QVERIFY(writeWholeFile(small, "[Card]\nHttpPort=8081\n"));
        constexpr int kCalls = 50;
        auto timeCalls = [](QString& port) {
            QElapsedTimer clock;
            clock.start();
            for (int i = 0; i < kCalls; ++i)
                port = ProgramDefaults::value("Card/HttpPort");
            return clock.elapsed();
        };
        QString port;
        ProgramDefaults::setPath(small);
        const qint64 smallMs = timeCalls(port);
        QCOMPARE(port, QString("8081"));

        LogCapture log;
        ProgramDefaults::setPath(big);
        const qint64 bigMs = timeCalls(port);
        QVERIFY(port.isEmpty());
        QVERIFY2(bigMs <= 10 * smallMs + 500,
                 qPrintable(QStringLiteral("%1 ms, %2 ms with a small file").arg(bigMs).arg(smallMs)));
        QCOMPARE(log.messages().filter(big + " not read (larger than 4 MB): the built-in defaults are used").size(), 1);

        QElapsedTimer clock;
        clock.start();
        QVERIFY(LanguageJsonFile(big, true).document.isNull());
        QVERIFY(log.messages().contains("againReadJson: " + big + " not read (larger than 4 MB)"));
        QDomDocument document;
        QVERIFY(!readDescriptionDocument(big, document));
        QVERIFY(log.containsPart("larger than 4 MB"));
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    }

    // A file is read whole, byte for byte, up to the reader's own limit,
    // and refused as too large one byte past it.
    void readsWholeUpToTheLimit_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("read");
        constexpr qint64 kLimit = 256 * 1024;
        QTest::newRow("empty") << qint64(0) << true;
        QTest::newRow("one byte") << qint64(1) << true;
        QTest::newRow("some kilobytes") << qint64(70000) << true;
        QTest::newRow("at the limit") << kLimit << true;
        QTest::newRow("one byte past it") << kLimit + 1 << false;
    }
    void readsWholeUpToTheLimit()
    {
        QFETCH(qint64, size);
        QFETCH(bool, read);
        QByteArray content(int(size), Qt::Uninitialized);
        for (int i = 0; i < content.size(); ++i)
            content[i] = char('a' + i % 23);
        QVERIFY(writeWholeFile(path("sized"), content));
        QByteArray bytes;
        QString problem;
        const FileVersion version = FileVersion::read(path("sized"), bytes, &problem, 256 * 1024);
        QCOMPARE(version.state(), read ? FileVersion::Read : FileVersion::Unreadable);
        QCOMPARE(bytes, read ? content : QByteArray());
        QCOMPARE(FileVersion::problemOf(problem), read ? FileVersion::NoProblem : FileVersion::TooLarge);
        if (read)
            QCOMPARE(version, FileVersion::ofBytes(content));
    }

    // A version read well after its file's last change stands for its
    // bytes as long as the file's status stays the same; any change, a
    // rewrite at the same size with the old modification time among them,
    // shows in the status. A file changed just now is not taken on its
    // status: a second change in the same tick would keep it.
    void statusStandsForSettledBytes()
    {
        const QString file = path("settled.ini");
        QVERIFY(writeWholeFile(file, "Key=1\n"));
        QByteArray bytes;
        const FileVersion fresh = FileVersion::read(file, bytes);
        QVERIFY(!FileVersion::unchangedSince(file, fresh));

        QTest::qWait((FileVersion::kSettledSeconds + 1) * 1000 + 500);
        const FileVersion settled = FileVersion::read(file, bytes);
        QCOMPARE(settled, fresh);
        QVERIFY(FileVersion::unchangedSince(file, settled));
        QVERIFY(FileVersion::unchangedSince(file, settled));

        QVERIFY(rewriteKeepingTime(file, "Key=2\n"));
        QVERIFY(!FileVersion::unchangedSince(file, settled));
        QVERIFY(QFile::remove(file));
        QVERIFY(!FileVersion::unchangedSince(file, settled));
        QVERIFY(makePipe(file));
        QVERIFY(!FileVersion::unchangedSince(file, settled));
        QVERIFY(!FileVersion::unchangedSince(path("none"), FileVersion::of(path("none"))));
    }

    // The language file read ahead and rewritten before it is used: the
    // new text is used.
    void prefetchedLanguageFileRewritten()
    {
        const QString file = path("language.json");
        QVERIFY(writeWholeFile(file, R"({"values": ["first"]})"));
        prefetchLanguageFile(m_dir.path());
        QThread::msleep(300); // the reading ahead has read the file by then
        QVERIFY(rewriteKeepingTime(file, R"({"values": ["later"]})"));
        const LanguageJsonFile read(file, true);
        QCOMPARE(read.object.value("values").toArray().first().toString(), QString("later"));

        prefetchLanguageFile(m_dir.path());
        const LanguageJsonFile unchanged(file, true);
        QCOMPARE(unchanged.object.value("values").toArray().first().toString(), QString("later"));
    }
};

QTEST_GUILESS_MAIN(TestFileVersion)
#include "tst_fileversion.moc"
