#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// Where a field-data workbook keeps each register block. Rows and columns
// count from 1 as the spreadsheet shows them; a block's rows follow one
// another, one register each, column A the register number, column B its
// name and column C its value. The writer and the reader of these
// workbooks both go by this table, never by sheet names.
namespace FieldDataLayout {

enum Sheet { TelemetrySheet = 0, StatusSheet = 1, SettingSheet = 2, SheetCount = 3 };

struct Block {
    int sheet;
    int firstRow;
    int firstRegister;
    int rows;
    int lastRow() const { return firstRow + rows - 1; }
};

constexpr int kNumberColumn = 1; // A
constexpr int kNameColumn = 2;   // B
constexpr int kValueColumn = 3;  // C
constexpr int kVersionColumn = 4; // D: head in row 1, version text in row 2
constexpr int kModelColumn = 5;   // E: head in row 1, model in row 2
constexpr int kHeadRow = 1;
constexpr int kInfoRow = 2;

constexpr Block kRegs1to80{TelemetrySheet, 2, 1, 80};
// Row 82 of the first sheet: columns A to C merged, "以下为模块数据".
constexpr int kMarkerRow = 82;
constexpr Block kRegs2000to2072{TelemetrySheet, 83, 2000, 73};
constexpr Block kRegs2073to2152{TelemetrySheet, 156, 2073, 80};
constexpr Block kRegs81to120{StatusSheet, 2, 81, 40};
constexpr Block kRegs121to240{StatusSheet, 42, 121, 120};
constexpr Block kRegs301to335{SettingSheet, 2, 301, 35};
constexpr Block kRegs361to390{SettingSheet, 37, 361, 30};
constexpr Block kRegs401to450{SettingSheet, 67, 401, 50};
// The setting registers from 451 on: tailRows(model) rows from row 117.
constexpr Block kRegsFrom451{SettingSheet, 117, 451, 50};

// Column widths A to E.
constexpr double kColumnWidths[] = {25, 65, 25, 25, 25};

// The 13 models whose registers a workbook holds, and whether a model part
// is one of them (exactly, letter case included).
QStringList fieldDataModels();
bool isFieldDataModel(const QString& model);
// Setting registers from 451 on that the model has: 41 for
// "ZND(60-1200kVA)", 50 for "KVD(10-40kVA)" and "KPD(30-40kVA)", else 30.
int tailRows(const QString& model);

// The sheet source texts, in sheet order: "遥测量", "遥信量", "设置寄存器".
QStringList sheetSourceTexts();

// Sheet names a workbook accepts, one per wanted name: a wanted name that
// is empty gives way to its source text; "[", "]", ":", "*", "?", "/" and
// "\" become "_", apostrophes at either end are dropped, at most 31
// characters are kept, and a name already given (letter case aside) gets
// " (2)", " (3)" ... so every name is non-empty and distinct.
QStringList workbookSheetNames(const QStringList& wanted, const QStringList& sources);

// "<folder>/UPSFieldData yyyy-MM-dd hh-mm-ss.xlsx".
QString workbookFilePath(const QString& folder, const QDateTime& when);

} // namespace FieldDataLayout
