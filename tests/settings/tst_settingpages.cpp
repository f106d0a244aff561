// The five setting pages offscreen, once per edition: the shell, what a
// page hands its forms when it is opened for a device of the real device
// list, reloads and OK enables only for the page's device while it is
// selected, rated values, and OK's road to the bus (lock, another device
// selected, an invalid item, a model without items).

#include "../monitor/devicemgrsupport.h"
#include "rowformsupport.h"

#include "app/lockmap.h"
#include "app/textdictionary.h"
#include "settings/batterysettingwgt.h"
#include "settings/codebitgridwgt.h"
#include "settings/contactsettingwgt.h"
#include "settings/customcodesettingwgt.h"
#include "settings/dyrcontactsettingwgt.h"
#include "settings/ratedsettingwgt.h"
#include "settings/registerwritebuilder.h"
#include "settings/settingswgt.h"
#include "settings/sysbattsettingwgt.h"
#include "settings/sysratesettingwgt.h"
#include "settings/systemsettingwgt.h"
#include "settings/upssettingwgt.h"

#include <QJsonObject>
#include <QListWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

using namespace EXmlParser;

namespace {

QString u(const char* text) { return QString::fromUtf8(text); }

// The page's device, another device, and a device whose model has no items.
QString deviceA() { return testEdition() == 2 ? "SNMP(Auto)_127.0.0.1" : "ZND(60-1200kVA)_02002"; }
QString deviceB() { return testEdition() == 2 ? "SNMP(ZNX)_127.0.0.2" : "KV31(10-20kVA)_02001"; }
QString deviceEmpty() { return testEdition() == 2 ? "SNMP(KV11)_127.0.0.3" : "KV11(1-3kVA)_02003"; }

QJsonObject opening(const QString& name) { return QJsonObject{{"DeviceName", name}}; }

// A system list of one frequency-tracking item, in the register form of
// the test's edition.
QList<SettingInfo> trackingItems(const QString& value, const QString& coefficient = "0.1")
{
    SettingInfo item = lineItem(u("频率跟踪速度(Hz/s)"), value, "^[0-9.]{1,4}$");
    item.registerIndex = testEdition() == 2 ? "20009" : "305";
    item.coefficient = coefficient;
    return {item};
}

std::unique_ptr<SettingPage> makePage(int kind)
{
    switch (kind) {
    case PageSystemSettings: return std::make_unique<SettingsWgt>();
    case PageBatterySettings: return std::make_unique<SysBattSettingWgt>();
    case PageDryContacts: return std::make_unique<DyrcontactSettingWgt>();
    case PageCustomCodes: return std::make_unique<CustomCodeSettingWgt>();
    default: return std::make_unique<SysRateSettingWgt>();
    }
}

QLineEdit* valueIn(const SettingRowsForm* form, int row)
{
    return qobject_cast<QLineEdit*>(form->table()->cellWidget(row, 1));
}
QLineEdit* editorIn(const SettingRowsForm* form, int row)
{
    return qobject_cast<QLineEdit*>(form->table()->cellWidget(row, 2));
}

} // namespace

class TestSettingPages : public DeviceMgrFixture
{
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<PromptRecorder> m_prompts;
    std::unique_ptr<SurveilanceInfoMgr> m_mgr;
    DeviceSettingTable m_znd;

    SurveilanceInfoMgr* manager() const override { return m_mgr.get(); }

    void setTable(const QString& name, const DeviceSettingTable& table)
    {
        DeviceProfile profile;
        AppContext::instance().getDeviceProfile(name, profile);
        profile.baseInfo.Name = name;
        profile.settingTable = table;
        AppContext::instance().setDeviceProfile(name, profile);
    }
    void select(const QString& name) { m_mgr->selectDevice(row(name)); }

    // The writes OK published: serial "register=value" entries, card
    // "id=value" entries, each publication one list.
    struct Published {
        QSignalSpy serial{bus(), &CMessageBus::sigChangedSettingData};
        QSignalSpy card{bus(), &CMessageBus::sigSNMPSettingUps};
        QList<QStringList> lists() const
        {
            QList<QStringList> all;
            for (const auto& args : serial) {
                QStringList list{args.at(0).toString()};
                for (const WriteReginfo& w : args.at(1).value<WriteReginfoListType>())
                    list << w.registerIndex + "=" + w.values.join(",");
                all << list;
            }
            for (const auto& args : card) {
                QStringList list{args.at(0).toString()};
                const auto map = args.at(1).value<QMap<QString, QString>>();
                for (auto it = map.cbegin(); it != map.cend(); ++it)
                    list << it.key() + "=" + it.value();
                all << list;
            }
            return all;
        }
    };

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(startProgramFiles(m_dir.path()));
        QVERIFY(useClosedCardPort(m_dir.path()));
        QVERIFY(AppContext::instance().init());
        m_znd = sampleSettings("ZNDSetting.xml");
        QVERIFY(!m_znd.systemSettings.isEmpty() && !m_znd.systemCodeGroups.isEmpty());
    }
    void init()
    {
        m_prompts = std::make_unique<PromptRecorder>();
        m_mgr = std::make_unique<SurveilanceInfoMgr>();
        for (const QString& name : {deviceA(), deviceB(), deviceEmpty()}) {
            if (testEdition() == 2)
                create(cardRecord(name, name.section('_', 1)));
            else
                create(serialDevice(name));
            QVERIFY(row(name));
        }
        setTable(deviceA(), m_znd);
        setTable(deviceB(), sampleSettings("KV31Setting.xml"));
        setTable(deviceEmpty(), DeviceSettingTable());
        select(deviceA());
        QCOMPARE(getUpsLockState(deviceA()), QString("1"));
    }
    void cleanup()
    {
        deleteAllRows();
        m_mgr.reset();
        m_prompts.reset();
        loadTextDictionary(0);
    }

    void shell_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QList<QSize>>("hints");
        QTest::newRow("system") << int(PageSystemSettings) << QList<QSize>{{600, 570}};
        QTest::newRow("battery") << int(PageBatterySettings) << QList<QSize>{{600, 570}};
        QTest::newRow("dry contacts") << int(PageDryContacts) << QList<QSize>{{600, 292}, {600, 232}};
        QTest::newRow("custom codes") << int(PageCustomCodes) << QList<QSize>{{600, 500}};
        QTest::newRow("rated") << int(PageRatedSettings) << QList<QSize>{{600, 292}, {600, 520}, {600, 112}};
    }
    void shell()
    {
        QFETCH(int, kind);
        QFETCH(QList<QSize>, hints);
        auto page = makePage(kind);
        QCOMPARE(int(page->pageKind()), kind);
        QCOMPARE(page->minimumSize(), QSize(650, 520));
        QCOMPARE(page->maximumSize(), QSize(650, 520));
        QCOMPARE(page->protocolKind(), testEdition());
        QListWidget* list = page->formList();
        QCOMPARE(list->viewMode(), QListView::IconMode);
        QCOMPARE(list->movement(), QListView::Static);
        QCOMPARE(list->resizeMode(), QListView::Adjust);
        QCOMPARE(list->spacing(), 10);
        QCOMPARE(list->count(), hints.size());
        for (int i = 0; i < hints.size(); ++i) {
            QCOMPARE(list->item(i)->sizeHint(), hints.at(i));
            QCOMPARE(list->itemWidget(list->item(i))->parentWidget(), list->viewport());
        }
        QVERIFY(page->deviceName().isEmpty());
    }

    // Opening fills the form and enables Cancel; the page's device's setting
    // values, while it is selected, reload it and enable OK; nothing else does.
    void systemPageFillsAndReloads()
    {
        QSignalSpy cancel(bus(), &CMessageBus::sigWgtCancleBtnEnable);
        QSignalSpy ok(bus(), &CMessageBus::sigWgtOkBtnEnable);
        SettingsWgt page;
        page.setDeviceJson(opening(deviceA()));
        QCOMPARE(page.deviceName(), deviceA());
        QCOMPARE(cancel.size(), 1);
        QCOMPARE(cancel.at(0).at(0).toString(), deviceA());
        QCOMPARE(cancel.at(0).at(1).value<FRAMELESSWGTTYPE>(), PageSystemSettings);
        QCOMPARE(page.systemForm()->table()->rowCount(), m_znd.systemSettings.size());
        QVERIFY(!page.systemItem()->isHidden());

        int lineRow = -1;
        for (int i = 0; i < m_znd.systemSettings.size() && lineRow < 0; ++i)
            lineRow = editorIn(page.systemForm(), i) ? i : -1;
        QVERIFY(lineRow >= 0);
        DeviceSettingTable fresh = m_znd;
        fresh.systemSettings[lineRow].value = "77";
        setTable(deviceA(), fresh);

        emit bus()->sigSettingDataParser(deviceB()); // another device's values
        select(deviceB());
        emit bus()->sigSettingDataParser(deviceA()); // the page's device, not selected
        QCOMPARE(ok.size(), 0);
        QVERIFY(valueIn(page.systemForm(), lineRow)->text() != "77");

        select(deviceA());
        emit bus()->sigSettingDataParser(deviceA());
        QCOMPARE(ok.size(), 1);
        QCOMPARE(ok.at(0).at(0).toString(), deviceA());
        QCOMPARE(ok.at(0).at(1).value<FRAMELESSWGTTYPE>(), PageSystemSettings);
        QCOMPARE(valueIn(page.systemForm(), lineRow)->text(), QString("77"));

        // A name the device map does not hold changes nothing.
        page.setDeviceJson(opening("ZND(60-1200kVA)_09009"));
        page.setDeviceJson(QJsonObject());
        QCOMPARE(page.deviceName(), deviceA());
        QCOMPARE(cancel.size(), 1);
    }

    // OK writes the changed item to the page's device in the edition's form,
    // and only while that device is selected and unlocked.
    void okWritesOnlyThePageDevice()
    {
        DeviceSettingTable table;
        table.systemSettings = trackingItems("0.5");
        setTable(deviceA(), table);
        SettingsWgt page;
        page.setDeviceJson(opening(deviceA()));
        editorIn(page.systemForm(), 0)->setText("0.6");

        Published published;
        page.OkBtnClicked();
        const QString write = testEdition() == 2 ? "20009=6" : "305=6";
        QCOMPARE(published.lists(), (QList<QStringList>{{deviceA(), write}}));
        QVERIFY(m_prompts->texts().isEmpty());

        // Another device selected: the box, nothing collected or written.
        select(deviceB());
        page.OkBtnClicked();
        QCOMPARE(published.lists().size(), 1);
        QCOMPARE(m_prompts->prompts(), (QList<QPair<QString, QString>>{
                                           {"PROMPT", dictText(u("请重新为所选设备打开此页面"))}}));
        QVERIFY(!dictText(u("请重新为所选设备打开此页面")).isEmpty());

        // No device selected, and a device without lock record: silence.
        m_prompts->clear();
        AppContext::instance().clearCurrentItem();
        page.OkBtnClicked();
        select(deviceA());
        QVERIFY(removeUpsLockInfo(deviceA()));
        page.OkBtnClicked();
        QVERIFY(m_prompts->texts().isEmpty());
        QCOMPARE(published.lists().size(), 1);

        // An invalid item: the builder's box, nothing written.
        QVERIFY(setUpsLockState(deviceA(), "1"));
        table.systemSettings = trackingItems("0.5", "0");
        setTable(deviceA(), table);
        page.setDeviceJson(opening(deviceA()));
        editorIn(page.systemForm(), 0)->setText("0.6");
        page.OkBtnClicked();
        QCOMPARE(published.lists().size(), 1);
        QCOMPARE(m_prompts->texts(), QStringList{RegisterWriteBuilder::invalidItemText(table.systemSettings.at(0))});
    }

    void lockedDeviceOnEveryPage_data() { shell_data(); }
    void lockedDeviceOnEveryPage()
    {
        QFETCH(int, kind);
        auto page = makePage(kind);
        page->setDeviceJson(opening(deviceA()));
        QVERIFY(setUpsLockState(deviceA(), "2"));
        Published published;
        page->OkBtnClicked();
        QCOMPARE(m_prompts->prompts(), (QList<QPair<QString, QString>>{{"PROMPT", dictText(u("UPS解锁"))}}));
        QVERIFY(published.lists().isEmpty());
        loadTextDictionary(1);
        QVERIFY(dictText(u("UPS解锁")) != u("UPS解锁"));
    }

    // A model without items: every page shows an empty list; the next values
    // still enable OK, and OK publishes an empty serial list (the card edition
    // publishes nothing).
    void modelWithoutItems_data() { shell_data(); }
    void modelWithoutItems()
    {
        QFETCH(int, kind);
        auto page = makePage(kind);
        page->setDeviceJson(opening(deviceA())); // forms built for another model first
        select(deviceEmpty());
        QSignalSpy cancel(bus(), &CMessageBus::sigWgtCancleBtnEnable);
        QSignalSpy ok(bus(), &CMessageBus::sigWgtOkBtnEnable);
        page->setDeviceJson(opening(deviceEmpty()));
        QCOMPARE(page->deviceName(), deviceEmpty());
        QCOMPARE(cancel.size(), 0);
        QListWidget* list = page->formList();
        for (int i = 0; i < list->count(); ++i) {
            const bool shown = kind == PageBatterySettings ? !list->itemWidget(list->item(i))->isHidden()
                                                           : !list->item(i)->isHidden();
            QVERIFY2(!shown, qPrintable(QString::number(i)));
        }
        emit bus()->sigSettingDataParser(deviceEmpty());
        QCOMPARE(ok.size(), 1);
        Published published;
        page->OkBtnClicked();
        if (testEdition() == 2)
            QVERIFY(published.lists().isEmpty());
        else
            QCOMPARE(published.lists(), QList<QStringList>{{deviceEmpty()}});
        QVERIFY(m_prompts->texts().isEmpty());
    }

    // The rated page of a model without system-code groups clears the grid
    // and still shows its rated and UPS forms.
    void ratedPageWithoutSystemCodes()
    {
        SysRateSettingWgt page;
        page.setDeviceJson(opening(deviceA()));
        QVERIFY(!page.systemCodeForm()->tables().isEmpty());
        QVERIFY(!page.systemCodeItem()->isHidden());
        DeviceSettingTable table = m_znd;
        table.systemCodeGroups.clear();
        QVERIFY(!table.ratedSettings.isEmpty() && !table.upsSettings.isEmpty());
        setTable(deviceB(), table);
        select(deviceB());
        page.setDeviceJson(opening(deviceB()));
        QVERIFY(page.systemCodeForm()->tables().isEmpty());
        QVERIFY(page.systemCodeItem()->isHidden());
        QVERIFY(!page.ratedItem()->isHidden());
        QVERIFY(!page.upsItem()->isHidden());
        QCOMPARE(page.ratedForm()->table()->rowCount(), table.ratedSettings.size());
        QCOMPARE(page.upsForm()->table()->rowCount(), table.upsSettings.size());
    }

    // The battery form works under the serial model of a card device; the
    // page keeps the card name.
    void batteryFormName()
    {
        SysBattSettingWgt page;
        page.setDeviceJson(opening(deviceA()));
        QCOMPARE(page.deviceName(), deviceA());
        QCOMPARE(page.batteryForm()->model(), QString("ZND(60-1200kVA)"));
        QVERIFY(page.batteryForm()->table()->rowCount() > 0);
    }

    // Rated values reach the forms only for the page's device while it is
    // selected.
    void ratedValues()
    {
        SettingsWgt system;
        SysBattSettingWgt battery;
        system.setDeviceJson(opening(deviceA()));
        battery.setDeviceJson(opening(deviceA()));
        emit bus()->sigBattSetGetRateVlotVal(deviceA(), {"230", "30", "2", "1"});
        QCOMPARE(system.systemForm()->ratedVoltage(), 230);
        QCOMPARE(battery.batteryForm()->ratedValues(), (QList<uint>{230, 30, 2, 1}));

        emit bus()->sigBattSetGetRateVlotVal(deviceB(), {"400", "50", "3", "2"});
        select(deviceB());
        emit bus()->sigBattSetGetRateVlotVal(deviceA(), {"220", "45", "1", "1"});
        QCOMPARE(system.systemForm()->ratedVoltage(), 230);
        QCOMPARE(battery.batteryForm()->ratedValues(), (QList<uint>{230, 30, 2, 1}));
    }

    // The dry-contact and custom-code pages load only for the selected
    // device; OK collects both contact forms.
    void contactsAndCodes()
    {
        DeviceSettingTable table = m_znd;
        QVERIFY(!table.inputContacts.isEmpty());
        table.inputContacts[0].value = table.inputContacts.at(0).optionValList.value(1);
        setTable(deviceA(), table);
        select(deviceB());
        DyrcontactSettingWgt contacts;
        CustomCodeSettingWgt codes;
        contacts.setDeviceJson(opening(deviceA())); // built, not loaded
        codes.setDeviceJson(opening(deviceA()));
        QCOMPARE(contacts.deviceName(), deviceA());
        QCOMPARE(contacts.mainContactForm()->table()->rowCount(),
                 m_znd.inputContacts.size() + m_znd.outputContacts.size());
        QVERIFY(valueIn(contacts.mainContactForm(), 0)->text().isEmpty());
        QCOMPARE(codes.customForm()->tables().size(), m_znd.customCodeGroups.size());

        select(deviceA());
        contacts.setDeviceJson(opening(deviceA()));
        QCOMPARE(valueIn(contacts.mainContactForm(), 0)->text(),
                 dictText(table.inputContacts.at(0).optionList.value(1)));

        // A name the device map does not hold is still taken.
        contacts.setDeviceJson(opening("ZND(60-1200kVA)_09009"));
        codes.setDeviceJson(opening("ZND(60-1200kVA)_09009"));
        QCOMPARE(contacts.deviceName(), QString("ZND(60-1200kVA)_09009"));
        QCOMPARE(codes.deviceName(), QString("ZND(60-1200kVA)_09009"));
        Published published;
        contacts.OkBtnClicked();
        QCOMPARE(m_prompts->texts(), QStringList{dictText(u("请重新为所选设备打开此页面"))});
        QVERIFY(published.lists().isEmpty());
    }
};

QTEST_MAIN(TestSettingPages)
#include "tst_settingpages.moc"
