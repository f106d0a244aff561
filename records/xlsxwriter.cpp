/*
 * Writes a new .xlsx file through libxlsxwriter, keeping the first failure and a file on disk that
 * is removed unless the workbook is saved. The constructor reserves a free name by creating an
 * empty file, then opens the library's workbook on that path. Sheets and formats are kept as
 * library pointers indexed from 0. Every write goes through sheetAt, cellOk and formatAt, which
 * record failures through fail(), and through check(), which turns a library result into one.
 * save() hands the workbook to the library to write and free; discard(), also run by the
 * destructor, frees an unsaved workbook and deletes the reserved file.
 */
#include "records/xlsxwriter.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <xlsxwriter.h>

namespace {

// How many numbered names the constructor tries before it gives up.
constexpr int kNameAttempts = 1000;

// Keeps only the bits LXW_COLOR_MASK allows, so an opaque black comes out as 0, which the next
// line maps to the library's own black constant.
lxw_color_t colourOf(const QColor& colour)
{
    const quint32 rgb = colour.rgb() & LXW_COLOR_MASK;
    // The library reads 0 as "no colour"; black has a value of its own.
    return rgb == 0 ? LXW_COLOR_BLACK : rgb;
}

// Every text handed to the library goes through UTF-8; callers pass constData() of the returned
// temporary within one full expression, so the buffer lives through the library call.
QByteArray utf8(const QString& text)
{
    return text.toUtf8();
}

} // namespace

// A failed reservation leaves m_workbook null with its error kept, so every later call does
// nothing and returns false.
XlsxWriter::XlsxWriter(const QString& filePath)
{
    if (!reserveName(filePath))
        return;
    // The library writes to this path only when save() closes the workbook; encodeName gives the
    // path in the local 8-bit file-name encoding the C library takes.
    m_workbook = workbook_new(QFile::encodeName(m_path).constData());
    if (!m_workbook)
        fail(QStringLiteral("the workbook could not be created"));
}

// Frees an unsaved workbook without writing it and removes the empty file the constructor
// reserved; a saved file is kept.
XlsxWriter::~XlsxWriter()
{
    discard();
}

// Tries the wanted name first, then numbered names in the same folder: "out/report.xlsx" gives
// stem "out/report" and suffix ".xlsx", so attempt 2 is "out/report (2).xlsx"; completeBaseName
// keeps inner dots, so "a.b.xlsx" gives "a.b (2).xlsx".
bool XlsxWriter::reserveName(const QString& wanted)
{
    // m_path holds the wanted name until a candidate is taken, so the texts that fail() logs name
    // it.
    m_path = wanted;
    const QFileInfo info(wanted);
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    const QString stem = info.dir().filePath(info.completeBaseName());
    for (int n = 1; n <= kNameAttempts; ++n) {
        const QString candidate = n == 1 ? wanted : QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(suffix);
        QFile file(candidate);
        // NewOnly fails when the name is taken, in one step with the creation.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            m_path = candidate;
            m_reserved = true;
            return true;
        }
        // An open that failed on a name that does not exist is no clash (missing folder, no
        // permission), so further numbers would fail the same way.
        if (!file.exists())
            return fail(QStringLiteral("%1 cannot be created: %2").arg(candidate, file.errorString()));
    }
    // Reached when the wanted name and every numbered name from "(2)" to "(1000)" exist.
    return fail(QStringLiteral("no free file name beside %1").arg(wanted));
}

// Can run repeatedly: the workbook pointer is nulled and m_reserved cleared, so a second call
// neither frees the workbook nor removes the file again.
void XlsxWriter::discard()
{
    if (m_workbook) {
        lxw_workbook_free(m_workbook);
        m_workbook = nullptr;
    }
    // A saved file is kept; otherwise the file is the empty reservation or what a failed close
    // left, and it is removed.
    if (m_reserved && !m_saved)
        QFile::remove(m_path);
    m_reserved = false;
    m_sheets.clear();
    m_formats.clear();
}

// Keeps and logs only the first failure, so errorText() names the cause; returns false so callers
// can return its result directly.
bool XlsxWriter::fail(const QString& what)
{
    if (m_error.isEmpty()) {
        m_error = what;
        qDebug().noquote() << QStringLiteral("--->Workbook %1: %2").arg(m_path, what);
    }
    return false;
}

// The kept text joins the step's description with the library's own message for the result.
bool XlsxWriter::check(int result, const QString& what)
{
    if (result == LXW_NO_ERROR)
        return true;
    return fail(QStringLiteral("%1: %2").arg(what, QString::fromUtf8(lxw_strerror(static_cast<lxw_error>(result)))));
}

// Null without a new failure when an earlier call failed or the workbook is closed; only an index
// outside the added sheets records one.
lxw_worksheet* XlsxWriter::sheetAt(int sheet, const QString& what)
{
    if (!ok() || !m_workbook)
        return nullptr;
    if (sheet < 0 || sheet >= m_sheets.size()) {
        fail(QStringLiteral("%1: no sheet %2").arg(what).arg(sheet));
        return nullptr;
    }
    return m_sheets.at(sheet);
}

// Bounds are checked in the 1-based numbering callers use; callers subtract 1 before calling the
// library.
bool XlsxWriter::cellOk(int row, int column, const QString& what)
{
    if (row < 1 || row > LXW_ROW_MAX || column < 1 || column > LXW_COL_MAX)
        return fail(QStringLiteral("%1: no cell at row %2, column %3").arg(what).arg(row).arg(column));
    return true;
}

// -1 yields a null format, which the library takes as its default; a bad index also yields null
// but records a failure, so callers tell the two apart through ok().
lxw_format* XlsxWriter::formatAt(int format, const QString& what)
{
    if (format == -1)
        return nullptr;
    if (format < 0 || format >= m_formats.size()) {
        fail(QStringLiteral("%1: no format %2").arg(what).arg(format));
        return nullptr;
    }
    return m_formats.at(format);
}

int XlsxWriter::addSheet(const QString& name)
{
    if (!ok() || !m_workbook)
        return -1;
    if (name.isEmpty()) {
        fail(QStringLiteral("a sheet without a name"));
        return -1;
    }
    // The library compares names letter case included; the spreadsheet
    // programs do not.
    for (const QString& taken : qAsConst(m_sheetNames)) {
        if (taken.compare(name, Qt::CaseInsensitive) == 0) {
            fail(QStringLiteral("sheet name %1 twice").arg(name));
            return -1;
        }
    }
    const QByteArray text = utf8(name);
    // The library's own name rules are checked first, so a refused name fails with the library's
    // reason rather than only a null sheet.
    if (!check(workbook_validate_sheet_name(m_workbook, text.constData()), QStringLiteral("sheet name ") + name))
        return -1;
    lxw_worksheet* sheet = workbook_add_worksheet(m_workbook, text.constData());
    if (!sheet) {
        fail(QStringLiteral("sheet %1 not added").arg(name));
        return -1;
    }
    // The returned index is the position in m_sheets, and m_sheetNames stays aligned with it.
    m_sheets.append(sheet);
    m_sheetNames.append(name);
    return m_sheets.size() - 1;
}

int XlsxWriter::addFormat(const CellFormat& cell)
{
    if (!ok() || !m_workbook)
        return -1;
    // Each call adds a new format even when an equal one exists; fields left at their defaults in
    // CellFormat leave the library's defaults.
    lxw_format* format = workbook_add_format(m_workbook);
    if (!format) {
        fail(QStringLiteral("format not added"));
        return -1;
    }
    if (cell.border) {
        format_set_border(format, LXW_BORDER_THIN);
        if (cell.borderColor.isValid())
            format_set_border_color(format, colourOf(cell.borderColor));
    }
    if (cell.fontSize > 0)
        format_set_font_size(format, cell.fontSize);
    if (cell.centred) {
        // A second call, since the library keeps horizontal and vertical alignment apart; it does
        // not undo the first.
        format_set_align(format, LXW_ALIGN_CENTER);
        format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
    }
    if (cell.fill.isValid()) {
        format_set_pattern(format, LXW_PATTERN_SOLID);
        format_set_bg_color(format, colourOf(cell.fill));
    }
    if (cell.bold)
        format_set_bold(format);
    m_formats.append(format);
    return m_formats.size() - 1;
}

bool XlsxWriter::setColumnWidth(int sheet, int column, double width)
{
    const QString what = QStringLiteral("column width");
    lxw_worksheet* ws = sheetAt(sheet, what);
    // cellOk with row 1 checks only the column.
    if (!ws || !cellOk(1, column, what))
        return false;
    // The same 0-based column as first and last sets one column: column 3 is index 2.
    const auto col = static_cast<lxw_col_t>(column - 1);
    return check(worksheet_set_column(ws, col, col, width, nullptr), what);
}

lxw_worksheet* XlsxWriter::cellTarget(int sheet, int row, int column, int format, const QString& what,
                                      lxw_format*& cellFormat)
{
    lxw_worksheet* ws = sheetAt(sheet, what);
    if (!ws || !cellOk(row, column, what))
        return nullptr;
    // formatAt gives null both for -1 and for a bad index; only ok() shows which, so a bad format
    // stops the write here.
    cellFormat = formatAt(format, what);
    return ok() ? ws : nullptr;
}

bool XlsxWriter::writeText(int sheet, int row, int column, const QString& text, int format)
{
    const QString what = QStringLiteral("text at row %1, column %2").arg(row).arg(column);
    lxw_format* f = nullptr;
    lxw_worksheet* ws = cellTarget(sheet, row, column, format, what, f);
    // Row and column drop to the library's 0-based indexes: row 1, column 1 is cell A1 at (0, 0).
    return ws && check(worksheet_write_string(ws, static_cast<lxw_row_t>(row - 1), static_cast<lxw_col_t>(column - 1),
                                              utf8(text).constData(), f),
                       what);
}

bool XlsxWriter::writeNumber(int sheet, int row, int column, double value, int format)
{
    const QString what = QStringLiteral("number at row %1, column %2").arg(row).arg(column);
    lxw_format* f = nullptr;
    lxw_worksheet* ws = cellTarget(sheet, row, column, format, what, f);
    return ws && check(worksheet_write_number(ws, static_cast<lxw_row_t>(row - 1), static_cast<lxw_col_t>(column - 1),
                                              value, f),
                       what);
}

bool XlsxWriter::mergeCells(int sheet, int firstRow, int firstColumn, int lastRow, int lastColumn,
                            const QString& text, int format)
{
    const QString what = QStringLiteral("merged range at row %1, column %2").arg(firstRow).arg(firstColumn);
    lxw_format* f = nullptr;
    lxw_worksheet* ws = cellTarget(sheet, firstRow, firstColumn, format, what, f);
    // cellTarget checked the first corner and the format; the last corner is checked here on its
    // own.
    if (!ws || !cellOk(lastRow, lastColumn, what))
        return false;
    return check(worksheet_merge_range(ws, static_cast<lxw_row_t>(firstRow - 1),
                                       static_cast<lxw_col_t>(firstColumn - 1), static_cast<lxw_row_t>(lastRow - 1),
                                       static_cast<lxw_col_t>(lastColumn - 1), utf8(text).constData(), f),
                 what);
}

bool XlsxWriter::activateSheet(int sheet)
{
    lxw_worksheet* ws = sheetAt(sheet, QStringLiteral("active sheet"));
    if (!ws)
        return false;
    // The library call returns nothing, so there is no result to check.
    worksheet_activate(ws);
    return true;
}

bool XlsxWriter::save()
{
    // Any earlier failure, or no open workbook, ends in discard(), which removes the reserved
    // file, so a failed workbook leaves nothing on disk.
    if (!m_workbook) {
        fail(QStringLiteral("the workbook is closed"));
        discard();
        return false;
    }
    if (!ok()) {
        discard();
        return false;
    }
    lxw_workbook* workbook = m_workbook;
    m_workbook = nullptr; // closing frees it, whatever the outcome
    // The sheet and format pointers point into the workbook the close frees, so they are dropped
    // with it.
    m_sheets.clear();
    m_formats.clear();
    if (!check(workbook_close(workbook), QStringLiteral("saving"))) {
        discard();
        return false;
    }
    // Marks the file as the result, so the destructor's discard() keeps it.
    m_saved = true;
    return true;
}
