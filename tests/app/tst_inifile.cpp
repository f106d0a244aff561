// The INI files read and changed by path: a change keeps the other keys,
// the file's access rights and a link to it, leaves no copy behind and
// writes nothing outside the file's folder; a named pipe in a file's place
// holds neither a reader nor a change; changes made side by side are all
// kept; a reading is parsed again only for new bytes.

#include "app/inifile.h"
#include "app/programdefaults.h"

#include "configsupport.h"
#include "pipesupport.h"
#include "testsupport.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace {

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

bool setKey(const QString& path, const QString& key, const QVariant& value,
            IniFile::Mode mode = IniFile::Mode::ChangeExisting)
{
    return IniFile::change(path, mode, [&](QSettings& settings) { settings.setValue(key, value); });
}

} // namespace

class TestIniFile : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    QString path(const QString& name) const { return m_dir.filePath(name); }

private slots:
    void changeKeepsTheRestAndTheRights()
    {
        const QString file = path("options.ini");
        QVERIFY(writeWholeFile(file, "[A]\nkept=1\nlist=\"a,b\"\n[B]\nx=old\n"));
        QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0640), 0);
        QVERIFY(setKey(file, "B/x", "new"));
        QVERIFY(setKey(file, "C/n", 7));

        const IniFile::Reading reading = IniFile::read(file);
        QCOMPARE(reading.version.state(), FileVersion::Read);
        QCOMPARE(reading.values.value("A/kept"), QString("1"));
        QCOMPARE(reading.values.value("A/list"), QString("a,b"));
        QCOMPARE(reading.values.value("B/x"), QString("new"));
        QCOMPARE(reading.values.value("C/n"), QString("7"));
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &info), 0);
        QCOMPARE(info.st_mode & 07777, mode_t(0640));
        QCOMPARE(entriesOf(m_dir.path()), QStringList{"options.ini"});
    }

    // Create makes a missing file only; ChangeExisting changes an existing
    // one only; CreateOrChange either.
    void modes()
    {
        const QString file = path("modes.ini");
        QVERIFY(!setKey(file, "A/k", 1));
        QVERIFY(!QFileInfo::exists(file));
        QVERIFY(setKey(file, "A/k", 1, IniFile::Mode::Create));
        QVERIFY(!setKey(file, "A/k", 2, IniFile::Mode::Create));
        QCOMPARE(IniFile::read(file).values.value("A/k"), QString("1"));
        QVERIFY(setKey(file, "A/k", 3, IniFile::Mode::CreateOrChange));
        QCOMPARE(IniFile::read(file).values.value("A/k"), QString("3"));
        QVERIFY(QFile::remove(file));
        QVERIFY(setKey(file, "A/k", 4, IniFile::Mode::CreateOrChange));
        QCOMPARE(IniFile::read(file).values.value("A/k"), QString("4"));
        // A new file gets the rights the process's mask leaves.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, mode_t(0666 & ~mask));
        // A link leading nowhere is something there: Create leaves it.
        const QString dangling = path("dangling.ini");
        QVERIFY(QFile::link(path("nowhere.ini"), dangling));
        QVERIFY(!setKey(dangling, "A/k", 5, IniFile::Mode::Create));
        QVERIFY(QFileInfo(dangling).isSymLink());
        QVERIFY(!QFileInfo::exists(path("nowhere.ini")));
    }

    // A link to the file stays a link; the file it leads to changes.
    void changeFollowsALink()
    {
        QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath("real.ini");
        QVERIFY(writeWholeFile(target, "[A]\nk=1\n"));
        const QString link = path("linked.ini");
        QVERIFY(QFile::link(target, link));
        QVERIFY(setKey(link, "A/k", 2));
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(IniFile::read(target).values.value("A/k"), QString("2"));
        QCOMPARE(entriesOf(elsewhere.path()), QStringList{"real.ini"});
    }

    // A named pipe where the file should be: reading and changing return
    // at once, nothing read, nothing changed, the pipe left as it was; the
    // log names the file once per change refused.
    void pipeHoldsNobody()
    {
        const QString pipe = path("pipe.ini");
        QVERIFY(makePipe(pipe));
        IniFile::Reading reading;
        QVERIFY(returnsAtOnce([&] { reading = IniFile::read(pipe); }, pipe));
        QCOMPARE(reading.version.state(), FileVersion::Unreadable);
        QCOMPARE(reading.problem, QString("not a plain file"));
        QVERIFY(reading.values.isEmpty());

        LogCapture log;
        bool changed = true;
        QVERIFY(returnsAtOnce([&] { changed = setKey(pipe, "A/k", 1, IniFile::Mode::CreateOrChange); }, pipe));
        QVERIFY(!changed);
        QVERIFY(log.messages().join('\n').contains(pipe + " not changed (not a plain file)"));
        struct stat info {};
        QCOMPARE(::lstat(QFile::encodeName(pipe).constData(), &info), 0);
        QVERIFY(S_ISFIFO(info.st_mode));
        QCOMPARE(entriesOf(m_dir.path()).filter("pipe"), QStringList{"pipe.ini"});
    }

    // Changes of several threads, one key each, all kept.
    void changesSideBySide()
    {
        const QString file = path("shared.ini");
        QVERIFY(writeWholeFile(file, "[A]\nstart=1\n"));
        constexpr int kThreads = 4;
        constexpr int kRounds = 25;
        std::vector<std::thread> threads;
        std::atomic<int> failed{0};
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < kRounds; ++i) {
                    if (!setKey(file, QStringLiteral("T%1/k%2").arg(t).arg(i), i))
                        ++failed;
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        QCOMPARE(failed.load(), 0);
        const IniText::Values values = IniFile::read(file).values;
        QCOMPARE(values.size(), 1 + kThreads * kRounds);
        QCOMPARE(entriesOf(m_dir.path()).filter("shared"), QStringList{"shared.ini"});
    }

    // The defaults and an option file are read and changed whatever the
    // temporary folder is: missing, no folder at all, one that takes no file
    // (as a full or read-only one), or an empty one that stays empty
    // (nothing of them is written there).
    void temporaryFolderIsNotUsed_data()
    {
        QTest::addColumn<QString>("tmpdir");
        QTest::newRow("missing") << "missing";
        QTest::newRow("a file") << "file";
        QTest::newRow("takes no file") << "proc";
        QTest::newRow("empty folder") << "empty";
    }
    void temporaryFolderIsNotUsed()
    {
        QFETCH(QString, tmpdir);
        QTemporaryDir tmp;
        QString named = tmp.filePath("missing/deeper");
        if (tmpdir == "file") {
            named = tmp.filePath("plain");
            QVERIFY(writeWholeFile(named, "x"));
        } else if (tmpdir == "proc") {
            named = "/proc";
        } else if (tmpdir == "empty") {
            named = tmp.path();
        }
        const QByteArray before = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(named));
        const QString file = path("tmp-" + tmpdir + ".ini");
        QVERIFY(writeWholeFile(file, "[Card]\nHttpPort=8081\n"));
        LogCapture log;
        ProgramDefaults::setPath(file);
        const QString defaultsPort = ProgramDefaults::value("Card/HttpPort");
        ProgramDefaults::setPath(QString());
        const bool changed = setKey(file, "Card/HttpPort", 8082);
        const QString changedPort = IniFile::read(file).values.value("Card/HttpPort");
        qputenv("TMPDIR", before);
        QCOMPARE(defaultsPort, QString("8081"));
        QVERIFY2(log.messages().isEmpty(), qPrintable(log.messages().join('\n')));
        QVERIFY(changed);
        QCOMPARE(changedPort, QString("8082"));
        if (tmpdir == "empty")
            QVERIFY(entriesOf(named).isEmpty());
    }

    // A reading is parsed again only for new bytes; a reading of bytes seen
    // before is no new version (a reader logs once per version so).
    void newVersionsOnly()
    {
        const QString file = path("versions.ini");
        QVERIFY(writeWholeFile(file, "[A]\nk=1\n"));
        QVERIFY(IniFile::read(file).newVersion);
        QVERIFY(!IniFile::read(file).newVersion);
        QVERIFY(writeWholeFile(file, "[A]\nk=2\n"));
        IniFile::Reading reading = IniFile::read(file);
        QVERIFY(reading.newVersion);
        QCOMPARE(reading.values.value("A/k"), QString("2"));
        QVERIFY(!IniFile::read(file).newVersion);
        QVERIFY(QFile::remove(file));
        reading = IniFile::read(file);
        QVERIFY(reading.newVersion);
        QCOMPARE(reading.version.state(), FileVersion::Missing);
        QVERIFY(reading.problem.isEmpty());
        QVERIFY(!IniFile::read(file).newVersion);
    }
};

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
