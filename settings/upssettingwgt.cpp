/*
 * Supplies SettingRowsForm options for the UPS list and overrides two hooks. buildItems records
 * the device's model before the base build, so lineEditCreated can lock each line editor as that
 * build creates it.
 */
#include "settings/upssettingwgt.h"

#include "app/textdictionary.h"
#include "model/modelnames.h"

#include <QLineEdit>

using namespace EXmlParser;

namespace {

SettingRowsForm::Options upsOptions()
{
    SettingRowsForm::Options o;
    o.title = QString::fromUtf8("UPS信息设置");
    o.optionTexts = SettingRowsForm::OptionTexts::AsStored;
    o.collectBlankEntry = true;
    o.editorKinds = QStringList{QStringLiteral("ComboBox"), QStringLiteral("LineEdit")};
    o.dockMinimumHeight = 0;
    o.expandingContent = true;
    return o;
}

} // namespace

UPSSettingWgt::UPSSettingWgt(QWidget* parent) : SettingRowsForm(upsOptions(), parent) {}

bool UPSSettingWgt::locksLineEdits(const QString& model)
{
    return model == ModelNames::kSnmpQlc1 || model == ModelNames::kSnmpQlc3;
}

void UPSSettingWgt::buildItems(const QList<SettingInfo>& items, const QString& deviceName)
{
    // Set before the base build because lineEditCreated reads it while rows are made.
    m_model = ModelNames::modelOf(deviceName);
    SettingRowsForm::buildItems(items);
}

QString UPSSettingWgt::placeholderText(const SettingInfo& item) const
{
    // Items with a pattern get the dictionary text; all others show their tips as stored.
    return item.regExp.isEmpty() ? item.tips : dictText(item.tips);
}

void UPSSettingWgt::lineEditCreated(QLineEdit* edit, const SettingInfo&, int)
{
    if (locksLineEdits(m_model)) {
        edit->setReadOnly(true);
        edit->setEnabled(false);
    }
}
