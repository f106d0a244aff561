#pragma once

// The rules of the SCode pages, without widgets: the record headers and
// code-word lines of the record tree and its export file, the models whose
// SCode tools stay disabled, the decoding of one code group into named
// fields, the check of typed code-word lines and the level filter of the
// card's current alarms.

#include "model/descriptionrecords.h"
#include "model/scodelogtable.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace ScodeRules {

// The header of the record at 1-based `position`: "01 SCode 03# <time>".
QString recordHeader(int position, const EXmlParser::DeviceScodeData& record);

// A code-word line as the record tree and the export file show it: two
// spaces, then "S0:0102-0000-0000-0000".
QString codeLine(const EXmlParser::SCodeDataItem& item);

// The export file: per record its header, then the code-word lines of its
// items of exactly four words; UTF-8 without byte-order mark, every line
// ended by one LF.
QByteArray exportText(const EXmlParser::DeviceScodeDataListType& records);

// The models whose SCode record page keeps its four tool buttons disabled.
bool toolsDisabledFor(const QString& model);

// One decoded field of a group: its name and the option its digit chose
// (both dictionary source texts); no option chosen stands for "NULL".
struct DecodedField {
    QString name;
    QString option;
    bool chosen = false;
    bool fault = false; // an A-group field whose option is "故障"
};

// A group decoded for a model type. modelKnown: the table has the model
// type (else the tab is a bare table); the fields of the group's last entry
// (none when the model has no such group).
struct DecodedGroup {
    bool modelKnown = false;
    QList<DecodedField> fields;
};

// Field i names digit i mod 4 of word i div 4. S0 and S1 read the digits
// 0, 1, 2, 4 and 8 as options 1 to 5; the other groups 0, 1 and 2 as
// options 1 to 3. Any other digit, a missing digit or a missing option
// decodes to "NULL".
DecodedGroup decodeGroup(const QString& group, const QString& modelType, const QStringList& words,
                         const EXmlParser::SCodeLogTable& table);

// The option index (0-based) a digit chooses in a group, or -1.
int optionIndex(const QString& group, QChar digit);

// A code-word line handed over from the record tree: split at ":" (empty
// parts dropped) into exactly two parts; the group without white space and
// the words split at "-" (empty parts dropped). False when the line is not
// of two parts.
bool splitCodeLine(const QString& line, QString& group, QStringList& words);

// The typed lines of the typed decoding page, checked one by one after
// every white-space character is removed: empty lines, lines not of one
// group and one word part, and unknown group names are skipped; a known
// group whose word part is not four words of four characters stops the
// check with that group in faultyGroup (and no items).
struct TypedLines {
    QList<EXmlParser::SCodeDataItem> items;
    QString faultyGroup;
    bool ok() const { return faultyGroup.isEmpty(); }
};
TypedLines checkTypedLines(const QStringList& paragraphs);

// The level filter of the current alarms: mode 0 keeps every row, 1 the
// rows of level 3 or less, 2 those above 3. A row's level is its fifth text
// as an integer (0 when it is none). Rows keep their order.
QList<QStringList> filterAlarmRows(const QList<QStringList>& rows, int mode);

} // namespace ScodeRules
