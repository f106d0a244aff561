// The background card job against card simulators on loopback: the
// envelope the card receives, answers, refused and silent cards, an answer
// that comes too late for its post, devices that leave the live list, URLs
// that are never posted, and jobs running while the live list is replaced
// and emptied.

#include "cardpollsupport.h"
#include "link/livecarddevices.h"
#include "link/snmptask.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThreadPool>
#include <QtTest>

using ModbusProtocal::ModbTaskStruct;

namespace {

const QString kDevice = QStringLiteral("SNMP(Auto)_127.0.0.2");
const QString kToken = QStringLiteral("7f3a9c21b4d84e6f9a0b1c2d3e4f5a6b");

struct Outcome {
    QString body;
    bool ok = false;
    QString deviceName;
    int kind = -1;
};

// Jobs on a pool of their own, as the device list starts them; their
// reports are collected in this (the GUI) thread.
class JobRunner
{
public:
    ~JobRunner() { m_pool.waitForDone(); }

    SnmpTask* job(const ModbTaskStruct& task, int language = 0)
    {
        auto* job = new SnmpTask(nullptr, m_live.lock(), m_live.list());
        job->setTask(task, language);
        QObject::connect(job, &SnmpTask::finished, &m_receiver, [this](QString body, bool ok, QString name, int kind) {
            m_outcomes << Outcome{body, ok, name, kind};
        });
        return job;
    }
    void start(SnmpTask* job) { m_pool.start(job); }

    // Waits until `count` reports came; then no further report may come.
    bool waitFor(int count, int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (m_outcomes.size() < count && clock.elapsed() < timeoutMs)
            QTest::qWait(5);
        return m_outcomes.size() >= count;
    }
    Outcome run(const ModbTaskStruct& task, int timeoutMs = 10000, int language = 0)
    {
        const int before = m_outcomes.size();
        start(job(task, language));
        if (!waitFor(before + 1, timeoutMs))
            return {};
        m_pool.waitForDone();
        QTest::qWait(20);
        return m_outcomes.size() == before + 1 ? m_outcomes.last() : Outcome{};
    }

    LiveCardDevices& live() { return m_live; }
    QThreadPool& pool() { return m_pool; }
    QList<Outcome>& outcomes() { return m_outcomes; }

private:
    LiveCardDevices m_live;
    QThreadPool m_pool;
    QObject m_receiver;
    QList<Outcome> m_outcomes;
};

ModbTaskStruct aboutOf(const QString& device, const QString& host)
{
    return cardRequest(device, host, &IModbusTaskMgr::createAboutTask);
}

} // namespace

class TestSnmpTask : public QObject
{
    Q_OBJECT

    // One card for most cases; each case sets its fault and reads the
    // requests that came after `m_seen`.
    CardFarm m_farm;
    int m_seen = 0;

    CardSim& card() { return m_farm.sim(0); }
    QList<QJsonObject> newRequests() { return card().requests().mid(m_seen); }
    QList<QJsonObject> newAnswers()
    {
        QList<QJsonObject> list;
        for (const QJsonObject& a : card().logLines("answer")) {
            if (a.value("seq").toInt() > m_seen)
                list << a;
        }
        return list;
    }

private slots:
    void initTestCase() { QVERIFY(m_farm.start({{"--frozen"}})); }
    void init()
    {
        QCOMPARE(card().command("fault none"), QStringLiteral("ok"));
        QCOMPARE(card().command("listen"), QStringLiteral("ok"));
        QCOMPARE(card().command("cardid QX2401A00123"), QStringLiteral("ok"));
        m_seen = card().requests().size();
    }

    // The card receives the envelope with "Token" always present, and the
    // language headers of the job's language; the job reports the answer's
    // text with its device name and kind.
    void envelopeAndAnswer_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("acceptLanguage"); // empty: no header
        QTest::addColumn<QString>("cookie");         // empty: no header
        QTest::newRow("language 0, no token") << 0 << QString() << "zh-CN;q=0.9,zh;q=0.8"
                                              << "curlangF=cn; PHPSESSID=; curlangC=cn; fileDownload=true";
        QTest::newRow("language 1, no token") << 1 << QString() << "zh-HK,zh-CN;q=0.9,zh;q=0.8"
                                              << "curlangF=en; PHPSESSID=; curlangC=cn; fileDownload=true;";
        QTest::newRow("language 0, token") << 0 << kToken << "zh-CN;q=0.9,zh;q=0.8"
                                           << "curlangF=cn; PHPSESSID=" + kToken + "; curlangC=cn; fileDownload=true";
        QTest::newRow("other language") << 2 << kToken << QString() << QString();
    }
    void envelopeAndAnswer()
    {
        QFETCH(int, language);
        QFETCH(QString, token);
        QFETCH(QString, acceptLanguage);
        QFETCH(QString, cookie);
        addCardProfile(kDevice, 0, token);
        JobRunner jobs;
        jobs.live().replace({kDevice});

        const ModbTaskStruct task = cardRequest(kDevice, card().host(), &IModbusTaskMgr::createCurAlarmPollTask);
        QCOMPARE(task.token, token);
        const Outcome outcome = jobs.run(task, 5000, language);
        QVERIFY(outcome.ok);
        QCOMPARE(outcome.deviceName, kDevice);
        QCOMPARE(outcome.kind, 16);
        const QList<QJsonObject> answers = newAnswers();
        QCOMPARE(answers.size(), 1);
        QCOMPARE(outcome.body, answers.first().value("body").toString());

        const QJsonObject request = newRequests().value(0);
        QCOMPARE(request.value("path").toString(), QStringLiteral("/api/alarm/curalarm"));
        QCOMPARE(CardSim::form(request), (QMap<QString, QString>{{"action", "all"}}));
        QCOMPARE(CardSim::header(request, "Accept"), QStringLiteral("application/json, text/plain, */*"));
        QCOMPARE(CardSim::header(request, "Content-Type"), QStringLiteral("application/x-www-form-urlencoded"));
        QVERIFY(CardSim::hasHeader(request, "Token"));
        QCOMPARE(CardSim::header(request, "Token"), token);
        // without ours, the network library sends an Accept-Language of its own
        if (acceptLanguage.isEmpty())
            QVERIFY(!CardSim::header(request, "Accept-Language").startsWith("zh"));
        else
            QCOMPARE(CardSim::header(request, "Accept-Language"), acceptLanguage);
        QCOMPARE(CardSim::hasHeader(request, "Cookie"), !cookie.isEmpty());
        QCOMPARE(CardSim::header(request, "Cookie"), cookie);
    }

    // Whatever the card answers is the job's answer (judging it is the
    // caller's business); an HTTP error status is a network error, ended at
    // once with one diagnostic line.
    void answersAndErrors_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("logLine"); // empty: none expected
        QTest::newRow("not JSON") << "nonjson" << true << QString();
        QTest::newRow("status 500") << "status:500" << false << "未知错误:InternalServerError";
        QTest::newRow("status 404") << "status:404" << false << "未知错误:ContentNotFoundError";
    }
    void answersAndErrors()
    {
        QFETCH(QString, fault);
        QFETCH(bool, ok);
        QFETCH(QString, logLine);
        QCOMPARE(card().command("fault " + fault), QStringLiteral("ok"));
        JobRunner jobs;
        jobs.live().replace({kDevice});
        ThreadLogCapture log;
        QElapsedTimer clock;
        clock.start();
        const Outcome outcome = jobs.run(aboutOf(kDevice, card().host()));
        // at once: within the first post's wait
        QVERIFY2(clock.elapsed() < SnmpTask::kDefaultWaitMs, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(outcome.ok, ok);
        QCOMPARE(outcome.deviceName, kDevice);
        QCOMPARE(outcome.kind, 11);
        if (ok)
            QCOMPARE(outcome.body, newAnswers().value(0).value("body").toString());
        else
            QCOMPARE(outcome.body, SnmpTask::kConnectionError);
        if (!logLine.isEmpty())
            QCOMPARE(ThreadLogCapture::count(logLine), 1);
        QCOMPARE(newRequests().size(), 1);
    }

    // A refused card ends the job at once with one diagnostic line and no
    // second post; the token goes into no log line.
    void refusedCard()
    {
        QCOMPARE(card().command("refuse"), QStringLiteral("ok"));
        addCardProfile(kDevice, 1, kToken);
        JobRunner jobs;
        jobs.live().replace({kDevice});
        ThreadLogCapture log;
        QElapsedTimer clock;
        clock.start();
        const Outcome outcome = jobs.run(cardRequest(kDevice, card().host(), &IModbusTaskMgr::createLoginTask));
        QVERIFY2(clock.elapsed() < SnmpTask::kDefaultWaitMs, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(outcome.body, SnmpTask::kConnectionError);
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.deviceName, kDevice);
        QCOMPARE(outcome.kind, 13);
        QCOMPARE(ThreadLogCapture::count("远程服务器拒绝连接"), 1);
        QVERIFY(newRequests().isEmpty());
        for (const QString& line : ThreadLogCapture::messages())
            QVERIFY2(!line.contains(kToken), qPrintable(line));
    }

    // A card that never answers gets three posts 2000 ms apart; the job
    // ends after about 6 s.
    void silentCard()
    {
        QCOMPARE(card().command("fault late:9000"), QStringLiteral("ok"));
        JobRunner jobs;
        jobs.live().replace({kDevice});
        QElapsedTimer clock;
        clock.start();
        const Outcome outcome = jobs.run(aboutOf(kDevice, card().host()), 12000);
        const qint64 elapsed = clock.elapsed();
        // three waits, not a fourth (a busy machine adds less)
        QVERIFY2(elapsed >= 3 * SnmpTask::kDefaultWaitMs - 200 && elapsed < 4 * SnmpTask::kDefaultWaitMs,
                 qPrintable(QString::number(elapsed)));
        QCOMPARE(outcome.body, SnmpTask::kConnectionError);
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.deviceName, kDevice);
        QCOMPARE(outcome.kind, 11);
        // The posts a wait apart, as far as their arrivals tell: the
        // simulator's times carry its own and the job's network scheduling,
        // which on a busy machine moves one arrival by hundreds of ms. Half
        // a wait either way still tells a wait from none or from two.
        const QList<QJsonObject> posts = newRequests();
        QCOMPARE(posts.size(), SnmpTask::kPosts);
        for (int i = 1; i < posts.size(); ++i) {
            const double gap = (posts.at(i).value("t").toDouble() - posts.at(i - 1).value("t").toDouble()) * 1000.0;
            QVERIFY2(gap > SnmpTask::kDefaultWaitMs / 2 && gap < SnmpTask::kDefaultWaitMs * 3 / 2,
                     qPrintable(QString::number(gap)));
        }
    }

    // The answer to a post that timed out is not taken for the next post's:
    // the job takes the answer of its current post.
    void answerTooLateForItsPost()
    {
        QCOMPARE(card().command("fault late:1500*1"), QStringLiteral("ok"));
        QCOMPARE(card().command("cardid FIRST"), QStringLiteral("ok"));
        LiveCardDevices live;
        live.replace({kDevice});
        const ModbTaskStruct task = aboutOf(kDevice, card().host());
        SnmpTask job(nullptr, live.lock(), live.list());
        job.setAutoDelete(false);
        job.setTask(task, 0);
        QString body;
        QString name;
        int kind = 0;
        // the second post is answered at once, by a card whose id changed
        QTimer::singleShot(300, [&] { card().command("cardid SECOND"); });
        const bool ok = job.postRequest(task.url, {kDevice, "11"}, task.params, body, name, kind, 1000);
        QVERIFY(ok);
        QVERIFY2(body.contains("SECOND"), qPrintable(body));
        QCOMPARE(name, kDevice);
        QCOMPARE(kind, 11);
        QCOMPARE(newRequests().size(), 2);
    }

    // A device that leaves the live list while its job waits ends the job
    // within a moment: empty body, false, its name, kind 255; no further
    // post. A null lock or list ends every job before it posts.
    void deviceLeavesLiveList()
    {
        QCOMPARE(card().command("fault late:5000"), QStringLiteral("ok"));
        JobRunner jobs;
        jobs.live().replace({"SNMP(Auto)_other", kDevice});
        jobs.start(jobs.job(aboutOf(kDevice, card().host())));
        QVERIFY(card().waitForRequests(m_seen + 1));
        QElapsedTimer clock;
        clock.start();
        jobs.live().replace({"SNMP(Auto)_other"});
        QVERIFY(jobs.waitFor(1, kWaitSlackMs));
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        const Outcome outcome = jobs.outcomes().first();
        QCOMPARE(outcome.body, QString());
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.deviceName, kDevice);
        QCOMPARE(outcome.kind, SnmpTask::kLeftLiveList);
        QCOMPARE(newRequests().size(), 1);
    }
    void noLiveList_data()
    {
        QTest::addColumn<bool>("withLock");
        QTest::addColumn<bool>("withList");
        QTest::newRow("no lock") << false << true;
        QTest::newRow("no list") << true << false;
        QTest::newRow("neither") << false << false;
    }
    void noLiveList()
    {
        QFETCH(bool, withLock);
        QFETCH(bool, withList);
        LiveCardDevices live;
        live.replace({kDevice});
        auto* job = new SnmpTask(nullptr, withLock ? live.lock() : nullptr, withList ? live.list() : nullptr);
        job->setTask(aboutOf(kDevice, card().host()), 0);
        QVERIFY(!job->isDeviceListed());
        QList<QVariantList> reports;
        connect(job, &SnmpTask::finished,
                [&](QString body, bool ok, QString name, int kind) { reports << QVariantList{body, ok, name, kind}; });
        job->run(); // in this thread: the report is direct
        delete job;
        QCOMPARE(reports, (QList<QVariantList>{{QString(), false, kDevice, 255}}));
        QTest::qWait(100);
        QVERIFY(newRequests().isEmpty());
    }

    // A URL that is not a card URL is never posted.
    void foreignUrlNotPosted_data()
    {
        QTest::addColumn<QString>("url"); // %1: host, %2: card port
        QTest::newRow("other port") << "http://%1:1/api/about/index";
        QTest::newRow("other path") << "http://%1:%2/api/about/other";
        QTest::newRow("query") << "http://%1:%2/api/about/index?action=all";
        QTest::newRow("user") << "http://admin@%1:%2/api/about/index";
        QTest::newRow("https") << "https://%1:%2/api/about/index";
        QTest::newRow("file") << "file:///etc/passwd";
    }
    void foreignUrlNotPosted()
    {
        QFETCH(QString, url);
        JobRunner jobs;
        jobs.live().replace({kDevice});
        ModbTaskStruct task = aboutOf(kDevice, card().host());
        task.url = QString(url).replace("%1", card().host()).replace("%2", QString::number(m_farm.port()));
        ThreadLogCapture log;
        const Outcome outcome = jobs.run(task);
        QCOMPARE(outcome.body, SnmpTask::kConnectionError);
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.deviceName, kDevice);
        QCOMPARE(outcome.kind, 11);
        QVERIFY(ThreadLogCapture::containsPart("is not a card URL"));
        QTest::qWait(100);
        QVERIFY(newRequests().isEmpty());
    }

    // Jobs of many devices on three cards (one of them slow) run while the
    // GUI thread replaces the live list again and again and finally empties
    // it: every job reports exactly once, either the card's answer or kind
    // 255, and no job is left.
    void jobsWhileLiveListChanges()
    {
        CardFarm farm;
        QVERIFY(farm.start({{"--frozen"}, {"--frozen", "--fault", "late:300"}, {"--frozen"}}));
        QStringList devices;
        for (int i = 0; i < 12; ++i)
            devices << QStringLiteral("SNMP(Auto)_%1#%2").arg(CardFarm::hostOf(i % 3)).arg(i);
        JobRunner jobs;
        jobs.live().replace(devices);
        QRandomGenerator random(24);
        QMap<QString, bool> running;
        int started = 0;
        QElapsedTimer clock;
        clock.start();
        int reported = 0;
        while (clock.elapsed() < 2500) {
            // the reports of the jobs that ended
            for (; reported < jobs.outcomes().size(); ++reported)
                running[jobs.outcomes().at(reported).deviceName] = false;
            for (int i = 0; i < devices.size(); ++i) {
                if (running.value(devices.at(i)))
                    continue;
                running[devices.at(i)] = true;
                jobs.start(jobs.job(aboutOf(devices.at(i), CardFarm::hostOf(i % 3))));
                ++started;
            }
            QStringList live;
            for (const QString& d : devices) {
                if (random.bounded(4) != 0)
                    live << d;
            }
            jobs.live().replace(live);
            QTest::qWait(static_cast<int>(random.bounded(15)));
        }
        jobs.live().clear();
        QVERIFY(jobs.waitFor(started, kWaitSlackMs));
        jobs.pool().waitForDone();
        QTest::qWait(50);
        QCOMPARE(jobs.outcomes().size(), started);
        QCOMPARE(SnmpTask::aliveCount(), 0);
        int answered = 0;
        for (const Outcome& o : jobs.outcomes()) {
            QVERIFY(devices.contains(o.deviceName));
            if (o.ok) {
                ++answered;
                QCOMPARE(o.kind, 11);
                QVERIFY(o.body.contains("\"version\""));
            } else {
                QCOMPARE(o.kind, SnmpTask::kLeftLiveList);
                QVERIFY(o.body.isEmpty());
            }
        }
        QVERIFY2(answered > 0, qPrintable(QString::number(started)));
    }
};

QTEST_GUILESS_MAIN(TestSnmpTask)
#include "tst_snmptask.moc"
