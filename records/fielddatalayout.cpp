/*
 * Holds the model list, the per-model tail length and the naming rules of field-data workbooks.
 * workbookSheetNames runs each wanted name through cleanSheetName, then falls back to the source
 * text and then to "SheetN". It uses taken to add a numbered suffix until the name is unique.
 */
#include "records/fielddatalayout.h"

#include "model/modelnames.h"

#include <QDir>
#include <QVector>

namespace FieldDataLayout {

using namespace ModelNames;

namespace {

// The most characters a sheet name may have.
constexpr int kSheetNameMax = 31;

// At most `limit` characters (code points, as the workbook counts them).
QString leftCharacters(const QString& text, int limit)
{
    // Counting code points rather than UTF-16 units keeps a surrogate pair whole when the text is
    // cut.
    const QVector<uint> codes = text.toUcs4();
    if (codes.size() <= limit)
        return text;
    return QString::fromUcs4(codes.constData(), limit);
}

QString cleanSheetName(QString name)
{
    for (QChar& c : name) {
        if (QStringLiteral("[]:*?/\\").contains(c))
            c = QLatin1Char('_');
    }
    // Apostrophes are stripped after the cut, so a name can end up shorter than 31 characters.
    name = leftCharacters(name, kSheetNameMax);
    while (name.startsWith(QLatin1Char('\'')))
        name.remove(0, 1);
    while (name.endsWith(QLatin1Char('\'')))
        name.chop(1);
    return name;
}

bool taken(const QStringList& names, const QString& name)
{
    for (const QString& n : names) {
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

QStringList fieldDataModels()
{
    return {kZnd, kKvc11, kKv11Small, kZnxZex, kKvx, kKv11Big, kKvx31, kKv31, kZnd31, kKv33, kZn, kKvd, kKpd};
}

bool isFieldDataModel(const QString& model)
{
    return fieldDataModels().contains(model);
}

int tailRows(const QString& model)
{
    if (model == kZnd)
        return 41;
    if (model == kKvd || model == kKpd)
        return 50;
    return 30;
}

QStringList sheetSourceTexts()
{
    return {QString::fromUtf8("遥测量"), QString::fromUtf8("遥信量"), QString::fromUtf8("设置寄存器")};
}

QStringList workbookSheetNames(const QStringList& wanted, const QStringList& sources)
{
    QStringList names;
    for (int i = 0; i < wanted.size(); ++i) {
        QString name = cleanSheetName(wanted.at(i));
        if (name.isEmpty())
            name = cleanSheetName(sources.value(i));
        if (name.isEmpty())
            name = QStringLiteral("Sheet%1").arg(i + 1);
        const QString base = name;
        // The base is cut so that base plus tail still fits in 31. A taken 31-character name
        // becomes its first 27 characters plus " (2)", and n grows until no earlier name matches,
        // letter case aside.
        for (int n = 2; taken(names, name); ++n) {
            const QString tail = QStringLiteral(" (%1)").arg(n);
            name = leftCharacters(base, kSheetNameMax - tail.size()) + tail;
        }
        names << name;
    }
    return names;
}

QString workbookFilePath(const QString& folder, const QDateTime& when)
{
    return QDir(folder).filePath(QStringLiteral("UPSFieldData") + when.toString(QStringLiteral(" yyyy-MM-dd hh-mm-ss")) +
                                 QStringLiteral(".xlsx"));
}

} // namespace FieldDataLayout
