#pragma once

#include <QList>
#include <QMap>

// One decoded sample of a fault-wave channel: the signed 8-bit value the
// device sent and its value scaled for display.
struct FaultSample {
    int raw = 0;
    double value = 0.0;
};

// The samples of a fault wave: channel number (from 1) to that channel's
// samples in display order.
using FaultSampleMap = QMap<int, QList<FaultSample>>;
