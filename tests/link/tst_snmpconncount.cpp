// The card link's one failure count: an answer after five time-outs sets
// it back without a loss; time-outs of different cards add up, dropping a
// device's requests keeps it, and a slow file download does not count. An
// answer that decodes to nothing counts like a time-out.

#include "cardlinksupport.h"

#include "app/textdictionary.h"

#include <QSignalSpy>
#include <QtTest>

namespace {
const QString kFirst = QStringLiteral("SNMP_first");
const QString kSecond = QStringLiteral("SNMP_second");
} // namespace

class TestSnmpConnCount : public QObject
{
    Q_OBJECT

private slots:
    // the box text is the dictionary's
    void initTestCase() { TextDictionary.insert(QStringLiteral("通信失败"), QStringLiteral("Communication failed")); }

    // The card fails five times (an HTTP error is no answer), then answers.
    void answerAfterFiveTimeouts()
    {
        CardLinkFixture f;
        QVERIFY(f.start({"--fault", "status:503@about*5"}));
        CardLinkFixture::addDevice(kFirst);
        QSignalSpy lost(&f.link(), &IModbusConnMode::sigSurveyDeviceTimeout);
        f.link().addTask(f.request(kFirst, [](auto& b) { return b.createAboutTask(); }), false);
        QVERIFY(CardLinkFixture::waitFor(
            [&] { return CardLinkFixture::profileOf(kFirst).runInfo.upsVersion == kCardVersion; },
            SNMPConn::kRepostedTimeouts * SNMPConn::kReplyWaitMs + kWaitSlackMs));
        QCOMPARE(f.sim().requests().size(), 1 + SNMPConn::kRepostedTimeouts);
        QCOMPARE(f.link().failureCount(), 0);
        QCOMPARE(f.link().state(), int(SNMPConn::Idle));
        QTest::qWait(SNMPConn::kReplyWaitMs + 200);
        QCOMPARE(lost.count(), 0);
        QVERIFY(f.prompts().texts().isEmpty());
        QCOMPARE(f.sim().requests().size(), 1 + SNMPConn::kRepostedTimeouts);
    }

    // Three time-outs of one card, its requests dropped, a file download
    // that outlasts the wait, then a second silent card: lost on its third.
    void countSharedByCards()
    {
        CardLinkFixture f;
        QVERIFY(f.start({"--fault", "late:60000@about/data"}));
        CardLinkFixture::addDevice(kFirst);
        CardLinkFixture::addDevice(kSecond);
        QSignalSpy lost(&f.link(), &IModbusConnMode::sigSurveyDeviceTimeout);

        f.link().addTask(f.request(kFirst, [](auto& b) { return b.createAboutTask(); }), false);
        QVERIFY(f.sim().waitForRequests(4, 3 * SNMPConn::kReplyWaitMs + kWaitSlackMs));
        QCOMPARE(f.link().failureCount(), 3);
        f.link().removeDeviceTasks(kFirst);
        QCOMPARE(f.link().state(), int(SNMPConn::Idle));
        QCOMPARE(f.link().failureCount(), 3);

        f.link().addTask(f.request(kSecond, [](auto& b) { return b.createDataDownloadTask({}, {}); }), false);
        QVERIFY(f.sim().waitForRequests(5));
        QVERIFY(CardLinkFixture::waitFor([&] { return f.link().state() == SNMPConn::Idle; },
                                         SNMPConn::kReplyWaitMs + kWaitSlackMs));
        QCOMPARE(f.link().failureCount(), 3);

        f.link().addTask(f.request(kSecond, [](auto& b) { return b.createAboutTask(); }), false);
        QVERIFY(lost.wait(3 * SNMPConn::kReplyWaitMs + kWaitSlackMs));
        QCOMPARE(lost.count(), 1);
        QCOMPARE(lost.first(), QVariantList{kSecond});
        QStringList kinds;
        for (const QJsonObject& r : f.sim().requests())
            kinds << QString::number(r.value("kind").toInt());
        QCOMPARE(kinds, QStringList({"11", "11", "11", "11", "9", "11", "11", "11"}));
        QCOMPARE(f.prompts().texts(), QStringList{kSecond + QStringLiteral(" Communication failed")});
    }

    // Answers that are no JSON object decode to nothing: each counts a
    // failure, without a post of the same request again. One among good
    // answers changes nothing; six in a row lose the card as six time-outs
    // do, each request posted once.
    void undecodableAnswersCount()
    {
        CardLinkFixture f;
        QVERIFY(f.start({"--fault", "nonjson@about"}));
        CardLinkFixture::addDevice(kFirst);
        QSignalSpy lost(&f.link(), &IModbusConnMode::sigSurveyDeviceTimeout);
        QSignalSpy kinds(AppContext::instance().messageBus(), &CMessageBus::sigSNMPUseProtoValParser);
        // the link as the decoder hands each device-list answer on: done with it
        QStringList linkAtAnswer;
        QObject::connect(AppContext::instance().messageBus(), &CMessageBus::sigSNMPUseProtoValParser, &f.link(),
                         [&] { linkAtAnswer << CardLinkFixture::linkShape(f.link()).section(',', 0, 1); });
        for (int i = 0; i < 6; ++i) {
            f.link().addTask(f.request(kFirst, [](auto& b) { return b.createAboutTask(); }), true);
            f.link().addTask(f.request(kFirst, [](auto& b) { return b.createDeviceMgtTask(); }), true);
        }
        QVERIFY(f.sim().waitForRequests(12, 12 * SNMPConn::kSendTickMs + kWaitSlackMs));
        QVERIFY(CardLinkFixture::waitFor([&] { return kinds.count() == 6; }, kWaitSlackMs));
        QCOMPARE(f.link().failureCount(), 0);
        QCOMPARE(lost.count(), 0);
        // each after an undecodable answer that counted one failure
        QCOMPARE(linkAtAnswer.size(), 6);
        for (const QString& shape : linkAtAnswer)
            QCOMPARE(shape, QStringLiteral("idle, failure count 0"));

        f.link().addTask(f.request(kFirst, [](auto& b) { return b.createDeviceMgtTask(); }), true);
        for (int i = 0; i < 6; ++i)
            f.link().addTask(f.request(kFirst, [](auto& b) { return b.createAboutTask(); }), true);
        f.link().addTask(f.request(kFirst, [](auto& b) { return b.createDeviceMgtTask(); }), true);
        QVERIFY(CardLinkFixture::waitFor([&] { return f.link().failureCount() == 5; }, 6 * SNMPConn::kReplyWaitMs));
        QCOMPARE(lost.count(), 0);
        QVERIFY(lost.wait(SNMPConn::kReplyWaitMs + kWaitSlackMs));
        QCOMPARE(lost.first(), QVariantList{kFirst});
        QCOMPARE(f.link().failureCount(), 0);
        QCOMPARE(f.link().periodicTaskCount(), 0); // the last request went with the loss
        QCOMPARE(f.linkAtLoss(), QStringList{"idle, failure count 0, 0 queued"});
        QCOMPARE(f.prompts().texts(), QStringList{kFirst + QStringLiteral(" Communication failed")});
        QTest::qWait(SNMPConn::kReplyWaitMs + 200);
        QCOMPARE(f.sim().requests().size(), 12 + 7);
        QCOMPARE(lost.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestSnmpConnCount)
#include "tst_snmpconncount.moc"
