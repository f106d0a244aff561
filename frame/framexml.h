#pragma once

#include <QByteArray>
#include <QString>

class QDomDocument;
class QDomElement;

// The frame files (menus, docks) are XML text in UTF-8; a NUL byte ends the
// text. False when the text is not a well-formed XML document.
bool parseFrameXml(const QByteArray& bytes, QDomDocument& document);

// A flag attribute of a frame file: set when its text reads as a non-zero
// decimal integer; "0", empty, missing or not a number leave it unset.
bool frameFlag(const QDomElement& element, const QString& attribute);

// Deciphers a frame file under the program's key and parses it. False when
// the file does not decipher (missing, unreadable, damaged) or is not XML.
bool readEncipheredFrameXml(const QString& path, QDomDocument& document);
