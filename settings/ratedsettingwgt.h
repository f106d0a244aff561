#pragma once

#include "settings/settingrowsform.h"

// The rated settings form (dock "额定设置"): the device's rated list as
// setting rows with combo and line editors; "有" and "无" are shown through
// the dictionary, other options as stored.
// - The "模块容量" (module capacity) combo is disabled on "KV11(1-3kVA)".
// - On the card models "SNMP(QLC1)" and "SNMP(QLC3)" every line editor is
//   read-only and disabled.
// - Each load keeps the "额定容量" (rated capacity) value (0 when it is no
//   number). A load given a "KVC11/KPC11(1-3kVA)" device name turns the
//   "使用容量" (usage capacity) editor into a digits-only editor whose
//   text, on leaving it, must lie between 1 and the rated capacity last
//   loaded, else the old text comes back; the rule stays until the next
//   build. A load with an empty name leaves the rule as it is.
class RatedSettingWgt : public SettingRowsForm
{
    Q_OBJECT
public:
    explicit RatedSettingWgt(QWidget* parent = nullptr);

    using SettingRowsForm::buildItems;
    using SettingRowsForm::loadValues;
    void buildItems(const QList<EXmlParser::SettingInfo>& items, const QString& deviceName);
    void loadValues(const QList<EXmlParser::SettingInfo>& items, const QString& deviceName);

    int ratedCapacity() const { return m_ratedCapacity; }

protected:
    void comboCreated(QComboBox* combo, const EXmlParser::SettingInfo& item, int row) override;
    void lineEditCreated(QLineEdit* edit, const EXmlParser::SettingInfo& item, int row) override;
    void loadCombo(QComboBox* combo, const EXmlParser::SettingInfo& item, int row) override;
    void beforeLineEditLoad(QLineEdit* edit, const QList<EXmlParser::SettingInfo>& list, int index, int row) override;
    RangeVerdict rangeRule(const QLineEdit* edit, const QString& text) const override;

private:
    QString m_buildModel;
    QString m_loadModel;
    int m_ratedCapacity = 0;
};
