#include "settings/settingrowsform.h"

#include "app/prompt.h"
#include "app/settingsfiles.h"
#include "app/textdictionary.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDockWidget>
#include <QEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QRegExp>
#include <QRegExpValidator>
#include <QTableWidget>
#include <QTableWidgetItem>

using namespace EXmlParser;

namespace {

const QString kComboBox = QStringLiteral("ComboBox");
const QString kLineEdit = QStringLiteral("LineEdit");
const QString kDateTimeEdit = QStringLiteral("DateTimeEdit");
const QString kBlankEntry = QStringLiteral(" ");

// Properties of a date-time editor: whether the last load read its value,
// and the date-time it showed afterwards.
const char* const kValueRead = "ValueRead";
const char* const kShownDateTime = "ShownDateTime";

} // namespace

const char* const SettingRowsForm::kContentsProperty = "Contents";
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
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    contentLayout->addWidget(m_table, 0, 0);
    if (m_options.expandingContent) {
        m_content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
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
    int total = 0;
    for (const QList<SettingInfo>* list : lists)
        total += list->size();
    aboutToBuild();
    m_table->clearContents();
    m_table->setRowCount(0);
    m_table->setColumnCount(3);
    m_table->setRowCount(total);

    bool complete = true;
    int firstRow = 0;
    for (const QList<SettingInfo>* list : lists) {
        for (int k = 0; k < list->size() && complete; ++k) {
            const SettingInfo& item = list->at(k);
            const int row = firstRow + k;
            const QString label = dictText(item.typeName);
            auto* labelItem = new QTableWidgetItem(label);
            if (m_options.labelToolTip)
                labelItem->setToolTip(label);
            m_table->setItem(row, 0, labelItem);
            auto* value = new QLineEdit;
            value->setReadOnly(true);
            m_table->setCellWidget(row, 1, value);

            if (!m_options.editorKinds.contains(item.dataType))
                continue;
            if (item.dataType == kComboBox && item.optionList.size() != item.optionValList.size()) {
                // The description is broken: the box names the item as stored.
                showPromptBox(QString::fromUtf8("%1的名称和值的数量不一致").arg(item.typeName));
                if (m_options.mismatchEndsBuild)
                    complete = false;
                else
                    break; // only the rest of this list
                continue;
            }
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
    return complete;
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
    combo->setFocusPolicy(Qt::NoFocus);
    for (int j = 0; j < item.optionList.size(); ++j)
        combo->addItem(optionText(item.optionList.at(j)), item.optionValList.at(j));
    comboCreated(combo, item, row);
    return combo;
}

QLineEdit* SettingRowsForm::createLineEdit(const SettingInfo& item, int row)
{
    auto* edit = new QLineEdit;
    edit->installEventFilter(this);
    edit->setPlaceholderText(placeholderText(item));
    if (!item.regExp.isEmpty())
        edit->setValidator(new QRegExpValidator(QRegExp(item.regExp, Qt::CaseSensitive, QRegExp::RegExp), edit));
    lineEditCreated(edit, item, row);
    return edit;
}

QDateTimeEdit* SettingRowsForm::createDateTimeEdit()
{
    auto* edit = new QDateTimeEdit(QDateTime::currentDateTime());
    edit->setObjectName(QStringLiteral("ExtendDateTimeEdit"));
    edit->setDisplayFormat(kDateTimeFormat);
    edit->setCalendarPopup(true);
    const int language = getLanguageId();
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

// ---- load

QLineEdit* SettingRowsForm::valueCell(int row) const { return qobject_cast<QLineEdit*>(m_table->cellWidget(row, 1)); }

QComboBox* SettingRowsForm::comboAt(int row) const { return qobject_cast<QComboBox*>(m_table->cellWidget(row, 2)); }

QLineEdit* SettingRowsForm::lineEditAt(int row) const { return qobject_cast<QLineEdit*>(m_table->cellWidget(row, 2)); }

void SettingRowsForm::replaceValidator(QLineEdit* edit, QValidator* validator)
{
    const QValidator* old = edit->validator();
    edit->setValidator(validator);
    if (old && old != validator && old->parent() == edit)
        delete old;
}

void SettingRowsForm::loadRows(const QList<const QList<SettingInfo>*>& lists)
{
    int firstRow = 0;
    for (const QList<SettingInfo>* list : lists) {
        for (int k = 0; k < list->size(); ++k) {
            const int row = firstRow + k;
            if (row >= m_table->rowCount())
                return;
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
                    beforeLineEditLoad(edit, *list, k, row);
                    edit->setText(item.value);
                }
            } else if (item.dataType == kDateTimeEdit) {
                if (auto* edit = qobject_cast<QDateTimeEdit*>(editor))
                    loadDateTimeEdit(edit, item.value);
            } else {
                loadOtherEditor(editor, item, row);
            }
        }
        firstRow += list->size();
    }
}

void SettingRowsForm::loadCombo(QComboBox* combo, const SettingInfo& item, int row)
{
    const int index = item.optionValList.indexOf(item.value);
    if (index < 0 || index >= combo->count()) {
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
                if (i < 0 || i >= item.optionValList.size() || item.optionValList.at(i) == item.value)
                    continue;
                if (!m_options.collectBlankEntry && combo->itemText(i) == kBlankEntry)
                    continue;
                if (skipComboCollect(combo, item, row))
                    continue;
                item.value = item.optionValList.at(i);
                isChanged = true;
            } else if (item.dataType == kLineEdit) {
                auto* edit = qobject_cast<QLineEdit*>(editor);
                if (!edit || edit->text().isEmpty() || edit->text() == item.value)
                    continue;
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
    bool refused = text.isEmpty();
    if (!refused) {
        const RangeVerdict verdict = rangeRule(edit, text);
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
    if (auto* edit = qobject_cast<QLineEdit*>(watched)) {
        if (event->type() == QEvent::FocusIn) {
            edit->setProperty(kContentsProperty, edit->text());
            edit->clear();
        } else if (event->type() == QEvent::FocusOut) {
            restoreIfRefused(edit);
        }
    }
    if (event->type() == QEvent::Wheel && swallowsWheel(watched))
        return true;
    return QWidget::eventFilter(watched, event);
}

bool SettingRowsForm::event(QEvent* event)
{
    if (event->type() == RetranslateEvent::EventType) {
        m_dock->setWindowTitle(dictText(m_options.title));
        return true;
    }
    return QWidget::event(event);
}
