/*
 * Implements the worker's workbook export and its device-record write. startSaveExcel checks the
 * model, rebuilds and fixes up the name lists, sets the tail length and copies the decoder's
 * register texts into fixed-length value lists. It then fetches all dictionary texts in the GUI
 * thread and writes the three-sheet workbook. Each step reads members the previous one left, so
 * that order has to hold. saveResSetting uses none of the export state and reports through its own
 * two signals.
 */
#include "records/generatereportthread.h"

#include "app/appcontext.h"
#include "app/settingsfiles.h"
#include "app/textdictionary.h"
#include "decode/modbusdataparser.h"
#include "model/modelnames.h"
#include "monitor/restartrules.h"
#include "records/fielddatalayout.h"
#include "records/xlsxwriter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QMetaObject>

namespace {

using namespace FieldDataLayout;

const char* const kHeadTexts[] = {"寄存器编号", "名称", "寄存器值", "UPS监控版本", "UPS设备型号"};
const char* const kMarkerText = "以下为模块数据";

// A block of register texts as the workbook needs it: `rows` texts, "0"
// where the decoder has none.
QStringList exactly(QStringList texts, int rows)
{
    // Cuts or pads with "0" so each block fills exactly its rows: 75 texts for an 80-row block
    // gain five "0"s, and 90 texts lose the last ten.
    if (texts.size() > rows)
        texts = texts.mid(0, rows);
    while (texts.size() < rows)
        texts << QStringLiteral("0");
    return texts;
}

} // namespace

generatereportthread::generatereportthread(QObject* parent) : QThread(parent)
{
    m_parser = AppContext::instance().modbusDataParser();
    initRegisterNames();
}

generatereportthread::~generatereportthread() = default;

// ---- remembering a device

void generatereportthread::saveResSetting(const EXmlParser::DeviceBaseInfo& record)
{
    // One change: the whole record or, where the file takes none, nothing.
    IniFile::Refusal refusal;
    // A refusal is reported with the device name, and saveResConnSuccess still follows, so a
    // listener sees that signal once per record.
    if (!setResDeviceRecord(record.Name, RestartRules::recordOf(record), &refusal))
        emit saveResConnRefused(record.Name, refusal);
    emit saveResConnSuccess();
}

// ---- workbook export

void generatereportthread::startSaveExcel(const QString& folder, const QString& version, const QString& deviceName)
{
    const QString model = ModelNames::modelOf(deviceName);
    // A model outside the 13 ends the export with saveComplete(0) before any file is opened.
    if (!isFieldDataModel(model)) {
        qDebug().noquote() << QStringLiteral("--->Field data not saved: no registers of model %1").arg(model);
        emit saveComplete(0);
        return;
    }
    // Resetting the lists first keeps one model's fix-ups out of the next export. The tail length
    // must be set before fillValueLists, which cuts the tail with it, and the texts are looked up
    // after the fix-ups so the fixed-up names are the ones looked up.
    initRegisterNames();
    applyModelNameFixups(deviceName);
    m_lenTail = tailRows(model);
    fillValueLists(deviceName);
    m_texts = lookUpWorkbookTexts();
    emit saveComplete(writeWorkbook(folder, version, deviceName) ? 1 : 0);
}

void generatereportthread::fillValueLists(const QString& deviceName)
{
    QStringList tail;
    if (m_parser) {
        m_regs1to80 = m_parser->getRegs1to80(deviceName);
        m_regs2000to2072 = m_parser->getRegs2000to2072(deviceName);
        m_regs2073to2152 = m_parser->getRegs2073to2152(deviceName);
        m_regs81to120 = m_parser->getRegs81to120(deviceName);
        m_regs121to240 = m_parser->getRegs121to240(deviceName);
        m_regs301to335 = m_parser->getRegs301to335(deviceName);
        m_regs361to390 = m_parser->getRegs361to390(deviceName);
        m_regs401to450 = m_parser->getRegs401to450(deviceName);
        tail = m_parser->getRegs421to480(deviceName);
    }
    // Every block gets exactly its rows; a block the device never sent is
    // all "0".
    m_regs1to80 = exactly(m_regs1to80, m_len1to80);
    m_regs2000to2072 = exactly(m_regs2000to2072, m_len2000to2072);
    m_regs2073to2152 = exactly(m_regs2073to2152, kRegs2073to2152.rows);
    m_regs81to120 = exactly(m_regs81to120, m_len81to120);
    m_regs121to240 = exactly(m_regs121to240, m_len121to240);
    m_regs301to335 = exactly(m_regs301to335, m_len301to335);
    m_regs361to390 = exactly(m_regs361to390, m_len361to390);
    m_regs401to450 = exactly(m_regs401to450, m_len401to450);
    // The tail ends after its last text when the device sent a shorter one.
    m_regs451to500 = tail.isEmpty() ? exactly({}, m_lenTail) : tail.mid(0, m_lenTail);
}

QHash<QString, QString> generatereportthread::lookUpWorkbookTexts() const
{
    QStringList sources = sheetSourceTexts();
    for (const char* head : kHeadTexts)
        sources << QString::fromUtf8(head);
    sources << QString::fromUtf8(kMarkerText);
    // The names of all four lists go in as source texts, so every name cell of the workbook has an
    // entry in the map.
    sources << m_telemetryNames << m_moduleNames << m_statusNames << m_settingNames;

    QHash<QString, QString> texts;
    auto lookUp = [&texts, &sources] {
        for (const QString& source : qAsConst(sources))
            texts.insert(source, dictText(source));
    };
    // The dictionary belongs to the GUI thread (a language switch refills it).
    QCoreApplication* app = QCoreApplication::instance();
    // The lookup runs directly when there is no application or when this is already its thread; a
    // blocking queued call from the GUI thread to itself would deadlock.
    if (!app || QThread::currentThread() == app->thread())
        lookUp();
    else
        QMetaObject::invokeMethod(app, lookUp, Qt::BlockingQueuedConnection);
    return texts;
}

bool generatereportthread::writeWorkbook(const QString& folder, const QString& version, const QString& deviceName)
{
    auto text = [this](const QString& source) { return m_texts.value(source); };
    auto textOf = [&text](const char* source) { return text(QString::fromUtf8(source)); };

    XlsxWriter book(workbookFilePath(folder, QDateTime::currentDateTime()));
    XlsxWriter::CellFormat plain;
    plain.border = true;
    plain.borderColor = QColor(0, 0, 0);
    plain.fontSize = 11;
    plain.centred = true;
    XlsxWriter::CellFormat marked = plain;
    marked.fill = QColor(Qt::yellow);
    // plain is the bordered, centred 11-point format. marked adds the yellow fill used for the
    // version and model heads, their values and the marker row.
    const int plainFormat = book.addFormat(plain);
    const int markedFormat = book.addFormat(marked);

    QStringList shown;
    for (const QString& source : sheetSourceTexts())
        shown << text(source);
    // The dictionary text names each sheet, and the source text is used when that cleans to
    // nothing. The reader goes by sheet index, so these names can differ between languages.
    const QStringList sheetNames = workbookSheetNames(shown, sheetSourceTexts());
    for (const QString& name : sheetNames)
        book.addSheet(name);

    const QString model = ModelNames::modelOf(deviceName);
    // firstName is an offset into a shared name list: the settings list serves 301 from 0, 361
    // from 35, 401 from 65 and 451 on from 115.
    auto writeBlock = [&](const Block& block, const QStringList& names, int firstName, const QStringList& values,
                          int rows) {
        for (int i = 0; i < rows; ++i) {
            const int row = block.firstRow + i;
            book.writeText(block.sheet, row, kNumberColumn, QString::number(block.firstRegister + i), plainFormat);
            book.writeText(block.sheet, row, kNameColumn, text(names.value(firstName + i)), plainFormat);
            book.writeText(block.sheet, row, kValueColumn, values.value(i), plainFormat);
        }
    };

    // Every sheet gets the same five column widths, the five heads in row 1, and the version and
    // model in D2 and E2. The import reads the model back from E2 of the first sheet.
    for (int sheet = 0; sheet < SheetCount; ++sheet) {
        for (int c = 0; c < 5; ++c)
            book.setColumnWidth(sheet, c + 1, kColumnWidths[c]);
        for (int c = 0; c < 5; ++c)
            book.writeText(sheet, kHeadRow, c + 1, textOf(kHeadTexts[c]), c < 3 ? plainFormat : markedFormat);
        book.writeText(sheet, kInfoRow, kVersionColumn, version, markedFormat);
        book.writeText(sheet, kInfoRow, kModelColumn, model, markedFormat);
    }

    writeBlock(kRegs1to80, m_telemetryNames, 0, m_regs1to80, m_len1to80);
    book.mergeCells(TelemetrySheet, kMarkerRow, kNumberColumn, kMarkerRow, kValueColumn, textOf(kMarkerText),
                    markedFormat);
    writeBlock(kRegs2000to2072, m_moduleNames, 0, m_regs2000to2072, m_len2000to2072);
    writeBlock(kRegs2073to2152, m_moduleNames, m_len2000to2072, m_regs2073to2152, kRegs2073to2152.rows);
    writeBlock(kRegs81to120, m_statusNames, 0, m_regs81to120, m_len81to120);
    writeBlock(kRegs121to240, m_statusNames, m_len81to120, m_regs121to240, m_len121to240);
    writeBlock(kRegs301to335, m_settingNames, 0, m_regs301to335, m_len301to335);
    writeBlock(kRegs361to390, m_settingNames, m_len301to335, m_regs361to390, m_len361to390);
    writeBlock(kRegs401to450, m_settingNames, m_len301to335 + m_len361to390, m_regs401to450, m_len401to450);
    writeBlock(kRegsFrom451, m_settingNames, m_len301to335 + m_len361to390 + m_len401to450, m_regs451to500,
               qMin(m_lenTail, m_regs451to500.size()));

    book.activateSheet(TelemetrySheet);
    if (!book.save()) {
        qDebug().noquote() << QStringLiteral("--->Field data not saved: ") + book.errorText();
        return false;
    }
    m_savedPath = book.filePath();
    qDebug().noquote() << QStringLiteral("--->Field data saved: ") + m_savedPath;
    return true;
}
