// The network-card requests: every builder's kind, path, form fields and
// token, with and without the device's profile; the hosts a request may go
// to; the URL check of the senders; the form body and the envelope's
// headers; and the diagnostics that must not show the card's secrets.

#include "app/appcontext.h"
#include "app/programdefaults.h"
#include "link/cardrequest.h"
#include "link/imodbustaskmgr.h"
#include "link/paramcipher.h"
#include "link/snmpconn.h"

#include "configsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

using ModbusProtocal::ModbTaskStruct;
using Fields = QMap<QString, QString>;
using Make = std::function<IModbusTaskMgr::Task(const IModbusTaskMgr&)>;
// Registered so that a builder lambda can be a data column and be read back with QFETCH.
Q_DECLARE_METATYPE(Make)

namespace {

// The one device given a stored profile. "QLC1_gone" elsewhere has none, and the tests use that
// difference to compare requests with and without a profile.
const QString kDevice = QStringLiteral("QLC1_card");
const QString kToken = QStringLiteral("5f3c9a0e11d04b7c");
const QString kCardId = QStringLiteral("QX2401A00123");
const QString kPageInfo = QStringLiteral("d17");
// MD5 of the card's login text "Xbe8153_", worked out with md5sum.
const QString kLoginDigest = QStringLiteral("cca1b7f5123e241bf2cd28b35ade7a10");

// Adds action=all to the given fields. QMap::insert replaces any action already given.
Fields all(Fields more = {})
{
    more.insert(QStringLiteral("action"), QStringLiteral("all"));
    return more;
}

// For example, indexList(10000, 3) gives action=all plus params[0]=2_0_10000, params[1]=2_0_10001
// and params[2]=2_0_10002.
Fields indexList(int base, int count)
{
    Fields fields = all();
    for (int i = 0; i < count; ++i)
        fields.insert(QStringLiteral("params[%1]").arg(i), QStringLiteral("2_0_%1").arg(base + i));
    return fields;
}

// The UPS status fields with mode "para", plus one "groupList[name]=0" entry for each group name.
Fields upsPara(const QStringList& groups)
{
    Fields fields{{"action", "sts"}, {"devId", "0"}, {"mode", "para"}, {"tab", "0"}};
    for (const QString& g : groups)
        fields.insert("groupList[" + g + "]", "0");
    return fields;
}

std::unique_ptr<IModbusTaskMgr> builderFor(const QString& device, const QString& host = QStringLiteral("127.0.0.1"))
{
    auto builder = std::make_unique<IModbusTaskMgr>();
    builder->setDeviceName(device);
    builder->setHostAddress(host);
    return builder;
}

} // namespace

// The tests call the IModbusTaskMgr builders and the static CardRequest helpers directly and
// inspect the tasks, bodies and headers they produce. No request goes on the network.
class TestCardRequests : public QObject
{
    Q_OBJECT

private slots:
    // Stores kDevice's profile once for all tests. Its token, card id and page text are the values
    // that the profile-dependent rows expect.
    void initTestCase()
    {
        useProgramKey();
        EXmlParser::DeviceProfile profile;
        profile.cardInfo.cardToken = kToken;
        profile.cardInfo.cardId = kCardId;
        profile.cardInfo.cardPageText = kPageInfo;
        AppContext::instance().setDeviceProfile(kDevice, profile);
    }
    // useProgramKey runs again before every test function, not only once in initTestCase.
    void init() { useProgramKey(); }

    // Each builder's request: the same with and without the device's
    // profile, except the token and the fields taken from the profile.
    void builders_data()
    {
        // Each row holds: the builder call; the expected funcCode; the path; the fields sent even
        // without a profile; the fields added only when the device has a profile; and whether the
        // profile's token is attached.
        QTest::addColumn<Make>("make");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("path");
        QTest::addColumn<Fields>("fields");
        QTest::addColumn<Fields>("profileFields");
        QTest::addColumn<bool>("token");
        const QString from = QStringLiteral("2024-03-01 00:00:00");
        const QString to = QStringLiteral("2024-03-02 12:30:00");
        const Fields timePair{{"fromTime", from}, {"toTime", to}};
        // Levels become level[0], level[1] and so on, in the order given.
        const QStringList levels = {QStringLiteral("严重"), QStringLiteral("2")};
        const Fields levelFields{{"level[0]", QStringLiteral("严重")}, {"level[1]", "2"}};
        // Merges b into a copy of a. For a key present in both, b's value wins.
        auto join = [](Fields a, const Fields& b) {
            for (auto it = b.cbegin(); it != b.cend(); ++it)
                a.insert(it.key(), it.value());
            return a;
        };
        const Fields noFields;

        QTest::newRow("1 device list") << Make([](auto& b) { return b.createDeviceMgtTask(); }) << 1
                                       << "/api/system/deviceMgt" << all() << noFields << false;
        // The first page sends an empty info together with action=all. Page requests switch to
        // action=page and take info from the profile.
        QTest::newRow("2 data log, first page")
            << Make([=](auto& b) { return b.createDataIndexTask(from, to); }) << 2 << "/api/data/index"
            << join(all({{"curPage", "1"}, {"pageSize", "20"}, {"info", ""}, {"devType", "2"}}), timePair)
            << noFields << false;
        QTest::newRow("2 data log, page 4")
            << Make([=](auto& b) { return b.createDataIndexPageTask(4, from, to); }) << 2 << "/api/data/index"
            << join(Fields{{"action", "page"}, {"curPage", "4"}, {"pageSize", "20"}, {"devType", "2"}}, timePair)
            << Fields{{"info", kPageInfo}} << true;
        // With only the from time given, neither fromTime nor toTime is sent; the same happens for
        // the history row without a from time.
        QTest::newRow("2 data log, page without times")
            << Make([=](auto& b) { return b.createDataIndexPageTask(2, from, QString()); }) << 2
            << "/api/data/index" << Fields{{"action", "page"}, {"curPage", "2"}, {"pageSize", "20"}, {"devType", "2"}}
            << Fields{{"info", kPageInfo}} << true;
        QTest::newRow("3 current alarms") << Make([](auto& b) { return b.createCurAlarmTask(); }) << 3
                                          << "/api/alarm/curalarm" << all() << noFields << true;
        QTest::newRow("4 UPS status") << Make([](auto& b) { return b.createUpsStatusTask(); }) << 4
                                      << "/api/device/ups"
                                      << Fields{{"action", "sts"}, {"devId", "0"}, {"mode", "sts"}, {"tab", "0"}}
                                      << noFields << false;
        QTest::newRow("5 six groups")
            << Make([](auto& b) { return b.createUpsParaTask(); }) << 5 << "/api/device/ups"
            << upsPara({"旁路状态", "输入状态", "输出状态", "负载状态", "电池状态", "系统信息"}) << noFields << false;
        QTest::newRow("5 single-phase groups") << Make([](auto& b) { return b.createUpsSinglePhaseParaTask(); })
                                               << 5 << "/api/device/ups" << upsPara({"单项数据", "系统信息"})
                                               << noFields << false;
        QTest::newRow("5 three-phase groups")
            << Make([](auto& b) { return b.createUpsThreePhaseParaTask(); }) << 5 << "/api/device/ups"
            << upsPara({"三项数据", "状态信息", "系统信息"}) << noFields << false;
        // The long list asks for 149 ids, 10000 to 10148. The short list asks for 117 ids, 10000
        // to 10116.
        QTest::newRow("7 home values") << Make([](auto& b) { return b.createHomeIndexTask(); }) << 7
                                       << "/api/home/index" << indexList(10000, 149) << noFields << false;
        QTest::newRow("7 home values, short") << Make([](auto& b) { return b.createHomeIndexShortTask(); }) << 7
                                              << "/api/home/index" << indexList(10000, 117) << noFields << false;
        // The caller's map is merged into the builder's fields: "mode" replaces "sts", vidList[1]
        // is added, and vidList[0]=10000 comes from the builder.
        QTest::newRow("7 UPS index")
            << Make([](auto& b) { return b.createUpsIndexTask({{"vidList[1]", "10001"}, {"mode", "x"}}); }) << 7
            << "/api/device/ups"
            << Fields{{"action", "sts"}, {"devId", "0"}, {"mode", "x"}, {"vidList[0]", "10000"}, {"vidList[1]", "10001"}}
            << noFields << false;
        QTest::newRow("8 setting values") << Make([](auto& b) { return b.createSettingIndexTask(); }) << 8
                                          << "/api/home/index" << indexList(20000, 88) << noFields << false;
        // params[0]=2_0_20007 comes from the builder, and the caller's params[1] is kept beside
        // it.
        QTest::newRow("8 card kind")
            << Make([](auto& b) { return b.createCardKindTask({{"params[1]", "2_0_20002"}}); }) << 8
            << "/api/home/index" << all({{"params[0]", "2_0_20007"}, {"params[1]", "2_0_20002"}}) << noFields
            << false;
        QTest::newRow("9 data log file") << Make([=](auto& b) { return b.createDataDownloadTask(from, to); }) << 9
                                         << "/api/data/index"
                                         << join(Fields{{"action", "download"}, {"devType", "2"}}, timePair)
                                         << noFields << true;
        // The module number goes out one lower: 3 gives modId 2 and 0 gives -1.
        QTest::newRow("10 module 3") << Make([](auto& b) { return b.createUpsModuleTask(3); }) << 10
                                     << "/api/device/ups" << Fields{{"action", "mod"}, {"devId", "0"}, {"modId", "2"}}
                                     << noFields << true;
        QTest::newRow("10 module 0") << Make([](auto& b) { return b.createUpsModuleTask(0); }) << 10
                                     << "/api/device/ups" << Fields{{"action", "mod"}, {"devId", "0"}, {"modId", "-1"}}
                                     << noFields << true;
        QTest::newRow("11 about") << Make([](auto& b) { return b.createAboutTask(); }) << 11 << "/api/about/index"
                                  << all() << noFields << false;
        // The login sends the fixed user and kLoginDigest as the password, and carries the token
        // when the profile has one.
        QTest::newRow("13 login") << Make([](auto& b) { return b.createLoginTask(); }) << 13 << "/api/login/index"
                                  << all({{"user", "apiLogin"}, {"password", kLoginDigest}}) << noFields << true;
        QTest::newRow("14 single-phase home")
            << Make([](auto& b) { return b.createHomeSinglePhaseTask(); }) << 14 << "/api/home/index"
            << all({{"params[0]", "2_0_1002"}, {"params[1]", "2_0_10000"}, {"params[2]", "2_0_10012"},
                    {"params[3]", "2_0_10015"}})
            << noFields << false;
        QTest::newRow("15 three-phase home")
            << Make([](auto& b) { return b.createHomeThreePhaseTask(); }) << 15 << "/api/home/index"
            << all({{"params[0]", "2_0_10000"}, {"params[1]", "2_0_10016"}, {"params[2]", "2_0_10037"},
                    {"params[3]", "2_0_10049"}, {"params[4]", "2_0_10051"}, {"params[5]", "2_0_10055"},
                    {"params[6]", "2_0_10056"}})
            << noFields << false;
        QTest::newRow("16 current alarms, poll") << Make([](auto& b) { return b.createCurAlarmPollTask(); }) << 16
                                                 << "/api/alarm/curalarm" << all() << noFields << true;
        QTest::newRow("17 alarm history file")
            << Make([=](auto& b) { return b.createHisAlarmDownloadTask(from, to, levels); }) << 17
            << "/api/alarm/hisAlarm"
            << join(join(Fields{{"action", "download"}, {"devType", "2"}}, timePair), levelFields) << noFields
            << true;
        QTest::newRow("18 alarm history, first page")
            << Make([=](auto& b) { return b.createHisAlarmTask(from, to, levels); }) << 18 << "/api/alarm/hisAlarm"
            << join(join(all({{"curPage", "1"}, {"pageSize", "20"}, {"devType", "2"}, {"info", ""}}), timePair),
                    levelFields)
            << noFields << false;
        // An empty level list adds no level fields, and a missing from time drops both times.
        QTest::newRow("18 alarm history without from, no levels")
            << Make([=](auto& b) { return b.createHisAlarmTask(QString(), to, {}); }) << 18 << "/api/alarm/hisAlarm"
            << all({{"curPage", "1"}, {"pageSize", "20"}, {"devType", "2"}, {"info", ""}}) << noFields << false;
        // Page 3 of the history carries neither devType nor times, only the page fields and, when
        // the profile is known, its info.
        QTest::newRow("18 alarm history, page 3")
            << Make([](auto& b) { return b.createHisAlarmPageTask(3); }) << 18 << "/api/alarm/hisAlarm"
            << Fields{{"action", "page"}, {"curPage", "3"}, {"pageSize", "20"}} << Fields{{"info", kPageInfo}} << true;
    }
    void builders()
    {
        QFETCH(Make, make);
        QFETCH(int, kind);
        QFETCH(QString, path);
        QFETCH(Fields, fields);
        QFETCH(Fields, profileFields);
        QFETCH(bool, token);

        // Each row runs twice: for kDevice with its stored profile, and for a name without one.
        // The expected fields differ only by profileFields, and the token is expected only for the
        // known device.
        for (const bool known : {true, false}) {
            const auto builder = builderFor(known ? kDevice : QStringLiteral("QLC1_gone"));
            const IModbusTaskMgr::Task task = make(*builder);
            QVERIFY(task);
            Fields expected = fields;
            if (known) {
                for (auto it = profileFields.cbegin(); it != profileFields.cend(); ++it)
                    expected.insert(it.key(), it.value());
            }
            QCOMPARE(task->params, expected);
            QCOMPARE(int(task->funcCode), kind);
            QCOMPARE(task->url, "http://127.0.0.1" + path);
            QCOMPARE(task->deviceName, builder->deviceName());
            QCOMPARE(task->token, known && token ? kToken : QString());
            // nothing else of the record is used by a card request
            ModbTaskStruct rest = *task;
            rest.funcCode = 0;
            rest.params.clear();
            rest.url.clear();
            rest.token.clear();
            rest.deviceName.clear();
            const ModbTaskStruct defaults;
            QCOMPARE(rest.protocolId, defaults.protocolId);
            QCOMPARE(rest.slaveAddr, defaults.slaveAddr);
            QCOMPARE(rest.startReg + rest.regCount + rest.byteCount, 0);
            QVERIFY(rest.data.isEmpty() && rest.tag.isEmpty() && !rest.serialPort);
        }
    }

    // The settings edit: the enciphered document of ids, card id and
    // values, every "+" of the cipher sent as "%2B".
    void settingsEdit_data()
    {
        // "document" is the JSON text before it is enciphered. It holds the ids and values as
        // parallel arrays in ascending id order. The "sn" entry, holding the profile's card id,
        // appears only when the device has a profile.
        QTest::addColumn<QString>("device");
        QTest::addColumn<Fields>("idToValue");
        QTest::addColumn<QString>("document");
        QTest::newRow("one register, card id known")
            << kDevice << Fields{{"20031", "230"}}
            << QStringLiteral("{\n    \"id\": [\n        \"20031\"\n    ],\n    \"sn\": \"QX2401A00123\",\n"
                              "    \"val\": [\n        \"230\"\n    ]\n}\n");
        QTest::newRow("device not in the map") << QStringLiteral("QLC1_gone") << Fields{{"20031", "230"}}
                                               << QStringLiteral("{\n    \"id\": [\n        \"20031\"\n    ],\n"
                                                                 "    \"val\": [\n        \"230\"\n    ]\n}\n");
        QTest::newRow("empty map") << kDevice << Fields()
                                   << QStringLiteral("{\n    \"id\": [\n    ],\n    \"sn\": \"QX2401A00123\",\n"
                                                     "    \"val\": [\n    ]\n}\n");
        QTest::newRow("ids in ascending order")
            << QStringLiteral("QLC1_gone") << Fields{{"20061", "12"}, {"20005", "1"}}
            << QStringLiteral("{\n    \"id\": [\n        \"20005\",\n        \"20061\"\n    ],\n"
                              "    \"val\": [\n        \"1\",\n        \"12\"\n    ]\n}\n");
    }
    void settingsEdit()
    {
        QFETCH(QString, device);
        QFETCH(Fields, idToValue);
        QFETCH(QString, document);
        const IModbusTaskMgr::Task task = builderFor(device)->createUpsEditTask(idToValue);
        QVERIFY(task);
        QCOMPARE(task->params.value("action"), QStringLiteral("edit"));
        QCOMPARE(task->params.value("devId"), QStringLiteral("0"));
        QCOMPARE(task->params.value("encryMark"), QStringLiteral("1"));
        // Exactly four fields are sent: action, devId, encryMark and params.
        QCOMPARE(task->params.size(), 4);
        QCOMPARE(task->token, device == kDevice ? kToken : QString());
        const QString value = task->params.value("params");
        // The enciphered value must carry no literal '+', because each '+' is sent as "%2B".
        QVERIFY(!value.contains('+'));
        QString cipher = value;
        // Reverses that encoding so that the value can be compared with ParamCipher::encode's
        // output for the expected document, the fixed key given here and a third argument of 0.
        cipher.replace(QStringLiteral("%2B"), QStringLiteral("+"));
        QCOMPARE(cipher, ParamCipher::encode(document, QStringLiteral("Qolm5817"), 0));
        // Checks the data row itself: its expected document must parse as a JSON object.
        QCOMPARE(QJsonDocument::fromJson(document.toUtf8()).isObject(), true);
    }

    // A request goes only to an IP address literal or a plain host name.
    void hosts_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("url"); // empty: refused
        // Bare IPv6 literals are accepted and get square brackets in the URL, while an already
        // bracketed host or one with a zone is refused.
        QTest::newRow("IPv4") << "192.168.1.20" << "http://192.168.1.20/api/about/index";
        QTest::newRow("IPv6") << "::1" << "http://[::1]/api/about/index";
        QTest::newRow("IPv6 link-local") << "fe80::21a:2bff:fe3c:4d5e" << "http://[fe80::21a:2bff:fe3c:4d5e]/api/about/index";
        QTest::newRow("host name") << "ups-card3" << "http://ups-card3/api/about/index";
        QTest::newRow("dotted host name") << "card.local" << "http://card.local/api/about/index";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("with port") << "127.0.0.1:8080" << "";
        QTest::newRow("with path") << "127.0.0.1/api/other" << "";
        QTest::newRow("with user") << "admin@127.0.0.1" << "";
        QTest::newRow("with scheme") << "http://127.0.0.1" << "";
        QTest::newRow("with query") << "127.0.0.1?x=1" << "";
        QTest::newRow("with fragment") << "evil.example#" << "";
        QTest::newRow("bracketed IPv6") << "[::1]" << "";
        QTest::newRow("IPv6 zone") << "fe80::1%eth0" << "";
        QTest::newRow("blank around") << " 127.0.0.1" << "";
        QTest::newRow("blank inside") << "ups card" << "";
        QTest::newRow("label with leading hyphen") << "-card" << "";
        QTest::newRow("empty label") << "card..local" << "";
        QTest::newRow("underscore") << "ups_card" << "";
        QTest::newRow("not ASCII") << QStringLiteral("卡") << "";
        // 254 characters is too long, so the host is refused.
        QTest::newRow("too long") << QString(254, 'a') << "";
        QTest::newRow("CR LF") << "127.0.0.1\r\nHost: evil" << "";
    }
    void hosts()
    {
        QFETCH(QString, host);
        QFETCH(QString, url);
        const auto builder = builderFor(kDevice, host);
        // For a refused host the builder returns a null task and logs a warning.
        // QTest::ignoreMessage makes that warning expected: the test fails if it is not emitted.
        if (url.isEmpty()) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^--->IModbusTaskMgr: request for QLC1_card not sent"));
            QVERIFY(!builder->createAboutTask());
            QVERIFY(!CardRequest::isAcceptedHost(host));
        } else {
            const auto task = builder->createAboutTask();
            QVERIFY(task);
            QCOMPARE(task->url, url);
            // An accepted URL also passes CardRequest::checkedUrl, which returns it unchanged in
            // fully encoded form.
            QCOMPARE(CardRequest::checkedUrl(task->url).toString(QUrl::FullyEncoded), url);
        }
    }

    // What a sender posts to: only a card URL as the builders make it.
    void checkedUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("accepted");
        // Only plain http is accepted, with no port or port 80, no user info, query or fragment,
        // and exactly the builders' path.
        QTest::newRow("card URL") << "http://10.0.0.7/api/login/index" << true;
        QTest::newRow("explicit port 80") << "http://10.0.0.7:80/api/login/index" << true;
        QTest::newRow("other port") << "http://10.0.0.7:8080/api/login/index" << false;
        QTest::newRow("user info") << "http://apiLogin@10.0.0.7/api/login/index" << false;
        QTest::newRow("host hidden behind user") << "http://10.0.0.7@evil.example/api/login/index" << false;
        QTest::newRow("https") << "https://10.0.0.7/api/login/index" << false;
        QTest::newRow("other path") << "http://10.0.0.7/api/login/other" << false;
        // Dot segments are refused even though they would resolve to the accepted path.
        QTest::newRow("dot segments") << "http://10.0.0.7/api/x/../login/index" << false;
        QTest::newRow("query") << "http://10.0.0.7/api/login/index?user=x" << false;
        QTest::newRow("fragment") << "http://10.0.0.7/api/login/index#x" << false;
        QTest::newRow("no host") << "http:///api/login/index" << false;
        QTest::newRow("not a URL") << "api/login/index" << false;
        QTest::newRow("empty") << "" << false;
    }
    void checkedUrl()
    {
        QFETCH(QString, url);
        QFETCH(bool, accepted);
        QCOMPARE(CardRequest::checkedUrl(url).isValid(), accepted);
    }

    // The card port of the defaults file goes into every card URL, and a
    // request without the login or cipher values of that file is refused.
    void defaultsFile()
    {
        // Works on a writable copy of the program's defaults file in a temporary directory, and
        // ProgramDefaults is pointed at that copy below.
        QTemporaryDir dir;
        const QString copy = dir.path() + "/defaults.ini";
        QVERIFY(QFile::copy(QStringLiteral(UPS_BIN_DIR) + "/Config/defaults.ini", copy));
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
        // An invalid QVariant removes the key. Each write uses its own QSettings, which writes the
        // file when it is destroyed, so the change is stored before the builder reads it.
        auto write = [&](const QString& key, const QVariant& value) {
            QSettings settings(copy, QSettings::IniFormat);
            if (value.isValid())
                settings.setValue(key, value);
            else
                settings.remove(key);
        };
        ProgramDefaults::setPath(copy);
        const auto builder = builderFor(kDevice, "::1");

        // A numeric port goes into every URL. checkedUrl then accepts that port and refuses the
        // same URL without it.
        write("Card/HttpPort", 8081);
        QCOMPARE(builder->createLoginTask()->url, QStringLiteral("http://[::1]:8081/api/login/index"));
        QVERIFY(CardRequest::checkedUrl(builder->createLoginTask()->url).isValid());
        QVERIFY(!CardRequest::checkedUrl(QStringLiteral("http://[::1]/api/login/index")).isValid());
        // A non-numeric port value gives a URL without a port.
        write("Card/HttpPort", "http");
        QCOMPARE(builder->createLoginTask()->url, QStringLiteral("http://[::1]/api/login/index"));

        // Without LoginText the login task is null and two warnings are expected. Without ParamKey
        // the edit task is null. The about task needs neither value and is still built.
        write("Card/LoginText", QVariant());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no value for Card/LoginText"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not sent: no card login"));
        QVERIFY(!builder->createLoginTask());
        write("Card/ParamKey", QVariant());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no value for Card/ParamKey"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not sent: no key for the settings edit"));
        QVERIFY(!builder->createUpsEditTask({{"20031", "230"}}));
        QVERIFY(builder->createAboutTask());
    }

    void formBody_data()
    {
        QTest::addColumn<Fields>("fields");
        QTest::addColumn<QByteArray>("body");
        // Fields come out in QMap key order, which compares text. So "params[10]" comes before
        // "params[2]" because '1' sorts before '2'.
        QTest::newRow("names in text order")
            << Fields{{"params[2]", "2_0_10002"}, {"params[10]", "2_0_10010"}, {"action", "all"}}
            << QByteArray("action=all&params[10]=2_0_10010&params[2]=2_0_10002");
        // A literal '+' becomes %2B, while an already encoded "%2B" in the value is left as it is.
        QTest::newRow("plus and an encoded plus")
            << Fields{{"params", "ab%2Bc/d+e"}} << QByteArray("params=ab%2Bc/d%2Be");
        // Non-ASCII names are sent as percent-escaped UTF-8 bytes, while the square brackets stay
        // literal.
        QTest::newRow("group names in UTF-8") << Fields{{QStringLiteral("groupList[旁路状态]"), "0"}}
                                              << QByteArray("groupList[%E6%97%81%E8%B7%AF%E7%8A%B6%E6%80%81]=0");
        // Within a value, '&', '=', space, '%' and '#' are all percent-encoded. Here "50%" gives
        // 50%25, unlike the "%2B" of the row above.
        QTest::newRow("delimiters and percent in a value")
            << Fields{{"info", "a&b=c 50% #1"}} << QByteArray("info=a%26b%3Dc%2050%25%20%231");
        // Both an empty and a null value keep the name, followed by a bare '='.
        QTest::newRow("empty value") << Fields{{"info", ""}, {"action", "all"}} << QByteArray("action=all&info=");
        QTest::newRow("null value") << Fields{{"info", QString()}, {"action", "all"}} << QByteArray("action=all&info=");
        // No fields give an empty body with no separator.
        QTest::newRow("no fields") << Fields() << QByteArray();
    }
    void formBody()
    {
        QFETCH(Fields, fields);
        QFETCH(QByteArray, body);
        QCOMPARE(CardRequest::formBody(fields), body);
    }

    // The bodies of the first-page requests as the card receives them: the
    // empty "info" is sent as "info=".
    void firstPageBodies_data()
    {
        QTest::addColumn<Make>("make");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("data log") << Make([](auto& b) { return b.createDataIndexTask(QString(), QString()); })
                                  << QByteArray("action=all&curPage=1&devType=2&info=&pageSize=20");
        QTest::newRow("alarm history") << Make([](auto& b) { return b.createHisAlarmTask(QString(), QString(), {}); })
                                       << QByteArray("action=all&curPage=1&devType=2&info=&pageSize=20");
    }
    void firstPageBodies()
    {
        QFETCH(Make, make);
        QFETCH(QByteArray, body);
        const IModbusTaskMgr::Task task = make(*builderFor(kDevice));
        QVERIFY(task);
        QCOMPARE(CardRequest::formBody(task->params), body);
    }

    void envelope_data()
    {
        // Each row gives the language, the token, the TokenHeader mode, the header names in the
        // order expected, and their values.
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("always");
        QTest::addColumn<QList<QByteArray>>("names");
        QTest::addColumn<QStringList>("values");
        const QList<QByteArray> all = {"Accept", "Content-Type", "Accept-Language", "Cookie", "Token"};
        const QString accept = "application/json, text/plain, */*";
        const QString form = "application/x-www-form-urlencoded";
        QTest::newRow("language 0, no token")
            << 0 << QString() << false << all.mid(0, 4)
            << QStringList{accept, form, "zh-CN;q=0.9,zh;q=0.8", "curlangF=cn; PHPSESSID=; curlangC=cn; fileDownload=true"};
        // With a token, the cookie's session value is the token and the cookie ends with ';'. A
        // Token header follows as well.
        QTest::newRow("language 1, token")
            << 1 << kToken << false << all
            << QStringList{accept, form, "zh-HK,zh-CN;q=0.9,zh;q=0.8",
                           "curlangF=en; PHPSESSID=" + kToken + "; curlangC=cn; fileDownload=true;", kToken};
        // Language 2 drops Accept-Language and Cookie. Always still sends a Token header, which is
        // empty here.
        QTest::newRow("language 2: no language headers, token always")
            << 2 << QString() << true << QList<QByteArray>{"Accept", "Content-Type", "Token"}
            << QStringList{accept, form, ""};
        // A token containing CR LF is dropped completely: the session stays empty and no Token
        // header is sent.
        QTest::newRow("token that would break the header is not sent")
            << 0 << "abc\r\nX-Evil: 1" << false << all.mid(0, 4)
            << QStringList{accept, form, "zh-CN;q=0.9,zh;q=0.8", "curlangF=cn; PHPSESSID=; curlangC=cn; fileDownload=true"};
        // A token containing ';' is dropped as well, but Always still sends an empty Token header.
        QTest::newRow("token with a separator is not sent") << 0 << "a;b" << true << all
                                                           << QStringList{accept, form, "zh-CN;q=0.9,zh;q=0.8",
                                                                          "curlangF=cn; PHPSESSID=; curlangC=cn; fileDownload=true",
                                                                          ""};
    }
    void envelope()
    {
        QFETCH(int, language);
        QFETCH(QString, token);
        QFETCH(bool, always);
        QFETCH(QList<QByteArray>, names);
        QFETCH(QStringList, values);
        QNetworkRequest request;
        const QUrl url("http://127.0.0.1/api/login/index");
        CardRequest::setHeaders(request, url, token, language,
                                always ? CardRequest::TokenHeader::Always : CardRequest::TokenHeader::WhenPresent);
        QCOMPARE(request.url(), url);
        // Compares rawHeaderList to the expected names in order, so the order in which setHeaders
        // adds headers is tested.
        QCOMPARE(request.rawHeaderList(), names);
        QStringList got;
        for (const QByteArray& name : names)
            got << QString::fromUtf8(request.rawHeader(name));
        QCOMPARE(got, values);
        // Requests are set not to follow redirects.
        QCOMPARE(request.attribute(QNetworkRequest::RedirectPolicyAttribute).toInt(),
                 int(QNetworkRequest::ManualRedirectPolicy));
    }

    void answerText()
    {
        // The text is cut at the first NUL byte. The 12 bytes are the 7 of {"a":1}, one NUL and
        // the 4 of "tail".
        QCOMPARE(CardRequest::answerText(QByteArray("{\"a\":1}\0tail", 12)), QStringLiteral("{\"a\":1}"));
        // The bytes are decoded as UTF-8.
        QCOMPARE(CardRequest::answerText(QByteArray("温度")), QStringLiteral("温度"));
        QCOMPARE(CardRequest::answerText(QByteArray()), QString());
    }

    // Diagnostics print neither the token, the cookie's session nor the
    // login digest.
    void diagnosticsHideSecrets()
    {
        LogCapture log;
        QNetworkRequest request;
        CardRequest::setHeaders(request, QUrl("http://127.0.0.1/api/login/index"), kToken, 0,
                                CardRequest::TokenHeader::WhenPresent);
        SNMPConn link;
        // The logged headers show "<hidden>" in place of the session value and the token.
        link.logRequest(request);
        SNMPConn::printFormattedJson(QStringLiteral("{\"data\":{\"token\":\"%1\",\"user\":\"apiLogin\"},"
                                                    "\"list\":[{\"password\":\"%2\"}]}")
                                         .arg(kToken, kLoginDigest));
        // Text that is not JSON is logged as a parse error.
        SNMPConn::printFormattedJson(QStringLiteral("not json"));
        const QString all = LogCapture::messages().join('\n');
        QVERIFY(all.contains("Http header: Cookie: curlangF=cn; PHPSESSID=<hidden>; curlangC=cn; fileDownload=true"));
        QVERIFY(all.contains("Http header: Token: <hidden>"));
        QVERIFY(all.contains("--->JSON parse error:"));
        QVERIFY(!all.contains(kToken));
        // redactedJson hides the "token" value and also a capitalised "Password" key, while other
        // values such as "n" stay as they are.
        const QString json = CardRequest::redactedJson(QStringLiteral("{\"data\":{\"token\":\"%1\"},"
                                                                      "\"list\":[{\"Password\":\"%2\",\"n\":1}]}")
                                                           .arg(kToken, kLoginDigest));
        QVERIFY(json.contains("\"token\": \"<hidden>\""));
        QVERIFY(json.contains("\"Password\": \"<hidden>\""));
        QVERIFY(json.contains("\"n\": 1"));
        QVERIFY(!json.contains(kToken) && !json.contains(kLoginDigest));
    }
};

QTEST_GUILESS_MAIN(TestCardRequests)
#include "tst_cardrequests.moc"
