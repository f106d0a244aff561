/*
 * Parses value cells into 16-bit registers and lists, per model, the workbook blocks a replay
 * hands to each decoder. readDecimal does the digit work for readUnsigned and readSigned.
 * replaySteps builds Step rows from the FieldDataLayout blocks, and endOf turns a row count into
 * an exclusive end row.
 */
#include "records/fielddataimport.h"

#include "model/modelnames.h"

namespace FieldDataImport {

using namespace FieldDataLayout;
using namespace ModelNames;

namespace {

// The digits of a decimal text with an optional leading "-", blanks around
// it allowed; false for anything else or more than five digits.
bool readDecimal(const QString& text, bool allowMinus, int& value)
{
    const QString t = text.trimmed();
    int i = 0;
    const bool negative = allowMinus && t.startsWith(QLatin1Char('-'));
    if (negative)
        ++i;
    // A lone "-" or an empty text fails here. The five-digit cap keeps v well inside int and
    // leaves the range check to the callers, so "99999" parses here and readUnsigned then refuses
    // it.
    if (i == t.size() || t.size() - i > 5)
        return false;
    int v = 0;
    for (; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        v = v * 10 + (c.unicode() - '0');
    }
    value = negative ? -v : v;
    return true;
}

// The end row (one past the last) of a block.
int endOf(const Block& block, int rows)
{
    return block.firstRow + rows;
}

} // namespace

bool readUnsigned(const QString& text, quint16& value)
{
    int v = 0;
    if (!readDecimal(text, false, v) || v > 65535)
        return false;
    value = quint16(v);
    return true;
}

bool readSigned(const QString& text, quint16& value)
{
    int v = 0;
    if (!readDecimal(text, true, v) || v < -32768 || v > 32767)
        return false;
    // The qint16 cast gives the two's-complement register: "-1" gives 65535 and "-32768" gives
    // 32768.
    value = quint16(qint16(v));
    return true;
}

QList<Step> replaySteps(const QString& model)
{
    if (!isFieldDataModel(model))
        return {};
    // Rows 2 to 81 of the first sheet. It is kept as a variable because the general branch below
    // appends the same step a second time.
    const Step live{Decoder::LiveData, kRegs1to80.sheet, kRegs1to80.firstRow, endOf(kRegs1to80, kRegs1to80.rows),
                    "--->Read File Failed"};
    QList<Step> steps{
        live,
        {Decoder::Modules2000, kRegs2000to2072.sheet, kRegs2000to2072.firstRow,
         endOf(kRegs2000to2072, kRegs2000to2072.rows), "--->Read File Fail Reg:2000-2072"},
        {Decoder::Modules2073, kRegs2073to2152.sheet, kRegs2073to2152.firstRow,
         endOf(kRegs2073to2152, kRegs2073to2152.rows), "--->Read File Fail Reg:2073-2152"},
        {Decoder::MainStatus, kRegs81to120.sheet, kRegs81to120.firstRow, endOf(kRegs81to120, kRegs81to120.rows),
         "--->Read File Fail Reg:81-120"},
        {Decoder::UnitStatus, kRegs121to240.sheet, kRegs121to240.firstRow, endOf(kRegs121to240, kRegs121to240.rows),
         "--->Read File Fail Reg:121-240"},
        {Decoder::Settings301, kRegs301to335.sheet, kRegs301to335.firstRow, endOf(kRegs301to335, kRegs301to335.rows),
         "--->Read File Fail Reg:301-335"},
        {Decoder::Settings361, kRegs361to390.sheet, kRegs361to390.firstRow, endOf(kRegs361to390, kRegs361to390.rows),
         "--->Read File Fail Reg:360-390"},
        {Decoder::Triggers, kRegs361to390.sheet, kRegs361to390.firstRow, endOf(kRegs361to390, 8),
         "--->Read File Fail Reg:361-368"},
        // 51 rows: the decoder takes the first 50.
        {Decoder::Settings401, kRegs401to450.sheet, kRegs401to450.firstRow, endOf(kRegs401to450, 51),
         "--->Read File Fail Reg:401-451"},
    };
    // The block from 421 starts in the row of register 421.
    const int row421 = kRegs401to450.firstRow + 20;
    // These three models take one block from 421 starting at row 87. For ZND it ends before row
    // 158 (87 + 71); for KVD and KPD it ends before row 167.
    if (model == kKvd || model == kKpd || model == kZnd) {
        steps << Step{Decoder::Settings421to500, SettingSheet, row421, row421 + (model == kZnd ? 71 : 80),
                      "--->Read File Fail Reg:other"};
    } else {
        // Every other field-data model gets rows 87 to 146 and then the measurements again, so
        // LiveData is decoded last as well as first.
        steps << Step{Decoder::Settings421to480, SettingSheet, row421, row421 + 60, "--->Read File Fail Reg:421-480"}
              << live;
    }
    return steps;
}

QString readResultText(int result)
{
    // Any result other than 1 or 2, 0 included, gives the failure text.
    switch (result) {
    case 1: return QString::fromUtf8("文件读取成功");
    case 2: return QString::fromUtf8("设备型号不一致");
    default: return QString::fromUtf8("文件读取失败");
    }
}

} // namespace FieldDataImport
