#pragma once

// The model display names that the program's rules compare with the model
// part of a device name (exactly, letter case included), and that part.

#include <QString>

#include <initializer_list>

namespace ModelNames {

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

// Network-card models, as the card descriptions name them.
inline const QString kSnmpMod = QStringLiteral("SNMP(MOD)");
inline const QString kSnmpQlc1 = QStringLiteral("SNMP(QLC1)");
inline const QString kSnmpQlc3 = QStringLiteral("SNMP(QLC3)");

// The model part of a device name: the text before the first "_", the
// whole name when it has none.
inline QString modelOf(const QString& deviceName)
{
    return deviceName.section(QLatin1Char('_'), 0, 0);
}

inline bool isOneOf(const QString& model, std::initializer_list<const QString*> models)
{
    for (const QString* m : models) {
        if (model == *m)
            return true;
    }
    return false;
}

} // namespace ModelNames
