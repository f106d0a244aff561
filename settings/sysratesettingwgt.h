#pragma once

#include "settings/settingpage.h"

class RatedSettingWgt;
class SystemCodeSettingWgt;
class UPSSettingWgt;

// The rated settings page, page kind 6: the rated form, the system-code
// grids and the UPS information form, in that list order (SettingPage has
// the contract). A model without system-code groups gets an empty grid.
// Its writes are built with the page's device, for the rated registers
// some models keep without coefficient.
class SysRateSettingWgt : public SettingPage
{
    Q_OBJECT
public:
    explicit SysRateSettingWgt(QWidget* parent = nullptr);

    void setDeviceJson(const QJsonObject& device) override;

    RatedSettingWgt* ratedForm() const { return m_ratedWgt; }
    SystemCodeSettingWgt* systemCodeForm() const { return m_systemCodeWgt; }
    UPSSettingWgt* upsForm() const { return m_upsWgt; }
    QListWidgetItem* ratedItem() const { return m_ratedItem; }
    QListWidgetItem* systemCodeItem() const { return m_systemCodeItem; }
    QListWidgetItem* upsItem() const { return m_upsItem; }

protected:
    void reloadForms(const EXmlParser::DeviceSettingTable& table, const QString& batteryType) override;
    void collectForms(EXmlParser::DeviceSettingTable& table, const QString& batteryType,
                      QList<EXmlParser::SettingInfo>& changed) override;
    RegisterWriteBuilder writeBuilder() const override { return RegisterWriteBuilder(m_deviceName); }

private:
    QListWidgetItem* m_ratedItem = nullptr;
    RatedSettingWgt* m_ratedWgt = nullptr;
    QListWidgetItem* m_upsItem = nullptr;
    UPSSettingWgt* m_upsWgt = nullptr;
    QListWidgetItem* m_systemCodeItem = nullptr;
    SystemCodeSettingWgt* m_systemCodeWgt = nullptr;
};
