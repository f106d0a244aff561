#pragma once

// Reading helpers shared by the description readers and the record
// documents, and the common read step of an enciphered description file.
//
// The readers look at the children of the document element only: element
// names are compared exactly (letter case included), comments and text are
// skipped, and a missing attribute reads as the empty text.

#include <QDomElement>
#include <QDomNode>
#include <QString>
#include <QStringList>

class QDomDocument;

// Calls visit(element) for every child element of `parent`, in document order.
template <typename Visit>
void forEachChildElement(const QDomNode& parent, Visit visit)
{
    for (QDomNode node = parent.firstChild(); !node.isNull(); node = node.nextSibling()) {
        if (node.isElement())
            visit(node.toElement());
    }
}

// The same for the child elements named `tag` only.
template <typename Visit>
void forEachChildElement(const QDomNode& parent, const QString& tag, Visit visit)
{
    forEachChildElement(parent, [&tag, &visit](const QDomElement& element) {
        if (element.tagName() == tag)
            visit(element);
    });
}

// A comma-separated list attribute, split at every "," with empty parts
// kept: "a,,b" gives three entries, a missing or empty attribute one empty entry.
QStringList listAttribute(const QDomElement& element, const QString& name);

// A decimal integer attribute; 0 when it is missing or no base-10 integer
// within the range of a signed 32-bit integer.
int intAttribute(const QDomElement& element, const QString& name);

// Deciphers the description file at `path` under the program's key, takes
// the result as UTF-8 text and parses it (no namespace processing). False,
// with exactly one log line "--->打开<path>路径失败: <reason>", when the file
// does not open, does not decipher (damaged, wrong key), is empty or is no
// well-formed XML; `document` is then empty, so its document element is null.
bool readDescriptionDocument(const QString& path, QDomDocument& document);

// The two halves of readDescriptionDocument, for a file deciphered now and
// read later: the deciphered text (false, with the log line, when the file
// does not open, does not decipher or is empty), and its parsing (false,
// with the log line naming `path`, when it is no well-formed XML).
bool decipherDescriptionFile(const QString& path, QByteArray& plain);
bool parseDescriptionText(const QString& path, const QByteArray& plain, QDomDocument& document);
