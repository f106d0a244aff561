/*
 * Turns each SCodeLog element under the document element into one table entry keyed by its
 * deviceModelType attribute, whose value is a list of named groups of items, each item a name plus
 * an option list. parse() walks SCodeLogs, then SCodeLog, and hands each one to readModel, which
 * builds the groups; getSCodeLogTable copies the finished table out.
 */
#include "model/devicescodelogxmlparser.h"

#include "model/descriptionxml.h"

using EXmlParser::SCodeLogGroup;
using EXmlParser::SCodeLogItem;
using EXmlParser::SCodeLogModel;

namespace {

SCodeLogModel readModel(const QDomElement& scodeLog)
{
    SCodeLogModel groups;
    // Each group name is tried in turn, so a name with no container adds no group, and a name with
    // two containers in one SCodeLog adds two groups of that name.
    for (const QString& name : EXmlParser::scodeLogGroupNames()) {
        // A name such as S0 gives the item tag S0Log and the container tag S0Logs.
        const QString itemTag = name + QLatin1String("Log");
        forEachChildElement(scodeLog, itemTag + QLatin1Char('s'), [&](const QDomElement& container) {
            SCodeLogGroup group;
            group.name = name;
            forEachChildElement(container, itemTag, [&group](const QDomElement& element) {
                SCodeLogItem item;
                item.name = element.attribute(QStringLiteral("name"));
                item.option = listAttribute(element, QStringLiteral("option"));
                group.items.append(item);
            });
            groups.append(group);
        });
    }
    return groups;
}

} // namespace

DeviceSCodeLogXmlParser::DeviceSCodeLogXmlParser(QObject* parent) : QObject(parent) {}

bool DeviceSCodeLogXmlParser::parse(const QDomElement& root)
{
    // Cleared before the child check, so a false return leaves an empty table rather than the
    // result of an earlier parse().
    m_table.clear();
    if (!root.hasChildNodes())
        return false;
    forEachChildElement(root, QStringLiteral("SCodeLogs"), [this](const QDomElement& logs) {
        forEachChildElement(logs, QStringLiteral("SCodeLog"), [this](const QDomElement& scodeLog) {
            m_table.insert(scodeLog.attribute(QStringLiteral("deviceModelType")), readModel(scodeLog));
        });
    });
    return true;
}

void DeviceSCodeLogXmlParser::getSCodeLogTable(EXmlParser::SCodeLogTable& table) const { table = m_table; }
