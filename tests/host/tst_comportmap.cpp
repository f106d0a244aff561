/*
 * Tests ComPortMap against an ini file in a test-owned temporary folder, which is removed and set
 * anew before every test. It covers turning "COMn" names into numbers, mapping numbers to device
 * paths, and which names availablePortNames lists. A socat pseudo-terminal pair stands in for a
 * device that appears and disappears.
 */
#include "host/comportmap.h"
#include "testsupport.h"

#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

class TestComPortMap : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    // Runs before each test function, so mappings made by one test never reach the next.
    void init()
    {
        QFile::remove(m_dir.path() + "/comPorts.ini");
        ComPortMap::setFilePath(m_dir.path() + "/comPorts.ini");
    }

    void comNumbers_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("number");
        QTest::newRow("COM1") << "COM1" << 1;
        QTest::newRow("COM12") << "COM12" << 12;
        // COM0 gives -1 like the other rejected names; the rows accept only upper-case "COM"
        // followed by a number from 1.
        QTest::newRow("COM0") << "COM0" << -1;
        QTest::newRow("lower case") << "com3" << -1;
        QTest::newRow("path") << "/dev/ttyS0" << -1;
        QTest::newRow("trailing text") << "COM3x" << -1;
        QTest::newRow("empty") << "" << -1;
    }
    void comNumbers()
    {
        QFETCH(QString, name);
        QFETCH(int, number);
        QCOMPARE(ComPortMap::comNumber(name), number);
    }

    void mappedPseudoTerminalIsListed()
    {
        // A pair of pseudo-terminals from socat stands for a device.
        QProcess socat;
        const QString a = m_dir.path() + "/ptyA";
        const QString b = m_dir.path() + "/ptyB";
        // socat makes two linked pseudo-terminals and puts symlinks at a and b. The test waits up
        // to 5 s for both links to appear.
        socat.start("socat", {"pty,raw,echo=0,link=" + a, "pty,raw,echo=0,link=" + b});
        QVERIFY(socat.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(a) && QFileInfo::exists(b), 5000);

        QVERIFY(ComPortMap::mapPort(7, a));
        // Number 0 and an empty path are both refused.
        QVERIFY(!ComPortMap::mapPort(0, a));
        QVERIFY(!ComPortMap::mapPort(3, ""));
        QCOMPARE(ComPortMap::devicePath("COM7"), a);
        QCOMPARE(ComPortMap::devicePath("COM8"), QString());
        QVERIFY(ComPortMap::availablePortNames().contains("COM7"));

        socat.terminate();
        socat.waitForFinished();
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(a), 5000);
        // Listing follows whether the mapped path exists now, while the mapping itself stays in
        // the file.
        QVERIFY(!ComPortMap::availablePortNames().contains("COM7"));
        QCOMPARE(ComPortMap::devicePath("COM7"), a); // remembered for the next run
    }

    void hostPortsKeepTheirNumbers()
    {
        // Whatever ports this host has get numbers that do not change.
        QVERIFY(ComPortMap::mapPort(1, m_dir.path())); // an existing path holds number 1
        const QStringList first = ComPortMap::availablePortNames();
        QVERIFY(first.contains("COM1"));
        // A second call gives the same list, so numbers do not shift between calls.
        QCOMPARE(ComPortMap::availablePortNames(), first);
        IniFileSettings portsIni(ComPortMap::filePath());
        QSettings& settings = portsIni.settings();
        settings.beginGroup("COMPORTS");
        // The COMPORTS group holds exactly one key per listed name.
        QCOMPARE(settings.childKeys().size(), first.size());
    }
};

QTEST_GUILESS_MAIN(TestComPortMap)
#include "tst_comportmap.moc"
