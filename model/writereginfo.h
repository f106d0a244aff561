#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

namespace EXmlParser {

// One register write of a settings write: the first register (decimal
// text), the number of registers written from it and one decimal value
// text per register. An entry without values is never sent.
struct WriteReginfo {
    QString registerIndex;
    int registerCount = 0;
    QStringList values;

    bool operator==(const WriteReginfo& other) const
    {
        return registerIndex == other.registerIndex && registerCount == other.registerCount && values == other.values;
    }
};

using WriteReginfoListType = QList<WriteReginfo>;

} // namespace EXmlParser

Q_DECLARE_METATYPE(EXmlParser::WriteReginfo)
Q_DECLARE_METATYPE(EXmlParser::WriteReginfoListType)
