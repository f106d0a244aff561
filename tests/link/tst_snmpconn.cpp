// The card link against the card simulator on loopback: the login as the
// card receives it and the token it gives, the settings edit the card
// deciphers, pacing and queue order, refused connections, file downloads
// that take long, dropping a device's requests, the device list answer,
// URLs that are never posted, and the TLS library asked only when needed.

#include "link/cardrequest.h"

#include "cardlinksupport.h"
#include "configsupport.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using ModbusProtocal::ModbTaskStruct;
using Fields = QMap<QString, QString>;

namespace {

const QString kDevice = QStringLiteral("SNMP_card1");
const QString kOther = QStringLiteral("SNMP_card2");
const QString kSimToken = QStringLiteral("9c1e5d7a3b2f4e6d8a0b1c2d3e4f5a6b");

// The envelope's headers as the card received them, in arrival order.
QList<QPair<QString, QString>> envelopeHeaders(const QJsonObject& request)
{
    static const QStringList names = {"Accept", "Content-Type", "Accept-Language", "Cookie", "Token"};
    QList<QPair<QString, QString>> list;
    for (const auto& h : CardSim::pairs(request, "headers")) {
        if (names.contains(h.first, Qt::CaseInsensitive))
            list << h;
    }
    return list;
}

// The link's timers that run: on an idle link with a request just queued,
// its send tick alone.
QList<QTimer*> runningTimers(SNMPConn& link)
{
    QList<QTimer*> running;
    for (QTimer* timer : link.findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (timer->isActive())
            running << timer;
    }
    return running;
}

} // namespace

class TestSnmpConn : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { useProgramKey(); }

    // Building the link loads no TLS library; the first card request built
    // logs its version and support, once.
    void tlsLibraryAskedAtTheFirstRequest()
    {
        LogCapture log;
        {
            SNMPConn link;
        }
        QVERIFY(!log.containsPart("OpenSSL"));
        for (int i = 0; i < 2; ++i) {
            QNetworkRequest request;
            CardRequest::setHeaders(request, QUrl("http://127.0.0.1/api/about/index"), QString(), 0,
                                    CardRequest::TokenHeader::WhenPresent);
        }
        int versions = 0;
        for (const QString& m : LogCapture::messages())
            versions += m.startsWith(QStringLiteral("--->OpenSSL支持的版本:")) ? 1 : 0;
        QCOMPARE(versions, 1);
        QVERIFY(log.containsPart(QStringLiteral("--->OpenSSL支持情况:")));
    }

    // The first login carries the card's user and login digest and an empty
    // session; the token of its answer goes with every later request that
    // carries one, as "Token" and in the cookie.
    void loginAndToken_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("acceptLanguage");
        QTest::addColumn<QString>("cookie"); // %1: the token
        QTest::newRow("language 0") << 0 << "zh-CN;q=0.9,zh;q=0.8"
                                    << "curlangF=cn; PHPSESSID=%1; curlangC=cn; fileDownload=true";
        QTest::newRow("language 1") << 1 << "zh-HK,zh-CN;q=0.9,zh;q=0.8"
                                    << "curlangF=en; PHPSESSID=%1; curlangC=cn; fileDownload=true;";
    }
    void loginAndToken()
    {
        QFETCH(int, language);
        QFETCH(QString, acceptLanguage);
        QFETCH(QString, cookie);
        CardLinkFixture f;
        QVERIFY(f.start({"--token", kSimToken}, language));
        CardLinkFixture::addDevice(kDevice);

        f.link().addTask(f.request(kDevice, [](auto& b) { return b.createLoginTask(); }), false);
        QVERIFY(CardLinkFixture::waitFor([&] { return !CardLinkFixture::profileOf(kDevice).cardInfo.cardToken.isEmpty(); },
                                         5000));
        QCOMPARE(CardLinkFixture::profileOf(kDevice).cardInfo.cardToken, kSimToken);

        const QJsonObject login = f.sim().requests().value(0);
        QCOMPARE(login.value("path").toString(), QStringLiteral("/api/login/index"));
        QCOMPARE(login.value("method").toString(), QStringLiteral("POST"));
        QCOMPARE(CardSim::form(login),
                 (Fields{{"action", "all"}, {"user", "apiLogin"}, {"password", kCardLoginDigest}}));
        const QList<QPair<QString, QString>> expected = {
            {"Accept", "application/json, text/plain, */*"},
            {"Content-Type", "application/x-www-form-urlencoded"},
            {"Accept-Language", acceptLanguage},
            {"Cookie", cookie.arg(QString())}};
        QCOMPARE(envelopeHeaders(login), expected);

        // Requests built after the answer; the card's session cookie of the
        // login answer is not sent back in place of ours.
        f.link().addTask(f.request(kDevice, [](auto& b) { return b.createCurAlarmTask(); }), true);
        f.link().addTask(f.request(kDevice, [](auto& b) { return b.createUpsModuleTask(1); }), true);
        f.link().addTask(f.request(kDevice, [](auto& b) { return b.createLoginTask(); }), true);
        f.link().addTask(f.request(kDevice, [](auto& b) { return b.createAboutTask(); }), true);
        QVERIFY(f.sim().waitForRequests(5));
        const QList<QJsonObject> requests = f.sim().requests();
        for (int i = 1; i <= 3; ++i) {
            const QJsonObject r = requests.at(i);
            QCOMPARE(CardSim::header(r, "Token"), kSimToken);
            QCOMPARE(CardSim::header(r, "Cookie"), cookie.arg(kSimToken));
            QVERIFY(r.value("token_ok").toBool());
        }
        // the about request is one of the kinds that go without the token
        QVERIFY(!CardSim::hasHeader(requests.at(4), "Token"));
        QCOMPARE(CardSim::header(requests.at(4), "Cookie"), cookie.arg(QString()));
    }

    // The settings edit deciphers, with the card's own decoder, to the
    // document of the register id, the card's id as "sn" and the value; no
    // "+" is left in the body.
    void settingsEdit()
    {
        CardLinkFixture f;
        QVERIFY(f.start());
        CardLinkFixture::addDevice(kDevice, QString(), kCardId);
        // this value's cipher text holds "+" characters
        const Fields edit{{"20031", "230"}};
        f.link().addTask(f.request(kDevice, [&](auto& b) { return b.createUpsEditTask(edit); }), false);
        QVERIFY(CardLinkFixture::waitFor([&] { return !f.sim().logLines("edit").isEmpty(); }, 5000));

        const QJsonObject result = f.sim().logLines("edit").first();
        QVERIFY2(result.value("ok").toBool(), qPrintable(result.value("error").toString()));
        const QJsonObject document = result.value("document").toObject();
        QCOMPARE(document.value("id").toArray(), QJsonArray({"20031"}));
        QCOMPARE(document.value("val").toArray(), QJsonArray({"230"}));
        QCOMPARE(document.value("sn").toString(), kCardId);
        QCOMPARE(document.size(), 3);
        QCOMPARE(result.value("expiry").toString(), QStringLiteral("0000000000"));
        QCOMPARE(result.value("applied").toObject().value("20031").toInt(), 230);

        const QJsonObject request = f.sim().requests().first();
        const QString body = request.value("body").toString();
        QVERIFY(!body.contains('+'));
        QVERIFY2(body.contains("%2B"), qPrintable(body));
        QCOMPARE(CardSim::form(request).value("encryMark"), QStringLiteral("1"));
        QCOMPARE(f.sim().command("get 20031"), QStringLiteral("ok 230"));
    }

    // The first data-log page reaches the card with every field as
    // name=value, the empty "info" as "info=".
    void firstDataLogPageCarriesEmptyInfo()
    {
        CardLinkFixture f;
        QVERIFY(f.start());
        CardLinkFixture::addDevice(kDevice);
        f.link().addTask(f.request(kDevice, [](auto& b) { return b.createDataIndexTask(QString(), QString()); }), false);
        QVERIFY(f.sim().waitForRequests(1));
        const QJsonObject request = f.sim().requests().first();
        QCOMPARE(request.value("body").toString(), QString("action=all&curPage=1&devType=2&info=&pageSize=20"));
        QCOMPARE(CardSim::pairs(request, "form").value(3), qMakePair(QString("info"), QString()));
    }

    // A real-time request goes before waiting periodic ones; posts are a
    // send tick apart; once the queues are empty nothing more is posted and
    // the later reply time-out changes nothing.
    void pacingAndOrder()
    {
        CardLinkFixture f;
        QVERIFY(f.start());
        CardLinkFixture::addDevice(kDevice);
        QVERIFY(!f.link().sendTimerActive()); // nothing to send: the link sleeps
        // a first exchange opens the connection
        f.link().addTask(f.request(kDevice, [](auto& b) { return b.createAboutTask(); }), true);
        QVERIFY(f.link().sendTimerActive());
        QVERIFY(f.sim().waitForRequests(1));
        QVERIFY(CardLinkFixture::waitFor([&] { return f.link().state() == SNMPConn::Idle; }, kWaitSlackMs));
        f.link().addTask(f.request(kDevice, [](auto& b) { return b.createDeviceMgtTask(); }), true);
        f.link().addTask(f.request(kDevice, [](auto& b) { return b.createUpsModuleTask(1); }), true);
        f.link().addTask(f.request(kDevice, [](auto& b) { return b.createCurAlarmPollTask(); }), true);
        f.link().addTask(f.request(kDevice, [](auto& b) { return b.createAboutTask(); }), false);
        QCOMPARE(f.link().periodicTaskCount(), 3);
        QVERIFY(f.sim().waitForRequests(5));

        QStringList order;
        for (const QJsonObject& r : f.sim().requests())
            order << QString::number(r.value("kind").toInt());
        // the card takes the polled current alarms (16) for kind 3
        QCOMPARE(order, QStringList({"11", "11", "1", "10", "3"}));
        // The queued requests may follow the first exchange one tick after
        // its post: the four posts after it are timed.
        QTRY_COMPARE(f.postTimes().size(), 5);
        QString gaps;
        QVERIFY2(f.postsApart(SNMPConn::kSendTickMs, &gaps, 1), qPrintable(gaps));
        QTest::qWait(SNMPConn::kReplyWaitMs + 300);
        QCOMPARE(f.sim().requests().size(), 5);
        QCOMPARE(f.link().state(), int(SNMPConn::Idle));
        QCOMPARE(f.link().failureCount(), 0);
        QVERIFY(!f.link().sendTimerActive()); // asleep again

        // Long after the last post, a new request goes at once: its tick is
        // due without delay (when the event loop gets to run it is the
        // machine's business).
        f.link().addTask(f.request(kDevice, [](auto& b) { return b.createAboutTask(); }), false);
        const QList<QTimer*> tick = runningTimers(f.link());
        QCOMPARE(tick.size(), 1);
        QVERIFY(f.link().sendTimerActive());
        QCOMPARE(tick.first()->remainingTime(), 0);
        QVERIFY(f.sim().waitForRequests(6));
    }

    // A refused connection is written to the log at once; the request is
    // posted again only when the reply wait has run out, and a good answer
    // then sets the count back.
    void refusedConnection()
    {
        CardLinkFixture f;
        QVERIFY(f.start());
        CardLinkFixture::addDevice(kDevice);
        QCOMPARE(f.sim().command("refuse"), QStringLiteral("ok"));
        LogCapture log;
        QElapsedTimer clock;
        f.link().addTask(f.request(kDevice, [](auto& b) { return b.createAboutTask(); }), false);
        clock.start();
        // at once: well before the reply wait runs out
        const int atOnceMs = SNMPConn::kReplyWaitMs * 3 / 4;
        QVERIFY(CardLinkFixture::waitFor([&] { return log.contains("--->远程服务器拒绝连接"); }, atOnceMs));
        QVERIFY(clock.elapsed() < atOnceMs);
        QCOMPARE(f.link().state(), int(SNMPConn::Waiting));
        QCOMPARE(f.sim().command("listen"), QStringLiteral("ok"));

        QVERIFY(f.sim().waitForRequests(1, SNMPConn::kReplyWaitMs + kWaitSlackMs));
        QVERIFY2(clock.elapsed() >= SNMPConn::kReplyWaitMs, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(CardLinkFixture::waitFor([&] { return f.link().failureCount() == 0 && f.link().state() == 0; },
                                         kWaitSlackMs));
        QCOMPARE(CardLinkFixture::profileOf(kDevice).runInfo.upsVersion, kCardVersion);
        QCOMPARE(f.sim().requests().size(), 1);
    }

    // A file download that outlasts the reply wait frees the link without
    // being counted or posted again; its answer still arrives later.
    void slowFileDownload_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("data log file") << 9;
        QTest::newRow("alarm history file") << 17;
    }
    void slowFileDownload()
    {
        QFETCH(int, kind);
        CardLinkFixture f;
        QVERIFY(f.start({"--fault", QStringLiteral("late:3000@%1").arg(kind)}));
        CardLinkFixture::addDevice(kDevice);
        f.link().addTask(f.request(kDevice,
                                   [kind](auto& b) {
                                       return kind == 9 ? b.createDataDownloadTask({}, {})
                                                        : b.createHisAlarmDownloadTask({}, {}, {});
                                   }),
                         false);
        QVERIFY(f.sim().waitForRequests(1));
        // the reply wait frees the link before the download's answer comes
        QVERIFY(CardLinkFixture::waitFor([&] { return f.link().state() == SNMPConn::Idle; }, kWaitSlackMs));
        QVERIFY(f.sim().logLines("answer").isEmpty());
        QCOMPARE(f.link().failureCount(), 0);
        f.link().addTask(f.request(kDevice, [](auto& b) { return b.createAboutTask(); }), false);
        QVERIFY(f.sim().waitForRequests(2));
        // the download's answer comes, after the time-out that would have
        // posted it again
        QVERIFY(CardLinkFixture::waitFor([&] { return f.sim().logLines("answer").size() == 2; }, kWaitSlackMs));
        QCOMPARE(f.sim().requests().size(), 2);
        QCOMPARE(f.sim().requests().at(1).value("kind").toInt(), 11);
        QCOMPARE(f.link().failureCount(), 0);
    }

    // Dropping a device's requests while one of them waits frees the link at
    // once; the waiting answer is still decoded when it comes.
    void removeDeviceTasksWhileWaiting()
    {
        CardLinkFixture f;
        QVERIFY(f.start({"--fault", "late:1200@about*1"}));
        CardLinkFixture::addDevice(kDevice);
        CardLinkFixture::addDevice(kOther);
        f.link().addTask(f.request(kDevice, [](auto& b) { return b.createAboutTask(); }), false);
        QVERIFY(f.sim().waitForRequests(1));
        f.link().addTask(f.request(kDevice, [](auto& b) { return b.createCurAlarmTask(); }), true);
        f.link().addTask(f.request(kOther, [](auto& b) { return b.createDeviceMgtTask(); }), true);
        f.link().addTask(f.request(kDevice, [](auto& b) { return b.createHomeIndexTask(); }), false);
        QCOMPARE(f.link().state(), int(SNMPConn::Waiting));

        f.link().removeDeviceTasks(kDevice);
        QCOMPARE(f.link().state(), int(SNMPConn::Idle));
        QCOMPARE(f.link().periodicTaskCount(), 1);
        QCOMPARE(f.link().realTimeTaskCount(), 0);
        QVERIFY(f.sim().waitForRequests(2));
        QCOMPARE(f.sim().requests().at(1).value("kind").toInt(), 1);
        QVERIFY(CardLinkFixture::waitFor([&] { return CardLinkFixture::profileOf(kDevice).runInfo.upsVersion == kCardVersion; },
                                         kWaitSlackMs));
        QCOMPARE(f.sim().requests().size(), 2);
    }

    // The device list answer gives the card kind through the link; a JSON
    // array or a text that is no JSON is logged and changes nothing.
    void deviceListAnswer()
    {
        CardLinkFixture f;
        QVERIFY(f.start({"--model", "QLC1"}));
        CardLinkFixture::addDevice(kDevice);
        QSignalSpy kinds(AppContext::instance().messageBus(), &CMessageBus::sigSNMPUseProtoValParser);
        f.link().addTask(f.request(kDevice, [](auto& b) { return b.createDeviceMgtTask(); }), false);
        QVERIFY(kinds.wait(kWaitSlackMs));
        QCOMPARE(kinds.takeFirst(), (QVariantList{kDevice, 2}));
        QCOMPARE(CardLinkFixture::profileOf(kDevice).cardInfo.cardKind, 2);
        QCOMPARE(CardLinkFixture::profileOf(kDevice).baseInfo.snmpProtocol, QStringLiteral("QLC1"));

        QCOMPARE(f.sim().command("proto 3"), QStringLiteral("ok"));
        for (const QString& fault : {QStringLiteral("array"), QStringLiteral("nonjson")}) {
            QCOMPARE(f.sim().command("fault " + fault + "@devices"), QStringLiteral("ok"));
            LogCapture log;
            const int before = f.sim().requests().size();
            f.link().addTask(f.request(kDevice, [](auto& b) { return b.createDeviceMgtTask(); }), false);
            QVERIFY(f.sim().waitForRequests(before + 1));
            QVERIFY(CardLinkFixture::waitFor([&] { return log.containsPart("is not a JSON object"); }, kWaitSlackMs));
            QCOMPARE(f.link().state(), int(SNMPConn::Idle));
        }
        QCOMPARE(kinds.count(), 0);
        QCOMPARE(CardLinkFixture::profileOf(kDevice).cardInfo.cardKind, 2);
    }

    // A request whose host text is not an address or plain name is refused
    // by the builder, and a URL that is not a card URL by the link: nothing
    // reaches the card, and the link goes on with the next request.
    void foreignUrlsAreNotPosted()
    {
        CardLinkFixture f;
        QVERIFY(f.start());
        CardLinkFixture::addDevice(kDevice);
        const QString hostPort = QStringLiteral("%1:%2").arg(f.sim().host()).arg(f.sim().port());

        IModbusTaskMgr builder;
        builder.setDeviceName(kDevice);
        builder.setHostAddress(hostPort + "/api/about/index?");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^--->IModbusTaskMgr: request for SNMP_card1 not sent"));
        QVERIFY(!builder.createLoginTask());

        ModbTaskStruct task = f.request(kDevice, [](auto& b) { return b.createLoginTask(); });
        const QStringList foreign = {"http://user@" + hostPort + "/api/login/index",
                                     "http://" + hostPort + "/api/login/other",
                                     "http://" + hostPort + "/api/login/index?user=apiLogin",
                                     "file:///etc/passwd"};
        LogCapture log;
        for (const QString& url : foreign) {
            task.url = url;
            f.link().addTask(task, false);
        }
        f.link().addTask(f.request(kDevice, [](auto& b) { return b.createAboutTask(); }), false);
        QVERIFY(f.sim().waitForRequests(1));
        QTest::qWait(300);
        QCOMPARE(f.sim().requests().size(), 1);
        QCOMPARE(f.sim().requests().first().value("kind").toInt(), 11);
        int refused = 0;
        for (const QString& m : LogCapture::messages())
            refused += m.contains("is not a card URL") ? 1 : 0;
        QCOMPARE(refused, foreign.size());
    }
};

QTEST_GUILESS_MAIN(TestSnmpConn)
#include "tst_snmpconn.moc"
