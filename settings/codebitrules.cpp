/*
 * Stateless functions that turn a group's items into register values: set bits are split by
 * visibility, and a write rebuilds the value from the ticks plus the hidden set bits.
 */
#include "settings/codebitrules.h"

using namespace EXmlParser;

namespace CodeBitRules {

bool isShown(const CodeBitInfo& item) { return item.bitStatus == QLatin1String("true"); }

bool isSet(const CodeBitInfo& item) { return item.registerVal.toInt() != 0; }

quint16 bitValue(int position)
{
    // Position 15 gives 32768; 16 or -1 gives 0.
    return position >= 0 && position < kRegisterBits ? static_cast<quint16>(1u << position) : 0;
}

quint16 shownBits(const CodeGroup& group)
{
    quint16 total = 0;
    for (int k = 0; k < group.items.size(); ++k) {
        if (isShown(group.items.at(k)) && isSet(group.items.at(k)))
            total |= bitValue(k);
    }
    return total;
}

quint16 hiddenBits(const CodeGroup& group)
{
    quint16 total = 0;
    for (int k = 0; k < group.items.size(); ++k) {
        if (!isShown(group.items.at(k)) && isSet(group.items.at(k)))
            total |= bitValue(k);
    }
    return total;
}

quint16 writeValue(const CodeGroup& group, const QVector<bool>& ticked)
{
    quint16 total = hiddenBits(group);
    for (int k = 0; k < group.items.size(); ++k) {
        // ticked.value(k) is false past the vector's end; ticks at hidden positions are ignored.
        if (isShown(group.items.at(k)) && ticked.value(k))
            total |= bitValue(k);
    }
    return total;
}

} // namespace CodeBitRules
