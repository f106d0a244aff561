#pragma once

// The rules of the device status page: where the system status items sit,
// which text a status value shows, what a unit's bit shows and when a unit
// column is shown, and what a click on a dock title does. Texts returned
// here are source texts; the page translates them.

#include <QString>
#include <QStringList>

namespace DeviceStatusRules {

// Rows of the system table: item i sits at row i mod 10, its name in
// column 2 x (i div 10) and its value in the column after it.
constexpr int kSystemRows = 10;

// Value of a status item that holds no state (nothing received yet, or
// emptied after the device was lost).
constexpr int kNoState = 100;

// Columns of the system table for n items: a name and a value column per
// started ten items, 2 x max(1, ceil(n / 10)). A device without items
// keeps the columns the table has (`current`).
int systemColumnCount(int itemCount, int current);

// The text a status value shows with the item's options: empty for the
// no-state value, for an item without options and for a value beyond the
// options; the option at the value; the last option for a value equal to
// the option count (devices count some states from 1).
QString statusOptionText(int value, const QStringList& options);

// A unit bit: "故障" when set, "正常" when clear; empty while the unit is
// not online.
QString unitBitText(bool unitOnline, int bitValue);

// A unit's column shows while the unit is online; a device with exactly
// ten units shows every column (its layout has a fixed place per unit).
bool unitColumnShown(bool unitOnline, int unitCount);

// A click on a dock's title button. A dock collapses only while the other
// one is expanded, so the two are never collapsed together.
enum class DockToggle { Collapse, Expand, Nothing };
DockToggle dockToggle(bool clickedExpanded, bool otherExpanded);

} // namespace DeviceStatusRules
