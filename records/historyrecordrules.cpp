#include "records/historyrecordrules.h"

#include "model/modelnames.h"


QString historyCsvHeader()
{
    return QStringLiteral("No.,ID,EVENT,ACTION,DATE&TIME");
}

QString historyCsvField(const QString& text)
{
    QString field = QStringLiteral("[ ") + text + QStringLiteral(" ]");
    const bool quote = field.contains(QLatin1Char(',')) || field.contains(QLatin1Char('"')) ||
                       field.contains(QLatin1Char('\r')) || field.contains(QLatin1Char('\n'));
    if (!quote)
        return field;
    field.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + field + QLatin1Char('"');
}

QByteArray historyCsvBytes(const QList<QStringList>& records)
{
    QString text = historyCsvHeader() + QLatin1Char('\n');
    for (int i = 0; i < records.size(); ++i) {
        const QStringList& record = records.at(i);
        text += historyCsvField(QString::number(i + 1));
        for (int c = 0; c < 4; ++c)
            text += QLatin1Char(',') + historyCsvField(record.value(c));
        text += QLatin1Char('\n');
    }
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

bool historyDownloadOffered(const QString& deviceName)
{
    return deviceName.section(QLatin1Char('_'), 0, 0, QString::SectionSkipEmpty) != ModelNames::kKv11Small;
}

int historyRowsStillShown(const QList<QStringList>& shown, const QList<QStringList>& records)
{
    const int n = shown.size();
    if (n == 0 || records.size() < n)
        return 0;
    // The decoder only appends to the list or starts it afresh; a list that
    // was started afresh and grew back differs in its last shown row (or is
    // the same list again).
    return records.at(n - 1) == shown.at(n - 1) ? n : 0;
}
