/*
 * Builds a three-column table of setting items inside a fixed dock. Column 0 holds the translated
 * label, column 1 a read-only copy of the device's value, and column 2 an editor chosen by the
 * item's dataType: a combo box, a line editor, a date-time editor, or one a subclass makes.
 * Several lists are laid out back to back, so item k of a list sits at the sum of the earlier
 * lists' sizes plus k. Build, load and collect must therefore get the same lists in the same
 * order. Each load is bracketed by beginLoad/endLoad so that editors the operator changed keep
 * their entries. Collect writes changed values back into the lists and appends them to `changed`.
 * Virtual hooks let subclasses shape editors, loading and collecting.
 */
#include "settings/settingrowsform.h"

#include "app/prompt.h"
#include "app/settingsfiles.h"
#include "app/textdictionary.h"

#include <QAbstractSpinBox>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDockWidget>
#include <QEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QtMath>
#include <QRegExp>
#include <QRegExpValidator>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QTextLayout>

using namespace EXmlParser;

namespace {

// The dataType texts are compared exactly, case included.
const QString kComboBox = QStringLiteral("ComboBox");
const QString kLineEdit = QStringLiteral("LineEdit");
const QString kDateTimeEdit = QStringLiteral("DateTimeEdit");
// A combo entry whose text is this single space is skipped by collect unless collectBlankEntry is
// set.
const QString kBlankEntry = QStringLiteral(" ");

// Properties of a date-time editor: whether the last load read its value,
// and the date-time it showed afterwards.
const char* const kValueRead = "ValueRead";
// Used with kValueRead, so that collect can tell an editor the operator moved from one still
// showing its own starting time.
const char* const kShownDateTime = "ShownDateTime";
// What the last load left in an editor, and whether the operator is in a
// line editor (set from its focus events).
const char* const kLoadedState = "LoadedState";
// kLoadedState holds a shownState value. An editor that never had one counts as unedited.
const char* const kInEditor = "InEditor";

// Pixels a column gets beyond what its widest content needs.
constexpr int kCellAir = 2;

} // namespace

const char* const SettingRowsForm::kContentsProperty = "Contents";
// The same format parses loaded values and writes collected ones, so a value that reads comes back
// as the same text.
const QString SettingRowsForm::kDateTimeFormat = QStringLiteral("yyyy/MM/dd hh:mm:ss");

SettingRowsForm::SettingRowsForm(const Options& options, QWidget* parent) : QWidget(parent), m_options(options)
{
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_dock = new QDockWidget(this);
    m_dock->setObjectName(QStringLiteral("CommandContorl"));
    m_dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    m_dock->setAllowedAreas(Qt::NoDockWidgetArea);
    m_dock->setWindowTitle(dictText(m_options.title));
    // A non-positive minimum height leaves the dock's own minimum in place.
    if (m_options.dockMinimumHeight > 0)
        m_dock->setMinimumHeight(m_options.dockMinimumHeight);

    m_content = new QWidget(m_dock);
    m_content->setObjectName(QStringLiteral("DockContentWgt"));
    auto* contentLayout = new QGridLayout(m_content);
    contentLayout->setSpacing(0);
    contentLayout->setContentsMargins(0, 0, 0, 0);

    m_table = new QTableWidget(m_content);
    m_table->horizontalHeader()->hide();
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The table neither takes focus nor edits its own items: only the cell widgets are editors.
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    contentLayout->addWidget(m_table, 0, 0);
    // Viewport resizes reach eventFilter, which refits the columns to the new width.
    m_table->viewport()->installEventFilter(this);
    if (m_options.expandingContent) {
        m_content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // Expanding content keeps the table at least 260 px wide.
        m_table->setMinimumWidth(260);
    }

    m_dock->setWidget(m_content);
    layout->addWidget(m_dock);
}

// ---- the public operations

void SettingRowsForm::buildItems(const QList<SettingInfo>& items) { buildRows({&items}); }

void SettingRowsForm::buildItems(const QList<SettingInfo>& first, const QList<SettingInfo>& second)
{
    buildRows({&first, &second});
}

void SettingRowsForm::loadValues(const QList<SettingInfo>& items) { loadRows({&items}); }

void SettingRowsForm::loadValues(const QList<SettingInfo>& first, const QList<SettingInfo>& second)
{
    loadRows({&first, &second});
}

void SettingRowsForm::collectChangedItems(QList<SettingInfo>& items, QList<SettingInfo>& changed)
{
    collectRows({&items}, changed);
}

void SettingRowsForm::collectChangedItems(QList<SettingInfo>& first, QList<SettingInfo>& second,
                                          QList<SettingInfo>& changed)
{
    collectRows({&first, &second}, changed);
}

// ---- build

bool SettingRowsForm::buildRows(const QList<const QList<SettingInfo>*>& lists)
{
    // All rows are counted first, so that every row exists before any cell widget is placed.
    int total = 0;
    for (const QList<SettingInfo>* list : lists)
        total += list->size();
    // The subclass hook runs while the previous rows still exist.
    aboutToBuild();
    // Clearing and zeroing the table drops the previous device's cell widgets before the new rows
    // are made.
    m_table->clearContents();
    m_table->setRowCount(0);
    m_table->setColumnCount(3);
    m_table->setRowCount(total);

    bool complete = true;
    int firstRow = 0;
    for (const QList<SettingInfo>* list : lists) {
        // Once complete is false, the `&& complete` condition stops this list and the outer check
        // stops the rest.
        for (int k = 0; k < list->size() && complete; ++k) {
            const SettingInfo& item = list->at(k);
            const int row = firstRow + k;
            const QString label = dictText(item.typeName);
            auto* labelItem = new QTableWidgetItem(label);
            if (m_options.labelToolTip)
                labelItem->setToolTip(label);
            m_table->setItem(row, 0, labelItem);
            // Every row gets the read-only value cell, including rows that get no editor.
            auto* value = new QLineEdit;
            value->setReadOnly(true);
            m_table->setCellWidget(row, 1, value);

            // Item kinds outside editorKinds get a label and a value only. With no column-2
            // widget, loads and collects skip them.
            if (!m_options.editorKinds.contains(item.dataType))
                continue;
            // For example, three option texts with two option values.
            if (item.dataType == kComboBox && item.optionList.size() != item.optionValList.size()) {
                // The description is broken: the box names the item as stored.
                showPromptBox(QString::fromUtf8("%1的名称和值的数量不一致").arg(item.typeName));
                // With mismatchEndsBuild the whole build stops and rowsBuilt is not called.
                // Otherwise only the remaining items of this list are left without cells, and the
                // next list still starts at this list's full offset.
                if (m_options.mismatchEndsBuild)
                    complete = false;
                else
                    break; // only the rest of this list
                continue;
            }
            // The default createOtherEditor returns null, which leaves column 2 empty.
            if (QWidget* editor = createEditor(item, row))
                m_table->setCellWidget(row, 2, editor);
        }
        if (!complete)
            break;
        firstRow += list->size();
    }
    // Also after a broken build: the wheel never picks an entry.
    installWheelFilters();
    if (complete)
        rowsBuilt();
    // Rows are fitted even after a broken build, so the table's height matches whatever rows
    // exist.
    fitToRows();
    return complete;
}

void SettingRowsForm::fitToRows()
{
    fitColumns();
    // The header's length is the sum of the row heights. Adding the top and bottom frames lets the
    // table show every row without a scroll bar.
    const int rows = m_table->verticalHeader()->length();
    m_table->setMinimumHeight(rows + 2 * m_table->frameWidth());
}

namespace {

// The width of a line of text as the widgets lay it out (shaped, so a
// little wider at times than the sum of the font's advances).
int textWidth(const QString& text, const QFont& font)
{
    if (text.isEmpty())
        return 0;
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // A very wide line width keeps the text on one line, so the measured width is the whole text.
    line.setLineWidth(1e6);
    layout.endLayout();
    // Rounded up, so the column is never a fraction too narrow.
    return qCeil(line.naturalTextWidth());
}

} // namespace

int SettingRowsForm::labelColumnWidth() const
{
    int widest = 0;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        if (const QTableWidgetItem* label = m_table->item(row, 0))
            widest = qMax(widest, textWidth(label->text(), m_table->font()));
    }
    // With no labels the width is 0, and fitColumns falls back to stretching all columns.
    if (widest == 0)
        return 0;
    // The style's text margin on both sides, the grid line and a little air.
    const int textMargin = m_table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_table) + 1;
    // For example, with a style margin of 2 the text margin is 3, so a 120 px label gives 120 + 6
    // + 1 + 2 = 129.
    return widest + 2 * textMargin + 1 + kCellAir;
}

namespace {

// The width a line editor needs to show the text whole.
int lineEditWidth(const QLineEdit* edit, const QString& text)
{
    if (text.isEmpty())
        return 0;
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    // The gap between the frame rect and the contents rect is the editor's frame and padding,
    // added to the text width.
    const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    // The editor's own margin of 2 on both sides, as QLineEdit draws it.
    return textWidth(text, edit->font()) + option.rect.width() - contents.width() + 4;
}

// The width a combo box needs to show every entry whole in its text field.
int comboWidth(const QComboBox* combo)
{
    int text = 0;
    for (int i = 0; i < combo->count(); ++i)
        text = qMax(text, textWidth(combo->itemText(i), combo->font()));
    if (text == 0)
        return 0;
    QStyleOptionComboBox option;
    option.initFrom(combo);
    // A fixed 200 px rect is used because only the gap between it and the edit field matters, not
    // the combo's real width.
    option.rect = QRect(0, 0, 200, combo->height());
    const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    return text + option.rect.width() - field.width();
}

} // namespace

int SettingRowsForm::valueColumnWidth() const
{
    int need = 0;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        // Column 1 is measured by the text it shows now, so each load can change the width.
        if (const QLineEdit* value = valueCell(row))
            need = qMax(need, lineEditWidth(value, value->text()));
    }
    return need == 0 ? 0 : need + kCellAir;
}

int SettingRowsForm::editorColumnWidth() const
{
    int need = 0;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        QWidget* editor = m_table->cellWidget(row, 2);
        if (const auto* combo = qobject_cast<const QComboBox*>(editor))
            need = qMax(need, comboWidth(combo));
        else if (const auto* box = qobject_cast<const QAbstractSpinBox*>(editor))
            need = qMax(need, box->minimumSizeHint().width());
        else if (const auto* edit = qobject_cast<const QLineEdit*>(editor))
            need = qMax(need, qMax(lineEditWidth(edit, edit->text()), lineEditWidth(edit, edit->placeholderText())));
    }
    return need == 0 ? 0 : need + kCellAir;
}

void SettingRowsForm::fitColumns()
{
    QHeaderView* columns = m_table->horizontalHeader();
    // Without exactly three columns or without any label text, all columns stretch.
    const int label = m_table->columnCount() == 3 ? labelColumnWidth() : 0;
    if (label == 0) {
        columns->setSectionResizeMode(QHeaderView::Stretch);
        return;
    }
    // The value columns share what the labels leave; a column that needs
    // more than its half takes it from the other as far as that one can
    // spare, the editors first.
    const int rest = qMax(0, m_table->viewport()->width() - label);
    const int values = valueColumnWidth();
    const int editors = editorColumnWidth();
    // Example: viewport 500, label 140, so rest is 360 and second starts at 180. Editors needing
    // 220 give second 220 and column 1 140. With editors 100 and values 250, second is max(100,
    // 110) = 110 and column 1 gets 250.
    int second = (rest + 1) / 2;
    if (editors > second)
        second = qMin(editors, rest);
    else if (values > rest - second)
        second = qMax(editors, rest - values);
    columns->setSectionResizeMode(0, QHeaderView::Fixed);
    columns->setSectionResizeMode(1, QHeaderView::Fixed);
    columns->setSectionResizeMode(2, QHeaderView::Stretch);
    columns->resizeSection(0, label);
    // Only columns 0 and 1 get fixed sizes; column 2 stretches into what is left.
    columns->resizeSection(1, rest - second);
}

QWidget* SettingRowsForm::createEditor(const SettingInfo& item, int row)
{
    if (item.dataType == kComboBox)
        return createCombo(item, row);
    if (item.dataType == kLineEdit)
        return createLineEdit(item, row);
    if (item.dataType == kDateTimeEdit)
        return createDateTimeEdit();
    return createOtherEditor(item, row);
}

QComboBox* SettingRowsForm::createCombo(const SettingInfo& item, int row)
{
    auto* combo = new QComboBox;
    // Combos never take focus, so the wheel and the keyboard cannot change them unless they are
    // clicked.
    combo->setFocusPolicy(Qt::NoFocus);
    for (int j = 0; j < item.optionList.size(); ++j)
        combo->addItem(optionText(item.optionList.at(j)), item.optionValList.at(j));
    comboCreated(combo, item, row);
    return combo;
}

QLineEdit* SettingRowsForm::createLineEdit(const SettingInfo& item, int row)
{
    auto* edit = new QLineEdit;
    // The filter supplies the focus-in and focus-out handling that clears and restores the text.
    edit->installEventFilter(this);
    edit->setPlaceholderText(placeholderText(item));
    // An empty pattern sets no validator, so any text passes on focus-out unless a range rule
    // refuses it.
    if (!item.regExp.isEmpty())
        edit->setValidator(new QRegExpValidator(QRegExp(item.regExp, Qt::CaseSensitive, QRegExp::RegExp), edit));
    lineEditCreated(edit, item, row);
    return edit;
}

QDateTimeEdit* SettingRowsForm::createDateTimeEdit()
{
    // Starts at the current time and keeps it until a load reads a value.
    auto* edit = new QDateTimeEdit(QDateTime::currentDateTime());
    edit->setObjectName(QStringLiteral("ExtendDateTimeEdit"));
    edit->setDisplayFormat(kDateTimeFormat);
    edit->setCalendarPopup(true);
    const int language = getLanguageId();
    // Language ids 0 and 1 set the calendar's locale; any other id keeps the default locale.
    if (language == 0)
        edit->calendarWidget()->setLocale(QLocale(QLocale::Chinese, QLocale::China));
    else if (language == 1)
        edit->calendarWidget()->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    edit->setProperty(kValueRead, false);
    edit->setProperty(kShownDateTime, edit->dateTime());
    return edit;
}

QString SettingRowsForm::optionText(const QString& stored) const
{
    switch (m_options.optionTexts) {
    case OptionTexts::All:
        return dictText(stored);
    case OptionTexts::Listed:
        // Listed translates only the stored texts named in translatedOptions and shows the rest as
        // stored.
        return m_options.translatedOptions.contains(stored) ? dictText(stored) : stored;
    case OptionTexts::AsStored:
        break;
    }
    return stored;
}

QString SettingRowsForm::placeholderText(const SettingInfo& item) const { return dictText(item.tips); }

void SettingRowsForm::comboCreated(QComboBox*, const SettingInfo&, int) {}

void SettingRowsForm::lineEditCreated(QLineEdit*, const SettingInfo&, int) {}

QWidget* SettingRowsForm::createOtherEditor(const SettingInfo&, int) { return nullptr; }

void SettingRowsForm::installWheelFilters()
{
    for (QComboBox* combo : m_table->findChildren<QComboBox*>())
        combo->installEventFilter(this);
}

bool SettingRowsForm::swallowsWheel(QObject* watched) const { return qobject_cast<QComboBox*>(watched) != nullptr; }

// ---- cells

QLineEdit* SettingRowsForm::valueCell(int row) const { return qobject_cast<QLineEdit*>(m_table->cellWidget(row, 1)); }

QComboBox* SettingRowsForm::comboAt(int row) const { return qobject_cast<QComboBox*>(m_table->cellWidget(row, 2)); }

QLineEdit* SettingRowsForm::lineEditAt(int row) const { return qobject_cast<QLineEdit*>(m_table->cellWidget(row, 2)); }

void SettingRowsForm::replaceValidator(QLineEdit* edit, QValidator* validator)
{
    const QValidator* old = edit->validator();
    edit->setValidator(validator);
    // The old validator is deleted only when the editor owns it and it is being replaced; a
    // validator parented elsewhere is left alone.
    if (old && old != validator && old->parent() == edit)
        delete old;
}

// ---- the operator's edits

QList<QWidget*> SettingRowsForm::editors() const
{
    QList<QWidget*> list;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        if (QWidget* editor = m_table->cellWidget(row, 2))
            list << editor;
    }
    return list;
}

QString SettingRowsForm::shownText(const QLineEdit* edit)
{
    // Entering an editor empties it: until the operator types, it stands
    // for the text it keeps.
    if (edit->property(kInEditor).toBool() && edit->text().isEmpty())
        return edit->property(kContentsProperty).toString();
    return edit->text();
}

QVariant SettingRowsForm::shownState(const QWidget* editor)
{
    if (const auto* edit = qobject_cast<const QLineEdit*>(editor))
        return shownText(edit);
    if (const auto* combo = qobject_cast<const QComboBox*>(editor))
        return QString::number(combo->currentIndex()) + QLatin1Char('\n') + combo->currentText();
    if (const auto* edit = qobject_cast<const QDateTimeEdit*>(editor))
        return edit->dateTime();
    return QVariant();
}

bool SettingRowsForm::isEdited(const QWidget* editor)
{
    const QVariant loaded = editor->property(kLoadedState);
    return loaded.isValid() && shownState(editor) != loaded;
}

bool SettingRowsForm::hasEdits() const
{
    for (const QWidget* editor : editors()) {
        if (isEdited(editor))
            return true;
    }
    return false;
}

void SettingRowsForm::forgetEdits()
{
    for (QWidget* editor : editors())
        editor->setProperty(kLoadedState, shownState(editor));
}

void SettingRowsForm::beginLoad()
{
    // Only the outermost load takes the snapshot of edited editors; nested loads share it.
    if (m_loadDepth++ > 0)
        return;
    m_keptEditors.clear();
    for (const QWidget* editor : editors()) {
        if (isEdited(editor))
            m_keptEditors << editor;
    }
}

void SettingRowsForm::endLoad()
{
    // An endLoad with no matching beginLoad does nothing.
    if (m_loadDepth == 0 || --m_loadDepth > 0)
        return;
    for (QWidget* editor : editors()) {
        // Kept editors keep their old loaded state, so they still count as edited through later
        // reloads until forgetEdits.
        if (!m_keptEditors.contains(editor))
            editor->setProperty(kLoadedState, shownState(editor));
    }
    m_keptEditors.clear();
    // A load may rename a label (the battery form's module limit).
    fitToRows();
}

bool SettingRowsForm::keepsEdit(const QWidget* editor) const
{
    return editor && m_keptEditors.contains(editor);
}

void SettingRowsForm::showLoadedText(QLineEdit* edit, const QString& text)
{
    // When the operator has just entered an empty editor, the loaded text goes into the saved
    // contents, which focus-out restores if nothing valid is typed.
    if (edit->property(kInEditor).toBool() && edit->text().isEmpty())
        edit->setProperty(kContentsProperty, text);
    else
        edit->setText(text);
}

// ---- load

void SettingRowsForm::loadRows(const QList<const QList<SettingInfo>*>& lists)
{
    beginLoad();
    int firstRow = 0;
    for (const QList<SettingInfo>* list : lists) {
        for (int k = 0; k < list->size(); ++k) {
            const int row = firstRow + k;
            // Items beyond the rows the build made are ignored.
            if (row >= m_table->rowCount())
                break;
            const SettingInfo& item = list->at(k);
            if (QLineEdit* value = valueCell(row))
                value->setText(item.value);
            QWidget* editor = m_table->cellWidget(row, 2);
            if (!editor)
                continue;
            if (item.dataType == kComboBox) {
                if (auto* combo = qobject_cast<QComboBox*>(editor))
                    loadCombo(combo, item, row);
            } else if (item.dataType == kLineEdit) {
                if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
                    // The hook runs for kept editors too, before any text is set.
                    beforeLineEditLoad(edit, *list, k, row);
                    if (!keepsEdit(edit))
                        showLoadedText(edit, item.value);
                }
            } else if (item.dataType == kDateTimeEdit) {
                auto* edit = qobject_cast<QDateTimeEdit*>(editor);
                if (edit && !keepsEdit(edit))
                    loadDateTimeEdit(edit, item.value);
            } else if (!keepsEdit(editor)) {
                loadOtherEditor(editor, item, row);
            }
        }
        firstRow += list->size();
    }
    endLoad();
}

void SettingRowsForm::loadCombo(QComboBox* combo, const SettingInfo& item, int row)
{
    // The value must appear in optionValList at an index the combo actually has.
    const int index = item.optionValList.indexOf(item.value);
    const bool offered = index >= 0 && index < combo->count();
    if (keepsEdit(combo)) {
        // The operator's entry stays; column 1 shows what the device holds.
        if (offered) {
            if (QLineEdit* value = valueCell(row))
                value->setText(combo->itemText(index));
        }
        return;
    }
    if (!offered) {
        // A value the description does not offer: shown raw, nothing selected.
        combo->setCurrentIndex(-1);
        return;
    }
    combo->setCurrentIndex(index);
    if (QLineEdit* value = valueCell(row))
        value->setText(combo->itemText(index));
}

void SettingRowsForm::beforeLineEditLoad(QLineEdit*, const QList<SettingInfo>&, int, int) {}

void SettingRowsForm::loadOtherEditor(QWidget*, const SettingInfo&, int) {}

void SettingRowsForm::loadDateTimeEdit(QDateTimeEdit* edit, const QString& value)
{
    const QDateTime when = QDateTime::fromString(value, kDateTimeFormat);
    // A value that does not parse leaves the editor's time as it was and marks it unread.
    if (when.isValid())
        edit->setDateTime(when);
    edit->setProperty(kValueRead, when.isValid());
    edit->setProperty(kShownDateTime, edit->dateTime());
}

// ---- collect

void SettingRowsForm::collectRows(const QList<QList<SettingInfo>*>& lists, QList<SettingInfo>& changed)
{
    int firstRow = 0;
    for (QList<SettingInfo>* list : lists) {
        for (int k = 0; k < list->size(); ++k) {
            const int row = firstRow + k;
            if (row >= m_table->rowCount())
                return;
            QWidget* editor = m_table->cellWidget(row, 2);
            if (!editor)
                continue;
            SettingInfo& item = (*list)[k];
            bool isChanged = false;
            if (item.dataType == kComboBox) {
                auto* combo = qobject_cast<QComboBox*>(editor);
                const int i = combo ? combo->currentIndex() : -1;
                // An invalid index, or an entry equal to the stored value, is not a change.
                if (i < 0 || i >= item.optionValList.size() || item.optionValList.at(i) == item.value)
                    continue;
                // combo is not null here, because a null combo gives index -1 and is skipped
                // above.
                if (!m_options.collectBlankEntry && combo->itemText(i) == kBlankEntry)
                    continue;
                if (skipComboCollect(combo, item, row))
                    continue;
                item.value = item.optionValList.at(i);
                isChanged = true;
            } else if (item.dataType == kLineEdit) {
                auto* edit = qobject_cast<QLineEdit*>(editor);
                // An empty editor is never collected, so entering and leaving a field writes
                // nothing.
                if (!edit || edit->text().isEmpty() || edit->text() == item.value)
                    continue;
                // The list item itself is updated, so a second collect before the next reload
                // finds nothing changed.
                item.value = edit->text();
                isChanged = true;
            } else if (item.dataType == kDateTimeEdit) {
                auto* edit = qobject_cast<QDateTimeEdit*>(editor);
                isChanged = edit && collectDateTimeEdit(edit, item);
            } else {
                isChanged = collectOtherEditor(editor, item, row);
            }
            if (isChanged)
                changed << item;
        }
        firstRow += list->size();
    }
}

bool SettingRowsForm::collectDateTimeEdit(QDateTimeEdit* edit, SettingInfo& item)
{
    // A value that did not read left the editor on a time of its own: that
    // is written only once the operator changed it.
    if (!edit->property(kValueRead).toBool() && edit->dateTime() == edit->property(kShownDateTime).toDateTime())
        return false;
    const QString text = edit->dateTime().toString(kDateTimeFormat);
    if (text == item.value)
        return false;
    item.value = text;
    return true;
}

bool SettingRowsForm::skipComboCollect(const QComboBox*, const SettingInfo&, int) const { return false; }

bool SettingRowsForm::collectOtherEditor(QWidget*, SettingInfo&, int) { return false; }

// ---- events

SettingRowsForm::RangeVerdict SettingRowsForm::rangeRule(const QLineEdit*, const QString&) const
{
    return RangeVerdict::NoRule;
}

void SettingRowsForm::restoreIfRefused(QLineEdit* edit)
{
    const QString text = edit->text();
    // Empty text is refused outright and brings back the saved text.
    bool refused = text.isEmpty();
    if (!refused) {
        const RangeVerdict verdict = rangeRule(edit, text);
        // A range rule's verdict takes the validator's place. Without a rule, the validator must
        // return Acceptable; Intermediate text is refused too.
        if (verdict != RangeVerdict::NoRule) {
            refused = verdict == RangeVerdict::Refused;
        } else if (const QValidator* validator = edit->validator()) {
            QString probe = text;
            int position = 0;
            refused = validator->validate(probe, position) != QValidator::Acceptable;
        }
    }
    if (refused)
        edit->setText(edit->property(kContentsProperty).toString());
}

bool SettingRowsForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_table->viewport() && event->type() == QEvent::Resize) {
        fitColumns();
        // The resize is passed on, not consumed.
        return QWidget::eventFilter(watched, event);
    }
    if (auto* edit = qobject_cast<QLineEdit*>(watched)) {
        if (event->type() == QEvent::FocusIn) {
            // The text is saved before the editor is cleared; shownText and showLoadedText read it
            // while the editor stays empty.
            edit->setProperty(kContentsProperty, edit->text());
            edit->setProperty(kInEditor, true);
            edit->clear();
        } else if (event->type() == QEvent::FocusOut) {
            edit->setProperty(kInEditor, false);
            // kInEditor is cleared before the check, so later loads write straight into the
            // editor.
            restoreIfRefused(edit);
        }
    }
    // Wheel events over combos are swallowed, so scrolling the page never changes an entry.
    if (event->type() == QEvent::Wheel && swallowsWheel(watched))
        return true;
    return QWidget::eventFilter(watched, event);
}

bool SettingRowsForm::event(QEvent* event)
{
    if (event->type() == RetranslateEvent::EventType) {
        // Only the dock title follows a language change; labels and entries keep their texts until
        // the next build.
        m_dock->setWindowTitle(dictText(m_options.title));
        return true;
    }
    // The base class runs first, so the new font or style is in effect when the rows are measured.
    const bool result = QWidget::event(event);
    // The labels are measured in the font and style the table shows them in.
    if (event->type() == QEvent::Polish || event->type() == QEvent::FontChange
        || event->type() == QEvent::StyleChange)
        fitToRows();
    return result;
}
