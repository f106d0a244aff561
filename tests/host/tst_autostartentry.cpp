/*
 * Runs the autostart entry against a temporary folder named by XDG_CONFIG_HOME, which each test
 * sets before its first entry call. It checks how a program path is quoted for the Exec line, that
 * enableFor writes a desktop entry and disable removes it, and that refusals leave the entry
 * untouched and report stage, path and system error. Three obstacles are tried: a read-only entry,
 * a file size limit and a folder that takes no change. Once an obstacle is gone, the same call
 * must succeed.
 */
#include "host/autostartentry.h"
#include "filesizelimit.h"
#include "testsupport.h"
#include "unwritablefile.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

class TestAutoStartEntry : public QObject
{
    Q_OBJECT
private slots:
    void quoting_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("plain") << "/opt/ups/upsmonitor" << "\"/opt/ups/upsmonitor\"";
        QTest::newRow("space") << "/opt/my ups/upsmonitor" << "\"/opt/my ups/upsmonitor\"";
        // Read through the C escapes, the expected texts are: a quote or a dollar gets two
        // backslashes before it, one backslash becomes four, a percent sign is doubled, and a
        // newline becomes the two characters backslash and n. A plain path or one with a space is
        // only wrapped in quotes.
        QTest::newRow("quote and dollar") << "/a\"b$c" << "\"/a\\\\\"b\\\\$c\"";
        QTest::newRow("backslash") << "/a\\b" << "\"/a\\\\\\\\b\"";
        QTest::newRow("percent") << "/a%f" << "\"/a%%f\"";
        QTest::newRow("newline") << "/a\nb" << "\"/a\\nb\"";
    }
    void quoting()
    {
        QFETCH(QString, argument);
        QFETCH(QString, quoted);
        QCOMPARE(AutoStartEntry::quoteExecArgument(argument), quoted);
    }

    void entryFile()
    {
        QTemporaryDir config;
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        // A path with a space must show up in the Exec line as one quoted argument.
        QVERIFY(AutoStartEntry::enableFor("/opt/my ups/upsmonitor"));
        const QString text = QString::fromUtf8(readWholeFile(AutoStartEntry::entryPath()));
        QVERIFY(text.startsWith("[Desktop Entry]\n"));
        QVERIFY(text.contains("\nType=Application\n"));
        QVERIFY(text.contains("\nExec=\"/opt/my ups/upsmonitor\"\n"));
        QVERIFY(AutoStartEntry::disable());
        QVERIFY(!QFile::exists(AutoStartEntry::entryPath()));
        // Disabling when no entry exists still reports success.
        QVERIFY(AutoStartEntry::disable());
        qunsetenv("XDG_CONFIG_HOME");
    }

    // An entry that cannot be written or removed stays as it was, and the
    // refusal names the entry and the system's cause, as an option file's
    // does: the entry made read-only by its user, a new entry that does not
    // fit under the file size limit, a folder that takes no change. A
    // changed entry keeps its access rights.
    void refusalsGiveTheCause_data()
    {
        QTest::addColumn<QString>("obstacle");
        QTest::newRow("read-only entry") << "read-only entry";
        QTest::newRow("file size limit") << "file size limit";
        QTest::newRow("folder takes no change") << "folder";
    }
    void refusalsGiveTheCause()
    {
        QFETCH(QString, obstacle);
        QTemporaryDir config;
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        // The guard unsets the variable on every way out of the test, including a failed check or
        // a skip.
        const auto unset = qScopeGuard([] { qunsetenv("XDG_CONFIG_HOME"); });
        const QString entry = AutoStartEntry::entryPath();
        const QString folder = QFileInfo(entry).absolutePath();
        QVERIFY(AutoStartEntry::enableFor("/opt/old/upsmonitor"));
        // These rights are owner read and write plus group read, 0400 + 0200 + 0040 = 0640. The
        // last check compares against them to see that a rewrite keeps the rights.
        QVERIFY(QFile::setPermissions(entry, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                 | QFileDevice::ReadGroup));
        const QByteArray before = readWholeFile(entry);

        IniFile::Refusal refusal;
        int cause = 0;
        if (obstacle == "read-only entry") {
            const UnwritableFile readOnly(entry);
            if (!readOnly.isSet())
                QSKIP("no file can be made read-only for this account here");
            QVERIFY(!AutoStartEntry::enableFor("/opt/new/upsmonitor", &refusal));
            // The expected errno depends on whether the process runs as root.
            cause = ::geteuid() == 0 ? EPERM : EACCES;
        } else if (obstacle == "file size limit") {
            // The new Exec path is as long as the old one, so the rewritten entry is about the
            // size of the current one. A limit of half that size makes the write fail.
            const FileSizeLimit limit(before.size() / 2);
            QVERIFY(limit.isSet());
            QVERIFY(!AutoStartEntry::enableFor("/opt/new/upsmonitor", &refusal));
            cause = EFBIG;
        } else {
            const UnwritableFile readOnly(folder);
            if (!readOnly.isSet())
                QSKIP("no folder can be made read-only for this account here");
            QVERIFY(!AutoStartEntry::disable(&refusal));
            cause = ::geteuid() == 0 ? EPERM : EACCES;
        }
        // All three obstacles must give the same stage, the entry's own path and the expected
        // errno.
        QCOMPARE(refusal.stage, IniFile::Refusal::NotWritten);
        QCOMPARE(refusal.path, entry);
        QCOMPARE(refusal.systemError, cause);
        QCOMPARE(readWholeFile(entry), before);
        // Only the entry may remain in the folder afterwards, so a refused write leaves no extra
        // file behind.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QFileInfo(entry).fileName()});

        // Once the obstacle is gone, the same change is made, the rights kept.
        if (obstacle == "folder") {
            // The guard objects lived only in their branch, so here the obstacle is gone and the
            // retry runs without it.
            QVERIFY(AutoStartEntry::disable(&refusal));
            QVERIFY(!QFile::exists(entry));
        } else {
            QVERIFY(AutoStartEntry::enableFor("/opt/new/upsmonitor", &refusal));
            QVERIFY(readWholeFile(entry).contains("\nExec=\"/opt/new/upsmonitor\"\n"));
            struct stat info {};
            QVERIFY(::stat(QFile::encodeName(entry).constData(), &info) == 0);
            // Only the permission bits are compared; the file type bits in st_mode are masked off.
            QCOMPARE(info.st_mode & 07777, mode_t(0640));
        }
        // The refusal object from the failed attempt is reused, so a successful call must leave it
        // showing no refusal.
        QVERIFY(!refusal.refused());
    }
};

QTEST_GUILESS_MAIN(TestAutoStartEntry)
#include "tst_autostartentry.moc"
