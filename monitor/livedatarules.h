#pragma once

// Rules of the live data page, without a screen: which measurement section
// a page type shows, its title and curve range, and how the section's
// groups and items become the rows and columns of the page's table.

#include "model/deviceprofile.h"

#include <QList>
#include <QString>
#include <QStringList>

// The sections of the live data page; the overview passes these numbers.
enum LiveDataPageType { ByPass = 0, MainRoad = 1, Output = 2, Battery = 3 };

bool isLiveDataPageType(int type);

// The dictionary source text of the page type's title ("旁路数据",
// "主路数据", "输出数据", "电池数据"); empty for any other number.
QString liveDataPageTitle(int type);

// The upper end of the curve's value axis: 600 for the battery page, 350
// for the AC pages (and any other number).
int liveDataAxisMax(int type);

// The section of the run record that the page type shows; null for any
// other number.
const EXmlParser::VisualDataSection* liveDataSection(const EXmlParser::DeviceRunInfo& run, int type);

// The value text of the section's first group's first item. False (and
// value untouched) when the section has no group or its first group no item.
bool firstLiveValue(const EXmlParser::VisualDataSection& section, QString& value);

// The number of value columns the device's phase code (its run record's
// register 79 AND 7; pass -1 when the device is unknown) allows on a page:
//
//   phase code | mains | bypass, output | battery
//   2          |   3   |       1        |    2
//   3          |   1   |       1        |    2
//   4          |   1   |       3        |    2
//   other      |   3   |       3        |    2
int phaseValueColumns(int phaseCode, int type);

// How the page's table is laid out for a section.
struct LiveTableLayout {
    // -1 keeps the table's count: a section without groups renews only
    // the cells and header labels.
    int rows = -1;         // one per group
    int columns = -1;      // the category column plus the value columns
    int valueColumns = 0;  // k: the value cells made per group (at most)
    bool headerHidden = false;
    // An empty text over the category column, then the names of the first
    // group's first k items, untranslated.
    QStringList headerLabels;
};

// The table of a section: one row per group; 4 columns when the first
// group holds more than 3 items, else its item count + 1. k is the phase
// rule's count, lowered to the second group's item count when that is
// smaller. With k = 1 the header is hidden and the table has 2 columns.
LiveTableLayout liveTableLayout(const EXmlParser::VisualDataSection& section, int type, int phaseCode);

// The value columns a deletion empties, by the device's model: column 1 for
// the two 1-3 kVA single-phase models, columns 1 to 3 for every other one.
QList<int> clearedValueColumns(const QString& model);
