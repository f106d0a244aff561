#pragma once

#include "faultwave/faultsample.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The fault-data CSV file: what the fault table exports and imports. Text
// in GB2312, cells separated by "," without quoting, lines separated by a
// line break with none after the last line.
//
//   line 1  "故障时间", "故障ID", "波形类型" (dictionary texts)
//   line 2  fault time, fault id, kind ("Rectify", "Inverter" or "")
//   line 3  empty
//   line 4  wave title (dictionary "整流故障波形" / "逆变故障波形"; no cell
//           for another kind), "调试数据", then every channel name twice
//   line 5  " ", " ", then "标幺值", "实际值" for every channel
//   line 6… k + 1, debug value k or " ", then per channel raw and value of
//           sample k, or " ", " " past the end of that channel
// Lines 4 and 5 end with "," when there is no channel.

// What a table holds for export.
struct FaultDataContent {
    QString time;
    QString id;
    QString kind;
    QStringList names; // channel names as the table holds them
    FaultSampleMap wave;
    QList<int> debug;

    bool holdsData() const { return !wave.isEmpty() || !debug.isEmpty(); }
};

// The lines of the file, without line ends. Lines 4 and 5 and the data
// rows only when the content holds data. Channel names are written as
// their dictionary texts, a name the dictionary lacks as it stands. The
// data rows are the larger of the debug-value count and the longest
// channel; a raw value is a decimal integer, a scaled one 'g' with six
// significant digits.
QStringList faultDataFileLines(const FaultDataContent& content);

// The file's bytes: the lines joined by "\n", encoded in GB2312.
QByteArray faultDataFileBytes(const FaultDataContent& content);

// Files above this size are refused unread.
inline constexpr qint64 kFaultDataFileMaxBytes = 10 * 1024 * 1024;

// What an import read from a file.
struct FaultDataImport {
    bool hasHeader = false; // line 2 had at least three cells
    QString time;
    QString id;
    QString kind;
    QStringList names;   // line 4's channel names, each once
    FaultSampleMap wave; // channels 1..n of line 5, empty when no row has one
    QList<int> debug;
    int rowsRead = 0;          // data rows taken: the samples of each channel
    bool debugFirst = false;   // the first data row taken holds a debug value
    QList<int> skippedLines;   // 1-based numbers of data rows too short to read
};

// Reads the bytes of a fault-data file (GB2312; LF or CR LF line ends).
// False, with `out` undefined, when the file is not one: larger than
// kFaultDataFileMaxBytes, line 2's kind other than "Rectify", "Inverter"
// or "", line 4 or 5 missing or empty, or no data row read.
//
// Line 5 announces the row width: two cells, then one pair of cells per
// whole pair of its further cells. A data row (a line from line 6 with more than one cell) with fewer cells
// is skipped and listed in skippedLines, so no sample moves to another
// channel; a longer one is read up to the announced width. Cell 2 that is
// neither "" nor " " is a debug value (base 10; no number reads 0); then
// each announced pair is one sample of channels 1, 2, …: raw base 10 and
// value as a double, " " or no number reading 0.
//
// Line 4's names are its cells in order, leaving out " ", "", names
// already taken, cells with "故障波形", "Fail Waveform" or "Debug Data",
// and "调试数据".
bool parseFaultDataFile(const QByteArray& bytes, FaultDataImport& out);
