#pragma once

// The rules of model detection, apart from the device list: which model a
// device created under a placeholder model really is, from what it reports.
//
// - A serial device created as "Auto" reports its model code in word 77 of
//   its live-data block (register 78); the code names a serial model.
// - A card reports a model code (home value 10069) and its protocol kind
//   ("proto" of its device list, the profile's cardKind, 99 until known).
//   Cards of kinds 0 and 1 take their model from the code, checked against
//   the kind's family (a code outside it gives the kind's fallback model);
//   cards of kinds 2 and 3 take it from the kind alone.
//
// Model codes are 1 to 14; a code outside that range never names a model
// (the tables are not indexed with it). "ERROR" marks a code in range
// without a model. A device is re-created under the reported model when
// that differs from the model part of its key; the new key is the model,
// "_" and the old key's endpoint.

#include <QString>
#include <QStringList>
#include <QVector>

namespace ModelDetection {

inline const QString kNoModel = QStringLiteral("ERROR");
// The placeholder model of a serial device (its key "Auto_<endpoint>").
inline const QString kSerialAuto = QStringLiteral("Auto");

// Model codes a device may report.
constexpr int kFirstCode = 1;
constexpr int kLastCode = 14;
// The live-data word that carries a serial device's model code.
constexpr int kSerialCodeWord = 77;

// The two lists of model template names, indexed by the code 0 to 14.
struct ModelCodeTable {
    QStringList serialModels;
    QStringList cardModels;
};
// Both lists in code order.
ModelCodeTable initModelTables();

// What a serial live-data report means for the device.
enum class SerialOutcome {
    Nothing,  // not an "Auto" device, 77 words or fewer, a code outside 1 to 14
    NoModel,  // a code in range without a model: the operator must choose one
    Detected, // `model` is the device's model
};
struct SerialDetection {
    SerialOutcome outcome = SerialOutcome::Nothing;
    QString model;
};
SerialDetection detectSerialModel(const ModelCodeTable& table, const QString& deviceName,
                                  const QVector<quint16>& words);

// The card families: the models a card of kind 0 or 1 may report, and the
// model it is given for any other code.
bool inCardFamily(int cardKind, const QString& model);
QString cardFamilyFallback(int cardKind);

// The model of a card from its reported model code and its kind; empty when
// nothing follows (a code outside 1 to 14, a kind other than 0 and 1).
QString cardModelFromCode(const ModelCodeTable& table, int code, int cardKind);
// The model of a card of kind 2 or 3; empty for any other kind.
QString cardModelFromProto(int proto);

// Whether a device must be re-created under the model: a model was found
// and it is not the model part of the key.
bool needsRecreation(const QString& deviceName, const QString& model);
// The key of a re-created device: the model, "_" and the endpoint (the
// second "_"-separated part of the old key, empty parts kept).
QString recreatedName(const QString& oldName, const QString& model);
// The name the row shows after the re-creation: the model when the row
// showed the old model part (no nickname), else the shown name kept.
QString recreatedDisplayName(const QString& oldName, const QString& shownName, const QString& model);

} // namespace ModelDetection
