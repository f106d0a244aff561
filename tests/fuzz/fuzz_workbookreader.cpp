// Any bytes as a workbook: the reader must refuse or read them, never
// crash, hang or leak, and what it reads must be consistent; the import's
// value rules run over every value column it reads.
//
// Input that starts with "PK" is a whole archive (read through minizip);
// anything else is a set of parts already taken out of one, separated by
// "#PART#" in the order below, so that the XML readers are reached without
// the archive's checksums in the way.

#include "records/fielddataimport.h"
#include "records/fielddatalayout.h"
#include "records/xlsxreader.h"

#include <QByteArray>
#include <QHash>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void dropMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

const char* const kParts[] = {"_rels/.rels",          "xl/workbook.xml",          "xl/_rels/workbook.xml.rels",
                              "xl/sharedStrings.xml", "xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml",
                              "xl/worksheets/sheet3.xml"};

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = (qInstallMessageHandler(dropMessages), true);
    Q_UNUSED(quiet)
    const QByteArray input(reinterpret_cast<const char*>(data), int(size));

    // Small bounds keep a run short; the checks are the same.
    XlsxReader::Limits limits;
    limits.maxEntries = 256;
    limits.maxPartBytes = 1024 * 1024;
    limits.maxTotalBytes = 4 * 1024 * 1024;
    XlsxReader book(limits);

    bool loaded = false;
    if (input.startsWith("PK")) {
        loaded = book.loadBytes(input);
    } else {
        QHash<QString, QByteArray> parts;
        int from = 0;
        for (const char* name : kParts) {
            const int at = input.indexOf("#PART#", from);
            parts.insert(QString::fromLatin1(name), input.mid(from, at < 0 ? -1 : at - from));
            if (at < 0)
                break;
            from = at + 6;
        }
        loaded = book.loadParts(parts);
    }

    check(loaded == book.isLoaded());
    if (!loaded) {
        check(!book.errorText().isEmpty());
        check(book.sheetCount() == 0);
        return 0;
    }
    check(book.errorText().isEmpty());
    check(book.sheetNames().size() == book.sheetCount());

    // The cells the import reads: E2 and column C of every data row.
    using namespace FieldDataLayout;
    for (int sheet = 0; sheet < qMin(book.sheetCount(), 4); ++sheet) {
        check(book.cellCount(sheet) >= 0);
        const QString model = book.text(sheet, kInfoRow, kModelColumn);
        check(book.hasCell(sheet, kInfoRow, kModelColumn) || model.isEmpty());
        for (int row = 1; row <= 240; ++row) {
            const QString text = book.text(sheet, row, kValueColumn);
            quint16 value = 0;
            if (FieldDataImport::readUnsigned(text, value))
                check(text.trimmed().toUInt() == value);
            quint16 signedValue = 0;
            if (FieldDataImport::readSigned(text, signedValue) && FieldDataImport::readUnsigned(text, value))
                check(value == signedValue);
        }
    }
    check(book.text(-1, 1, 1).isEmpty() && book.text(book.sheetCount(), 1, 1).isEmpty());
    return 0;
}
