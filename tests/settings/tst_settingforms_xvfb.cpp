// The setting forms in real windows on an X display: the range rules of
// the output voltage, the usage capacity and the battery voltages on
// leaving the editor, the wheel over the battery time editors, and every
// form built from the sample set's lists and grabbed in both languages
// with no label, option or cell text cut off. With UPS_SHOTS_DIR set the
// grabs are saved there as PNG files.
// Needs DISPLAY (./test.sh starts Xvfb); skipped without one.

#include "rowformsupport.h"

#include "app/textdictionary.h"
#include "pagesupport.h"
#include "settings/batterysettingwgt.h"
#include "settings/codebitgridwgt.h"
#include "settings/contactsettingwgt.h"
#include "settings/ratedsettingwgt.h"
#include "settings/systemsettingwgt.h"
#include "settings/upssettingwgt.h"

#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTableWidget>
#include <QTimeEdit>
#include <QWheelEvent>
#include <QtTest>

#include <memory>

using namespace EXmlParser;

namespace {

// Chinese labels are written as UTF-8 byte literals in this source, so they are decoded explicitly
// before use as row labels.
QString u(const char* text) { return QString::fromUtf8(text); }

// Moves the keyboard focus to the widget, as a click would.
bool focus(QWidget* w)
{
    // The reason is passed so the editor sees the same focus-in as from a mouse click.
    w->setFocus(Qt::MouseFocusReason);
    // Polls for up to five seconds and returns false if the focus never arrives, so callers can
    // fail instead of typing into nothing.
    return QTest::qWaitFor([w] { return w->hasFocus(); }, 5000);
}

// Resizes before showing so the first layout already uses the final size.
bool showActive(QWidget* w, const QSize& size)
{
    w->resize(size);
    w->show();
    w->activateWindow();
    // Waits until the window is active, because a widget in an inactive window never reports
    // hasFocus() and focus() would time out.
    return QTest::qWaitForWindowActive(w);
}

// Types the text into the editor and moves the focus to `next`; the
// editor's text afterwards.
QString typeAndLeave(QLineEdit* edit, const QString& text, QWidget* next)
{
    // The marker text never equals any expected value, so a focus failure shows up as a readable
    // QCOMPARE mismatch.
    if (!focus(edit))
        return "<no focus>";
    QTest::keyClicks(edit, text);
    // Leaving the editor is what triggers the form's checks; the text is read only afterwards, so
    // anything the form restores or corrects on losing focus is included.
    if (!focus(next))
        return "<no focus>";
    return edit->text();
}

// Texts that do not fit where they are shown: row labels in their column,
// combo entries in the combo's text field, check cells in their column,
// dock titles in their docks.
QStringList cutTexts(QWidget* root)
{
    QStringList cut;
    // Every table under the root is checked, including tables not currently visible.
    for (QTableWidget* t : root->findChildren<QTableWidget*>()) {
        const QFontMetrics fm(t->font());
        // Room for a check box: the style's indicator width plus 8 px of spacing before the text.
        const int checkBox = t->style()->pixelMetric(QStyle::PM_IndicatorWidth) + 8;
        for (int r = 0; r < t->rowCount(); ++r) {
            for (int c = 0; c < t->columnCount(); ++c) {
                const QTableWidgetItem* item = t->item(r, c);
                if (!item || item->text().isEmpty())
                    continue;
                // Only a cell that shows a check box needs room for it.
                const int extra = 8 + (item->data(Qt::CheckStateRole).isValid() ? checkBox : 0);
                // Example: a 90 px check-cell text with a 13 px indicator needs 90 + 8 + 21 = 119
                // px, so it is reported as cut in a 115 px column.
                if (fm.horizontalAdvance(item->text()) + extra > t->columnWidth(c))
                    cut << item->text();
            }
        }
    }
    // All entries are measured, not only the current one, since the user may choose any of them.
    for (QComboBox* combo : root->findChildren<QComboBox*>()) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        // Forced non-editable so the measured rectangle is the text field of a plain drop-down,
        // without room reserved for a line editor.
        option.editable = false;
        const QRect field =
            combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
        const QFontMetrics fm(combo->font());
        for (int i = 0; i < combo->count(); ++i) {
            // The bare advance of the text is compared with the whole field width, with no margin
            // added.
            if (fm.horizontalAdvance(combo->itemText(i)) > field.width())
                cut << combo->itemText(i);
        }
    }
    for (QDockWidget* dock : root->findChildren<QDockWidget*>()) {
        // 16 px is allowed for the title bar's margins and buttons beside the title.
        if (QFontMetrics(dock->font()).horizontalAdvance(dock->windowTitle()) + 16 > dock->width())
            cut << dock->windowTitle();
    }
    return cut;
}

void saveShot(QWidget* w, const QString& name)
{
    // When the variable is unset or empty, no file is written and no check is made.
    const QString dir = qEnvironmentVariable("UPS_SHOTS_DIR");
    if (!dir.isEmpty())
        QVERIFY(w->grab().save(dir + "/" + name + ".png"));
}

// Device values for every item of a list: the first option, or "1".
void fillValues(QList<SettingInfo>& items)
{
    // A combo with no option values gets an empty value, because value(0) on an empty list returns
    // a default string. "07:00" is the time the wheel test later expects to find unchanged.
    for (SettingInfo& s : items)
        s.value = s.dataType == "ComboBox" ? s.optionValList.value(0) : s.dataType == "TimeEdit" ? "07:00" : "1";
}

} // namespace

// Each slot builds its own form and shows it in a real window; the forms share no state between
// slots except the installed language and font.
class TestSettingFormsXvfb : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Any platform other than xcb, such as offscreen, skips the whole class.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X display (./test.sh starts Xvfb)");
        // Language 0 (Chinese) is the starting dictionary that the row labels in the range tests
        // are written in.
        QVERIFY(installLanguageFile(0));
        QVERIFY(useProgramFont());
    }
    // Restores language 0 after every test function, because the two-language test leaves language
    // 1 installed on its English row.
    void cleanup() { loadTextDictionary(0); }

    void outputVoltageRange()
    {
        SystemSettingWgt form;
        // The rated voltage must be set before buildItems and loadValues so the limits are in
        // place when the editor is created.
        form.setRatedVoltage("230");
        const QList<SettingInfo> items{lineItem(u("调整输出电压"), "230", "^[0-9]{3}$"),
                                       lineItem(u("机器数量"), "2", "^[1-8]$")};
        form.buildItems(items);
        form.loadValues(items);
        QVERIFY(showActive(&form, {700, 200}));
        // Column 2 of each row holds the editor widget; row 1's editor only serves as a place to
        // move the focus to.
        QLineEdit* volt = qobject_cast<QLineEdit*>(form.table()->cellWidget(0, 2));
        QWidget* other = form.table()->cellWidget(1, 2);
        // With a rating of 230, the shown results are: 219 and 241 are refused and 230 stays,
        // while 220 and 240 are kept.
        QCOMPARE(typeAndLeave(volt, "219", other), QString("230"));
        QCOMPARE(typeAndLeave(volt, "241", other), QString("230"));
        QCOMPARE(typeAndLeave(volt, "220", other), QString("220"));
        QCOMPARE(typeAndLeave(volt, "240", other), QString("240"));
        QCOMPARE(typeAndLeave(volt, "2405", other), QString("240")); // three digits at most
        // Leaving the editor empty does not clear the stored value; the last accepted one comes
        // back.
        QCOMPARE(typeAndLeave(volt, "", other), QString("240"));
    }

    void usageCapacityRange()
    {
        RatedSettingWgt form;
        const QList<SettingInfo> items{rowItem(u("额定容量"), "ComboBox", "3", {"1", "2", "3"}, {"1", "2", "3"}),
                                       lineItem(u("使用容量"), "1", "^[0-9]{1,4}$"),
                                       lineItem(u("模块使用容量"), "1")};
        // The same device name is passed to both build and load, because the limits depend on the
        // model.
        form.buildItems(items, "KVC11/KPC11(1-3kVA)_COM4_1");
        form.loadValues(items, "KVC11/KPC11(1-3kVA)_COM4_1");
        QVERIFY(showActive(&form, {700, 200}));
        QLineEdit* usage = qobject_cast<QLineEdit*>(form.table()->cellWidget(1, 2));
        QWidget* other = form.table()->cellWidget(2, 2);
        // With a rated capacity of 3, the results are: 2 is kept, while 0, 4 and empty are refused
        // and the previous 2 stays.
        QCOMPARE(typeAndLeave(usage, "2", other), QString("2"));
        QCOMPARE(typeAndLeave(usage, "0", other), QString("2"));
        QCOMPARE(typeAndLeave(usage, "4", other), QString("2"));
        QCOMPARE(typeAndLeave(usage, "", other), QString("2"));
        QCOMPARE(typeAndLeave(usage, "a3", other), QString("3")); // letters never get in
        // Another rated capacity chosen: the limit stays until the next load.
        qobject_cast<QComboBox*>(form.table()->cellWidget(0, 2))->setCurrentIndex(0);
        QCOMPARE(typeAndLeave(usage, "3", other), QString("3"));
    }

    void batteryVoltageValidators()
    {
        BatterySettingWgt form;
        QList<BatteryGroup> groups = sampleSettings("ZNDSetting.xml").batteryGroups;
        fillValues(groups[0].items);
        groups[0].items[0].value = "1"; // lithium
        form.setDeviceName("ZND(60-1200kVA)_COM3_1");
        form.buildItems(groups, "BATTERY_ZND");
        form.loadValues(groups, "BATTERY_ZND");
        // The window is tall enough that the rows used here are in view without scrolling.
        QVERIFY(showActive(&form, {800, 700}));
        auto edit = [&form](int row) { return qobject_cast<QLineEdit*>(form.table()->cellWidget(row, 2)); };
        // The loaded value was "1", yet the editor shows 3.45, so the form sets its own default
        // text for the lithium kind.
        QCOMPARE(edit(3)->text(), QString("3.45"));
        QCOMPARE(typeAndLeave(edit(3), "3.2", edit(2)), QString("3.45")); // "3.2" never completes
        QCOMPARE(typeAndLeave(edit(3), "4.12", edit(2)), QString("4.12"));
        QCOMPARE(typeAndLeave(edit(5), "2.81", edit(2)), QString("2.8")); // the "1" never gets in
        QCOMPARE(typeAndLeave(edit(5), "2.9", edit(2)), QString("2.8"));
        QCOMPARE(typeAndLeave(edit(5), "2.65", edit(2)), QString("2.65"));

        // Lead-acid chosen: the lead-acid ranges.
        qobject_cast<QComboBox*>(form.table()->cellWidget(0, 2))->setCurrentIndex(0);
        QCOMPARE(edit(3)->text(), QString("2.25"));
        QCOMPARE(typeAndLeave(edit(4), "2.18", edit(2)), QString("2.25"));
        QCOMPARE(typeAndLeave(edit(4), "2.4", edit(2)), QString("2.4"));
    }

    void wheelOverTimeEditorsChangesNothing()
    {
        BatterySettingWgt form;
        QList<BatteryGroup> groups = sampleSettings("ZNDSetting.xml").batteryGroups;
        fillValues(groups[0].items);
        groups[0].items[16].value = "1"; // peak shaving on: the time editors are free
        form.setDeviceName("ZND(60-1200kVA)_COM3_1");
        form.buildItems(groups, "BATTERY_ZND");
        form.loadValues(groups, "BATTERY_ZND");
        QVERIFY(showActive(&form, {800, 900}));
        // Row 18 holds a time editor; with peak shaving off it would be read-only, which the next
        // check rules out.
        auto* time = qobject_cast<QTimeEdit*>(form.table()->cellWidget(18, 2));
        QVERIFY(time && !time->isReadOnly());
        // At 900 px the table may not show row 18, and a hidden editor cannot take the focus.
        form.table()->scrollToBottom();
        QVERIFY(QTest::qWaitFor([time] { return time->isVisible(); }, kWaitSlackMs));
        QVERIFY(focus(time));
        const QPoint at = time->rect().center();
        // Two notches up and one down; any wheel handling would leave a net change of one step, so
        // an unchanged time proves the wheel is ignored.
        for (int delta : {120, 120, -120}) {
            // Angle delta 120 is one wheel notch; there is no pixel delta, no buttons, no
            // modifiers and no inverted direction.
            QWheelEvent wheel(at, time->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(time, &wheel);
        }
        // 07:00 is the value fillValues gave every time editor.
        QCOMPARE(time->time(), QTime(7, 0));
        // The keyboard still steps it.
        QTest::keyClick(time, Qt::Key_Up);
        QVERIFY(time->time() != QTime(7, 0));
    }

    void sampleFormsInBothLanguages_data()
    {
        QTest::addColumn<int>("language");
        // The row's integer is passed directly to installLanguageFile: 0 for Chinese, 1 for
        // English.
        QTest::newRow("Chinese") << 0;
        QTest::newRow("English") << 1;
    }
    void sampleFormsInBothLanguages()
    {
        QFETCH(int, language);
        QVERIFY(installLanguageFile(language));
        const QString suffix = language == 0 ? "zh" : "en";
        const struct {
            QString file;
            QString device;
        } models[] = {{"ZNDSetting.xml", "ZND(60-1200kVA)_COM3_1"},
                      {"ZNXSetting.xml", "ZNX/ZEX(10-600kVA)_COM3_2"},
                      {"KV31Setting.xml", "KV31(10-20kVA)_COM3_3"},
                      {"KVC11Setting.xml", "KVC11/KPC11(1-3kVA)_COM3_4"}};
        for (const auto& m : models) {
            DeviceSettingTable table = sampleSettings(m.file);
            QVERIFY2(!table.systemSettings.isEmpty(), qPrintable(m.file));
            // Example: "ZNDSetting.xml" gives "ZND", then "znd-zh" or "znd-en".
            const QString tag = m.file.section("Setting", 0, 0).toLower() + "-" + suffix;
            fillValues(table.systemSettings);
            fillValues(table.ratedSettings);
            fillValues(table.upsSettings);
            for (QList<SettingInfo>* list :
                 {&table.inputContacts, &table.outputContacts, &table.asInputContacts, &table.asOutputContacts})
                fillValues(*list);

            // The list owns the forms; they are deleted when the list goes out of scope at the end
            // of each model's pass.
            std::vector<std::pair<QString, std::unique_ptr<QWidget>>> forms;
            auto system = std::make_unique<SystemSettingWgt>();
            system->setRatedVoltage("220");
            system->buildItems(table.systemSettings);
            system->loadValues(table.systemSettings);
            forms.emplace_back("system", std::move(system));

            auto contacts = std::make_unique<MainContactSettingWgt>();
            contacts->buildItems(table.inputContacts, table.outputContacts);
            contacts->loadValues(table.inputContacts, table.outputContacts);
            forms.emplace_back("contacts", std::move(contacts));
            // The auxiliary contact form is added only when the model has at least one such
            // contact.
            if (!table.asInputContacts.isEmpty() || !table.asOutputContacts.isEmpty()) {
                auto as = std::make_unique<ASContactSettingWgt>();
                as->buildItems(table.asInputContacts, table.asOutputContacts);
                as->loadValues(table.asInputContacts, table.asOutputContacts);
                forms.emplace_back("ascontacts", std::move(as));
            }

            auto ups = std::make_unique<UPSSettingWgt>();
            ups->buildItems(table.upsSettings, m.device);
            ups->loadValues(table.upsSettings);
            forms.emplace_back("ups", std::move(ups));

            auto rated = std::make_unique<RatedSettingWgt>();
            rated->buildItems(table.ratedSettings, m.device);
            rated->loadValues(table.ratedSettings, m.device);
            forms.emplace_back("rated", std::move(rated));

            if (!table.batteryGroups.isEmpty()) {
                auto battery = std::make_unique<BatterySettingWgt>();
                // The battery groups were not filled above; only group 0 is filled, and its type
                // picks the group the form shows.
                fillValues(table.batteryGroups[0].items);
                battery->setDeviceName(m.device);
                battery->setRatedValues({"120", "120", "0", "50"});
                battery->buildItems(table.batteryGroups, table.batteryGroups.at(0).batteryType);
                battery->loadValues(table.batteryGroups, table.batteryGroups.at(0).batteryType);
                forms.emplace_back("battery", std::move(battery));
            }

            auto systemCode = std::make_unique<SystemCodeSettingWgt>();
            systemCode->buildItems(table.systemCodeGroups);
            systemCode->loadValues(table.systemCodeGroups);
            forms.emplace_back("systemcode", std::move(systemCode));
            auto custom = std::make_unique<CustomSettingWgt>();
            custom->buildItems(table.customCodeGroups);
            custom->loadValues(table.customCodeGroups);
            forms.emplace_back("customcode", std::move(custom));

            for (auto& [name, form] : forms) {
                // Each form as wide as the workspace of a maximised window
                // on a 1366-pixel screen beside the device list, and tall
                // enough for all its rows.
                const int rows = [shown = form.get()] {
                    int n = 0;
                    for (QTableWidget* t : shown->findChildren<QTableWidget*>())
                        n += t->rowCount() + 2;
                    return n;
                }();
                // Example: a single 20-row table gives 22 × 32 + 80 = 784 px; a form gets at least
                // 200 px.
                QVERIFY(showActive(form.get(), {1100, qMax(200, rows * 32 + 80)}));
                // A short wait lets pending layout and resize events settle before widths are
                // measured.
                QTest::qWait(50);
                const QStringList cut = cutTexts(form.get());
                // The failure message names the model, language, form and each cut text, so a
                // single run lists every problem.
                QVERIFY2(cut.isEmpty(), qPrintable(tag + " " + name + ": " + cut.join(" | ")));
                saveShot(form.get(), tag + "-" + name);
                // Hidden before the next form is shown, so only one test window is active at a
                // time.
                form->hide();
            }
        }
    }
};

UPS_TEST_MAIN_ON_DISPLAY(TestSettingFormsXvfb)
#include "tst_settingforms_xvfb.moc"
