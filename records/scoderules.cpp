/*
 * Text and decoding rules for SCode records, with no widget state, used by the record and decoding
 * pages. Records become numbered headers and code lines, for the tree and for UTF-8 export. A code
 * group's digits are mapped to option texts of the model's SCode log table, field by field. Typed
 * text is split and checked into code items, and alarm rows are filtered by level.
 */
#include "records/scoderules.h"

#include "model/recordfiles.h"

#include <QRegularExpression>

using namespace EXmlParser;

namespace ScodeRules {

namespace {

const QString kFault = QStringLiteral("故障");

// S0 and S1 are state groups: their digits use a different alphabet, and their options are never
// marked as faults.
bool isStateGroup(const QString& group)
{
    return group == QLatin1String("S0") || group == QLatin1String("S1");
}

} // namespace

QString recordHeader(int position, const DeviceScodeData& record)
{
    return DeviceSCodeRecordXmlParser::recordTitle(position, record);
}

QString codeLine(const SCodeDataItem& item)
{
    // E.g. category "A0" with words "0120" and "0001" gives "  A0:0120-0001".
    return QStringLiteral("  %1:%2").arg(item.category, item.content.join(QLatin1Char('-')));
}

QByteArray exportText(const DeviceScodeDataListType& records)
{
    QString text;
    for (int n = 0; n < records.size(); ++n) {
        const DeviceScodeData& record = records.at(n);
        text += recordHeader(n + 1, record) + QLatin1Char('\n');
        for (const SCodeDataItem& item : record.items) {
            // Only items with exactly four words are written; a record still gets its header when
            // none qualifies.
            if (item.content.size() == 4)
                text += codeLine(item) + QLatin1Char('\n');
        }
    }
    return text.toUtf8();
}

bool toolsDisabledFor(const QString& model)
{
    static const QStringList models = {QStringLiteral("KVC11/KPC11(1-3kVA)"), QStringLiteral("KV11(6-20kVA)"),
                                       QStringLiteral("KVX31/11(6-20kVA)"), QStringLiteral("KV31(10-20kVA)"),
                                       QStringLiteral("KV11(1-3kVA)")};
    // Exact, case-sensitive match against the five model names.
    return models.contains(model);
}

int optionIndex(const QString& group, QChar digit)
{
    static const QString stateDigits = QStringLiteral("01248");
    static const QString alarmDigits = QStringLiteral("012");
    // The digit's position in the alphabet is the option index: in S0 '4' gives 3, in A0 '2' gives
    // 2, and a digit outside the alphabet gives -1.
    return (isStateGroup(group) ? stateDigits : alarmDigits).indexOf(digit);
}

DecodedGroup decodeGroup(const QString& group, const QString& modelType, const QStringList& words,
                         const SCodeLogTable& table)
{
    DecodedGroup decoded;
    const auto model = table.constFind(modelType);
    if (model == table.constEnd())
        return decoded;
    decoded.modelKnown = true;
    QList<SCodeLogItem> items;
    for (const SCodeLogGroup& entry : *model) {
        if (entry.name == group)
            items = entry.items; // the last matching entry wins
    }
    for (int i = 0; i < items.size(); ++i) {
        const SCodeLogItem& item = items.at(i);
        DecodedField field;
        field.name = item.name;
        // Field i reads character i % 4 of word i / 4, e.g. field 5 reads character 1 of word 1; a
        // missing word reads as empty, which gives no option.
        const QString word = words.value(i / 4);
        const int at = i % 4;
        const int option = at < word.size() ? optionIndex(group, word.at(at)) : -1;
        // A digit whose index lies beyond the item's options leaves the field unchosen, with its
        // option empty.
        if (option >= 0 && option < item.option.size()) {
            field.option = item.option.at(option);
            field.chosen = true;
            field.fault = !isStateGroup(group) && field.option == kFault;
        }
        decoded.fields << field;
    }
    return decoded;
}

bool splitCodeLine(const QString& line, QString& group, QStringList& words)
{
    // Empty parts are skipped, so "A0:" fails with one part, while "A0::0120" passes as two parts.
    const QStringList parts = line.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (parts.size() != 2)
        return false;
    group = parts.at(0);
    // Only the group loses its whitespace; the words are kept as written.
    group.remove(QRegularExpression(QStringLiteral("\\s")));
    words = parts.at(1).split(QLatin1Char('-'), Qt::SkipEmptyParts);
    return true;
}

TypedLines checkTypedLines(const QStringList& paragraphs)
{
    static const QRegularExpression blank(QStringLiteral("\\s"));
    TypedLines result;
    for (QString line : paragraphs) {
        line.remove(blank);
        if (line.isEmpty())
            continue;
        const QStringList parts = line.split(QLatin1Char(':'), Qt::SkipEmptyParts);
        // Lines that do not split in two, or whose group is not a known SCode group name, are
        // skipped without error.
        if (parts.size() != 2 || !scodeLogGroupNames().contains(parts.at(0)))
            continue;
        const QStringList words = parts.at(1).split(QLatin1Char('-'), Qt::SkipEmptyParts);
        // Exactly four words of exactly four characters each; the characters themselves are not
        // checked.
        bool wordsOk = words.size() == 4;
        for (const QString& word : words)
            wordsOk = wordsOk && word.size() == 4;
        if (!wordsOk) {
            // The first bad line discards every item gathered so far and reports only its group.
            result.items.clear();
            result.faultyGroup = parts.at(0);
            return result;
        }
        SCodeDataItem item;
        item.category = parts.at(0);
        item.content = words;
        result.items << item;
    }
    return result;
}

QList<QStringList> filterAlarmRows(const QList<QStringList>& rows, int mode)
{
    QList<QStringList> kept;
    for (const QStringList& row : rows) {
        // The level is field 4; a missing or non-numeric level reads as 0 and so counts as general
        // (at most 3).
        const int level = row.value(4).toInt();
        // Mode 0 keeps every row, 1 levels up to 3, 2 levels above 3; any other mode keeps none.
        if (mode == 0 || (mode == 1 && level <= 3) || (mode == 2 && level > 3))
            kept << row;
    }
    return kept;
}

} // namespace ScodeRules
