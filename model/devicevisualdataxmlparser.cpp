/*
 * Reads a model's visual-data description into four sections: bypass, main road, output and
 * battery. Each section holds a type name and a list of category groups of register items. parse()
 * resets the sections and hands each recognised child to readSection, together with the group tag
 * that section uses. The getters copy the sections out.
 */
#include "model/devicevisualdataxmlparser.h"

#include "model/descriptionxml.h"

using EXmlParser::RegisterValueInfo;
using EXmlParser::VisualDataGroup;
using EXmlParser::VisualDataSection;

namespace {

// A section element with its group elements named `groupTag`; the group
// attribute is "Category", the item element "category".
void readSection(const QDomElement& element, const QString& groupTag, VisualDataSection& section)
{
    // Assigning a fresh section drops both the earlier type name and the earlier groups, so a
    // repeated section element replaces the previous one.
    section = VisualDataSection();
    section.typeName = element.attribute(QStringLiteral("typeName"));
    forEachChildElement(element, groupTag, [&section](const QDomElement& groupElement) {
        VisualDataGroup group;
        group.category = groupElement.attribute(QStringLiteral("Category"));
        forEachChildElement(groupElement, QStringLiteral("category"), [&group](const QDomElement& itemElement) {
            RegisterValueInfo item;
            // The item attributes name and factor are stored in typeName and coefficient. Fields
            // of RegisterValueInfo not set here, such as registerDefaultVal, keep their
            // constructed values.
            item.typeName = itemElement.attribute(QStringLiteral("name"));
            item.coefficient = itemElement.attribute(QStringLiteral("factor"));
            item.registerIndex = itemElement.attribute(QStringLiteral("registerIndex"));
            group.items.append(item);
        });
        section.groups.append(group);
    });
}

} // namespace

DeviceVisualDataXmlParser::DeviceVisualDataXmlParser(QObject* parent) : QObject(parent) {}

bool DeviceVisualDataXmlParser::parse(const QDomElement& root)
{
    // Reset before the child check, so a false return, or a section absent from the file, leaves
    // that section empty.
    m_byPass = VisualDataSection();
    m_battery = VisualDataSection();
    m_output = VisualDataSection();
    m_mainRoad = VisualDataSection();
    if (!root.hasChildNodes())
        return false;

    forEachChildElement(root, [this](const QDomElement& element) {
        const QString tag = element.tagName();
        // For example, the ByPassData children of a ByPassDataInfo element become the groups of
        // m_byPass. Other tags are ignored.
        if (tag == QLatin1String("ByPassDataInfo"))
            readSection(element, QStringLiteral("ByPassData"), m_byPass);
        else if (tag == QLatin1String("MainRoadDataInfo"))
            readSection(element, QStringLiteral("MainRoadData"), m_mainRoad);
        else if (tag == QLatin1String("OutputDataInfo"))
            readSection(element, QStringLiteral("OutputData"), m_output);
        else if (tag == QLatin1String("BatteryDataInfo"))
            readSection(element, QStringLiteral("BatteryData"), m_battery);
    });
    return true;
}

// Each getter copies its section into the caller's argument.
void DeviceVisualDataXmlParser::getByPassData(VisualDataSection& section) const { section = m_byPass; }

void DeviceVisualDataXmlParser::getMainRoadData(VisualDataSection& section) const { section = m_mainRoad; }

void DeviceVisualDataXmlParser::getOutputData(VisualDataSection& section) const { section = m_output; }

void DeviceVisualDataXmlParser::getBatteryData(VisualDataSection& section) const { section = m_battery; }
