#pragma once

#include "settings/settingpage.h"

#include <QStringList>

class BatterySettingWgt;

// The battery-settings page, page kind 3: the battery form (SettingPage
// has the contract). In the card edition the form gets the device name
// with the card model replaced by its serial model (the page keeps the
// card name). Rated values announced for the page's device while it is
// selected, of a model whose battery limits follow them, reach the form.
class SysBattSettingWgt : public SettingPage
{
    Q_OBJECT
public:
    explicit SysBattSettingWgt(QWidget* parent = nullptr);

    void setDeviceJson(const QJsonObject& device) override;

    BatterySettingWgt* batteryForm() const { return m_batteryWgt; }
    QListWidgetItem* batteryItem() const { return m_batteryItem; }

public slots:
    void slotRateDataParser(QString deviceName, QStringList values);

protected:
    void reloadForms(const EXmlParser::DeviceSettingTable& table, const QString& batteryType) override;
    void collectForms(EXmlParser::DeviceSettingTable& table, const QString& batteryType,
                      QList<EXmlParser::SettingInfo>& changed) override;

private:
    QListWidgetItem* m_batteryItem = nullptr;
    BatterySettingWgt* m_batteryWgt = nullptr;
};
