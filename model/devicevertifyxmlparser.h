#pragma once

// Reader of a model's calibration description: the cabinet
// (EquipmentVertify), transformer (TransformerVertify) and module
// (ModelVertify) groups with their category items.
//
// A short-lived object: construct, parse() the document element, copy the
// three groups out with the getters, release. A repeated group element
// replaces the group read from the earlier one; an absent one stays empty.

#include "model/descriptionrecords.h"

#include <QDomElement>
#include <QObject>

class DeviceVertifyXmlParser : public QObject
{
public:
    explicit DeviceVertifyXmlParser(QObject* parent = nullptr);

    // Reads the three groups from the children of `root`. False when `root`
    // has no child nodes.
    bool parse(const QDomElement& root);

    void getModelVertify(EXmlParser::VertifyGroup& group) const;
    void getEquipmentVertify(EXmlParser::VertifyGroup& group) const;
    void getTransformerVertify(EXmlParser::VertifyGroup& group) const;

private:
    EXmlParser::VertifyGroup m_model;
    EXmlParser::VertifyGroup m_transformer;
    EXmlParser::VertifyGroup m_equipment;
};
