/*
 * Reads a model's setting description into the twelve lists held by DeviceSettingXmlParser.
 * parse() makes one pass over the children of the document element. Seven section tags are matched
 * through a table to lists of SettingInfo, and the remaining tags are tested one by one. Helpers
 * in the anonymous namespace turn each element into a record by copying its attributes as text.
 * parse() does not empty the lists up front, so a list whose section is absent keeps whatever an
 * earlier parse() on the same object read.
 */
#include "model/devicesettingxmlparser.h"

#include "model/descriptionxml.h"

using EXmlParser::BatteryGroup;
using EXmlParser::CodeBitInfo;
using EXmlParser::CodeGroup;
using EXmlParser::RegisterValueInfo;
using EXmlParser::SettingInfo;

namespace {

// Every attribute as written; a missing one reads as the empty text, also
// the coefficient, whose default "1" holds only for items built in code.
SettingInfo readSettingItem(const QDomElement& element)
{
    SettingInfo item;
    // Any field of SettingInfo not assigned below keeps the value reset() gives it.
    item.reset();
    item.typeName = element.attribute(QStringLiteral("typeName"));
    item.coefficient = element.attribute(QStringLiteral("coefficient"));
    item.registerIndex = element.attribute(QStringLiteral("registerIndex"));
    item.bitVal = element.attribute(QStringLiteral("bitVal"));
    item.bitMoveDirection = element.attribute(QStringLiteral("bitMoveDirection"));
    item.bitMoveNum = element.attribute(QStringLiteral("bitMoveNum"));
    item.dataType = element.attribute(QStringLiteral("dataType"));
    item.optionList = listAttribute(element, QStringLiteral("optionList"));
    item.optionValList = listAttribute(element, QStringLiteral("optionValList"));
    item.tips = element.attribute(QStringLiteral("tips"));
    item.regExp = element.attribute(QStringLiteral("regExp"));
    return item;
}

void readSettingItems(const QDomElement& parent, const QString& itemTag, QList<SettingInfo>& items)
{
    // Appends without clearing, so the caller decides whether the list starts empty; parse()
    // clears before each call.
    forEachChildElement(parent, itemTag, [&items](const QDomElement& element) {
        items.append(readSettingItem(element));
    });
}

// A bit of a system-code or custom-code group; checkStatus stays "false".
CodeBitInfo readCodeBit(const QDomElement& element)
{
    CodeBitInfo bit;
    bit.clear();
    bit.name = element.attribute(QStringLiteral("name"));
    bit.registerIndex = element.attribute(QStringLiteral("registerIndex"));
    bit.bitVal = element.attribute(QStringLiteral("bitVal"));
    bit.bitMoveDirection = element.attribute(QStringLiteral("bitMoveDirection"));
    bit.bitMoveNum = element.attribute(QStringLiteral("bitMoveNum"));
    bit.bitStatus = element.attribute(QStringLiteral("bitStatus"));
    return bit;
}

// A warning bit: a missing checkStatus turns the starting "false" into "".
CodeBitInfo readWarningBit(const QDomElement& element)
{
    CodeBitInfo bit;
    bit.clear();
    bit.name = element.attribute(QStringLiteral("name"));
    bit.registerIndex = element.attribute(QStringLiteral("registerIndex"));
    bit.registerVal = element.attribute(QStringLiteral("registerVal"));
    bit.checkStatus = element.attribute(QStringLiteral("checkStatus"));
    return bit;
}

void readCodeGroups(const QDomElement& section, const QString& groupTag, QList<CodeGroup>& groups)
{
    // Cleared here, so a repeated system- or custom-code section replaces the groups of the
    // earlier one.
    groups.clear();
    forEachChildElement(section, groupTag, [&groups](const QDomElement& groupElement) {
        CodeGroup group;
        group.name = groupElement.attribute(QStringLiteral("name"));
        // Only children tagged "Category", with a capital C, become bits; any other child of a
        // group is skipped.
        forEachChildElement(groupElement, QStringLiteral("Category"), [&group](const QDomElement& element) {
            group.items.append(readCodeBit(element));
        });
        groups.append(group);
    });
}

} // namespace

DeviceSettingXmlParser::DeviceSettingXmlParser(QObject* parent) : QObject(parent) {}

bool DeviceSettingXmlParser::parse(const QDomElement& root)
{
    if (!root.hasChildNodes())
        return false;

    // The sections of SettingInfo-like items: section name, item name, list.
    const struct {
        const char* section;
        const char* item;
        QList<SettingInfo>* list;
    } itemSections[] = {
        {"SystemSettingInfos", "SettingInfo", &m_systemSettings},
        {"RatedSettingInfos", "SettingInfo", &m_ratedSettings},
        {"UpsSettingInfos", "SettingInfo", &m_upsSettings},
        {"InputContactS", "InputContact", &m_inputContacts},
        {"OutputContactS", "OutputContact", &m_outputContacts},
        {"ASInputContactS", "ASInputContact", &m_asInputContacts},
        {"ASOutputContactS", "ASOutputContact", &m_asOutputContacts},
    };

    forEachChildElement(root, [&](const QDomElement& section) {
        const QString tag = section.tagName();
        for (const auto& itemSection : itemSections) {
            if (tag == QLatin1String(itemSection.section)) {
                // Clearing before the read makes a repeated section replace the earlier one
                // instead of adding to it.
                itemSection.list->clear();
                readSettingItems(section, QLatin1String(itemSection.item), *itemSection.list);
                // This returns from the lambda for this section only, skipping the remaining tag
                // tests; parse() goes on with the next child.
                return;
            }
        }
        if (tag == QLatin1String("TriggerControlInfos")) {
            // Trigger controls of every such section are kept, in document order.
            forEachChildElement(section, QStringLiteral("TriggerControlInfo"), [this](const QDomElement& element) {
                RegisterValueInfo item;
                item.typeName = element.attribute(QStringLiteral("typeName"));
                item.coefficient = element.attribute(QStringLiteral("coefficient"));
                item.registerIndex = element.attribute(QStringLiteral("registerIndex"));
                item.registerDefaultVal = element.attribute(QStringLiteral("registerDefaultVal"));
                m_triggerControls.append(item);
            });
        } else if (tag == QLatin1String("BatterySettings")) {
            m_batteryGroups.clear();
            forEachChildElement(section, QStringLiteral("BatterySettingInfos"), [this](const QDomElement& element) {
                BatteryGroup group;
                // The attribute is spelled "BatteryType" with a capital B, unlike the other
                // attribute names read here.
                group.batteryType = element.attribute(QStringLiteral("BatteryType"));
                // group.items starts empty for each BatterySettingInfos element, so each group
                // holds only that element's own items.
                readSettingItems(element, QStringLiteral("SettingInfo"), group.items);
                m_batteryGroups.append(group);
            });
        } else if (tag == QLatin1String("SystemCodeSettingInfos")) {
            readCodeGroups(section, QStringLiteral("SystemCodeSettingInfo"), m_systemCodeGroups);
        } else if (tag == QLatin1String("CustomCodeSettingInfos")) {
            readCodeGroups(section, QStringLiteral("CustomCodeSettingInfo"), m_customCodeGroups);
        } else if (tag == QLatin1String("WarnningCodeSettingInfos")) {
            // The section tag "WarnningCodeSettingInfos" is matched exactly as spelled, so the
            // file must use the same spelling.
            m_warningCodes.clear();
            // Warning bits sit directly under the section with no named group level, so they form
            // one flat list rather than a list of CodeGroup.
            forEachChildElement(section, QStringLiteral("Category"), [this](const QDomElement& element) {
                m_warningCodes.append(readWarningBit(element));
            });
        }
    });
    // A document whose children match no known tag still returns true, with the lists left as they
    // were.
    return true;
}

// Each getter copies a list into the caller's argument. It may be called any number of times;
// before any parse() it yields an empty list.
void DeviceSettingXmlParser::getTriggerControlInfos(QList<RegisterValueInfo>& items) const { items = m_triggerControls; }

void DeviceSettingXmlParser::getSystemSettingInfos(QList<SettingInfo>& items) const { items = m_systemSettings; }

void DeviceSettingXmlParser::getBatterySettings(QList<BatteryGroup>& groups) const { groups = m_batteryGroups; }

void DeviceSettingXmlParser::getRatedSettingInfos(QList<SettingInfo>& items) const { items = m_ratedSettings; }

void DeviceSettingXmlParser::getUpsSettingInfos(QList<SettingInfo>& items) const { items = m_upsSettings; }

void DeviceSettingXmlParser::getSystemCodeSettingInfos(QList<CodeGroup>& groups) const { groups = m_systemCodeGroups; }

void DeviceSettingXmlParser::getCustomCodeSettingInfos(QList<CodeGroup>& groups) const { groups = m_customCodeGroups; }

void DeviceSettingXmlParser::getWarnningCodeSettingInfos(QList<CodeBitInfo>& items) const { items = m_warningCodes; }

void DeviceSettingXmlParser::getInputContacts(QList<SettingInfo>& items) const { items = m_inputContacts; }

void DeviceSettingXmlParser::getOutputContacts(QList<SettingInfo>& items) const { items = m_outputContacts; }

void DeviceSettingXmlParser::getASInputContacts(QList<SettingInfo>& items) const { items = m_asInputContacts; }

void DeviceSettingXmlParser::getASOutputContacts(QList<SettingInfo>& items) const { items = m_asOutputContacts; }
