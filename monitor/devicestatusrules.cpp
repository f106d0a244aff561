/*
 * Pure helpers for the status page that hold no state and take only plain values, so the widget's
 * table code can rely on them.
 */
#include "monitor/devicestatusrules.h"

namespace DeviceStatusRules {

int systemColumnCount(int itemCount, int current)
{
    if (itemCount <= 0)
        return current;
    return 2 * ((itemCount + kSystemRows - 1) / kSystemRows);
}

QString statusOptionText(int value, const QStringList& options)
{
    if (value == kNoState || options.isEmpty() || value < 0)
        return QString();
    // Example with options {A, B, C}: value 1 gives B, value 3 gives C, and value 4 or a negative
    // value gives empty text.
    if (value < options.size())
        return options.at(value);
    if (value == options.size())
        return options.last();
    return QString();
}

QString unitBitText(bool unitOnline, int bitValue)
{
    if (!unitOnline)
        return QString();
    return bitValue != 0 ? QStringLiteral("故障") : QStringLiteral("正常");
}

bool unitColumnShown(bool unitOnline, int unitCount)
{
    return unitOnline || unitCount == 10;
}

DockToggle dockToggle(bool clickedExpanded, bool otherExpanded)
{
    if (!clickedExpanded)
        return DockToggle::Expand;
    return otherExpanded ? DockToggle::Collapse : DockToggle::Nothing;
}

} // namespace DeviceStatusRules
