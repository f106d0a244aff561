/*
 * Specialises SettingRowsForm for the rated settings by recording the device model twice: once at
 * build time and once at load time. The creation hooks use the build model to disable the
 * module-capacity combo or lock every line editor. The load model decides whether the
 * usage-capacity editor gets a digits-only validator and a fixed object name. rangeRule later
 * looks for that name and bounds the editor's text by the rated capacity that loadCombo captured.
 */
#include "settings/ratedsettingwgt.h"

#include "model/modelnames.h"
#include "settings/upssettingwgt.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRegExp>
#include <QRegExpValidator>

using namespace EXmlParser;

namespace {

const QString kRatedCapacity = QString::fromUtf8("额定容量");
const QString kUsageCapacity = QString::fromUtf8("使用容量");
const QString kModuleCapacity = QString::fromUtf8("模块容量");
const QString kUsageCapacityName = QStringLiteral("m_UsageCapacity");

SettingRowsForm::Options ratedOptions()
{
    SettingRowsForm::Options o;
    o.title = QString::fromUtf8("额定设置");
    o.optionTexts = SettingRowsForm::OptionTexts::Listed;
    o.translatedOptions = QStringList{QString::fromUtf8("有"), QString::fromUtf8("无")};
    o.editorKinds = QStringList{QStringLiteral("ComboBox"), QStringLiteral("LineEdit")};
    o.dockMinimumHeight = 0;
    o.expandingContent = true;
    return o;
}

} // namespace

RatedSettingWgt::RatedSettingWgt(QWidget* parent) : SettingRowsForm(ratedOptions(), parent) {}

void RatedSettingWgt::buildItems(const QList<SettingInfo>& items, const QString& deviceName)
{
    // Stored before the base build, so the comboCreated and lineEditCreated overrides read this
    // device's model.
    m_buildModel = ModelNames::modelOf(deviceName);
    SettingRowsForm::buildItems(items);
}

void RatedSettingWgt::loadValues(const QList<SettingInfo>& items, const QString& deviceName)
{
    // Stored apart from the build model, so a load can change the usage-capacity rule without
    // rebuilding the rows.
    m_loadModel = ModelNames::modelOf(deviceName);
    SettingRowsForm::loadValues(items);
}

void RatedSettingWgt::comboCreated(QComboBox* combo, const SettingInfo& item, int)
{
    if (item.typeName == kModuleCapacity && m_buildModel == ModelNames::kKv11Small)
        combo->setEnabled(false);
}

void RatedSettingWgt::lineEditCreated(QLineEdit* edit, const SettingInfo&, int)
{
    if (UPSSettingWgt::locksLineEdits(m_buildModel)) {
        edit->setReadOnly(true);
        edit->setEnabled(false);
    }
}

void RatedSettingWgt::loadCombo(QComboBox* combo, const SettingInfo& item, int row)
{
    // toInt gives 0 for text that is no number; every later usage-capacity check then fails,
    // because it needs 1 <= v <= 0.
    if (item.typeName == kRatedCapacity)
        m_ratedCapacity = item.value.toInt();
    SettingRowsForm::loadCombo(combo, item, row);
}

void RatedSettingWgt::beforeLineEditLoad(QLineEdit* edit, const QList<SettingInfo>& list, int index, int)
{
    if (list.at(index).typeName == kUsageCapacity && m_loadModel == ModelNames::kKvc11) {
        replaceValidator(edit, new QRegExpValidator(QRegExp(QStringLiteral("^[0-9]*$")), edit));
        // The object name is the tag that rangeRule matches. It stays on the editor, so the rule
        // holds until the editors are rebuilt.
        edit->setObjectName(kUsageCapacityName);
    }
}

SettingRowsForm::RangeVerdict RatedSettingWgt::rangeRule(const QLineEdit* edit, const QString& text) const
{
    if (edit->objectName() != kUsageCapacityName)
        return RangeVerdict::NoRule;
    const int v = text.toInt();
    return v >= 1 && v <= m_ratedCapacity ? RangeVerdict::Accepted : RangeVerdict::Refused;
}
