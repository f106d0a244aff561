#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// The values of an INI text as QSettings (IniFormat) reads them from a
// file, parsed from bytes in memory: the program's INI files are read only
// when they are plain files and then parsed here, so nothing of them goes
// through a file of QSettings' choosing.
//
// The form is the one QSettings writes and reads back on this system:
// "[Section]" lines ("[General]" in any case is the top level), "key=value"
// lines, ";" comments, keys with "\" for "/" and "%XX"/"%UXXXX" escapes,
// values with C escapes ("\n", "\x41", "\101"), double quotes that keep
// spaces and commas, a backslash at a line's end that joins the next line,
// and the "@ByteArray(..)", "@String(..)", "@Variant(..)", "@DateTime(..)"
// and "@@" forms. Bytes outside escapes are Latin-1, or UTF-8 in values
// when the text starts with a UTF-8 byte order mark, as QSettings takes
// them. Keys are case-sensitive; of keys that repeat, the last wins, a
// section's keys after those of the top level and of sections whose names
// sort before it.
//
// Each value is what QSettings' value(key).toString() gives: a value with
// an unquoted comma is a list and gives no text, nor does a rectangle,
// size or point form, nor a key that cannot be asked for (empty, or with
// a slash at an end or doubled, as "[a/]" makes). Any input is accepted;
// what is not of the form is skipped as QSettings skips it.
namespace IniText {

using Values = QMap<QString, QString>;

Values parse(const QByteArray& text);

// The logical lines of a text as QSettings reads them, for a writer that
// changes some lines and keeps the others byte for byte.
struct Line {
    // Its first byte: blanks, line breaks and ";" comment lines before it
    // are skipped. It ends at a line break outside quotes (a backslash
    // joins the next line) or at a ";" outside quotes.
    int start = 0;
    int length = 0;
    // The first "=" outside quotes; -1 when there is none (a "[Section]"
    // line when it starts with "[", otherwise a line that is skipped).
    int equals = -1;
};
// Where the lines start: after a UTF-8 byte order mark, or at 0.
int textStart(const QByteArray& text);
// The line at or after `pos`, which then points past it. False at the end.
bool nextLine(const QByteArray& text, int& pos, Line& line);
// What ends the text's last line so that a text put after it starts a line
// of its own: nothing when it ends with a line break that ends a line;
// otherwise `lineBreak`, after a closing quote when the text ends within
// quotes, and after one more when it ends right after a backslash.
QByteArray closing(const QByteArray& text, const QByteArray& lineBreak);
// The key prefix a "[Section]" line opens: "" for the top level
// ("[General]"), "Name/" otherwise.
QString sectionPrefix(const QByteArray& text, const Line& line);
// Where the key of a "key=value" line ends: at its "=", blanks before it
// left out.
int keyEnd(const QByteArray& text, const Line& line);
// The key of a "key=value" line, within its section.
QString lineKey(const QByteArray& text, const Line& line);

// The top-level groups of the keys, sorted, as QSettings::childGroups()
// names them.
QStringList childGroups(const Values& values);

} // namespace IniText
