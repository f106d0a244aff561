// The card search with the program's own zeroconf browser (KDNSSD) against
// a real Avahi daemon. The daemon runs only inside a private network and
// mount namespace (unshare), with multicast on the namespace's loopback,
// and talks to a message bus of the test's own (a dbus-daemon on a socket
// in the test's folder, named by DBUS_SYSTEM_BUS_ADDRESS); neither the
// host's network nor its system bus is touched. A card is published with
// avahi-publish. Skipped where namespaces are not permitted or the tools
// are missing.

#include "app/processend.h"
#include "configsupport.h"
#include "monitor/carddiscovery.h"
#include "monitor/cardsearch.h"
#include "monitor/searchipthread.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

// A bus that lets every local client own names and call methods. Its socket
// lies in the test's own folder, which only the test's user can enter; a
// daemon in a user namespace cannot prove its user id (EXTERNAL) and joins
// anonymously.
const char* const kBusConfig =
    "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
    "<busconfig>\n"
    "  <type>system</type>\n"
    "  <listen>unix:path=%1</listen>\n"
    "  <auth>EXTERNAL</auth>\n"
    "  <auth>ANONYMOUS</auth>\n"
    "  <allow_anonymous/>\n"
    "  <policy context=\"default\">\n"
    "    <allow user=\"*\"/>\n"
    "    <allow own=\"*\"/>\n"
    "    <allow send_type=\"method_call\"/>\n"
    "    <allow send_destination=\"*\"/>\n"
    "    <allow receive_type=\"*\"/>\n"
    "  </policy>\n"
    "</busconfig>\n";

// IPv4 on the namespace's loopback only, nothing published of the host.
const char* const kAvahiConfig = "[server]\n"
                                 "use-ipv4=yes\n"
                                 "use-ipv6=no\n"
                                 "allow-interfaces=lo\n"
                                 "enable-dbus=yes\n"
                                 "[wide-area]\n"
                                 "enable-wide-area=no\n"
                                 "[publish]\n"
                                 "publish-hinfo=no\n"
                                 "publish-workstation=no\n";

// Inside the namespace: multicast on its loopback, and a /run of its own
// for the daemon's pid file and socket.
const char* const kPrepare =
    "ip link set lo up && ip link set lo multicast on && mount -t tmpfs tmpfs /run";

// The graces the searches here wait for their threads at a stop and at the
// quit: far more than a busy machine needs to end a browse on the daemon,
// and still less than the bus's own time-out (25 s) that an end waiting on
// the daemon would run into; such an end leaves its thread running.
constexpr int kJoinGraceMs = 15000;

// An account file with the avahi entry replaced by `entry`.
QByteArray withAvahiAsRoot(const char* path, const char* entry)
{
    QByteArray text;
    for (const QByteArray& line : readWholeFile(QString::fromLatin1(path)).split('\n')) {
        if (!line.isEmpty() && !line.startsWith("avahi:"))
            text += line + '\n';
    }
    return text + entry + '\n';
}

} // namespace

class TestCardSearchNetns : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QStringList m_unshare;
    QProcess m_bus;
    QProcess m_avahi;
    QList<QProcess*> m_publishers;

    // The options of unshare that this host permits, or a reason why none.
    QString findUnshare()
    {
        QStringList tried;
        QList<QStringList> choices = {{"--net", "--mount"}, {"--map-root-user", "--net", "--mount"}};
        if (geteuid() != 0)
            choices.removeFirst();
        for (const QStringList& options : choices) {
            QProcess probe;
            // What the daemon's namespace needs: its loopback up, /run of its own.
            probe.start("unshare", options + QStringList{"sh", "-c", kPrepare});
            if (probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0) {
                m_unshare = options;
                return {};
            }
            tried << QString("unshare %1: %2").arg(options.join(' '), QString::fromLocal8Bit(probe.readAllStandardError()).trimmed());
        }
        return tried.join("; ");
    }

    bool publish(const QString& name)
    {
        auto* process = new QProcess(this);
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start("avahi-publish", {"-s", name, "_zelk._tcp", "80"});
        m_publishers << process;
        QElapsedTimer clock;
        clock.start();
        QByteArray output;
        while (clock.elapsed() < 20000) {
            process->waitForReadyRead(200);
            output += process->readAll();
            if (output.contains("Established"))
                return true;
            // (A busy machine may take longer than one wait to start it.)
            if (process->state() == QProcess::NotRunning)
                break;
        }
        qWarning().noquote() << "avahi-publish:" << QString::fromLocal8Bit(output);
        return false;
    }

private slots:
    void initTestCase()
    {
        for (const char* tool : {"unshare", "ip", "dbus-daemon", "avahi-daemon", "avahi-publish"}) {
            if (QStandardPaths::findExecutable(tool).isEmpty()
                && QStandardPaths::findExecutable(tool, {"/usr/sbin", "/sbin"}).isEmpty())
                QSKIP(qPrintable(QString("%1 is not installed (tools/deps.sh installs it)").arg(tool)));
        }
        const QString refused = findUnshare();
        if (!refused.isEmpty())
            QSKIP(qPrintable("private network namespaces are not permitted here: " + refused));
        QVERIFY(m_dir.isValid());

        // The test's own message bus; the browser in this process and the
        // daemon in the namespace both reach it by its socket.
        const QString socket = m_dir.filePath("system_bus_socket");
        QVERIFY(writeWholeFile(m_dir.filePath("bus.conf"), QString::fromUtf8(kBusConfig).arg(socket).toUtf8()));
        m_bus.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_bus.start("dbus-daemon", {"--nofork", "--nopidfile", "--config-file=" + m_dir.filePath("bus.conf")});
        QVERIFY(m_bus.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket), 10000);
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + socket.toLocal8Bit());

        // No daemon on the bus yet: the service counts as missing.
        QVERIFY(!CardDiscovery::serviceAvailable());

        QVERIFY(writeWholeFile(m_dir.filePath("avahi.conf"), kAvahiConfig));
        // The daemon hands its runtime folder to its user; inside a user
        // namespace only our own user exists, so there the avahi user and
        // group are root (the host's files stay as they are).
        QVERIFY(writeWholeFile(m_dir.filePath("passwd"), withAvahiAsRoot("/etc/passwd", "avahi:x:0:0::/:/bin/false")));
        QVERIFY(writeWholeFile(m_dir.filePath("group"), withAvahiAsRoot("/etc/group", "avahi:x:0:")));
        const QString inside = QString("%1 && mount --bind '%2' /etc/passwd && mount --bind '%3' /etc/group"
                                       " && exec avahi-daemon -f '%4' --no-drop-root --no-chroot --no-rlimits")
                                   .arg(kPrepare, m_dir.filePath("passwd"), m_dir.filePath("group"),
                                        m_dir.filePath("avahi.conf"));
        m_avahi.setProcessChannelMode(QProcess::MergedChannels);
        m_avahi.setStandardOutputFile(m_dir.filePath("avahi.log"));
        m_avahi.start("unshare", m_unshare + QStringList{"sh", "-c", inside});
        QVERIFY(m_avahi.waitForStarted(5000));
        QElapsedTimer clock;
        clock.start();
        while (!CardDiscovery::serviceAvailable() && m_avahi.state() == QProcess::Running && clock.elapsed() < 15000)
            QTest::qWait(100);
        QVERIFY2(CardDiscovery::serviceAvailable(), readWholeFile(m_dir.filePath("avahi.log")).constData());

        QVERIFY(publish("lab_2_10.20.30.40"));
        QVERIFY(publish("lab_2_host.example"));
    }
    void cleanupTestCase()
    {
        for (QProcess* process : qAsConst(m_publishers))
            stopProcess(*process);
        stopProcess(m_avahi);
        stopProcess(m_bus);
    }

    void publishedCardIsFound()
    {
        CardSearch search;
        search.setGraces(kJoinGraceMs, kJoinGraceMs);
        QSignalSpy found(&search, &CardSearch::addressFound);
        QSignalSpy unavailable(&search, &CardSearch::serviceUnavailable);
        QSignalSpy failed(&search, &CardSearch::searchFailed);
        LogCapture log;
        search.start();
        QTRY_VERIFY_WITH_TIMEOUT(found.count() >= 1, 10000);
        QCOMPARE(found.first().first().toString(), QString("10.20.30.40"));
        QTRY_VERIFY_WITH_TIMEOUT(log.containsPart("lab_2_host.example"), 10000);
        QCOMPARE(unavailable.count(), 0);
        QCOMPARE(failed.count(), 0);
        for (const QList<QVariant>& report : qAsConst(found))
            QCOMPARE(report.first().toString(), QString("10.20.30.40"));

        // A card published while the search runs is reported too.
        QVERIFY(publish("lab_3_10.20.30.41"));
        QTRY_VERIFY_WITH_TIMEOUT(found.last().first().toString() == "10.20.30.41", 10000);
        search.stop();
        QCOMPARE(searchIpThread::liveCount(), 0);
    }

    // The quit ends a browse on the daemon by itself: nothing is left
    // running (the wide grace, see above, still tells a browse that ends
    // from one that waits on the daemon).
    void quitEndsTheBrowse()
    {
        const QStringList before = ProcessEnd::abandoned();
        CardSearch search;
        search.setGraces(kJoinGraceMs, kJoinGraceMs);
        QSignalSpy found(&search, &CardSearch::addressFound);
        search.start();
        QTRY_VERIFY_WITH_TIMEOUT(found.count() >= 1, 10000);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
        QVERIFY2(clock.elapsed() < kJoinGraceMs, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!search.isRunning());
        QCOMPARE(searchIpThread::liveCount(), 0);
        QCOMPARE(ProcessEnd::abandoned(), before);
    }
};

QTEST_GUILESS_MAIN(TestCardSearchNetns)
#include "tst_cardsearch_netns.moc"
