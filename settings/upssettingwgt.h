#pragma once

#include "settings/settingrowsform.h"

// The UPS information form (dock "UPS信息设置"): the device's UPS list as
// setting rows with combo and line editors. Options are shown as stored;
// a line editor's placeholder is its tips text as stored, its dictionary
// text only when the item has a pattern. The blank entry " " is collected
// like any other. For the card models "SNMP(QLC1)" and "SNMP(QLC3)" (the
// model part of the device name given to the build) every line editor is
// read-only and disabled, while the combo boxes still change and collect.
class UPSSettingWgt : public SettingRowsForm
{
    Q_OBJECT
public:
    explicit UPSSettingWgt(QWidget* parent = nullptr);

    using SettingRowsForm::buildItems;
    void buildItems(const QList<EXmlParser::SettingInfo>& items, const QString& deviceName);

    // True for the models whose line editors the setting forms lock.
    static bool locksLineEdits(const QString& model);

protected:
    QString placeholderText(const EXmlParser::SettingInfo& item) const override;
    void lineEditCreated(QLineEdit* edit, const EXmlParser::SettingInfo& item, int row) override;

private:
    QString m_model;
};
