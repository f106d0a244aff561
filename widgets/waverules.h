#pragma once

#include "faultwave/faultsample.h"

#include <QStringList>
#include <QVector>

// Rules of the wave curve widget, without a screen.

// The value range that shows every sample of a curve that starts at (0, 0):
// min(0, 1.5 x smallest) to max(0, 1.5 x largest); an all-zero curve gets
// -1 to 1. False (and the bounds untouched) for no samples.
bool waveValueRange(const QVector<double>& samples, double& lower, double& upper);

// Flattens a wave for drawing: for the k-th map entry (k from 0) the
// samples of channel k + 1 are appended to values (a missing channel adds
// none) and names[k] to channelNames while names has one. Both outputs
// are emptied first.
void flattenWave(const FaultSampleMap& channels, const QStringList& names, QStringList& channelNames,
                 QVector<double>& values);

// The samples of channels first up to last - 1 when every channel holds
// samplesPerChannel values, cut to what values holds (a short store gives
// fewer samples, never a read past its end). Empty for first < 0 or
// last <= first.
QVector<double> channelSamples(const QVector<double>& values, int first, int last, int samplesPerChannel);
