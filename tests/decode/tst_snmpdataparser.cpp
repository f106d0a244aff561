// The card reply decoder: dispatch by request kind, the identity answers
// (login, about, device list) and the emptied state of a lost card device.

#include "decode/snmpdataparser.h"

#include "decodesupport.h"
#include "configsupport.h"

#include <QSignalSpy>
#include <QtTest>

using namespace EXmlParser;

namespace {

// These tests drive the shared SnmpDataParser through dispatchReply, which takes a device name, a
// request kind byte and a reply body, and then read back the device profile stored in AppContext.
// They also check what BusLog, LogCapture or a QSignalSpy recorded. init restores the card device
// before every test function and every data row, so each case starts from the "old" values that
// resetCard writes. Kinds 13, 11 and 1 are the decoded login, about and device list answers, and
// publishDeviceCleared is run for one stored card. kNobody is never stored, so its cases prove
// that nothing is created or announced for an unknown name.
const QString kCard = QStringLiteral("SNMP(Auto)_card1");
const QString kNobody = QStringLiteral("SNMP(Auto)_nobody");

// Returns a copy of the stored profile and drops getDeviceProfile's success flag. For an unknown
// name the caller gets whatever that call leaves in a default profile.
DeviceProfile stored(const QString& name)
{
    DeviceProfile p;
    AppContext::instance().getDeviceProfile(name, p);
    return p;
}

// A card device with earlier card values.
void resetCard()
{
    // Starts from the fixture profile and overwrites the four fields the decoders write, so a
    // check can tell a decoded value from the "old" marker. cardKind keeps the fixture's value,
    // which the list tests expect to be 99.
    DeviceProfile p = fixtureProfile(kCard);
    p.cardInfo.cardToken = QStringLiteral("old-token");
    p.cardInfo.cardId = QStringLiteral("old-id");
    p.runInfo.upsVersion = QStringLiteral("V0");
    p.baseInfo.snmpProtocol = QStringLiteral("old");
    AppContext::instance().setDeviceProfile(kCard, p);
}

} // namespace

class TestSnmpDataParser : public QObject
{
    Q_OBJECT
    SnmpDataParser* parser = nullptr;

    // The kind is narrowed to quint8, so 200 and 255 reach the parser unchanged while still
    // fitting in one byte.
    void dispatch(int kind, const QString& body, const QString& device = kCard)
    {
        parser->dispatchReply(device, static_cast<quint8>(kind), body);
    }

private slots:
    void initTestCase()
    {
        // The parser belongs to the AppContext singleton and the test never deletes it. A failed
        // QVERIFY here ends the whole run.
        parser = AppContext::instance().snmpDataParser();
        QVERIFY(parser);
    }
    // QtTest calls init before each data row as well, so a value decoded in one row never carries
    // into the next.
    void init() { resetCard(); }

    // The answers of kinds without a decoder change nothing, whatever they hold.
    void ignoredKinds_data()
    {
        QTest::addColumn<int>("kind");
        // Each kind here has no decoder; 200 and 255 test the top of the byte range.
        for (int kind : {0, 4, 6, 12, 19, 200, 255})
            QTest::newRow(qPrintable(QString::number(kind))) << kind;
    }
    void ignoredKinds()
    {
        QFETCH(int, kind);
        const DeviceProfile before = stored(kCard);
        BusLog log;
        // This is the signal the device list decoder emits. A zero count proves that a list body
        // sent under another kind never reaches that decoder.
        QSignalSpy kinds(AppContext::instance().messageBus(), &CMessageBus::sigSNMPUseProtoValParser);
        // The first body holds every member the login, about and list decoders read; the array and
        // the non-JSON text cover the other parse paths.
        for (const char* body : {R"({"data":{"token":"t","id":"X","version":"V9","devList":[{"proto":1}]}})", "[]",
                                 "no json"})
            dispatch(kind, QString::fromUtf8(body));
        // Whole-profile equality covers token, id, version and protocol at once.
        QVERIFY(stored(kCard) == before);
        QVERIFY(log.events().isEmpty());
        QCOMPARE(kinds.count(), 0);
    }

    void login_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("token");
        QTest::newRow("token") << R"({"code":0,"data":{"expire":1800,"token":"9c1e5d7a","user":"apiLogin"}})"
                               << "9c1e5d7a";
        // Unlike a body that is no object, every object row replaces the old token. It becomes
        // empty when there is no usable text token.
        QTest::newRow("empty object") << "{}" << "";
        QTest::newRow("no token") << R"({"code":1,"msg":"wrong password","data":{}})" << "";
        QTest::newRow("token not a text") << R"({"data":{"token":12345}})" << "";
        QTest::newRow("data not an object") << R"({"data":"token"})" << "";
        // A token with CR LF or a ";" is refused like a missing one and stored as empty text.
        QTest::newRow("token that would break our headers") << R"({"data":{"token":"a\r\nX-Evil: 1"}})" << "";
        QTest::newRow("token with a separator") << R"({"data":{"token":"abc; path=/"}})" << "";
    }
    void login()
    {
        QFETCH(QString, body);
        QFETCH(QString, token);
        LogCapture log;
        dispatch(13, body);
        QCOMPARE(stored(kCard).cardInfo.cardToken, token);
        // Scans every captured log line so that the refused token texts from the last two rows are
        // never echoed.
        for (const QString& m : LogCapture::messages())
            QVERIFY2(!m.contains("X-Evil") && !m.contains("abc;"), qPrintable(m)); // a refused token is not printed
    }

    // A login answer that is no JSON object is logged and keeps the token.
    void loginNotAnObject_data()
    {
        QTest::addColumn<QString>("body");
        QTest::newRow("array") << "[]";
        QTest::newRow("no JSON") << "<b>Fatal error</b>";
        QTest::newRow("empty") << "";
    }
    void loginNotAnObject()
    {
        QFETCH(QString, body);
        // ignoreMessage both silences the warning and makes QtTest fail if it is not emitted, so
        // each row also proves the warning. The empty body takes the same path.
        QTest::ignoreMessage(QtWarningMsg, "--->JSON is not an object!");
        dispatch(13, body);
        QCOMPARE(stored(kCard).cardInfo.cardToken, QStringLiteral("old-token"));
    }

    void about_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("id");
        QTest::newRow("card answer") << R"({"code":0,"data":{"hardware":"V1.0","id":"QX2401A00123","mac":"00:1A",)"
                                        R"("name":"UPS Network Card","version":"V2.1.08"}})"
                                     << "V2.1.08"
                                     << "QX2401A00123";
        QTest::newRow("id only") << R"({"data":{"id":"X"}})" << "" << "X";
        QTest::newRow("no data") << R"({"code":0})" << "" << "";
        QTest::newRow("values not texts") << R"({"data":{"id":7,"version":[1]}})" << "" << "";
    }
    void about()
    {
        QFETCH(QString, body);
        QFETCH(QString, version);
        QFETCH(QString, id);
        // The run info is stored under its deviceName, so it is given kCard before the answer. The
        // check after the dispatch confirms that the decoder keeps that name.
        DeviceRunInfo run = stored(kCard).runInfo;
        run.deviceName = kCard;
        AppContext::instance().setDeviceRunInfo(run);
        BusLog log;
        dispatch(11, body);
        const DeviceProfile p = stored(kCard);
        QCOMPARE(p.runInfo.upsVersion, version);
        QCOMPARE(p.runInfo.deviceName, kCard);
        QCOMPARE(p.cardInfo.cardId, id);
        // The event is sent even when id or version is missing. In the "no data" row both stored
        // values go from "V0" and "old-id" to empty.
        QCOMPARE(log.events(), QStringList{"version|" + kCard});
    }

    void aboutOfAnUnknownDeviceOrNoObject()
    {
        const DeviceProfile before = stored(kCard);
        BusLog log;
        // The answer for an unknown device comes first and has no ignoreMessage. It neither
        // announces nor creates a profile, which is checked further down.
        dispatch(11, R"({"data":{"id":"X","version":"V9"}})", kNobody);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("about answer of .* is not a JSON object"));
        dispatch(11, R"([{"data":{"id":"X"}}])");
        QVERIFY(log.events().isEmpty());
        QVERIFY(stored(kCard) == before);
        DeviceProfile none;
        QVERIFY(!AppContext::instance().getDeviceProfile(kNobody, none));
    }

    // The first list element with "proto" gives the card kind.
    void deviceList_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("proto"); // -1: nothing stored or announced
        QTest::addColumn<QString>("name");
        QTest::newRow("card answer")
            << R"({"code":0,"data":{"devList":[{"devId":0,"devType":2,"name":"UPS","online":1,"proto":1}],"total":1}})"
            << 1 << "VYKV31D";
        // The plain number and the object without "proto" are skipped, and the search stops at the
        // first "proto", so the later 1 is never read.
        QTest::newRow("first element with proto")
            << R"({"data":{"devList":[5,{"name":"x"},{"proto":2},{"proto":1}]}})" << 2 << "QLC1";
        QTest::newRow("kind 0") << R"({"data":{"devList":[{"proto":0}]}})" << 0 << "VYZN33D";
        QTest::newRow("kind 3") << R"({"data":{"devList":[{"proto":3}]}})" << 3 << "QLC3";
        // An unknown kind is still stored and announced, but its protocol name is empty.
        QTest::newRow("unknown kind") << R"({"data":{"devList":[{"proto":7}]}})" << 7 << "";
        // A "proto" that is text reads as 0 instead of being skipped, so it gives kind 0 and that
        // kind's name. The next rows, with no "proto" at all, change nothing.
        QTest::newRow("proto not a number") << R"({"data":{"devList":[{"proto":"2"}]}})" << 0 << "VYZN33D";
        QTest::newRow("no proto") << R"({"data":{"devList":[{"name":"UPS"}]}})" << -1 << "";
        QTest::newRow("empty list") << R"({"data":{"devList":[]}})" << -1 << "";
        QTest::newRow("list not an array") << R"({"data":{"devList":{"proto":1}}})" << -1 << "";
        QTest::newRow("no devList") << R"({"data":{"total":1}})" << -1 << "";
        QTest::newRow("no data") << R"({"devList":[{"proto":1}]})" << -1 << "";
    }
    void deviceList()
    {
        QFETCH(QString, body);
        QFETCH(int, proto);
        QFETCH(QString, name);
        QSignalSpy kinds(AppContext::instance().messageBus(), &CMessageBus::sigSNMPUseProtoValParser);
        dispatch(1, body);
        const DeviceProfile p = stored(kCard);
        // A negative expected kind marks rows where nothing may change: no signal, the fixture's
        // 99 and the "old" protocol.
        if (proto < 0) {
            QCOMPARE(kinds.count(), 0);
            QCOMPARE(p.cardInfo.cardKind, 99);
            QCOMPARE(p.baseInfo.snmpProtocol, QStringLiteral("old"));
            return;
        }
        QCOMPARE(kinds.count(), 1);
        // The signal carries the device name first and then the kind.
        QCOMPARE(kinds.first(), (QVariantList{kCard, proto}));
        QCOMPARE(p.cardInfo.cardKind, proto);
        QCOMPARE(p.baseInfo.snmpProtocol, name);
    }

    void deviceListNotAnObject()
    {
        QSignalSpy kinds(AppContext::instance().messageBus(), &CMessageBus::sigSNMPUseProtoValParser);
        // Each ignoreMessage covers one emission, so it is set again before each of the two
        // bodies.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("device list answer of .* is not a JSON object"));
        dispatch(1, R"([{"data":{"devList":[{"proto":1}]}}])");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("device list answer of .* is not a JSON object"));
        dispatch(1, "<html>500</html>");
        QCOMPARE(kinds.count(), 0);
        QCOMPARE(stored(kCard).cardInfo.cardKind, 99);
    }

    // The emptied state of a lost card: values, version, module list and
    // states, announced in this order.
    void deviceCleared()
    {
        // The token and the card kind are set through the decoders first, to show that clearing
        // keeps what the card reported.
        dispatch(13, R"({"data":{"token":"kept"}})");
        dispatch(1, R"({"data":{"devList":[{"proto":2}]}})");
        // The log is created only now, so it records just the events of the clearing.
        BusLog log;
        parser->publishDeviceCleared(kCard);
        const DeviceProfile p = stored(kCard);
        QCOMPARE(p.runInfo.upsVersion, QStringLiteral("00.000.000"));
        int items = 0;
        for (const VisualDataSection* s : {&p.runInfo.byPass, &p.runInfo.battery, &p.runInfo.mainRoad, &p.runInfo.output}) {
            for (const VisualDataGroup& g : s->groups) {
                for (const RegisterValueInfo& item : g.items) {
                    QCOMPARE(item.value, QString());
                    ++items;
                }
            }
        }
        // Guards against a fixture whose sections have no items, which would let the loop above
        // pass with nothing checked.
        QVERIFY(items > 0);
        // The module list is refilled with 74 empty texts instead of being emptied.
        QCOMPARE(p.statusTable.moduleRegs2000.size(), 74);
        for (const QString& text : p.statusTable.moduleRegs2000)
            QVERIFY(text.isEmpty());
        // Every status entry is set to 100.
        for (const StatusInfo& s : p.statusTable.status)
            QCOMPARE(s.value, 100);
        QVERIFY(p.statusTable.presentUnits.isEmpty());
        // what the card told before stays
        QCOMPARE(p.cardInfo.cardKind, 2);
        QCOMPARE(p.cardInfo.cardToken, QStringLiteral("kept"));
        // The order is part of the rule: values, version, module list, one alarm event tagged
        // "Clear", then the main and unit states.
        QCOMPARE(log.events(), (QStringList{"visual|" + kCard + "|0", "version|" + kCard, "module|" + kCard,
                                            "alarm|" + kCard + "|Clear|", "status|" + kCard + "|MainStatus",
                                            "status|" + kCard + "|UnitStatus"}));
    }

    void deviceClearedOfAnUnknownDevice()
    {
        BusLog log;
        // A name with no stored profile sends no event at all.
        parser->publishDeviceCleared(kNobody);
        QVERIFY(log.events().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSnmpDataParser)
#include "tst_snmpdataparser.moc"
