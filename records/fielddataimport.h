#pragma once

#include "records/fielddatalayout.h"

#include <QList>
#include <QString>

// The rules of loading a field-data workbook back into a device: how a
// value cell reads as a register, and which blocks go to which decoder of
// the Modbus reply decoder, in which order, for a model.
namespace FieldDataImport {

// An unsigned 16-bit decimal text ("0" to "65535", blanks around it
// allowed, no sign, no fraction); false for anything else.
bool readUnsigned(const QString& text, quint16& value);
// A signed 16-bit decimal text ("-32768" to "32767", blanks around it
// allowed) as its 16-bit register; false for anything else.
bool readSigned(const QString& text, quint16& value);

// The rows of the first block read a second time as signed numbers
// (registers 52 and 53).
constexpr int kSignedRows[] = {53, 54};

enum class Decoder {
    LiveData,         // registers 1-80
    Modules2000,      // 2000-2072
    Modules2073,      // 2073-2152
    MainStatus,       // 81-120
    UnitStatus,       // 121-240
    Settings301,      // 301-335
    Settings361,      // 361-390
    Triggers,         // 361-368
    Settings401,      // 401-450 (and 451, which the decoder ignores)
    Settings421to480, // 421-480
    Settings421to500, // 421-500 or 421-491
};

// One step of the replay: rows firstRow to endRow - 1 of a sheet (column
// C), handed to a decoder as registers in row order.
struct Step {
    Decoder decoder;
    int sheet;
    int firstRow;
    int endRow;
    const char* failText; // the log line when the block cannot be used
};

// The replay of a workbook of the model, in order: the measurements, the
// module blocks, the status blocks, the settings from 301, from 361, the
// trigger controls, the block from 401 and then by model either the block
// 421-480 followed by the measurements once more (the ten models with that
// block), or the block from 421 with 80 registers ("KVD(10-40kVA)",
// "KPD(30-40kVA)") or 71 registers (every other model). Empty for a model
// outside the field-data models.
QList<Step> replaySteps(const QString& model);

// The box text of an import's result, a source text of the dictionary:
// "文件读取成功" for 1, "设备型号不一致" for 2, "文件读取失败" otherwise.
QString readResultText(int result);

} // namespace FieldDataImport
