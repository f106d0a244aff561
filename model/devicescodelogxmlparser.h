#pragma once

// Reader of "Config/SCodeLog.xml": SCodeLogs holds one SCodeLog per model
// type (deviceModelType), each with the containers S0Logs, S1Logs, A0Logs to
// A5Logs of the items S0Log ... A5Log (name, option).
//
// A short-lived object: construct, parse() the document element, copy the
// table out with getSCodeLogTable(), release. Within a model the groups
// come in the order S0, S1, A0 to A5 whatever their order in the file; the
// last SCodeLog of a model type wins, also across several SCodeLogs.

#include "model/scodelogtable.h"

#include <QDomElement>
#include <QObject>

class DeviceSCodeLogXmlParser : public QObject
{
public:
    explicit DeviceSCodeLogXmlParser(QObject* parent = nullptr);

    // Empties the table and reads it from the children of `root`. False when
    // `root` has no child nodes.
    bool parse(const QDomElement& root);

    void getSCodeLogTable(EXmlParser::SCodeLogTable& table) const;

private:
    EXmlParser::SCodeLogTable m_table;
};
