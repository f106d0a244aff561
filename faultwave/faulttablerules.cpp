/*
 * Pure paging, title and channel-stepping rules that the fault table widget calls; each function
 * reads only its arguments, so the rules can be checked without a screen.
 */
#include "faultwave/faulttablerules.h"

#include <algorithm>

QString faultWaveTitleSource(const QString& kind)
{
    if (kind == QStringLiteral("Rectify"))
        return QStringLiteral("整流故障波形");
    if (kind == QStringLiteral("Inverter"))
        return QStringLiteral("逆变故障波形");
    return QString();
}

int faultTableSampleCount(const FaultSampleMap& wave, int debugCount)
{
    if (!wave.isEmpty() && wave.first().size() > debugCount)
        return wave.first().size();
    return debugCount;
}

int faultTablePageCount(int samples)
{
    if (samples <= 0)
        return 1;
    return (samples + kFaultTableRowsPerPage - 1) / kFaultTableRowsPerPage;
}

int faultTableRowCount(int samples, int page)
{
    // Samples before this page, in 64 bits so a huge page number cannot overflow; e.g. 25 samples
    // on page 3 gives before = 20 and 2 + 5 = 7 rows, and a page past the end keeps only the 2
    // headers.
    const qint64 before = qint64(page - 1) * kFaultTableRowsPerPage;
    if (qint64(samples) >= before + kFaultTableRowsPerPage)
        return kFaultTableHeaderRows + kFaultTableRowsPerPage;
    return kFaultTableHeaderRows + int(std::max<qint64>(0, samples - before));
}

int nextFaultChannel(int index, int count)
{
    // Wraps from the last channel to the first; e.g. with 12 channels, 11 goes to 0.
    if (index == count - 1)
        return 0;
    return index < count ? index + 1 : index;
}

int previousFaultChannel(int index, int count)
{
    if (index == 0)
        return count - 1;
    return index < count ? index - 1 : index;
}
