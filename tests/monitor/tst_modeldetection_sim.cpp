// Model detection end to end: devices created under the placeholder
// models, connected and left to tell their model, against the UPS
// simulator on a pseudo-terminal (serial edition, the model code set with
// its slave option "code") or the card simulator on loopback (card
// edition, UPS_TEST_EDITION=2, its options "--model", "--proto", "--code").
// The program's own start-up reads the built description files, which lie
// next to this test program.

#include "app/appcontext.h"
#include "app/messagebus.h"
#include "app/serialportaccessmanager.h"
#include "app/settingsfiles.h"
#include "host/comportmap.h"
#include "link/extendserialport.h"
#include "link/modbusasciiortuconn.h"
#include "link/periodandrealtimetaskmgr.h"
#include "model/devicelistrole.h"
#include "monitor/overviewwgt.h"
#include "monitor/surveilanceinfomgr.h"
#include "monitor/surveillancelistwgt.h"
#include "records/deviceremembering.h"

#include "cardsimsupport.h"
#include "configsupport.h"
#include "devicelistsupport.h"
#include "devicemgrsupport.h"
#include "upssimulator.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QString kAuto = QStringLiteral("Auto_02005");      // COM2, slave 5: code 12
const QString kNoModel = QStringLiteral("Auto_02006");   // COM2, slave 6: code 6
const QString kKvc11 = QStringLiteral("KVC11/KPC11(1-3kVA)_02005");

} // namespace

class TestModelDetectionSim : public DeviceMgrFixture
{
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<UpsSimulator> m_ups;
    CardSim m_cardA;
    CardSim m_cardB;
    LanguageTables m_languages;
    std::unique_ptr<PromptRecorder> m_prompts;
    std::unique_ptr<SurveilanceInfoMgr> m_mgr;

    SurveilanceInfoMgr* manager() const override { return m_mgr.get(); }
    static bool lineOpen() { return portOpen("COM2"); }

    void createSerial(const QString& key)
    {
        create(serialRecord(key, "COM2"));
    }
    void createCard(const QString& host) { create(cardRecord("SNMP(Auto)_" + host, host)); }
    // The requests a slave received from the log's line `from` on.
    QStringList requestsOf(int slave, int from) const
    {
        QStringList list;
        for (const auto& line : m_ups->requests(from)) {
            if (line.field("slave") == slave)
                list << QStringLiteral("%1/%2/%3").arg(line.field("fc")).arg(line.field("start")).arg(line.field("count"));
        }
        return list;
    }
    // The card's model ends as `model` in the row of its address.
    void verifyCardBecomes(const CardSim& card, const QString& host, const QString& model)
    {
        const QString key = model + "_" + host;
        QTRY_VERIFY_WITH_TIMEOUT(row(key), 15000);
        QCOMPARE(m_mgr->deviceList()->count(), 1);
        QCOMPARE(state(key), QString("CONN"));
        QVERIFY(polled(key));
        QVERIFY(scheduler(key) && scheduler(key)->isPolling());
        QVERIFY(!row("SNMP(Auto)_" + host));
        QVERIFY(!AppContext::instance().getDeviceMap().contains("SNMP(Auto)_" + host));
        // It stays that model while it is polled on: answers to the new
        // key's ticks come and change nothing.
        const int mark = card.requests().size();
        QVERIFY(card.waitForRequests(mark + 4, 10000));
        QTest::qWait(100); // the last answer is decoded
        QVERIFY(row(key));
        QCOMPARE(m_mgr->deviceList()->count(), 1);
        QVERIFY(m_prompts->prompts().isEmpty());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(startProgramFiles(m_dir.path()));
        QVERIFY(m_languages.load());

        if (serialEdition()) {
            QDir(m_dir.path()).mkpath("ups");
            m_ups = std::make_unique<UpsSimulator>(m_dir.filePath("ups"));
            QVERIFY(m_ups->start({"--frozen", "--slave", "addr=5,model=KVC11/KPC11(1-3kVA),code=12", "--slave",
                                  "addr=6,model=KV31(10-20kVA),code=6"}));
            QVERIFY(ComPortMap::mapPort(2, m_ups->linkPath()));
        } else {
            QDir(m_dir.path()).mkpath("cardA");
            QDir(m_dir.path()).mkpath("cardB");
            QVERIFY(m_cardA.start(m_dir.filePath("cardA"), {}, "127.0.0.1")); // the default model
            m_cardB.setPort(m_cardA.port());
            QVERIFY(m_cardB.start(m_dir.filePath("cardB"), {"--model", "QLC3"}, "127.0.0.2"));
            QVERIFY(m_cardA.useAsProgramDefaults());
        }
        QVERIFY(AppContext::instance().init());
    }
    void init()
    {
        m_prompts = std::make_unique<PromptRecorder>();
        m_mgr = std::make_unique<SurveilanceInfoMgr>();
    }
    void cleanup()
    {
        deleteAllRows();
        m_mgr.reset();
        m_prompts.reset();
        if (serialEdition())
            QTRY_VERIFY(!lineOpen());
        QTest::qWait(300); // released schedulers go, answers under way land
    }

    // A slave reporting code 12 ends as a KVC11 polled with that model's
    // reads, and is remembered under its new key.
    void serialAutoDevice()
    {
        if (!serialEdition())
            QSKIP("serial edition");
        createSerial(kAuto);
        QListWidgetItem* item = row(kAuto);
        connectRow(kAuto);
        QTRY_VERIFY_WITH_TIMEOUT(row(kKvc11), 10000);
        QCOMPARE(row(kKvc11), item);
        QCOMPARE(item->data(DeviceListRole::DisplayName).toString(), QString("KVC11/KPC11(1-3kVA)"));
        QCOMPARE(state(kKvc11), QString("CONN"));
        QVERIFY(polled(kKvc11));
        QVERIFY(scheduler(kKvc11)->isPolling());
        QVERIFY(!scheduler(kAuto));
        // The settings of the KVC11 (registers 401-450) are read.
        const int mark = m_ups->log().size();
        QTRY_VERIFY_WITH_TIMEOUT(requestsOf(5, mark).contains("101/401/50"), 10000);
        m_mgr->rememberer()->stop();
        QCOMPARE(IniFileSettings(m_dir.filePath("restartSetting.ini"))->value("KVC11.KPC11(1-3kVA)_02005/DEVNAME")
                     .toString(),
                 kKvc11);
        QVERIFY(m_prompts->prompts().isEmpty());
    }

    // A slave reporting code 6: the operator is asked for the model.
    void serialCodeWithoutModel()
    {
        if (!serialEdition())
            QSKIP("serial edition");
        createSerial(kNoModel);
        connectRow(kNoModel);
        QTRY_COMPARE_WITH_TIMEOUT(state(kNoModel), QString("UNCONN"), 10000);
        QCOMPARE(m_prompts->texts(), QStringList{kNoModel + " " + m_languages.languages[0].value("请选择机型")});
        QVERIFY(!scheduler(kNoModel));
        QTRY_VERIFY(!lineOpen());
        const int mark = m_ups->log().size();
        QTest::qWait(1500);
        QCOMPARE(requestsOf(6, mark), QStringList());
        QCOMPARE(m_prompts->prompts().size(), 1);
    }

    // The card simulator's default model (kind 0, code 1).
    void cardOfTheDefaultModel()
    {
        if (serialEdition())
            QSKIP("card edition");
        createCard("127.0.0.1");
        connectRow("SNMP(Auto)_127.0.0.1");
        verifyCardBecomes(m_cardA, "127.0.0.1", "SNMP(ZNX)");
    }

    // A card of kind 3 takes its model from its kind.
    void cardOfKindThree()
    {
        if (serialEdition())
            QSKIP("card edition");
        createCard("127.0.0.2");
        connectRow("SNMP(Auto)_127.0.0.2");
        verifyCardBecomes(m_cardB, "127.0.0.2", "SNMP(QLC3)");
    }

    // A card of kind 1 reporting a code outside its family.
    void cardCodeOutsideItsFamily()
    {
        if (serialEdition())
            QSKIP("card edition");
        QVERIFY(m_cardA.command("proto 1").startsWith("ok"));
        QVERIFY(m_cardA.command("code 2").startsWith("ok"));
        createCard("127.0.0.1");
        connectRow("SNMP(Auto)_127.0.0.1");
        verifyCardBecomes(m_cardA, "127.0.0.1", "SNMP(VYKV31D)");
        QVERIFY(m_cardA.command("proto 0").startsWith("ok"));
        QVERIFY(m_cardA.command("code 1").startsWith("ok"));
    }
};

QTEST_MAIN(TestModelDetectionSim)
#include "tst_modeldetection_sim.moc"
