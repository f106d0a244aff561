#pragma once

#include <tuple>

// Equality of the plain records: each record lists its fields once in a
// tie() member, in declaration order, and compares through it.
#define EXML_RECORD_EQUALITY(Type)                                                                                    \
    bool operator==(const Type& other) const { return tie() == other.tie(); }                                         \
    bool operator!=(const Type& other) const { return !(*this == other); }
