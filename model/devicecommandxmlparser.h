#pragma once

// Reader of a model's command description: RemoteCommandInfo holds the
// command groups (CommandInfos: category, type), each with its commands
// (CommandInfo: typeName, registerIndex, registerVal).
//
// A short-lived object: construct, parse() the document element, copy the
// groups out with getCommandTable(), release. A repeated RemoteCommandInfo
// element replaces the groups of the earlier one.

#include "model/descriptionrecords.h"
#include "model/deviceprofile.h"

#include <QDomElement>
#include <QList>
#include <QObject>

class DeviceCommandXmlParser : public QObject
{
public:
    explicit DeviceCommandXmlParser(QObject* parent = nullptr);

    // Empties the group list and reads it from the children of `root`. False
    // when `root` has no child nodes.
    bool parse(const QDomElement& root);

    // Replaces the table's groups by the groups read; its loaded flag is the
    // loader's to set.
    void getCommandTable(EXmlParser::DeviceCommandTable& table) const;

private:
    QList<EXmlParser::CommandGroup> m_groups;
};
