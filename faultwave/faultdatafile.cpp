#include "faultwave/faultdatafile.h"

#include "app/textdictionary.h"
#include "faultwave/faulttablerules.h"

#include <QSet>
#include <QTextCodec>

#include <algorithm>

namespace {

const QString kBlank = QStringLiteral(" ");
const QString kSeparator = QStringLiteral(",");

QTextCodec* fileCodec()
{
    // This may return null, and then the writer gives empty bytes and the parser returns false.
    return QTextCodec::codecForName("GB2312");
}

QString shownName(const QString& name)
{
    const QString text = dictText(name);
    return text.isEmpty() ? name : text;
}

// Line 4: the wave title (for a known kind), "调试数据", each name twice.
QString channelNameLine(const FaultDataContent& content)
{
    QStringList cells;
    const QString title = faultWaveTitleSource(content.kind);
    if (!title.isEmpty())
        cells << dictText(title);
    cells << dictText("调试数据");
    if (content.names.isEmpty())
        return cells.join(kSeparator) + kSeparator;
    for (const QString& name : content.names) {
        const QString shown = shownName(name);
        // Each name is written twice, once over each column of its pair, and channelNames drops
        // the second copy on reading.
        cells << shown << shown;
    }
    return cells.join(kSeparator);
}

// Line 5: two blanks, then "标幺值" and "实际值" per channel.
QString unitLine(const FaultDataContent& content)
{
    QStringList cells{kBlank, kBlank};
    if (content.names.isEmpty())
        return cells.join(kSeparator) + kSeparator;
    const QString perUnit = dictText("标幺值");
    const QString actual = dictText("实际值");
    for (int i = 0; i < content.names.size(); ++i)
        cells << perUnit << actual;
    return cells.join(kSeparator);
}

QString dataRow(const FaultDataContent& content, int k)
{
    QStringList cells;
    cells << QString::number(k + 1);
    // Row k holds the debug value and the k-th sample of each channel. A shorter list gives blanks
    // there, so the rows can run to the longest list.
    cells << (k < content.debug.size() ? QString::number(content.debug.at(k)) : kBlank);
    for (const QList<FaultSample>& channel : content.wave) {
        if (k < channel.size()) {
            const FaultSample& sample = channel.at(k);
            // The raw value is written as an integer and the value to six significant digits, so
            // 0.1234567 is written as 0.123457.
            cells << QString::number(sample.raw) << QString::number(sample.value, 'g', 6);
        } else {
            cells << kBlank << kBlank;
        }
    }
    return cells.join(kSeparator);
}

// The cells of a line; a line without "," is one cell.
QStringList cellsOf(const QString& line)
{
    return line.split(kSeparator);
}

bool isBlankCell(const QString& cell)
{
    return cell.isEmpty() || cell == kBlank;
}

int cellInt(const QString& cell)
{
    bool ok = false;
    const int value = cell.toInt(&ok, 10);
    return ok ? value : 0;
}

double cellDouble(const QString& cell)
{
    bool ok = false;
    const double value = cell.toDouble(&ok);
    return ok ? value : 0.0;
}

// The lines of a text as a line reader gives them: LF or CR LF removed, no
// extra empty line after a final line end.
QStringList textLines(const QString& text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    // This drops the empty piece after a final LF, so "a\nb\n" gives two lines.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    return lines;
}

QStringList channelNames(const QString& line)
{
    QStringList names;
    for (const QString& cell : cellsOf(line)) {
        // Titles and the debug label in either language are skipped, and so are repeated cells,
        // which leaves one name per channel pair.
        if (isBlankCell(cell) || names.contains(cell) || cell.contains(QStringLiteral("故障波形"))
            || cell == QStringLiteral("调试数据") || cell.contains(QStringLiteral("Fail Waveform"))
            || cell.contains(QStringLiteral("Debug Data")))
            continue;
        names << cell;
    }
    return names;
}

} // namespace

QStringList faultDataFileLines(const FaultDataContent& content)
{
    QStringList lines;
    lines << QStringList{dictText("故障时间"), dictText("故障ID"), dictText("波形类型")}.join(kSeparator);
    lines << QStringList{content.time, content.id, content.kind}.join(kSeparator);
    lines << QString();
    // Without data the file has only the three header lines, and the parser rejects it for having
    // fewer than five.
    if (!content.holdsData())
        return lines;
    lines << channelNameLine(content) << unitLine(content);
    // The row count is the longest of the debug list and the channel lists. For example, 3 debug
    // values and channels of 5 and 4 samples give 5 rows.
    int rows = content.debug.size();
    for (const QList<FaultSample>& channel : content.wave)
        rows = std::max(rows, int(channel.size()));
    for (int k = 0; k < rows; ++k)
        lines << dataRow(content, k);
    return lines;
}

QByteArray faultDataFileBytes(const FaultDataContent& content)
{
    const QString text = faultDataFileLines(content).join(QLatin1Char('\n'));
    QTextCodec* codec = fileCodec();
    return codec ? codec->fromUnicode(text) : QByteArray();
}

bool parseFaultDataFile(const QByteArray& bytes, FaultDataImport& out)
{
    out = FaultDataImport();
    QTextCodec* codec = fileCodec();
    if (!codec || bytes.size() > kFaultDataFileMaxBytes)
        return false;
    const QStringList lines = textLines(codec->toUnicode(bytes));
    // Lines 4 and 5 name the channels and the row width.
    if (lines.size() < 5 || lines.at(3).isEmpty() || lines.at(4).isEmpty())
        return false;

    const QStringList header = cellsOf(lines.at(1));
    if (header.size() > 2) {
        const QString kind = header.at(2);
        if (!kind.isEmpty() && kind != QStringLiteral("Rectify") && kind != QStringLiteral("Inverter"))
            return false;
        out.hasHeader = true;
        out.time = header.at(0);
        out.id = header.at(1);
        out.kind = kind;
    }
    out.names = channelNames(lines.at(3));

    // Line 5's cells after the first two, in pairs (a line without
    // channels ends with "," after its two blanks: no pair).
    const int pairs = std::max(0, int(cellsOf(lines.at(4)).size()) - 2) / 2;
    for (int i = 5; i < lines.size(); ++i) {
        const QStringList cells = cellsOf(lines.at(i));
        // Empty lines and lines without a comma are skipped and not reported.
        if (cells.size() <= 1)
            continue;
        // A row too short for all pairs is not read, and its 1-based line number is recorded. With
        // 2 pairs, a row needs 6 cells.
        if (cells.size() < 2 + 2 * pairs) {
            out.skippedLines << i + 1;
            continue;
        }
        const bool hasDebug = !isBlankCell(cells.at(1));
        // debugFirst records whether the first accepted row had a debug value.
        if (out.rowsRead == 0)
            out.debugFirst = hasDebug;
        if (hasDebug)
            out.debug << cellInt(cells.at(1));
        for (int c = 0; c < pairs; ++c) {
            FaultSample sample;
            sample.raw = cellInt(cells.at(2 + 2 * c));
            sample.value = cellDouble(cells.at(3 + 2 * c));
            // Channels are numbered from 1, and the row number in cell 0 is not read.
            out.wave[c + 1] << sample;
        }
        ++out.rowsRead;
    }
    // Rows with no pairs and a blank debug cell still count as read, but they give false.
    return out.rowsRead > 0 && (!out.wave.isEmpty() || !out.debug.isEmpty());
}
