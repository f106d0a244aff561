// The host power-off with a system bus that takes connections and never
// answers (a socket of the test's own, named by DBUS_SYSTEM_BUS_ADDRESS
// before anything opens the system bus): the request returns at once, the
// event loop goes on while the bus is being reached, the request fails once
// the limit has passed, and the end of the power-off object (the quit)
// does not wait for the bus.

#include "host/hostpower.h"

#include "app/processend.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

class TestHostPowerSilentBus : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QLocalServer m_bus;
    QList<QLocalSocket*> m_callers;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        connect(&m_bus, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket* caller = m_bus.nextPendingConnection())
                m_callers << caller; // kept open, never answered
        });
        QVERIFY(m_bus.listen(m_dir.filePath("silent-bus")));
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + m_bus.fullServerName()).toLocal8Bit());
    }

    void cleanupTestCase()
    {
        // The bus hangs up: the reaches still waiting end, and so does the
        // bus library's own wait at the exit.
        for (QLocalSocket* caller : qAsConst(m_callers))
            caller->abort();
        m_bus.close();
        QTest::qWait(200);
    }

    void requestsFailAfterTheLimitWithoutBlocking()
    {
        HostPower power;
        QSignalSpy succeeded(&power, &HostPower::succeeded);
        QSignalSpy failed(&power, &HostPower::failed);
        int ticks = 0;
        QTimer tick;
        connect(&tick, &QTimer::timeout, this, [&ticks] { ++ticks; });
        tick.start(50);

        QElapsedTimer clock;
        clock.start();
        power.requestPowerOff(60);
        power.requestPowerOff(0);
        // Returned without waiting for the bus, which would take the limit at
        // least (half of it leaves a busy machine room enough).
        QVERIFY2(clock.elapsed() < HostPower::kBusLimitMs / 2, qPrintable(QString::number(clock.elapsed())));
        QTRY_VERIFY_WITH_TIMEOUT(!m_callers.isEmpty(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 2, HostPower::kBusLimitMs + 3000);
        QVERIFY2(clock.elapsed() >= HostPower::kBusLimitMs * 9 / 10, // a coarse timer may fire 5 % early
                 qPrintable(QString::number(clock.elapsed()) + " " + failed.at(0).at(1).toString()));
        // The event loop ran all the while.
        QVERIFY2(ticks >= (HostPower::kBusLimitMs / 50) / 2, qPrintable(QString::number(ticks)));
        QCOMPARE(failed.at(0).at(0).toInt(), 60);
        QCOMPARE(failed.at(1).at(0).toInt(), 0);
        QVERIFY(failed.at(0).at(1).toString().contains("no answer"));
        QCOMPARE(succeeded.count(), 0);
    }

    void endDoesNotWaitForTheBus()
    {
        auto* power = new HostPower;
        QSignalSpy failed(power, &HostPower::failed);
        power->requestPowerOff(30);
        QTest::qWait(200);
        QCOMPARE(failed.count(), 0);
        const QStringList before = ProcessEnd::abandoned();
        QElapsedTimer clock;
        clock.start();
        delete power;
        // Not waiting for the bus: that would take the bus's own time-out
        // (25 s), or the limit at least.
        QVERIFY2(clock.elapsed() < HostPower::kBusLimitMs / 2, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(ProcessEnd::abandoned(),
                 QStringList(before) << QStringLiteral("the system bus reach of the host power-off"));
    }
};

QTEST_GUILESS_MAIN(TestHostPowerSilentBus)
#include "tst_hostpower_silentbus.moc"
