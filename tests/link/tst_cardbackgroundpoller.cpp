// The background card rounds against card simulators, one per card on a
// loopback address of its own: the request cycle of a card, one job at a
// time, the first job one round after first sight, the polled device left
// out, a refused card given up after its third failed job, answers that are
// not JSON, a device deleted while its job waits, and many rounds with
// devices added, disconnected and deleted.

#include "app/messagebus.h"
#include "app/textdictionary.h"
#include "cardpollsupport.h"
#include "link/cardbackgroundpoller.h"
#include "link/snmptask.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

namespace {

QString cardName(int i)
{
    return QStringLiteral("SNMP(Auto)_") + CardFarm::hostOf(i);
}

CardPollDevice row(int card, const QString& state = QStringLiteral("CONN"), bool polled = false)
{
    return CardPollDevice{cardName(card), CardFarm::hostOf(card), state, polled};
}

// The device list's part in a test: its rows, and "TIMEOUT" for a device
// given up.
class DeviceRows : public QObject
{
public:
    explicit DeviceRows(CardBackgroundPoller& poller)
        : m_poller(poller)
    {
        poller.setDeviceSource([this] { return rows; });
        connect(&poller, &CardBackgroundPoller::deviceGivenUp, this, [this](const QString& name) {
            givenUp << name;
            for (CardPollDevice& d : rows) {
                if (d.name == name)
                    d.connState = QStringLiteral("TIMEOUT");
            }
        });
    }
    // One round; then waits until no job of the round runs any more.
    bool roundAndWait(int timeoutMs = 5000)
    {
        m_poller.slotSNMPPollDevInfo();
        QElapsedTimer clock;
        clock.start();
        while (m_poller.book().runningCount() > 0 && clock.elapsed() < timeoutMs)
            QTest::qWait(5);
        return m_poller.book().runningCount() == 0;
    }

    QList<CardPollDevice> rows;
    QStringList givenUp;

private:
    CardBackgroundPoller& m_poller;
};

// The devices whose live values the card decoder announced (an emptied
// state included).
struct VisualLog {
    VisualLog()
    {
        QObject::connect(AppContext::instance().messageBus(), &CMessageBus::sigVisualDataParser, &receiver,
                         [this](QString device, QVector<uint16>&) { devices << device; });
    }
    QObject receiver;
    QStringList devices;
};

} // namespace

class TestCardBackgroundPoller : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { QTRY_COMPARE(SnmpTask::aliveCount(), 0); }

    // A card of kind 1 (a KV11) gets nothing in the round that first sees
    // it, then one job per round, one at a time: login, device list, about,
    // data groups, short home values, current alarms, and again; the
    // answers reach the card decoder.
    void kindOneCycle()
    {
        CardFarm farm;
        QVERIFY(farm.start({{"--model", "KV11", "--frozen", "--token", "0123456789abcdef0123456789abcdef"}}));
        addCardProfile(cardName(0), 1);
        QSignalSpy kinds(AppContext::instance().messageBus(), &CMessageBus::sigSNMPUseProtoValParser);
        const VisualLog visual;
        CardBackgroundPoller poller;
        DeviceRows devices(poller);
        devices.rows = {row(0)};

        QVERIFY(devices.roundAndWait());
        QCOMPARE(poller.liveDevices(), QStringList{cardName(0)});
        QVERIFY(poller.book().hasState(cardName(0)));
        QTest::qWait(100);
        QVERIFY(farm.sim(0).requests().isEmpty());

        for (int i = 0; i < 8; ++i)
            QVERIFY(devices.roundAndWait());
        // (the card logs the current alarms of the poll, 16, as 3: they look alike)
        QCOMPARE(CardFarm::kinds(farm.sim(0)), (QList<int>{13, 1, 11, 5, 7, 3, 13, 1}));
        // one job at a time: each request came after the answer before it
        QList<double> answered;
        for (const QJsonObject& a : farm.sim(0).logLines("answer"))
            answered << a.value("t").toDouble();
        const QList<QJsonObject> requests = farm.sim(0).requests();
        for (int i = 1; i < requests.size(); ++i)
            QVERIFY(requests.at(i).value("t").toDouble() >= answered.at(i - 1));
        QCOMPARE(CardSim::form(requests.at(4)).size(), 118); // action and 117 ids

        const EXmlParser::DeviceProfile profile = cardProfile(cardName(0));
        QCOMPARE(profile.cardInfo.cardToken, QStringLiteral("0123456789abcdef0123456789abcdef"));
        QCOMPARE(profile.cardInfo.cardId, QStringLiteral("QX2401A00123"));
        QCOMPARE(profile.cardInfo.cardKind, 1);
        QCOMPARE(kinds.count(), 2);
        QVERIFY(visual.devices.contains(cardName(0)));
        // the second login carries the token of the first
        QCOMPARE(CardSim::header(requests.at(6), "Token"), profile.cardInfo.cardToken);
        QCOMPARE(poller.book().failures(cardName(0)), 0);
        QCOMPARE(poller.book().jobState(cardName(0)).counter, 8);
    }

    // A card that has not reported its kind, or reports one the program
    // does not know, gets device-list requests only.
    void unknownKindDeviceListOnly_data()
    {
        QTest::addColumn<int>("proto");
        QTest::newRow("not reported") << 99;
        QTest::newRow("unknown kind") << 7;
    }
    void unknownKindDeviceListOnly()
    {
        QFETCH(int, proto);
        CardFarm farm;
        QVERIFY(farm.start({{"--proto", QString::number(proto)}}));
        addCardProfile(cardName(0), 99);
        CardBackgroundPoller poller;
        DeviceRows devices(poller);
        devices.rows = {row(0)};
        for (int i = 0; i < 8; ++i)
            QVERIFY(devices.roundAndWait());
        QCOMPARE(CardFarm::kinds(farm.sim(0)), (QList<int>{1, 1, 1, 1, 1, 1, 1}));
        QCOMPARE(cardProfile(cardName(0)).cardInfo.cardKind, proto);
        QCOMPARE(poller.book().failures(cardName(0)), 0);
    }

    // The 1000 ms timer: the first job comes in the second round after the
    // device became connected; the polled device and devices not connected
    // get none, though the polled one stays live. Stopping empties the live
    // list and leaves no job.
    void roundsOnTheTimer()
    {
        CardFarm farm;
        QVERIFY(farm.start({{}, {}, {}}));
        addCardProfile(cardName(0), 0);
        addCardProfile(cardName(1), 0);
        CardBackgroundPoller poller;
        DeviceRows devices(poller);
        devices.rows = {row(0), row(1, "CONN", true), row(2, "UNCONN")};
        QElapsedTimer clock;
        poller.start();
        clock.start();
        QVERIFY(poller.isActive());
        QVERIFY(farm.sim(0).waitForRequests(1, 2 * CardBackgroundPoller::kRoundMs + kWaitSlackMs));
        QVERIFY2(clock.elapsed() >= 2 * CardBackgroundPoller::kRoundMs - 150, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(CardFarm::kinds(farm.sim(0)).value(0), 13);
        QCOMPARE(poller.liveDevices(), (QStringList{cardName(0), cardName(1)}));
        QVERIFY(!poller.book().hasState(cardName(1)));
        QVERIFY(!poller.book().hasState(cardName(2)));

        poller.stop();
        QVERIFY(!poller.isActive());
        QVERIFY(poller.liveDevices().isEmpty());
        QCOMPARE(poller.pool().activeThreadCount(), 0);
        QCOMPARE(SnmpTask::aliveCount(), 0);
        QVERIFY(farm.sim(1).requests().isEmpty());
        QVERIFY(farm.sim(2).requests().isEmpty());
    }

    // A refused card is given up after its third failed job in a row: the
    // device list hears of it once, the device's data are emptied, one box
    // "<key> 通信失败"; then no more jobs for it, and it leaves the live list.
    void refusedCardGivenUp()
    {
        CardFarm farm;
        QVERIFY(farm.start({{}, {}}));
        QCOMPARE(farm.sim(0).command("refuse"), QStringLiteral("ok"));
        addCardProfile(cardName(0), 0);
        addCardProfile(cardName(1), 0);
        PromptRecorder prompts;
        const VisualLog visual;
        CardBackgroundPoller poller;
        DeviceRows devices(poller);
        devices.rows = {row(0), row(1)};

        QVERIFY(devices.roundAndWait()); // first sight
        for (int job = 1; job <= 2; ++job) {
            QVERIFY(devices.roundAndWait());
            QCOMPARE(poller.book().failures(cardName(0)), job);
        }
        QVERIFY(devices.givenUp.isEmpty());
        QVERIFY(devices.roundAndWait());
        QCOMPARE(devices.givenUp, QStringList{cardName(0)});
        QCOMPARE(poller.book().failures(cardName(0)), 0);
        QCOMPARE(prompts.prompts(),
                 (QList<QPair<QString, QString>>{{"PROMPT", cardName(0) + " " + dictText("通信失败")}}));
        QVERIFY(visual.devices.contains(cardName(0)));
        QCOMPARE(cardProfile(cardName(0)).runInfo.upsVersion, QStringLiteral("00.000.000"));

        for (int i = 0; i < 4; ++i)
            QVERIFY(devices.roundAndWait());
        QCOMPARE(poller.liveDevices(), QStringList{cardName(1)});
        QCOMPARE(devices.givenUp.size(), 1);
        QCOMPARE(prompts.prompts().size(), 1);
        QCOMPARE(poller.book().jobState(cardName(0)).counter, 3);
        QCOMPARE(farm.sim(1).requests().size(), 7);
        QCOMPARE(poller.book().failures(cardName(1)), 0);
    }

    // An answer that is not JSON decodes to nothing: it counts as a failed
    // job and does not reset; a good answer resets.
    void notJsonBetweenFailures()
    {
        CardFarm farm;
        QVERIFY(farm.start({{}}));
        CardSim& card = farm.sim(0);
        addCardProfile(cardName(0), 99);
        PromptRecorder prompts;
        CardBackgroundPoller poller;
        DeviceRows devices(poller);
        devices.rows = {row(0)};
        QVERIFY(devices.roundAndWait());

        auto job = [&](const QString& command) {
            if (!command.isEmpty() && card.command(command) != QStringLiteral("ok"))
                return -1;
            if (!devices.roundAndWait())
                return -1;
            return poller.book().failures(cardName(0));
        };
        ThreadLogCapture log;
        QCOMPARE(job("refuse"), 1);
        QCOMPARE(card.command("listen"), QStringLiteral("ok"));
        QCOMPARE(job("fault nonjson"), 2);
        QVERIFY(ThreadLogCapture::containsPart("--->JSON parse error:"));
        QVERIFY(devices.givenUp.isEmpty());
        QCOMPARE(job("fault none"), 0);
        QCOMPARE(job("refuse"), 1);
        QCOMPARE(job(""), 2);
        QVERIFY(devices.givenUp.isEmpty());
        QCOMPARE(job(""), 0);
        QCOMPARE(devices.givenUp, QStringList{cardName(0)});
        QCOMPARE(prompts.prompts().size(), 1);
    }

    // A device deleted (or disconnected) while its job waits on a slow card
    // ends that job with kind 255 at once; it is not counted.
    void deletedWhileWaiting_data()
    {
        QTest::addColumn<bool>("deleted");
        QTest::newRow("deleted") << true;
        QTest::newRow("disconnected") << false;
    }
    void deletedWhileWaiting()
    {
        QFETCH(bool, deleted);
        CardFarm farm;
        QVERIFY(farm.start({{"--fault", "late:5000"}}));
        addCardProfile(cardName(0), 0);
        PromptRecorder prompts;
        CardBackgroundPoller poller;
        DeviceRows devices(poller);
        devices.rows = {row(0)};
        QVERIFY(devices.roundAndWait());
        poller.slotSNMPPollDevInfo();
        QVERIFY(farm.sim(0).waitForRequests(1));
        QCOMPARE(poller.book().runningCount(), 1);

        if (deleted)
            devices.rows.clear();
        else
            devices.rows.first().connState = QStringLiteral("UNCONN");
        QElapsedTimer clock;
        clock.start();
        QVERIFY(devices.roundAndWait(1000));
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(poller.liveDevices().isEmpty());
        QCOMPARE(poller.book().failures(cardName(0)), 0);
        QCOMPARE(poller.book().jobState(cardName(0)).counter, 1);
        QVERIFY(devices.givenUp.isEmpty());
        QVERIFY(prompts.prompts().isEmpty());
        QCOMPARE(farm.sim(0).requests().size(), 1);
    }

    // A thousand rounds while devices are added, connected, disconnected,
    // polled and deleted, some on a card that refuses: after every round
    // the live list names exactly the connected card devices, and the jobs
    // alive never outnumber the devices. Stopping leaves none.
    void thousandRounds()
    {
        CardFarm farm;
        QVERIFY(farm.start({{"--frozen"}, {"--frozen", "--fault", "late:150"}, {"--frozen"}}));
        QCOMPARE(farm.sim(2).command("refuse"), QStringLiteral("ok"));
        PromptRecorder prompts;
        CardBackgroundPoller poller;
        DeviceRows devices(poller);
        QRandomGenerator random(1000);
        int created = 0;
        int mostAlive = 0;
        for (int round = 0; round < 1000; ++round) {
            const int action = static_cast<int>(random.bounded(10));
            if (action == 0 && devices.rows.size() < 8) {
                const int card = created % 3;
                const QString name = QStringLiteral("%1#%2").arg(cardName(card)).arg(created++);
                devices.rows << CardPollDevice{name, CardFarm::hostOf(card), "CREATE", false};
            } else if (action == 1 && !devices.rows.isEmpty()) {
                devices.rows.removeAt(static_cast<int>(random.bounded(devices.rows.size())));
            } else if (action <= 4 && !devices.rows.isEmpty()) {
                CardPollDevice& d = devices.rows[static_cast<int>(random.bounded(devices.rows.size()))];
                d.connState = d.connState == QLatin1String("CONN") ? QStringLiteral("UNCONN") : QStringLiteral("CONN");
            } else if (action == 5 && !devices.rows.isEmpty()) {
                const int polled = static_cast<int>(random.bounded(devices.rows.size()));
                for (int i = 0; i < devices.rows.size(); ++i)
                    devices.rows[i].polled = i == polled;
            }
            poller.slotSNMPPollDevInfo();
            QStringList connected;
            for (const CardPollDevice& d : devices.rows) {
                if (d.connState == QLatin1String("CONN"))
                    connected << d.name;
            }
            QCOMPARE(poller.liveDevices(), connected);
            mostAlive = qMax(mostAlive, SnmpTask::aliveCount());
            QVERIFY2(SnmpTask::aliveCount() <= devices.rows.size() + 8, qPrintable(QString::number(SnmpTask::aliveCount())));
            QTest::qWait(static_cast<int>(random.bounded(6)));
        }
        QVERIFY(mostAlive <= 16);
        QVERIFY(farm.sim(0).requests().size() > 10);
        QVERIFY(!devices.givenUp.isEmpty()); // the refusing card
        QCOMPARE(prompts.prompts().size(), devices.givenUp.size());
        poller.stop();
        QCOMPARE(SnmpTask::aliveCount(), 0);
        QVERIFY(poller.liveDevices().isEmpty());
        QCOMPARE(poller.book().runningCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TestCardBackgroundPoller)
#include "tst_cardbackgroundpoller.moc"
