// The INI text parser (defaults, option files, index files) over arbitrary
// bytes: every key's value and the top-level groups; and changes of such a
// text, which must read back as made: a key set has its value, a group
// removed has no key left, every other key keeps its value.

#include "app/iniedit.h"
#include "app/initext.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const IniText::Values values = IniText::parse(text);
    qsizetype total = 0;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        total += it.key().size() + it.value().size();
    const QStringList groups = IniText::childGroups(values);
    total += groups.size();

    // A group of the text goes; a key of the text (or a new one) is set.
    IniEdit edit(text);
    const QString removed = groups.isEmpty() || groups.first().isEmpty() ? QStringLiteral("Gone") : groups.first();
    edit.remove(removed);
    // Keys that cannot be asked for (empty, slashes at an end or doubled)
    // stand for another key when set: the key set is a plain one.
    auto plain = [](const QString& k) {
        return !k.isEmpty() && !k.startsWith(QLatin1Char('/')) && !k.endsWith(QLatin1Char('/'))
            && !k.contains(QLatin1String("//"));
    };
    QString key = QStringLiteral("Fuzz/key");
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (plain(it.key()) && it.key() != removed && !it.key().startsWith(removed + QLatin1Char('/')))
            key = it.key();
    }
    const QString value = QString::fromLatin1(text.left(8)) + QStringLiteral(" 中 ,;\"");
    edit.setValue(key, value);
    const IniText::Values changed = IniText::parse(edit.text());
    if (changed.value(key) != value)
        std::abort();
    for (auto it = changed.cbegin(); it != changed.cend(); ++it) {
        if (it.key() != key && it.key().startsWith(removed + QLatin1Char('/')))
            std::abort();
    }
    // Every other key keeps its value.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (it.key() != key && it.key() != removed && !it.key().startsWith(removed + QLatin1Char('/'))
            && changed.value(it.key(), QStringLiteral("\x01gone")) != it.value())
            std::abort();
    }
    return total < 0 ? 1 : 0;
}
