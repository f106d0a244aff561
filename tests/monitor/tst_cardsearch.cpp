// The card search without a zeroconf daemon: the card address of a service
// name, the worker's reports from a scripted browser, and the search's
// threads (the DNS-SD check, the worker's thread) started, reported from,
// stopped and joined. Runs under ThreadSanitizer too.

#include "cardsearchsupport.h"
#include "app/processend.h"
#include "configsupport.h"
#include "monitor/cardsearch.h"
#include "monitor/searchipthread.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

class TestCardSearch : public QObject
{
    Q_OBJECT
    std::unique_ptr<FakeCardDiscovery> m_discovery;

    static bool nothingLeft()
    {
        return searchIpThread::liveCount() == 0 && FakeCardBrowser::live().loadAcquire() == 0;
    }

    // The rows of the tests with a check or a browse that hangs, and what
    // the process end then notes.
    static void addHangingWorkRows()
    {
        QTest::addColumn<bool>("checkHangs");
        QTest::addColumn<QString>("noted");
        QTest::newRow("DNS-SD check") << true << "the DNS-SD check of the card search";
        QTest::newRow("browse") << false << "the card search";
    }

    // One card to find; the DNS-SD check or the browse waits at the gate.
    void holdSearchWork(bool checkHangs, QSemaphore* gate)
    {
        m_discovery->setScript({added("lab_2_10.20.30.40")});
        if (checkHangs)
            m_discovery->holdChecks(gate);
        else
            m_discovery->holdBrowses(gate);
    }

private slots:
    void init()
    {
        m_discovery = std::make_unique<FakeCardDiscovery>();
    }
    void cleanup()
    {
        m_discovery.reset();
        QVERIFY(nothingLeft());
    }

    void addressFromServiceName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::newRow("three parts") << "lab_2_10.20.30.40" << "10.20.30.40";
        QTest::newRow("first parts free") << "UPS Card_x_192.168.1.5" << "192.168.1.5";
        QTest::newRow("two parts") << "lab_10.20.30.40" << "";
        QTest::newRow("four parts") << "lab_2_3_10.20.30.40" << "";
        QTest::newRow("empty third part") << "lab_2_" << "";
        QTest::newRow("host name") << "lab_2_host.example" << "";
        QTest::newRow("short IPv4 form") << "lab_2_10.20.30" << "";
        QTest::newRow("number only") << "lab_2_167772161" << "";
        QTest::newRow("IPv6") << "lab_2_fe80::1" << "";
        QTest::newRow("octet 256") << "lab_2_10.20.30.256" << "";
        QTest::newRow("blank") << "lab_2_10.20.30.40 " << "";
        QTest::newRow("no separator") << "card" << "";
    }
    void addressFromServiceName()
    {
        QFETCH(QString, name);
        QFETCH(QString, address);
        QCOMPARE(CardDiscovery::addressFromServiceName(name), address);
    }

    void serviceType() { QCOMPARE(CardDiscovery::serviceType(), QString("_zelk._tcp")); }

    // The worker alone, in this thread.
    void workerReportsAddressesOnly()
    {
        m_discovery->setScript({added("lab_2_10.20.30.40"), added("lab_10.0.0.1"), added("a_b_c_10.0.0.2"),
                                added("lab_2_host.example"), qMakePair(FakeCardBrowser::Updated, QString("lab_2_10.20.30.40")),
                                qMakePair(FakeCardBrowser::Removed, QString("lab_2_10.20.30.40")), added("other_9_10.20.30.40")});
        LogCapture log;
        searchIpThread worker;
        QSignalSpy found(&worker, &searchIpThread::SigSnmpIpAddrInfo);
        worker.SlotSearchIp();
        worker.SlotSearchIp(); // one browse only
        QCOMPARE(FakeCardBrowser::started().loadAcquire(), 1);
        QTRY_COMPARE(found.count(), 2);
        QTest::qWait(50);
        QCOMPARE(found.count(), 2);
        // Two services with one address: listed twice.
        QCOMPARE(found.at(0).at(0).toString(), QString("10.20.30.40"));
        QCOMPARE(found.at(1).at(0).toString(), QString("10.20.30.40"));
        QVERIFY(log.containsPart("Service updated: lab_2_10.20.30.40"));
        QVERIFY(log.containsPart("Removed service: lab_2_10.20.30.40"));
        QVERIFY(log.containsPart("lab_2_host.example"));
        QVERIFY(log.containsPart("lab_10.0.0.1"));

        QSignalSpy exit(&worker, &searchIpThread::RequestExit);
        worker.SlotEmitRequestExit();
        QCOMPARE(exit.count(), 1);
        QCOMPARE(FakeCardBrowser::live().loadAcquire(), 0); // the browse ended with the request
    }

    void searchReportsFromItsOwnThread()
    {
        m_discovery->setScript({added("lab_2_10.20.30.40")}, 50);
        CardSearch search;
        search.setGraces(kJoinGraceMs, kJoinGraceMs);
        // A limit the first report always beats, even on a busy machine.
        const int limitMs = 1500;
        search.setTimeLimit(limitMs);
        QCOMPARE(CardSearch::kTimeLimitMs, 5000);
        QSignalSpy found(&search, &CardSearch::addressFound);
        QSignalSpy failed(&search, &CardSearch::searchFailed);
        QSignalSpy stopped(&search, &CardSearch::stopped);
        search.start();
        QVERIFY(search.isRunning());
        QTRY_COMPARE(found.count(), 1);
        QCOMPARE(found.at(0).at(0).toString(), QString("10.20.30.40"));
        QCOMPARE(m_discovery->checks(), 1);
        const QList<QThread*> threads = m_discovery->browserThreads();
        QCOMPARE(threads.size(), 1);
        QCOMPARE(threads.first(), search.searchThread());
        QVERIFY(threads.first() != QThread::currentThread());

        // A reported address stops the time limit; the search goes on. (The
        // limit, started before the report, would run out within this wait.)
        QTest::qWait(limitMs);
        QCOMPARE(failed.count(), 0);
        QVERIFY(search.isSearching());
        QVERIFY(search.searchThread()->isRunning());

        QPointer<QThread> thread = search.searchThread();
        search.stop();
        QCOMPARE(stopped.count(), 1);
        QVERIFY(!search.isRunning());
        QVERIFY(thread.isNull());
        QVERIFY(nothingLeft());
        search.stop(); // nothing runs: no second report
        QCOMPARE(stopped.count(), 1);
    }

    void noReportWithinTheLimit()
    {
        m_discovery->setScript({added("lab_2_host.example")});
        CardSearch search;
        search.setGraces(kJoinGraceMs, kJoinGraceMs);
        search.setTimeLimit(200);
        QSignalSpy failed(&search, &CardSearch::searchFailed);
        QSignalSpy stopped(&search, &CardSearch::stopped);
        QList<QString> order;
        connect(&search, &CardSearch::stopped, this, [&order] { order << "stopped"; });
        connect(&search, &CardSearch::searchFailed, this, [&order] { order << "failed"; });
        search.start();
        QTRY_COMPARE(failed.count(), 1);
        QCOMPARE(order, QList<QString>({"stopped", "failed"}));
        QVERIFY(!search.isRunning());
        QVERIFY(nothingLeft());
    }

    void serviceMissingStartsNoWorker()
    {
        m_discovery->setAvailable(false);
        m_discovery->setScript({added("lab_2_10.20.30.40")});
        CardSearch search;
        QSignalSpy unavailable(&search, &CardSearch::serviceUnavailable);
        QSignalSpy found(&search, &CardSearch::addressFound);
        search.start();
        QTRY_COMPARE(unavailable.count(), 1);
        QVERIFY(!search.isRunning());
        QTest::qWait(100);
        QCOMPARE(found.count(), 0);
        QCOMPARE(FakeCardBrowser::started().loadAcquire(), 0);
        QVERIFY(m_discovery->browserThreads().isEmpty());
    }

    // A new start ends the running search first; what the old one still had
    // on its way never arrives.
    void restartEndsTheRunningSearch()
    {
        m_discovery->setScript({added("a_1_10.0.0.1")});
        CardSearch search;
        search.setGraces(kJoinGraceMs, kJoinGraceMs);
        QStringList events;
        connect(&search, &CardSearch::addressFound, this, [&events](const QString& a) { events << a; });
        connect(&search, &CardSearch::stopped, this, [&events] { events << "stopped"; });
        search.start();
        QTRY_COMPARE(events, QStringList{"10.0.0.1"});
        m_discovery->setScript({added("b_2_10.0.0.2")}, 100);
        search.start();
        QCOMPARE(events, QStringList({"10.0.0.1", "stopped"}));
        QTRY_COMPARE(events, QStringList({"10.0.0.1", "stopped", "10.0.0.2"}));
        QCOMPARE(m_discovery->checks(), 2);
    }

    void reportsOfAStoppedSearchAreDropped()
    {
        FakeCardBrowser::Script script;
        for (int i = 1; i <= 50; ++i)
            script << added(QStringLiteral("c_%1_10.0.0.%1").arg(i));
        m_discovery->setScript(script);
        CardSearch search;
        search.setGraces(kJoinGraceMs, kJoinGraceMs);
        QSignalSpy found(&search, &CardSearch::addressFound);
        search.start();
        QTRY_VERIFY(search.isSearching());
        // The worker reports while this thread takes no events: its reports
        // wait in the queue when the search stops.
        for (int i = 0; i < 500 && FakeCardBrowser::started().loadAcquire() == 0; ++i)
            QThread::msleep(10);
        QThread::msleep(200);
        const int atStop = found.count();
        search.stop();
        QTest::qWait(100);
        QCOMPARE(found.count(), atStop);
    }

    void stopWhileTheCheckRuns()
    {
        m_discovery->setScript({added("lab_2_10.20.30.40")});
        CardSearch search;
        search.setGraces(kJoinGraceMs, kJoinGraceMs);
        QSignalSpy found(&search, &CardSearch::addressFound);
        QSignalSpy unavailable(&search, &CardSearch::serviceUnavailable);
        QSignalSpy stopped(&search, &CardSearch::stopped);
        search.start();
        search.start(); // the check runs: nothing new
        search.stop();
        QVERIFY(!search.isRunning());
        QTest::qWait(150);
        QCOMPARE(found.count(), 0);
        QCOMPARE(unavailable.count(), 0);
        QCOMPARE(stopped.count(), 0);
        QVERIFY(nothingLeft());
    }

    void destroyedWhileSearching()
    {
        m_discovery->setScript({});
        auto* search = new CardSearch;
        search->setGraces(kJoinGraceMs, kJoinGraceMs);
        QSignalSpy stopped(search, &CardSearch::stopped);
        search->start();
        QTRY_VERIFY(search->isSearching());
        QTRY_COMPARE(FakeCardBrowser::started().loadAcquire(), 1);
        QPointer<QThread> thread = search->searchThread();
        QVERIFY(thread && thread->isRunning());
        delete search;
        QVERIFY(thread.isNull());
        QCOMPARE(stopped.count(), 0);
        QVERIFY(nothingLeft());
    }

    // A stop waits for a check or a browse that hangs (a bus that does not
    // answer) only a short grace: the thread is left to end by itself and
    // reports nothing; it is noted for the process end only when it still
    // runs at the quit, and its objects go once its call returns.
    void stopLeavesHangingWorkToEndByItself_data() { addHangingWorkRows(); }
    void stopLeavesHangingWorkToEndByItself()
    {
        QFETCH(bool, checkHangs);
        QFETCH(QString, noted);
        QSemaphore gate;
        holdSearchWork(checkHangs, &gate);
        const QStringList before = ProcessEnd::abandoned();
        CardSearch search;
        QSignalSpy found(&search, &CardSearch::addressFound);
        QSignalSpy unavailable(&search, &CardSearch::serviceUnavailable);
        QSignalSpy stopped(&search, &CardSearch::stopped);
        search.start();
        if (checkHangs)
            QTRY_COMPARE(m_discovery->checks(), 1);
        else
            QTRY_COMPARE(FakeCardBrowser::started().loadAcquire(), 1);

        QElapsedTimer clock;
        clock.start();
        search.stop();
        const qint64 took = clock.elapsed();
        // The grace, and not the hang (which lasts until the gate opens).
        QVERIFY2(took >= CardSearch::kStopGraceMs && took < CardSearch::kStopGraceMs + kWaitSlackMs,
                 qPrintable(QString::number(took)));
        QVERIFY(!search.isRunning());
        QCOMPARE(stopped.count(), checkHangs ? 0 : 1);
        QCOMPARE(ProcessEnd::abandoned(), before);

        // Still hanging at the quit: noted.
        QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
        QCOMPARE(ProcessEnd::abandoned(), before + QStringList{noted});

        gate.release();
        QTRY_COMPARE(m_discovery->checksAnswered(), m_discovery->checks());
        QTRY_VERIFY(nothingLeft());
        QCOMPARE(found.count(), 0);
        QCOMPARE(unavailable.count(), 0);
        QCOMPARE(stopped.count(), checkHangs ? 0 : 1);
    }

    // At the quit a check or a browse that hangs is waited for only a short
    // grace, then left running (noted for the process end); once its call
    // returns it ends and its objects go.
    void quitLeavesHangingWorkRunning_data() { addHangingWorkRows(); }
    void quitLeavesHangingWorkRunning()
    {
        QFETCH(bool, checkHangs);
        QFETCH(QString, noted);
        QSemaphore gate;
        holdSearchWork(checkHangs, &gate);
        const QStringList before = ProcessEnd::abandoned();
        auto* search = new CardSearch;
        QSignalSpy found(search, &CardSearch::addressFound);
        QSignalSpy stopped(search, &CardSearch::stopped);
        search->start();
        if (checkHangs)
            QTRY_COMPARE(m_discovery->checks(), 1);
        else
            QTRY_COMPARE(FakeCardBrowser::started().loadAcquire(), 1);

        QElapsedTimer clock;
        clock.start();
        QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
        const qint64 took = clock.elapsed();
        QVERIFY2(took >= CardSearch::kQuitGraceMs && took < CardSearch::kQuitGraceMs + kWaitSlackMs,
                 qPrintable(QString::number(took)));
        QVERIFY(!search->isRunning());
        QCOMPARE(ProcessEnd::abandoned(), before + QStringList{noted});
        // The end waits for nothing more: a grace waited out would leave the
        // hanging thread running anew.
        LogCapture log;
        clock.restart();
        delete search;
        QVERIFY2(clock.elapsed() < kWaitSlackMs, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!log.containsPart("left to end by itself"));

        gate.release();
        QTRY_COMPARE(m_discovery->checksAnswered(), m_discovery->checks());
        QTRY_VERIFY(nothingLeft());
        QCOMPARE(found.count(), 0);
        QCOMPARE(stopped.count(), 0);
    }

    // At the quit a search that answers in time is joined as on stop().
    void quitJoinsASearchThatAnswers()
    {
        m_discovery->setScript({});
        const QStringList before = ProcessEnd::abandoned();
        CardSearch search;
        search.setGraces(kJoinGraceMs, kJoinGraceMs);
        search.start();
        QTRY_COMPARE(FakeCardBrowser::started().loadAcquire(), 1);
        QPointer<QThread> thread = search.searchThread();
        QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
        QVERIFY(!search.isRunning());
        QVERIFY(thread.isNull());
        QVERIFY(nothingLeft());
        QCOMPARE(ProcessEnd::abandoned(), before);
    }
};

QTEST_GUILESS_MAIN(TestCardSearch)
#include "tst_cardsearch.moc"
