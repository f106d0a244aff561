#pragma once

#include "model/descriptionrecords.h"

#include <QVector>

// The register values behind a code-bit group: the items of a group are the
// bits of one 16-bit register, the item at position k (hidden items
// counted) standing for bit k. An item is shown when its bitStatus is
// exactly "true"; it is set when its registerVal reads as a non-zero
// decimal number (a text that is no number reads as 0). Positions from 16
// on have no bit and never count.
namespace CodeBitRules {

constexpr int kRegisterBits = 16;

bool isShown(const EXmlParser::CodeBitInfo& item);
bool isSet(const EXmlParser::CodeBitInfo& item);
// 2^k for k = 0..15, else 0.
quint16 bitValue(int position);

// The bits of the shown items that are set: the value the grid shows.
quint16 shownBits(const EXmlParser::CodeGroup& group);
// The bits of the hidden items that are set: kept by every write.
quint16 hiddenBits(const EXmlParser::CodeGroup& group);
// The register value to write when the shown items are ticked as
// `ticked` says (indexed by position; a missing entry is unticked): the
// ticked shown bits with the kept hidden bits. Bits beyond the group's
// items are 0.
quint16 writeValue(const EXmlParser::CodeGroup& group, const QVector<bool>& ticked);

} // namespace CodeBitRules
