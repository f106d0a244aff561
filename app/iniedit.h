#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// Changes of an INI text (the bytes of an option file) that keep the rest
// of it as it was: the lines of keys not changed, note lines ("#", ";"),
// stray lines, blank lines, a UTF-8 byte order mark and the line breaks.
// A file a user edited by hand so takes every change and keeps what he
// wrote; QSettings (IniFormat) and app/initext.h read each value of the
// result as it was set and every other value as before.
//
// setValue writes a key where the text holds it (at its first place; its
// other places go), else after the last key of the last part of its
// section ("[Group]" for "Group/key", "[General]" for a top-level key),
// else in a new section at the end. Texts and numbers are written in the
// form QSettings writes them. remove drops a key and every key under it;
// a section part left without keys by it goes whole, its header and note
// lines too. Any bytes are accepted as text; keys are taken as QSettings
// takes them (slashes at the ends or doubled do not count), an empty key
// changes nothing.
class IniEdit
{
public:
    explicit IniEdit(const QByteArray& text);

    void setValue(const QString& key, const QString& value);
    void setValue(const QString& key, int value);
    void remove(const QString& key);

    // The top-level groups of the text as it stands, as
    // QSettings::childGroups() names them.
    QStringList childGroups() const;
    QByteArray text() const;

    // A value and a key as QSettings writes them in a file.
    static QByteArray valueText(const QString& value);
    static QByteArray keyText(const QString& key);

private:
    enum class Kind { Other, Header, Entry };
    struct Piece {
        Kind kind = Kind::Other;
        QByteArray bytes;
        // An entry's whole key, a header's key prefix ("Name/").
        QString key;
        // An entry's bytes before its value (the line's indentation and
        // the key as written) and after it (a note, the line break).
        QByteArray head;
        QByteArray tail;
        // The section part: 0 for the keys before the first header.
        int section = 0;
        // An entry right after a byte order mark, whose key starts with the
        // mark's bytes.
        bool afterMark = false;
        bool removed = false;
    };

    void split(const QByteArray& text);
    int sectionFor(const QString& prefix) const;
    void insertEntry(const QString& key, const QByteArray& value);
    // Ends the text's last line (app/initext.h: closing) before something
    // is put after it.
    void closeLastLine();
    int lastLivePiece() const;

    std::vector<Piece> m_pieces;
    // The key prefix of each section part.
    QStringList m_prefixes;
    QByteArray m_lineEnd = "\n";
    // The text started with a byte order mark.
    bool m_marked = false;
};
