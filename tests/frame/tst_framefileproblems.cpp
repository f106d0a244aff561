// Which file a frame file that gives nothing is blamed on, and the box that
// names such files: the frame file itself when it is missing, no plain
// file or damaged; the defaults file when it gives no usable key; the
// edition file when there is no menu file to read. The box names each file
// once, with why, in the user's language.

#include "app/settingsfiles.h"
#include "frame/framexml.h"
#include "framesupport.h"
#include "pagesupport.h"
#include "pipesupport.h"

#include <QDomDocument>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>

class TestFrameFileProblems : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    // Joins name onto the one temporary directory the object keeps for its whole run; only
    // editionFile uses it, to lay out connProtocol.ini there.
    QString path(const QString& name) const { return m_dir.filePath(name); }

private slots:
    // Qt Test calls cleanup after every test function, so useProgramKey runs after each row and
    // each test, and the next one starts under the same key setting.
    void cleanup() { useProgramKey(); }

    // menus and defaults pick how each file is laid out before the read; blameDefaults picks which
    // of the two paths must come back in UnusableFile, and fault and problem are the fields
    // expected with it.
    void blamedFile_data()
    {
        QTest::addColumn<QString>("menus");    // "missing", "pipe", "garbage", "not xml" or "good"
        QTest::addColumn<QString>("defaults"); // "built", "keyless", "pipe" or "missing"
        QTest::addColumn<bool>("blameDefaults");
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("problem");
        QTest::newRow("menus missing") << "missing" << "built" << false << int(UnusableFile::Missing)
                                       << "no such file";
        QTest::newRow("menus a pipe") << "pipe" << "built" << false << int(UnusableFile::Unreadable)
                                      << "not a plain file";
        // Thirty-two raw 'g' bytes are not enciphered, so deciphering fails and the decipher
        // routine's own message becomes the problem, while the fault is Damaged.
        QTest::newRow("menus garbage") << "garbage" << "built" << false << int(UnusableFile::Damaged)
                                       << "--->AesAlgorithm::Decrypt: invalid pad, wrong key or damaged file";
        // Enciphered correctly but with unbalanced tags, so deciphering works and only the XML
        // parse fails; that too is Damaged, with the shorter "not XML".
        QTest::newRow("menus no XML") << "not xml" << "built" << false << int(UnusableFile::Damaged) << "not XML";
        // The defaults rows all use a good menu file, so any blame that lands must come from the
        // defaults file.
        QTest::newRow("defaults without key") << "good" << "keyless" << true << int(UnusableFile::NoKey)
                                              << "no usable Cipher/FileKey";
        QTest::newRow("defaults a pipe") << "good" << "pipe" << true << int(UnusableFile::Unreadable)
                                         << "not a plain file";
        QTest::newRow("defaults missing") << "good" << "missing" << true << int(UnusableFile::Missing)
                                          << "no such file";
        // A missing menu file is the menu file's fault, whatever the key.
        QTest::newRow("both") << "missing" << "pipe" << false << int(UnusableFile::Missing) << "no such file";
    }
    void blamedFile()
    {
        QFETCH(QString, menus);
        QFETCH(QString, defaults);
        QFETCH(bool, blameDefaults);
        QFETCH(int, fault);
        QFETCH(QString, problem);
        // A fresh directory for each row keeps one row's pipe or file from being found by the
        // next.
        QTemporaryDir dir;
        const QString menuFile = dir.filePath("Menu.xml");
        // "missing" matches no branch, so no menu file is made; likewise no defaults file is made
        // for "missing" below.
        if (menus == "pipe")
            QVERIFY(makePipe(menuFile));
        else if (menus == "garbage")
            QVERIFY(writeWholeFile(menuFile, QByteArray(32, 'g')));
        else if (menus == "not xml")
            QVERIFY(writeEnciphered(menuFile, "<M><menu></M>"));
        else if (menus == "good")
            QVERIFY(writeEnciphered(menuFile, "<M/>"));
        const QString defaultsFile = dir.filePath("defaults.ini");
        if (defaults == "built")
            QVERIFY(QFile::copy(QStringLiteral(UPS_BIN_DIR) + "/Config/defaults.ini", defaultsFile));
        else if (defaults == "keyless")
            QVERIFY(writeWholeFile(defaultsFile, "[Card]\nHttpPort=80\n"));
        else if (defaults == "pipe")
            QVERIFY(makePipe(defaultsFile));
        // The key is looked up through ProgramDefaults, so it must point at this row's defaults
        // file before the read.
        ProgramDefaults::setPath(defaultsFile);

        QDomDocument document;
        UnusableFile unusable;
        // The read must fail and fill unusable; the three checks then pin which path was blamed,
        // the fault kind and the exact problem text.
        QVERIFY(!readEncipheredFrameXml(menuFile, document, &unusable));
        QCOMPARE(unusable.path, blameDefaults ? defaultsFile : menuFile);
        QCOMPARE(int(unusable.fault), fault);
        QCOMPARE(unusable.problem, problem);
    }

    // No edition: the edition file is to blame, as it is.
    void editionFile()
    {
        // The edition file is laid out in m_dir, and path() gives the same connProtocol.ini the
        // checks expect to be blamed.
        initConnProtocolIni(m_dir.path());
        const QString file = path("connProtocol.ini");
        // With protocol 0 written, the file is present and readable, yet it must be reported as
        // naming no edition.
        QVERIFY(setConnProtocol(0));
        UnusableFile unusable = unusableEditionFile();
        QCOMPARE(unusable.path, file);
        QCOMPARE(unusable.fault, UnusableFile::NoEdition);
        // The same path then goes through two more states: removed, it gives Missing, and replaced
        // by a pipe, it gives Unreadable with "not a plain file".
        QVERIFY(QFile::remove(file));
        QCOMPARE(unusableEditionFile().fault, UnusableFile::Missing);
        QVERIFY(makePipe(file));
        unusable = unusableEditionFile();
        QCOMPARE(unusable.fault, UnusableFile::Unreadable);
        QCOMPARE(unusable.problem, QString("not a plain file"));
    }

    // Each file once (the menus and the docks both blame a keyless
    // defaults file), each with its reason in the user's language, the
    // system's refusals too.
    void boxText_data()
    {
        // Language 0 is the Chinese table and 1 the English one; each row's text is the whole box,
        // with a heading, one line per file in list order and a closing line.
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Chinese") << 0
                                 << "下列文件无法使用，主窗口缺少菜单或设备列表：\n"
                                    "“/p/defaults.ini”：没有可用的文件密钥\n"
                                    "“/p/Menu.xml”：不是普通文件\n"
                                    "“/p/DockWidget.xml”：文件过大\n"
                                    "“/p/connProtocol.ini”：未指定产品版本\n"
                                    "“/p/a.xml”：文件不存在\n"
                                    "“/p/b.xml”：文件内容无法使用\n"
                                    "“/p/c.xml”：没有读取权限\n"
                                    "“/p/d.xml”：读取出错\n"
                                    "“/p/e.xml”：无法读取\n"
                                    "请恢复这些文件后重新启动本程序。";
        QTest::newRow("English") << 1
                                 << "These files cannot be used; the main window lacks its menus or device list:\n"
                                    "\"/p/defaults.ini\": no usable file key\n"
                                    "\"/p/Menu.xml\": not a plain file\n"
                                    "\"/p/DockWidget.xml\": the file is too large\n"
                                    "\"/p/connProtocol.ini\": it names no edition\n"
                                    "\"/p/a.xml\": the file does not exist\n"
                                    "\"/p/b.xml\": its content cannot be used\n"
                                    "\"/p/c.xml\": no right to read it\n"
                                    "\"/p/d.xml\": a read error\n"
                                    "\"/p/e.xml\": it cannot be read\n"
                                    "Restore them, then start the program again.";
    }
    void boxText()
    {
        QFETCH(int, language);
        QFETCH(QString, expected);
        QVERIFY(installLanguageFile(language));
        // The keyless defaults file is listed twice, as the menus and the docks would each blame
        // it, but the expected text names it only once, in the place where it first appears.
        const UnusableFile keyless{"/p/defaults.ini", UnusableFile::NoKey, "no usable Cipher/FileKey"};
        // The stored problem strings are not shown as they are: each expected line follows from
        // the fault, the errno (EACCES gives "no right", EIO "a read error") or the problem, such
        // as "larger than 4 MB" becoming "the file is too large".
        const QList<UnusableFile> files = {
            keyless,
            {"/p/Menu.xml", UnusableFile::Unreadable, "not a plain file"},
            keyless,
            {"/p/DockWidget.xml", UnusableFile::Unreadable, "larger than 4 MB"},
            {"/p/connProtocol.ini", UnusableFile::NoEdition, "no edition"},
            {"/p/a.xml", UnusableFile::Missing, "no such file"},
            {"/p/b.xml", UnusableFile::Damaged, "not XML"},
            {"/p/c.xml", UnusableFile::Unreadable, "Permission denied", EACCES},
            {"/p/d.xml", UnusableFile::Unreadable, "Input/output error", EIO},
            {"/p/e.xml", UnusableFile::Unreadable, "grew while it was read"},
        };
        QCOMPARE(unusableFilesText(files), expected);
        // With no unusable files there is no box text at all, just an empty string.
        QCOMPARE(unusableFilesText({}), QString());
    }
};

QTEST_MAIN(TestFrameFileProblems)
#include "tst_framefileproblems.moc"
