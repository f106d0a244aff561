/*
 * Turns an enciphered description file into a parsed DOM document in two steps: deciphering under
 * the program's key, then parsing the bytes as UTF-8. Each step reports its trouble as a reason
 * text that is empty on success. The public readers chain both steps at once or split them across
 * two calls, and every failure ends in one warning line built from the path and the reason.
 */
#include "model/descriptionxml.h"

#include "model/aesalgorithm.h"

#include <QDebug>
#include <QDomDocument>
#include <QObject>

QStringList listAttribute(const QDomElement& element, const QString& name)
{
    return element.attribute(name).split(QLatin1Char(','), Qt::KeepEmptyParts);
}

int intAttribute(const QDomElement& element, const QString& name)
{
    bool ok = false;
    // A text such as "12abc" or a number past the 32-bit range fails here, and ok then turns the
    // result into 0, the same as a written "0".
    const int value = element.attribute(name).toInt(&ok, 10);
    return ok ? value : 0;
}

namespace {

void logUnreadable(const QString& path, QString problem)
{
    // A reason that already starts with the marker loses it, so the finished line carries the
    // marker once: "--->x" becomes "x" behind the path part.
    if (problem.startsWith(QLatin1String("--->")))
        problem.remove(0, 4);
    qWarning().noquote() << QStringLiteral("--->%1: %2").arg(QObject::tr("打开%1路径失败").arg(path), problem);
}

// Why the file's deciphered text cannot be had, or an empty text.
QString decipherProblem(const QString& path, QByteArray& plain)
{
    QString problem;
    plain = AesAlgorithm::Decrypt(path, AesAlgorithm::programKey(), &problem);
    // A decipher that succeeds but yields no bytes counts as a failure, so no caller ever parses
    // an empty file.
    if (problem.isEmpty() && plain.isEmpty())
        problem = QStringLiteral("no content");
    // Any failure clears the bytes, so the caller never goes on with a partial result.
    if (!problem.isEmpty())
        plain.clear();
    return problem;
}

// Why the text is no XML document, or an empty text.
QString parseProblem(const QByteArray& plain, QDomDocument& document)
{
    QString error;
    int line = 0;
    int column = 0;
    if (document.setContent(QString::fromUtf8(plain), false, &error, &line, &column))
        return {};
    return QStringLiteral("not XML: %1 (line %2, column %3)").arg(error).arg(line).arg(column);
}

} // namespace

bool readDescriptionDocument(const QString& path, QDomDocument& document)
{
    // Reset before anything else, so the caller's document never keeps a tree from an earlier
    // read.
    document = QDomDocument();
    QByteArray plain;
    QString problem = decipherProblem(path, plain);
    if (problem.isEmpty())
        problem = parseProblem(plain, document);
    if (problem.isEmpty())
        return true;
    document = QDomDocument();
    logUnreadable(path, problem);
    return false;
}

bool decipherDescriptionFile(const QString& path, QByteArray& plain)
{
    const QString problem = decipherProblem(path, plain);
    if (problem.isEmpty())
        return true;
    logUnreadable(path, problem);
    return false;
}

bool parseDescriptionText(const QString& path, const QByteArray& plain, QDomDocument& document)
{
    document = QDomDocument();
    QString problem = plain.isEmpty() ? QStringLiteral("no content") : parseProblem(plain, document);
    if (problem.isEmpty())
        return true;
    document = QDomDocument();
    logUnreadable(path, problem);
    return false;
}
