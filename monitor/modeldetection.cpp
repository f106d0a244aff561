/*
 * Decides a device's model from what it reports. A serial device set to auto detection uses one
 * register word; a card device uses a model code checked against the family its card kind allows,
 * or its protocol number. When the detected model differs from the key's model part, the new key
 * and shown name are built from it. The code tables index models by code, so a code out of range
 * or beyond a table gives no model.
 */
#include "monitor/modeldetection.h"

#include "model/modelnames.h"
#include "monitor/devicelistrules.h"

namespace ModelDetection {

namespace {

bool codeInRange(int code)
{
    return code >= kFirstCode && code <= kLastCode;
}

const QStringList& kindZeroFamily()
{
    static const QStringList family = {QStringLiteral("SNMP(ZNX)"), QStringLiteral("SNMP(ZN)"),
                                       QStringLiteral("SNMP(ZND31)"), QStringLiteral("SNMP(ZND)")};
    return family;
}

const QStringList& kindOneFamily()
{
    static const QStringList family = {QStringLiteral("SNMP(KVX)"),  QStringLiteral("SNMP(KVX31)"),
                                       QStringLiteral("SNMP(KVC11)"), QStringLiteral("SNMP(KV11)"),
                                       QStringLiteral("SNMP(KVD)"),  QStringLiteral("SNMP(KPD)")};
    return family;
}

} // namespace

ModelCodeTable initModelTables()
{
    using namespace ModelNames;
    ModelCodeTable table;
    // code:                 0        1        2    3         4     5         6         7
    table.serialModels = QStringList{kNoModel, kZnxZex, kZn, kNoModel, kKvx, kNoModel, kNoModel, kNoModel,
                          //  8          9        10      11    12      13    14
                          kKv11Small, kKvx31, kZnd31, kZnd, kKvc11, kKvd, kKpd};
    table.cardModels = QStringList{kNoModel,
                        QStringLiteral("SNMP(ZNX)"),
                        QStringLiteral("SNMP(ZN)"),
                        kNoModel,
                        QStringLiteral("SNMP(KVX)"),
                        kNoModel,
                        kNoModel,
                        kNoModel,
                        QStringLiteral("SNMP(KV11)"),
                        QStringLiteral("SNMP(KVX31)"),
                        QStringLiteral("SNMP(ZND31)"),
                        QStringLiteral("SNMP(ZND)"),
                        QStringLiteral("SNMP(KVC11)"),
                        QStringLiteral("SNMP(KVD)"),
                        QStringLiteral("SNMP(KPD)")};
    return table;
}

SerialDetection detectSerialModel(const ModelCodeTable& table, const QString& deviceName,
                                  const QVector<quint16>& words)
{
    SerialDetection result;
    // Only a key whose model part is the auto-detect marker is examined, and only when the report
    // holds the code word; otherwise the result is returned as constructed.
    if (ModelNames::modelOf(deviceName) != kSerialAuto || words.size() <= kSerialCodeWord)
        return result;
    const int code = words.at(kSerialCodeWord);
    if (!codeInRange(code) || code >= table.serialModels.size())
        return result;
    const QString model = table.serialModels.at(code);
    // A code that names no model is reported apart from an unusable code, which leaves the result
    // as constructed.
    if (model == kNoModel) {
        result.outcome = SerialOutcome::NoModel;
        return result;
    }
    result.outcome = SerialOutcome::Detected;
    result.model = model;
    return result;
}

bool inCardFamily(int cardKind, const QString& model)
{
    if (cardKind == 0)
        return kindZeroFamily().contains(model);
    if (cardKind == 1)
        return kindOneFamily().contains(model);
    return false;
}

QString cardFamilyFallback(int cardKind)
{
    if (cardKind == 0)
        return QStringLiteral("SNMP(VYZN33D)");
    if (cardKind == 1)
        return QStringLiteral("SNMP(VYKV31D)");
    return QString();
}

QString cardModelFromCode(const ModelCodeTable& table, int code, int cardKind)
{
    if (!codeInRange(code) || code >= table.cardModels.size())
        return QString();
    if (cardKind != 0 && cardKind != 1)
        return QString();
    const QString model = table.cardModels.at(code);
    // A model outside the card kind's family, kNoModel included, becomes that kind's fallback.
    // Example: code 4 with card kind 0 gives SNMP(KVX), which is not in kind 0's family, so the
    // result is SNMP(VYZN33D).
    return inCardFamily(cardKind, model) ? model : cardFamilyFallback(cardKind);
}

QString cardModelFromProto(int proto)
{
    if (proto == 2)
        return ModelNames::kSnmpQlc1;
    if (proto == 3)
        return ModelNames::kSnmpQlc3;
    return QString();
}

bool needsRecreation(const QString& deviceName, const QString& model)
{
    // An empty model means nothing was detected, so it never calls for a new device.
    return !model.isEmpty() && model != ModelNames::modelOf(deviceName);
}

QString recreatedName(const QString& oldName, const QString& model)
{
    // Example: model M and old key KV31(10-20kVA)_03001 give M_03001; a key without "_" gives M_.
    return model + QLatin1Char('_') + DeviceListRules::endpointOf(oldName);
}

QString recreatedDisplayName(const QString& oldName, const QString& shownName, const QString& model)
{
    // A nickname chosen for the row survives, while a row that showed the old model part shows the
    // new model.
    return shownName == ModelNames::modelOf(oldName) ? model : shownName;
}

} // namespace ModelDetection
