// Files written whole at a path the user names (an export) and changes
// made ready before they are put in place: what is refused before a byte
// is written, what is refused after, links followed and kept, nothing
// left beside the file either way, also by writers killed midway (the
// file tests' changer, two at once).

#include "app/inifile.h"
#include "app/wholefile.h"

#include "filesizelimit.h"
#include "pipesupport.h"
#include "testsupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

mode_t modeOf(const QString& path)
{
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

} // namespace

class TestWholeFile : public QObject
{
    Q_OBJECT

private slots:
    // Where the export goes, what it meets there, and what comes of it.
    void write_data()
    {
        QTest::addColumn<QString>("there"); // what lies at the name beforehand
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("error");
        QTest::newRow("nothing") << "nothing" << int(WholeFile::Result::Written) << 0;
        QTest::newRow("an earlier file") << "file" << int(WholeFile::Result::Written) << 0;
        QTest::newRow("a link to an earlier file") << "link" << int(WholeFile::Result::Written) << 0;
        QTest::newRow("a link leading round") << "loop" << int(WholeFile::Result::NotOpened) << ELOOP;
        QTest::newRow("a folder") << "folder" << int(WholeFile::Result::NotOpened) << 0;
        QTest::newRow("a named pipe") << "pipe" << int(WholeFile::Result::NotOpened) << 0;
        QTest::newRow("no folder for it") << "no folder" << int(WholeFile::Result::NotOpened) << ENOENT;
        QTest::newRow("too large for the limit") << "limit" << int(WholeFile::Result::NotWritten) << EFBIG;
    }
    void write()
    {
        QFETCH(QString, there);
        QFETCH(int, outcome);
        QFETCH(int, error);
        QTemporaryDir folder;
        QTemporaryDir elsewhere;
        QString path = folder.filePath("export.csv");
        const QString target = elsewhere.filePath("target.csv");
        const QByteArray before = "earlier\n";
        const QByteArray bytes(5000, 'n');
        if (there == "file" || there == "limit") {
            QVERIFY(writeWholeFile(path, before));
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0604), 0);
        } else if (there == "link") {
            QVERIFY(writeWholeFile(target, before));
            QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0604), 0);
            QVERIFY(QFile::link(target, path));
        } else if (there == "loop") {
            QVERIFY(QFile::link(folder.filePath("other"), path));
            QVERIFY(QFile::link(path, folder.filePath("other")));
        } else if (there == "folder") {
            QVERIFY(QDir().mkdir(path));
        } else if (there == "pipe") {
            QVERIFY(makePipe(path));
        } else if (there == "no folder") {
            path = folder.filePath("missing/export.csv");
        }
        const QStringList entries = entriesOf(folder.path());

        WholeFile::Result result;
        {
            std::optional<FileSizeLimit> limit;
            if (there == "limit")
                limit.emplace(1024);
            result = WholeFile::write(path, bytes);
        }
        QCOMPARE(int(result.outcome), outcome);
        QCOMPARE(result.written(), outcome == WholeFile::Result::Written);
        if (error != 0)
            QCOMPARE(result.systemError, error);
        if (!result.written()) {
            QVERIFY(!result.problem.isEmpty());
            QCOMPARE(entriesOf(folder.path()), entries);
            if (there == "limit")
                QCOMPARE(readWholeFile(path), before);
            return;
        }
        QCOMPARE(readWholeFile(path), bytes);
        if (there == "link") {
            QVERIFY(QFileInfo(path).isSymLink());
            QCOMPARE(readWholeFile(target), bytes);
            QCOMPARE(modeOf(target), mode_t(0604));
            QCOMPARE(entriesOf(elsewhere.path()), QStringList{"target.csv"});
        } else {
            QCOMPARE(entriesOf(folder.path()), QStringList{"export.csv"});
            if (there == "file")
                QCOMPARE(modeOf(path), mode_t(0604));
        }
    }

    // Two programs writing one file whole at once, both killed at a moment
    // that differs from round to round: the file is always one whole
    // version of one of them, never a mix or a part. Beside it a killed
    // writer leaves at most its own whole version under its hidden name,
    // which the next write of the file removes (the next round's writers,
    // then one write of this test's).
    void twoWritersKilledMidway()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath("export.csv");
        constexpr int kWholeBytes = 256 * 1024 + 1;
        auto whole = [](const QByteArray& bytes) {
            return bytes.size() == kWholeBytes && bytes.endsWith('\n') && bytes.count(bytes.at(0)) == kWholeBytes - 1;
        };
        int leftBehind = 0;
        for (int kill = 0; kill < 12; ++kill) {
            QProcess first;
            QProcess second;
            for (QProcess* writer : {&first, &second}) {
                writer->start(QStringLiteral(UPS_INI_CHANGER), {"--whole", path});
                QVERIFY(writer->waitForStarted());
                QVERIFY(writer->waitForReadyRead(60000));
            }
            QThread::msleep(3 + 11 * kill % 50);
            for (QProcess* writer : {&first, &second}) {
                writer->kill();
                QVERIFY(writer->waitForFinished(60000));
            }
            QVERIFY(whole(readWholeFile(path)));
            QStringList beside = entriesOf(folder.path());
            beside.removeAll("export.csv");
            QVERIFY2(beside.size() <= 2, qPrintable(beside.join(' ')));
            for (const QString& name : beside) {
                QVERIFY2(WholeFile::isHiddenVersionOf(name, "export.csv"), qPrintable(name));
                QVERIFY(whole(readWholeFile(folder.filePath(name))));
            }
            leftBehind += beside.size();
        }
        qInfo("hidden versions left by 12 rounds of two killed writers: %d", leftBehind);
        QVERIFY(WholeFile::write(path, "last\n").written());
        QCOMPARE(entriesOf(folder.path()), QStringList{"export.csv"});
        QCOMPARE(readWholeFile(path), QByteArray("last\n"));
    }

    // A hidden version a writer still holds is left to it; one nobody
    // holds is removed, and nothing else of the folder.
    void leftVersionsOnly()
    {
        QTemporaryDir folder;
        const QString target = folder.filePath("export.csv");
        const QStringList names = {".export.csv.0123abcd", ".export.csv.89abcdef", ".export.csv.bak",
                                   ".export.csv.0123ABCD", ".other.csv.0123abcd", "export.csv"};
        for (const QString& name : names)
            QVERIFY(writeWholeFile(folder.filePath(name), "x"));
        QVERIFY(QDir().mkdir(folder.filePath(".export.csv.00000000")));
        const int held = ::open(QFile::encodeName(folder.filePath(".export.csv.89abcdef")).constData(),
                                O_RDONLY | O_CLOEXEC);
        QVERIFY(held >= 0);
        QCOMPARE(::flock(held, LOCK_EX), 0);
        WholeFile::removeLeftVersions(target);
        ::close(held);
        QStringList expected = names;
        expected.removeAll(".export.csv.0123abcd");
        expected << ".export.csv.00000000";
        expected.sort();
        QCOMPARE(entriesOf(folder.path()), expected);
    }

    void noName()
    {
        const WholeFile::Result result = WholeFile::write(QString(), "x");
        QCOMPARE(int(result.outcome), int(WholeFile::Result::NotOpened));
    }

    // A change made ready is on the disk beside the file before anything
    // else happens, yet the file keeps its bytes (a link stays a link to a
    // file that keeps its bytes) until the commit; left uncommitted it
    // leaves nothing. A version that does not fit is refused when it is
    // made ready, with the file as it was.
    void preparedPut()
    {
        QTemporaryDir folder;
        QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath("mine.desktop");
        const QString link = folder.filePath("entry.desktop");
        const QByteArray before = "[Desktop Entry]\nExec=mine --delay 30\n";
        QVERIFY(writeWholeFile(target, before));
        QVERIFY(QFile::link(target, link));
        {
            const std::unique_ptr<IniFile::Prepared> left = IniFile::preparePut(link, "left\n");
            QVERIFY(left);
            QCOMPARE(readWholeFile(target), before);
        }
        QCOMPARE(readWholeFile(target), before);
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(entriesOf(folder.path()), QStringList{"entry.desktop"});
        QCOMPARE(entriesOf(elsewhere.path()), QStringList{"mine.desktop"});

        IniFile::Refusal refusal;
        {
            FileSizeLimit limit(8);
            QVERIFY(!IniFile::preparePut(link, "too large for it\n", &refusal));
        }
        QCOMPARE(refusal.stage, IniFile::Refusal::NotWritten);
        QCOMPARE(refusal.systemError, EFBIG);
        QCOMPARE(readWholeFile(target), before);
        QCOMPARE(entriesOf(elsewhere.path()), QStringList{"mine.desktop"});

        const std::unique_ptr<IniFile::Prepared> taken = IniFile::preparePut(link, "taken\n");
        QVERIFY(taken);
        QVERIFY(taken->commit(&refusal));
        QVERIFY(!refusal.refused());
        QCOMPARE(readWholeFile(target), QByteArray("taken\n"));
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(entriesOf(elsewhere.path()), QStringList{"mine.desktop"});
        // The same bytes again: nothing to put in place.
        const std::unique_ptr<IniFile::Prepared> same = IniFile::preparePut(link, "taken\n");
        QVERIFY(same && same->commit());
    }
};

QTEST_GUILESS_MAIN(TestWholeFile)
#include "tst_wholefile.moc"
