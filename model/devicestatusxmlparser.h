#pragma once

// Reader of a model's status description: the system status bits
// (StatusInfos), the system alarms (StatusAlarmInfos), the unit data items
// (UnitDatas) and the unit status items (UnitStatusInfos).
//
// A short-lived object: construct, parse() the document element, copy the
// four lists out with the getters, release. Each section element empties its
// list before reading, so a repeated section replaces the earlier one.

#include "model/descriptionrecords.h"

#include <QDomElement>
#include <QList>
#include <QObject>

class DeviceStatusXmlParser : public QObject
{
public:
    explicit DeviceStatusXmlParser(QObject* parent = nullptr);

    // Empties the four lists and reads them from the children of `root`.
    // False when `root` has no child nodes.
    bool parse(const QDomElement& root);

    void getStatusInfos(QList<EXmlParser::StatusInfo>& items) const;
    void getUnitStatusInfos(QList<EXmlParser::UnitStatus>& items) const;
    void getUnitDatas(QList<EXmlParser::UnitData>& items) const;
    void getStatusAlarmInfos(QList<EXmlParser::StatusInfo>& items) const;

private:
    QList<EXmlParser::StatusInfo> m_status;
    QList<EXmlParser::UnitStatus> m_unitStatus;
    QList<EXmlParser::UnitData> m_unitData;
    QList<EXmlParser::StatusInfo> m_alarms;
};
