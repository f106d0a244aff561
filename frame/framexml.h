#pragma once

#include <QByteArray>
#include <QString>

class QDomDocument;

// The frame files (menus, docks) are XML text in UTF-8; a NUL byte ends the
// text. False when the text is not a well-formed XML document.
bool parseFrameXml(const QByteArray& bytes, QDomDocument& document);

// Deciphers a frame file under the program's key and parses it. False when
// the file does not decipher (missing, unreadable, damaged) or is not XML.
bool readEncipheredFrameXml(const QString& path, QDomDocument& document);
