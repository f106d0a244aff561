// The field-data workbook import of the worker: the workbook is read and
// checked whole, then its blocks are handed to the Modbus reply decoder.

#include "records/generatereportthread.h"

#include "app/appcontext.h"
#include "decode/modbusdataparser.h"
#include "model/modelnames.h"
#include "records/fielddataimport.h"
#include "records/fielddatalayout.h"
#include "records/xlsxreader.h"

#include <QDebug>

using namespace FieldDataImport;
using namespace FieldDataLayout;

namespace {

// Hands one block to its decoder; false when the decoder refused it (the
// device is no longer in the device map).
bool replay(ModbusDataParser* parser, Decoder decoder, const QVector<quint16>& regs, const QString& device)
{
    // The first five decoders give no answer and count as accepted; only the setting and trigger
    // decoders can refuse a block.
    switch (decoder) {
    case Decoder::LiveData: parser->decodeLiveDataRegs(regs, device); return true;
    case Decoder::Modules2000: parser->decodeModuleRegs2000(regs, device); return true;
    case Decoder::Modules2073: parser->decodeModuleRegs2073(regs, device); return true;
    case Decoder::MainStatus: parser->decodeMainStatusRegs(regs, device); return true;
    case Decoder::UnitStatus: parser->decodeUnitStatusRegs(regs, device); return true;
    case Decoder::Settings301: return parser->decodeSettingRegs301(regs, device);
    case Decoder::Settings361: return parser->decodeSettingRegs361(regs, device);
    case Decoder::Triggers: return parser->decodeTriggerRegs(regs, device);
    case Decoder::Settings401: return parser->decodeSettingRegs401(regs, device);
    case Decoder::Settings421to480: return parser->decodeSettingRegs421to480(regs, device);
    case Decoder::Settings421to500: return parser->decodeSettingRegs421to500(regs, device);
    }
    // Reached only for a value outside the enum.
    return false;
}

QString cellName(int row, int column)
{
    // Handles single-letter columns only: row 53, column 3 gives "C53".
    return QString(QChar('A' + column - 1)) + QString::number(row);
}

} // namespace

void generatereportthread::startReadExcel(const QString& filePath, const QString& deviceName)
{
    // Sends exactly one readComplete per request, whatever readWorkbook returns.
    emit readComplete(readWorkbook(filePath, deviceName));
}

int generatereportthread::readWorkbook(const QString& filePath, const QString& deviceName)
{
    const QString model = ModelNames::modelOf(deviceName);
    XlsxReader book;
    if (!book.load(filePath)) {
        qDebug().noquote() << QStringLiteral("\n--->Ups Data Excel File Load Error: ") + book.errorText();
        return 0;
    }
    // Exactly three sheets are required, so a fourth sheet fails just as a missing one does.
    if (book.sheetCount() != SheetCount) {
        qDebug().noquote() << QStringLiteral("--->Read File SheetList Size < 3 (%1 sheets)").arg(book.sheetCount());
        return 0;
    }
    if (book.cellCount(TelemetrySheet) == 0) {
        qDebug().noquote() << QStringLiteral("--->Read File Failed: the first sheet holds no cell");
        return 0;
    }
    if (!book.hasCell(TelemetrySheet, kInfoRow, kModelColumn)) {
        qDebug().noquote() << QStringLiteral("--->Read File Failed: no model in E2");
        return 0;
    }
    const QString bookModel = book.text(TelemetrySheet, kInfoRow, kModelColumn);
    // The models are compared exactly, letter case included. The mismatch answer 2 comes before
    // the field-data check, so a non-field-data model that matches the device gets 0 below.
    if (bookModel != model) {
        // left(100) keeps an overlong E2 text out of the log.
        qDebug().noquote() << QStringLiteral("--->Read File Model %1 is not the model %2 of %3")
                                  .arg(bookModel.left(100), model, deviceName);
        return 2;
    }
    const QList<Step> steps = replaySteps(model);
    if (steps.isEmpty()) {
        qDebug().noquote() << QStringLiteral("--->Read File Failed: no registers of model %1").arg(model);
        return 0;
    }

    // Every block is read before the first is decoded.
    QVector<QVector<quint16>> blocks;
    // Reading every block before the first decode means a bad cell anywhere returns 0 before any
    // block reaches the decoder.
    for (const Step& step : steps) {
        QVector<quint16> regs;
        if (!readSheetBlock(book, regs, step.sheet, deviceName, step.firstRow, step.endRow)) {
            qDebug().noquote() << QString::fromLatin1(step.failText);
            return 0;
        }
        blocks << regs;
    }

    EXmlParser::DeviceProfile profile;
    // The profile lookup only tests that the device is still known; the profile itself is not used
    // further.
    if (!m_parser || !AppContext::instance().getDeviceProfile(deviceName, profile)) {
        qDebug().noquote() << QStringLiteral("--->Read File Fail Reg:301-335");
        return 0;
    }
    // blocks and steps share indices, so blocks.at(i) holds the registers read for steps.at(i).
    for (int i = 0; i < steps.size(); ++i) {
        if (!replay(m_parser, steps.at(i).decoder, blocks.at(i), deviceName)) {
            qDebug().noquote() << QString::fromLatin1(steps.at(i).failText);
            return 0;
        }
    }
    qDebug().noquote() << QStringLiteral("--->Read File Done: %1 into %2").arg(filePath, deviceName);
    return 1;
}

bool generatereportthread::readSheetBlock(const XlsxReader& book, QVector<quint16>& regs, int sheet,
                                          const QString& deviceName, int firstRow, int endRow) const
{
    regs.clear();
    // A sheet index out of range, or an empty sheet, fails the block on any sheet, strict or not.
    if (sheet < 0 || sheet >= book.sheetCount() || book.cellCount(sheet) == 0)
        return false;
    // The device name is logged once for each block read.
    qDebug().noquote() << QStringLiteral("--->Read File DevName: ") + deviceName;
    // The setting sheet holds what may be written to a device: every value
    // must be there and be a register value.
    const bool strict = sheet == SettingSheet;
    for (int row = firstRow; row < endRow; ++row) {
        const QString text = book.text(sheet, row, kValueColumn);
        quint16 value = 0;
        // On the first two sheets a failed read leaves value at 0, so "abc" or "-5" in a
        // measurement cell becomes register 0 instead of stopping the import.
        if (!readUnsigned(text, value) && strict) {
            qDebug().noquote() << QStringLiteral("--->Read File Failed: %1 of sheet %2 is %3")
                                      .arg(cellName(row, kValueColumn))
                                      .arg(sheet + 1)
                                      .arg(book.hasCell(sheet, row, kValueColumn)
                                               ? QStringLiteral("\"%1\"").arg(text.left(40))
                                               : QStringLiteral("missing"));
            return false;
        }
        regs << value;
    }
    // Registers 52 and 53 are signed.
    if (sheet == kRegs1to80.sheet && firstRow == kRegs1to80.firstRow && endRow == kRegs1to80.lastRow() + 1) {
        for (int row : kSignedRows) {
            quint16 value = 0;
            readSigned(book.text(sheet, row, kValueColumn), value);
            // Row 53 maps to index 51, which is register 52. A text that readSigned refuses writes
            // 0 over the unsigned read, so "40000" ends up as 0 there.
            regs[row - firstRow] = value;
        }
    }
    return true;
}
