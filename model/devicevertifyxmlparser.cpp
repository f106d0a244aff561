/*
 * Reads a model's calibration description into three groups, each holding a name, a type and a
 * list of category items whose attributes are kept as text. parse() empties the groups, then
 * readGroup fills whichever group the child's tag names. The getters copy the groups out.
 */
#include "model/devicevertifyxmlparser.h"

#include "model/descriptionxml.h"

using EXmlParser::VertifyGroup;
using EXmlParser::VertifyInfo;

namespace {

// Empties the group's name and items; its type is kept until an element of
// the group sets it.
void emptyGroup(VertifyGroup& group)
{
    group.name.clear();
    group.items.clear();
}

void readGroup(const QDomElement& element, VertifyGroup& group)
{
    // Emptying first makes a repeated group element replace the items of the earlier one rather
    // than append to them.
    emptyGroup(group);
    group.name = element.attribute(QStringLiteral("name"));
    // Always assigned, so a group element without a type attribute overwrites any earlier type
    // with empty text.
    group.type = element.attribute(QStringLiteral("type"));
    forEachChildElement(element, QStringLiteral("category"), [&group](const QDomElement& category) {
        VertifyInfo item;
        item.name = category.attribute(QStringLiteral("name"));
        item.coefficient = category.attribute(QStringLiteral("coefficient"));
        item.vertifyType = category.attribute(QStringLiteral("vertifyType"));
        item.regExp = category.attribute(QStringLiteral("regExp"));
        item.registerIndex = category.attribute(QStringLiteral("registerIndex"));
        item.writeRegisterIndex = category.attribute(QStringLiteral("writeRegisterIndex"));
        group.items.append(item);
    });
}

} // namespace

DeviceVertifyXmlParser::DeviceVertifyXmlParser(QObject* parent) : QObject(parent) {}

bool DeviceVertifyXmlParser::parse(const QDomElement& root)
{
    emptyGroup(m_model);
    emptyGroup(m_transformer);
    emptyGroup(m_equipment);
    if (!root.hasChildNodes())
        return false;

    forEachChildElement(root, [this](const QDomElement& element) {
        const QString tag = element.tagName();
        // Children with any other tag are ignored. The three groups can appear in any order.
        if (tag == QLatin1String("EquipmentVertify"))
            readGroup(element, m_equipment);
        else if (tag == QLatin1String("TransformerVertify"))
            readGroup(element, m_transformer);
        else if (tag == QLatin1String("ModelVertify"))
            readGroup(element, m_model);
    });
    // Returns true even when none of the three tags was found.
    return true;
}

void DeviceVertifyXmlParser::getModelVertify(VertifyGroup& group) const { group = m_model; }

void DeviceVertifyXmlParser::getEquipmentVertify(VertifyGroup& group) const { group = m_equipment; }

void DeviceVertifyXmlParser::getTransformerVertify(VertifyGroup& group) const { group = m_transformer; }
