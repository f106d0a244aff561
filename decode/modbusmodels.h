#pragma once

// Small helpers the Modbus decoder's source files share, over the model
// names of model/modelnames.h. Internal to decode/.

#include "model/modelnames.h"

#include <QString>

namespace ModbusModels {

using namespace ModelNames;

// The models whose register blocks are kept text for text.
inline bool keepsWholeBlocks(const QString& model)
{
    return isOneOf(model, {&kZnd, &kZnxZex, &kKvx, &kKvd, &kKpd, &kKv11Big, &kKvx31, &kKv31, &kZnd31, &kKv33, &kZn,
                           &kKv11Small});
}

inline QString decimal(quint16 v)
{
    return QString::number(v);
}

// A number with at least two digits, zero-padded.
inline QString twoDigits(int v)
{
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

} // namespace ModbusModels
