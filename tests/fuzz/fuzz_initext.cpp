// The INI text parser (defaults, option files, index files) over arbitrary
// bytes: every key's value and the top-level groups.

#include "app/initext.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const IniText::Values values =
        IniText::parse(QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size)));
    qsizetype total = 0;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        total += it.key().size() + it.value().size();
    total += IniText::childGroups(values).size();
    return total < 0 ? 1 : 0;
}
