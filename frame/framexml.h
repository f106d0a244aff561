#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class QDomDocument;
class QDomElement;

// The frame files (menus, docks) are XML text in UTF-8; a NUL byte ends the
// text. False when the text is not a well-formed XML document.
bool parseFrameXml(const QByteArray& bytes, QDomDocument& document);

// A flag attribute of a frame file: set when its text reads as a non-zero
// decimal integer; "0", empty, missing or not a number leave it unset.
bool frameFlag(const QDomElement& element, const QString& attribute);

// A file the main window's frame could not use, and why.
struct UnusableFile {
    enum Fault {
        Missing,
        Unreadable, // `problem` says why (app/fileversion.h)
        NoKey,      // the defaults file gives no usable cipher key
        NoEdition,  // the edition file names no edition, so no menu file
        Damaged,    // it does not decipher, or is no XML document
    };
    QString path;
    Fault fault = Missing;
    QString problem; // as the log words it
    // Unreadable: the system's error number when the system refused to
    // open it (access denied, ...), 0 otherwise.
    int systemError = 0;
};

// Deciphers a frame file under the program's key and parses it. False when
// the file is missing, no plain file that can be read (app/fileversion.h),
// does not decipher or is not XML; `unusable`, when given, names the file
// to blame: the defaults file when it gives no usable key (every frame file
// is enciphered under it), the frame file otherwise.
bool readEncipheredFrameXml(const QString& path, QDomDocument& document, UnusableFile* unusable = nullptr);

// The edition file ("connProtocol.ini"), to blame when there is no menu
// file to read: missing, unusable, or naming no edition.
UnusableFile unusableEditionFile();

// The box that names the files the main window could not use, each with
// why, in the user's language; empty when there are none.
QString unusableFilesText(const QList<UnusableFile>& files);
