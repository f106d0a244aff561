#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

class QIODevice;
class XlsxPartSource;

// Reads the cell values of a workbook file (.xlsx, Office Open XML) with
// libminizip and QXmlStreamReader. Rows and columns count from 1, as a
// spreadsheet shows them (A1 is row 1, column 1).
//
// load() takes the whole workbook in at once: the sheet order of the
// workbook part (found through the package relationships, with the usual
// "xl/workbook.xml" when they name none) and its relationships, the shared
// strings, and every worksheet's cells by reference. The archive is read
// through minizip's I/O functions over a QIODevice, so a file, a buffer in
// memory or any random-access device will do.
//
// A cell holds a value when it has one: a shared or inline string, a
// number, a boolean ("TRUE" or "FALSE"), an error text, a formula's cached
// result. Numbers are given as text the way a spreadsheet shows them: a
// whole number as its decimal digits ("7" for "7.0" or "7E0"), any other
// number in its shortest form. A cell with a style but no value is no cell.
// Sheets other than worksheets (chart sheets) count in the sheet order and
// hold no cells.
//
// The input is outside data and is checked: an archive with more entries
// than the bound, an encrypted entry, a part (as inflated) larger than the
// part bound or parts read larger in total than the total bound (inflating
// stops at the bound), a part with a document type declaration, XML that
// is not well-formed, a cell reference outside a sheet's 1048576 rows and
// 16384 columns, a shared string index that does not exist, a damaged
// entry (bad data, bad checksum): load() then fails with a text saying why
// and the reader holds nothing. It never throws and never crashes on any
// input.
//
// One object per thread; nothing is shared between objects.
class XlsxReader
{
public:
    struct Limits {
        int maxEntries = 4096;                  // entries of the archive
        qint64 maxPartBytes = 16 * 1024 * 1024; // one part, inflated
        qint64 maxTotalBytes = 48 * 1024 * 1024; // every part read, inflated
    };

    static constexpr int kMaxRow = 1048576;
    static constexpr int kMaxColumn = 16384;

    XlsxReader() = default;
    explicit XlsxReader(const Limits& limits) : m_limits(limits) {}

    // Reads the workbook file; false when it cannot be read (errorText()).
    bool load(const QString& filePath);
    // Reads the workbook from an open, random-access device.
    bool load(QIODevice* device);
    bool loadBytes(const QByteArray& bytes);
    // Reads the workbook from its parts, taken out of an archive already
    // (part name -> bytes; names compare without letter case), with the
    // same checks but those of the archive.
    bool loadParts(const QHash<QString, QByteArray>& parts);

    bool isLoaded() const { return m_loaded; }
    QString errorText() const { return m_error; }

    int sheetCount() const { return m_sheets.size(); }
    QString sheetName(int sheet) const;
    QStringList sheetNames() const;
    // Cells with a value on the sheet (0 for a sheet that does not exist).
    int cellCount(int sheet) const;
    bool hasCell(int sheet, int row, int column) const;
    // The cell's value as text; empty when there is no such cell.
    QString text(int sheet, int row, int column) const;

    // "C12" -> row 12, column 3; false for anything else ("$C$12", "C0",
    // "XFE1", a lower-case letter).
    static bool parseReference(const QString& reference, int& row, int& column);

private:
    struct Sheet {
        QString name;
        QHash<qint64, QString> cells; // row * (kMaxColumn + 1) + column -> text
    };

    bool readWorkbook(XlsxPartSource& source);
    static bool readSheet(const QByteArray& bytes, const QString& part, const QStringList& strings,
                          QHash<qint64, QString>& cells, QString& error);
    static qint64 cellKey(int row, int column) { return qint64(row) * (kMaxColumn + 1) + column; }

    Limits m_limits;
    bool m_loaded = false;
    QString m_error;
    QVector<Sheet> m_sheets;
};
