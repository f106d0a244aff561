/*
 * Implements the calibration page's rules as plain functions over model names and register numbers
 * in decimal text. A private table maps each fixed Kind to its bounds, decimals and placeholder
 * text. accepts checks a text first by pattern, then by exact scaled integers, and
 * CalibrationInputValidator builds on it to let typed prefixes through. Row kinds, left-out rows
 * and row numbering are chosen from register and model lists, and module lists come from the
 * online bit words. Computed ranges come from registers 321-329, and register values divide an
 * input by a coefficient and check the 16-bit span.
 */
#include "maintenance/calibrationrules.h"

#include "app/textdictionary.h"
#include "model/modelnames.h"

#include <QRegularExpression>

#include <cmath>

using namespace ModelNames;

namespace CalibrationRules {

namespace {

struct Range {
    int low;
    int high;
    int decimals;
    const char* text; // dictionary source text, null when composed
};

Range rangeOf(Kind kind)
{
    switch (kind) {
    case Kind::PlusMinus3: return {-3, 3, 2, "范围±3"};
    case Kind::PlusMinus6: return {-6, 6, 2, "范围±6"};
    case Kind::Range100To300: return {100, 300, 1, "范围100-300"};
    case Kind::Range90To300: return {90, 300, 1, "范围90-300"};
    // The null text makes placeholder compose this one itself.
    case Kind::Range100To1500: return {100, 1500, 1, nullptr};
    case Kind::Range50To400: return {50, 400, 1, "范围50-400"};
    case Kind::Range85To300: return {85, 300, 1, "范围85-300"};
    case Kind::Range100To260: return {100, 260, 1, "范围100-260"};
    case Kind::Range70To290: return {70, 290, 1, "范围70-290"};
    // The chooser, the computed kinds and None get decimals 0, which isFixed reads as not fixed.
    default: return {0, 0, 0, nullptr};
    }
}

bool inList(const QString& text, std::initializer_list<const char*> list)
{
    for (const char* entry : list) {
        if (text == QLatin1String(entry))
            return true;
    }
    return false;
}

// List S and list L of the row rules.
bool inListS(const QString& model) { return isOneOf(model, {&kKvx31, &kKv11Big, &kKv31}); }
bool inListL(const QString& model) { return isOneOf(model, {&kKvx, &kZnxZex, &kKvd, &kKpd, &kZnd, &kKv33, &kZn}); }

// A number text with at most `places` decimals; a minus sign only when
// `signedNumber`.
QRegularExpression numberPattern(int places, bool signedNumber)
{
    const QString sign = signedNumber ? QStringLiteral("-?") : QString();
    // Example: places 2, signed, accepts "-1.25" and ".5" but refuses "1." and "1.234".
    return QRegularExpression(QStringLiteral("^%1(\\d+(\\.\\d{1,%2})?|\\.\\d{1,%2})$").arg(sign).arg(places));
}

// The text as a whole number of 1/10^places units; false when it is none.
bool scaled(const QString& text, int places, qint64& out)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return false;
    // Rounding the scaled value absorbs binary error: "2.55" with 2 places is 255 units, although
    // 2.55 * 100 evaluates slightly below 255.
    out = std::llround(value * std::pow(10.0, places));
    return true;
}

ValueCheck checkedValue(double quotient, int& value)
{
    // The half-unit margins let inputs such as -32768.4 or 65535.4 reach the rounding, and they
    // keep llround away from values it cannot represent.
    if (!std::isfinite(quotient) || quotient < -32768.5 || quotient > 65535.5)
        return ValueCheck::OutOfRange;
    const long long rounded = std::llround(quotient);
    // llround rounds halves away from zero, so -32768.5 becomes -32769 and is refused here.
    if (rounded < -32768 || rounded > 65535)
        return ValueCheck::OutOfRange;
    value = static_cast<int>(rounded);
    return ValueCheck::Ok;
}

bool readCoefficient(const QString& text, double& coefficient)
{
    bool ok = false;
    coefficient = text.trimmed().toDouble(&ok);
    // A zero coefficient is refused because it is the divisor of every register value.
    return ok && std::isfinite(coefficient) && coefficient != 0.0;
}

} // namespace

bool isFixed(Kind kind) { return rangeOf(kind).decimals > 0; }
double lowest(Kind kind) { return rangeOf(kind).low; }
double highest(Kind kind) { return rangeOf(kind).high; }
int decimals(Kind kind) { return rangeOf(kind).decimals; }

QString placeholder(Kind kind)
{
    if (kind == Kind::Range100To1500)
        return QStringLiteral("%1%2%3%4").arg(dictText("范围")).arg(100).arg(QStringLiteral("-")).arg(1500);
    const Range range = rangeOf(kind);
    return range.text ? dictText(range.text) : QString();
}

bool accepts(Kind kind, const QString& text)
{
    const Range range = rangeOf(kind);
    if (range.decimals == 0)
        return false;
    if (!numberPattern(range.decimals, range.low < 0).match(text).hasMatch())
        return false;
    qint64 units = 0;
    if (!scaled(text, range.decimals, units))
        return false;
    const qint64 factor = range.decimals == 2 ? 100 : 10;
    // Compared as scaled integers: for PlusMinus3, "-3.00" is -300 and lies within -300..300,
    // while "3.01" is 301 and is refused.
    return units >= range.low * factor && units <= range.high * factor;
}

Kind rowKind(const QString& model, const QString& writeRegister)
{
    // The first match wins: the kZnd-only rows 400 and 411-419 are reached only after the rules
    // for 342-348 and 401-406.
    if (inList(writeRegister, {"343", "344"}))
        return Kind::PlusMinus3;
    if (writeRegister == QLatin1String("342")) {
        if (isOneOf(model, {&kKvx31, &kKv11Big, &kKv31, &kKvx, &kZnxZex, &kKvd, &kKpd, &kZnd, &kZnd31, &kKv33, &kZn}))
            return Kind::PlusMinus3;
        if (model == kKvc11)
            return Kind::PlusMinus6;
        return Kind::None;
    }
    if (writeRegister == QLatin1String("348")) {
        return isOneOf(model, {&kKvx31, &kKv11Big, &kKv31, &kKvx, &kZnxZex, &kKvd, &kKpd, &kZnd31})
                   ? Kind::Range100To300
                   : Kind::Range100To1500;
    }
    if (inList(writeRegister, {"401", "402", "403", "404", "405", "406"}))
        return isOneOf(model, {&kZnxZex, &kZnd31, &kKv33, &kZn}) ? Kind::Range100To300 : Kind::Range90To300;
    if (model == kZnd) {
        if (writeRegister == QLatin1String("400"))
            return Kind::ModuleChooser;
        if (inList(writeRegister, {"411", "412", "413", "414", "415", "416"}))
            return Kind::ComputedModule;
        if (inList(writeRegister, {"417", "418", "419"}))
            return Kind::ComputedCabinet;
    }
    // For models other than kZnd, registers 411-419 get no range; any register not named above
    // gets 100-300.
    if (inList(writeRegister, {"411", "412", "413", "414", "415", "416", "417", "418", "419"}))
        return Kind::None;
    return Kind::Range100To300;
}

Kind transformerKind(const QString& model, const QString& registerIndex)
{
    // The model lists take precedence; registers 407 and 408 only matter for models in neither
    // list.
    if (isOneOf(model, {&kKvx31, &kKv11Big, &kKv31, &kKvx, &kZnxZex, &kKvd, &kKpd, &kZnd31, &kKv33, &kZn, &kKv11Small}))
        return Kind::Range50To400;
    if (model == kKvc11)
        return Kind::Range85To300;
    if (inList(registerIndex, {"407", "408"}))
        return Kind::Range100To260;
    return Kind::Range70To290;
}

// Example: 6 (binary 110) has bit 1 set, while 5 (binary 101) does not.
bool configurationFlag(int systemConfigWord) { return (systemConfigWord & 2) != 0; }

bool leftOut(const QString& model, bool flag, const QString& writeRegister)
{
    // List S drops 346 and 347 when the flag is clear, and list L drops its ten registers when the
    // flag is set; other models keep every row.
    if (inListS(model) && !flag)
        return inList(writeRegister, {"346", "347"});
    if (inListL(model) && flag)
        return inList(writeRegister, {"337", "338", "340", "341", "343", "344", "402", "403", "405", "406"});
    return false;
}

QList<int> itemRows(const QString& model, bool flag, const QStringList& writeRegisters)
{
    QList<int> rows;
    int next = 0;
    for (const QString& reg : writeRegisters)
        rows << (leftOut(model, flag, reg) ? -1 : next++);
    return rows;
}

int keptRows(const QList<int>& rows)
{
    int count = 0;
    for (int r : rows)
        count += r >= 0 ? 1 : 0;
    return count;
}

QList<int> onlineModules(int onlineWordLow, int onlineWordHigh)
{
    QList<int> modules;
    // Bit b of the low word is module b+1 and of the high word module b+17; low 0x0005 and high
    // 0x0001 give [1, 3, 17].
    for (int b = 0; b < 16; ++b) {
        if (onlineWordLow & (1 << b))
            modules << b + 1;
    }
    for (int b = 0; b < 16; ++b) {
        if (onlineWordHigh & (1 << b))
            modules << b + 17;
    }
    return modules;
}

QList<int> chooserModules(int onlineWordLow, int onlineWordHigh)
{
    QList<int> modules = onlineModules(onlineWordLow, onlineWordHigh);
    // 0 goes last as the all-modules entry.
    modules << 0;
    return modules;
}

ComputedRanges computeRanges(const QStringList& values)
{
    ComputedRanges ranges;
    // Index i holds register 321+i, so index 6 is register 327 and index 8 is register 329.
    if (values.size() < 9)
        return ranges;
    auto number = [&values](int i) { return values.at(i).trimmed().toInt(); }; // not a number: 0
    const int n = number(6);
    // n is the divisor of both ranges, so 0 leaves them invalid.
    if (n == 0)
        return ranges;
    // Bit 0 of register 329 picks registers 322 and 324 as bases instead of 321 and 323.
    const bool second = (number(8) & 1) != 0;
    const int cabinetBase = second ? number(1) : number(0);
    const int moduleBase = second ? number(3) : number(2);
    auto bounds = [n](int base, float factor, float& low, float& high) {
        // The low bound uses float division times the factor, while the high bound uses integer
        // division plus 20. Example for the module, with base 60 and n 2: a is 60000, low is
        // 60000/3/2*0.5 = 5000 and high is 60000/3/2+20 = 10020.
        const qint32 a = static_cast<qint32>(static_cast<qint64>(base) * 1000);
        low = static_cast<float>(static_cast<float>(a) / 3.0f / static_cast<float>(n) * factor);
        high = static_cast<float>(a / 3 / n + 20);
    };
    bounds(cabinetBase, 0.25f, ranges.cabinetLow, ranges.cabinetHigh);
    bounds(moduleBase, 0.5f, ranges.moduleLow, ranges.moduleHigh);
    ranges.valid = true;
    return ranges;
}

QString rangeText(const QString& word, float low, float high)
{
    return QStringLiteral("%1%2%3%4")
        .arg(word, QString::number(low, 'f', 1), QStringLiteral("-"), QString::number(high, 'f', 1));
}

bool withinComputedRange(const QString& text, float low, float high)
{
    // Both bounds are inclusive.
    const float v = text.toFloat(); // empty or not a number: 0
    return low <= v && v <= high;
}

ValueCheck registerValue(const QString& input, const QString& coefficient, int& value)
{
    if (input.isEmpty())
        return ValueCheck::Empty;
    double factor = 0;
    if (!readCoefficient(coefficient, factor))
        return ValueCheck::BadCoefficient;
    bool ok = false;
    // Parsed as float, so the quotient starts from a single-precision value; "220.5" with
    // coefficient "0.1" gives 2205.
    const float typed = input.toFloat(&ok);
    if (!ok || !std::isfinite(typed))
        return ValueCheck::OutOfRange;
    return checkedValue(static_cast<double>(typed) / factor, value);
}

ValueCheck moduleRegisterValue(int module, const QString& coefficient, int& value)
{
    double factor = 0;
    if (!readCoefficient(coefficient, factor))
        return ValueCheck::BadCoefficient;
    // Truncated rather than rounded: module 5 with coefficient 2 gives 2.
    return checkedValue(std::trunc(module / factor), value);
}

ModuleParts moduleParts(const QString& key, const QString& phase, int word, bool singleOnlineModule)
{
    ModuleParts parts;
    auto fromWord = [&parts, word] {
        for (int b = 0; b < 4; ++b)
            parts.enabled[b] = (word & (1 << b)) != 0;
    };
    // A zero parts word blocks calibration for every key, ahead of the key checks.
    if (word == 0) {
        parts.hint = ModuleParts::Hint::CannotCalibrate;
    } else if (inList(key, {"ZX", "KVX", "ZND", "KVD", "ZN", "ZN20"})
               || (key == QLatin1String("KV") && phase == QLatin1String("33"))) {
        // Bits 0-3 enable the parts in partIndex order.
        fromWord();
    } else if (key == QLatin1String("KV_SMALL")) {
        parts.hint = ModuleParts::Hint::CannotCalibrate;
    } else if (singleOnlineModule) {
        parts.hint = ModuleParts::Hint::ModuleNumber;
        for (bool& on : parts.enabled)
            on = true;
    }
    return parts;
}

int partIndex(const QString& vertifyType)
{
    static const QStringList parts = {QStringLiteral("interver"), QStringLiteral("byPass"), QStringLiteral("input"),
                                      QStringLiteral("battery")};
    // The match is exact and case-sensitive.
    return parts.indexOf(vertifyType);
}

bool refreshesModuleRows(const QString& key) { return inList(key, {"ZX", "KVX", "KV", "ZN", "ZN20"}); }

bool cabinetCalibratable(const QString& key, int statusWord81)
{
    return statusWord81 != 0 && inList(key, {"ZX", "ZN", "ZN20", "KV_BIG", "KVX", "KVD", "KV"});
}

bool showsLiveModuleValue(const QString& registerKey)
{
    if (registerKey == QLatin1String("NULL"))
        return false;
    const int number = registerKey.toInt();
    // A key that is not a number, other than "NULL", reads as 0 and so shows the live value.
    return number <= 2000 && number != 400;
}

// A value text that is not a number reads as 0 and counts as calibratable.
bool transformerCalibratable(const QString& value) { return value.toInt() <= 400; }

bool announcesModule(const QString& model) { return isOneOf(model, {&kZnd, &kZnxZex, &kZnd31, &kZn}); }

} // namespace CalibrationRules

CalibrationInputValidator::CalibrationInputValidator(CalibrationRules::Kind kind, QObject* parent)
    : QValidator(parent), m_kind(kind)
{
}

QValidator::State CalibrationInputValidator::validate(QString& input, int&) const
{
    using namespace CalibrationRules;
    // Kinds without a fixed range place no limit on the text.
    if (!isFixed(m_kind))
        return Acceptable;
    if (accepts(m_kind, input))
        return Acceptable;
    // An empty text stays Intermediate so the field can be cleared while typing.
    if (input.isEmpty())
        return Intermediate;
    const bool negative = lowest(m_kind) < 0;
    const QString sign = negative ? QStringLiteral("-?") : QString();
    // Admits prefixes of a valid number, such as "-", "1." or "12", which accepts refused.
    const QRegularExpression partial(
        QStringLiteral("^%1(\\d*)(\\.\\d{0,%2})?$").arg(sign).arg(decimals(m_kind)));
    const QRegularExpressionMatch match = partial.match(input);
    if (!match.hasMatch())
        return Invalid;
    const int widest = QString::number(static_cast<int>(highest(m_kind))).size();
    // Caps the integer digits at the width of the upper bound: for 100-1500 the cap is four, so
    // "15000" is Invalid while "2000" stays Intermediate.
    return match.captured(1).size() <= widest ? Intermediate : Invalid;
}
