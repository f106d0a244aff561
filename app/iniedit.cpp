#include "app/iniedit.h"

#include "app/initext.h"

namespace {

bool isLineBreak(char c)
{
    return c == '\n' || c == '\r';
}

bool isHexDigit(ushort ch)
{
    return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}

// The key as QSettings looks it up: no slash at either end, none doubled.
QString normalized(const QString& key)
{
    return key.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
}

QByteArray hexEscape(ushort ch)
{
    return QByteArrayLiteral("\\x") + QByteArray::number(ch, 16);
}

} // namespace

QByteArray IniEdit::valueText(const QString& value)
{
    // A NUL character can only be kept in the "@String(...)" form; a text
    // that starts with "@" would otherwise read as one of the "@" forms.
    QString text = value;
    if (text.contains(QChar(0)))
        text = QStringLiteral("@String(%1)").arg(value);
    else if (text.startsWith(QLatin1Char('@')))
        text.prepend(QLatin1Char('@'));

    QByteArray out;
    out.reserve(text.size() + 8);
    bool quoted = false;
    // After a numeric escape a hexadecimal digit would extend it: such a
    // digit is written as an escape too.
    bool afterNumber = false;
    for (const QChar c : qAsConst(text)) {
        const ushort ch = c.unicode();
        if (ch == ';' || ch == ',' || ch == '=')
            quoted = true;
        if (afterNumber && isHexDigit(ch)) {
            out += hexEscape(ch);
            continue;
        }
        afterNumber = false;
        switch (ch) {
        case 0:
            out += "\\0";
            afterNumber = true;
            break;
        case '\a':
            out += "\\a";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\v':
            out += "\\v";
            break;
        case '"':
        case '\\':
            out += '\\';
            out += char(ch);
            break;
        default:
            if (ch <= 0x1F || ch >= 0x7F) {
                out += hexEscape(ch);
                afterNumber = true;
            } else {
                out += char(ch);
            }
        }
    }
    if (quoted || out.startsWith(' ') || out.endsWith(' ')) {
        out.prepend('"');
        out.append('"');
    }
    return out;
}

QByteArray IniEdit::keyText(const QString& key)
{
    static const char kHex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(key.size());
    for (const QChar c : key) {
        const ushort ch = c.unicode();
        if (ch == '/') {
            out += '\\';
        } else if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_'
                   || ch == '-' || ch == '.') {
            out += char(ch);
        } else if (ch <= 0xFF) {
            out += '%';
            out += kHex[ch >> 4];
            out += kHex[ch & 0xF];
        } else {
            out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += kHex[(ch >> shift) & 0xF];
        }
    }
    return out;
}

IniEdit::IniEdit(const QByteArray& text)
{
    split(text);
    const int firstBreak = text.indexOf('\n');
    if (firstBreak > 0 && text.at(firstBreak - 1) == '\r')
        m_lineEnd = "\r\n";
}

void IniEdit::split(const QByteArray& text)
{
    m_prefixes = QStringList{QString()};
    const int size = text.size();
    // Bytes before `done` are in pieces; a byte order mark is one of its own.
    const int mark = IniText::textStart(text);
    m_marked = mark > 0;
    int done = mark;
    if (mark > 0)
        m_pieces.push_back({Kind::Other, text.left(mark), {}, {}, {}, 0});
    int pos = done;
    IniText::Line line;
    while (IniText::nextLine(text, pos, line)) {
        const bool header = text.at(line.start) == '[';
        if ((!header && line.equals == -1) || line.start < done)
            continue; // a stray line stays with the text around it
        // The whole physical line (or lines, for a value that goes on): from
        // its indentation to its line break.
        int begin = line.start;
        while (begin > done && !isLineBreak(text.at(begin - 1)))
            --begin;
        const int contentEnd = line.start + line.length;
        int end = contentEnd;
        while (end < size && !isLineBreak(text.at(end)))
            ++end;
        if (end < size)
            end += text.at(end) == '\r' && end + 1 < size && text.at(end + 1) == '\n' ? 2 : 1;
        if (begin > done)
            m_pieces.push_back({Kind::Other, text.mid(done, begin - done), {}, {}, {}, m_prefixes.size() - 1});
        Piece piece;
        piece.bytes = text.mid(begin, end - begin);
        piece.section = m_prefixes.size() - 1;
        if (header) {
            piece.kind = Kind::Header;
            piece.key = IniText::sectionPrefix(text, line);
            piece.section = m_prefixes.size();
            m_prefixes << piece.key;
        } else {
            piece.kind = Kind::Entry;
            // A key right after a byte order mark starts with the mark's
            // bytes (and the blanks after it), as QSettings reads it.
            IniText::Line keyLine = line;
            if (mark > 0 && begin == mark) {
                keyLine.start = 0;
                keyLine.length += line.start;
                piece.afterMark = true;
            }
            piece.key = m_prefixes.at(piece.section) + IniText::lineKey(text, keyLine);
            piece.head = text.mid(begin, IniText::keyEnd(text, line) - begin);
            piece.tail = text.mid(contentEnd, end - contentEnd);
        }
        m_pieces.push_back(piece);
        done = end;
        pos = qMax(pos, end);
    }
    if (done < size)
        m_pieces.push_back({Kind::Other, text.mid(done), {}, {}, {}, m_prefixes.size() - 1});
}

void IniEdit::setValue(const QString& key, int value)
{
    setValue(key, QString::number(value));
}

void IniEdit::setValue(const QString& key, const QString& value)
{
    const QString name = normalized(key);
    if (name.isEmpty())
        return;
    const QByteArray text = valueText(value);
    Piece* first = nullptr;
    for (Piece& piece : m_pieces) {
        if (piece.kind != Kind::Entry || piece.removed || piece.key != name)
            continue;
        if (first)
            piece.removed = true;
        else
            first = &piece;
    }
    if (first)
        first->bytes = first->head + '=' + text + first->tail;
    else
        insertEntry(name, text);
}

// The last part of the section with that prefix that is still there; for
// the top level ("") the keys before any header when they hold some and
// no "[General]" part does. -1 when there is none.
int IniEdit::sectionFor(const QString& prefix) const
{
    int found = -1;
    bool topLevelKeys = false;
    for (const Piece& piece : m_pieces) {
        if (piece.removed)
            continue;
        if (piece.kind == Kind::Header && piece.key == prefix)
            found = piece.section;
        else if (piece.kind == Kind::Entry && piece.section == 0)
            topLevelKeys = true;
    }
    if (found < 0 && prefix.isEmpty() && topLevelKeys)
        found = 0;
    return found;
}

void IniEdit::insertEntry(const QString& key, const QByteArray& value)
{
    const int slash = key.indexOf(QLatin1Char('/'));
    const QString prefix = slash < 0 ? QString() : key.left(slash + 1);
    Piece entry;
    entry.kind = Kind::Entry;
    entry.key = key;
    entry.head = keyText(key.mid(prefix.size()));
    entry.tail = m_lineEnd;
    entry.bytes = entry.head + '=' + value + entry.tail;

    const int section = sectionFor(prefix);
    if (section >= 0) {
        // After the part's last key, or its header when it has none.
        int after = -1;
        for (int i = 0; i < int(m_pieces.size()); ++i) {
            const Piece& piece = m_pieces[size_t(i)];
            if (!piece.removed && piece.section == section && piece.kind != Kind::Other)
                after = i;
        }
        if (after >= 0) {
            // Only the text's last line may still be open.
            if (after == lastLivePiece())
                closeLastLine();
            entry.section = section;
            m_pieces.insert(m_pieces.begin() + after + 1, entry);
            return;
        }
    }

    // A new section at the end, a blank line before it as QSettings writes.
    const QByteArray now = text();
    if (now.size() > IniText::textStart(now)) {
        closeLastLine();
        if (!text().endsWith(m_lineEnd + m_lineEnd))
            m_pieces.push_back({Kind::Other, m_lineEnd, {}, {}, {}, m_prefixes.size() - 1});
    }
    QByteArray name = keyText(prefix.chopped(prefix.isEmpty() ? 0 : 1));
    if (prefix.isEmpty())
        name = "General";
    else if (qstricmp(name.constData(), "general") == 0)
        name = "%General";
    Piece header;
    header.kind = Kind::Header;
    header.key = prefix;
    header.bytes = '[' + name + ']' + m_lineEnd;
    header.section = m_prefixes.size();
    m_prefixes << prefix;
    entry.section = header.section;
    m_pieces.push_back(header);
    m_pieces.push_back(entry);
}

void IniEdit::closeLastLine()
{
    const QByteArray closing = IniText::closing(text(), m_lineEnd);
    const int last = lastLivePiece();
    if (closing.isEmpty() || last < 0)
        return;
    Piece& piece = m_pieces[size_t(last)];
    piece.bytes += closing;
    // A value left open ended with the text; a new value needs no closing.
    piece.tail = closing == m_lineEnd ? piece.tail + closing : m_lineEnd;
}

int IniEdit::lastLivePiece() const
{
    for (int i = int(m_pieces.size()) - 1; i >= 0; --i) {
        if (!m_pieces[size_t(i)].removed && !m_pieces[size_t(i)].bytes.isEmpty())
            return i;
    }
    return -1;
}

void IniEdit::remove(const QString& key)
{
    const QString name = normalized(key);
    if (name.isEmpty())
        return;
    const QString under = name + QLatin1Char('/');
    std::vector<int> before(size_t(m_prefixes.size()), 0);
    std::vector<int> after(size_t(m_prefixes.size()), 0);
    for (Piece& piece : m_pieces) {
        if (piece.kind != Kind::Entry || piece.removed)
            continue;
        ++before[size_t(piece.section)];
        if (piece.key == name || piece.key.startsWith(under))
            piece.removed = true;
        else
            ++after[size_t(piece.section)];
    }
    // A section part this left without keys goes whole; the keys before
    // the first header have no header to go with them.
    for (Piece& piece : m_pieces) {
        const size_t section = size_t(piece.section);
        if (section > 0 && before[section] > 0 && after[section] == 0)
            piece.removed = true;
    }
}

QStringList IniEdit::childGroups() const
{
    return IniText::childGroups(IniText::parse(text()));
}

QByteArray IniEdit::text() const
{
    QByteArray out;
    for (const Piece& piece : m_pieces) {
        if (piece.removed)
            continue;
        // A key line the mark's bytes did not start keeps them apart (the
        // line after it went).
        if (piece.kind == Kind::Entry && !piece.afterMark && out.size() == IniText::textStart(out) && !out.isEmpty())
            out += m_lineEnd;
        out += piece.bytes;
    }
    // A text that started without a byte order mark does not start with
    // one (that of a later line, now first) either.
    if (!m_marked && IniText::textStart(out) > 0)
        out.prepend(m_lineEnd);
    return out;
}
