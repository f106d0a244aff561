#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The battery rules of the larger models: which option lists the battery
// form offers for the cell count, the battery charge current limit and the
// power-module charge current limit, and which texts its four cell-voltage
// rows accept, by model key and battery kind (lead-acid or lithium).
//
// The rule models are "ZND(60-1200kVA)", "ZNX/ZEX(10-600kVA)",
// "KVC11/KPC11(1-3kVA)", "ZND31(5-20kVA)" and "SNMP(MOD)"; every other
// model gets empty lists and no voltage rule. The lists hold the entries
// without the blank entry the form appends. Fractions are written with a
// fixed number of decimals.
//
// The rated values are four unsigned numbers the device reports with its
// setting block: registers 325, 327, 330 and 323, in this order.
namespace BatteryRules {

enum class Kind { LeadAcid, Lithium };

bool isRuleModel(const QString& model);

// The cell counts; "ZND(60-1200kVA)" chooses by the larger of the first
// two rated values (up to 150, or 151 and above).
QStringList cellCountOptions(const QString& model, Kind kind, const QList<uint>& ratedValues);
// 31 entries: a first entry ("0.20" or "1.0"), then 30 steps.
QStringList chargeLimitOptions(const QString& model, Kind kind);
// True for the models whose module limit follows the battery kind
// ("ZND31(5-20kVA)" and "ZNX/ZEX(10-600kVA)").
bool hasKindModuleLimits(const QString& model);
QStringList moduleLimitOptions(const QString& model, Kind kind);
// True for the models whose backup time is frozen for lead-acid.
bool freezesBackupTime(const QString& model);

// What one of the cell-voltage rows (3 to 6) accepts.
struct VoltageRule {
    QString pattern;     // of the row's validator
    QString placeholder; // dictionary source text
    int lowest = 0;      // in hundredths of a volt, inclusive
    int highest = 0;
    QString defaultText; // what a text outside the range is replaced by
    bool isValid() const { return !pattern.isEmpty(); }
};
// An invalid rule for another row or a model without rules.
VoltageRule voltageRule(const QString& model, Kind kind, int row);
// The text as hundredths of a volt: read as a single-precision number,
// times 100, truncated; 0 for an empty or non-numeric text.
int hundredths(const QString& text);
// True when the text lies inside the rule's range.
bool acceptsVoltage(const VoltageRule& rule, const QString& text);

// The power-module limits of "ZND(60-1200kVA)" from its rated values:
// 1 to 25 for a fourth value of 30, 1 to 45 for 50, otherwise 1 to 50 when
// the third value has bit 6 set, else 1 to 30. Empty for fewer than four
// values.
QStringList ratedModuleLimitOptions(const QList<uint>& ratedValues);
// True when those limits are amperes (fourth value 30 or 50).
bool ratedModuleLimitInAmperes(const QList<uint>& ratedValues);

} // namespace BatteryRules
