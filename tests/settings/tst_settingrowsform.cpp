// The setting row form offscreen: its frame, the rows it builds, what it
// shows on load and what it collects, the box of a broken combo item, the
// focus rule of its line editors (events sent to them), the wheel and the
// retranslation of its title.

#include "rowformsupport.h"

#include "app/textdictionary.h"
#include "pagesupport.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QDockWidget>
#include <QFocusEvent>
#include <QHeaderView>
#include <QRegExpValidator>
#include <QTableWidget>
#include <QWheelEvent>
#include <QtTest>

using namespace EXmlParser;

namespace {

// The two option texts of the sample combo item. The optionTexts test also uses kEnable as a
// stored text: with language file 1 installed, the Listed and All modes are expected to show it as
// "Enabled".
const QString kEnable = QString::fromUtf8("使能");
const QString kDisable = QString::fromUtf8("禁止");

// Five rows: a combo, a line item with a validator rule and placeholder, a date-time, an item with
// an empty kind and one of the unknown kind "Spin". The build test expects the last two to get no
// editor in column 2. The combo's value "1" is the code of its second option, so a load selects
// index 1.
QList<SettingInfo> sampleItems()
{
    return {rowItem(QString::fromUtf8("过温控制"), "ComboBox", "1", {kDisable, kEnable}, {"0", "1"}),
            lineItem(QString::fromUtf8("机器数量"), "50", "^[0-9]{1,3}$", QString::fromUtf8("范围1-8")),
            rowItem(QString::fromUtf8("时间设置"), "DateTimeEdit", "2031/07/19 06:42:15"),
            rowItem(QString::fromUtf8("语言"), "", "0"),
            rowItem(QString::fromUtf8("屏幕保护"), "Spin", "1")};
}

// Sends the focus event straight to the widget without giving it real focus. The form's focus rule
// for line editors then runs offscreen, in the order the test chooses.
void sendFocus(QWidget* widget, QEvent::Type type)
{
    QFocusEvent event(type, Qt::OtherFocusReason);
    QApplication::sendEvent(widget, &event);
}

// One vertical wheel step of delta (120 is one notch) at a point inside the widget, with no
// buttons or modifiers. It returns whether the event ended up accepted.
bool sendWheel(QWidget* widget, int delta)
{
    QWheelEvent event(QPointF(5, 5), widget->mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
    return event.isAccepted();
}

// Writes each item as "typeName=value", so a whole collected list, order included, compares in a
// single QCOMPARE.
QStringList values(const QList<SettingInfo>& items)
{
    QStringList texts;
    for (const SettingInfo& s : items)
        texts << s.typeName + "=" + s.value;
    return texts;
}

} // namespace

class TestSettingRowsForm : public QObject
{
    Q_OBJECT
private slots:
    // Language file 0 gives the Chinese texts that the title and label checks expect. cleanup
    // reloads dictionary 0 after every test, because optionTexts and the retranslation test switch
    // to file 1 and later tests must see the same texts.
    void initTestCase() { QVERIFY(installLanguageFile(0)); }
    void cleanup() { loadTextDictionary(0); }

    void frame()
    {
        // The dock is expected to be a child named "CommandContorl" that the form returns. It
        // cannot move, float or close, and has the system-settings title and a minimum height of
        // 100.
        SettingRowsForm form(systemOptions());
        QDockWidget* dock = form.findChild<QDockWidget*>("CommandContorl");
        QVERIFY(dock);
        QCOMPARE(dock, form.dock());
        QCOMPARE(dock->features(), QDockWidget::NoDockWidgetFeatures);
        QCOMPARE(dock->allowedAreas(), Qt::NoDockWidgetArea);
        QCOMPARE(dock->windowTitle(), QString::fromUtf8("系统设置"));
        QCOMPARE(dock->minimumHeight(), 100);
        QCOMPARE(dock->widget()->objectName(), QString("DockContentWgt"));
        QTableWidget* table = form.table();
        QCOMPARE(table->parentWidget(), dock->widget());
        QVERIFY(table->horizontalHeader()->isHidden());
        QVERIFY(table->verticalHeader()->isHidden());
        // No rows: the three columns share the width.
        form.buildItems({});
        for (int c = 0; c < 3; ++c)
            QCOMPARE(table->horizontalHeader()->sectionResizeMode(c), QHeaderView::Stretch);
        // With rows, column 0 is as wide as its widest label needs and the
        // value columns take the rest.
        form.buildItems(sampleItems());
        form.resize(600, 300);
        form.show();
        // The widths are checked only once the window is exposed. Before that the table is not
        // laid out to the 600 by 300 size and the column checks would compare against stale
        // geometry.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        int widest = 0;
        for (int r = 0; r < table->rowCount(); ++r)
            widest = qMax(widest, table->fontMetrics().horizontalAdvance(table->item(r, 0)->text()));
        // Column 0 is expected to be 8 to 16 pixels wider than its widest label's text advance,
        // which leaves room for the cell padding.
        QVERIFY(table->columnWidth(0) >= widest + 8);
        QVERIFY(table->columnWidth(0) <= widest + 16);
        // The three columns fill the viewport exactly. Columns 1 and 2 split the rest and may
        // differ by one pixel when the remainder is odd.
        QCOMPARE(table->columnWidth(0) + table->columnWidth(1) + table->columnWidth(2), table->viewport()->width());
        QVERIFY(qAbs(table->columnWidth(1) - table->columnWidth(2)) <= 1);
        // Tall enough for every row.
        QVERIFY(table->viewport()->height() >= table->verticalHeader()->length());
        form.hide();
        // These are checked after hide because they belong to the table and do not depend on its
        // being shown.
        QCOMPARE(table->focusPolicy(), Qt::NoFocus);
        QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);

        // The rated page's options: no minimum dock height and content that expands both ways.
        // With these options the table is expected to keep a minimum width of 260.
        SettingRowsForm::Options o;
        o.title = QString::fromUtf8("额定设置");
        o.dockMinimumHeight = 0;
        o.expandingContent = true;
        SettingRowsForm rated(o);
        QCOMPARE(rated.dock()->minimumHeight(), 0);
        QCOMPARE(rated.dockContent()->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(rated.dockContent()->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(rated.table()->minimumWidth(), 260);
    }

    void buildMakesOneRowPerItem()
    {
        SettingRowsForm form(systemOptions());
        form.buildItems(sampleItems());
        QTableWidget* t = form.table();
        QCOMPARE(t->rowCount(), 5);
        QCOMPARE(t->columnCount(), 3);
        for (int r = 0; r < 5; ++r) {
            // The label is the stored typeName looked up through dictText. With the default
            // options its tooltip repeats the label.
            QCOMPARE(t->item(r, 0)->text(), dictText(sampleItems().at(r).typeName));
            QCOMPARE(t->item(r, 0)->toolTip(), t->item(r, 0)->text());
            auto* value = qobject_cast<QLineEdit*>(t->cellWidget(r, 1));
            QVERIFY(value);
            // Every row, whatever its kind, shows the device's value in a read-only line editor in
            // column 1. Column 2 holds the operator's editor, if the kind has one.
            QVERIFY(value->isReadOnly());
        }
        auto* combo = qobject_cast<QComboBox*>(t->cellWidget(0, 2));
        QVERIFY(combo);
        // The combo takes no focus. Its item data holds the option codes, so the second entry
        // carries "1".
        QCOMPARE(combo->focusPolicy(), Qt::NoFocus);
        QCOMPARE(combo->count(), 2);
        QCOMPARE(combo->itemData(1).toString(), QString("1"));
        auto* line = qobject_cast<QLineEdit*>(t->cellWidget(1, 2));
        QVERIFY(line);
        QCOMPARE(line->placeholderText(), dictText(QString::fromUtf8("范围1-8")));
        // The item's rule becomes a case-sensitive QRegExpValidator with the same pattern, and its
        // range text, looked up in the dictionary, becomes the placeholder.
        auto* validator = qobject_cast<const QRegExpValidator*>(line->validator());
        QVERIFY(validator);
        QCOMPARE(validator->regExp().pattern(), QString("^[0-9]{1,3}$"));
        QCOMPARE(validator->regExp().caseSensitivity(), Qt::CaseSensitive);
        auto* when = qobject_cast<QDateTimeEdit*>(t->cellWidget(2, 2));
        QVERIFY(when);
        QCOMPARE(when->objectName(), QString("ExtendDateTimeEdit"));
        QVERIFY(when->calendarPopup());
        QCOMPARE(when->calendarWidget()->locale().language(), QLocale::Chinese);
        // Before any load the date editor starts at the current time. The 60-second margin allows
        // for a slow run between build and check.
        QVERIFY(qAbs(when->dateTime().secsTo(QDateTime::currentDateTime())) < 60);
        // An empty or unknown kind shows label and value only.
        QVERIFY(!t->cellWidget(3, 2));
        QVERIFY(!t->cellWidget(4, 2));

        // A new build replaces every row.
        form.buildItems({sampleItems().at(1)});
        // A new build drops the earlier five rows and their editors, leaving only the line item.
        QCOMPARE(t->rowCount(), 1);
        QVERIFY(qobject_cast<QLineEdit*>(t->cellWidget(0, 2)));
    }

    void withoutToolTipAndValidator()
    {
        SettingRowsForm::Options o = systemOptions();
        o.labelToolTip = false;
        SettingRowsForm form(o);
        // lineItem is given no rule here, so the line editor is expected to have no validator.
        // labelToolTip false leaves the label without a tooltip.
        form.buildItems({lineItem("plain", "1")});
        QVERIFY(form.table()->item(0, 0)->toolTip().isEmpty());
        QVERIFY(!qobject_cast<QLineEdit*>(form.table()->cellWidget(0, 2))->validator());
    }

    // The same three option texts under each mode. AsStored shows them unchanged. Listed replaces
    // only kEnable ("Enabled") and keeps "有" and "5". All replaces every text, giving "Present"
    // for "有" and an empty text for "5".
    void optionTexts_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("shown");
        const QString other = QString::fromUtf8("有");
        QTest::newRow("as stored") << int(SettingRowsForm::OptionTexts::AsStored)
                                   << QStringList{kEnable, other, "5"};
        QTest::newRow("listed") << int(SettingRowsForm::OptionTexts::Listed)
                                << QStringList{"Enabled", other, "5"};
        QTest::newRow("all") << int(SettingRowsForm::OptionTexts::All) << QStringList{"Enabled", "Present", ""};
    }
    void optionTexts()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, shown);
        QVERIFY(installLanguageFile(1));
        SettingRowsForm::Options o = systemOptions();
        o.optionTexts = SettingRowsForm::OptionTexts(mode);
        SettingRowsForm form(o);
        form.buildItems({rowItem("c", "ComboBox", "0", {kEnable, QString::fromUtf8("有"), "5"}, {"0", "1", "2"})});
        auto* combo = qobject_cast<QComboBox*>(form.table()->cellWidget(0, 2));
        QCOMPARE(comboItems(combo), shown);
    }

    void emptyList()
    {
        SettingRowsForm form(systemOptions());
        form.buildItems(sampleItems());
        // Build, load and collect all accept empty lists. The earlier build's rows are removed and
        // nothing is collected.
        QList<SettingInfo> none;
        form.buildItems(none);
        QCOMPARE(form.table()->rowCount(), 0);
        form.loadValues(none);
        QList<SettingInfo> changed;
        form.collectChangedItems(none, changed);
        QVERIFY(changed.isEmpty());
    }

    void loadShowsTheValues()
    {
        SettingRowsForm form(systemOptions());
        const QList<SettingInfo> items = sampleItems();
        form.buildItems(items);
        form.loadValues(items);
        QTableWidget* t = form.table();
        auto cell = [t](int r) { return qobject_cast<QLineEdit*>(t->cellWidget(r, 1))->text(); };
        // Loading value "1" selects the combo entry whose code is "1", and column 1 shows that
        // entry's text rather than the code.
        QCOMPARE(qobject_cast<QComboBox*>(t->cellWidget(0, 2))->currentIndex(), 1);
        QCOMPARE(cell(0), kEnable); // the entry's text
        QCOMPARE(qobject_cast<QLineEdit*>(t->cellWidget(1, 2))->text(), QString("50"));
        QCOMPARE(cell(1), QString("50"));
        QCOMPARE(qobject_cast<QDateTimeEdit*>(t->cellWidget(2, 2))->dateTime(),
                 QDateTime(QDate(2031, 7, 19), QTime(6, 42, 15)));
        QCOMPARE(cell(3), QString("0"));
        QCOMPARE(cell(4), QString("1"));

        // Nothing changed: nothing collected.
        QList<SettingInfo> again = items;
        QList<SettingInfo> changed;
        form.collectChangedItems(again, changed);
        QVERIFY(changed.isEmpty());
        QCOMPARE(again, items);
    }

    void collectTakesTheEditsInRowOrder()
    {
        SettingRowsForm form(systemOptions());
        const QList<SettingInfo> items = sampleItems();
        form.buildItems(items);
        form.loadValues(items);
        QTableWidget* t = form.table();
        qobject_cast<QComboBox*>(t->cellWidget(0, 2))->setCurrentIndex(0);
        qobject_cast<QLineEdit*>(t->cellWidget(1, 2))->setText("050"); // a text, not a number
        qobject_cast<QDateTimeEdit*>(t->cellWidget(2, 2))->setDateTime(QDateTime(QDate(2032, 1, 2), QTime(3, 4, 5)));

        // Collect writes each edited value into the list in place and appends those items to
        // changed in row order. Row 3 has no editor and stays equal to the original item.
        QList<SettingInfo> list = items;
        QList<SettingInfo> changed;
        form.collectChangedItems(list, changed);
        QCOMPARE(values(changed), (QStringList{QString::fromUtf8("过温控制=0"), QString::fromUtf8("机器数量=050"),
                                               QString::fromUtf8("时间设置=2032/01/02 03:04:05")}));
        QCOMPARE(list.at(0).value, QString("0"));
        QCOMPARE(list.at(1).value, QString("050"));
        QCOMPARE(list.at(2).value, QString("2032/01/02 03:04:05"));
        QCOMPARE(list.at(3), items.at(3));
    }

    void emptyLineEditorIsNeverCollected()
    {
        SettingRowsForm form(systemOptions());
        QList<SettingInfo> items = {lineItem("a", "5")};
        form.buildItems(items);
        form.loadValues(items);
        // A cleared line editor counts as no input. Its item is not collected and keeps its stored
        // value "5".
        qobject_cast<QLineEdit*>(form.table()->cellWidget(0, 2))->clear();
        QList<SettingInfo> changed;
        form.collectChangedItems(items, changed);
        QVERIFY(changed.isEmpty());
        QCOMPARE(items.at(0).value, QString("5"));
    }

    void unmatchedComboShowsTheRawValueAndIsNotCollected()
    {
        SettingRowsForm form(systemOptions());
        // Value "7" matches neither code "0" nor "1". The combo is left with no selection, column
        // 1 shows the raw "7", and collect finds nothing because the operator picked nothing.
        QList<SettingInfo> items = {rowItem("c", "ComboBox", "7", {kDisable, kEnable}, {"0", "1"})};
        form.buildItems(items);
        form.loadValues(items);
        auto* combo = qobject_cast<QComboBox*>(form.table()->cellWidget(0, 2));
        QCOMPARE(combo->currentIndex(), -1);
        QCOMPARE(qobject_cast<QLineEdit*>(form.table()->cellWidget(0, 1))->text(), QString("7"));
        QList<SettingInfo> changed;
        form.collectChangedItems(items, changed);
        QVERIFY(changed.isEmpty());

        // Picked by the operator: collected.
        combo->setCurrentIndex(1);
        // Once the operator picks index 1, collect gives the option's code "1", not its text.
        form.collectChangedItems(items, changed);
        QCOMPARE(values(changed), QStringList{"c=1"});

        // The same unmatched value again: the pick stays until it is written;
        // afterwards the unmatched value clears it.
        items[0].value = "7";
        // A load with the same unmatched value keeps the operator's pick, because the form holds
        // edits until forgetEdits. After forgetEdits the unmatched value clears the selection
        // again.
        form.loadValues(items);
        QCOMPARE(combo->currentIndex(), 1);
        form.forgetEdits();
        form.loadValues(items);
        QCOMPARE(combo->currentIndex(), -1);
    }

    void blankEntry_data()
    {
        QTest::addColumn<bool>("collectBlank");
        QTest::newRow("never collected") << false;
        QTest::newRow("collected") << true;
    }
    void blankEntry()
    {
        QFETCH(bool, collectBlank);
        SettingRowsForm::Options o = systemOptions();
        o.collectBlankEntry = collectBlank;
        SettingRowsForm form(o);
        // The second option's text is a single space with code "9". It is collected only when
        // collectBlankEntry is set.
        QList<SettingInfo> items = {rowItem("c", "ComboBox", "0", {"a", " "}, {"0", "9"})};
        form.buildItems(items);
        form.loadValues(items);
        qobject_cast<QComboBox*>(form.table()->cellWidget(0, 2))->setCurrentIndex(1);
        QList<SettingInfo> changed;
        form.collectChangedItems(items, changed);
        QCOMPARE(values(changed), collectBlank ? QStringList{"c=9"} : QStringList{});
    }

    void comboWithoutOptionsIsNeverCollected()
    {
        SettingRowsForm form(systemOptions());
        // A combo item with no option lists still gets an empty combo box, and nothing is ever
        // collected from it.
        QList<SettingInfo> items = {rowItem("c", "ComboBox", "3")};
        form.buildItems(items);
        form.loadValues(items);
        auto* combo = qobject_cast<QComboBox*>(form.table()->cellWidget(0, 2));
        QVERIFY(combo);
        QCOMPARE(combo->count(), 0);
        QList<SettingInfo> changed;
        form.collectChangedItems(items, changed);
        QVERIFY(changed.isEmpty());
    }

    void unreadDateTimeIsCollectedOnlyWhenChanged()
    {
        SettingRowsForm form(systemOptions());
        // "2000/00/00 00:00:00" has month and day 00, so it is no valid date. Loading it and
        // collecting gives nothing until the operator sets a date. The date is then written as
        // yyyy/MM/dd hh:mm:ss.
        QList<SettingInfo> items = {rowItem("t", "DateTimeEdit", "2000/00/00 00:00:00")};
        form.buildItems(items);
        form.loadValues(items);
        QList<SettingInfo> changed;
        form.collectChangedItems(items, changed);
        QVERIFY(changed.isEmpty());
        auto* edit = qobject_cast<QDateTimeEdit*>(form.table()->cellWidget(0, 2));
        edit->setDateTime(QDateTime(QDate(2030, 5, 6), QTime(7, 8, 9)));
        form.collectChangedItems(items, changed);
        QCOMPARE(values(changed), QStringList{"t=2030/05/06 07:08:09"});
    }

    void twoListsFollowEachOther()
    {
        SettingRowsForm::Options o = systemOptions();
        // With mismatchEndsBuild off, the form lays out two lists one after the other: rows 0 to 2
        // for the first and rows 3 and 4 for the second.
        o.mismatchEndsBuild = false;
        SettingRowsForm form(o);
        QList<SettingInfo> first = {rowItem("in1", "ComboBox", "0", {"a", "b"}, {"0", "1"}),
                                    rowItem("in2", "ComboBox", "1", {"a", "b"}, {"0", "1"}),
                                    rowItem("in3", "ComboBox", "1", {"a", "b"}, {"0", "1"})};
        QList<SettingInfo> second = {rowItem("out1", "ComboBox", "0", {"a", "b"}, {"0", "1"}),
                                     rowItem("out2", "ComboBox", "1", {"a", "b"}, {"0", "1"})};
        form.buildItems(first, second);
        form.loadValues(first, second);
        QTableWidget* t = form.table();
        QCOMPARE(t->rowCount(), 5);
        QCOMPARE(t->item(3, 0)->text(), QString()); // "out1" is no dictionary text
        QCOMPARE(qobject_cast<QComboBox*>(t->cellWidget(3, 2))->currentIndex(), 0);
        qobject_cast<QComboBox*>(t->cellWidget(1, 2))->setCurrentIndex(0);
        qobject_cast<QComboBox*>(t->cellWidget(3, 2))->setCurrentIndex(1);
        QList<SettingInfo> changed;
        // Collecting over both lists gives the changes in row order across the two lists. It also
        // writes the new code back into the second list's item, so out1 becomes "1".
        form.collectChangedItems(first, second, changed);
        QCOMPARE(values(changed), (QStringList{"in2=0", "out1=1"}));
        QCOMPARE(second.at(0).value, QString("1"));

        // An empty first list puts the second list from row 0.
        QList<SettingInfo> none;
        form.buildItems(none, second);
        QCOMPARE(t->rowCount(), 2);
        QVERIFY(t->cellWidget(0, 2));
    }

    void mismatchEndsTheWholeBuild()
    {
        PromptRecorder prompts;
        // These items go to HookedRowsForm, with no options set by the test. The third item has
        // two texts but one code, so the build prompts once about it and stops there.
        HookedRowsForm form;
        const QList<SettingInfo> items = {rowItem("ok", "ComboBox", "0", {"a", "b"}, {"0", "1"}),
                                          lineItem("line", "1"),
                                          rowItem(QString::fromUtf8("坏项"), "ComboBox", "0", {"a", "b"}, {"0"}),
                                          lineItem("after", "2"),
                                          rowItem("later", "ComboBox", "0", {"a"}, {"0"})};
        form.buildItems(items);
        QCOMPARE(prompts.prompts().size(), 1);
        QCOMPARE(prompts.prompts().at(0).first, QString("PROMPT"));
        // The prompt text is the broken item's name followed by a fixed message.
        QCOMPARE(prompts.texts().at(0), QString::fromUtf8("坏项的名称和值的数量不一致"));
        QTableWidget* t = form.table();
        // The row count is already five when the build stops. Row 2 still has its label and value
        // but no editor, and rows 3 and 4 stay blank.
        QCOMPARE(t->rowCount(), 5);
        QVERIFY(t->cellWidget(0, 2));
        QVERIFY(t->cellWidget(1, 2));
        QVERIFY(t->item(2, 0));
        QVERIFY(t->cellWidget(2, 1));
        QVERIFY(!t->cellWidget(2, 2));
        for (int r : {3, 4}) {
            QVERIFY(!t->item(r, 0));
            QVERIFY(!t->cellWidget(r, 1));
            QVERIFY(!t->cellWidget(r, 2));
        }
        // builtCount, which a complete build raises to 1 in hooksOfTheForms, stays 0 when the
        // build ends early.
        QCOMPARE(form.builtCount, 0);
        // The combo box before the broken item still ignores the wheel.
        auto* combo = qobject_cast<QComboBox*>(t->cellWidget(0, 2));
        sendWheel(combo, -120);
        QCOMPARE(combo->currentIndex(), 0);

        // Load and collect leave the rows without editors alone.
        QList<SettingInfo> list = items;
        form.loadValues(list);
        // Row 3 was never given an editor, so changing its value to "9" yields nothing to collect.
        list[3].value = "9";
        QList<SettingInfo> changed;
        form.collectChangedItems(list, changed);
        QVERIFY(changed.isEmpty());
    }

    void mismatchEndsOnlyItsListInTheContactForms()
    {
        PromptRecorder prompts;
        SettingRowsForm::Options o = systemOptions();
        // With mismatchEndsBuild off, a mismatch ends only its own list. in1 has one text for two
        // codes and gets no editor, and in2's row stays empty. The second list is still built.
        o.mismatchEndsBuild = false;
        o.editorKinds = QStringList{"ComboBox"};
        SettingRowsForm form(o);
        const QList<SettingInfo> first = {rowItem("in1", "ComboBox", "0", {"a"}, {"0", "1"}),
                                          rowItem("in2", "ComboBox", "0", {"a"}, {"0"})};
        const QList<SettingInfo> second = {rowItem("out1", "ComboBox", "0", {"a"}, {"0"}),
                                           lineItem("out2", "3")};
        form.buildItems(first, second);
        // Only in1 is reported: in2 is never reached, so its own single text and code are not
        // checked.
        QCOMPARE(prompts.texts(), QStringList{QString::fromUtf8("in1的名称和值的数量不一致")});
        QTableWidget* t = form.table();
        QVERIFY(!t->cellWidget(0, 2));
        QVERIFY(!t->cellWidget(1, 1)); // the rest of the first list stays empty
        QVERIFY(qobject_cast<QComboBox*>(t->cellWidget(2, 2)));
        QVERIFY(t->cellWidget(3, 1));
        // editorKinds lists only "ComboBox", so out2, a line item, shows its value but has no
        // editor.
        QVERIFY(!t->cellWidget(3, 2)); // a line item has no editor in a contact form
    }

    void hooksOfTheForms()
    {
        HookedRowsForm form;
        QList<SettingInfo> items = {rowItem("guarded", "ComboBox", "1", {"a", "b"}, {"0", "1"}),
                                    rowItem("time", "TimeEdit", "07:00"), rowItem("date", "DateTimeEdit", "")};
        form.buildItems(items);
        QCOMPARE(form.builtCount, 1);
        form.loadValues(items);
        auto* time = qobject_cast<QTimeEdit*>(form.table()->cellWidget(1, 2));
        QVERIFY(time);
        QCOMPARE(time->time(), QTime(7, 0));
        time->setTime(QTime(7, 5));
        qobject_cast<QComboBox*>(form.table()->cellWidget(0, 2))->setCurrentIndex(0);
        QList<SettingInfo> changed;
        form.collectChangedItems(items, changed);
        // Both the combo and the time were changed, yet only the time is expected back, as "07:05"
        // in hh:mm form. The combo row named guarded is held back by this form.
        QCOMPARE(values(changed), QStringList{"time=07:05"});
        // Without "TimeEdit" among its kinds a form makes no time editor.
        SettingRowsForm plain(systemOptions());
        plain.buildItems(items);
        QVERIFY(!plain.table()->cellWidget(1, 2));
    }

    // The device's values arrive in blocks, each a load: what the operator
    // set in any kind of editor stays through them while column 1 follows
    // the device; forgetEdits hands every editor back to the next load.
    void loadsKeepTheOperatorsEdits()
    {
        HookedRowsForm form;
        QList<SettingInfo> items = {rowItem("combo", "ComboBox", "1", {"a", "b", "c"}, {"0", "1", "2"}),
                                    lineItem("line", "50"),
                                    rowItem("date", "DateTimeEdit", "2031/07/19 06:42:15"),
                                    rowItem("time", "TimeEdit", "07:00"),
                                    lineItem("untouched", "8"),
                                    lineItem("typing", "9")};
        form.buildItems(items);
        form.loadValues(items);
        QTableWidget* t = form.table();
        auto* combo = qobject_cast<QComboBox*>(t->cellWidget(0, 2));
        auto* line = qobject_cast<QLineEdit*>(t->cellWidget(1, 2));
        auto* date = qobject_cast<QDateTimeEdit*>(t->cellWidget(2, 2));
        auto* time = qobject_cast<QTimeEdit*>(t->cellWidget(3, 2));
        auto* untouched = qobject_cast<QLineEdit*>(t->cellWidget(4, 2));
        auto* typing = qobject_cast<QLineEdit*>(t->cellWidget(5, 2));
        // Right after a load nothing counts as an edit. Each change below makes hasEdits true.
        QVERIFY(!form.hasEdits());
        const QDateTime newDate(QDate(2032, 1, 2), QTime(3, 4, 5));
        combo->setCurrentIndex(2);
        line->setText("60");
        date->setDateTime(newDate);
        time->setTime(QTime(8, 30));
        sendFocus(typing, QEvent::FocusIn); // the operator is still typing here
        typing->setText("4");
        QVERIFY(form.hasEdits());

        // The next blocks, with other device values in every row.
        QList<SettingInfo> device = items;
        const QStringList deviceValues{"0", "55", "2033/03/03 03:03:03", "09:00", "18", "19"};
        for (int row = 0; row < device.size(); ++row)
            device[row].value = deviceValues.at(row);
        form.loadValues(device);
        // Two loads stand for two arriving blocks. The edited editors, and the line editor still
        // being typed in, keep the operator's text through both.
        form.loadValues(device);
        QCOMPARE(combo->currentIndex(), 2);
        QCOMPARE(line->text(), QString("60"));
        QCOMPARE(date->dateTime(), newDate);
        QCOMPARE(time->time(), QTime(8, 30));
        QCOMPARE(typing->text(), QString("4"));
        // untouched was never edited, so its editor follows the device value "18".
        QCOMPARE(untouched->text(), QString("18"));
        // Column 1 follows the device in every row. The combo's code "0" is shown as its entry
        // text "a".
        const QStringList shown{"a", "55", "2033/03/03 03:03:03", "09:00", "18", "19"};
        for (int row = 0; row < shown.size(); ++row)
            QCOMPARE(qobject_cast<QLineEdit*>(t->cellWidget(row, 1))->text(), shown.at(row));
        // The test leaves the typed-in editor before collecting. With no validator, the text "4"
        // stays in it.
        sendFocus(typing, QEvent::FocusOut);
        QList<SettingInfo> changed;
        QList<SettingInfo> list = device;
        // The untouched row is missing from changed because its editor holds "18", the same value
        // that list has.
        form.collectChangedItems(list, changed);
        QCOMPARE(values(changed), (QStringList{"combo=2", "line=60", "date=2032/01/02 03:04:05", "time=08:30",
                                               "typing=4"}));

        // Written: the values read back replace the editors again.
        form.forgetEdits();
        // After forgetEdits the next load puts the device's values into every editor, including
        // the ones edited before.
        QVERIFY(!form.hasEdits());
        for (int row = 0; row < device.size(); ++row)
            device[row].value = QStringList{"1", "61", "2034/04/04 04:04:04", "10:10", "28", "29"}.at(row);
        form.loadValues(device);
        QCOMPARE(combo->currentIndex(), 1);
        QCOMPARE(line->text(), QString("61"));
        QCOMPARE(date->dateTime(), QDateTime(QDate(2034, 4, 4), QTime(4, 4, 4)));
        QCOMPARE(time->time(), QTime(10, 10));
        QCOMPARE(typing->text(), QString("29"));
        QCOMPARE(untouched->text(), QString("28"));
    }

    // Entering a line editor without typing is no edit: a load then
    // renews the text the editor gives back when it is left empty.
    void loadWhileInAnEmptiedEditor()
    {
        HookedRowsForm form;
        QList<SettingInfo> items = {lineItem("a", "220")};
        form.buildItems(items);
        form.loadValues(items);
        auto* edit = qobject_cast<QLineEdit*>(form.table()->cellWidget(0, 2));
        // On entering, the editor is cleared without typing, so this is not counted as an edit.
        sendFocus(edit, QEvent::FocusIn);
        QVERIFY(!form.hasEdits());
        items[0].value = "230";
        form.loadValues(items);
        // A load while the editor has focus leaves it empty but renews the text it will restore.
        QCOMPARE(edit->text(), QString());
        sendFocus(edit, QEvent::FocusOut);
        // Leaving the editor empty puts back the newest loaded value, "230", not the "220" that
        // was there on entering.
        QCOMPARE(edit->text(), QString("230"));
        QVERIFY(!form.hasEdits());
    }

    // What a line editor shows after focus-out. Nothing typed restores the stored "220". A text
    // the three-digit rule accepts is kept, and an intermediate one like "23" is replaced by
    // "220". With no validator any text is kept. For the item named "range", "5" is kept although
    // the pattern would refuse it, "11" is refused, and empty restores the stored text.
    void focusKeepsAndRestoresTheText_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("regExp");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("left");
        QTest::newRow("nothing typed") << "a" << "^[0-9]{3}$" << "" << "220";
        QTest::newRow("acceptable") << "a" << "^[0-9]{3}$" << "230" << "230";
        QTest::newRow("intermediate") << "a" << "^[0-9]{3}$" << "23" << "220";
        QTest::newRow("no validator") << "a" << "" << "x" << "x";
        QTest::newRow("range rule accepts") << "range" << "^[0-9]{3}$" << "5" << "5";
        QTest::newRow("range rule refuses") << "range" << "^[0-9]{3}$" << "11" << "220";
        QTest::newRow("range rule, empty") << "range" << "" << "" << "220";
    }
    void focusKeepsAndRestoresTheText()
    {
        QFETCH(QString, name);
        QFETCH(QString, regExp);
        QFETCH(QString, typed);
        QFETCH(QString, left);
        HookedRowsForm form;
        QList<SettingInfo> items = {lineItem(name, "220", regExp)};
        form.buildItems(items);
        form.loadValues(items);
        auto* edit = qobject_cast<QLineEdit*>(form.table()->cellWidget(0, 2));
        sendFocus(edit, QEvent::FocusIn);
        QCOMPARE(edit->text(), QString());
        // On focus-in the shown text moves into the editor's "Contents" property, and the editor
        // is left empty.
        QCOMPARE(edit->property("Contents").toString(), QString("220"));
        edit->setText(typed);
        sendFocus(edit, QEvent::FocusOut);
        QCOMPARE(edit->text(), left);
    }

    void wheelNeverChangesACombo()
    {
        SettingRowsForm form(systemOptions());
        const QList<SettingInfo> items = sampleItems();
        form.buildItems(items);
        form.loadValues(items);
        auto* combo = qobject_cast<QComboBox*>(form.table()->cellWidget(0, 2));
        // The form filters the wheel on its combos, so two notches in either direction leave the
        // loaded index 1 unchanged.
        sendWheel(combo, 120);
        sendWheel(combo, -120);
        QCOMPARE(combo->currentIndex(), 1);
        // A combo box outside the form still turns: the filter is the form's.
        QComboBox free;
        free.addItems({"a", "b"});
        sendWheel(&free, -120);
        QCOMPARE(free.currentIndex(), 1);
    }

    void retranslationRenamesTheDock()
    {
        // A retranslation renames the dock at once but keeps the row labels. The labels follow the
        // new dictionary only at the next build.
        SettingRowsForm form(systemOptions());
        form.buildItems(sampleItems());
        const QString label = form.table()->item(0, 0)->text();
        QVERIFY(installLanguageFile(1));
        RetranslateEvent event;
        // sendEvent is expected to return true, that is, the form handles the retranslation event.
        QVERIFY(QApplication::sendEvent(&form, &event));
        QCOMPARE(form.dock()->windowTitle(), QString("System Settings"));
        QCOMPARE(form.table()->item(0, 0)->text(), label); // rows follow at the next build
        form.buildItems(sampleItems());
        QVERIFY(form.table()->item(0, 0)->text() != label);
    }
};

QTEST_MAIN(TestSettingRowsForm)
#include "tst_settingrowsform.moc"
