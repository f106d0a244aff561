#pragma once

#include <QString>

// Upper-case hexadecimal digits of a non-negative value, no prefix, no
// leading zeros (0 gives "0", 255 gives "FF"). A negative value is shown
// as its two's-complement 32-bit pattern.
QString toHexString(int value);
