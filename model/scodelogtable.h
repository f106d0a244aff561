#pragma once

// The SCode text table of "Config/SCodeLog.xml": per device model type
// (the DeviceModelType of a model), the groups S0, S1, A0 to A5 in this
// order, each a list of digit items. Item i of a group names the hexadecimal
// digit i mod 4 of code word i div 4; its options are the texts of the
// digit's values.

#include "model/recordequality.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace EXmlParser {

struct SCodeLogItem {
    QString name;
    QStringList option; // the option attribute split at ",", empty parts kept

    auto tie() const { return std::tie(name, option); }
    EXML_RECORD_EQUALITY(SCodeLogItem)
};

struct SCodeLogGroup {
    QString name; // "S0", "S1", "A0" ... "A5"
    QList<SCodeLogItem> items;

    auto tie() const { return std::tie(name, items); }
    EXML_RECORD_EQUALITY(SCodeLogGroup)
};

// The groups of one model type, in the order S0, S1, A0 to A5.
using SCodeLogModel = QList<SCodeLogGroup>;

// Model type to its groups; keys compared exactly, in ascending order.
using SCodeLogTable = QMap<QString, SCodeLogModel>;

// The eight group names in table order.
inline const QStringList& scodeLogGroupNames()
{
    static const QStringList names = {QStringLiteral("S0"), QStringLiteral("S1"), QStringLiteral("A0"),
                                      QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("A3"),
                                      QStringLiteral("A4"), QStringLiteral("A5")};
    return names;
}

} // namespace EXmlParser
