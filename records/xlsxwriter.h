#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <QVector>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

// A new workbook file written with libxlsxwriter, one checked call at a
// time. Rows and columns count from 1, as a spreadsheet shows them (A1 is
// row 1, column 1).
//
// Every call checks what the library answers. The first failure (a sheet
// name the library refuses, a cell outside the sheet, a sheet or format
// index that does not exist, a file that cannot be written) is kept with
// its text; every later call does nothing and returns false. save() writes
// the file only when no call failed, and removes what it left behind when
// the library could not finish it, so a failed workbook leaves no file.
// Dropping the object without save() writes nothing.
//
// An existing file is never replaced: the constructor takes the first free
// name of "<name>.xlsx", "<name> (2).xlsx", "<name> (3).xlsx" ... and
// creates it empty at once, so two writers never pick the same name;
// filePath() tells the name taken. A folder that cannot be written fails
// there. One object per thread; nothing is shared between objects.
class XlsxWriter
{
public:
    struct CellFormat {
        bool border = false;       // thin border on all four sides
        QColor borderColor;        // invalid: the library's default
        double fontSize = 0;       // 0: the library's default
        bool centred = false;      // centred horizontally and vertically
        QColor fill;               // solid background; invalid: no fill
        bool bold = false;
    };

    // The file, with its extension (".xlsx").
    explicit XlsxWriter(const QString& filePath);
    ~XlsxWriter();
    XlsxWriter(const XlsxWriter&) = delete;
    XlsxWriter& operator=(const XlsxWriter&) = delete;

    // Adds a sheet at the end; its index (from 0), or -1.
    int addSheet(const QString& name);
    // Adds a cell format; its index (from 0), or -1.
    int addFormat(const CellFormat& format);

    bool setColumnWidth(int sheet, int column, double width);
    // format -1: no format.
    bool writeText(int sheet, int row, int column, const QString& text, int format = -1);
    bool writeNumber(int sheet, int row, int column, double value, int format = -1);
    // Merges the range into one cell holding the text.
    bool mergeCells(int sheet, int firstRow, int firstColumn, int lastRow, int lastColumn, const QString& text,
                    int format = -1);
    // The sheet shown (and selected) when the file is opened.
    bool activateSheet(int sheet);

    // Writes the file and closes the workbook; later calls fail. False, and
    // no file left, when any call failed.
    bool save();

    bool ok() const { return m_error.isEmpty(); }
    QString errorText() const { return m_error; }
    QString filePath() const { return m_path; }

private:
    bool fail(const QString& what);
    bool check(int result, const QString& what);
    lxw_worksheet* sheetAt(int sheet, const QString& what);
    bool cellOk(int row, int column, const QString& what);
    lxw_format* formatAt(int format, const QString& what);
    // The sheet of a cell and its format; null when either is wrong.
    lxw_worksheet* cellTarget(int sheet, int row, int column, int format, const QString& what,
                              lxw_format*& cellFormat);
    bool reserveName(const QString& wanted);
    void discard();

    QString m_path;
    QString m_error;
    bool m_reserved = false; // the empty file made by the constructor is ours
    bool m_saved = false;
    lxw_workbook* m_workbook = nullptr;
    QVector<lxw_worksheet*> m_sheets;
    QStringList m_sheetNames;
    QVector<lxw_format*> m_formats;
};
