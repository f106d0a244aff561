/*
 * Turns numbers and value texts into display texts: hexadecimal digits, and value texts whose zero
 * drops its minus sign or whose magnitude gets one.
 */
#include "app/textutil.h"

QString toHexString(int value)
{
    return QString::number(static_cast<quint32>(value), 16).toUpper();
}

namespace {

bool isZeroNumber(const QString& text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok && v == 0.0;
}

} // namespace

QString shownValueText(const QString& text)
{
    if (text.startsWith(QLatin1Char('-')) && isZeroNumber(text))
        return text.mid(1);
    return text;
}

QString negatedValueText(const QString& text)
{
    // A zero goes through shownValueText, so "-0" comes back as "0" and never gains a second sign.
    if (text.isEmpty() || isZeroNumber(text))
        return shownValueText(text);
    return QLatin1Char('-') + text;
}
