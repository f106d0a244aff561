#include "app/initext.h"

#include <QTextCodec>

#include <algorithm>
#include <cstring>

namespace {

enum Trait { Space = 1, Special = 2 };

int traitsOf(char c)
{
    switch (c) {
    case '\t':
    case ' ':
        return Space;
    case '\n':
    case '\r':
        return Space | Special;
    case '"':
    case ';':
    case '=':
    case '\\':
        return Special;
    default:
        return 0;
    }
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// How a line read by readLine ended.
struct LineEnd {
    // No line break or ';' ended it: the text did.
    bool atTextEnd = false;
    // The text ended within quotes, or right after a backslash.
    bool inQuotes = false;
    bool inEscape = false;
};

// The next logical line from `pos`: [start, start + length), with the
// first '=' outside quotes at `equals` (-1 when none). A line goes on past
// a line break inside quotes or after a backslash; a ';' outside quotes
// ends it, and a line that starts with ';' is skipped. False at the end.
bool readLine(const QByteArray& data, int& pos, int& start, int& length, int& equals, LineEnd* end = nullptr)
{
    const int size = data.size();
    bool inQuotes = false;
    equals = -1;
    if (end)
        *end = LineEnd();
    start = pos;
    while (start < size && (traitsOf(data.at(start)) & Space))
        ++start;
    int i = start;
    bool ended = false;
    while (i < size && !ended) {
        const char ch = data.at(i++);
        if (!(traitsOf(ch) & Special))
            continue;
        if (ch == '=') {
            if (!inQuotes && equals == -1)
                equals = i - 1;
        } else if (ch == '\n' || ch == '\r') {
            if (i == start + 1) {
                ++start;
            } else if (!inQuotes) {
                --i;
                ended = true;
            }
        } else if (ch == '\\') {
            if (end)
                end->inEscape = i == size;
            if (i < size) {
                const char escaped = data.at(i++);
                // "\n", "\r", "\r\n" and "\n\r" all end a line.
                if (i < size) {
                    const char next = data.at(i);
                    if ((escaped == '\n' && next == '\r') || (escaped == '\r' && next == '\n'))
                        ++i;
                }
            }
        } else if (ch == '"') {
            inQuotes = !inQuotes;
        } else if (i == start + 1) { // ';' starting the line: a comment
            while (i < size && data.at(i) != '\n' && data.at(i) != '\r')
                ++i;
            while (i < size && (traitsOf(data.at(i)) & Space))
                ++i;
            start = i;
        } else if (!inQuotes) {
            --i;
            ended = true;
        }
    }
    pos = i;
    length = i - start;
    if (end) {
        end->atTextEnd = !ended;
        end->inQuotes = inQuotes;
    }
    return length > 0;
}

// Appends the key text of bytes [from, to) to `result`: "\" is "/", "%XX"
// and "%UXXXX" are characters by their hexadecimal code, every other byte
// is a Latin-1 character.
void appendKey(const QByteArray& key, int from, int to, QString& result)
{
    int i = from;
    while (i < to) {
        const char ch = key.at(i);
        if (ch == '\\') {
            result += QLatin1Char('/');
            ++i;
            continue;
        }
        if (ch != '%' || i == to - 1) {
            result += QLatin1Char(ch);
            ++i;
            continue;
        }
        int digits = 2;
        int first = i + 1;
        if (key.at(i + 1) == 'U') {
            ++first;
            digits = 4;
        }
        bool ok = false;
        const int code = first + digits > to ? 0 : key.mid(first, digits).toInt(&ok, 16);
        if (!ok) {
            result += QLatin1Char('%');
            ++i;
            continue;
        }
        result += QChar(ushort(code));
        i = first + digits;
    }
}

void chopTrailingBlanks(QString& text, int limit)
{
    int n = text.size() - 1;
    while (n >= limit && (text.at(n) == QLatin1Char(' ') || text.at(n) == QLatin1Char('\t')))
        text.truncate(n--);
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

const char kEscapes[][2] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'},  {'r', '\r'}, {'t', '\t'},
                            {'v', '\v'}, {'"', '"'},  {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};

// The value text of bytes [from, to): escapes resolved, quotes removed,
// blanks around unquoted parts dropped. True when an unquoted comma made
// it a list (its items in `list`); otherwise the text is in `text`.
class ValueReader
{
public:
    ValueReader(const QByteArray& bytes, int from, int to, const QTextCodec* codec)
        : m_bytes(bytes), m_i(from), m_to(to), m_codec(codec)
    {
    }

    bool read(QString& text, QStringList& list)
    {
        skipBlanks();
        int chopLimit = m_text.size();
        bool chopAtEnd = true;
        while (m_i < m_to && chopAtEnd) {
            const char ch = m_bytes.at(m_i);
            if (ch == '\\') {
                chopAtEnd = escape();
                chopLimit = m_text.size();
            } else if (ch == '"') {
                ++m_i;
                m_quoted = true;
                m_inQuotes = !m_inQuotes;
                if (!m_inQuotes) {
                    skipBlanks();
                    chopLimit = m_text.size();
                }
            } else if (ch == ',' && !m_inQuotes) {
                if (!m_quoted)
                    chopTrailingBlanks(m_text, chopLimit);
                m_isList = true;
                m_list.append(m_text);
                m_text.clear();
                m_quoted = false;
                ++m_i;
                skipBlanks();
                chopLimit = 0;
            } else {
                plainRun();
            }
        }
        if (chopAtEnd && !m_quoted)
            chopTrailingBlanks(m_text, chopLimit);
        if (m_isList)
            m_list.append(m_text);
        text = m_text;
        list = m_list;
        return m_isList;
    }

private:
    void skipBlanks()
    {
        while (m_i < m_to && isBlank(m_bytes.at(m_i)))
            ++m_i;
    }

    // Bytes up to the next backslash, quote or comma, as characters.
    void plainRun()
    {
        int j = m_i + 1;
        while (j < m_to && m_bytes.at(j) != '\\' && m_bytes.at(j) != '"' && m_bytes.at(j) != ',')
            ++j;
        if (m_codec)
            m_text += m_codec->toUnicode(m_bytes.constData() + m_i, j - m_i);
        else
            m_text += QString::fromLatin1(m_bytes.constData() + m_i, j - m_i);
        m_i = j;
    }

    // The escape at the backslash. False when the text ends within it
    // (what was read stays unchopped then).
    bool escape()
    {
        ++m_i;
        if (m_i >= m_to)
            return false;
        const char ch = m_bytes.at(m_i++);
        for (const auto& code : kEscapes) {
            if (ch == code[0]) {
                m_text += QLatin1Char(code[1]);
                return true;
            }
        }
        if (ch == 'x') {
            if (m_i >= m_to)
                return false;
            if (hexDigit(m_bytes.at(m_i)) >= 0)
                return number(0, 4);
        } else if (ch >= '0' && ch <= '7') {
            return number(unsigned(ch - '0'), 3);
        } else if ((ch == '\n' || ch == '\r') && m_i < m_to) {
            // A line joined to the next: "\r\n" and "\n\r" count as one break.
            const char next = m_bytes.at(m_i);
            if ((next == '\n' || next == '\r') && next != ch)
                ++m_i;
        }
        // Any other escaped character is dropped.
        return true;
    }

    // A character by its code: hexadecimal (4 bits a digit) or octal (3),
    // as many digits as follow; the low 16 bits count.
    bool number(unsigned value, int bits)
    {
        while (m_i < m_to) {
            const int digit = bits == 4 ? hexDigit(m_bytes.at(m_i)) : m_bytes.at(m_i) - '0';
            if (digit < 0 || digit >= (1 << bits))
                break;
            value = (value << bits) + unsigned(digit);
            ++m_i;
        }
        m_text += QChar(ushort(value));
        return m_i < m_to;
    }

    const QByteArray& m_bytes;
    int m_i;
    const int m_to;
    const QTextCodec* m_codec;
    QString m_text;
    QStringList m_list;
    bool m_isList = false;
    bool m_inQuotes = false;
    bool m_quoted = false;
};

// How many arguments "@Kind(a b ...)" holds, counted as QSettings counts them.
int argumentCount(const QString& s, int open)
{
    int count = 0;
    for (int i = open + 1; i < s.size(); ++i) {
        if (s.at(i) == QLatin1Char(')') || s.at(i) == QLatin1Char(' '))
            ++count;
    }
    return count;
}

// The text of one value: the "@" forms resolved.
QString valueText(const QString& s)
{
    if (!s.startsWith(QLatin1Char('@')))
        return s;
    if (s.endsWith(QLatin1Char(')'))) {
        if (s.startsWith(QLatin1String("@ByteArray("))) {
            // Bytes as UTF-8 text, up to a NUL byte.
            const QByteArray bytes = s.midRef(11, s.size() - 12).toLatin1();
            return QString::fromUtf8(bytes.constData());
        }
        if (s.startsWith(QLatin1String("@String(")))
            return s.mid(8, s.size() - 9);
        // Binary data of Qt's types: no text is taken from them.
        if (s.startsWith(QLatin1String("@Variant(")) || s.startsWith(QLatin1String("@DateTime(")))
            return QString();
        // Geometry gives no text; with a wrong count it is plain text.
        if ((s.startsWith(QLatin1String("@Rect(")) && argumentCount(s, 5) == 4)
            || (s.startsWith(QLatin1String("@Size(")) && argumentCount(s, 5) == 2)
            || (s.startsWith(QLatin1String("@Point(")) && argumentCount(s, 6) == 2)
            || s == QLatin1String("@Invalid()"))
            return QString();
    }
    if (s.startsWith(QLatin1String("@@")))
        return s.mid(1);
    return s;
}

// A key that can be asked for: QSettings looks a key up without slashes
// at its ends or doubled, so a key read with them (an empty key, a section
// "[a/]") is listed but gives no value.
bool isPlainKey(const QString& key)
{
    return !key.isEmpty() && !key.startsWith(QLatin1Char('/')) && !key.endsWith(QLatin1Char('/'))
        && !key.contains(QLatin1String("//"));
}

void parseSection(const QString& prefix, const QByteArray& text, const QTextCodec* codec, IniText::Values& values)
{
    int pos = 0;
    IniText::Line line;
    while (IniText::nextLine(text, pos, line)) {
        if (line.equals == -1)
            continue;
        const QString key = prefix + IniText::lineKey(text, line);
        QString value;
        QStringList list;
        const bool isList = ValueReader(text, line.equals + 1, line.start + line.length, codec).read(value, list);
        values.insert(key, isList || !isPlainKey(key) ? QString() : valueText(value));
    }
}

} // namespace

namespace IniText {

int textStart(const QByteArray& text)
{
    return text.startsWith("\xEF\xBB\xBF") ? 3 : 0;
}

bool nextLine(const QByteArray& text, int& pos, Line& line)
{
    return readLine(text, pos, line.start, line.length, line.equals);
}

QByteArray closing(const QByteArray& text, const QByteArray& lineBreak)
{
    int pos = textStart(text);
    Line line;
    LineEnd end;
    LineEnd last;
    while (readLine(text, pos, line.start, line.length, line.equals, &end))
        last = end;
    if (last.atTextEnd) {
        QByteArray bytes;
        if (last.inEscape)
            bytes += lineBreak;
        if (last.inQuotes)
            bytes += '"';
        return bytes + lineBreak;
    }
    if (text.size() <= textStart(text) || text.endsWith('\n') || text.endsWith('\r'))
        return {};
    return lineBreak;
}

QString sectionPrefix(const QByteArray& text, const Line& line)
{
    // The name ends at the first ']' of the line, or with the line.
    const char* begin = text.constData() + line.start;
    const auto* close = static_cast<const char*>(std::memchr(begin, ']', size_t(line.length)));
    QByteArray name = text.mid(line.start + 1, close ? int(close - begin) - 1 : line.length - 1);
    name = name.trimmed();
    QString prefix;
    if (qstricmp(name.constData(), "general") != 0) {
        if (qstricmp(name.constData(), "%general") == 0)
            prefix = QLatin1String(name.constData() + 1);
        else
            appendKey(name, 0, name.size(), prefix);
        prefix += QLatin1Char('/');
    }
    return prefix;
}

int keyEnd(const QByteArray& text, const Line& line)
{
    int end = line.equals;
    while (end > line.start && isBlank(text.at(end - 1)))
        --end;
    return end;
}

QString lineKey(const QByteArray& text, const Line& line)
{
    QString key;
    appendKey(text, line.start, keyEnd(text, line), key);
    return key;
}

Values parse(const QByteArray& data)
{
    // A UTF-8 byte order mark makes the values UTF-8. Its bytes stay part
    // of the top-level text, as QSettings keeps them.
    int pos = textStart(data);
    const QTextCodec* codec = pos > 0 ? QTextCodec::codecForName("UTF-8") : nullptr;

    // Each section's lines (all of its parts when it comes more than once),
    // by its key prefix: "" for the top level, "Name/" otherwise.
    QMap<QString, QByteArray> sections;
    QString current;
    int currentStart = 0;
    auto closeSection = [&](int end) {
        QByteArray& text = sections[current];
        if (!text.isEmpty())
            text.append('\n');
        text += data.mid(currentStart, end - currentStart);
    };
    Line line;
    while (nextLine(data, pos, line)) {
        if (data.at(line.start) != '[')
            continue;
        closeSection(line.start);
        current = sectionPrefix(data, line);
        currentStart = pos;
    }
    closeSection(data.size());

    Values values;
    for (auto it = sections.cbegin(); it != sections.cend(); ++it)
        parseSection(it.key(), it.value(), codec, values);
    return values;
}

QStringList childGroups(const Values& values)
{
    QStringList groups;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const int slash = it.key().indexOf(QLatin1Char('/'));
        if (slash >= 0)
            groups.append(it.key().left(slash));
    }
    std::sort(groups.begin(), groups.end());
    groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
    return groups;
}

} // namespace IniText
