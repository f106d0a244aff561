/*
 * Value range, channel flattening and channel slicing for the wave curve, kept apart from drawing.
 */
#include "widgets/waverules.h"

#include <algorithm>

bool waveValueRange(const QVector<double>& samples, double& lower, double& upper)
{
    if (samples.isEmpty())
        return false;
    const auto [smallest, largest] = std::minmax_element(samples.cbegin(), samples.cend());
    // Example: samples -2..4 give -3..6, and all-positive samples still keep 0 as the lower bound.
    lower = std::min(0.0, 1.5 * *smallest);
    upper = std::max(0.0, 1.5 * *largest);
    if (lower == upper) {
        lower -= 1.0;
        upper += 1.0;
    }
    return true;
}

void flattenWave(const FaultSampleMap& channels, const QStringList& names, QStringList& channelNames,
                 QVector<double>& values)
{
    channelNames.clear();
    values.clear();
    for (int k = 0; k < channels.size(); ++k) {
        if (k < names.size())
            channelNames.append(names.at(k));
        // Channels are keyed from 1, so map entry k reads key k + 1.
        const QList<FaultSample> samples = channels.value(k + 1);
        for (const FaultSample& sample : samples)
            values.append(sample.value);
    }
}

QVector<double> channelSamples(const QVector<double>& values, int first, int last, int samplesPerChannel)
{
    if (first < 0 || last <= first || samplesPerChannel <= 0)
        return {};
    // 64-bit products keep a large channel index times samples per channel from overflowing int.
    // Example: 100 per channel, first 1, last 3, and 250 stored values give 150 values.
    const qint64 begin = qint64(first) * samplesPerChannel;
    const qint64 end = std::min<qint64>(qint64(last) * samplesPerChannel, values.size());
    if (begin >= end)
        return {};
    return values.mid(int(begin), int(end - begin));
}
