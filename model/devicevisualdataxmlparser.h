#pragma once

// Reader of a model's measurement description: the four sections bypass
// (ByPassDataInfo), mains (MainRoadDataInfo), output (OutputDataInfo) and
// battery (BatteryDataInfo), each a list of groups (Category) of items (name,
// factor, registerIndex).
//
// A short-lived object: construct, parse() the document element, copy the
// four sections out with the getters, release. A repeated section element
// replaces the earlier one.

#include "model/descriptionrecords.h"

#include <QDomElement>
#include <QObject>

class DeviceVisualDataXmlParser : public QObject
{
public:
    explicit DeviceVisualDataXmlParser(QObject* parent = nullptr);

    // Empties the four sections and reads them from the children of `root`.
    // False when `root` has no child nodes.
    bool parse(const QDomElement& root);

    void getByPassData(EXmlParser::VisualDataSection& section) const;
    void getMainRoadData(EXmlParser::VisualDataSection& section) const;
    void getOutputData(EXmlParser::VisualDataSection& section) const;
    void getBatteryData(EXmlParser::VisualDataSection& section) const;

private:
    EXmlParser::VisualDataSection m_byPass;
    EXmlParser::VisualDataSection m_battery;
    EXmlParser::VisualDataSection m_output;
    EXmlParser::VisualDataSection m_mainRoad;
};
