// The calibration page offscreen, with device profiles built in code, the
// selected device and its lock state set by the test, the two module queries
// answered by the test, and the page's writes and module announcements
// recorded from the bus.

#include "maintenance/devicevertifywgt.h"

#include "app/appcontext.h"
#include "app/lockmap.h"
#include "app/messagebus.h"
#include "app/textdictionary.h"
#include "maintenance/calibrationrules.h"
#include "model/devicelistrole.h"
#include "model/deviceprofile.h"
#include "pagesupport.h"

#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace EXmlParser;

namespace {

// Profile keys in AppContext, one per model. The constant a function stores under decides which
// model rules the page applies: rows, inputRules and liveParts get different rows, placeholders
// and enabling from identical items.
const QString kZnd = "ZND(60-1200kVA)_COM1_1";
const QString kKv31 = "KV31(10-20kVA)_COM1_2";
const QString kKvx31 = "KVX31/11(6-20kVA)_COM1_3";
const QString kKv11 = "KV11(1-3kVA)_COM1_4";
const QString kKvc11 = "KVC11/KPC11(1-3kVA)_COM1_5";
const QString kKvd = "KVD(10-40kVA)_COM1_6";
const QString kZnx = "ZNX/ZEX(10-600kVA)_COM1_7";

// Builds one calibration item named "项" plus its write register, so names stay distinct per
// register. The default coefficient 0.1 scales the typed value: the page is expected to write
// 231.5 as 2315 and 323 as 3230. A coefficient of "0" makes it refuse the write with the "校正系数错误"
// prompt, as transformerWrites checks.
VertifyInfo item(const QString& writeRegister, const QString& registerIndex = "1", const QString& type = "input",
                 const QString& coefficient = "0.1")
{
    VertifyInfo v;
    v.name = "项" + writeRegister;
    v.coefficient = coefficient;
    v.vertifyType = type;
    v.registerIndex = registerIndex;
    v.writeRegisterIndex = writeRegister;
    return v;
}

QList<VertifyInfo> items(const QStringList& writeRegisters)
{
    QList<VertifyInfo> list;
    for (const QString& reg : writeRegisters)
        list << item(reg);
    return list;
}

// The three item lists, stored as the equipment, transformer and model groups. The page shows them
// as panels 0, 1 and 2, and a panel whose list is empty stays hidden.
struct Groups {
    QList<VertifyInfo> cabinet;
    QList<VertifyInfo> transformer;
    QList<VertifyInfo> module;
};

// Replaces the whole profile, so status words, module id and mask set by an earlier changeDevice
// are gone. word329 becomes register329Value, which rows_data shows deciding whether some rows are
// left out: 0 drops them and 2 keeps them. key becomes the model key that liveParts varies.
void storeDevice(const QString& name, const Groups& groups, int word329 = 0, const QString& key = QString())
{
    DeviceProfile profile;
    profile.baseInfo.Name = name;
    profile.baseInfo.DeviceModelType = key;
    profile.baseInfo.DeviceTriphaseType = "33";
    profile.vertifyTable.equipment.items = groups.cabinet;
    profile.vertifyTable.transformer.items = groups.transformer;
    profile.vertifyTable.model.items = groups.module;
    profile.settingTable.register329Value = word329;
    AppContext::instance().setDeviceProfile(name, profile);
}

// Reads, changes and stores back, so the other fields of the profile survive. If no profile is
// stored, QVERIFY records the failure and returns from this helper only, leaving the change
// unapplied.
template <typename Change> void changeDevice(const QString& name, Change change)
{
    DeviceProfile profile;
    QVERIFY(AppContext::instance().getDeviceProfile(name, profile));
    change(profile);
    AppContext::instance().setDeviceProfile(name, profile);
}

QStringList registersOfRows(const QTableWidget* table)
{
    QStringList list;
    for (int r = 0; r < table->rowCount(); ++r) {
        const QTableWidgetItem* name = table->item(r, 0);
        list << (name ? name->data(ItemKeyRole).toString() + "/" + name->text() : QString("<empty>"));
    }
    return list;
}

// Column layout the functions rely on. In the cabinet and module tables, column 1 holds the actual
// value, 2 the input and 3 the button; in the transformer table, 1 is the input and 2 the button.
// The cast gives null for a cell without a widget of that type.
QLineEdit* edit(const QTableWidget* table, int row, int column)
{
    return qobject_cast<QLineEdit*>(table->cellWidget(row, column));
}

QPushButton* button(const QTableWidget* table, int row, int column)
{
    return qobject_cast<QPushButton*>(table->cellWidget(row, column));
}

} // namespace

// Drives DeviceVertifyWgt without a main window. Profiles go straight into AppContext and the
// selected device is a list item made here. Bus connections made once in initTestCase record every
// write and announcement and answer the page's two module queries.
class TestDeviceVertifyWgt : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Owned here because AppContext receives only the raw pointer given to setCurrentItem. cleanup
    // clears the current item before releasing this, so the context never points at a freed item.
    std::unique_ptr<QListWidgetItem> m_selected;
    // Rebuilt in init for every function, so no rows, focus contents or module choice carry over.
    std::unique_ptr<DeviceVertifyWgt> m_page;
    std::unique_ptr<PromptRecorder> m_prompts;
    // The second field is the function code: "16" for a write arriving through sigSendVertifyInfo,
    // "6" for one through sigSettingRegInfo.
    QList<QStringList> m_writes;          // device, register, value of every write
    QList<QList<int>> m_announced;        // module, overview index, module page module
    // Handed back through the reference argument of sigGetOverViewWgtcurrentIndex; openingZnd
    // expects this 3 as the second number of each announcement.
    int m_overviewAnswer = 3;
    // Handed back through sigGetModuintDataWgtModID; it appears as the third number of each
    // announcement.
    int m_modulePageAnswer = 7;

    CMessageBus* bus() const { return AppContext::instance().messageBus(); }

    // Each call makes a fresh item that replaces the previous one. The connection state is stored,
    // but writeGate selects with "UNCONN" and still expects writes when the device is unlocked.
    void select(const QString& name, const QString& state = "CONN")
    {
        m_selected = std::make_unique<QListWidgetItem>();
        m_selected->setData(DeviceListRole::DeviceName, name);
        m_selected->setData(DeviceListRole::ConnState, state);
        AppContext::instance().setCurrentItem(m_selected.get());
    }
    // Clearing the records after setDeviceJson drops whatever the opening itself sent, such as the
    // ZND module write; openingZnd calls setDeviceJson directly to see those.
    void open(const QString& name)
    {
        m_page->setDeviceJson(QJsonObject{{"DeviceName", name}});
        m_writes.clear();
        m_announced.clear();
    }
    // Returns the writes since the last call and clears them, so each click is checked on its own.
    QList<QStringList> takeWrites()
    {
        const auto w = m_writes;
        m_writes.clear();
        return w;
    }

private slots:
    // The query answers reach the page only because the bus and this object share a thread. The
    // connections are therefore direct, and the lambdas fill the int before emit returns.
    void initTestCase()
    {
        initProgramResources();
        useSettingsFolder(m_dir.path(), 1);
        CMessageBus* b = bus();
        QVERIFY(b);
        connect(b, &CMessageBus::sigSendVertifyInfo, this,
                [this](QString d, QString r, QString v) { m_writes << QStringList{d, "16", r, v}; });
        connect(b, &CMessageBus::sigSettingRegInfo, this, [this](QString d, int r, int v) {
            m_writes << QStringList{d, "6", QString::number(r), QString::number(v)};
        });
        connect(b, &CMessageBus::sigDevVertifyDataParser, this,
                [this](QString, int m, int o, int p) { m_announced << QList<int>{m, o, p}; });
        connect(b, &CMessageBus::sigGetOverViewWgtcurrentIndex, this, [this](int& i) { i = m_overviewAnswer; });
        connect(b, &CMessageBus::sigGetModuintDataWgtModID, this, [this](int& m) { m = m_modulePageAnswer; });
    }
    // Each text maps to itself so assertions can compare with the source texts. Only "设置寄存器按钮"
    // differs, giving the "设置" that moduleChooser expects on the module button. A new
    // PromptRecorder per function keeps prompt lists apart, and the page is shown because
    // liveParts and openingZnd depend on hiding it.
    void init()
    {
        TextDictionary.clear();
        for (const char* text : {"机柜校正", "变压器校正", "模块校正", "实际值", "校正", "恢复默认", "模块",
                                 "所有模块", "无法校正", "可校正模块编号", "范围", "UPS解锁", "校正系数错误",
                                 "校正值超出范围", "范围±3", "范围±6", "范围100-300", "范围90-300", "范围50-400",
                                 "范围85-300", "范围100-260", "范围70-290"})
            TextDictionary.insert(QString::fromUtf8(text), QString::fromUtf8(text));
        TextDictionary.insert("设置寄存器按钮", "设置");
        m_prompts = std::make_unique<PromptRecorder>();
        m_page = std::make_unique<DeviceVertifyWgt>();
        m_page->show();
        m_writes.clear();
        m_announced.clear();
    }
    // The page goes first, then the current item is cleared before its owner is released.
    void cleanup()
    {
        m_page.reset();
        AppContext::instance().clearCurrentItem();
        m_selected.reset();
        m_prompts.reset();
    }

    void construction()
    {
        QCOMPARE(m_page->size(), QSize(650, 520));
        QCOMPARE(m_page->panel(0)->windowTitle(), QString("机柜校正"));
        QCOMPARE(m_page->panel(1)->windowTitle(), QString("变压器校正"));
        QCOMPARE(m_page->panel(2)->windowTitle(), QString("模块校正"));
        // Only the first title gets a new text. sendEvent delivers the retranslate event
        // synchronously, so the title can be checked at once.
        TextDictionary.insert("机柜校正", "Cabinet calibration");
        RetranslateEvent retranslate;
        QCoreApplication::sendEvent(m_page.get(), &retranslate);
        QCOMPARE(m_page->panel(0)->windowTitle(), QString("Cabinet calibration"));
    }

    // Rows are counted after the items left out; the restore-defaults row
    // follows the last built row.
    void rows_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<int>("word329");
        QTest::addColumn<QStringList>("cabinet");
        QTest::addColumn<QStringList>("module");
        QTest::addColumn<QStringList>("cabinetRows");
        QTest::addColumn<QStringList>("moduleRows");
        // For KVX31 the module rows depend on word329: with 0, only 345 and 348 of the four
        // remain; with 2, all four do.
        QTest::newRow("KVX31 flag clear") << kKvx31 << 0 << QStringList{} << QStringList{"345", "346", "347", "348"}
                                          << QStringList{} << QStringList{"345", "348"};
        QTest::newRow("KVX31 flag set") << kKvx31 << 2 << QStringList{} << QStringList{"345", "346", "347", "348"}
                                        << QStringList{} << QStringList{"345", "346", "347", "348"};
        // ZND keeps only 342 and 348 of the cabinet items when the flag is set, and all five when
        // it is clear. The trailing "" is the restore-defaults row, whose name item carries no
        // key; the module table never gets that row.
        QTest::newRow("ZND flag set") << kZnd << 2 << QStringList{"337", "338", "340", "342", "348"} << QStringList{}
                                      << QStringList{"342", "348", ""} << QStringList{};
        QTest::newRow("ZND flag clear") << kZnd << 0 << QStringList{"337", "338", "340", "342", "348"}
                                        << QStringList{} << QStringList{"337", "338", "340", "342", "348", ""}
                                        << QStringList{};
        // KV31 with the flag clear drops 346, leaving 345, 348 and the restore row.
        QTest::newRow("KV31 flag clear") << kKv31 << 0 << QStringList{"345", "346", "348"} << QStringList{}
                                         << QStringList{"345", "348", ""} << QStringList{};
    }
    void rows()
    {
        QFETCH(QString, device);
        QFETCH(int, word329);
        QFETCH(QStringList, cabinet);
        QFETCH(QStringList, module);
        QFETCH(QStringList, cabinetRows);
        QFETCH(QStringList, moduleRows);
        Groups groups;
        // Read and write register are equal here, so the row keys can be compared with the
        // register numbers.
        for (const QString& reg : cabinet)
            groups.cabinet << item(reg, reg);
        for (const QString& reg : module)
            groups.module << item(reg, reg);
        storeDevice(device, groups, word329);
        open(device);
        // "<empty>" marks a row without a name item, which would not match the "" of the restore
        // row.
        auto keys = [](const QTableWidget* table) {
            QStringList list;
            for (int r = 0; r < table->rowCount(); ++r) {
                const QTableWidgetItem* name = table->item(r, 0);
                list << (name ? name->data(ItemKeyRole).toString() : QString("<empty>"));
            }
            return list;
        };
        QCOMPARE(keys(m_page->equipmentTable()), cabinetRows);
        QCOMPARE(keys(m_page->modelTable()), moduleRows);
        // The transformer panel stays hidden because these profiles have no transformer items.
        QCOMPARE(m_page->panelShown(0), !cabinet.isEmpty());
        QCOMPARE(m_page->panelShown(1), false);
        QCOMPARE(m_page->panelShown(2), !module.isEmpty());
        const QTableWidget* moduleTable = m_page->modelTable();
        // RowIndex must equal the table row even after skipped items. For KVX31 with the flag
        // clear, 348 carries RowIndex 1, not 3.
        for (int r = 0; r < moduleTable->rowCount(); ++r)
            QCOMPARE(button(moduleTable, r, 3)->property("RowIndex").toInt(), r);
        if (!cabinet.isEmpty()) {
            QPushButton* restore = m_page->restoreButton();
            QVERIFY(restore);
            // The restore button sits in column 3 of the last cabinet row.
            QCOMPARE(restore, button(m_page->equipmentTable(), cabinetRows.size() - 1, 3));
            QCOMPARE(restore->text(), QString("恢复默认"));
        }
    }

    // Validators and placeholders by model and register.
    void inputRules()
    {
        Groups groups;
        groups.cabinet = {item("342"), item("348")};
        storeDevice(kKv11, groups);
        open(kKv11);
        // On KV11, register 342 gets neither validator nor placeholder while 348 gets
        // "范围100-1500". The same 342 item on KVC11 gets "范围±6", so the rule depends on model and
        // register together.
        QLineEdit* input = edit(m_page->equipmentTable(), 0, 2);
        QVERIFY(!input->validator());
        QCOMPARE(input->placeholderText(), QString());
        QCOMPARE(edit(m_page->equipmentTable(), 1, 2)->placeholderText(), QString("范围100-1500"));

        storeDevice(kKvc11, groups);
        open(kKvc11);
        QCOMPARE(edit(m_page->equipmentTable(), 0, 2)->placeholderText(), QString("范围±6"));

        Groups transformer;
        // Write register 408, read register 407; the button's WriteRegisterIndex property carries
        // 407, the read register.
        VertifyInfo t = item("408", "407");
        transformer.transformer = {t};
        storeDevice(kKvd, transformer);
        open(kKvd);
        QVERIFY(!m_page->panelShown(0));
        QVERIFY(m_page->panelShown(1));
        QCOMPARE(edit(m_page->transformTable(), 0, 1)->placeholderText(), QString("范围50-400"));
        QCOMPARE(button(m_page->transformTable(), 0, 2)->property("WriteRegisterIndex").toString(), QString("407"));
        // The same transformer item gets "范围50-400" under KVD and "范围100-260" under ZND.
        storeDevice(kZnd, transformer);
        open(kZnd);
        QCOMPARE(edit(m_page->transformTable(), 0, 1)->placeholderText(), QString("范围100-260"));
    }

    // A typed text the validator refuses gives way to the text before focus.
    void contentsOnFocus()
    {
        Groups groups;
        groups.cabinet = {item("241")};
        storeDevice(kKv31, groups);
        open(kKv31);
        // Focus-in moves the text into the "Contents" property and empties the field. On
        // focus-out, a refused "99" gives way to "230", while an accepted "150.5" stays.
        QLineEdit* input = edit(m_page->equipmentTable(), 0, 2);
        input->setText("230");
        // Focus events are sent directly, so no real keyboard focus is needed.
        QFocusEvent in(QEvent::FocusIn);
        QCoreApplication::sendEvent(input, &in);
        QCOMPARE(input->text(), QString());
        QCOMPARE(input->property("Contents").toString(), QString("230"));
        input->setText("99");
        QFocusEvent out(QEvent::FocusOut);
        QCoreApplication::sendEvent(input, &out);
        QCOMPARE(input->text(), QString("230"));
        QCoreApplication::sendEvent(input, &in);
        input->setText("150.5");
        QCoreApplication::sendEvent(input, &out);
        QCOMPARE(input->text(), QString("150.5"));
    }

    void moduleChooser()
    {
        Groups groups;
        // The first item is the module chooser row, with no read register and coefficient 1, so a
        // chosen number is written unscaled. The second reads register 2023.
        groups.module = {item("400", "NULL", "module", "1"), item("401", "2023")};
        storeDevice(kZnd, groups);
        changeDevice(kZnd, [](DeviceProfile& p) {
            // Worked example: bits 1 and 2 of word 120 give modules 2 and 3, and bit 1 of word 119
            // gives module 18, so word 119 counts from module 17. "所有模块" comes last with data 0.
            p.statusTable.statusWord120 = 0x0006;
            p.statusTable.statusWord119 = 0x0002;
        });
        open(kZnd);
        QComboBox* chooser = m_page->moduleChooser();
        QVERIFY(chooser);
        QCOMPARE(comboItems(chooser), (QStringList{"模块2", "模块3", "模块18", "所有模块"}));
        QList<int> data;
        for (int i = 0; i < chooser->count(); ++i)
            data << chooser->itemData(i).toInt();
        QCOMPARE(data, (QList<int>{2, 3, 18, 0}));
        QCOMPARE(button(m_page->modelTable(), 0, 3)->text(), QString("设置"));

        // The device's echo selects the module; an unknown one shows its number.
        changeDevice(kZnd, [](DeviceProfile& p) { p.vertifyTable.moduleId = 18; });
        // The echo takes moduleId from the profile, and only the page's own device is handled.
        emit bus()->sigGetVertifyModuleID(kKv31); // another device: nothing
        QCOMPARE(chooser->currentIndex(), 0);
        emit bus()->sigGetVertifyModuleID(kZnd);
        QCOMPARE(chooser->currentText(), QString("模块18"));
        QCOMPARE(m_page->moduleValueEdit()->text(), QString("模块18"));
        // 9 is not among the choices, so the value field shows the bare number.
        changeDevice(kZnd, [](DeviceProfile& p) { p.vertifyTable.moduleId = 9; });
        emit bus()->sigGetVertifyModuleID(kZnd);
        QCOMPARE(m_page->moduleValueEdit()->text(), QString("9"));

        // Module values come from the module block (entry 0: register 2001).
        changeDevice(kZnd, [](DeviceProfile& p) {
            for (int i = 0; i < 40; ++i)
                p.statusTable.moduleRegs2000 << QString::number(2001 + i);
        });
        // The value of read register r is entry r−2001: for 2023 that is entry 22, which holds
        // "2023".
        emit bus()->sigModuleDataParser(kKv31);
        QCOMPARE(edit(m_page->modelTable(), 1, 1)->text(), QString());
        emit bus()->sigModuleDataParser(kZnd);
        QCOMPARE(edit(m_page->modelTable(), 1, 1)->text(), QString("2023"));
    }

    void computedRanges()
    {
        Groups groups;
        groups.cabinet = {item("417"), item("241")};
        groups.module = {item("411")};
        storeDevice(kZnd, groups);
        // Selected and unlocked so that the later button clicks are allowed to write.
        select(kZnd);
        setUpsLockState(kZnd, "1");
        open(kZnd);
        QLineEdit* cabinet = edit(m_page->equipmentTable(), 0, 2);
        QLineEdit* module = edit(m_page->modelTable(), 0, 2);
        QCOMPARE(cabinet->placeholderText(), QString());
        // The reply gives 417 and the module item 411 computed bounds, while 241 keeps its fixed
        // "范围100-300".
        const QStringList reply{"200", "0", "100", "0", "0", "0", "220", "0", "0"};
        emit bus()->sigSysConfig321_329(kKv31, reply); // another device: nothing
        QCOMPARE(cabinet->placeholderText(), QString());
        emit bus()->sigSysConfig321_329(kZnd, reply);
        QCOMPARE(cabinet->placeholderText(), QString("范围75.8-323.0"));
        QCOMPARE(module->placeholderText(), QString("范围75.8-171.0"));
        QCOMPARE(edit(m_page->equipmentTable(), 1, 2)->placeholderText(), QString("范围100-300"));
        QStringList zero = reply;
        // A zero in entry 6, or a reply of only eight entries, leaves the earlier bounds in place.
        zero[6] = "0";
        emit bus()->sigSysConfig321_329(kZnd, zero);
        QCOMPARE(cabinet->placeholderText(), QString("范围75.8-323.0"));
        emit bus()->sigSysConfig321_329(kZnd, reply.mid(0, 8));
        QCOMPARE(module->placeholderText(), QString("范围75.8-171.0"));
        QCOMPARE(m_page->modelRangeHigh(), 171.0f);

        // Outside the bounds: the previous text comes back, nothing is written.
        cabinet->setProperty("Contents", "200");
        // 330 is above the upper bound 323.0, so the text reverts to "Contents" and nothing is
        // written, with no prompt. 323 itself passes and is written as 3230.
        cabinet->setText("330");
        takeWrites();
        button(m_page->equipmentTable(), 0, 3)->click();
        QCOMPARE(cabinet->text(), QString("200"));
        QCOMPARE(takeWrites(), QList<QStringList>());
        QCOMPARE(m_prompts->texts(), QStringList());
        cabinet->setText("323");
        button(m_page->equipmentTable(), 0, 3)->click();
        QCOMPARE(takeWrites(), (QList<QStringList>{{kZnd, "16", "417", "3230"}}));
    }

    void transformerWrites()
    {
        Groups groups;
        VertifyInfo t = item("407", "407");
        // Coefficient "0": a value typed here cannot be scaled.
        VertifyInfo zero = item("408", "408", "transformer", "0");
        groups.transformer = {t, zero};
        storeDevice(kZnd, groups);
        select(kZnd);
        setUpsLockState(kZnd, "1");
        open(kZnd);
        QTableWidget* table = m_page->transformTable();
        // 245.5 on 407 is written as 2455. An empty input writes nothing and prompts nothing, and
        // the zero-coefficient row writes nothing and prompts once.
        edit(table, 0, 1)->setText("245.5");
        button(table, 0, 2)->click();
        QCOMPARE(takeWrites(), (QList<QStringList>{{kZnd, "16", "407", "2455"}}));
        edit(table, 0, 1)->clear();
        button(table, 0, 2)->click();
        QCOMPARE(takeWrites(), QList<QStringList>());
        edit(table, 1, 1)->setText("245.5");
        button(table, 1, 2)->click();
        QCOMPARE(takeWrites(), QList<QStringList>());
        QCOMPARE(m_prompts->texts(), QStringList{"校正系数错误"});
    }

    // The write gate: the page's device must be the selected one, unlocked.
    void writeGate_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("lock");
        QTest::addColumn<bool>("writes");
        QTest::addColumn<QStringList>("prompts");
        // Three clicks follow (cabinet, module, restore), so a locked device gives one "UPS解锁"
        // prompt per click. Without a lock state, or with another device selected, writes are
        // refused silently.
        QTest::newRow("locked") << kZnd << "2" << false << QStringList{"UPS解锁", "UPS解锁", "UPS解锁"};
        QTest::newRow("unlocked") << kZnd << "1" << true << QStringList{};
        QTest::newRow("no lock state") << kZnd << "" << false << QStringList{};
        QTest::newRow("another device selected") << kKv31 << "1" << false << QStringList{};
    }
    void writeGate()
    {
        QFETCH(QString, selected);
        QFETCH(QString, lock);
        QFETCH(bool, writes);
        QFETCH(QStringList, prompts);
        Groups groups;
        groups.cabinet = {item("241")};
        groups.module = {item("400", "NULL", "module", "1")};
        storeDevice(kZnd, groups);
        // Lock info is removed first so nothing from an earlier row remains. KV31 is unlocked, so
        // the "another device" row differs from "unlocked" only in the selection.
        removeUpsLockInfo(kZnd);
        setUpsLockState(kKv31, "1");
        select(selected, "UNCONN");
        if (!lock.isEmpty())
            setUpsLockState(kZnd, lock);
        open(kZnd);
        edit(m_page->equipmentTable(), 0, 2)->setText("231.5");
        button(m_page->equipmentTable(), 0, 3)->click();
        button(m_page->modelTable(), 0, 3)->click();
        m_page->restoreButton()->click();
        if (writes) {
            // 231.5 with coefficient 0.1 gives 2315 on 241. The module row writes the chooser's
            // value 0 with function code 6, and restore writes 68 to 352.
            QCOMPARE(takeWrites(), (QList<QStringList>{{kZnd, "16", "241", "2315"},
                                                       {kZnd, "6", "400", "0"},
                                                       {kZnd, "16", "352", "68"}}));
        } else {
            QCOMPARE(takeWrites(), QList<QStringList>());
        }
        QCOMPARE(m_prompts->texts(), prompts);
        removeUpsLockInfo(kZnd);
        removeUpsLockInfo(kKv31);
    }

    // Opening a connected ZND writes its stored module to 400 (gated, no
    // box) and announces its first online module.
    void openingZnd()
    {
        Groups groups;
        groups.module = {item("400", "NULL", "module", "1")};
        storeDevice(kZnd, groups);
        changeDevice(kZnd, [](DeviceProfile& p) {
            p.statusTable.presentUnits = QStringList{"2", "3"};
            p.vertifyTable.moduleId = 0;
        });
        select(kZnd);
        // While locked, the opening write of the stored module is held back without a prompt, yet
        // the announcement still goes out. It carries the first online unit 2 and the two query
        // answers 3 and 7, and vertifyModuleId becomes 2.
        setUpsLockState(kZnd, "2");
        m_page->setDeviceJson(QJsonObject{{"DeviceName", kZnd}});
        QCOMPARE(takeWrites(), QList<QStringList>());
        QCOMPARE(m_prompts->texts(), QStringList());
        QCOMPARE(m_announced, (QList<QList<int>>{{2, 3, 7}}));
        QCOMPARE(m_page->vertifyModuleId(), 2);
        m_announced.clear();

        setUpsLockState(kZnd, "1");
        changeDevice(kZnd, [](DeviceProfile& p) { p.vertifyTable.moduleId = 5; });
        // Once unlocked with moduleId 5, the opening writes 5 to 400. The first online unit is
        // still 2, so nothing is announced.
        m_page->setDeviceJson(QJsonObject{{"DeviceName", kZnd}});
        QCOMPARE(takeWrites(), (QList<QStringList>{{kZnd, "6", "400", "5"}}));
        QVERIFY(m_announced.isEmpty()); // the first online module did not change

        // Choosing a module writes it and announces it; "all modules" announces the stored first module.
        m_page->moduleChooser()->setCurrentIndex(m_page->moduleChooser()->findData(0));
        // Data 0 is "所有模块": 0 is written, and the announcement repeats the stored first module 2.
        button(m_page->modelTable(), 0, 3)->click();
        QCOMPARE(takeWrites(), (QList<QStringList>{{kZnd, "6", "400", "0"}}));
        QCOMPARE(m_announced, (QList<QList<int>>{{2, 3, 7}}));
        m_announced.clear();

        // Hiding announces module 0.
        m_page->hide();
        // QTRY_COMPARE processes events until the announcement of module 0 arrives or the wait
        // times out.
        QTRY_COMPARE(m_announced, (QList<QList<int>>{{0, 3, 7}}));
        QCOMPARE(m_page->vertifyModuleId(), 0);
        removeUpsLockInfo(kZnd);
    }

    void openingWithoutName()
    {
        Groups groups;
        groups.cabinet = {item("241")};
        storeDevice(kKv31, groups);
        open(kKv31);
        // One item plus the restore row.
        QCOMPARE(m_page->equipmentTable()->rowCount(), 2);
        // Without DeviceName the page keeps its name but empties the table.
        m_page->setDeviceJson(QJsonObject{});
        QCOMPARE(m_page->deviceName(), kKv31);
        QCOMPARE(m_page->equipmentTable()->rowCount(), 0);
    }

    // Live data: the parts word enables the module rows of the listed keys.
    void liveParts_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("word");
        QTest::addColumn<QList<bool>>("enabled");
        QTest::addColumn<QString>("hint");
        // ZX word 5 has bits 0 and 2 set, enabling rows 0 (interver) and 2 (input). Word 0 enables
        // none and shows "无法校正". Under the ZND key the rows stay enabled while the hint still
        // reads "无法校正".
        QTest::newRow("ZX word 5") << "ZX" << 5 << QList<bool>{true, false, true, false} << "";
        QTest::newRow("ZX word 0") << "ZX" << 0 << QList<bool>{false, false, false, false} << "无法校正";
        QTest::newRow("ZND untouched") << "ZND" << 0 << QList<bool>{true, true, true, true} << "无法校正";
    }
    void liveParts()
    {
        QFETCH(QString, key);
        QFETCH(int, word);
        QFETCH(QList<bool>, enabled);
        QFETCH(QString, hint);
        Groups groups;
        groups.module = {item("401", "72", "interver"), item("404", "75", "byPass"), item("244", "13", "input"),
                         item("250", "50", "battery")};
        groups.cabinet = {item("241", "1", "byPass")};
        storeDevice(kZnx, groups, 0, key);
        changeDevice(kZnx, [word](DeviceProfile& p) {
            p.vertifyTable.calibratableMask = word;
            p.vertifyTable.model.items[0].value = "230.5";
            p.vertifyTable.equipment.items[0].value = "229.9";
            p.statusTable.statusWord81 = 1;
        });
        select(kZnx);
        open(kZnx);
        // All 80 registers are zero, yet the edits are expected to show the profile's stored
        // values.
        QVector<uint16> regs(80);
        emit bus()->sigVisualDataParser(kKv31, regs); // another device: nothing
        emit bus()->sigVisualDataParser(kZnx, regs);
        QList<bool> got;
        for (int r = 0; r < 4; ++r)
            got << button(m_page->modelTable(), r, 3)->isEnabled();
        QCOMPARE(got, enabled);
        QCOMPARE(m_page->modelHint()->text(), hint);
        // The module value appears only under ZX. The cabinet value appears for both keys, but its
        // button is enabled only under ZX.
        QCOMPARE(edit(m_page->modelTable(), 0, 1)->text(), key == "ZX" ? QString("230.5") : QString());
        QCOMPARE(edit(m_page->equipmentTable(), 0, 1)->text(), QString("229.9"));
        QCOMPARE(button(m_page->equipmentTable(), 0, 3)->isEnabled(), key == "ZX");

        // Hidden: nothing changes.
        m_page->hide();
        // A hidden page ignores live data, so the stored "1" never reaches the edit.
        changeDevice(kZnx, [](DeviceProfile& p) { p.vertifyTable.equipment.items[0].value = "1"; });
        emit bus()->sigVisualDataParser(kZnx, regs);
        QCOMPARE(edit(m_page->equipmentTable(), 0, 1)->text(), QString("229.9"));
    }
};

QTEST_MAIN(TestDeviceVertifyWgt)
#include "tst_devicevertifywgt.moc"
