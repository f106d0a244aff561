#include "host/autostartentry.h"
#include "testsupport.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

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
        QVERIFY(AutoStartEntry::enableFor("/opt/my ups/upsmonitor"));
        const QString text = QString::fromUtf8(readWholeFile(AutoStartEntry::entryPath()));
        QVERIFY(text.startsWith("[Desktop Entry]\n"));
        QVERIFY(text.contains("\nType=Application\n"));
        QVERIFY(text.contains("\nExec=\"/opt/my ups/upsmonitor\"\n"));
        QVERIFY(AutoStartEntry::disable());
        QVERIFY(!QFile::exists(AutoStartEntry::entryPath()));
        QVERIFY(AutoStartEntry::disable());
        qunsetenv("XDG_CONFIG_HOME");
    }
};

QTEST_GUILESS_MAIN(TestAutoStartEntry)
#include "tst_autostartentry.moc"
