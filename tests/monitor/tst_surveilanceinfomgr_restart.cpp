// Reconnecting remembered devices at start: "restartSetting.ini" is laid
// into a temporary folder before the overview workspace (and with it the
// device list) is built, once per edition (UPS_TEST_EDITION=2 is the card
// edition). Marked devices of the edition are listed, connected and
// selected in turn (the last one polled), their description sections
// loaded and the pages refreshed; unmarked groups are removed; marked
// groups of the other edition, and marked groups that fail their checks,
// are kept. Serial ports are pseudo-terminals nobody answers on, cards are
// reached on a loopback port nobody listens on; the built description
// files lie next to this program.

#include "app/appcontext.h"
#include "app/devicepolling.h"
#include "app/lockmap.h"
#include "app/settingsfiles.h"
#include "host/comportmap.h"
#include "link/modbusasciiortuconn.h"
#include "link/periodandrealtimetaskmgr.h"
#include "model/devicelistrole.h"
#include "monitor/devicestatusinfowgt.h"
#include "monitor/moduintdata.h"
#include "monitor/overviewwgt.h"
#include "monitor/surveilanceinfomgr.h"
#include "monitor/surveillancelistwgt.h"
#include "monitor/visualdatainfowgt.h"

#include "configsupport.h"
#include "devicelistsupport.h"
#include "devicemgrsupport.h"
#include "ptysupport.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

using Keys = QMap<QString, QString>;

Keys serialGroup(const QString& name, const QString& port, const QString& address, const QString& mark)
{
    Keys keys = {{"DEVNAME", name}, {"BAUDRATED", "9600"}, {"PROTOCALTYPE", "RTU"},
                 {"SERIALNUM", port}, {"ADDRESS", address}, {"PORT", "0"}};
    if (!mark.isEmpty())
        keys.insert("RESCONNEN", mark);
    return keys;
}

Keys cardGroup(const QString& name, const QString& ip, const QString& mark)
{
    Keys keys = {{"DEVNAME", name}, {"PROTOCALTYPE", "HTTP"}, {"IPHOST", ip}, {"PORT", "80"},
                 {"DEVNICKNAME", "柜" + name.right(1)}};
    if (!mark.isEmpty())
        keys.insert("RESCONNEN", mark);
    return keys;
}

} // namespace

class TestSurveilanceInfoMgrRestart : public DeviceMgrFixture
{
    Q_OBJECT
    QTemporaryDir m_dir;
    PseudoTerminal m_com2;
    PseudoTerminal m_com3;
    std::unique_ptr<PromptRecorder> m_prompts;
    std::unique_ptr<OverViewWgt> m_overview;

    SurveilanceInfoMgr* manager() const override { return m_overview->surveilanceInfoMgr(); }
    QStringList listedKeys() const
    {
        QStringList keys;
        emit AppContext::instance().messageBus()->sigGetDevNameInfo(keys);
        return keys;
    }
    QString iniPath() const { return m_dir.filePath("restartSetting.ini"); }
    void writeGroup(const QString& group, const Keys& keys) { writeIniGroup(iniPath(), group, keys); }
    QStringList groups() const { return IniFileSettings(iniPath())->childGroups(); }
    static void verifySectionsLoaded(const QString& key)
    {
        EXmlParser::DeviceProfile profile;
        QVERIFY2(AppContext::instance().getDeviceProfile(key, profile), qPrintable(key));
        QCOMPARE(profile.baseInfo.Name, key);
        QVERIFY2(!profile.statusTable.alarms.isEmpty(), qPrintable(key));
        QVERIFY2(!profile.runInfo.byPass.groups.isEmpty(), qPrintable(key));
    }
    void verifyPagesShow(const QString& key) const
    {
        QCOMPARE(m_overview->liveDataPage()->deviceName(), key);
        QCOMPARE(m_overview->liveDataPage()->pageType(), 0);
        QCOMPARE(m_overview->statusPage()->deviceName(), key);
        QCOMPARE(m_overview->modulePage()->deviceName(), key);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(startProgramFiles(m_dir.path()));
        QVERIFY(ComPortMap::mapPort(2, m_com2.path()));
        QVERIFY(ComPortMap::mapPort(3, m_com3.path()));

        QVERIFY(useClosedCardPort(m_dir.path()));
        QVERIFY(AppContext::instance().init());
    }
    void init()
    {
        QFile::remove(iniPath());
        resetSettingsCaches();
        initRestartSettingIni(m_dir.path());
        m_prompts = std::make_unique<PromptRecorder>();
    }
    void cleanup()
    {
        if (m_overview)
            deleteAllRows();
        m_overview.reset();
        m_prompts.reset();
        QTest::qWait(50); // released schedulers go
    }

    // The card edition: P and Q (cards, marked) come back, Q polled; R (a
    // marked serial device) waits for the serial edition; S (not marked)
    // is forgotten; T (a card address that is no address) is skipped.
    void cardEditionStart()
    {
        if (serialEdition())
            QSKIP("card edition");
        const QString p = "SNMP(Auto)_127.0.0.6";
        const QString q = "SNMP(ZNX)_127.0.0.7";
        writeGroup(p, cardGroup(p, "127.0.0.6", "1"));
        writeGroup(q, cardGroup(q, "127.0.0.7", "1"));
        writeGroup("KV11(1-3kVA)_02001", serialGroup("KV11(1-3kVA)_02001", "COM2", "1", "1"));
        writeGroup("SNMP(ZNX)_127.0.0.8", cardGroup("SNMP(ZNX)_127.0.0.8", "127.0.0.8", ""));
        writeGroup("SNMP(ZNX)_999.1.1.1", cardGroup("SNMP(ZNX)_999.1.1.1", "999.1.1.1", "1"));
        QVERIFY(IniFileSettings(iniPath())->childGroups().contains("RES"));

        LogCapture log;
        m_overview = std::make_unique<OverViewWgt>();

        // In the order of the file's groups (by name): Q last, so polled.
        QCOMPARE(listedKeys(), (QStringList{p, q}));
        for (const QString& key : {p, q}) {
            QCOMPARE(state(key), QString("CONN"));
            QVERIFY(scheduler(key));
            QCOMPARE(getUpsLockState(key), QString("1"));
            verifySectionsLoaded(key);
        }
        QCOMPARE(row(q)->data(DeviceListRole::DisplayName).toString(), QString("柜7"));
        QVERIFY(polled(q));
        QVERIFY(scheduler(q)->isPolling());
        QVERIFY(!polled(p));
        QVERIFY(!scheduler(p)->isPolling());
        QCOMPARE(AppContext::instance().currentDeviceName(), q);
        QCOMPARE(manager()->selectedDeviceName(), q);
        QVERIFY(currentDevicePolling);
        verifyPagesShow(q);

        QCOMPARE(groups(), (QStringList{"KV11(1-3kVA)_02001", "RES", p, q, "SNMP(ZNX)_999.1.1.1"}));
        QVERIFY(log.containsPart("[SNMP(ZNX)_999.1.1.1] not reconnected"));
        QVERIFY(!log.containsPart("[KV11(1-3kVA)_02001]"));
        QVERIFY(!AppContext::instance().getDeviceMap().contains("SNMP(ZNX)_999.1.1.1"));
        QVERIFY(m_prompts->prompts().isEmpty());
    }

    // The serial edition: two marked devices on two lines, the second
    // polled; a card device and a device at address 0 are kept, not listed.
    void serialEditionStart()
    {
        if (!serialEdition())
            QSKIP("serial edition");
        const QString a = "KV11(1-3kVA)_02001";
        const QString b = "KVC11/KPC11(1-3kVA)_03002";
        writeGroup(a, serialGroup(a, "COM2", "1", "1"));
        writeGroup("KVC11.KPC11(1-3kVA)_03002", serialGroup(b, "COM3", "2", "1"));
        writeGroup("KV11(1-3kVA)_02000", serialGroup("KV11(1-3kVA)_02000", "COM2", "0", "1"));
        writeGroup("SNMP(ZNX)_127.0.0.6", cardGroup("SNMP(ZNX)_127.0.0.6", "127.0.0.6", "1"));
        writeGroup("KV11(1-3kVA)_02009", serialGroup("KV11(1-3kVA)_02009", "COM2", "9", "0"));

        LogCapture log;
        m_overview = std::make_unique<OverViewWgt>();

        QCOMPARE(listedKeys(), (QStringList{a, b}));
        for (const QString& key : {a, b}) {
            QCOMPARE(state(key), QString("CONN"));
            QVERIFY(scheduler(key));
            verifySectionsLoaded(key);
        }
        QVERIFY(!polled(a));
        QVERIFY(!scheduler(a)->isPolling());
        QVERIFY(polled(b));
        QVERIFY(scheduler(b)->isPolling());
        // The serial link favours it on its line.
        QCOMPARE(AppContext::instance().serialConn()->polledDevice(), b);
        QCOMPARE(row(b)->data(DeviceListRole::DisplayName).toString(), QString("KVC11/KPC11(1-3kVA)"));
        verifyPagesShow(b);

        QCOMPARE(groups(), (QStringList{"KV11(1-3kVA)_02000", a, "KVC11.KPC11(1-3kVA)_03002", "RES",
                                        "SNMP(ZNX)_127.0.0.6"}));
        QVERIFY(log.containsPart("[KV11(1-3kVA)_02000] not reconnected: slave address \"0\""));
        QVERIFY(m_prompts->prompts().isEmpty());
    }

    // Without remembered devices of the edition nothing is listed and the
    // pages show no device.
    void startWithoutRememberedDevices()
    {
        writeGroup("KV11(1-3kVA)_02001", serialGroup("KV11(1-3kVA)_02001", "COM2", "1", ""));
        m_overview = std::make_unique<OverViewWgt>();
        QCOMPARE(manager()->deviceList()->count(), 0);
        QCOMPARE(groups(), QStringList{"RES"});
        QCOMPARE(m_overview->liveDataPage()->deviceName(), QString());
        QCOMPARE(m_overview->statusPage()->deviceName(), QString());
        QVERIFY(m_prompts->prompts().isEmpty());
    }
};

QTEST_MAIN(TestSurveilanceInfoMgrRestart)
#include "tst_surveilanceinfomgr_restart.moc"
