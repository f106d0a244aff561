#pragma once

#include "settings/batteryrules.h"
#include "settings/settingrowsform.h"

#include <QMap>

// The battery settings form (dock "电池设置"): the items of one battery
// group of the device as setting rows, with combo, line and time editors.
// Eight option texts ("有", "无", "是", "否", "共用", "不共用", "铅酸电池",
// "锂电池") are shown through the dictionary, others as stored.
//
// A group is laid out by convention: row 0 the battery type (entry 0
// lead-acid, entry 1 lithium; its value the kind), row 1 the cell count,
// rows 3 to 6 the four cell voltages. For the rule models of BatteryRules
// the type decides: each load applies the rules of the loaded kind with
// the loaded values selected, and the operator's switch of row 0 applies
// those of the chosen kind with the first entries selected (the tenth
// module limit). The rules refill the cell-count, charge-limit and, for
// "ZND31(5-20kVA)" and "ZNX/ZEX(10-600kVA)", module-limit combos with
// their lists and a blank entry " ", give rows 3 to 6 the kind's voltage
// validators (a text outside the range becomes the default), and on those
// two models freeze the backup time for lead-acid.
//
// The charge-limit combo is a position: value k selects entry k (k up to
// 30, else the blank entry) and the description's value at the chosen
// position is written. The cell-count and module-limit entries are written
// as their texts. On "ZND(60-1200kVA)" every load fills the module limits
// from the rated values (setRatedValues; 1-25, 1-45, 1-50 or 1-30, in
// amperes for 30 and 50), and the peak-shaving enable frees the three
// peak-shaving time editors and the line editor above them only at its
// second entry.
//
// Time editors ("hh:mm", read-only until freed) are written as BCD words
// (22:30 gives 8752). Nothing is written for a time whose stored value
// does not read as "hh:mm", for an empty line editor, or for a combo left
// on the blank entry. A rated-value list shorter than four is ignored; a
// group with fewer than two items gets no rules.
//
// A load keeps what the operator chose (SettingRowsForm): a battery type
// switched by the operator keeps its kind's rules and lists through later
// loads, and a refilled list keeps the operator's entry where it still
// offers it.
//
// collectChangedItems works on a copy of the group: the given groups stay
// as they are. GUI thread only.
class BatterySettingWgt : public SettingRowsForm
{
    Q_OBJECT
public:
    explicit BatterySettingWgt(QWidget* parent = nullptr);

    void setDeviceName(const QString& deviceName);
    void setRatedValues(const QStringList& values);

    void buildItems(const QList<EXmlParser::BatteryGroup>& groups, const QString& batteryType);
    void loadValues(const QList<EXmlParser::BatteryGroup>& groups, const QString& batteryType);
    void collectChangedItems(const QList<EXmlParser::BatteryGroup>& groups, const QString& batteryType,
                             QList<EXmlParser::SettingInfo>& changed);

    QString model() const { return m_model; }
    QList<uint> ratedValues() const { return m_ratedValues; }

    static const QStringList& translatedOptions();

public slots:
    void slotAttachChose(int index);
    void slotAttachChoseDischarge(int index);

protected:
    void aboutToBuild() override;
    void comboCreated(QComboBox* combo, const EXmlParser::SettingInfo& item, int row) override;
    void lineEditCreated(QLineEdit* edit, const EXmlParser::SettingInfo& item, int row) override;
    QWidget* createOtherEditor(const EXmlParser::SettingInfo& item, int row) override;
    void rowsBuilt() override;
    void loadCombo(QComboBox* combo, const EXmlParser::SettingInfo& item, int row) override;
    void loadOtherEditor(QWidget* editor, const EXmlParser::SettingInfo& item, int row) override;
    bool collectOtherEditor(QWidget* editor, EXmlParser::SettingInfo& item, int row) override;
    void installWheelFilters() override;
    bool swallowsWheel(QObject* watched) const override;

private:
    void loadGroup(const EXmlParser::BatteryGroup* group);
    void applyRules(BatteryRules::Kind kind, bool selectCurrent);
    void fillModuleLimitFromRatedValues();
    void setVoltageValidators(BatteryRules::Kind kind);
    void setPeakShavingRowsReadOnly(bool readOnly);
    // Refills the combo of the row with the texts (no item data) and
    // selects an entry; false when the row holds no combo.
    bool refillCombo(int row, const QStringList& texts, int selected);
    static const EXmlParser::BatteryGroup* findGroup(const QList<EXmlParser::BatteryGroup>& groups,
                                                     const QString& batteryType, bool last);

    QString m_deviceName;
    QString m_model;
    QString m_cellCountValue;
    QString m_chargeLimitValue;
    QString m_moduleLimitValue;
    QStringList m_cellCountOptions;
    QStringList m_chargeLimitOptions;
    QStringList m_moduleLimitOptions;
    int m_cellCountRow = 0;
    int m_moduleLimitRow = 0;
    int m_peakShavingEnableRow = 0;
    int m_backupTimeRow = 0;
    int m_chargeLimitRow = 0;
    int m_dischargeStartRow = 0;
    QList<uint> m_ratedValues{0, 0, 0, 0};
    // Rows whose combo the rules refilled, with the texts now written for
    // their entries (the blank entry included).
    QMap<int, QStringList> m_generatedRows;
};
