#pragma once

#include <QString>

// Upper-case hexadecimal digits of a non-negative value, no prefix, no
// leading zeros (0 gives "0", 255 gives "FF"). A negative value is shown
// as its two's-complement 32-bit pattern.
QString toHexString(int value);

// A value text as shown: a number that is zero loses its minus sign
// ("-0.0" shows as "0.0", "-0" as "0"); any other text is unchanged.
QString shownValueText(const QString& text);

// The text of a quantity whose magnitude a device sends, shown negative:
// "-" before the text, except before an empty text or a zero value, which
// show without a sign.
QString negatedValueText(const QString& text);
