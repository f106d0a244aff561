// Devices whose answers carry nothing to decode are given up as silent
// ones are, end to end through the device list, the schedulers, the links
// and the decoders: "TIMEOUT", the poll timer stopped, the shown data
// emptied and one "PROMPT" "<device> 通信失败". One request of the poll set
// answered so among good answers changes nothing.
// Serial edition: the UPS simulator on a pseudo-terminal (COM7, slaves 3
// and 4) answering every request of slave 3 with an exception reply or a
// truncated frame (a byte count that disagrees with the length), or only
// the unit status read. Card edition (UPS_TEST_EDITION=2): two card
// simulators, the first answering a text that is no JSON to every request,
// or only to the UPS data groups. Each for the polled device (its own poll
// timer and the link's loss rule) and for a device polled in the background
// (serial rounds, card jobs).

#include "app/appcontext.h"
#include "app/devicepolling.h"
#include "app/messagebus.h"
#include "app/textdictionary.h"
#include "host/comportmap.h"
#include "link/cardbackgroundpoller.h"
#include "link/modbusasciiortuconn.h"
#include "link/periodandrealtimetaskmgr.h"
#include "link/snmpconn.h"
#include "link/snmptask.h"
#include "model/devicelistrole.h"
#include "monitor/surveilanceinfomgr.h"

#include "cardpollsupport.h"
#include "devicemgrsupport.h"
#include "upssimulator.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QString kA = QStringLiteral("KV11(1-3kVA)_07003"); // COM7, slave 3: the one that fails
const QString kB = QStringLiteral("KV11(1-3kVA)_07004"); // COM7, slave 4
const QString kOneRequest = QStringLiteral("exception@4#121"); // the unit status read only

const QString kCardModel = QStringLiteral("SNMP(KV11)");
QString cardKey(int card)
{
    return kCardModel + "_" + CardFarm::hostOf(card);
}

// Counts the bus signals of one device that announce decoded data.
class Announcements : public QObject
{
public:
    explicit Announcements(const QString& device) : m_device(device)
    {
        CMessageBus* bus = AppContext::instance().messageBus();
        connect(bus, &CMessageBus::sigVisualDataParser, this, [this](QString name, QVector<uint16>& regs) {
            if (name == m_device)
                (regs.isEmpty() ? emptyLive : live)++;
        });
        connect(bus, &CMessageBus::sigStatusDataParser, this, [this](QString name, QString kind) {
            if (name == m_device && kind == QLatin1String("MainStatus"))
                ++status;
        });
    }
    int live = 0;      // live data with values
    int emptyLive = 0; // live data without values
    int status = 0;    // main status

private:
    QString m_device;
};

} // namespace

class TestDeviceLossSim : public DeviceMgrFixture
{
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<UpsSimulator> m_ups;
    std::unique_ptr<CardFarm> m_cards;
    std::unique_ptr<PromptRecorder> m_prompts;
    std::unique_ptr<SurveilanceInfoMgr> m_mgr;
    int m_mark = 0;

    SurveilanceInfoMgr* manager() const override { return m_mgr.get(); }
    static QString selectedKey() { return AppContext::instance().currentDeviceName(); }
    QString lostText(const QString& key) const { return key + " " + dictText("通信失败"); }

    // Connects `other` first, then `subject`, or the other way round: the
    // device connected last is the polled one.
    void connectBoth(const QString& subject, const QString& other, bool subjectPolled)
    {
        const QString first = subjectPolled ? other : subject;
        const QString last = subjectPolled ? subject : other;
        create(serialEdition() ? serialDevice(first) : cardRecord(first, hostOfKey(first)));
        create(serialEdition() ? serialDevice(last) : cardRecord(last, hostOfKey(last)));
        connectRow(first);
        connectRow(last);
        QCOMPARE(selectedKey(), last);
        QVERIFY(polled(last));
        QVERIFY(!polled(first));
        currentDevicePolling = true; // as the flow chart sets it when live data come
    }
    static QString hostOfKey(const QString& key) { return key.section('_', 1); }

    // Replies of slave 3 since the mark that the simulator spoiled with the fault.
    int spoiledReplies(const QString& fault) const
    {
        int n = 0;
        for (const auto& line : m_ups->log().mid(m_mark)) {
            if (line.direction == QLatin1String("TX") && line.frame.startsWith(QLatin1String("03"))
                && line.fields.value(QStringLiteral("fault")).contains(fault))
                ++n;
        }
        return n;
    }
    int requestsOfSlave3() const
    {
        int n = 0;
        for (const auto& line : m_ups->requests(m_mark))
            n += line.field("slave") == 3 ? 1 : 0;
        return n;
    }
    // Answers of the first card since `from` that were no JSON.
    int nonJsonAnswers(int from) const
    {
        int n = 0;
        const QList<QJsonObject> answers = m_cards->sim(0).logLines(QStringLiteral("answer"));
        for (const QJsonObject& a : answers.mid(from)) {
            for (const QJsonValue& f : a.value(QStringLiteral("faults")).toArray())
                n += f.toString().startsWith(QLatin1String("nonjson")) ? 1 : 0;
        }
        return n;
    }
    int cardAnswers() const { return m_cards->sim(0).logLines(QStringLiteral("answer")).size(); }

    // What a lost device shows, as for a silent one.
    void checkLost(const QString& key, const QString& other)
    {
        QCOMPARE(state(key), QString("TIMEOUT"));
        QVERIFY(!scheduler(key)->isPolling());
        QCOMPARE(m_prompts->texts(), QStringList{lostText(key)});
        QCOMPARE(state(other), QString("CONN"));
        if (selectedKey() == key)
            QVERIFY(!currentDevicePolling);
        if (serialEdition()) {
            EXmlParser::DeviceProfile profile;
            QVERIFY(AppContext::instance().getDeviceProfile(key, profile));
            QCOMPARE(profile.liveState.liveValue1, QStringLiteral("0"));
            QVERIFY(!profile.statusTable.status.isEmpty());
            for (const EXmlParser::StatusInfo& item : profile.statusTable.status)
                QVERIFY2(item.value == 100, qPrintable(item.name)); // an empty cell on the status page
        } else {
            const EXmlParser::DeviceProfile profile = cardProfile(key);
            QCOMPARE(profile.runInfo.upsVersion, QStringLiteral("00.000.000"));
            for (const EXmlParser::VisualDataGroup& group : profile.runInfo.output.groups) {
                for (const EXmlParser::RegisterValueInfo& item : group.items)
                    QVERIFY2(item.value.isEmpty(), qPrintable(item.registerIndex + " " + item.value));
            }
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QString folder = m_dir.path();
        if (!serialEdition()) {
            m_cards = std::make_unique<CardFarm>();
            QVERIFY(m_cards->start({{"--model", "KV11"}, {"--model", "KV11"}}));
            folder = m_cards->path();
        }
        QVERIFY(startProgramFiles(folder));
        if (serialEdition()) {
            QDir(m_dir.path()).mkpath("ups");
            m_ups = std::make_unique<UpsSimulator>(m_dir.filePath("ups"));
            QVERIFY(m_ups->start({"--frozen", "--slave", "addr=3,model=KV11(1-3kVA)", "--slave",
                                  "addr=4,model=KV11(1-3kVA)"}));
            QVERIFY(ComPortMap::mapPort(7, m_ups->linkPath()));
        } else {
            QVERIFY(m_cards->sim(0).useAsProgramDefaults()); // the card port again
        }
        QVERIFY(AppContext::instance().init());
    }
    void init()
    {
        if (serialEdition()) {
            QVERIFY(m_ups->command("fault none").startsWith("ok"));
        } else {
            for (int i = 0; i < m_cards->size(); ++i)
                QCOMPARE(m_cards->sim(i).command("fault none"), QString("ok"));
        }
        m_prompts = std::make_unique<PromptRecorder>();
        m_mgr = std::make_unique<SurveilanceInfoMgr>();
    }
    void cleanup()
    {
        deleteAllRows();
        m_mgr.reset();
        m_prompts.reset();
        QCOMPARE(SnmpTask::aliveCount(), 0);
        QTest::qWait(300); // replies on their way land before the next test
    }

    // Every request of slave 3 answered with an exception reply or a
    // truncated frame: the device is lost as a silent one is (the 11th
    // failure in a row when polled, the 4th in the background rounds), and
    // is asked nothing more.
    void serialDeviceLost_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("polled");
        for (const QString fault : {QStringLiteral("exception"), QStringLiteral("truncated")}) {
            QTest::newRow(qPrintable(fault + ", polled")) << fault << true;
            QTest::newRow(qPrintable(fault + ", in the background")) << fault << false;
        }
    }
    void serialDeviceLost()
    {
        if (!serialEdition())
            QSKIP("serial edition");
        QFETCH(QString, fault);
        QFETCH(bool, polled);
        Announcements announced(kA);
        connectBoth(kA, kB, polled);
        QTRY_VERIFY_WITH_TIMEOUT((polled ? announced.live : announced.status) > 0, 10000);

        m_mark = m_ups->log().size();
        QVERIFY(m_ups->command("slave 3 fault " + fault).startsWith("ok"));
        QTest::qWait(100); // a good reply already on the line lands
        const int liveBefore = announced.live;
        QTRY_COMPARE_WITH_TIMEOUT(state(kA), QString("TIMEOUT"), 30000);
        checkLost(kA, kB);
        // Every reply that reached slave 3's loss was spoiled; no reply was
        // awaited in vain (each came at once).
        const int spoiled = spoiledReplies(fault);
        QVERIFY2(spoiled >= (polled ? 11 : 4), qPrintable(QString::number(spoiled)));
        // No live data but the emptied state (zero registers) of the loss.
        QVERIFY(announced.live <= liveBefore + 1);
        QCOMPARE(announced.emptyLive, 0);

        m_mark = m_ups->log().size();
        QTest::qWait(2500);
        QCOMPARE(requestsOfSlave3(), 0);
        QCOMPARE(state(kB), QString("CONN"));
        QCOMPARE(m_prompts->prompts().size(), 1);
    }

    // Only the unit status read of slave 3 is answered with an exception:
    // every other read decodes, so the device stays "CONN" and its data
    // keep coming, also after more such answers than the loss rule allows
    // in a row.
    void serialOneRequestFails_data()
    {
        QTest::addColumn<bool>("polled");
        QTest::newRow("polled") << true;
        QTest::newRow("in the background") << false;
    }
    void serialOneRequestFails()
    {
        if (!serialEdition())
            QSKIP("serial edition");
        QFETCH(bool, polled);
        Announcements announced(kA);
        connectBoth(kA, kB, polled);
        m_mark = m_ups->log().size();
        QVERIFY(m_ups->command("slave 3 fault " + kOneRequest).startsWith("ok"));
        const int limit = polled ? ModbusASCIIOrRTUConn::kSelectedLostAfter : ModbusASCIIOrRTUConn::kLostAfter;
        QTRY_VERIFY_WITH_TIMEOUT(spoiledReplies("exception") > limit + 1, 40000);
        QCOMPARE(state(kA), QString("CONN"));
        QVERIFY(m_prompts->prompts().isEmpty());
        QVERIFY(AppContext::instance().serialConn()->failureCount(kA) <= 1);
        // Still updating.
        const int live = announced.live;
        const int status = announced.status;
        QTRY_VERIFY_WITH_TIMEOUT(announced.status > status + 1, 10000);
        if (polled) {
            QVERIFY(announced.live > live);
            QVERIFY(scheduler(kA)->isPolling());
        }
        QCOMPARE(announced.emptyLive, 0);
    }

    // The first card answers text that is no JSON to every request: the
    // card link gives it up on the sixth such answer in a row when it is
    // polled, the background jobs on the third; meanwhile no empty live
    // data are announced as if fresh.
    void cardLost_data()
    {
        QTest::addColumn<bool>("polled");
        QTest::newRow("polled") << true;
        QTest::newRow("in the background") << false;
    }
    void cardLost()
    {
        if (serialEdition())
            QSKIP("card edition");
        QFETCH(bool, polled);
        const QString key = cardKey(0);
        connectBoth(key, cardKey(1), polled);
        QTRY_COMPARE_WITH_TIMEOUT(cardProfile(key).runInfo.upsVersion, kCardVersion, 15000);
        QTest::qWait(300); // a post under way lands

        Announcements announced(key);
        const int from = cardAnswers();
        QCOMPARE(m_cards->sim(0).command("fault nonjson"), QString("ok"));
        QTRY_COMPARE_WITH_TIMEOUT(state(key), QString("TIMEOUT"), 30000);
        checkLost(key, cardKey(1));
        const int spoiled = nonJsonAnswers(from);
        QVERIFY2(spoiled >= (polled ? 6 : 3), qPrintable(QString::number(spoiled)));
        // The only live data announcement is the emptied state of the loss.
        QCOMPARE(announced.live, 0);
        QCOMPARE(announced.emptyLive, 1);

        QTest::qWait(500);
        const int after = m_cards->sim(0).requests().size();
        QTest::qWait(2500);
        QCOMPARE(m_cards->sim(0).requests().size(), after);
        QCOMPARE(m_prompts->prompts().size(), 1);
        QCOMPARE(state(cardKey(1)), QString("CONN"));
    }

    // Only the UPS data groups of the first card are answered with text
    // that is no JSON: the card stays "CONN", its home values keep coming,
    // and those answers announce no live data.
    void cardOneRequestFails_data()
    {
        QTest::addColumn<bool>("polled");
        QTest::newRow("polled") << true;
        QTest::newRow("in the background") << false;
    }
    void cardOneRequestFails()
    {
        if (serialEdition())
            QSKIP("card edition");
        QFETCH(bool, polled);
        const QString key = cardKey(0);
        Announcements announced(key);
        connectBoth(key, cardKey(1), polled);
        QTRY_COMPARE_WITH_TIMEOUT(cardProfile(key).runInfo.upsVersion, kCardVersion, 15000);
        QTest::qWait(300);
        const int from = cardAnswers();
        const int live = announced.live;
        QCOMPARE(m_cards->sim(0).command("fault nonjson@ups"), QString("ok"));
        const int limit = polled ? SNMPConn::kRepostedTimeouts + 1 : CardPollBook::kFailuresToGiveUp;
        QTRY_VERIFY_WITH_TIMEOUT(nonJsonAnswers(from) >= limit, 40000);
        QCOMPARE(state(key), QString("CONN"));
        QVERIFY(m_prompts->prompts().isEmpty());
        if (polled)
            QVERIFY(qobject_cast<SNMPConn*>(AppContext::instance().getConn(ModbusProtocal::ProtocolCard))->failureCount()
                    <= 1);
        else
            QVERIFY(m_mgr->cardPoller()->book().failures(key) <= 1);
        const int status = announced.status;
        QTRY_VERIFY_WITH_TIMEOUT(announced.status > status, 10000);
        QCOMPARE(announced.live, live);
        QCOMPARE(announced.emptyLive, 0);
    }
};

QTEST_MAIN(TestDeviceLossSim)
#include "tst_deviceloss_sim.moc"
