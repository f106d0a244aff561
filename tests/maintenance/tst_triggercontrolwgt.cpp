// The maintenance trigger page offscreen, with device profiles built from
// the trigger items of the sample KV31 setting description, trigger values
// stored and announced by the test as the decoder does, the selected device
// and its lock state set by the test, and the page's writes and frame
// button requests recorded from the bus.

#include "maintenance/triggercontrolwgt.h"

#include "app/appcontext.h"
#include "app/lockmap.h"
#include "app/messagebus.h"
#include "app/textdictionary.h"
#include "model/deviceinfomgr.h"
#include "model/devicelistrole.h"
#include "model/deviceprofile.h"
#include "pagesupport.h"
#include "widgets/extendcheckboxdelegate.h"

#include <QHeaderView>
#include <QLabel>
#include <QListWidgetItem>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace EXmlParser;

namespace {

// Two devices of the same KV31 model; both get the sample description in init, and kOther serves
// as the device that is not the page's.
const QString kKv31 = "KV31(10-20kVA)_COM1_1";
const QString kOther = "KV31(10-20kVA)_COM1_2";
// The sample setting description whose trigger items make up the table rows.
const QString kSettings = QStringLiteral(UPS_BIN_DIR "/Config/DeviceInfoMgr/DeviceSettingInfo/KV31Setting.xml");

// Only the name, the model type KV and the setting table are filled; the table comes from the
// sample description, read by a DeviceInfoMgr rooted at UPS_BIN_DIR.
DeviceProfile describedDevice(const QString& name)
{
    DeviceProfile profile;
    profile.baseInfo.Name = name;
    profile.baseInfo.DeviceModelType = "KV";
    DeviceInfoMgr loader{QStringLiteral(UPS_BIN_DIR)};
    loader.loadSettings(kSettings, profile.settingTable);
    return profile;
}

// Stores trigger values (registers 361 on) as the decoder does.
void storeValues(const QString& device, const QStringList& values)
{
    // Reads back the stored profile; for a device with none, the QVERIFY fails and returns from
    // this helper only.
    DeviceProfile profile;
    QVERIFY(AppContext::instance().getDeviceProfile(device, profile));
    for (RegisterValueInfo& item : profile.settingTable.triggerControls) {
        // Register 361 takes values[0], 362 takes values[1], and so on; {"1", "6"} sets only 361
        // and 362, and items past the list keep their value.
        const int i = item.registerIndex.toInt() - 361;
        if (i >= 0 && i < values.size())
            item.value = values.at(i);
    }
    // Stores the list only; the page hears of it only when the test emits sigTriggerControlParser.
    AppContext::instance().setDeviceTriggerList(device, profile.settingTable.triggerControls);
}

// Defaults are set by position in the item list, not by register; extra defaults are ignored, and
// the whole profile is stored again.
void setDefaults(const QString& device, const QStringList& defaults)
{
    DeviceProfile profile;
    QVERIFY(AppContext::instance().getDeviceProfile(device, profile));
    for (int i = 0; i < defaults.size() && i < profile.settingTable.triggerControls.size(); ++i)
        profile.settingTable.triggerControls[i].registerDefaultVal = defaults.at(i);
    AppContext::instance().setDeviceProfile(device, profile);
}

} // namespace

// init gives both devices fresh profiles with lock state 1, shows a new page and selects kKv31;
// the bus records the page's writes and its OK and Cancel requests.
class TestTriggerControlWgt : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Owns the item handed to the context as current item; cleanup clears the context's current
    // item before freeing it.
    std::unique_ptr<QListWidgetItem> m_selected;
    std::unique_ptr<TriggerControlWgt> m_page;
    std::unique_ptr<PromptRecorder> m_prompts;
    QStringList m_writes;   // "device reg=value"
    QStringList m_enabled;  // "ok|cancel device kind"

    CMessageBus* bus() const { return AppContext::instance().messageBus(); }
    QTableWidget* table() const { return m_page->bitTable(); }

    // Marks the device as connected; each call replaces the previous item.
    void select(const QString& name)
    {
        m_selected = std::make_unique<QListWidgetItem>();
        m_selected->setData(DeviceListRole::DeviceName, name);
        m_selected->setData(DeviceListRole::ConnState, "CONN");
        AppContext::instance().setCurrentItem(m_selected.get());
    }
    void open(const QString& name) { m_page->setDeviceJson(QJsonObject{{"DeviceName", name}}); }
    // The bits of a row as "Bit<n>" of the checked cells.
    QStringList checkedBits(int row) const
    {
        QStringList bits;
        // Column c holds Bit(c-1), so columns 1 to 16 are Bit0 to Bit15; column 0 holds the row's
        // name.
        for (int c = 1; c <= 16; ++c) {
            if (table()->item(row, c)->data(ExtendCheckBoxDelegate::CheckTextRole).toString() == "Checked")
                bits << QStringLiteral("Bit%1").arg(c - 1);
        }
        return bits;
    }
    // Emits itemClicked directly, as a mouse click on that cell would.
    void click(int row, int column) { emit table()->itemClicked(table()->item(row, column)); }
    QStringList takeWrites()
    {
        const QStringList w = m_writes;
        m_writes.clear();
        return w;
    }

private slots:
    void initTestCase()
    {
        initProgramResources();
        useSettingsFolder(m_dir.path(), 1);
        connect(bus(), &CMessageBus::sigSendtriggerControl, this,
                [this](QString d, QString r, QString v) { m_writes << d + " " + r + "=" + v; });
        // Kinds are written as their numeric value, hence the 18 that arrivals expects.
        connect(bus(), &CMessageBus::sigWgtOkBtnEnable, this,
                [this](QString d, FRAMELESSWGTTYPE k) { m_enabled << QStringLiteral("ok %1 %2").arg(d).arg(k); });
        connect(bus(), &CMessageBus::sigWgtCancleBtnEnable, this, [this](QString d, FRAMELESSWGTTYPE k) {
            m_enabled << QStringLiteral("cancel %1 %2").arg(d).arg(k);
        });
    }
    void init()
    {
        // Only the lock prompt key is in the dictionary, mapped to itself, so a lock prompt reads
        // UPS解锁.
        TextDictionary.clear();
        TextDictionary.insert("UPS解锁", "UPS解锁");
        for (const QString& name : {kKv31, kOther}) {
            // Fresh profiles each test undo the stored values and defaults of the test before.
            AppContext::instance().setDeviceProfile(name, describedDevice(name));
            setUpsLockState(name, "1");
        }
        m_prompts = std::make_unique<PromptRecorder>();
        m_page = std::make_unique<TriggerControlWgt>();
        // The page is shown before the device is selected and before any setDeviceJson.
        m_page->show();
        m_writes.clear();
        m_enabled.clear();
        select(kKv31);
    }
    void cleanup()
    {
        m_page.reset();
        AppContext::instance().clearCurrentItem();
        m_selected.reset();
        m_prompts.reset();
    }

    void construction()
    {
        // Seventeen columns: the name column with an empty header and sixteen bit columns ending
        // in Bit15.
        QCOMPARE(m_page->size(), QSize(840, 420));
        QCOMPARE(table()->columnCount(), 17);
        QCOMPARE(table()->horizontalHeaderItem(0)->text(), QString());
        QCOMPARE(table()->horizontalHeaderItem(16)->text(), QString("Bit15"));
        QVERIFY(!table()->verticalHeader()->isVisible());
        QCOMPARE(m_page->restoreButton()->objectName(), QString("ExportBtn"));
        TextDictionary.insert("恢复默认", "Restore defaults");
        TextDictionary.insert("维护触发提示", "Click a bit");
        // A retranslate event makes the page read its tooltip and prompt again from the dictionary
        // entries just added.
        RetranslateEvent retranslate;
        QCoreApplication::sendEvent(m_page.get(), &retranslate);
        QCOMPARE(m_page->restoreButton()->toolTip(), QString("Restore defaults"));
        QCOMPARE(m_page->promptLabel()->text(), QString("Click a bit"));
    }

    // Rows of the description's items; bits from the values read.
    void readValues_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("bits");
        // 6 is binary 110, so Bit1 and Bit2; 5 is 101, so Bit0 and Bit2; 65535 sets all sixteen; 0
        // and an empty value set none.
        QTest::newRow("6") << "6" << QStringList{"Bit1", "Bit2"};
        QTest::newRow("5") << "5" << QStringList{"Bit0", "Bit2"};
        QStringList all;
        for (int b = 0; b < 16; ++b)
            all << QStringLiteral("Bit%1").arg(b);
        QTest::newRow("65535") << "65535" << all;
        QTest::newRow("0") << "0" << QStringList{};
        QTest::newRow("empty") << "" << QStringList{};
    }
    void readValues()
    {
        QFETCH(QString, value);
        QFETCH(QStringList, bits);
        // Row 0 reads 1, so Bit0 alone; row 1 reads the value under test.
        storeValues(kKv31, {"1", value});
        open(kKv31);
        QCOMPARE(table()->rowCount(), 8);
        // Eight rows from the description, each keeping its register, device and value read in
        // roles on column 0.
        QCOMPARE(table()->item(0, 0)->text(), QString("S0位触发器"));
        QCOMPARE(table()->item(1, 0)->data(ItemKeyRole).toString(), QString("362"));
        QCOMPARE(table()->item(1, 0)->data(DeviceListRole::DeviceName).toString(), kKv31);
        QCOMPARE(table()->item(1, 0)->data(TriggerRole::ReadValue).toString(), value);
        QCOMPARE(checkedBits(0), QStringList{"Bit0"});
        QCOMPARE(checkedBits(1), bits);
        // Opening alone leaves restore off and asks the frame for nothing.
        QVERIFY(!m_page->restoreButton()->isEnabled());
        QVERIFY(m_enabled.isEmpty());
    }

    // Values of the page's device refresh it and enable restore, OK and
    // Cancel; values of another device change nothing.
    void arrivals()
    {
        open(kKv31);
        // Nothing is stored yet, so row 0 starts with no bits.
        QCOMPARE(checkedBits(0), QStringList());
        storeValues(kOther, {"3"});
        emit bus()->sigTriggerControlParser(kOther);
        QCOMPARE(checkedBits(0), QStringList());
        QVERIFY(!m_page->restoreButton()->isEnabled());
        QVERIFY(m_enabled.isEmpty());

        // 4 is binary 100, so only Bit2; the announcement also enables restore and asks for OK and
        // then Cancel, both with kind 18.
        storeValues(kKv31, {"4"});
        emit bus()->sigTriggerControlParser(kKv31);
        QCOMPARE(checkedBits(0), QStringList{"Bit2"});
        QVERIFY(m_page->restoreButton()->isEnabled());
        QCOMPARE(m_enabled, (QStringList{QString("ok %1 18").arg(kKv31), QString("cancel %1 18").arg(kKv31)}));
    }

    // Bit14 on a row read "1" composes 16385; toggling twice sends nothing.
    void toggleAndWrite()
    {
        storeValues(kKv31, {"1", "0"});
        open(kKv31);
        // Column 15 is Bit14: 1 + 16384 = 16385.
        click(0, 15);
        QCOMPARE(checkedBits(0), (QStringList{"Bit0", "Bit14"}));
        QCOMPARE(table()->item(0, 0)->data(TriggerRole::NewValue).toString(), QString("16385"));
        // Column 3 is Bit2; two clicks bring row 1 back to 0, equal to its read value, so it is
        // not written.
        click(1, 3);
        click(1, 3);
        QCOMPARE(table()->item(1, 0)->data(TriggerRole::NewValue).toString(), QString("0"));
        // Column 16 is Bit15, 32768, on row 2, where storeValues set no value.
        click(2, 16);
        QCOMPARE(table()->item(2, 0)->data(TriggerRole::NewValue).toString(), QString("32768"));
        m_page->OkBtnClicked();
        // Row 2 has no value read: its composed value goes out.
        QCOMPARE(takeWrites(), (QStringList{kKv31 + " 361=16385", kKv31 + " 363=32768"}));
        // OK again sends the same rows again.
        m_page->OkBtnClicked();
        // Two writes again and no prompt, with kKv31 selected and unlocked.
        QCOMPARE(takeWrites().size(), 2);
        QVERIFY(m_prompts->texts().isEmpty());
    }

    // Restore then OK: only rows whose default differs from the value read.
    void restore()
    {
        // Defaults by position: row 0 gets 0, row 1 gets 5, row 2 gets 7; the other rows keep the
        // description's defaults.
        setDefaults(kKv31, {"0", "5", "7"});
        storeValues(kKv31, {"0", "1", "7", "2", "0", "0", "0", "0"});
        open(kKv31);
        m_page->slotRollBackData();
        // Row 1 read 1 and restores to 5, binary 101, so Bit0 and Bit2.
        QCOMPARE(checkedBits(1), (QStringList{"Bit0", "Bit2"}));
        QCOMPARE(checkedBits(3), QStringList()); // default "0" of the description
        m_page->OkBtnClicked();
        // Rows 0 and 2 already read their defaults, so only 362 (1 to 5) and 364 (2 to 0) are
        // written.
        QCOMPARE(takeWrites(), (QStringList{kKv31 + " 362=5", kKv31 + " 364=0"}));
        // The restore takes the page's device, not the selected one.
        select(kOther);
        setDefaults(kOther, {"9", "9", "9", "9", "9", "9", "9", "9"});
        m_page->slotRollBackData();
        // kOther's default of 9, binary 1001, would check Bit0 and Bit3; row 0 stays empty because
        // kKv31's default 0 is used.
        QCOMPARE(checkedBits(0), QStringList());
    }

    void gate_data()
    {
        // The bit change is made with kKv31 selected; then each row sets the selection and the
        // lock.
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("lock");
        QTest::addColumn<int>("writes");
        QTest::addColumn<QStringList>("prompts");
        QTest::newRow("unlocked") << kKv31 << "1" << 1 << QStringList{};
        QTest::newRow("locked") << kKv31 << "2" << 0 << QStringList{"UPS解锁"};
        QTest::newRow("no lock record") << kKv31 << "" << 0 << QStringList{};
        QTest::newRow("other device selected") << kOther << "1" << 0 << QStringList{};
    }
    void gate()
    {
        QFETCH(QString, selected);
        QFETCH(QString, lock);
        QFETCH(int, writes);
        QFETCH(QStringList, prompts);
        storeValues(kKv31, {"1"});
        open(kKv31);
        // Column 2 is Bit1, so row 0 goes from 1 to 3 and is due for a write.
        click(0, 2);
        select(selected);
        if (lock.isEmpty())
            removeUpsLockInfo(kKv31);
        else
            setUpsLockState(kKv31, lock);
        // OK writes only when the page's device is selected and its lock state is 1; a lock state
        // of 2 prompts, while no record or another selection stops without a prompt.
        m_page->OkBtnClicked();
        QCOMPARE(takeWrites().size(), writes);
        QCOMPARE(m_prompts->texts(), prompts);
    }

    // A model without trigger items: an empty table, OK sends nothing; an
    // unknown device keeps what the page showed.
    void emptyAndUnknown()
    {
        // A bare profile has no trigger items, so there are no rows and nothing to write.
        DeviceProfile bare;
        bare.baseInfo.Name = "KV11(1-3kVA)_COM1_3";
        AppContext::instance().setDeviceProfile(bare.baseInfo.Name, bare);
        setUpsLockState(bare.baseInfo.Name, "1");
        select(bare.baseInfo.Name);
        open(bare.baseInfo.Name);
        QCOMPARE(table()->rowCount(), 0);
        m_page->OkBtnClicked();
        QVERIFY(m_writes.isEmpty());
        open(kKv31);
        // A name with no profile is ignored: the page keeps kKv31 and its eight rows.
        open("nobody");
        QCOMPARE(m_page->deviceName(), kKv31);
        QCOMPARE(table()->rowCount(), 8);
    }
};

// Builds the application object and runs the private slots in declaration order, with init and
// cleanup around each one.
QTEST_MAIN(TestTriggerControlWgt)
#include "tst_triggercontrolwgt.moc"
