// The card link giving a silent card up: posted again after each of its
// first five time-outs, lost on the sixth: idle with empty queues and the
// count at 0 before the device-timeout signal, the emptied state published
// and the user told.

#include "cardlinksupport.h"

#include "app/textdictionary.h"

#include <QSignalSpy>
#include <QtTest>

namespace {
const QString kDevice = QStringLiteral("SNMP_silent");
const QString kOther = QStringLiteral("SNMP_other");
} // namespace

class TestSnmpConnLoss : public QObject
{
    Q_OBJECT

private slots:
    // the box text is the dictionary's
    void initTestCase() { TextDictionary.insert(QStringLiteral("通信失败"), QStringLiteral("Communication failed")); }

    void silentCardIsLost()
    {
        CardLinkFixture f;
        // the card takes every request and never answers in time
        QVERIFY(f.start({"--fault", "late:60000@about"}));
        CardLinkFixture::addDevice(kDevice);
        CardLinkFixture::addDevice(kOther);
        EXmlParser::DeviceProfile profile = CardLinkFixture::profileOf(kDevice);
        profile.runInfo.upsVersion = QStringLiteral("V1");
        AppContext::instance().setDeviceRunInfo(profile.runInfo);

        CMessageBus* bus = AppContext::instance().messageBus();
        QSignalSpy lost(&f.link(), &IModbusConnMode::sigSurveyDeviceTimeout);
        QSignalSpy alarms(bus, &CMessageBus::sigAlarmInfo);
        QSignalSpy versions(bus, &CMessageBus::sigGetUpsDevZEVVer);

        QElapsedTimer clock;
        f.link().addTask(f.request(kDevice, [](auto& b) { return b.createAboutTask(); }), false);
        clock.start();
        QVERIFY(f.sim().waitForRequests(1));
        // requests of both devices wait behind it and go with the loss
        f.link().addTask(f.request(kOther, [](auto& b) { return b.createDeviceMgtTask(); }), true);
        f.link().addTask(f.request(kDevice, [](auto& b) { return b.createCurAlarmTask(); }), false);

        for (int timeouts = 1; timeouts <= SNMPConn::kRepostedTimeouts; ++timeouts) {
            QVERIFY(f.sim().waitForRequests(timeouts + 1, SNMPConn::kReplyWaitMs + kWaitSlackMs));
            QCOMPARE(f.link().failureCount(), timeouts);
            QCOMPARE(lost.count(), 0);
        }
        QVERIFY(lost.wait(SNMPConn::kReplyWaitMs + kWaitSlackMs));
        const qint64 lostAfter = clock.elapsed();
        QVERIFY2(lostAfter >= 6 * SNMPConn::kReplyWaitMs - 50, qPrintable(QString::number(lostAfter)));
        QCOMPARE(lost.takeFirst(), QVariantList{kDevice});

        // six posts of the same request, a reply wait apart
        const QList<QJsonObject> requests = f.sim().requests();
        QCOMPARE(requests.size(), 1 + SNMPConn::kRepostedTimeouts);
        for (const QJsonObject& r : requests) {
            QCOMPARE(r.value("kind").toInt(), 11);
            QCOMPARE(r.value("body").toString(), requests.first().value("body").toString());
        }
        QString gaps;
        QCOMPARE(f.postTimes().size(), requests.size());
        QVERIFY2(f.postsApart(SNMPConn::kReplyWaitMs, &gaps), qPrintable(gaps));

        QCOMPARE(f.link().failureCount(), 0);
        QCOMPARE(f.link().state(), int(SNMPConn::Idle));
        QCOMPARE(f.link().periodicTaskCount(), 0);
        QCOMPARE(f.link().realTimeTaskCount(), 0);
        // already so as the loss was told
        QCOMPARE(f.linkAtLoss(), QStringList{"idle, failure count 0, 0 queued"});
        QCOMPARE(f.prompts().texts(), QStringList{kDevice + QStringLiteral(" Communication failed")});
        QCOMPARE(CardLinkFixture::profileOf(kDevice).runInfo.upsVersion, QStringLiteral("00.000.000"));
        QCOMPARE(alarms.count(), 1);
        QCOMPARE(alarms.first(), (QVariantList{kDevice, QStringList(), QStringLiteral("Clear")}));
        QCOMPARE(versions.count(), 1);

        // nothing more goes out, and the late time-out changes nothing
        QTest::qWait(SNMPConn::kReplyWaitMs + 300);
        QCOMPARE(f.sim().requests().size(), requests.size());
        QCOMPARE(lost.count(), 0);
        QCOMPARE(f.prompts().texts().size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestSnmpConnLoss)
#include "tst_snmpconnloss.moc"
