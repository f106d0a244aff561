#pragma once

#include "settings/settingpage.h"

#include <QStringList>

class SystemSettingWgt;

// The system-settings page, page kind 2: the system form (SettingPage has
// the contract). The rated voltage announced for the page's device while
// it is selected sets the form's output-voltage range.
class SettingsWgt : public SettingPage
{
    Q_OBJECT
public:
    explicit SettingsWgt(QWidget* parent = nullptr);

    void setDeviceJson(const QJsonObject& device) override;

    SystemSettingWgt* systemForm() const { return m_systemWgt; }
    QListWidgetItem* systemItem() const { return m_systemItem; }

public slots:
    void slotRateVoltDataParser(QString deviceName, QStringList values);

protected:
    void reloadForms(const EXmlParser::DeviceSettingTable& table, const QString& batteryType) override;
    void collectForms(EXmlParser::DeviceSettingTable& table, const QString& batteryType,
                      QList<EXmlParser::SettingInfo>& changed) override;

private:
    QListWidgetItem* m_systemItem = nullptr;
    SystemSettingWgt* m_systemWgt = nullptr;
};
