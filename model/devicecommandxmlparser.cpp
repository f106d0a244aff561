/*
 * Collects a model's remote-command groups from a description's document element into a member
 * list that getCommandTable copies out afterwards. parse walks three nested levels of child
 * elements, RemoteCommandInfo, then CommandInfos, then CommandInfo, and passes over every other
 * tag.
 */
#include "model/devicecommandxmlparser.h"

#include "model/descriptionxml.h"

using EXmlParser::CommandGroup;
using EXmlParser::CommandInfo;

DeviceCommandXmlParser::DeviceCommandXmlParser(QObject* parent) : QObject(parent) {}

bool DeviceCommandXmlParser::parse(const QDomElement& root)
{
    m_groups.clear();
    if (!root.hasChildNodes())
        return false;

    forEachChildElement(root, QStringLiteral("RemoteCommandInfo"), [this](const QDomElement& remote) {
        // Cleared once per RemoteCommandInfo element, so only the groups of the last such element
        // survive the parse.
        m_groups.clear();
        forEachChildElement(remote, QStringLiteral("CommandInfos"), [this](const QDomElement& groupElement) {
            CommandGroup group;
            group.category = groupElement.attribute(QStringLiteral("category"));
            group.type = groupElement.attribute(QStringLiteral("type"));
            forEachChildElement(groupElement, QStringLiteral("CommandInfo"), [&group](const QDomElement& element) {
                CommandInfo command;
                command.typeName = element.attribute(QStringLiteral("typeName"));
                command.registerIndex = element.attribute(QStringLiteral("registerIndex"));
                command.registerVal = element.attribute(QStringLiteral("registerVal"));
                group.commands.append(command);
            });
            m_groups.append(group);
        });
    });
    return true;
}

// After a parse that found no groups, this empties the table's groups.
void DeviceCommandXmlParser::getCommandTable(EXmlParser::DeviceCommandTable& table) const { table.groups = m_groups; }
