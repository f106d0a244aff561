#pragma once

#include "settings/settingrowsform.h"

// The system settings form: the device's system list as setting rows
// (dock "系统设置"), with 27 option texts shown through the dictionary and
// three special items:
// - "关机倒计时使能" (countdown enable): never collected while its first
//   entry is chosen; choosing its second entry while the form is shown
//   makes the countdown-days editor read-only and asks "确认操作" in the
//   "PROMPT" box; another entry makes it writable again when the last load
//   read the enable value 0. While the form is hidden the choice leaves the
//   days editor alone.
// - "关机倒计时天数" (countdown days): at each load read-only when the item
//   above it holds 1, writable otherwise (an item in the first row has
//   none above and takes 0).
// - "调整输出电压" (output voltage): at each load it takes up to three
//   digits and the placeholder "<范围><rated - 10>-<rated + 10>"; leaving
//   it with a number outside rated voltage +-10 (an empty text reads 0)
//   puts the old text back. The rated voltage is the one given last.
class SystemSettingWgt : public SettingRowsForm
{
    Q_OBJECT
public:
    explicit SystemSettingWgt(QWidget* parent = nullptr);

    // The text read as an unsigned decimal number, 0 when it is none.
    void setRatedVoltage(const QString& text);
    int ratedVoltage() const { return m_ratedVoltage; }

    static const QStringList& translatedOptions();

public slots:
    void slotAttachUpsOffTimeEn(int index);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    void aboutToBuild() override;
    void comboCreated(QComboBox* combo, const EXmlParser::SettingInfo& item, int row) override;
    void lineEditCreated(QLineEdit* edit, const EXmlParser::SettingInfo& item, int row) override;
    void beforeLineEditLoad(QLineEdit* edit, const QList<EXmlParser::SettingInfo>& list, int index, int row) override;
    bool skipComboCollect(const QComboBox* combo, const EXmlParser::SettingInfo& item, int row) const override;
    RangeVerdict rangeRule(const QLineEdit* edit, const QString& text) const override;

private:
    int m_ratedVoltage = 0;
    int m_offTimeDaysRow = -1;
    uint m_offTimeEnable = 0;
    bool m_isShown = false;
};
