/*
 * The battery page, built on SettingRowsForm. buildItems uses the first group of the chosen
 * battery type; loadValues and collectChangedItems use the last one. While the rows are created,
 * the hooks note which rows hold the module limit, the charge limit, the backup time, the
 * peak-shaving enable and the discharge start. rowsBuilt then connects the battery-type combo in
 * row 0, and for ZND the peak-shaving enable, to the rule slots. applyRules refills the option
 * combos from BatteryRules and records the cell-count and module-limit lists in m_generatedRows,
 * so collectChangedItems hands SettingRowsForm items that carry the lists those combos showed.
 */
#include "settings/batterysettingwgt.h"

#include "app/textdictionary.h"
#include "model/modelnames.h"
#include "settings/registerwritebuilder.h"

#include <QComboBox>
#include <QDockWidget>
#include <QLineEdit>
#include <QRegExp>
#include <QRegExpValidator>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QTime>
#include <QTimeEdit>

using namespace EXmlParser;
using BatteryRules::Kind;

namespace {

const QString kTimeEdit = QStringLiteral("TimeEdit");
const QString kTimeFormat = QStringLiteral("hh:mm");
const QString kBlankEntry = QStringLiteral(" ");

const QString kCellCount = QString::fromUtf8("电池节数");
const QString kModuleLimitPercent = QString::fromUtf8("功率模块充电电流限值(%)");
const QString kModuleLimitAmperes = QString::fromUtf8("功率模块充电电流限值(A)");
const QString kPeakShavingEnable = QString::fromUtf8("错峰储能使能");
const QString kBackupTime = QString::fromUtf8("电池备用时间");
const QString kChargeLimit = QString::fromUtf8("电池充电电流限值(C)");
const QString kDischargeStart = QString::fromUtf8("错峰储能放电开始时间");

// The rows of the four cell voltages.
constexpr int kFirstVoltageRow = 3;
constexpr int kLastVoltageRow = 6;
// The module limit the battery-type switch selects.
constexpr int kSwitchModuleLimitEntry = 9;
// The last position the charge-limit value can select.
constexpr uint kLastChargeLimitPosition = 30;

SettingRowsForm::Options batteryOptions()
{
    SettingRowsForm::Options o;
    o.title = QString::fromUtf8("电池设置");
    o.optionTexts = SettingRowsForm::OptionTexts::Listed;
    o.translatedOptions = BatterySettingWgt::translatedOptions();
    o.editorKinds = QStringList{QStringLiteral("ComboBox"), QStringLiteral("LineEdit"), kTimeEdit};
    return o;
}

} // namespace

const QStringList& BatterySettingWgt::translatedOptions()
{
    static const QStringList texts = [] {
        QStringList list;
        for (const char* t : {"有", "无", "是", "否", "共用", "不共用", "铅酸电池", "锂电池"})
            list << QString::fromUtf8(t);
        return list;
    }();
    return texts;
}

BatterySettingWgt::BatterySettingWgt(QWidget* parent) : SettingRowsForm(batteryOptions(), parent)
{
    dock()->setMinimumWidth(200);
}

void BatterySettingWgt::setDeviceName(const QString& deviceName)
{
    m_deviceName = deviceName;
    // Set this before the rows are built, because rowsBuilt and applyRules read m_model.
    m_model = ModelNames::modelOf(deviceName);
}

void BatterySettingWgt::setRatedValues(const QStringList& values)
{
    // With fewer than four values the previous rated values stay; with more, only the first four
    // are used. A text that does not read as a number becomes 0.
    if (values.size() < 4)
        return;
    QList<uint> rated;
    for (int i = 0; i < 4; ++i)
        rated << values.at(i).toUInt();
    m_ratedValues = rated;
}

const BatteryGroup* BatterySettingWgt::findGroup(const QList<BatteryGroup>& groups, const QString& batteryType,
                                                 bool last)
{
    const BatteryGroup* found = nullptr;
    // last false returns the first group of the type and last true the last one; no match gives
    // nullptr. The pointer refers into groups and is valid only as long as that list lives.
    for (const BatteryGroup& group : groups) {
        if (group.batteryType != batteryType)
            continue;
        found = &group;
        if (!last)
            break;
    }
    return found;
}

// ---- build

void BatterySettingWgt::buildItems(const QList<BatteryGroup>& groups, const QString& batteryType)
{
    if (const BatteryGroup* group = findGroup(groups, batteryType, false))
        SettingRowsForm::buildItems(group->items);
}

void BatterySettingWgt::aboutToBuild()
{
    // The row checks below treat 0 as "not found", since row 0 holds the battery-type combo.
    // Clearing m_generatedRows keeps lists from a previous build out of the collect.
    m_cellCountRow = m_moduleLimitRow = m_peakShavingEnableRow = 0;
    m_backupTimeRow = m_chargeLimitRow = m_dischargeStartRow = 0;
    m_generatedRows.clear();
}

void BatterySettingWgt::comboCreated(QComboBox*, const SettingInfo& item, int row)
{
    // Rows are recognised by type name only, so a row with any other name gets no rules. The
    // percent and ampere module-limit names both set the same row.
    if (item.typeName == kCellCount)
        m_cellCountRow = row;
    else if (item.typeName == kModuleLimitPercent || item.typeName == kModuleLimitAmperes)
        m_moduleLimitRow = row;
    else if (item.typeName == kChargeLimit)
        m_chargeLimitRow = row;
    else if (item.typeName == kPeakShavingEnable)
        m_peakShavingEnableRow = row;
}

void BatterySettingWgt::lineEditCreated(QLineEdit*, const SettingInfo& item, int row)
{
    if (item.typeName == kBackupTime)
        m_backupTimeRow = row;
}

QWidget* BatterySettingWgt::createOtherEditor(const SettingInfo& item, int row)
{
    if (item.dataType != kTimeEdit)
        return nullptr;
    // The edit starts at the current time and read-only. loadOtherEditor sets the stored time, and
    // setPeakShavingRowsReadOnly can unlock it.
    auto* edit = new QTimeEdit(QTime::currentTime());
    edit->setObjectName(QStringLiteral("ExtendTimeEdit"));
    edit->setDisplayFormat(kTimeFormat);
    edit->setCalendarPopup(true);
    edit->setReadOnly(true);
    if (item.typeName == kDischargeStart)
        m_dischargeStartRow = row;
    return edit;
}

void BatterySettingWgt::rowsBuilt()
{
    if (m_model == ModelNames::kZnd && m_peakShavingEnableRow > 0) {
        if (QComboBox* enable = comboAt(m_peakShavingEnableRow))
            connect(enable, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                    &BatterySettingWgt::slotAttachChoseDischarge);
    }
    if (BatteryRules::isRuleModel(m_model)) {
        if (QComboBox* type = comboAt(0))
            connect(type, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                    &BatterySettingWgt::slotAttachChose);
    }
}

void BatterySettingWgt::installWheelFilters()
{
    // The time edits get the same filter as the base editors, and swallowsWheel names them as
    // well.
    SettingRowsForm::installWheelFilters();
    for (QTimeEdit* edit : table()->findChildren<QTimeEdit*>())
        edit->installEventFilter(this);
}

bool BatterySettingWgt::swallowsWheel(QObject* watched) const
{
    return SettingRowsForm::swallowsWheel(watched) || qobject_cast<QTimeEdit*>(watched) != nullptr;
}

// ---- load

void BatterySettingWgt::loadValues(const QList<BatteryGroup>& groups, const QString& batteryType)
{
    // The rules below belong to the load: what they set is loaded, what
    // the operator chose stays.
    beginLoad();
    loadGroup(findGroup(groups, batteryType, true));
    endLoad();
}

void BatterySettingWgt::loadGroup(const BatteryGroup* group)
{
    if (!group) {
        // Nothing of this type: the rows keep their values under the
        // lead-acid rules.
        applyRules(Kind::LeadAcid, true);
        if (m_model == ModelNames::kZnd)
            fillModuleLimitFromRatedValues();
        return;
    }
    QList<SettingInfo> items = group->items;
    // Item 1 is the cell count; its value is kept so applyRules can select it in the rebuilt list.
    if (items.size() >= 2)
        m_cellCountValue = items.at(1).value;
    if (m_moduleLimitRow > 0 && m_moduleLimitRow < items.size()) {
        SettingInfo& module = items[m_moduleLimitRow];
        // Without this, indexOf would not find "1" in ZND31's list and the trailing blank entry
        // would be selected.
        if (m_model == ModelNames::kZnd31 && module.value == QLatin1String("1"))
            module.value = QStringLiteral("1.0"); // as the model's list writes it
        m_moduleLimitValue = module.value;
    }
    SettingRowsForm::loadValues(items);
    if (items.size() < 2)
        return;

    bool isKind = false;
    // Item 0 holds the stored battery type as an index: 0 is lead-acid and 1 is lithium. Any other
    // value, or a non-numeric one, applies no rules.
    int kind = items.at(0).value.toInt(&isKind);
    if (QComboBox* type = comboAt(0); keepsEdit(type)) {
        // The battery type the operator chose rules its rows.
        kind = type->currentIndex();
        isKind = true;
    }
    if (isKind && kind == 0)
        applyRules(Kind::LeadAcid, true);
    else if (isKind && kind == 1)
        applyRules(Kind::Lithium, true);
    if (m_model == ModelNames::kZnd)
        fillModuleLimitFromRatedValues();
}

void BatterySettingWgt::loadCombo(QComboBox* combo, const SettingInfo& item, int row)
{
    // The charge-limit value is a position in the list, kept for applyRules. Under the hundredth
    // rules, "3" selects the fourth entry, "0.03".
    if (item.typeName == kChargeLimit)
        m_chargeLimitValue = item.value;
    SettingRowsForm::loadCombo(combo, item, row);
    if (row == 1 || (m_moduleLimitRow > 0 && row == m_moduleLimitRow)) {
        // These rows show the value itself.
        if (QLineEdit* value = valueCell(row))
            value->setText(item.value);
    }
}

void BatterySettingWgt::loadOtherEditor(QWidget* editor, const SettingInfo& item, int)
{
    // A stored time that does not read as hh:mm leaves the editor at the time it shows.
    const QTime time = QTime::fromString(item.value, kTimeFormat);
    if (auto* edit = qobject_cast<QTimeEdit*>(editor); edit && time.isValid())
        edit->setTime(time);
}

// ---- rules

void BatterySettingWgt::slotAttachChose(int index)
{
    // Other indices, such as -1 while the combo is being cleared, apply nothing. Here refillCombo
    // selects the new kind's default entries unless it keeps an edited entry.
    if (index == 0)
        applyRules(Kind::LeadAcid, false);
    else if (index == 1)
        applyRules(Kind::Lithium, false);
}

bool BatterySettingWgt::refillCombo(int row, const QStringList& texts, int selected)
{
    QComboBox* combo = comboAt(row);
    if (!combo)
        return false;
    if (keepsEdit(combo)) {
        // The operator's entry, where the new list still has it.
        const int before = combo->currentIndex();
        const QString text = combo->currentText();
        // The old index is tried first, so a list that holds the same text twice keeps the same
        // position; otherwise the first text match is used.
        const int same = before >= 0 && before < texts.size() && texts.at(before) == text ? before : texts.indexOf(text);
        if (same >= 0)
            selected = same;
    }
    combo->clear();
    combo->addItems(texts);
    // An out-of-range choice, including -1 from a failed indexOf, selects the last entry, which is
    // the blank entry every generated list ends with.
    combo->setCurrentIndex(selected >= 0 && selected < texts.size() ? selected : texts.size() - 1);
    return true;
}

void BatterySettingWgt::applyRules(Kind kind, bool selectCurrent)
{
    if (!BatteryRules::isRuleModel(m_model))
        return;

    // The rated values only matter for ZND here, where they choose between the small and large
    // lists.
    m_cellCountOptions = BatteryRules::cellCountOptions(m_model, kind, m_ratedValues);
    m_cellCountOptions << kBlankEntry;
    // On a switch (selectCurrent false) the first entry is selected. On load the stored cell count
    // is selected, or the blank entry when the list does not hold it.
    if (refillCombo(1, m_cellCountOptions, selectCurrent ? m_cellCountOptions.indexOf(m_cellCountValue) : 0))
        m_generatedRows.insert(1, m_cellCountOptions);

    m_chargeLimitOptions = BatteryRules::chargeLimitOptions(m_model, kind);
    m_chargeLimitOptions << kBlankEntry;
    if (m_chargeLimitRow > 0) {
        int selected = 0;
        if (selectCurrent) {
            bool ok = false;
            const uint position = m_chargeLimitValue.toUInt(&ok);
            // Positions 0 to 30 select that entry. A larger or unreadable value gives -1, which
            // refillCombo turns into the trailing blank entry.
            selected = ok && position <= kLastChargeLimitPosition ? static_cast<int>(position) : -1;
        }
        refillCombo(m_chargeLimitRow, m_chargeLimitOptions, selected);
    }

    if (BatteryRules::hasKindModuleLimits(m_model)) {
        m_moduleLimitOptions = BatteryRules::moduleLimitOptions(m_model, kind);
        m_moduleLimitOptions << kBlankEntry;
        // On a switch, entry 9 is selected. For ZND31 that is "1.0" with lithium and "1.4" with
        // lead-acid; for ZNX/ZEX it is 10 with either kind.
        if (m_moduleLimitRow > 0
            && refillCombo(m_moduleLimitRow, m_moduleLimitOptions,
                           selectCurrent ? m_moduleLimitOptions.indexOf(m_moduleLimitValue) : kSwitchModuleLimitEntry))
            m_generatedRows.insert(m_moduleLimitRow, m_moduleLimitOptions);
    }

    if (BatteryRules::freezesBackupTime(m_model) && m_backupTimeRow > 0) {
        if (QLineEdit* backup = lineEditAt(m_backupTimeRow)) {
            // With lithium the operator can edit the backup time. With lead-acid the field is
            // disabled and gets back the value cell's text, which drops any edit.
            if (kind == Kind::Lithium) {
                backup->setEnabled(true);
            } else {
                backup->setEnabled(false);
                if (QLineEdit* value = valueCell(m_backupTimeRow))
                    backup->setText(value->text());
            }
        }
    }

    setVoltageValidators(kind);
}

void BatterySettingWgt::setVoltageValidators(Kind kind)
{
    // Without an editor in row 3 there are no voltage rows, so no validator is set.
    if (!lineEditAt(kFirstVoltageRow))
        return;
    for (int row = kFirstVoltageRow; row <= kLastVoltageRow; ++row) {
        QLineEdit* edit = lineEditAt(row);
        const BatteryRules::VoltageRule rule = BatteryRules::voltageRule(m_model, kind, row);
        if (!edit || !rule.isValid())
            continue;
        replaceValidator(edit, new QRegExpValidator(QRegExp(rule.pattern, Qt::CaseSensitive, QRegExp::RegExp), edit));
        edit->setPlaceholderText(dictText(rule.placeholder));
        // A shown text outside the new range is replaced by the rule's default. For example, a
        // lead-acid 2.25 in row 3 after a switch to lithium (3.30 to 4.15) becomes 3.45.
        if (!BatteryRules::acceptsVoltage(rule, shownText(edit)))
            showLoadedText(edit, rule.defaultText);
    }
}

void BatterySettingWgt::fillModuleLimitFromRatedValues()
{
    if (m_moduleLimitRow <= 0)
        return;
    m_moduleLimitOptions = BatteryRules::ratedModuleLimitOptions(m_ratedValues);
    m_moduleLimitOptions << kBlankEntry;
    // Only a fourth rated value of 30 or 50 relabels the row in amperes; otherwise the label from
    // the build stays.
    if (BatteryRules::ratedModuleLimitInAmperes(m_ratedValues)) {
        if (QTableWidgetItem* label = table()->item(m_moduleLimitRow, 0)) {
            label->setText(dictText(kModuleLimitAmperes));
            label->setToolTip(label->text());
        }
    }
    if (refillCombo(m_moduleLimitRow, m_moduleLimitOptions, m_moduleLimitOptions.indexOf(m_moduleLimitValue)))
        m_generatedRows.insert(m_moduleLimitRow, m_moduleLimitOptions);
}

// Index 1 unlocks the rows. Every other index, including -1, makes them read-only.
void BatterySettingWgt::slotAttachChoseDischarge(int index) { setPeakShavingRowsReadOnly(index != 1); }

void BatterySettingWgt::setPeakShavingRowsReadOnly(bool readOnly)
{
    if (m_dischargeStartRow <= 0)
        return;
    // Covers the discharge start row and the two rows after it, acting on column 2 where it holds
    // a time edit, and stops at the table's end.
    for (int row = m_dischargeStartRow; row < m_dischargeStartRow + 3 && row < table()->rowCount(); ++row) {
        if (auto* time = qobject_cast<QTimeEdit*>(table()->cellWidget(row, 2)))
            time->setReadOnly(readOnly);
    }
    if (QLineEdit* above = lineEditAt(m_dischargeStartRow - 1))
        above->setReadOnly(readOnly);
}

// ---- collect

void BatterySettingWgt::collectChangedItems(const QList<BatteryGroup>& groups, const QString& batteryType,
                                            QList<SettingInfo>& changed)
{
    const BatteryGroup* group = findGroup(groups, batteryType, true);
    if (!group)
        return;
    QList<SettingInfo> items = group->items;
    for (auto it = m_generatedRows.cbegin(); it != m_generatedRows.cend(); ++it) {
        if (it.key() < items.size())
            items[it.key()].optionValList = it.value();
    }
    SettingRowsForm::collectChangedItems(items, changed);
}

bool BatterySettingWgt::collectOtherEditor(QWidget* editor, SettingInfo& item, int)
{
    auto* edit = qobject_cast<QTimeEdit*>(editor);
    // A stored time that does not read leaves nothing to compare with.
    if (!edit || !QTime::fromString(item.value, kTimeFormat).isValid())
        return false;
    const QTime shown = edit->time();
    if (shown.toString(kTimeFormat) == item.value)
        return false;
    // A negative word means bcdTimeWord could not encode the time, and the item is left unchanged.
    const int word = RegisterWriteBuilder::bcdTimeWord(shown.hour(), shown.minute());
    if (word < 0)
        return false;
    item.value = QString::number(word);
    return true;
}
