#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QValidator>

// The rules of the calibration page, by model display name (the model part
// of a device name, compared whole) and register number (decimal text):
// which input range each row accepts, which rows a model leaves out, the
// items of the module chooser, the ranges computed from the system
// configuration registers 321-329, the register value a calibration writes,
// and which rows live data may enable. Plain functions; no widgets.
namespace CalibrationRules {

// The input range of a row. Fixed kinds accept exactly the range they show,
// with up to two decimals (±3, ±6) or one (the others).
enum class Kind {
    None,            // no validator, no placeholder
    PlusMinus3,
    PlusMinus6,
    Range100To300,
    Range90To300,
    Range100To1500,
    Range50To400,
    Range85To300,
    Range100To260,
    Range70To290,
    ModuleChooser,   // the module chooser row of "ZND(60-1200kVA)"
    ComputedModule,  // range computed from registers 321-329 (module)
    ComputedCabinet, // range computed from registers 321-329 (cabinet)
};

// True for the kinds with a fixed range (a validator and a placeholder).
bool isFixed(Kind kind);
// The bounds and decimals of a fixed kind.
double lowest(Kind kind);
double highest(Kind kind);
int decimals(Kind kind);
// The placeholder of a fixed kind, translated through the dictionary
// ("范围100-300"; for 100-1500 only the word "范围" is translated); empty for
// the other kinds.
QString placeholder(Kind kind);
// True when the whole text is a number of the kind's range with no more
// decimals than the kind allows. False for kinds without a fixed range.
bool accepts(Kind kind, const QString& text);

// The kind of a cabinet or module row, keyed on its writeRegisterIndex.
Kind rowKind(const QString& model, const QString& writeRegister);
// The kind of a transformer row, keyed on its registerIndex.
Kind transformerKind(const QString& model, const QString& registerIndex);

// The configuration flag: bit 1 of register 329.
bool configurationFlag(int systemConfigWord);
// True when the model leaves the item out of its cabinet and module tables.
bool leftOut(const QString& model, bool flag, const QString& writeRegister);
// The row of each item (-1 for one left out): kept items take the rows 0,
// 1, 2, ... in item order.
QList<int> itemRows(const QString& model, bool flag, const QStringList& writeRegisters);
// The number of rows the kept items take.
int keptRows(const QList<int>& rows);

// The online module numbers ascending from the online words (register 120:
// modules 1-16, register 119: modules 17-32).
QList<int> onlineModules(int onlineWordLow, int onlineWordHigh);

// The module chooser's entries from the online words (register 120: modules
// 1-16, register 119: modules 17-32): the online module numbers ascending,
// then 0 for all modules.
QList<int> chooserModules(int onlineWordLow, int onlineWordHigh);

// The ranges computed from the nine values of registers 321-329 (decimal
// texts; a text that is not a number counts 0). Not valid for fewer than nine
// values or register 327 = 0.
struct ComputedRanges {
    bool valid = false;
    float cabinetLow = 0;
    float cabinetHigh = 0;
    float moduleLow = 0;
    float moduleHigh = 0;
};
ComputedRanges computeRanges(const QStringList& values);
// "<word><low>-<high>", both with one decimal.
QString rangeText(const QString& word, float low, float high);
// True when the text read as a number (empty: 0) lies within low..high.
bool withinComputedRange(const QString& text, float low, float high);

// The register value of a calibration input: the input (a single-precision
// number) divided by the coefficient, rounded to the nearest integer, which
// must lie within -32768..65535.
enum class ValueCheck {
    Ok,
    Empty,          // nothing typed: nothing is written
    BadCoefficient, // 0 or not a number
    OutOfRange,     // the input is not a number or the result lies outside
};
ValueCheck registerValue(const QString& input, const QString& coefficient, int& value);
// The value of a module choice: the module number divided by the
// coefficient, truncated toward zero, checked as above.
ValueCheck moduleRegisterValue(int module, const QString& coefficient, int& value);

// What live data say about the module rows.
struct ModuleParts {
    enum class Hint { None, CannotCalibrate, ModuleNumber };
    Hint hint = Hint::None;
    bool enabled[4] = {false, false, false, false}; // interver, byPass, input, battery
};
// key: the model key of the description (DeviceModelType), phase its
// DeviceTriphaseType, word the calibration parts word (register 71), and
// singleOnlineModule whether exactly one unit reports online without its
// third-word flag.
ModuleParts moduleParts(const QString& key, const QString& phase, int word, bool singleOnlineModule);
// The part index of a vertifyType ("interver" 0, "byPass" 1, "input" 2,
// "battery" 3), -1 for any other.
int partIndex(const QString& vertifyType);
// True for the keys whose module rows live data enable and fill.
bool refreshesModuleRows(const QString& key);
// True when the cabinet rows may be calibrated: key and main status 81.
bool cabinetCalibratable(const QString& key, int statusWord81);
// True when a module row shows the live value of its item (its register key
// is not "NULL", not above 2000 and not 400).
bool showsLiveModuleValue(const QString& registerKey);
// True when a transformer row may be calibrated with its value text.
bool transformerCalibratable(const QString& value);

// True for the modular models whose page announces the calibrated module
// to the poll scheduler.
bool announcesModule(const QString& model);

} // namespace CalibrationRules

// The input validator of a row of a fixed kind: accepts exactly the kind's
// numbers; a prefix of one is intermediate.
class CalibrationInputValidator : public QValidator
{
    Q_OBJECT
public:
    CalibrationInputValidator(CalibrationRules::Kind kind, QObject* parent = nullptr);
    State validate(QString& input, int& pos) const override;
    CalibrationRules::Kind kind() const { return m_kind; }

private:
    CalibrationRules::Kind m_kind;
};
