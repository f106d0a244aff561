// The host power-off against a stand-in for logind (tools/fakelogind.py) on
// a message bus of the test's own: a dbus-daemon on a socket in the test's
// folder, named by DBUS_SYSTEM_BUS_ADDRESS before anything opens the system
// bus, so the machine's own bus is never reached. Before each request the
// test checks that the name it talks to belongs to its own stand-in.

#include "host/hostpower.h"

#include "configsupport.h"

#include <QDateTime>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const char* const kBusConfig =
    "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
    "<busconfig>\n"
    "  <type>system</type>\n"
    "  <listen>unix:path=%1</listen>\n"
    "  <auth>EXTERNAL</auth>\n"
    "  <policy context=\"default\">\n"
    "    <allow user=\"*\"/>\n"
    "    <allow own=\"*\"/>\n"
    "    <allow send_type=\"method_call\"/>\n"
    "    <allow send_destination=\"*\"/>\n"
    "    <allow receive_type=\"*\"/>\n"
    "  </policy>\n"
    "</busconfig>\n";

} // namespace

class TestHostPowerDbus : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QProcess m_bus;
    QProcess m_logind;
    QString m_address;

    QString logPath() const { return m_dir.filePath("logind.log"); }

    bool startLogind(bool refuse)
    {
        stopProcess(m_logind);
        QFile::remove(logPath());
        QStringList args = {QStringLiteral(UPS_SOURCE_ROOT) + "/tools/fakelogind.py", "--address", m_address,
                            "--log", logPath()};
        if (refuse)
            args << "--refuse";
        m_logind.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_logind.start("/usr/bin/python3", args);
        if (!m_logind.waitForStarted(5000))
            return false;
        // Output may arrive in pieces; a chunk without "ready" just waits for more.
        // waitForReadyRead returns false on timeout or when the process ends.
        while (m_logind.waitForReadyRead(10000)) {
            if (m_logind.readAll().contains("ready"))
                return ownStandIn();
        }
        return false;
    }
    // The login manager on the system bus is our stand-in and nothing else.
    bool ownStandIn() const
    {
        QDBusConnectionInterface* bus = QDBusConnection::systemBus().interface();
        return bus && bus->servicePid("org.freedesktop.login1").value() == uint(m_logind.processId());
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable("dbus-daemon").isEmpty())
            QSKIP("dbus-daemon is not installed (tools/deps.sh installs it)");
        QProcess probe;
        probe.start("/usr/bin/python3", {"-c", "import dbus, dbus.mainloop.glib, gi"});
        if (!probe.waitForFinished(10000) || probe.exitCode() != 0)
            QSKIP("python3-dbus or python3-gi is missing");
        QVERIFY(m_dir.isValid());
        const QString socket = m_dir.filePath("system_bus_socket");
        QVERIFY(writeWholeFile(m_dir.filePath("bus.conf"), QString::fromUtf8(kBusConfig).arg(socket).toUtf8()));
        m_bus.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        // The daemon's error output is discarded, and its normal output is forwarded.
        m_bus.setStandardErrorFile(QProcess::nullDevice());
        m_bus.start("dbus-daemon", {"--nofork", "--nopidfile", "--config-file=" + m_dir.filePath("bus.conf")});
        QVERIFY(m_bus.waitForStarted(5000));
        // The environment is pointed at the socket only once the file exists; the wait is at most
        // 10 s.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket), 10000);
        m_address = "unix:path=" + socket;
        // This must come before the first QDBusConnection::systemBus() call just below, so that
        // connection goes to this bus.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_address.toLocal8Bit());
        QVERIFY(QDBusConnection::systemBus().isConnected());
    }
    void cleanupTestCase()
    {
        stopProcess(m_logind);
        stopProcess(m_bus);
    }

    void requests_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("method");
        // A positive delay is expected to be logged as ScheduleShutdown, and zero as PowerOff.
        QTest::newRow("in 180 s") << 180 << "ScheduleShutdown";
        QTest::newRow("in 1 s") << 1 << "ScheduleShutdown";
        QTest::newRow("now") << 0 << "PowerOff";
    }
    void requests()
    {
        QFETCH(int, seconds);
        QFETCH(QString, method);
        QVERIFY(startLogind(false));
        HostPower power;
        QSignalSpy succeeded(&power, &HostPower::succeeded);
        QSignalSpy failed(&power, &HostPower::failed);
        const quint64 before = quint64(QDateTime::currentMSecsSinceEpoch()) * 1000;
        power.requestPowerOff(seconds);
        // The request is asynchronous, so no signal may have come right after the call.
        QCOMPARE(succeeded.count() + failed.count(), 0); // the answer comes later
        QTRY_COMPARE_WITH_TIMEOUT(succeeded.count(), 1, kWaitSlackMs);
        const quint64 after = quint64(QDateTime::currentMSecsSinceEpoch()) * 1000;
        QCOMPARE(succeeded.first().first().toInt(), seconds);
        QCOMPARE(failed.count(), 0);
        const QStringList line = QString::fromUtf8(readWholeFile(logPath())).trimmed().split(' ');
        QCOMPARE(line.first(), method);
        if (seconds == 0) {
            // An immediate power-off is logged with "false" as its only argument.
            QCOMPARE(line, (QStringList{"PowerOff", "false"}));
        } else {
            QCOMPARE(line.size(), 3);
            QCOMPARE(line.at(1), QString("poweroff"));
            const quint64 at = line.at(2).toULongLong();
            // For 180 s, the logged time must lie between before + 180000000 and after + 180000000
            // microseconds.
            QVERIFY(at >= before + quint64(seconds) * 1000000 && at <= after + quint64(seconds) * 1000000);
        }
    }

    void refusalIsAFailure()
    {
        QVERIFY(startLogind(true));
        HostPower power;
        QSignalSpy succeeded(&power, &HostPower::succeeded);
        QSignalSpy failed(&power, &HostPower::failed);
        power.requestPowerOff(60);
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, kWaitSlackMs);
        // The failure carries the requested seconds first, then the error text.
        QCOMPARE(failed.first().at(0).toInt(), 60);
        QVERIFY(failed.first().at(1).toString().contains("org.freedesktop.DBus.Error.AccessDenied"));
        QCOMPARE(succeeded.count(), 0);
        QVERIFY(readWholeFile(logPath()).startsWith("ScheduleShutdown poweroff "));
    }

    void noLoginManagerIsAFailure()
    {
        stopProcess(m_logind);
        // Waits until the name has left the bus, so the request finds no owner.
        QTRY_VERIFY(!QDBusConnection::systemBus().interface()->isServiceRegistered("org.freedesktop.login1"));
        HostPower power;
        QSignalSpy failed(&power, &HostPower::failed);
        power.requestPowerOff(0);
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, kWaitSlackMs);
        QVERIFY(!failed.first().at(1).toString().isEmpty());
    }
};

QTEST_MAIN(TestHostPowerDbus)
#include "tst_hostpower_dbus.moc"
