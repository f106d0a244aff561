/*
 * Specialises SettingRowsForm through its hooks for three items found by typeName. comboCreated
 * wires the countdown-enable combo, and lineEditCreated remembers the row of the days editor.
 * beforeLineEditLoad prepares the days and voltage editors at each load. aboutToBuild forgets the
 * remembered row, and the show and hide events keep m_isShown, which the combo slot checks. The
 * rated voltage must be set before a load for the placeholder to use it; rangeRule reads it again
 * at each check.
 */
#include "settings/systemsettingwgt.h"

#include "app/prompt.h"
#include "app/textdictionary.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRegExp>
#include <QRegExpValidator>

using namespace EXmlParser;

namespace {

const QString kOffTimeEnable = QString::fromUtf8("关机倒计时使能");
const QString kOffTimeDays = QString::fromUtf8("关机倒计时天数");
const QString kOutputVoltage = QString::fromUtf8("调整输出电压");
// The object name marks the voltage editor, because rangeRule receives only the editor and its
// text.
const QString kOutputVoltageName = QStringLiteral("m_rateOpVolt");

SettingRowsForm::Options systemOptions()
{
    SettingRowsForm::Options o;
    o.title = QString::fromUtf8("系统设置");
    o.optionTexts = SettingRowsForm::OptionTexts::Listed;
    o.translatedOptions = SystemSettingWgt::translatedOptions();
    return o;
}

} // namespace

const QStringList& SystemSettingWgt::translatedOptions()
{
    // Built once, on the first call.
    static const QStringList texts = [] {
        QStringList list;
        for (const char* t : {"单机", "并机", "单机ECO", "并机ECO", "LBS", "并机LBS", "自老化模式", "超级ECO", "并机超级ECO",
                              "默认", "无限制", "禁止", "使能", "手动", "自动旁路", "自动逆变", "是", "否", "正常启动",
                              "仅旁路工作", "禁止输出", "无休眠", "测试模式", "1级", "2级", "3级", "4级"})
            list << QString::fromUtf8(t);
        return list;
    }();
    return texts;
}

SystemSettingWgt::SystemSettingWgt(QWidget* parent) : SettingRowsForm(systemOptions(), parent) {}

void SystemSettingWgt::setRatedVoltage(const QString& text)
{
    bool ok = false;
    const uint v = text.toUInt(&ok);
    // For example, "230" gives 230, while "-5" and "abc" fail the conversion and give 0. "5000000"
    // is capped at 1000000, which keeps the int and the ±10 arithmetic in range.
    m_ratedVoltage = ok ? static_cast<int>(qMin<uint>(v, 1000000u)) : 0;
}

void SystemSettingWgt::showEvent(QShowEvent* event)
{
    m_isShown = true;
    SettingRowsForm::showEvent(event);
}

void SystemSettingWgt::hideEvent(QHideEvent* event)
{
    m_isShown = false;
    SettingRowsForm::hideEvent(event);
}

void SystemSettingWgt::aboutToBuild()
{
    // A row of an earlier build is no countdown-days row of this one.
    m_offTimeDaysRow = -1;
}

void SystemSettingWgt::comboCreated(QComboBox* combo, const SettingInfo& item, int)
{
    if (item.typeName == kOffTimeEnable)
        connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                &SystemSettingWgt::slotAttachUpsOffTimeEn);
}

void SystemSettingWgt::lineEditCreated(QLineEdit*, const SettingInfo& item, int row)
{
    if (item.typeName == kOffTimeDays)
        m_offTimeDaysRow = row;
}

void SystemSettingWgt::beforeLineEditLoad(QLineEdit* edit, const QList<SettingInfo>& list, int index, int)
{
    const SettingInfo& item = list.at(index);
    if (item.typeName == kOutputVoltage) {
        // At most three digits, so the typed value is between 0 and 999.
        replaceValidator(edit, new QRegExpValidator(QRegExp(QStringLiteral("[0-9]{0,3}")), edit));
        edit->setObjectName(kOutputVoltageName);
        // With a rated voltage of 230, the placeholder reads the dictionary text of "范围" followed
        // by "220-240".
        edit->setPlaceholderText(QStringLiteral("%1%2%3%4")
                                     .arg(dictText("范围"))
                                     .arg(m_ratedVoltage - 10)
                                     .arg(QStringLiteral("-"))
                                     .arg(m_ratedVoltage + 10));
    } else if (item.typeName == kOffTimeDays) {
        // The enable value comes from the item directly above; a text that is not a number
        // converts to 0, which leaves the editor writable.
        m_offTimeEnable = index > 0 ? list.at(index - 1).value.toUInt() : 0;
        edit->setReadOnly(m_offTimeEnable == 1);
    }
}

void SystemSettingWgt::slotAttachUpsOffTimeEn(int index)
{
    // The row is -1 when the current build has no days item.
    QLineEdit* days = m_offTimeDaysRow >= 0 ? lineEditAt(m_offTimeDaysRow) : nullptr;
    if (!days || !m_isShown)
        return;
    if (index == 1) {
        days->setReadOnly(true);
        showPromptBox(dictText("确认操作"));
    } else if (m_offTimeEnable == 0) {
        days->setReadOnly(false);
    }
}

bool SystemSettingWgt::skipComboCollect(const QComboBox* combo, const SettingInfo& item, int) const
{
    // Index 0 is the first entry.
    return item.typeName == kOffTimeEnable && combo->currentIndex() == 0;
}

SettingRowsForm::RangeVerdict SystemSettingWgt::rangeRule(const QLineEdit* edit, const QString& text) const
{
    if (edit->objectName() != kOutputVoltageName)
        return RangeVerdict::NoRule;
    // toShort gives 0 for an empty text or one beyond the short range. With a rated voltage of
    // 230, "235" is accepted while "245" and "" are refused; with a rated voltage of 0, "" is
    // accepted.
    const int t = text.toShort();
    return t < m_ratedVoltage - 10 || t > m_ratedVoltage + 10 ? RangeVerdict::Refused : RangeVerdict::Accepted;
}
