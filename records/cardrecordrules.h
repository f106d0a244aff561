#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// The rules of the network card's record pages (data log and alarm
// history), apart from their widgets.

namespace CardRecordRules {

// Rows of one page the card is asked for; the tables show as many.
constexpr int kPageRows = 20;
// How long a page waits for the answer to one of its card requests before
// it gives up, enables its buttons again and shows "通信失败". Longer than
// the card link's own re-posts of a query.
constexpr int kAnswerTimeoutMs = 15000;

// 1970-01-01 00:00:00 local time: the value of a date-time edit that stands
// for "no date" (shown as a blank).
QDateTime minimumDateTime();

// The range of a query: both empty (no range) or both "yyyy-MM-dd HH:mm:ss".
struct DateRange {
    QString start;
    QString end;
    bool operator==(const DateRange& other) const { return start == other.start && end == other.end; }
};

// Both edits at the minimum: no range. Otherwise both values, even when one
// of them is the minimum (it reads "1970-01-01 00:00:00").
DateRange dateRange(const QDateTime& start, const QDateTime& end);

// The level codes of the toggled level buttons, in the buttons' order:
// "普通事件" "2", "一般告警" "3", "严重告警" "4"; none toggled: empty.
QStringList alarmLevelCodes(bool events, bool warnings, bool faults);

// The rows a table shows of one result: the first kPageRows, nothing beyond.
QList<QStringList> pageRows(const QList<QStringList>& rows);

// Writes `text` unchanged as the whole file (app/wholefile.h), encoded with
// the codec named (no byte-order mark). False, with the file as it was,
// when it cannot be written (not writable, a full disk, no plain file) or
// the codec is unknown; an empty path is a failure.
bool writeCardExport(const QString& path, const QString& text, const QByteArray& codecName);

} // namespace CardRecordRules
