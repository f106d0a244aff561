// Remembering created devices in "restartSetting.ini" through the
// field-data worker on a thread of its own.

#include "records/deviceremembering.h"
#include "records/generatereportthread.h"

#include "app/settingsfiles.h"
#include "filesizelimit.h"
#include "testsupport.h"

#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <optional>

using EXmlParser::DeviceBaseInfo;

namespace {

// Builds a serial-line record: baud 9600, protocol RTU, the given COM port and address, network
// port 0, and a nickname of "nick " plus the address. For example, address "1" gives "nick 1",
// which kvcDeviceGroup reads back.
DeviceBaseInfo serialRecord(const QString& name, const QString& port, const QString& address)
{
    DeviceBaseInfo r;
    r.Name = name;
    r.baudRate = QStringLiteral("9600");
    r.protocol = QStringLiteral("RTU");
    r.comPort = port;
    r.address = address;
    // Port 0 is still written for serial records; kvcDeviceGroup expects PORT=0 both through the
    // settings and in the raw file text.
    r.port = 0;
    r.nickname = QStringLiteral("nick ") + address;
    return r;
}

} // namespace

// Each test runs against restartSetting.ini in a temporary directory that lives as long as the
// test object. Records are written on the rememberer's worker thread, so checks wait for
// deviceRemembered before reading the file.
class TestDeviceRemembering : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    QString iniPath() const { return m_dir.filePath("restartSetting.ini"); }
    // Both helpers open the ini file anew on each call instead of holding one settings object
    // across the worker's writes.
    QVariant stored(const QString& key) const { return IniFileSettings(iniPath())->value(key); }
    bool has(const QString& key) const { return IniFileSettings(iniPath())->contains(key); }

private slots:
    void initTestCase()
    {
        // The record goes through queued connections and through Q_ARG in invokeMethod. Qt needs
        // the type registered under exactly this name before either can carry it across threads.
        qRegisterMetaType<EXmlParser::DeviceBaseInfo>("EXmlParser::DeviceBaseInfo");
    }
    void init()
    {
        // The old file is removed and the caches reset before initRestartSettingIni runs, so each
        // test starts from the file that call writes.
        QFile::remove(iniPath());
        resetSettingsCaches();
        initRestartSettingIni(m_dir.path());
        // Every test reads this file back, so init fails early if it was not created.
        QVERIFY(QFile::exists(iniPath()));
    }

    // The eight keys, in a group named with "." for "/"; DEVNAME keeps "/".
    void kvcDeviceGroup()
    {
        DeviceRememberer rememberer;
        QSignalSpy done(&rememberer, &DeviceRememberer::deviceRemembered);
        const QString name = QString::fromUtf8("KVC11/KPC11(1-3kVA)_07001");
        rememberer.rememberDevice(serialRecord(name, "COM7", "1"));
        // QTRY_COMPARE spins the event loop until the worker's signal has been counted; a plain
        // QCOMPARE here would run before the write.
        QTRY_COMPARE(done.count(), 1);

        // The settings store treats "/" as a key separator, so the group replaces it with ".":
        // "KVC11/KPC11(1-3kVA)_07001" becomes "KVC11.KPC11(1-3kVA)_07001". DEVNAME keeps the name
        // unchanged.
        const QString group = QStringLiteral("KVC11.KPC11(1-3kVA)_07001/");
        QCOMPARE(stored(group + "DEVNAME").toString(), name);
        QCOMPARE(stored(group + "BAUDRATED").toString(), QString("9600"));
        QCOMPARE(stored(group + "PROTOCALTYPE").toString(), QString("RTU"));
        QCOMPARE(stored(group + "SERIALNUM").toString(), QString("COM7"));
        QCOMPARE(stored(group + "ADDRESS").toString(), QString("1"));
        QCOMPARE(stored(group + "PORT").toString(), QString("0"));
        QCOMPARE(stored(group + "DEVNICKNAME").toString(), QString("nick 1"));
        // A serial record carries no IP address and no RESCONNEN value, so neither key may appear
        // in the group.
        QVERIFY(!has(group + "IPHOST"));
        QVERIFY(!has(group + "RESCONNEN"));
        QCOMPARE(stored("RES/RESEN").toString(), QString("0"));

        // Reading the raw bytes checks what is actually on disk, not only what QSettings makes of
        // it.
        const QString text = QString::fromUtf8(readWholeFile(iniPath()));
        // The settings store writes the parentheses of a group name escaped.
        QVERIFY2(text.contains("[KVC11.KPC11%281-3kVA%29_07001]"), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("DEVNAME=") + name), qPrintable(text));
        QVERIFY2(text.contains("PORT=0"), qPrintable(text));
        // RESCONNEN must not appear anywhere in the file, in this group or any other.
        QVERIFY(!text.contains("RESCONNEN"));
    }

    // Remembering again keeps what the record does not carry: RESCONNEN and
    // an IP address left empty.
    void existingKeysStay()
    {
        // This name has no "/", so the group is the name itself.
        const QString name = "KV31(10-20kVA)_07002";
        {
            // The inner block ends the settings object's life before the rememberer starts, so the
            // three prepared keys are in place first.
            IniFileSettings restartIni(iniPath());
            QSettings& s = restartIni.settings();
            s.setValue(name + "/RESCONNEN", 1);
            s.setValue(name + "/IPHOST", "10.0.0.9");
            s.setValue(name + "/DEVNICKNAME", "old");
        }
        DeviceRememberer rememberer;
        QSignalSpy done(&rememberer, &DeviceRememberer::deviceRemembered);
        DeviceBaseInfo record = serialRecord(name, "COM7", "2");
        // An empty nickname must leave the stored "old" nickname in place, as checked below.
        record.nickname.clear();
        rememberer.rememberDevice(record);
        QTRY_COMPARE(done.count(), 1);
        QCOMPARE(stored(name + "/RESCONNEN").toInt(), 1);
        QCOMPARE(stored(name + "/IPHOST").toString(), QString("10.0.0.9"));
        QCOMPARE(stored(name + "/DEVNICKNAME").toString(), QString("old"));
        QCOMPARE(stored(name + "/ADDRESS").toString(), QString("2"));
    }

    // A record the file cannot take (too large for the file size limit,
    // with room for some of its keys, or the file gone) leaves nothing of
    // itself, and the refusal names the device, the file and the cause;
    // deviceRemembered follows all the same.
    void recordNotTakenLeavesNothing_data()
    {
        // One row hits the file size limit and one removes the file; both must be refused and
        // leave the file as it was.
        QTest::addColumn<bool>("gone");
        QTest::newRow("file size limit") << false;
        QTest::newRow("file gone") << true;
    }
    void recordNotTakenLeavesNothing()
    {
        QFETCH(bool, gone);
        // A byte-for-byte snapshot of the file, compared against the file after the refused write.
        const QByteArray before = readWholeFile(iniPath());
        DeviceRememberer rememberer;
        QSignalSpy done(&rememberer, &DeviceRememberer::deviceRemembered);
        QSignalSpy refused(&rememberer, &DeviceRememberer::deviceNotRemembered);
        const QString name = "KV31(10-20kVA)_07003";
        {
            // The limit lives only in this block, so it is lifted before the second attempt.
            // Allowing the current size plus 100 bytes leaves room for some keys but not the whole
            // record.
            std::optional<FileSizeLimit> limit;
            if (gone)
                QVERIFY(QFile::remove(iniPath()));
            else
                limit.emplace(before.size() + 100);
            rememberer.rememberDevice(serialRecord(name, "COM7", "3"));
            // deviceRemembered is counted even when the write is refused.
            QTRY_COMPARE(done.count(), 1);
        }
        QCOMPARE(refused.count(), 1);
        // The refusal carries the device name first, then an IniFile::Refusal with the file path
        // and an errno value: ENOENT when the file is gone, EFBIG at the size limit.
        QCOMPARE(refused.at(0).at(0).toString(), name);
        const auto refusal = refused.at(0).at(1).value<IniFile::Refusal>();
        QCOMPARE(refusal.path, iniPath());
        QCOMPARE(refusal.systemError, gone ? ENOENT : EFBIG);
        if (gone) {
            QVERIFY(!QFile::exists(iniPath()));
        } else {
            QCOMPARE(readWholeFile(iniPath()), before);
            // Hidden files are listed too, so no temporary or backup file may be left beside the
            // ini file.
            QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"restartSetting.ini"});
        }

        // Taken once it fits: the whole record, no refusal.
        if (gone)
            initRestartSettingIni(m_dir.path());
        // No limit is in force now, and in the "file gone" row the file was recreated, so the same
        // record must go through whole.
        rememberer.rememberDevice(serialRecord(name, "COM7", "3"));
        QTRY_COMPARE(done.count(), 2);
        // The refusal count stays at 1, so the second attempt raised no new refusal.
        QCOMPARE(refused.count(), 1);
        QCOMPARE(stored(name + "/PROTOCALTYPE").toString(), QString("RTU"));
        QCOMPARE(stored(name + "/DEVNICKNAME").toString(), QString("nick 3"));
    }

    // A network record sets an IP address and port but no COM port or baud rate. Only IPHOST and
    // PORT are expected, with the port stored as 8080; the serial keys are absent.
    void cardDevice()
    {
        DeviceRememberer rememberer;
        QSignalSpy done(&rememberer, &DeviceRememberer::deviceRemembered);
        DeviceBaseInfo record;
        record.Name = "SNMP(ZNX)_127.0.0.1";
        record.protocol = "HTTP";
        record.ip = "127.0.0.1";
        record.port = 8080;
        rememberer.rememberDevice(record);
        QTRY_COMPARE(done.count(), 1);
        QCOMPARE(stored("SNMP(ZNX)_127.0.0.1/IPHOST").toString(), QString("127.0.0.1"));
        QCOMPARE(stored("SNMP(ZNX)_127.0.0.1/PORT").toInt(), 8080);
        QVERIFY(!has("SNMP(ZNX)_127.0.0.1/SERIALNUM"));
        QVERIFY(!has("SNMP(ZNX)_127.0.0.1/BAUDRATED"));
    }

    // Records given while the worker is still writing are all written, in
    // the order given.
    void devicesInQuickSuccession()
    {
        DeviceRememberer rememberer;
        QSignalSpy done(&rememberer, &DeviceRememberer::deviceRemembered);
        rememberer.rememberDevice(serialRecord("KV31(10-20kVA)_07001", "COM7", "1"));
        rememberer.rememberDevice(serialRecord("ZND(60-1200kVA)_07002", "COM7", "2"));
        // Two records given back to back, before the first can have been written, must both land.
        QTRY_COMPARE(done.count(), 2);
        QCOMPARE(stored("KV31(10-20kVA)_07001/ADDRESS").toString(), QString("1"));
        QCOMPARE(stored("ZND(60-1200kVA)_07002/ADDRESS").toString(), QString("2"));

        // Each pass gives one record in a group of its own and one in the shared group 09001 with
        // nickname "take i". That makes 20 records, and with the 2 above the signal count reaches
        // 22.
        for (int i = 1; i <= 10; ++i) {
            // The number is padded to three digits: i = 7 gives "007", so the name is
            // "KV31(10-20kVA)_08007".
            DeviceBaseInfo r = serialRecord(QStringLiteral("KV31(10-20kVA)_08%1").arg(i, 3, 10, QLatin1Char('0')),
                                            "COM8", QString::number(i));
            rememberer.rememberDevice(r);
            r.Name = "KV31(10-20kVA)_09001";
            r.nickname = QStringLiteral("take %1").arg(i);
            rememberer.rememberDevice(r);
        }
        QTRY_COMPARE(done.count(), 22);
        const QStringList groups = getResGroups();
        for (int i = 1; i <= 10; ++i)
            QVERIFY(groups.contains(QStringLiteral("KV31(10-20kVA)_08%1").arg(i, 3, 10, QLatin1Char('0'))));
        // Only the tenth nickname may remain, which shows the ten writes to the same group ran in
        // the order they were given.
        QCOMPARE(stored("KV31(10-20kVA)_09001/DEVNICKNAME").toString(), QString("take 10"));
        // The worker thread is still running after 22 records; it is not stopped between writes.
        QCOMPARE(rememberer.workerThread()->isRunning(), true); // one thread for the owner's lifetime
    }

    // stop() writes what was given before it, then joins; a later record
    // starts the thread again.
    void stopWritesEverythingGiven()
    {
        DeviceRememberer rememberer;
        QSignalSpy done(&rememberer, &DeviceRememberer::deviceRemembered);
        for (int i = 1; i <= 5; ++i)
            rememberer.rememberDevice(serialRecord(QStringLiteral("KV31(10-20kVA)_070%1").arg(i), "COM7",
                                                   QString::number(i)));
        // stop() returns only after the five queued records are written and the thread has ended,
        // so the reads below need no QTRY.
        rememberer.stop();
        QVERIFY(!rememberer.workerThread()->isRunning());
        for (int i = 1; i <= 5; ++i)
            QCOMPARE(stored(QStringLiteral("KV31(10-20kVA)_070%1/ADDRESS").arg(i)).toString(), QString::number(i));

        // A record given after stop() starts the thread again; the spy already holds 5 signals, so
        // the total must reach 6.
        rememberer.rememberDevice(serialRecord("KV31(10-20kVA)_07009", "COM7", "9"));
        QTRY_COMPARE(done.count(), 6);
        QCOMPARE(stored("KV31(10-20kVA)_07009/ADDRESS").toString(), QString("9"));
    }

    void destructionJoins()
    {
        // The QPointer becomes null once the QThread object is deleted.
        QPointer<QThread> thread;
        {
            DeviceRememberer rememberer;
            // No worker exists until the first record is given.
            QVERIFY(!rememberer.worker());
            rememberer.rememberDevice(serialRecord("KV31(10-20kVA)_07003", "COM7", "3"));
            thread = rememberer.workerThread();
            QVERIFY(thread);
        }
        // When the rememberer's destructor returns, the thread object is gone and the pending
        // record has been written.
        QVERIFY(!thread);
        QCOMPARE(stored("KV31(10-20kVA)_07003/ADDRESS").toString(), QString("3"));
    }

    // The worker writes in its own thread and reports also when the file
    // is missing (nothing is written then).
    void workerThreadAndMissingFile()
    {
        // The worker is driven directly here, with no ini file present at all.
        QFile::remove(iniPath());
        generatereportthread worker;
        QThread thread;
        worker.moveToThread(&thread);
        // The pointer is atomic because the direct-connected lambda writes it on the worker thread
        // while the test thread reads it.
        std::atomic<QThread*> reportedIn{nullptr};
        connect(&worker, &generatereportthread::saveResConnSuccess, &worker,
                [&reportedIn] { reportedIn = QThread::currentThread(); }, Qt::DirectConnection);
        int done = 0;
        // This connection targets the test object, so the count is raised on the test thread,
        // where QTRY_COMPARE polls it.
        connect(&worker, &generatereportthread::saveResConnSuccess, this, [&done] { ++done; });
        thread.start();
        // A queued invoke by slot name runs saveResSetting in the worker's thread; Q_ARG needs the
        // type registered in initTestCase.
        QMetaObject::invokeMethod(&worker, "saveResSetting", Qt::QueuedConnection,
                                  Q_ARG(EXmlParser::DeviceBaseInfo, serialRecord("KV31(10-20kVA)_07004", "COM7", "4")));
        QTRY_COMPARE(done, 1);
        thread.quit();
        // The thread is joined before reportedIn is read, so the direct-connected lambda has
        // finished.
        thread.wait();
        QCOMPARE(reportedIn.load(), &thread);
        // The worker reported success, but the missing file was not created.
        QVERIFY(!QFile::exists(iniPath()));
    }
};

// A QCoreApplication without a GUI gives the event loop that the queued signals and QTRY_COMPARE
// need.
QTEST_GUILESS_MAIN(TestDeviceRemembering)
#include "tst_deviceremembering.moc"
