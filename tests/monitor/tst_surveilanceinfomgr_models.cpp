// The device list manager's model detection, with the reports a decoder
// would announce emitted here: a serial "Auto" device re-created under the
// model of its code (its row, profile, scheduler, lock, alarms, queued
// requests and remembered group), a code without model, reports that change
// nothing, a background device, a model without template; card devices by
// their model code and kind (serial edition, then UPS_TEST_EDITION=2). The
// built description files lie next to this program; serial ports are
// pseudo-terminals nobody answers on, cards are reached on a loopback port
// nobody listens on.

#include "app/appcontext.h"
#include "app/devicepolling.h"
#include "app/lockmap.h"
#include "app/messagebus.h"
#include "app/serialportaccessmanager.h"
#include "app/settingsfiles.h"
#include "decode/modbusdataparser.h"
#include "host/comportmap.h"
#include "link/extendserialport.h"
#include "link/modbusasciiortuconn.h"
#include "link/periodandrealtimetaskmgr.h"
#include "model/devicelistrole.h"
#include "monitor/overviewwgt.h"
#include "monitor/surveilanceinfomgr.h"
#include "monitor/surveillancelistwgt.h"
#include "records/deviceremembering.h"

#include "configsupport.h"
#include "devicelistsupport.h"
#include "devicemgrsupport.h"
#include "ptysupport.h"
#include "unwritablefile.h"

#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QString kAuto = QStringLiteral("Auto_02005"); // COM2, slave 5
const QString kKvc11 = QStringLiteral("KVC11/KPC11(1-3kVA)");
const QString kKvc11Device = QStringLiteral("KVC11/KPC11(1-3kVA)_02005");
const QString kKv11Device = QStringLiteral("KV11(1-3kVA)_03001"); // COM3, slave 1
const QString kCardHost = QStringLiteral("127.0.0.5");
const QString kCardAuto = QStringLiteral("SNMP(Auto)_127.0.0.5");

// Live data of 80 words with the model code in word 77.
QVector<quint16> liveWords(int code, int count = 80)
{
    QVector<quint16> words(count, 0);
    if (count > 77)
        words[77] = quint16(code);
    return words;
}

} // namespace

class TestSurveilanceInfoMgrModels : public DeviceMgrFixture
{
    Q_OBJECT
    QTemporaryDir m_dir;
    LanguageTables m_languages;
    PseudoTerminal m_com2;
    PseudoTerminal m_com3;
    std::unique_ptr<PromptRecorder> m_prompts;
    std::unique_ptr<SurveilanceInfoMgr> m_mgr;

    SurveilanceInfoMgr* manager() const override { return m_mgr.get(); }
    static bool listed(const QString& key) { return AppContext::instance().getDeviceMap().contains(key); }
    QString iniPath() const { return m_dir.filePath("restartSetting.ini"); }

    void reportLive(const QString& key, QVector<quint16> words) { emit bus()->sigVisualDataParser(key, words); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(startProgramFiles(m_dir.path()));
        QVERIFY(m_languages.load());
        QVERIFY(!m_com2.path().isEmpty() && !m_com3.path().isEmpty());
        QVERIFY(ComPortMap::mapPort(2, m_com2.path()));
        QVERIFY(ComPortMap::mapPort(3, m_com3.path()));

        QVERIFY(useClosedCardPort(m_dir.path()));
        QVERIFY(AppContext::instance().init());
    }
    void init()
    {
        m_prompts = std::make_unique<PromptRecorder>();
        m_mgr = std::make_unique<SurveilanceInfoMgr>();
        currentDevicePolling = false;
    }
    void cleanup()
    {
        deleteAllRows();
        m_mgr.reset(); // the remembering worker is joined
        m_prompts.reset();
        QTRY_VERIFY(!portOpen("COM2") && !portOpen("COM3"));
        QTest::qWait(50); // released schedulers go
        QFile::remove(iniPath());
        resetSettingsCaches();
        initRestartSettingIni(m_dir.path());
    }

    // "Auto_02005" reporting code 12 right after its creation: the row, the
    // profile, the connection and every trace of the old key follow.
    void autoDeviceBecomesItsModel_data()
    {
        QTest::addColumn<QString>("nickname");
        QTest::newRow("without nickname") << "";
        QTest::newRow("with nickname") << "机房B";
    }
    void autoDeviceBecomesItsModel()
    {
        if (!serialEdition())
            QSKIP("serial edition");
        QFETCH(QString, nickname);
        create(serialDevice(kAuto, nickname));
        QListWidgetItem* item = row(kAuto);
        connectRow(kAuto);
        m_mgr->selectDevice(item);
        QVERIFY(polled(kAuto));
        QPointer<PeriodAndRealTimeTaskMgr> oldScheduler = scheduler(kAuto);
        QVERIFY(oldScheduler && oldScheduler->isPolling());
        emit bus()->sigAlarmInfo(kAuto, {"旁路风扇故障"}, "MainAlarm");
        QCOMPARE(item->data(DeviceListRole::Alarms).toStringList(), QStringList{"旁路风扇故障"});
        QCOMPARE(getUpsLockState(kAuto), QString("1"));
        // Requests of the old key waiting on the line.
        for (int i = 0; i < 5; ++i)
            oldScheduler->readSetting301();
        ModbusASCIIOrRTUConn* serial = AppContext::instance().serialConn();
        QVERIFY(serial->realTimeTaskCount() >= 5);

        QSignalSpy refreshed(bus(), &CMessageBus::sigOverViewUpData);
        QSignalSpy alarms(bus(), &CMessageBus::sigAlarmInfo);
        reportLive(kAuto, liveWords(12));

        // The same row under the new key.
        QCOMPARE(m_mgr->deviceList()->count(), 1);
        QCOMPARE(row(kKvc11Device), item);
        QVERIFY(!row(kAuto));
        QCOMPARE(item->data(DeviceListRole::ModelTip).toString(), kKvc11);
        QCOMPARE(item->data(DeviceListRole::DisplayName).toString(), nickname.isEmpty() ? kKvc11 : nickname);
        QCOMPARE(state(kKvc11Device), QString("CONN"));
        QVERIFY(polled(kKvc11Device));
        QVERIFY(item->data(DeviceListRole::Selected).toBool());
        QCOMPARE(m_mgr->selectedDeviceName(), kKvc11Device);
        QCOMPARE(AppContext::instance().currentDeviceName(), kKvc11Device);

        // Its profile: the model's template with the device's connection.
        EXmlParser::DeviceProfile profile;
        QVERIFY(AppContext::instance().getDeviceProfile(kKvc11Device, profile));
        QCOMPARE(profile.baseInfo.Name, kKvc11Device);
        QCOMPARE(profile.baseInfo.comPort, QString("COM2"));
        QCOMPARE(profile.baseInfo.address, QString("5"));
        QCOMPARE(profile.baseInfo.baudRate, QString("9600"));
        QCOMPARE(profile.baseInfo.protocol, QString("RTU"));
        QCOMPARE(profile.baseInfo.nickname, nickname);
        QCOMPARE(profile.baseInfo.StatusInfo, QString("KVC11Status.xml"));
        QVERIFY(!profile.statusTable.alarms.isEmpty()); // the sections were read
        QVERIFY(!profile.runInfo.byPass.groups.isEmpty());

        // Connected under the new key, polled as before.
        QVERIFY(scheduler(kKvc11Device) && scheduler(kKvc11Device)->isPolling());
        QVERIFY(portOpen("COM2"));
        QCOMPARE(getUpsLockState(kKvc11Device), QString("1"));

        // The old key is gone everywhere.
        QVERIFY(!scheduler(kAuto));
        QTRY_VERIFY(oldScheduler.isNull());
        QVERIFY(!listed(kAuto));
        QCOMPARE(getUpsLockState(kAuto), QString());
        QVERIFY(!m_mgr->alarms().contains(kAuto));
        QCOMPARE(serial->failureCount(kAuto), -1);
        QVERIFY(serial->realTimeTaskCount() <= 1);
        QVERIFY(serial->currentTask().deviceName != kAuto);

        // The pages redraw the selected device; its alarms start empty.
        QCOMPARE(refreshed.count(), 1);
        QCOMPARE(refreshed.at(0).at(0).toString(), kKvc11Device);
        QCOMPARE(alarms.count(), 1);
        QCOMPARE(alarms.at(0).at(0).toString(), kKvc11Device);
        QCOMPARE(alarms.at(0).at(2).toString(), QString("Clear"));
        QVERIFY(item->data(DeviceListRole::Alarms).toStringList().isEmpty());

        // Both saves were written, the second under the new key.
        m_mgr->rememberer()->stop();
        IniFileSettings snapshot(iniPath());
        QSettings& ini = snapshot.settings();
        const QString group = "KVC11.KPC11(1-3kVA)_02005/";
        QCOMPARE(ini.value(group + "DEVNAME").toString(), kKvc11Device);
        QCOMPARE(ini.value(group + "SERIALNUM").toString(), QString("COM2"));
        QCOMPARE(ini.value(group + "ADDRESS").toString(), QString("5"));
        QCOMPARE(ini.value(group + "PROTOCALTYPE").toString(), QString("RTU"));
        QCOMPARE(ini.value(group + "DEVNICKNAME").toString(), nickname);
        QCOMPARE(ini.value("Auto_02005/DEVNAME").toString(), kAuto);
        QVERIFY(m_prompts->prompts().isEmpty());

        // Detected once: the new key reports the same code again.
        reportLive(kKvc11Device, liveWords(12));
        QCOMPARE(row(kKvc11Device), item);
        QCOMPARE(refreshed.count(), 1);
    }

    // An "Auto" device created while its user has made restartSetting.ini
    // read-only: the box names the file and why once, and not again when the
    // device is created anew under its detected model (to the user the same
    // device); another device created meanwhile is told of on its own. The
    // file keeps its bytes; the devices work on.
    void unrememberedDeviceToldOnce()
    {
        if (!serialEdition())
            QSKIP("serial edition");
        const QByteArray before = readWholeFile(iniPath());
        const QString told = QString("设置未能保存：\n“%1”：%2").arg(iniPath(), dictText("没有写入权限"));
        UnwritableFile readOnly(iniPath());
        if (!readOnly.isSet())
            QSKIP("no file can be made read-only for this account here");
        create(serialDevice(kAuto));
        QTRY_COMPARE(m_prompts->texts(), QStringList{told});
        connectRow(kAuto);
        m_mgr->selectDevice(row(kAuto));
        reportLive(kAuto, liveWords(12));
        QVERIFY(row(kKvc11Device));
        m_mgr->rememberer()->stop();
        QTest::qWait(50);
        QCOMPARE(m_prompts->texts(), QStringList{told});

        create(serialDevice(kKv11Device));
        QVERIFY(row(kKv11Device));
        QTRY_COMPARE(m_prompts->texts(), QStringList({told, told}));
        m_mgr->rememberer()->stop();
        QCOMPARE(readWholeFile(iniPath()), before);
        QCOMPARE(state(kKvc11Device), QString("CONN"));
    }

    // Code 6 names no model: the device stops, its data are emptied and the
    // operator is asked for the model; the row stays.
    void codeWithoutModel()
    {
        if (!serialEdition())
            QSKIP("serial edition");
        create(serialDevice(kAuto));
        connectRow(kAuto);
        m_mgr->selectDevice(row(kAuto));
        currentDevicePolling = true;
        QSignalSpy alarms(bus(), &CMessageBus::sigAlarmInfo);

        reportLive(kAuto, liveWords(6));
        QCOMPARE(state(kAuto), QString("UNCONN"));
        QVERIFY(polled(kAuto)); // role 218 kept
        QVERIFY(!currentDevicePolling);
        QVERIFY(!scheduler(kAuto));
        QVERIFY(!portOpen("COM2"));
        QVERIFY(listed(kAuto));
        QCOMPARE(m_prompts->texts(), QStringList{kAuto + " " + m_languages.languages[0].value("请选择机型")});
        QVERIFY(!alarms.isEmpty()); // the emptied state announced
        for (const QList<QVariant>& report : alarms) {
            QCOMPARE(report.at(0).toString(), kAuto);
            QVERIFY(report.at(1).toStringList().isEmpty());
        }
        QCOMPARE(alarms.last().at(2).toString(), QString("Clear"));
        QCOMPARE(AppContext::instance().serialConn()->realTimeTaskCount(), 0);
    }

    // Reports that change nothing: the row, its profile and its connection
    // stay as they are.
    void reportsThatChangeNothing_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("words");
        QTest::newRow("code 0") << kAuto << 0 << 80;
        QTest::newRow("code 15") << kAuto << 15 << 80;
        QTest::newRow("77 words") << kAuto << 12 << 77;
        QTest::newRow("a detected model") << kKv11Device << 12 << 80;
        // No template of "ZN(10-200kVA)" in the description set: the device
        // keeps its key.
        QTest::newRow("model without template") << kAuto << 2 << 80;
    }
    void reportsThatChangeNothing()
    {
        if (!serialEdition())
            QSKIP("serial edition");
        QFETCH(QString, key);
        QFETCH(int, code);
        QFETCH(int, words);
        create(serialDevice(key));
        connectRow(key);
        PeriodAndRealTimeTaskMgr* before = scheduler(key);
        EXmlParser::DeviceProfile profile;
        QVERIFY(AppContext::instance().getDeviceProfile(key, profile));
        LogCapture log;
        reportLive(key, liveWords(code, words));
        QCOMPARE(m_mgr->deviceList()->count(), 1);
        QVERIFY(row(key));
        QCOMPARE(state(key), QString("CONN"));
        QCOMPARE(scheduler(key), before);
        EXmlParser::DeviceProfile after;
        QVERIFY(AppContext::instance().getDeviceProfile(key, after));
        QCOMPARE(after.baseInfo, profile.baseInfo);
        QVERIFY(m_prompts->prompts().isEmpty());
        QCOMPARE(log.containsPart("no template"), code == 2);
    }

    // A device polled in the background is re-created with its poll timer
    // stopped; the polled device stays the polled one.
    void backgroundDeviceStaysInTheBackground()
    {
        if (!serialEdition())
            QSKIP("serial edition");
        create(serialDevice(kAuto));
        create(serialDevice(kKv11Device));
        connectRow(kAuto);
        connectRow(kKv11Device);
        QVERIFY(polled(kKv11Device));
        QVERIFY(!polled(kAuto));
        QSignalSpy refreshed(bus(), &CMessageBus::sigOverViewUpData);

        reportLive(kAuto, liveWords(12));
        QVERIFY(row(kKvc11Device));
        QCOMPARE(state(kKvc11Device), QString("CONN"));
        QVERIFY(!polled(kKvc11Device));
        QVERIFY(scheduler(kKvc11Device));
        QVERIFY(!scheduler(kKvc11Device)->isPolling());
        QVERIFY(polled(kKv11Device));
        QVERIFY(scheduler(kKv11Device)->isPolling());
        // Not the selected device: the pages are not redrawn for it.
        QCOMPARE(AppContext::instance().currentDeviceName(), kKv11Device);
        QCOMPARE(refreshed.count(), 0);
        QVERIFY(m_prompts->prompts().isEmpty());
    }

    // Quitting writes what is left to remember and joins the worker's thread.
    void quitJoinsTheWorker()
    {
        if (!serialEdition())
            QSKIP("serial edition");
        create(serialDevice(kKv11Device));
        QVERIFY(m_mgr->rememberer());
        emit bus()->sigqAppquit();
        QVERIFY(!m_mgr->rememberer()->workerThread()->isRunning());
        QCOMPARE(IniFileSettings(iniPath())->value("KV11(1-3kVA)_03001/DEVNAME").toString(),
                 kKv11Device);
    }

    // Cards: the model by code and kind, or by kind alone.
    void cardModels_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("report"); // "code" or "proto"
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("model"); // empty: unchanged
        QTest::newRow("kind 0, code 9") << 0 << "code" << 9 << "SNMP(VYZN33D)";
        QTest::newRow("kind 0, code 1") << 0 << "code" << 1 << "SNMP(ZNX)";
        QTest::newRow("kind 1, code 2") << 1 << "code" << 2 << "SNMP(VYKV31D)";
        QTest::newRow("kind 1, code 8") << 1 << "code" << 8 << "SNMP(KV11)";
        QTest::newRow("proto 3") << 99 << "proto" << 3 << "SNMP(QLC3)";
        QTest::newRow("proto 2") << 99 << "proto" << 2 << "SNMP(QLC1)";
        QTest::newRow("proto 0") << 99 << "proto" << 0 << "";
        QTest::newRow("kind still 99") << 99 << "code" << 1 << "";
        QTest::newRow("kind 2, code 1") << 2 << "code" << 1 << "";
        QTest::newRow("code 300") << 0 << "code" << 300 << "";
        QTest::newRow("code 0") << 0 << "code" << 0 << "";
        // No template of "SNMP(KVD)" in the description set.
        QTest::newRow("model without template") << 1 << "code" << 13 << "";
    }
    void cardModels()
    {
        if (serialEdition())
            QSKIP("card edition");
        QFETCH(int, kind);
        QFETCH(QString, report);
        QFETCH(int, value);
        QFETCH(QString, model);
        create(cardRecord(kCardAuto, kCardHost));
        QListWidgetItem* item = row(kCardAuto);
        AppContext::instance().setCardProto(kCardAuto, kind);
        if (report == "code")
            emit bus()->sigSNMPSeriesNumberParser(kCardAuto, value);
        else
            emit bus()->sigSNMPUseProtoValParser(kCardAuto, value);

        if (model.isEmpty()) {
            QCOMPARE(row(kCardAuto), item);
            QCOMPARE(state(kCardAuto), QString("CREATE"));
            QVERIFY(!scheduler(kCardAuto));
            QVERIFY(listed(kCardAuto));
        } else {
            const QString key = model + "_" + kCardHost;
            QCOMPARE(row(key), item);
            QCOMPARE(item->data(DeviceListRole::ModelTip).toString(), model);
            QCOMPARE(item->data(DeviceListRole::DisplayName).toString(), model);
            QCOMPARE(state(key), QString("CONN"));
            QVERIFY(scheduler(key));
            QVERIFY(!scheduler(key)->isPolling()); // it was not the polled device
            QVERIFY(!listed(kCardAuto));
            EXmlParser::DeviceProfile profile;
            QVERIFY(AppContext::instance().getDeviceProfile(key, profile));
            QCOMPARE(profile.baseInfo.ip, kCardHost);
            QCOMPARE(profile.baseInfo.protocol, QString("HTTP"));
            QVERIFY(!profile.statusTable.alarms.isEmpty());
        }
        QVERIFY(m_prompts->prompts().isEmpty());
    }

    // The polled card keeps polling under its new key; once the key carries
    // the reported model, the same report changes nothing.
    void polledCardStaysPolled()
    {
        if (serialEdition())
            QSKIP("card edition");
        create(cardRecord(kCardAuto, kCardHost));
        connectRow(kCardAuto);
        QVERIFY(polled(kCardAuto));
        AppContext::instance().setCardProto(kCardAuto, 0);
        emit bus()->sigSNMPSeriesNumberParser(kCardAuto, 9);
        const QString key = "SNMP(VYZN33D)_" + kCardHost;
        QVERIFY(row(key));
        QVERIFY(polled(key));
        QVERIFY(scheduler(key)->isPolling());
        QVERIFY(!scheduler(kCardAuto));

        QListWidgetItem* item = row(key);
        AppContext::instance().setCardProto(key, 0);
        emit bus()->sigSNMPSeriesNumberParser(key, 9);
        QCOMPARE(row(key), item);
        QCOMPARE(m_mgr->deviceList()->count(), 1);
    }
};

QTEST_MAIN(TestSurveilanceInfoMgrModels)
#include "tst_surveilanceinfomgr_models.moc"
