#pragma once

#include "settings/settingpage.h"

class CustomSettingWgt;

// The custom-code settings page, page kind 5: the custom-code grids
// (SettingPage has the contract). The page takes the name it is opened
// with even when the device map does not hold it; it loads the values only
// while the device is the selected one.
class CustomCodeSettingWgt : public SettingPage
{
    Q_OBJECT
public:
    explicit CustomCodeSettingWgt(QWidget* parent = nullptr);

    void setDeviceJson(const QJsonObject& device) override;

    CustomSettingWgt* customForm() const { return m_customWgt; }
    QListWidgetItem* customItem() const { return m_customItem; }

protected:
    void reloadForms(const EXmlParser::DeviceSettingTable& table, const QString& batteryType) override;
    void collectForms(EXmlParser::DeviceSettingTable& table, const QString& batteryType,
                      QList<EXmlParser::SettingInfo>& changed) override;

private:
    QListWidgetItem* m_customItem = nullptr;
    CustomSettingWgt* m_customWgt = nullptr;
};
