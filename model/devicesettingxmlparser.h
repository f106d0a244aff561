#pragma once

// Reader of a model's setting description: trigger controls, system,
// battery, rated and UPS settings, system- and custom-code bits, warning
// codes and the four dry-contact lists, in the order of DeviceSettingTable.
//
// A short-lived object: construct, parse() the document element, copy the
// twelve lists out with the getters, release. A repeated section replaces
// the earlier one, except TriggerControlInfos, whose items accumulate.

#include "model/descriptionrecords.h"

#include <QDomElement>
#include <QList>
#include <QObject>

class DeviceSettingXmlParser : public QObject
{
public:
    explicit DeviceSettingXmlParser(QObject* parent = nullptr);

    // Reads the sections among the children of `root`. False when `root` has
    // no child nodes, true otherwise (also when no section was recognised).
    bool parse(const QDomElement& root);

    void getTriggerControlInfos(QList<EXmlParser::RegisterValueInfo>& items) const;
    void getSystemSettingInfos(QList<EXmlParser::SettingInfo>& items) const;
    void getBatterySettings(QList<EXmlParser::BatteryGroup>& groups) const;
    void getRatedSettingInfos(QList<EXmlParser::SettingInfo>& items) const;
    void getUpsSettingInfos(QList<EXmlParser::SettingInfo>& items) const;
    void getSystemCodeSettingInfos(QList<EXmlParser::CodeGroup>& groups) const;
    void getCustomCodeSettingInfos(QList<EXmlParser::CodeGroup>& groups) const;
    void getWarnningCodeSettingInfos(QList<EXmlParser::CodeBitInfo>& items) const;
    void getInputContacts(QList<EXmlParser::SettingInfo>& items) const;
    void getOutputContacts(QList<EXmlParser::SettingInfo>& items) const;
    void getASInputContacts(QList<EXmlParser::SettingInfo>& items) const;
    void getASOutputContacts(QList<EXmlParser::SettingInfo>& items) const;

private:
    QList<EXmlParser::RegisterValueInfo> m_triggerControls;
    QList<EXmlParser::SettingInfo> m_systemSettings;
    QList<EXmlParser::BatteryGroup> m_batteryGroups;
    QList<EXmlParser::SettingInfo> m_ratedSettings;
    QList<EXmlParser::SettingInfo> m_upsSettings;
    QList<EXmlParser::CodeGroup> m_systemCodeGroups;
    QList<EXmlParser::CodeGroup> m_customCodeGroups;
    QList<EXmlParser::CodeBitInfo> m_warningCodes;
    QList<EXmlParser::SettingInfo> m_inputContacts;
    QList<EXmlParser::SettingInfo> m_outputContacts;
    QList<EXmlParser::SettingInfo> m_asInputContacts;
    QList<EXmlParser::SettingInfo> m_asOutputContacts;
};
