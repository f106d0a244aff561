#pragma once

#include "settings/settingpage.h"

class MainContactSettingWgt;
class ASContactSettingWgt;

// The dry-contact settings page, page kind 4: the main contacts (input,
// output) and the AS contacts (AS input, AS output) (SettingPage has the
// contract). The page takes the name it is opened with even when the
// device map does not hold it; it loads the values only while the device
// is the selected one.
class DyrcontactSettingWgt : public SettingPage
{
    Q_OBJECT
public:
    explicit DyrcontactSettingWgt(QWidget* parent = nullptr);

    void setDeviceJson(const QJsonObject& device) override;

    MainContactSettingWgt* mainContactForm() const { return m_mainContactWgt; }
    ASContactSettingWgt* asContactForm() const { return m_asContactWgt; }
    QListWidgetItem* mainContactItem() const { return m_mainContactItem; }
    QListWidgetItem* asContactItem() const { return m_asContactItem; }

protected:
    void reloadForms(const EXmlParser::DeviceSettingTable& table, const QString& batteryType) override;
    void collectForms(EXmlParser::DeviceSettingTable& table, const QString& batteryType,
                      QList<EXmlParser::SettingInfo>& changed) override;

private:
    QListWidgetItem* m_mainContactItem = nullptr;
    MainContactSettingWgt* m_mainContactWgt = nullptr;
    QListWidgetItem* m_asContactItem = nullptr;
    ASContactSettingWgt* m_asContactWgt = nullptr;
};
