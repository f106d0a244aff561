/*
 * Turns the record pages' inputs into query values: a date range, the alarm level codes and one
 * page of rows. It also writes an export file in a named encoding through WholeFile.
 */
#include "records/cardrecordrules.h"

#include "app/wholefile.h"

#include <QDate>
#include <QDebug>
#include <QTextCodec>
#include <QTime>

namespace CardRecordRules {

QDateTime minimumDateTime()
{
    return QDateTime(QDate(1970, 1, 1), QTime(0, 0, 0), Qt::LocalTime);
}

DateRange dateRange(const QDateTime& start, const QDateTime& end)
{
    const QDateTime minimum = minimumDateTime();
    if (start == minimum && end == minimum)
        return {};
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    return {start.toString(format), end.toString(format)};
}

QStringList alarmLevelCodes(bool events, bool warnings, bool faults)
{
    QStringList codes;
    if (events)
        codes << QStringLiteral("2");
    if (warnings)
        codes << QStringLiteral("3");
    if (faults)
        codes << QStringLiteral("4");
    return codes;
}

QList<QStringList> pageRows(const QList<QStringList>& rows)
{
    // mid(0, 20) of 5 rows gives all 5; of 35 rows it gives the first 20; of none, an empty list.
    return rows.mid(0, kPageRows);
}

bool writeCardExport(const QString& path, const QString& text, const QByteArray& codecName)
{
    if (path.isEmpty())
        return false;
    QTextCodec* codec = QTextCodec::codecForName(codecName);
    if (!codec)
        return false;
    // Encoded in one piece: the codec adds no byte-order mark.
    QTextEncoder encoder(codec, QTextCodec::IgnoreHeader);
    // WholeFile gives its own reason on failure, and that reason is logged with the path.
    const WholeFile::Result written = WholeFile::write(path, encoder.fromUnicode(text));
    if (!written.written())
        qDebug().noquote() << QStringLiteral("---> card records not written to %1: %2").arg(path, written.problem);
    return written.written();
}

} // namespace CardRecordRules
