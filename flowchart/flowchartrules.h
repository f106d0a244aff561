#pragma once

// The rules of the flow chart, without a screen: which layout a device
// gets, under which model key its tables are filled, what each value-table
// row shows, and how the device's status texts switch, colour, turn and
// stack the pipes. The scene (GraphicsSceneMgr) copies its pipes and table
// rows into the records below, runs a rule and copies the result back.

#include "model/deviceprofile.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

namespace FlowChartRules {

// Stacking of the chart: symbols above every pipe, energised pipes raised
// above idle ones.
constexpr double kPipeZ = 65786.0;
constexpr double kRaisedPipeZ = 65787.0;
constexpr double kSymbolZ = 65788.0;

// The look of one pipe as the rules see it.
struct PipeLook {
    int kind = 0;
    bool active = false;
    int direction = 1; // 1 forward (start item to end item), 0 backward
    bool red = false;  // flow colour: red, else green
    double z = kPipeZ;

    bool operator==(const PipeLook& o) const
    {
        return kind == o.kind && active == o.active && direction == o.direction && red == o.red && z == o.z;
    }
};

// What the big-layout rule remembers between its runs (for the life of the
// scene, across layouts and devices).
struct BigRuleMemory {
    bool debounceOn = false;
    int countOn = 0;
    int countOff = 0;
};

// A status text read as a base-10 integer; anything else reads 0.
int textInt(const QString& text);

// Small layout (serial devices and cards other than "QLC" ones).
void applySmallRule(QVector<PipeLook>& pipes, const EXmlParser::DeviceLiveState& state);
// Big layout. True when the maintenance switch is to be drawn closed.
bool maintenanceSwitchClosed(const EXmlParser::DeviceLiveState& state);
void applyBigRule(QVector<PipeLook>& pipes, const EXmlParser::DeviceLiveState& state, BigRuleMemory& memory);
// Three-phase "QLC" cards on the big layout, single-phase ones on the small.
void applyCard33Rule(QVector<PipeLook>& pipes, const EXmlParser::DeviceLiveState& state);
void applyCard31Rule(QVector<PipeLook>& pipes, const EXmlParser::DeviceLiveState& state);

// ---- classification and model keys

enum class ChartKind { Small, Big, Card31, Card33 };

bool isBigModel(const EXmlParser::DeviceBaseInfo& info);
// Which layout and rules a device gets: big models, then single-phase and
// three-phase "QLC" cards, else the small layout.
ChartKind chartKind(const EXmlParser::DeviceBaseInfo& info);

// The device name with the card model texts replaced by the serial model
// names whose tables they share; edition 1 (serial) keeps the name.
QString mapCardModelKey(const QString& deviceName, int edition);
// The part of a (mapped) device name before its first "_".
QString modelOfKey(const QString& modelKey);
// The five small models: their input module is titled "输入" and their
// battery table shows " V" and " %".
bool isSmallInputModel(const QString& model);

struct Phases {
    int input = 1;
    int output = 1;
};
// Input and output phases of a run mode (DeviceRunInfo::runMode).
Phases layoutPhases(int runMode, bool bigLayout);

// ---- value-table rows

// Row register -> [partner register, unit]: in single-phase display a row
// keyed by the register shows its partner's value and unit instead.
const QMap<QString, QStringList>& bindingTable();

// The items of a section's voltage group (the first group whose category
// holds "电压(V)"); empty without one.
QList<EXmlParser::RegisterValueInfo> voltageItems(const EXmlParser::VisualDataSection& section);

// One row of a module's value table: the register key it shows and its text.
struct TableRow {
    QString key;
    QString text;
};

// The rows of a new table: one per voltage item, at most three, keyed by
// the item's register, texts empty.
QVector<TableRow> initialRows(const EXmlParser::VisualDataSection& section);

// Row fills: a row whose key matches no item keeps its text.
void fillVoltageRows(QVector<TableRow>& rows, const QList<EXmlParser::RegisterValueInfo>& items);
// Each row's unit is the list's entry at the row's position; a row past the
// end of the list shows the value without a unit.
void fillRowsWithUnits(QVector<TableRow>& rows, const QList<EXmlParser::RegisterValueInfo>& items,
                       const QStringList& units);
void fillBoundRows(QVector<TableRow>& rows, const QList<EXmlParser::RegisterValueInfo>& items, int phases);
// Rows after the first: phases 1 marks their keys "|hide" and blanks them,
// any other value takes the mark away.
void setPhaseRows(QVector<TableRow>& rows, int phases);

} // namespace FlowChartRules
