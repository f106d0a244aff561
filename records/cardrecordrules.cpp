#include "records/cardrecordrules.h"

#include <QDate>
#include <QFile>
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
    return rows.mid(0, kPageRows);
}

bool writeCardExport(const QString& path, const QString& text, const QByteArray& codecName)
{
    if (path.isEmpty())
        return false;
    QTextCodec* codec = QTextCodec::codecForName(codecName);
    if (!codec)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Encoded in one piece: the codec adds no byte-order mark.
    QTextEncoder encoder(codec, QTextCodec::IgnoreHeader);
    const QByteArray bytes = encoder.fromUnicode(text);
    const bool written = file.write(bytes) == bytes.size();
    file.close();
    return written && file.error() == QFileDevice::NoError;
}

} // namespace CardRecordRules
