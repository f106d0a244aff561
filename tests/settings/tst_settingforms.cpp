// The system, dry-contact, UPS information and rated forms offscreen:
// their special items and per-form rules on lists made in code, and the
// sample set's lists built, loaded, edited and turned into register
// writes by the register-write builder.

#include "rowformsupport.h"

#include "app/textdictionary.h"
#include "pagesupport.h"
#include "settings/batterysettingwgt.h"
#include "settings/contactsettingwgt.h"
#include "settings/ratedsettingwgt.h"
#include "settings/registerwritebuilder.h"
#include "settings/systemsettingwgt.h"
#include "settings/upssettingwgt.h"
#include "testsupport.h"

#include <QDir>
#include <QDockWidget>
#include <QRegExpValidator>
#include <QSettings>
#include <QTableWidget>
#include <QtTest>

using namespace EXmlParser;

namespace {

// Converts UTF-8 literals so that item names, option texts and prompts written in Chinese compare
// equal to the QStrings that the forms store.
QString u(const char* text) { return QString::fromUtf8(text); }

// Option texts for two-entry enable combos, paired with kZeroOne as the stored values, so index 0
// stands for "0" and index 1 for "1".
const QStringList kOnOff{u("禁止"), u("使能")};
const QStringList kZeroOne{"0", "1"};

QComboBox* comboIn(const SettingRowsForm& form, int row)
{
    // Column 2 of each row holds the editor widget. qobject_cast yields null when the cell is
    // empty or holds another widget type, and the tests rely on this to check that a row has no
    // combo.
    return qobject_cast<QComboBox*>(form.table()->cellWidget(row, 2));
}
QLineEdit* editIn(const SettingRowsForm& form, int row)
{
    // Returns null when the cell holds no line editor, for example a combo row, a LineEdit item of
    // the contact forms, or a row skipped at build.
    return qobject_cast<QLineEdit*>(form.table()->cellWidget(row, 2));
}

// The register writes of collected items: "register=value" in order.
QStringList writes(const QList<SettingInfo>& items)
{
    // Each built write becomes "register=v1,v2,..." in builder order. An invalid item index
    // reported by the builder is added as "invalid N", so that a bad item makes the comparison
    // fail instead of vanishing.
    const RegisterWriteBuilder::ModbusWrites built = RegisterWriteBuilder().modbusWrites(items);
    QStringList list;
    for (const auto& w : built.writes)
        list << w.registerIndex + "=" + w.values.join(",");
    if (built.invalidItem >= 0)
        list << QString("invalid %1").arg(built.invalidItem);
    return list;
}

void sendFocus(QWidget* widget, QEvent::Type type)
{
    // The event goes straight to the widget rather than moving real focus, so the editor's focus
    // handling runs offscreen without any window being active.
    QFocusEvent event(type, Qt::OtherFocusReason);
    QApplication::sendEvent(widget, &event);
}

// What the editor keeps after the operator typed `typed` into it and left.
QString typedAndLeft(QLineEdit* edit, const QString& typed)
{
    // Focus in, typing and focus out happen in that order, so the returned text is whatever the
    // editor kept after its leave handling ran.
    sendFocus(edit, QEvent::FocusIn);
    QTest::keyClicks(edit, typed);
    sendFocus(edit, QEvent::FocusOut);
    return edit->text();
}

QList<SettingInfo> countdownItems(const QString& enable, const QString& days)
{
    // Rows come in this fixed order: 0 system mode combo, 1 countdown enable combo, 2 countdown
    // days editor, 3 output voltage editor. The tests index comboIn and editIn with these numbers.
    return {rowItem(u("系统模式"), "ComboBox", "0", {u("单机"), u("并机"), "5"}, {"0", "1", "5"}),
            rowItem(u("关机倒计时使能"), "ComboBox", enable, kOnOff, kZeroOne),
            lineItem(u("关机倒计时天数"), days, "^[0-9]{1,3}$", u("范围0-365")),
            lineItem(u("调整输出电压"), "220", "^[0-9]{3}$")};
}

} // namespace

class TestSettingForms : public QObject
{
    Q_OBJECT
private slots:
    // Every test starts from dictionary 0, and cleanup reloads it after each test. Tests that
    // install language 1 therefore do not leak translated texts into the next test.
    void initTestCase() { QVERIFY(installLanguageFile(0)); }
    void cleanup() { loadTextDictionary(0); }

    // Each dock title starts as the source text. After language 1 is installed and a
    // RetranslateEvent is sent, the title must equal the dictionary text, must not be empty and
    // must differ from the source, so a missing dictionary entry cannot pass.
    void docksFollowTheLanguage()
    {
        SystemSettingWgt system;
        MainContactSettingWgt contacts;
        ASContactSettingWgt as;
        UPSSettingWgt ups;
        RatedSettingWgt rated;
        BatterySettingWgt battery;
        const QList<QPair<SettingRowsForm*, QString>> forms{
            {&system, u("系统设置")}, {&contacts, u("干接点设置")}, {&as, u("AS设置")},
            {&ups, u("UPS信息设置")}, {&rated, u("额定设置")},      {&battery, u("电池设置")}};
        for (const auto& f : forms)
            QCOMPARE(f.first->dock()->windowTitle(), f.second);
        QVERIFY(installLanguageFile(1));
        for (const auto& f : forms) {
            RetranslateEvent event;
            QVERIFY(QApplication::sendEvent(f.first, &event));
            QCOMPARE(f.first->dock()->windowTitle(), dictText(f.second));
            QVERIFY(!f.first->dock()->windowTitle().isEmpty());
            QVERIFY(f.first->dock()->windowTitle() != f.second);
        }
    }

    // ---- system form

    void systemOptionTexts()
    {
        QVERIFY(installLanguageFile(1));
        SystemSettingWgt form;
        // The system form translates combo texts through its own option set. Entries outside that
        // set stay exactly as given, which here covers "5", "BMS" and one Chinese entry.
        QCOMPARE(SystemSettingWgt::translatedOptions().size(), 27);
        QCOMPARE(form.dock()->windowTitle(), dictText("系统设置"));
        form.buildItems({rowItem("mode", "ComboBox", "1", {u("使能"), "5", u("电池"), "BMS", u("4级")},
                                 {"1", "5", "6", "7", "8"})});
        QCOMPARE(comboItems(comboIn(form, 0)), (QStringList{"Enabled", "5", u("电池"), "BMS", "Level 4"}));
    }

    // The days editor (row 2) is locked or freed by the enable combo (row 1). This happens only
    // while the form is shown, and a confirmation prompt is raised when it locks.
    void countdownEnableAndDays()
    {
        PromptRecorder prompts;
        SystemSettingWgt form;
        QList<SettingInfo> items = countdownItems("0", "30");
        form.buildItems(items);
        form.loadValues(items);
        QLineEdit* days = editIn(form, 2);
        QVERIFY(!days->isReadOnly());

        // Hidden: the choice leaves the days editor alone.
        comboIn(form, 1)->setCurrentIndex(1);
        QVERIFY(!days->isReadOnly());
        QVERIFY(prompts.texts().isEmpty());
        comboIn(form, 1)->setCurrentIndex(0);

        // Once the form is shown, choosing enable 1 locks the days editor and records exactly one
        // prompt. Choosing 0 frees it again only because the last load read 0.
        form.show();
        comboIn(form, 1)->setCurrentIndex(1);
        QVERIFY(days->isReadOnly());
        QCOMPARE(prompts.prompts(), (QList<QPair<QString, QString>>{{"PROMPT", dictText("确认操作")}}));
        comboIn(form, 1)->setCurrentIndex(0);
        QVERIFY(!days->isReadOnly()); // the last load read 0

        // A load that reads 1 while shown: the box again, and the choice of
        // the first entry no longer frees the editor.
        prompts.clear();
        // The list handed to loadValues is the device's view. A load reading "1" while the form is
        // shown locks the editor and prompts once, and after that even the disable entry leaves it
        // locked.
        items = countdownItems("1", "30");
        form.loadValues(items);
        QVERIFY(days->isReadOnly());
        QCOMPARE(prompts.texts().size(), 1);
        comboIn(form, 1)->setCurrentIndex(0);
        QVERIFY(days->isReadOnly());

        // The first entry is never collected, whatever the device holds.
        QList<SettingInfo> changed;
        // The combo sits on the disable entry while the device holds 1, yet nothing is collected.
        // The mode row is not collected either, because it still matches its loaded "0".
        form.collectChangedItems(items, changed);
        QVERIFY(changed.isEmpty());
        items = countdownItems("0", "30");
        // The form is hidden before the reload so that loading 0 neither prompts nor changes the
        // lock. The later choice of enable 1 then differs from the load and is the only item
        // collected.
        form.hide();
        form.loadValues(items);
        comboIn(form, 1)->setCurrentIndex(1);
        form.collectChangedItems(items, changed);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).typeName, u("关机倒计时使能"));
        QCOMPARE(changed.at(0).value, QString("1"));
    }

    // The days editor sits in row 0 with nothing above it, so the rule reads the enable value as 0
    // and leaves the editor writable, even though its item holds "1".
    void countdownDaysInTheFirstRow()
    {
        SystemSettingWgt form;
        const QList<SettingInfo> items{lineItem(u("关机倒计时天数"), "7"),
                                       rowItem(u("关机倒计时使能"), "ComboBox", "1", kOnOff, kZeroOne)};
        form.buildItems(items);
        form.loadValues(items);
        // Nothing above it: enable value 0, writable.
        QVERIFY(!editIn(form, 0)->isReadOnly());
        form.show();

        // A build without a days item forgets the row of the earlier one.
        PromptRecorder prompts;
        const QList<SettingInfo> other{lineItem("plain", "1"),
                                       rowItem(u("关机倒计时使能"), "ComboBox", "0", kOnOff, kZeroOne)};
        // The rebuild has no days item, so choosing enable 1 touches neither row 0 nor the
        // prompts. The row remembered from the earlier build is not reused.
        form.buildItems(other);
        form.loadValues(other);
        comboIn(form, 1)->setCurrentIndex(1);
        QVERIFY(!editIn(form, 0)->isReadOnly());
        QVERIFY(prompts.texts().isEmpty());
    }

    // At build the item's own pattern is installed as the validator. Load then swaps in
    // "[0-9]{0,3}", names the editor and writes a placeholder of the rated voltage plus or minus
    // 10: 230 gives 220-240.
    void outputVoltageEditor()
    {
        SystemSettingWgt form;
        form.setRatedVoltage("230");
        QCOMPARE(form.ratedVoltage(), 230);
        const QList<SettingInfo> items = countdownItems("0", "1");
        form.buildItems(items);
        QCOMPARE(qobject_cast<const QRegExpValidator*>(editIn(form, 3)->validator())->regExp().pattern(),
                 QString("^[0-9]{3}$"));
        form.loadValues(items);
        QLineEdit* volt = editIn(form, 3);
        QCOMPARE(volt->objectName(), QString("m_rateOpVolt"));
        QCOMPARE(volt->placeholderText(), dictText("范围") + "220-240");
        QCOMPARE(qobject_cast<const QRegExpValidator*>(volt->validator())->regExp().pattern(), QString("[0-9]{0,3}"));
        // Only one validator child remains, so the validator installed at build was removed rather
        // than left behind next to the new one.
        QCOMPARE(volt->findChildren<QValidator*>().size(), 1); // the one of the build went

        // A rated voltage that does not parse reads as 0, so the next load shows a range of
        // -10-10.
        form.setRatedVoltage("2x0");
        QCOMPARE(form.ratedVoltage(), 0);
        form.loadValues(items);
        QCOMPARE(volt->placeholderText(), dictText("范围") + "-10-10");
    }

    void systemSampleListToWrites()
    {
        PromptRecorder prompts;
        SystemSettingWgt form;
        // The sample system list has 16 items. Mode, machine count and countdown enable are set
        // before build so that the load raises no prompt and every row has a value to compare
        // against.
        QList<SettingInfo> items = sampleSettings("ZNDSetting.xml").systemSettings;
        QCOMPARE(items.size(), 16);
        itemNamed(items, u("系统模式"))->value = "0";
        itemNamed(items, u("机器数量"))->value = "2";
        itemNamed(items, u("关机倒计时使能"))->value = "0";
        form.buildItems(items);
        form.loadValues(items);
        QCOMPARE(form.table()->rowCount(), 16);
        QVERIFY(prompts.texts().isEmpty());

        // Untouched: nothing (values the device never sent included).
        QList<SettingInfo> changed;
        form.collectChangedItems(items, changed);
        QVERIFY(changed.isEmpty());

        // Row 0 index 1 and row 1 text "4" become the writes 301=1 and 302=4. The same changed
        // list is reused because the first collect left it empty.
        comboIn(form, 0)->setCurrentIndex(1);
        editIn(form, 1)->setText("4");
        form.collectChangedItems(items, changed);
        QCOMPARE(writes(changed), (QStringList{"301=1", "302=4"}));
    }

    // ---- dry-contact forms

    void contactRowsOfTwoLists()
    {
        // The two lists are stacked in one table: the first fills rows 0-2 and the second starts
        // at row 3, for 5 rows in all. A LineEdit item shows its value in column 1 and gets no
        // editor in column 2.
        QVERIFY(installLanguageFile(1));
        MainContactSettingWgt form;
        QCOMPARE(form.dock()->windowTitle(), dictText("干接点设置"));
        const QStringList options{u("无"), "EPO", " "};
        const QList<SettingInfo> first{rowItem("in1", "ComboBox", "0", options, {"0", "1", "2"}),
                                       rowItem("in2", "LineEdit", "9"),
                                       rowItem("in3", "ComboBox", "1", options, {"0", "1", "2"})};
        const QList<SettingInfo> second{rowItem("out1", "ComboBox", "2", options, {"0", "1", "2"}),
                                        rowItem("out2", "ComboBox", "0", options, {"0", "1", "2"})};
        form.buildItems(first, second);
        form.loadValues(first, second);
        QTableWidget* t = form.table();
        QCOMPARE(t->rowCount(), 5);
        QCOMPARE(t->item(3, 0)->text(), dictText("out1"));
        QVERIFY(t->item(0, 0)->toolTip().isEmpty());
        QVERIFY(!t->cellWidget(1, 2)); // no line editors
        QCOMPARE(qobject_cast<QLineEdit*>(t->cellWidget(1, 1))->text(), QString("9"));
        // Every option text of the contact form goes through the dictionary, including "EPO" and
        // the blank entry. Only the first entry has a language-1 text here.
        QCOMPARE(comboItems(comboIn(form, 0)), (QStringList{"None", dictText("EPO"), dictText(" ")})); // all looked up
        QCOMPARE(comboIn(form, 3)->currentIndex(), 2);

        // The blank entry is collected like any other.
        QList<SettingInfo> a = first, b = second;
        QList<SettingInfo> changed;
        comboIn(form, 0)->setCurrentIndex(2);
        comboIn(form, 4)->setCurrentIndex(1);
        // Collecting also writes the new value back into the passed list, as a.at(0) now reads
        // "2". Changed items come out in table order, first list then second.
        form.collectChangedItems(a, b, changed);
        QCOMPARE(changed.size(), 2);
        QCOMPARE(changed.at(0).typeName + "=" + changed.at(0).value, QString("in1=2"));
        QCOMPARE(changed.at(1).typeName + "=" + changed.at(1).value, QString("out2=1"));
        QCOMPARE(a.at(0).value, QString("2"));
    }

    void contactMismatchEndsOnlyItsList()
    {
        PromptRecorder prompts;
        // A combo item whose text count and value count differ raises one prompt naming it.
        ASContactSettingWgt form;
        QCOMPARE(form.dock()->windowTitle(), dictText("AS设置"));
        const QList<SettingInfo> first{rowItem("a1", "ComboBox", "0", kOnOff, kZeroOne),
                                       rowItem("broken", "ComboBox", "0", kOnOff, {"0"}),
                                       rowItem("a3", "ComboBox", "0", kOnOff, kZeroOne)};
        const QList<SettingInfo> second{rowItem("b1", "ComboBox", "1", kOnOff, kZeroOne),
                                        rowItem("b2", "ComboBox", "0", kOnOff, kZeroOne)};
        form.buildItems(first, second);
        // The faulty row keeps its name cell but gets no editor, and the rest of the first list
        // (row 2) is not built at all. The second list is still built at rows 3 and 4 and still
        // loads.
        QCOMPARE(prompts.texts(), QStringList{u("broken的名称和值的数量不一致")});
        QTableWidget* t = form.table();
        QVERIFY(comboIn(form, 0));
        QVERIFY(t->item(1, 0) && !t->cellWidget(1, 2));
        QVERIFY(!t->item(2, 0) && !t->cellWidget(2, 1));
        QVERIFY(comboIn(form, 3) && comboIn(form, 4));
        form.loadValues(first, second);
        QCOMPARE(comboIn(form, 3)->currentIndex(), 1);
    }

    void contactValueMatchingNoOption()
    {
        // A loaded value of 7 matches no option value, so the combo ends at index -1, and that is
        // never collected as a change.
        MainContactSettingWgt form;
        QList<SettingInfo> first{rowItem("in1", "ComboBox", "7", kOnOff, kZeroOne)};
        QList<SettingInfo> second;
        form.buildItems(first, second);
        form.loadValues(first, second);
        QComboBox* combo = comboIn(form, 0);
        QCOMPARE(combo->currentIndex(), -1); // nothing the operator chose
        QList<SettingInfo> changed;
        form.collectChangedItems(first, second, changed);
        QVERIFY(changed.isEmpty());

        // The operator's pick stays when the same value comes again.
        combo->setCurrentIndex(1);
        // setCurrentIndex does not emit activated, so the signal is sent by hand to make the form
        // treat index 1 as the operator's pick.
        emit combo->activated(1);
        form.loadValues(first, second);
        QCOMPARE(combo->currentIndex(), 1);
        // When the loaded value matches no option, column 1 shows the raw device value.
        QCOMPARE(qobject_cast<QLineEdit*>(form.table()->cellWidget(0, 1))->text(), QString("7"));
        form.collectChangedItems(first, second, changed);
        QCOMPARE(changed.size(), 1);
        // A matching value: column 1 shows it, the pick stays until it is
        // written; then the device's value is shown again.
        first[0].value = "0";
        form.loadValues(first, second);
        QCOMPARE(combo->currentIndex(), 1);
        QCOMPARE(qobject_cast<QLineEdit*>(form.table()->cellWidget(0, 1))->text(), combo->itemText(0));
        // forgetEdits drops the kept pick, so the next load shows the device's matching value
        // again, at index 0.
        form.forgetEdits();
        form.loadValues(first, second);
        QCOMPARE(combo->currentIndex(), 0);
    }

    void contactSampleListsToWrites()
    {
        // Every contact item is set to value "1" and raw 0x0101 before build, so that each collect
        // starts from known register bytes.
        const DeviceSettingTable table = sampleSettings("ZNDSetting.xml");
        MainContactSettingWgt form;
        QList<SettingInfo> in = table.inputContacts, out = table.outputContacts;
        for (QList<SettingInfo>* list : {&in, &out}) {
            for (SettingInfo& s : *list) {
                s.value = "1";
                s.rawValue = 0x0101;
            }
        }
        form.buildItems(in, out);
        form.loadValues(in, out);
        QCOMPARE(form.table()->rowCount(), in.size() + out.size());
        comboIn(form, 0)->setCurrentIndex(3);  // 377 high byte
        comboIn(form, 1)->setCurrentIndex(5);  // 377 low byte
        comboIn(form, 4)->setCurrentIndex(2);  // 379 high byte (first output)
        QList<SettingInfo> changed;
        form.collectChangedItems(in, out, changed);
        QCOMPARE(changed.size(), 3);
        // Both fields of 377 survive together.
        QCOMPARE(writes(changed), (QStringList{"377=769", "377=773", "379=513"}));
    }

    // ---- UPS information form

    void upsLineEditorsLockedForQlcCards_data()
    {
        // Only device names that begin with the QLC1 or QLC3 card prefix lock the editors. Another
        // card, a serial device or a QLC name later in the string leaves them free.
        QTest::addColumn<QString>("device");
        QTest::addColumn<bool>("locked");
        QTest::newRow("QLC1 card") << "SNMP(QLC1)_192.168.1.20" << true;
        QTest::newRow("QLC3 without address") << "SNMP(QLC3)" << true;
        QTest::newRow("KV11 card") << "SNMP(KV11)_192.168.1.20" << false;
        QTest::newRow("serial") << "ZND(60-1200kVA)_COM3_1" << false;
        QTest::newRow("QLC1 inside") << "X_SNMP(QLC1)" << false;
    }
    // When locked, line editors are both read-only and disabled, while combos stay usable. The
    // blank third option maps to the value "9", which is what gets collected.
    void upsLineEditorsLockedForQlcCards()
    {
        QFETCH(QString, device);
        QFETCH(bool, locked);
        UPSSettingWgt form;
        QList<SettingInfo> items{lineItem("model", "ABC", "^[ -~]{0,10}$", u("最多10个字符")),
                                 rowItem("beep", "ComboBox", u("是"), {u("是"), u("否"), " "}, {u("是"), "0", "9"}),
                                 lineItem("logo", "5")};
        form.buildItems(items, device);
        form.loadValues(items);
        for (int row : {0, 2}) {
            QCOMPARE(editIn(form, row)->isReadOnly(), locked);
            QCOMPARE(editIn(form, row)->isEnabled(), !locked);
        }
        // Combos change and are collected; the blank entry too.
        comboIn(form, 1)->setCurrentIndex(2);
        QList<SettingInfo> changed;
        form.collectChangedItems(items, changed);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).value, QString("9"));
    }

    // The UPS form shows its combo texts as stored, with no translation. The placeholder of an
    // editor with no pattern also stays as stored, while the placeholder of a validated editor is
    // translated.
    void upsTextsAsStored()
    {
        QVERIFY(installLanguageFile(1));
        UPSSettingWgt form;
        QCOMPARE(form.dock()->windowTitle(), QString("UPS information settings"));
        QVERIFY(form.dock()->minimumHeight() == 0);
        QCOMPARE(form.table()->minimumWidth(), 260);
        const QList<SettingInfo> items{rowItem("beep", "ComboBox", "0", {u("是"), u("否")}, kZeroOne),
                                       lineItem("plain", "1", {}, u("范围0-99")),
                                       lineItem("checked", "1", "^[0-9]{1,2}$", u("范围0-99"))};
        form.buildItems(items, "ZND(60-1200kVA)_COM3");
        QCOMPARE(comboItems(comboIn(form, 0)), (QStringList{u("是"), u("否")}));
        QCOMPARE(editIn(form, 1)->placeholderText(), u("范围0-99"));
        QVERIFY(!editIn(form, 1)->validator());
        QCOMPARE(editIn(form, 2)->placeholderText(), QString("Range 0-99"));

        // An emptied editor is never written.
        form.loadValues(items);
        editIn(form, 1)->clear();
        QList<SettingInfo> list = items;
        QList<SettingInfo> changed;
        form.collectChangedItems(list, changed);
        QVERIFY(changed.isEmpty());
    }

    // ---- rated form

    void ratedUsageCapacityRule()
    {
        // ratedCapacity stays 0 after build and is set only by a load. The usage editor gets its
        // name and digits-only validator at load, and only for the KVC11 device name.
        RatedSettingWgt form;
        QCOMPARE(form.dock()->windowTitle(), dictText("额定设置"));
        QList<SettingInfo> items{rowItem(u("额定容量"), "ComboBox", "3", {"1", "2", "3"}, {"1", "2", "3"}),
                                 lineItem(u("使用容量"), "2", "^[0-9]{1,4}$"),
                                 rowItem(u("模块容量"), "ComboBox", "1", {"1", "2"}, {"1", "2"})};
        form.buildItems(items, "KVC11/KPC11(1-3kVA)_COM4_1");
        QCOMPARE(form.ratedCapacity(), 0);
        QVERIFY(editIn(form, 1)->objectName().isEmpty());
        form.loadValues(items, "KVC11/KPC11(1-3kVA)_COM4_1");
        QCOMPARE(form.ratedCapacity(), 3);
        QCOMPARE(editIn(form, 1)->objectName(), QString("m_UsageCapacity"));
        QCOMPARE(qobject_cast<const QRegExpValidator*>(editIn(form, 1)->validator())->regExp().pattern(),
                 QString("^[0-9]*$"));
        QVERIFY(comboIn(form, 2)->isEnabled());

        // A value that is no number reads 0; a load without a name keeps
        // the rule; a value outside the options still counts.
        items[0].value = "x";
        // A rated value of "x" reads as 0. A load with an empty device name keeps the rule set by
        // the earlier named load. A value of 5, outside the options, still becomes the rated
        // capacity.
        form.loadValues(items, QString());
        QCOMPARE(form.ratedCapacity(), 0);
        items[0].value = "5";
        form.loadValues(items, QString());
        QCOMPARE(form.ratedCapacity(), 5);
        QCOMPARE(editIn(form, 1)->objectName(), QString("m_UsageCapacity"));

        // An emptied usage capacity is never written as 0.
        editIn(form, 1)->clear();
        QList<SettingInfo> changed;
        form.collectChangedItems(items, changed);
        QVERIFY(changed.isEmpty());

        // Other models: no rule.
        RatedSettingWgt other;
        // A ZND device gets no usage rule, so its usage editor stays unnamed after load.
        other.buildItems(items, "ZND(60-1200kVA)_COM3");
        other.loadValues(items, "ZND(60-1200kVA)_COM3");
        QVERIFY(qobject_cast<QLineEdit*>(other.table()->cellWidget(1, 2))->objectName().isEmpty());
    }

    // The rated form's rules on the rated list of every model of the sample
    // set, as its index file names it: the rated capacity comes from the row
    // the rule reads, the KVC11 keeps its usage capacity between 1 and it,
    // and the KV11 cannot choose its module capacity.
    void ratedRulesOnTheShippedLists_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("file");
        // Rows come from every .conf index file under the build directory, in name order. A file
        // without a SettingInfo entry adds no row, and each row carries the model name and the
        // setting file named there.
        const QDir dir(QStringLiteral(UPS_BIN_DIR) + "/Config/DeviceInfoMgr");
        for (const QString& name : dir.entryList({"*.conf"}, QDir::Files, QDir::Name)) {
            QSettings index(dir.filePath(name), QSettings::IniFormat);
            const QString file = index.value("DeviceInfo/SettingInfo").toString();
            if (!file.isEmpty())
                QTest::newRow(qPrintable(name)) << index.value("DeviceInfo/Name").toString() << file;
        }
    }
    void ratedRulesOnTheShippedLists()
    {
        QFETCH(QString, model);
        QFETCH(QString, file);
        QList<SettingInfo> items = sampleSettings(file).ratedSettings;
        // Returns the row of the first item whose name matches, or -1, which the check just below
        // turns into a failure naming the file.
        const auto rowOf = [&items](const char* name) {
            for (int i = 0; i < items.size(); ++i) {
                if (items.at(i).typeName == u(name))
                    return i;
            }
            return -1;
        };
        const int ratedRow = rowOf("额定容量");
        const int usageRow = rowOf("使用容量");
        const int moduleRow = rowOf("模块容量");
        QVERIFY2(ratedRow >= 0 && usageRow >= 0 && moduleRow >= 0, qPrintable(file));
        QCOMPARE(items.at(ratedRow).dataType, QString("ComboBox"));
        QCOMPARE(items.at(usageRow).dataType, QString("LineEdit"));
        QCOMPARE(items.at(moduleRow).dataType, QString("ComboBox"));
        // Every item takes its first option value, or an empty value when it has no options. The
        // rated capacity takes its last option, which must come out above 1, and the usage
        // capacity is set to 1.
        for (SettingInfo& s : items)
            s.value = s.optionValList.value(0);
        items[ratedRow].value = items.at(ratedRow).optionValList.last();
        items[usageRow].value = "1";

        RatedSettingWgt form;
        const QString device = model + "_127.0.0.1";
        form.buildItems(items, device);
        form.loadValues(items, device);
        QCOMPARE(form.ratedCapacity(), items.at(ratedRow).value.toInt());
        QVERIFY(form.ratedCapacity() > 1);
        // Only the small KV11 model disables the module capacity combo. Every other model in the
        // index keeps it enabled.
        QCOMPARE(comboIn(form, moduleRow)->isEnabled(), model != "KV11(1-3kVA)");
        QLineEdit* edit = editIn(form, usageRow);
        QVERIFY(edit);
        if (model != "KVC11/KPC11(1-3kVA)") {
            QVERIFY(edit->objectName().isEmpty());
            return;
        }
        // 1 to the rated capacity stays; more, 0 and nothing are put back.
        QCOMPARE(edit->objectName(), QString("m_UsageCapacity"));
        const QString top = QString::number(form.ratedCapacity());
        QCOMPARE(typedAndLeft(edit, top), top);
        // With the editor holding the rated capacity, typing one more, 0 or nothing and then
        // leaving puts the rated capacity back; a rated capacity of 3 turns a typed 4 into 3.
        QCOMPARE(typedAndLeft(edit, QString::number(form.ratedCapacity() + 1)), top);
        QCOMPARE(typedAndLeft(edit, "0"), top);
        QCOMPARE(typedAndLeft(edit, ""), top);
        QCOMPARE(typedAndLeft(edit, "1"), QString("1"));
    }

    void ratedModelLocks_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<bool>("moduleEnabled");
        QTest::addColumn<bool>("linesLocked");
        // KV11(1-3kVA) disables the module combo. Only the QLC cards lock the line editors, each
        // being read-only and disabled together.
        QTest::newRow("KV11 small") << "KV11(1-3kVA)_COM1_1" << false << false;
        QTest::newRow("KV11 big") << "KV11(6-20kVA)_COM1_1" << true << false;
        QTest::newRow("QLC1") << "SNMP(QLC1)_10.0.0.1" << true << true;
        QTest::newRow("QLC3") << "SNMP(QLC3)_10.0.0.1" << true << true;
    }
    void ratedModelLocks()
    {
        QFETCH(QString, device);
        QFETCH(bool, moduleEnabled);
        QFETCH(bool, linesLocked);
        QVERIFY(installLanguageFile(1));
        RatedSettingWgt form;
        QList<SettingInfo> items{rowItem(u("模块容量"), "ComboBox", "1", {"1", "2"}, {"1", "2"}),
                                 lineItem(u("模块使用容量"), "1"),
                                 rowItem(u("并机"), "ComboBox", "1", {u("有"), u("无"), u("是")}, {"0", "1", "2"}),
                                 rowItem("when", "DateTimeEdit", "2031/01/01 00:00:00")};
        form.buildItems(items, device);
        form.loadValues(items, device);
        QCOMPARE(comboIn(form, 0)->isEnabled(), moduleEnabled);
        QCOMPARE(editIn(form, 1)->isReadOnly(), linesLocked);
        QCOMPARE(editIn(form, 1)->isEnabled(), !linesLocked);
        // Two of the three options get their language-1 texts, and the third stays as stored. A
        // DateTimeEdit item gets no editor in column 2.
        QCOMPARE(comboItems(comboIn(form, 2)), (QStringList{"Present", "None", u("是")}));
        QVERIFY(!form.table()->cellWidget(3, 2));
    }

    void ratedAndUpsSampleListsToWrites()
    {
        const DeviceSettingTable table = sampleSettings("KVC11Setting.xml");
        RatedSettingWgt rated;
        UPSSettingWgt ups;
        QList<SettingInfo> ratedItems = table.ratedSettings;
        QList<SettingInfo> upsItems = table.upsSettings;
        QVERIFY(!ratedItems.isEmpty() && !upsItems.isEmpty());
        // Each rated item takes its first option value, or "1" when it has none. The loads then
        // match the lists, so the first collect finds nothing in either form.
        for (SettingInfo& s : ratedItems)
            s.value = s.optionValList.value(0, "1");
        const QString device = "KVC11/KPC11(1-3kVA)_COM4_1";
        rated.buildItems(ratedItems, device);
        rated.loadValues(ratedItems, device);
        ups.buildItems(upsItems, device);
        ups.loadValues(upsItems);
        QList<SettingInfo> changed;
        rated.collectChangedItems(ratedItems, changed);
        ups.collectChangedItems(upsItems, changed);
        QVERIFY(changed.isEmpty());

        // Rated row 4 index 1 gives 325=230. The eight typed UPS digits are split into two
        // four-digit values, written to registers 308 and 309, and rated writes come first because
        // rated is collected first.
        comboIn(rated, 4)->setCurrentIndex(1); // input voltage 230
        qobject_cast<QLineEdit*>(ups.table()->cellWidget(2, 2))->setText("20261213"); // serial number
        rated.collectChangedItems(ratedItems, changed);
        ups.collectChangedItems(upsItems, changed);
        QCOMPARE(writes(changed), (QStringList{"325=230", "308=2026", "309=1213"}));
    }
};

// QTEST_MAIN creates the application object the widgets need and runs each private slot, with its
// _data rows, between initTestCase and cleanup.
QTEST_MAIN(TestSettingForms)
#include "tst_settingforms.moc"
