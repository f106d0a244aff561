#pragma once

#include "faultwave/faultsample.h"

#include <QString>

// Rules of the fault data table, without a screen. The table shows ten
// sample rows a page under two header rows; pages count from 1.

inline constexpr int kFaultTableHeaderRows = 2;
inline constexpr int kFaultTableRowsPerPage = 10;

// The dictionary source of a wave kind's title: "整流故障波形" for
// "Rectify", "逆变故障波形" for "Inverter", "" for any other kind.
QString faultWaveTitleSource(const QString& kind);

// The samples the pages run over: the first channel's count when it
// exceeds the number of debug values, else the number of debug values.
int faultTableSampleCount(const FaultSampleMap& wave, int debugCount);

// Pages for a number of samples: ceiling(samples / 10), at least 1.
int faultTablePageCount(int samples);

// Table rows (headers included) of a page: 12 for a full page, fewer on
// the last one, never below the two header rows.
int faultTableRowCount(int samples, int page);

// Channel stepping over count channels (0-based, wrapping around): the
// channel after and before index. An index outside 0..count-1 stays (the
// table starts every new wave at channel 0, so that cannot last).
int nextFaultChannel(int index, int count);
int previousFaultChannel(int index, int count);
