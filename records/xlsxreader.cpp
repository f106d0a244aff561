/*
 * Reads the cell texts of an .xlsx workbook from a file, a byte array, an open device or a map of
 * parts already unpacked. A part source, either the zip archive read through minizip over a
 * QIODevice or the part map, hands out parts by case-insensitive name while holding each part and
 * the running total within the Limits. readWorkbook follows the package relationships to the
 * workbook, lists its sheets in workbook order and loads the shared strings, then readSheet turns
 * each worksheet's cells into text keyed by cellKey(row, column). Any failure clears the sheets
 * and leaves one error message, and the accessors answer an unknown sheet index with empty values.
 */
#include "records/xlsxreader.h"

#include "app/fileversion.h"

#include <minizip/unzip.h>

#include <QBuffer>
#include <QFile>
#include <QLocale>
#include <QUrl>
#include <QXmlStreamReader>

#include <cmath>
#include <limits>

// Where the parts of a workbook come from: an archive, or parts taken out
// of one already.
class XlsxPartSource
{
public:
    virtual ~XlsxPartSource() = default;
    // Part names compare without letter case, as the package format has it.
    virtual bool has(const QString& part) const = 0;
    // The part's bytes; false, with error(), when it cannot be had.
    virtual bool read(const QString& part, QByteArray& out) = 0;
    // The reason of the latest failed open or read, which readWorkbook copies into its own error.
    virtual QString error() const = 0;
};

namespace {

// ---- minizip's I/O functions over a QIODevice (the "file name" handed to
// unzOpen2_64 is the device; the reader owns it and closes it)

QIODevice* deviceOf(voidpf stream)
{
    // The stream minizip passes back is the pointer openDevice returned, that is, the device
    // itself.
    return static_cast<QIODevice*>(stream);
}

voidpf ZCALLBACK openDevice(voidpf, const void* filename, int mode)
{
    // minizip hands the "file name" pointer through untouched; here it is the QIODevice given to
    // unzOpen2_64.
    auto* device = static_cast<QIODevice*>(const_cast<void*>(filename));
    // Only read mode is taken, and the device must be random-access because the archive directory
    // is reached by seeking; returning null makes unzOpen2_64 fail.
    if (!device || (mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ || !device->isReadable() ||
        device->isSequential())
        return nullptr;
    return device;
}

uLong ZCALLBACK readDevice(voidpf, voidpf stream, void* buffer, uLong size)
{
    // A read error (-1) goes back to minizip as zero bytes read.
    const qint64 n = deviceOf(stream)->read(static_cast<char*>(buffer), qint64(size));
    return n < 0 ? 0 : uLong(n);
}

uLong ZCALLBACK writeDevice(voidpf, voidpf, const void*, uLong)
{
    // Writes are refused: the archive is only read.
    return 0;
}

ZPOS64_T ZCALLBACK tellDevice(voidpf, voidpf stream)
{
    return ZPOS64_T(deviceOf(stream)->pos());
}

long ZCALLBACK seekDevice(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    QIODevice* device = deviceOf(stream);
    const qint64 size = device->size();
    qint64 base = 0;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
    case ZLIB_FILEFUNC_SEEK_CUR: base = device->pos(); break;
    case ZLIB_FILEFUNC_SEEK_END: base = size; break;
    default: return -1;
    }
    // The offset is unsigned; a move backwards arrives as its two's
    // complement.
    const qint64 move = qint64(offset);
    // Targets beyond the end or before the start are refused; e.g. with size 100, SEEK_END with
    // offset -22 arrives as 2^64-22, becomes move -22 and seeks to 78, while SEEK_SET with 120
    // fails.
    if ((move > 0 && base > size - move) || (move < 0 && base < -move))
        return -1;
    return device->seek(base + move) ? 0 : -1;
}

// Closing is left to the device's owner, so minizip's close does nothing here.
int ZCALLBACK closeDevice(voidpf, voidpf)
{
    return 0;
}

// No error state is kept for the device; failures show up as short reads or failed seeks.
int ZCALLBACK errorDevice(voidpf, voidpf)
{
    return 0;
}

// A source that holds every part and all parts together to the limits,
// and keeps the first failure's reason.
class BoundedPartSource : public XlsxPartSource
{
public:
    explicit BoundedPartSource(const XlsxReader::Limits& limits) : m_limits(limits) {}
    QString error() const override { return m_error; }

protected:
    // Sets the error to `why` and returns false, so callers can end with return fail(...).
    bool fail(const QString& why)
    {
        m_error = why;
        return false;
    }
    bool failTooLarge(const QString& part)
    {
        return fail(QStringLiteral("part %1 larger than %2 bytes").arg(part).arg(m_limits.maxPartBytes));
    }
    // Counts `bytes` more read; false, with the error, past the total.
    bool countBytes(qint64 bytes)
    {
        // The total runs over every part read from this source, so parts each under maxPartBytes
        // can still fail together; e.g. with a 10 MB total, a 6 MB part and then another 6 MB
        // part, the second one stops partway.
        if (m_total + bytes > m_limits.maxTotalBytes)
            return fail(QStringLiteral("parts larger than %1 bytes in total").arg(m_limits.maxTotalBytes));
        m_total += bytes;
        return true;
    }

    // Copied at construction, so the bounds stay fixed for the life of the source.
    const XlsxReader::Limits m_limits;

private:
    qint64 m_total = 0;
    QString m_error;
};

// ---- the archive

class Package : public BoundedPartSource
{
public:
    explicit Package(const XlsxReader::Limits& limits) : BoundedPartSource(limits) {}
    // Only the zip handle is closed; the device stays open for its owner, since closeDevice does
    // nothing.
    ~Package()
    {
        if (m_zip)
            unzClose(m_zip);
    }
    // Copies would close the same unzFile handle twice.
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    // Walks the whole central directory once, remembering each entry's position by lower-cased
    // name so read() can jump straight to it later.
    bool open(QIODevice* device)
    {
        zlib_filefunc64_def functions{openDevice, readDevice,  writeDevice, tellDevice,
                                      seekDevice, closeDevice, errorDevice, nullptr};
        // The device pointer goes in as the "file name"; openDevice turns it back into the device.
        m_zip = unzOpen2_64(device, &functions);
        if (!m_zip)
            return fail(QStringLiteral("not a zip archive"));
        unz_global_info64 global{};
        // An archive whose directory reports zero entries is refused before the walk.
        if (unzGetGlobalInfo64(m_zip, &global) != UNZ_OK || global.number_entry == 0)
            return fail(QStringLiteral("an archive without entries"));
        int count = 0;
        int rc = unzGoToFirstFile(m_zip);
        while (rc == UNZ_OK) {
            // Entries are counted as they are walked rather than taken from number_entry, so the
            // walk stops at entry maxEntries+1.
            if (++count > m_limits.maxEntries)
                return fail(QStringLiteral("more than %1 entries").arg(m_limits.maxEntries));
            unz_file_info64 info{};
            char name[1024];
            if (unzGetCurrentFileInfo64(m_zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
                return fail(QStringLiteral("a damaged entry in the directory"));
            // Bit 0 of the entry's general-purpose flag marks encryption; the reader has no
            // password to give.
            if (info.flag & 1)
                return fail(QStringLiteral("an encrypted entry"));
            // Names longer than the buffer are no part this reader looks for.
            if (info.size_filename < sizeof name) {
                unz64_file_pos position{};
                if (unzGetFilePos64(m_zip, &position) != UNZ_OK)
                    return fail(QStringLiteral("a damaged entry in the directory"));
                // Keys are lower-cased to match has() and read(); of two entries that differ only
                // in letter case, the first in the directory is kept.
                const QString key = QString::fromUtf8(name, int(info.size_filename)).toLower();
                if (!m_entries.contains(key))
                    m_entries.insert(key, position);
            }
            rc = unzGoToNextFile(m_zip);
        }
        // Only a clean end of the list counts as success; any other code from unzGoToNextFile is a
        // damaged directory.
        if (rc != UNZ_END_OF_LIST_OF_FILE)
            return fail(QStringLiteral("a damaged archive directory"));
        return true;
    }

    bool has(const QString& part) const override { return m_entries.contains(part.toLower()); }

    // Jumps to the stored position, checks the declared size before inflating, then reads in
    // chunks, checking the per-part and total limits on every chunk so a part that inflates past
    // its declared size still stops at the limit.
    bool read(const QString& part, QByteArray& out) override
    {
        out.clear();
        const auto it = m_entries.constFind(part.toLower());
        if (it == m_entries.cend())
            return fail(QStringLiteral("no part %1").arg(part));
        unz64_file_pos position = it.value();
        unz_file_info64 info{};
        if (unzGoToFilePos64(m_zip, &position) != UNZ_OK ||
            unzGetCurrentFileInfo64(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            return fail(QStringLiteral("a damaged entry %1").arg(part));
        // The declared size is checked first, so an oversized part fails without inflating a byte.
        if (info.uncompressed_size > ZPOS64_T(m_limits.maxPartBytes))
            return failTooLarge(part);
        if (unzOpenCurrentFile(m_zip) != UNZ_OK)
            return fail(QStringLiteral("part %1 cannot be opened").arg(part));
        // One 64 KiB buffer is reused for every chunk; only the bytes actually read are appended.
        QByteArray chunk(64 * 1024, Qt::Uninitialized);
        for (;;) {
            const int n = unzReadCurrentFile(m_zip, chunk.data(), unsigned(chunk.size()));
            if (n < 0) {
                unzCloseCurrentFile(m_zip);
                return fail(QStringLiteral("part %1 is damaged").arg(part));
            }
            if (n == 0)
                break;
            // Checked before appending, so out never grows past maxPartBytes.
            if (out.size() + qint64(n) > m_limits.maxPartBytes) {
                unzCloseCurrentFile(m_zip);
                return failTooLarge(part);
            }
            if (!countBytes(n)) {
                unzCloseCurrentFile(m_zip);
                return false;
            }
            out.append(chunk.constData(), n);
        }
        // The bytes read must equal the declared size and closing must succeed, since minizip
        // reports a CRC mismatch when the current file is closed.
        if (unzCloseCurrentFile(m_zip) != UNZ_OK || ZPOS64_T(out.size()) != info.uncompressed_size)
            return fail(QStringLiteral("part %1 is damaged").arg(part));
        return true;
    }

private:
    unzFile m_zip = nullptr;
    // Lower-cased entry name to its directory position, filled once by open().
    QHash<QString, unz64_file_pos> m_entries;
};

// Parts taken out of an archive already, under the same bounds.
class PartMap : public BoundedPartSource
{
public:
    // Names are lower-cased on copy; of two given names that differ only in case, one replaces the
    // other.
    PartMap(const QHash<QString, QByteArray>& parts, const XlsxReader::Limits& limits) : BoundedPartSource(limits)
    {
        for (auto it = parts.cbegin(); it != parts.cend(); ++it)
            m_parts.insert(it.key().toLower(), it.value());
    }
    bool has(const QString& part) const override { return m_parts.contains(part.toLower()); }
    bool read(const QString& part, QByteArray& out) override
    {
        const auto it = m_parts.constFind(part.toLower());
        if (it == m_parts.cend())
            return fail(QStringLiteral("no part %1").arg(part));
        // The same per-part and total bounds as the archive apply, counted once per part instead
        // of per chunk.
        if (it->size() > m_limits.maxPartBytes)
            return failTooLarge(part);
        if (!countBytes(it->size()))
            return false;
        out = it.value();
        return true;
    }

private:
    QHash<QString, QByteArray> m_parts;
};

// ---- XML parts

// Walks every token of a part, handing it to `onToken` (which may read on,
// and returns false for content it cannot take). False, with the reason,
// for a document type declaration, XML that is not well-formed or content
// refused.
template <typename OnToken>
bool walkXml(const QByteArray& bytes, const QString& part, QString& error, OnToken onToken)
{
    // Each part gets its own reader over the whole byte array; nothing is shared between parts.
    QXmlStreamReader reader(bytes);
    bool root = false;
    while (!reader.atEnd()) {
        reader.readNext();
        switch (reader.tokenType()) {
        // A document type declaration fails the part at once, before any of its content reaches
        // onToken.
        case QXmlStreamReader::DTD:
            error = QStringLiteral("part %1 has a document type declaration").arg(part);
            return false;
        // QXmlStreamReader reports an entity it cannot resolve as an EntityReference token; it
        // fails the part instead of passing on as text.
        case QXmlStreamReader::EntityReference:
            error = QStringLiteral("part %1 refers to an undeclared entity").arg(part);
            return false;
        case QXmlStreamReader::StartElement:
            // Any start element marks the part as having a root; a part with none fails after the
            // loop.
            root = true;
            break;
        default:
            break;
        }
        // On a parse error the loop stops without calling onToken, and the error is reported below
        // with its line number.
        if (reader.hasError())
            break;
        if (!onToken(reader)) {
            // A callback that set its own message keeps it; otherwise the generic one is used.
            if (error.isEmpty())
                error = QStringLiteral("part %1 is malformed").arg(part);
            return false;
        }
    }
    if (reader.hasError() || !root) {
        error = QStringLiteral("part %1 is not well-formed XML: %2 (line %3)")
                    .arg(part, reader.hasError() ? reader.errorString() : QStringLiteral("no element"))
                    .arg(reader.lineNumber());
        return false;
    }
    return true;
}

bool isStart(const QXmlStreamReader& reader, QLatin1String name)
{
    return reader.isStartElement() && reader.name() == name;
}

bool isEnd(const QXmlStreamReader& reader, QLatin1String name)
{
    return reader.isEndElement() && reader.name() == name;
}

// The text of a string item (<si> or <is>): its <t> elements, the
// phonetic runs (<rPh>) left out. Collects while called with each token.
struct StringItem {
    QString text;
    // Depth of the open <rPh> elements; <t> text is taken only at depth 0.
    int phonetic = 0;
    // readElementText consumes each <t> whole, so its end tag never comes back here; e.g.
    // <t>A</t><rPh><t>x</t></rPh><t>B</t> collects "AB".
    bool take(QXmlStreamReader& reader)
    {
        if (isStart(reader, QLatin1String("rPh")))
            ++phonetic;
        else if (isEnd(reader, QLatin1String("rPh")))
            --phonetic;
        else if (isStart(reader, QLatin1String("t")) && phonetic == 0)
            text += reader.readElementText(QXmlStreamReader::SkipChildElements);
        return true;
    }
};

// One relationship as readRelationships keeps it; type is the full URI, which findKind matches by
// its last path segment.
struct Relationship {
    QString id;
    QString type;
    QString target; // the part it names, resolved
};
using Relationships = QVector<Relationship>; // in document order

// The first relationship with the id, or null.
const Relationship* findRelationship(const Relationships& list, const QString& id)
{
    for (const Relationship& r : list) {
        if (r.id == id)
            return &r;
    }
    return nullptr;
}

// The first relationship of the kind (the end of its type), or null.
const Relationship* findKind(const Relationships& list, const char* kind)
{
    for (const Relationship& r : list) {
        // The slash makes "/officeDocument" match while a type ending in "x_officeDocument" does
        // not.
        if (r.type.endsWith(QLatin1Char('/') + QLatin1String(kind)))
            return &r;
    }
    return nullptr;
}

// The folder of a part ("xl/" of "xl/workbook.xml"; "" at the top).
QString folderOf(const QString& part)
{
    const int slash = part.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : part.left(slash + 1);
}

// The relationships part of a part, e.g. "xl/_rels/workbook.xml.rels" for "xl/workbook.xml" and
// "_rels/a.xml.rels" for "a.xml".
QString relationshipsOf(const QString& part)
{
    const int slash = part.lastIndexOf(QLatin1Char('/'));
    return folderOf(part) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}

// A relationship's target as a part name, or empty when it leaves the
// package.
QString resolveTarget(const QString& folder, const QString& target)
{
    // Percent escapes are decoded before the walk, so "%2E%2E" counts as "..".
    const QString decoded = QUrl::fromPercentEncoding(target.toUtf8());
    // Example: folder "xl/" with "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml";
    // "/xl/styles.xml" is taken from the top; "../../x" climbs above the top and gives empty.
    const QString path = decoded.startsWith(QLatin1Char('/')) ? decoded.mid(1) : folder + decoded;
    QStringList parts;
    for (const QString& piece : path.split(QLatin1Char('/'))) {
        if (piece.isEmpty() || piece == QLatin1String("."))
            continue;
        if (piece == QLatin1String("..")) {
            if (parts.isEmpty())
                return QString();
            parts.removeLast();
            continue;
        }
        parts << piece;
    }
    return parts.join(QLatin1Char('/'));
}

// The relationships of a part. External targets, and targets that leave
// the package or lack an id, name no part and are left out.
bool readRelationships(const QByteArray& bytes, const QString& part, Relationships& out, QString& error)
{
    // Targets are relative to the folder of the part described ("xl/" for
    // "xl/_rels/workbook.xml.rels").
    QString owner = folderOf(part);
    // Example: "xl/_rels/workbook.xml.rels" has folder "xl/_rels/", chopped to "xl/";
    // "_rels/.rels" gives "".
    if (owner.endsWith(QLatin1String("_rels/")))
        owner.chop(6);
    return walkXml(bytes, part, error, [&](QXmlStreamReader& reader) {
        if (!isStart(reader, QLatin1String("Relationship")))
            return true;
        const QXmlStreamAttributes a = reader.attributes();
        // External targets are skipped before the id or target is looked at.
        if (a.value(QLatin1String("TargetMode")) == QLatin1String("External"))
            return true;
        const QString id = a.value(QLatin1String("Id")).toString();
        const QString target = resolveTarget(owner, a.value(QLatin1String("Target")).toString());
        // Entries lacking an id or whose target resolves to nothing are dropped without failing
        // the part.
        if (!id.isEmpty() && !target.isEmpty())
            out.append(Relationship{id, a.value(QLatin1String("Type")).toString(), target});
        return true;
    });
}

// A number as a spreadsheet shows it: a whole number as its digits.
QString numberText(const QString& raw)
{
    // Example: "3.0" gives "3", "1e3" gives "1000" and "0.1" stays "0.1"; text that is no number,
    // or an infinite or NaN value, comes back unchanged.
    bool ok = false;
    const double value = raw.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return raw;
    // Whole values below 1e15 in size fit qint64 exactly and print without fraction or exponent;
    // larger ones take the shortest round-trip form, e.g. "1e+20".
    if (std::floor(value) == value && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

} // namespace

// ---- the reader

bool XlsxReader::parseReference(const QString& reference, int& row, int& column)
{
    // Takes one to three capital letters, then one to seven digits and nothing else; e.g. "AB12"
    // gives column 1*26+2 = 28, row 12, while lower case, "$" or row 0 fail.
    int i = 0;
    qint64 c = 0;
    while (i < reference.size() && reference.at(i) >= QLatin1Char('A') && reference.at(i) <= QLatin1Char('Z')) {
        if (i == 3)
            return false;
        c = c * 26 + (reference.at(i).unicode() - 'A' + 1);
        ++i;
    }
    // Three letters reach at most 18278, and kMaxColumn bounds the column further.
    if (i == 0 || c > kMaxColumn)
        return false;
    qint64 r = 0;
    const int digits = i;
    while (i < reference.size() && reference.at(i) >= QLatin1Char('0') && reference.at(i) <= QLatin1Char('9')) {
        if (i - digits == 7)
            return false;
        r = r * 10 + (reference.at(i).unicode() - '0');
        ++i;
    }
    if (i == digits || i != reference.size() || r < 1 || r > kMaxRow)
        return false;
    row = int(r);
    column = int(c);
    return true;
}

bool XlsxReader::load(const QString& filePath)
{
    // Only a plain file is read (a named pipe would hold the reader).
    QFile file;
    QString problem;
    // On failure the previous sheets are dropped and the error names the path and the reason.
    if (!openPlainFile(filePath, file, &problem)) {
        m_sheets.clear();
        m_loaded = false;
        m_error = QStringLiteral("%1 cannot be opened: %2").arg(filePath, problem);
        return false;
    }
    return load(&file);
}

bool XlsxReader::loadBytes(const QByteArray& bytes)
{
    // QBuffer needs a non-const QByteArray; both live only for this call, which suffices because
    // load() reads everything before returning.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return load(&buffer);
}

bool XlsxReader::load(QIODevice* device)
{
    // The device must already be open; a sequential one is refused in openDevice and ends as "not
    // a zip archive".
    if (!device || !device->isOpen()) {
        m_sheets.clear();
        m_loaded = false;
        m_error = QStringLiteral("no open device");
        return false;
    }
    // The package lives only for this call; its zip handle closes when it leaves scope.
    Package package(m_limits);
    if (!package.open(device)) {
        m_sheets.clear();
        m_loaded = false;
        m_error = package.error();
        return false;
    }
    return readWorkbook(package);
}

// The same reading as load(), over parts given by name, matched without case and held to the same
// limits.
bool XlsxReader::loadParts(const QHash<QString, QByteArray>& parts)
{
    PartMap map(parts, m_limits);
    return readWorkbook(map);
}

bool XlsxReader::readWorkbook(XlsxPartSource& package)
{
    m_sheets.clear();
    // State is cleared first, so after any failure there are no sheets, m_loaded is false and
    // m_error holds the reason.
    m_loaded = false;
    m_error.clear();
    auto fail = [this](const QString& why) {
        m_sheets.clear();
        m_error = why;
        return false;
    };
    QString error;
    QByteArray bytes;

    // The workbook part, as the package relationships name it.
    QString workbookPart;
    // The workbook is found through the officeDocument relationship of _rels/.rels; without that
    // part or relationship it is taken to be xl/workbook.xml.
    if (package.has(QStringLiteral("_rels/.rels"))) {
        if (!package.read(QStringLiteral("_rels/.rels"), bytes))
            return fail(package.error());
        Relationships top;
        if (!readRelationships(bytes, QStringLiteral("_rels/.rels"), top, error))
            return fail(error);
        if (const Relationship* document = findKind(top, "officeDocument"))
            workbookPart = document->target;
    }
    if (workbookPart.isEmpty())
        workbookPart = QStringLiteral("xl/workbook.xml");
    if (!package.read(workbookPart, bytes))
        return fail(package.error());

    // The sheets in workbook order: name and relationship id.
    QVector<QPair<QString, QString>> order;
    bool inSheets = false;
    const bool workbookRead = walkXml(bytes, workbookPart, error, [&](QXmlStreamReader& reader) {
        if (isStart(reader, QLatin1String("sheets")))
            inSheets = true;
        else if (isEnd(reader, QLatin1String("sheets")))
            inSheets = false;
        else if (inSheets && isStart(reader, QLatin1String("sheet"))) {
            QString id;
            // The sheet's relationship id is the attribute named id that has a namespace; a plain
            // id without one is not taken.
            for (const QXmlStreamAttribute& a : reader.attributes()) {
                if (a.name() == QLatin1String("id") && !a.namespaceUri().isEmpty())
                    id = a.value().toString();
            }
            // One sheet without a relationship id fails the whole load.
            if (id.isEmpty()) {
                error = QStringLiteral("a sheet of %1 without relationship").arg(workbookPart);
                return false;
            }
            order.append({reader.attributes().value(QLatin1String("name")).toString(), id});
        }
        return true;
    });
    if (!workbookRead)
        return fail(error);

    Relationships links;
    const QString linksPart = relationshipsOf(workbookPart);
    // Missing workbook relationships are allowed, but then each listed sheet fails below with "has
    // no part".
    if (package.has(linksPart)) {
        if (!package.read(linksPart, bytes) || !readRelationships(bytes, linksPart, links, error))
            return fail(error.isEmpty() ? package.error() : error);
    }

    QStringList strings;
    // Shared strings are optional; each <si> adds one entry in document order, so shared index n
    // is the n-th <si>, and an item without text adds "" to keep the indexes aligned.
    if (const Relationship* shared = findKind(links, "sharedStrings")) {
        if (!package.read(shared->target, bytes))
            return fail(package.error());
        StringItem item;
        bool inItem = false;
        const bool stringsRead = walkXml(bytes, shared->target, error, [&](QXmlStreamReader& reader) {
            if (isStart(reader, QLatin1String("si"))) {
                inItem = true;
                // Each item starts empty, so text and phonetic depth never carry over from the
                // previous one.
                item = StringItem();
            } else if (isEnd(reader, QLatin1String("si"))) {
                inItem = false;
                strings << item.text;
            } else if (inItem) {
                item.take(reader);
            }
            return true;
        });
        if (!stringsRead)
            return fail(error);
    }

    QVector<Sheet> sheets;
    // Every listed sheet is kept in workbook order; one whose relationship is not a worksheet
    // keeps its name and gets no cells.
    for (const auto& entry : qAsConst(order)) {
        Sheet sheet;
        sheet.name = entry.first;
        const Relationship* link = findRelationship(links, entry.second);
        if (!link)
            return fail(QStringLiteral("sheet %1 has no part").arg(entry.first.left(40)));
        if (link->type.endsWith(QLatin1String("/worksheet"))) {
            if (!package.read(link->target, bytes))
                return fail(package.error());
            if (!readSheet(bytes, link->target, strings, sheet.cells, error))
                return fail(error);
        }
        sheets << sheet;
    }
    // The sheets are stored only after every one has been read, so a failure never leaves some of
    // them.
    m_sheets = sheets;
    m_loaded = true;
    return true;
}

// Walks <sheetData> keeping the current row and last column, so rows and cells without an r
// attribute follow on; e.g. a <row> without r after row 4 is row 5, and a <c> without r after C1
// is D1.
bool XlsxReader::readSheet(const QByteArray& bytes, const QString& part, const QStringList& strings,
                           QHash<qint64, QString>& cells, QString& error)
{
    bool inData = false;
    int row = 0;
    int column = 0;
    // The cell being read.
    bool inCell = false;
    bool inInline = false;
    int cellRow = 0;
    int cellColumn = 0;
    QString type;
    QString value;
    bool hasValue = false;
    StringItem inlineText;

    return walkXml(bytes, part, error, [&](QXmlStreamReader& reader) {
        if (isStart(reader, QLatin1String("sheetData"))) {
            inData = true;
            return true;
        }
        if (isEnd(reader, QLatin1String("sheetData"))) {
            inData = false;
            return true;
        }
        if (!inData)
            return true;
        if (!inCell && isStart(reader, QLatin1String("row"))) {
            const QStringRef r = reader.attributes().value(QLatin1String("r"));
            bool ok = true;
            // An r that is not a number or lies outside 1..kMaxRow fails the whole part.
            const int number = r.isEmpty() ? row + 1 : r.toInt(&ok);
            if (!ok || number < 1 || number > kMaxRow) {
                error = QStringLiteral("part %1: a row outside the sheet").arg(part);
                return false;
            }
            row = number;
            column = 0;
            return true;
        }
        if (!inCell && isStart(reader, QLatin1String("c"))) {
            const QXmlStreamAttributes a = reader.attributes();
            const QString reference = a.value(QLatin1String("r")).toString();
            if (reference.isEmpty()) {
                // A cell without r before any <row> lands in row 1.
                cellRow = qMax(row, 1);
                cellColumn = column + 1;
            } else if (!parseReference(reference, cellRow, cellColumn)) {
                error = QStringLiteral("part %1: a cell reference %2 outside the sheet").arg(part, reference.left(20));
                return false;
            }
            // Reached only for cells without r, since parseReference already bounds the column;
            // one past the last column fails.
            if (cellColumn > kMaxColumn) {
                error = QStringLiteral("part %1: a cell outside the sheet").arg(part);
                return false;
            }
            column = cellColumn;
            inCell = true;
            inInline = false;
            // The t attribute picks the conversion at the cell's end; it is empty for a plain
            // number.
            type = a.value(QLatin1String("t")).toString();
            value.clear();
            hasValue = false;
            inlineText = StringItem();
            return true;
        }
        if (!inCell)
            return true;
        // A <v> inside an inline string is not the cell's value; elsewhere its whole text is
        // taken.
        if (isStart(reader, QLatin1String("v")) && !inInline) {
            value = reader.readElementText(QXmlStreamReader::SkipChildElements);
            hasValue = true;
        } else if (isStart(reader, QLatin1String("is"))) {
            inInline = true;
            // An inline string counts as a value even when its text is empty.
            hasValue = true;
        } else if (isEnd(reader, QLatin1String("is"))) {
            inInline = false;
        } else if (inInline) {
            inlineText.take(reader);
        } else if (isEnd(reader, QLatin1String("c"))) {
            inCell = false;
            // A cell with neither <v> nor <is> leaves no entry, so hasCell() is false for it,
            // while an empty <v> stores an empty text.
            if (!hasValue)
                return true;
            QString text;
            if (type == QLatin1String("s")) {
                bool ok = false;
                // An index that is not a number or lies outside the shared strings fails the whole
                // part.
                const int index = value.trimmed().toInt(&ok);
                if (!ok || index < 0 || index >= strings.size()) {
                    error = QStringLiteral("part %1: a shared string that does not exist").arg(part);
                    return false;
                }
                text = strings.at(index);
            } else if (type == QLatin1String("inlineStr")) {
                // The inline text is used, falling back to a <v> when it is empty.
                text = inlineText.text.isEmpty() ? value : inlineText.text;
            } else if (type == QLatin1String("b")) {
                const QString v = value.trimmed();
                // "1" and "0" become TRUE and FALSE; any other value is kept as written.
                text = v == QLatin1String("1")   ? QStringLiteral("TRUE")
                       : v == QLatin1String("0") ? QStringLiteral("FALSE")
                                                 : value;
            } else if (type.isEmpty() || type == QLatin1String("n")) {
                text = numberText(value);
            } else {
                text = value; // "str", "e", "d"
            }
            // A later cell at the same row and column replaces the earlier one.
            cells.insert(cellKey(cellRow, cellColumn), text);
        }
        return true;
    });
}

QString XlsxReader::sheetName(int sheet) const
{
    // Every accessor takes 0-based sheet indexes and answers one out of range with an empty value
    // instead of failing.
    return sheet >= 0 && sheet < m_sheets.size() ? m_sheets.at(sheet).name : QString();
}

QStringList XlsxReader::sheetNames() const
{
    QStringList names;
    for (const Sheet& s : m_sheets)
        names << s.name;
    return names;
}

int XlsxReader::cellCount(int sheet) const
{
    return sheet >= 0 && sheet < m_sheets.size() ? m_sheets.at(sheet).cells.size() : 0;
}

bool XlsxReader::hasCell(int sheet, int row, int column) const
{
    // Tells a stored empty text from no cell at all, which text() cannot.
    return sheet >= 0 && sheet < m_sheets.size() && m_sheets.at(sheet).cells.contains(cellKey(row, column));
}

QString XlsxReader::text(int sheet, int row, int column) const
{
    if (sheet < 0 || sheet >= m_sheets.size())
        return QString();
    // A cell not stored reads as an empty string.
    return m_sheets.at(sheet).cells.value(cellKey(row, column));
}
