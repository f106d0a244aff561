#pragma once

// The model display names the Modbus decoders compare with the model part
// of a device name (exactly, case-sensitively), and small helpers the
// decoder's source files share. Internal to decode/.

#include <QString>

#include <initializer_list>

namespace ModbusModels {

inline const QString kZnd = QStringLiteral("ZND(60-1200kVA)");
inline const QString kZnxZex = QStringLiteral("ZNX/ZEX(10-600kVA)");
inline const QString kKvx = QStringLiteral("KVX(10-40kVA)");
inline const QString kKvd = QStringLiteral("KVD(10-40kVA)");
inline const QString kKpd = QStringLiteral("KPD(30-40kVA)");
inline const QString kKv11Big = QStringLiteral("KV11(6-20kVA)");
inline const QString kKvx31 = QStringLiteral("KVX31/11(6-20kVA)");
inline const QString kKv31 = QStringLiteral("KV31(10-20kVA)");
inline const QString kZnd31 = QStringLiteral("ZND31(5-20kVA)");
inline const QString kKv33 = QStringLiteral("KV33(40-200kVA)");
inline const QString kZn = QStringLiteral("ZN(10-200kVA)");
inline const QString kKv11Small = QStringLiteral("KV11(1-3kVA)");
inline const QString kKvc11 = QStringLiteral("KVC11/KPC11(1-3kVA)");

inline bool isOneOf(const QString& model, std::initializer_list<const QString*> models)
{
    for (const QString* m : models)
        if (model == *m)
            return true;
    return false;
}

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
