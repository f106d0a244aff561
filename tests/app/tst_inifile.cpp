// The INI files read and changed by path: a change keeps the other keys,
// the file's access rights and a link to it, leaves no copy behind and
// writes nothing outside the file's folder; a link to a missing file gets
// the file where it leads; a write that fails says why; changes killed
// midway leave the old file or the new one and nothing past the next
// start's clean-up; a file the account may not write keeps its bytes, and
// a changed file keeps its owner and group wherever the system lets; a named pipe in a file's place holds neither a reader
// nor a change; changes made side by side are all kept; a reading is
// parsed again only for new bytes.

#include "app/iniedit.h"
#include "app/inifile.h"
#include "app/programdefaults.h"

#include "accountsupport.h"
#include "configsupport.h"
#include "filesizelimit.h"
#include "pipesupport.h"
#include "testsupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

bool setKey(const QString& path, const QString& key, const QVariant& value,
            IniFile::Mode mode = IniFile::Mode::ChangeExisting)
{
    return IniFile::change(path, mode, [&](IniEdit& text) { text.setValue(key, value.toString()); });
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
    }

    // A link to a file not there yet gets the file made where it leads (a
    // relative link from the link's folder, a chain of links to its end);
    // the link stays. Only a change of an existing file refuses it.
    void linkToMissingFile_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("linkTo"); // the first link's text; "elsewhere/" stands for a folder of its own
        QTest::addColumn<bool>("made");
        QTest::newRow("create, absolute") << "create" << "elsewhere/new.ini" << true;
        QTest::newRow("create, relative") << "create" << "sub/new.ini" << true;
        QTest::newRow("create or change, chain") << "create or change" << "chain" << true;
        QTest::newRow("change only") << "change" << "elsewhere/new.ini" << false;
    }
    void linkToMissingFile()
    {
        QFETCH(QString, mode);
        QFETCH(QString, linkTo);
        QFETCH(bool, made);
        QTemporaryDir folder;
        QTemporaryDir elsewhere;
        QVERIFY(QDir(folder.path()).mkdir("sub"));
        const QString link = folder.filePath("options.ini");
        QString target;
        if (linkTo == "chain") {
            // options.ini -> sub/first.ini -> <elsewhere>/middle.ini -> end.ini
            target = elsewhere.filePath("end.ini");
            QCOMPARE(::symlink("end.ini", QFile::encodeName(elsewhere.filePath("middle.ini")).constData()), 0);
            QVERIFY(QFile::link(elsewhere.filePath("middle.ini"), folder.filePath("sub/first.ini")));
            QCOMPARE(::symlink("sub/first.ini", QFile::encodeName(link).constData()), 0);
        } else if (linkTo.startsWith("elsewhere/")) {
            target = elsewhere.filePath(linkTo.mid(10));
            QVERIFY(QFile::link(target, link));
        } else {
            target = folder.filePath(linkTo);
            QCOMPARE(::symlink(linkTo.toUtf8().constData(), QFile::encodeName(link).constData()), 0);
        }
        const IniFile::Mode modes[] = {IniFile::Mode::Create, IniFile::Mode::CreateOrChange,
                                       IniFile::Mode::ChangeExisting};
        const int index = mode == "create" ? 0 : mode == "create or change" ? 1 : 2;
        QCOMPARE(setKey(link, "A/k", 1, modes[index]), made);
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(QFileInfo::exists(target), made);
        if (made) {
            QVERIFY(QFileInfo(target).isFile() && !QFileInfo(target).isSymLink());
            QCOMPARE(IniFile::read(link).values.value("A/k"), QString("1"));
            QVERIFY(setKey(link, "A/k", 2));
            QCOMPARE(IniFile::read(target).values.value("A/k"), QString("2"));
            QVERIFY(QFileInfo(link).isSymLink());
        }
        // Nothing else was left in either folder.
        QCOMPARE(entriesOf(elsewhere.path()).filter(QRegularExpression("^\\.")), QStringList());
        QCOMPARE(entriesOf(folder.path()).filter(QRegularExpression("^\\.")), QStringList());
    }

    // A link whose folder is missing cannot lead to a new file: refused with
    // the cause; links leading round too, but for Create, which leaves
    // anything there as it is.
    void linkNowhereSaysWhy()
    {
        const QString noFolder = path("no-folder.ini");
        QVERIFY(QFile::link(path("missing-folder/x.ini"), noFolder));
        const QString round = path("round.ini");
        QVERIFY(QFile::link(round, round));
        LogCapture log;
        QVERIFY(!setKey(round, "A/k", 1, IniFile::Mode::Create));
        QVERIFY(log.messages().isEmpty());
        QVERIFY(!setKey(noFolder, "A/k", 1, IniFile::Mode::Create));
        QVERIFY(!setKey(round, "A/k", 1, IniFile::Mode::CreateOrChange));
        QVERIFY2(log.containsPart(noFolder + " not changed (No such file or directory)"),
                 qPrintable(log.messages().join('\n')));
        QVERIFY2(log.containsPart(round + " not changed (Too many levels of symbolic links)"),
                 qPrintable(log.messages().join('\n')));
    }

    // A file edited by hand (notes, a byte order mark, stray lines) takes
    // the change and keeps its values.
    void handEditedFileChanged()
    {
        const QString file = path("edited.ini");
        QVERIFY(writeWholeFile(file, "\xEF\xBB\xBF# edition: serial for now\n[CONN]\nstray text\nPROTOCOL=1\n"));
        LogCapture log;
        QVERIFY(setKey(file, "CONN/PROTOCOL", 2));
        QCOMPARE(IniFile::read(file).values.value("CONN/PROTOCOL"), QString("2"));
        QVERIFY(log.messages().isEmpty());
        QVERIFY(readWholeFile(file).contains("# edition: serial for now\n"));
    }

    // A new version that cannot be written is refused with the cause; the
    // file stays as it was and nothing is left beside it. The file size
    // limit stands for a full disk; a folder without write access (not for
    // root) for a missing right.
    void writeFailureSaysWhy()
    {
        QTemporaryDir folder;
        const QString file = folder.filePath("big.ini");
        const QByteArray before = "[A]\nk=1\n";
        QVERIFY(writeWholeFile(file, before));
        LogCapture log;
        {
            const FileSizeLimit limit(16);
            QVERIFY(limit.isSet());
            QVERIFY(!setKey(file, "A/long", QString(64, 'x')));
        }
        QVERIFY2(log.containsPart(file + " not changed (File too large)"), qPrintable(log.messages().join('\n')));
        QCOMPARE(readWholeFile(file), before);
        QCOMPARE(entriesOf(folder.path()), QStringList{"big.ini"});

        if (::geteuid() == 0)
            QSKIP("root writes into any folder");
        QCOMPARE(::chmod(QFile::encodeName(folder.path()).constData(), 0500), 0);
        const bool changed = setKey(file, "A/k", 2);
        ::chmod(QFile::encodeName(folder.path()).constData(), 0700);
        QVERIFY(!changed);
        QVERIFY2(log.containsPart(file + " not changed (Permission denied)"), qPrintable(log.messages().join('\n')));
        QCOMPARE(readWholeFile(file), before);
    }

    // What the system lets the running account do decides, not the
    // folder's rights alone: a file it may not write (made read-only by its
    // owner, or another account's) keeps its bytes, though the folder would
    // let a new version take its place, and the log names it once; a file
    // changed keeps its rights, and its owner and group where the account
    // may set them (root: always; another account: a group it is in).
    void accountsAndRights_data()
    {
        QTest::addColumn<bool>("asOther"); // run as "nobody" (primary group "nogroup"), else as root
        QTest::addColumn<bool>("fileOfOther"); // the file's owner: "nobody", else root
        QTest::addColumn<bool>("groupOfOther"); // the file's group: "nogroup", else root's
        QTest::addColumn<int>("rights");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<bool>("ownerAfterOther"); // whose the file is afterwards
        QTest::newRow("own file made read-only") << true << true << true << 0444 << false << true;
        QTest::newRow("another account's file") << true << false << false << 0644 << false << false;
        QTest::newRow("a group's file") << true << false << true << 0664 << true << true;
        QTest::newRow("own private file") << true << true << true << 0600 << true << true;
        QTest::newRow("root, a user's private file") << false << true << true << 0600 << true << true;
        QTest::newRow("root, a user's shared file") << false << true << true << 0640 << true << true;
        QTest::newRow("root, a user's read-only file") << false << true << true << 0444 << true << true;
    }
    void accountsAndRights()
    {
        QFETCH(bool, asOther);
        QFETCH(bool, fileOfOther);
        QFETCH(bool, groupOfOther);
        QFETCH(int, rights);
        QFETCH(bool, changed);
        QFETCH(bool, ownerAfterOther);
        if (!otherAccountUnavailable().isEmpty())
            QSKIP(qPrintable(otherAccountUnavailable()));
        if (!passableByOthers(QStringLiteral(UPS_INI_CHANGER)))
            QSKIP("the changer's folder cannot be reached by another account");
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // The folder lets the other account make and rename files in it.
        QVERIFY(giveToOtherAccount(folder.path()));
        QCOMPARE(::chmod(QFile::encodeName(folder.path()).constData(), 0755), 0);
        QVERIFY(passableByOthers(folder.filePath("x")));
        const QString file = folder.filePath("options.ini");
        const QByteArray before = "# kept by hand\n[A]\nk=1\n";
        QVERIFY(writeWholeFile(file, before));
        const QByteArray encodedFile = QFile::encodeName(file);
        QCOMPARE(::chown(encodedFile.constData(), fileOfOther ? kOtherUid : 0, groupOfOther ? kOtherGid : 0), 0);
        QCOMPARE(::chmod(encodedFile.constData(), mode_t(rights)), 0);
        const PinnedPlace old(file);

        QProcess changer;
        startAsAccount(changer, asOther, QStringLiteral(UPS_INI_CHANGER), {"--once", file, "A/k", "2"});
        QVERIFY(changer.waitForFinished(kStartWaitMs));
        const QString said = QString::fromLocal8Bit(changer.readAllStandardOutput()).trimmed();
        const QString log = QString::fromLocal8Bit(changer.readAllStandardError());
        struct stat after {};
        QCOMPARE(::stat(encodedFile.constData(), &after), 0);
        QCOMPARE(after.st_mode & 07777, mode_t(rights));
        QCOMPARE(after.st_uid, ownerAfterOther ? kOtherUid : uid_t(0));
        QCOMPARE(after.st_gid, groupOfOther ? kOtherGid : gid_t(0));
        QCOMPARE(entriesOf(folder.path()), QStringList{"options.ini"});
        if (changed) {
            QCOMPARE(said, QString("changed"));
            QCOMPARE(readWholeFile(file), QByteArray("# kept by hand\n[A]\nk=2\n"));
            QVERIFY2(!log.contains("not changed"), qPrintable(log));
            return;
        }
        QCOMPARE(said, QStringLiteral("refused %1 %2 Permission denied").arg(int(IniFile::Refusal::NotWritten)).arg(EACCES));
        QCOMPARE(readWholeFile(file), before);
        QCOMPARE(after.st_ino, old.inode());
        QCOMPARE(log.count(file + " not changed (Permission denied)"), 1);
    }

    // A program killed while it changes a file (a file of 200 groups, each
    // change rewriting all of them) leaves the old file or the new one,
    // never a part; what it left beside the file is gone after the next
    // start's clean-up.
    void killedChangesLeaveNothingPastStart()
    {
        QTemporaryDir folder;
        const QString file = folder.filePath("restartSetting.ini");
        QVERIFY(writeWholeFile(file, "[RES]\nRESEN=0\n"));
        int leftBehind = 0;
        for (int kill = 0; kill < 20; ++kill) {
            QProcess changer;
            changer.start(QStringLiteral(UPS_INI_CHANGER), {file});
            QVERIFY(changer.waitForStarted());
            // Let it into its changes; then end it at once.
            QVERIFY(changer.waitForReadyRead(60000));
            QThread::msleep(5 + 7 * kill % 40);
            changer.kill();
            QVERIFY(changer.waitForFinished(60000));

            const IniText::Values values = IniFile::read(file).values;
            const QString round = values.value("RES/ROUND");
            QCOMPARE(values.value("RES/RESEN"), QString("0"));
            if (!round.isEmpty()) {
                // Every group from one and the same change.
                QCOMPARE(values.size(), 2 + 200);
                for (int group = 0; group < 200; ++group)
                    QCOMPARE(values.value(QStringLiteral("COM%1_1/DEVNAME").arg(group)), round);
            }
            leftBehind += entriesOf(folder.path()).size() - 1;
        }
        qInfo("files left beside the file by 20 kills: %d", leftBehind);
        QVERIFY(setKey(file, "RES/RESEN", 1));
        // As a previous version of the program left them, too.
        for (const char* name : {".restartSetting.ini.0badcafe", ".restartSetting.ini.0badcafe.lock",
                                 ".restartSetting.ini.0badcafe.Ab12Cd"})
            QVERIFY(writeWholeFile(folder.filePath(name), "x"));
        IniFile::removeLeftovers({file});
        QCOMPARE(entriesOf(folder.path()), QStringList{"restartSetting.ini"});
        QCOMPARE(IniFile::read(file).values.value("RES/RESEN"), QString("1"));
    }

    // The clean-up takes only what changes leave: plain files of those
    // names, beside the file a link leads to too.
    void leftoversOnly()
    {
        QTemporaryDir folder;
        QTemporaryDir elsewhere;
        const QString file = folder.filePath("qt_config.ini");
        QVERIFY(writeWholeFile(file, "[user_Info]\nlanguageId=1\n"));
        const QString linked = folder.filePath("comPorts.ini");
        QVERIFY(QFile::link(elsewhere.filePath("ports.ini"), linked));
        const QStringList gone = {".qt_config.ini.0123abcd", ".qt_config.ini.0123abcd.lock",
                                  ".qt_config.ini.89abcdef.xY12z3"};
        const QStringList kept = {".qt_config.ini.bak", ".qt_config.ini.0123ABCD", ".qt_config.ini.0123abc",
                                  "qt_config.ini.0123abcd", ".qt_config.ini.0123abcd.old", ".other.ini.0123abcd",
                                  ".qt_config.ini.0123abcd.toolong"};
        for (const QString& name : gone + kept)
            QVERIFY(writeWholeFile(folder.filePath(name), "x"));
        QVERIFY(QDir(folder.path()).mkdir(".qt_config.ini.fedcba98"));
        QVERIFY(QFile::link(folder.filePath(".qt_config.ini.0123abcd"), folder.filePath(".qt_config.ini.11111111")));
        QVERIFY(writeWholeFile(elsewhere.filePath(".ports.ini.00000000"), "x"));
        QVERIFY(writeWholeFile(elsewhere.filePath(".comPorts.ini.00000000"), "x"));

        IniFile::removeLeftovers({file, linked});
        QStringList expected = kept;
        expected << "qt_config.ini" << "comPorts.ini" << ".qt_config.ini.fedcba98" << ".qt_config.ini.11111111";
        expected.sort();
        QStringList entries = entriesOf(folder.path());
        entries.sort();
        QCOMPARE(entries, expected);
        QCOMPARE(entriesOf(elsewhere.path()), QStringList{".comPorts.ini.00000000"});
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
