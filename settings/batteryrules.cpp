/*
 * Pure functions that map a model key, a battery kind and the rated values to the battery form's
 * option lists and cell-voltage rules; no state is kept between calls. appendRange and
 * appendFractions build the lists as numbered texts. isZnxOrZnd31 groups the two models that share
 * the hundredth-step charge limits, the kind-dependent module limits and the frozen backup time.
 */
#include "settings/batteryrules.h"

#include "model/modelnames.h"

#include <algorithm>

using namespace ModelNames;

namespace BatteryRules {

namespace {

void appendRange(QStringList& list, int first, int last, int step = 1)
{
    // The end value is included only when the step lands on it. appendRange(list, 112, 188, 2)
    // gives 112, 114, ..., 188, which is 39 entries; the list gets nothing when first exceeds
    // last.
    for (int v = first; v <= last; v += step)
        list << QString::number(v);
}

// k * unit for k = first..last, with `decimals` decimals.
void appendFractions(QStringList& list, int first, int last, double unit, int decimals)
{
    // The product is formatted with the given decimals: k = 7, unit 0.05 and 2 decimals give
    // "0.35".
    for (int k = first; k <= last; ++k)
        list << QString::number(k * unit, 'f', decimals);
}

bool isZnxOrZnd31(const QString& model) { return model == kZnxZex || model == kZnd31; }

} // namespace

bool isRuleModel(const QString& model) { return isOneOf(model, {&kZnd, &kZnxZex, &kKvc11, &kZnd31, &kSnmpMod}); }

QStringList cellCountOptions(const QString& model, Kind kind, const QList<uint>& ratedValues)
{
    const bool lithium = kind == Kind::Lithium;
    QStringList list;
    if (model == kKvc11) {
        lithium ? appendRange(list, 15, 30) : appendRange(list, 2, 8);
    } else if (model == kZnd) {
        // value() gives 0 for a missing entry, so with no rated values the small lists are used.
        // With rated values 120 and 160, the larger one is 160, which is at least 151, so the
        // large lists apply.
        const uint first = ratedValues.value(0);
        const uint second = ratedValues.value(1);
        const bool large = std::max(first, second) >= 151;
        if (lithium) {
            large ? appendRange(list, 112, 188, 2) : appendRange(list, 70, 100, 2);
        } else {
            if (!large)
                list << QStringLiteral("20") << QStringLiteral("22");
            appendRange(list, 30, 50, 2);
        }
    } else if (model == kZnxZex) {
        if (lithium) {
            appendRange(list, 70, 100, 2);
            appendRange(list, 112, 188, 2);
        } else {
            list << QStringLiteral("20") << QStringLiteral("22");
            appendRange(list, 30, 50, 2);
        }
    } else if (model == kZnd31) {
        lithium ? appendRange(list, 44, 54, 2) : appendRange(list, 12, 14);
    }
    return list;
}

QStringList chargeLimitOptions(const QString& model, Kind kind)
{
    QStringList list;
    if (!isRuleModel(model))
        return list;
    // ZNX/ZEX and ZND31 use the hundredth steps for both kinds: "0.20", then 0.01 to 0.30. The
    // other rule models use them for lead-acid only; with lithium they get "1.0", then 0.05 to
    // 1.50.
    if (kind == Kind::LeadAcid || isZnxOrZnd31(model)) {
        list << QStringLiteral("0.20");
        appendFractions(list, 1, 30, 0.01, 2);
    } else {
        list << QStringLiteral("1.0");
        appendFractions(list, 1, 30, 0.05, 2);
    }
    return list;
}

bool hasKindModuleLimits(const QString& model) { return isZnxOrZnd31(model); }

QStringList moduleLimitOptions(const QString& model, Kind kind)
{
    const bool lithium = kind == Kind::Lithium;
    QStringList list;
    // ZND31 lists tenths: 0.5 to 1.8 for lead-acid (k starts at 5) and 0.1 to 1.8 for lithium.
    // ZNX/ZEX lists whole numbers: 1 to 20 for lead-acid, 1 to 30 for lithium.
    if (model == kZnd31)
        appendFractions(list, lithium ? 1 : 5, 18, 0.1, 1);
    else if (model == kZnxZex)
        appendRange(list, 1, lithium ? 30 : 20);
    return list;
}

bool freezesBackupTime(const QString& model) { return isZnxOrZnd31(model); }

VoltageRule voltageRule(const QString& model, Kind kind, int row)
{
    // The lithium rules are the same for every rule model. For lead-acid only row 4 differs by
    // model: ZNX/ZEX and ZND31 start at 2.15 instead of 2.20.
    if (!isRuleModel(model))
        return {};
    if (kind == Kind::Lithium) {
        switch (row) {
        case 3:
        case 4:
            return {QStringLiteral("^3\\.[3-9]\\d?|4\\.0[0-9]?|4\\.1[0-5]?$"), QString::fromUtf8("范围3.30-4.15V"), 330,
                    415, QStringLiteral("3.45")};
        case 5:
            return {QStringLiteral("^2\\.[6-7]\\d?|2\\.8[0]?$"), QString::fromUtf8("范围2.60-2.80V"), 260, 280,
                    QStringLiteral("2.7")};
        case 6:
            return {QStringLiteral("^2\\.[6][5-9]|2\\.[7][0-9]?|2\\.8[0-5]?$"), QString::fromUtf8("范围2.65-2.85V"), 265,
                    285, QStringLiteral("2.7")};
        default:
            return {};
        }
    }
    switch (row) {
    case 3:
        return {QStringLiteral("^2\\.[1-2]\\d?|2\\.3[0-5]?$"), QString::fromUtf8("范围2.10-2.35V"), 210, 235,
                QStringLiteral("2.25")};
    case 4:
        if (isZnxOrZnd31(model))
            return {QStringLiteral("^2\\.[2-3]\\d?|2\\.4[0-5]?|2\\.1[5-9]$"), QString::fromUtf8("范围2.15-2.45V"), 215,
                    245, QStringLiteral("2.25")};
        return {QStringLiteral("^2\\.[2-3]\\d?|2\\.4[0-5]?$"), QString::fromUtf8("范围2.20-2.45V"), 220, 245,
                QStringLiteral("2.25")};
    case 5:
        return {QStringLiteral("^1\\.[5-7]\\d?|1\\.8[0-5]?$"), QString::fromUtf8("范围1.50-1.85V"), 150, 185,
                QStringLiteral("1.65")};
    case 6:
        return {QStringLiteral("^1\\.9|1\\.[6-8]\\d?|1\\.5[5-9]$"), QString::fromUtf8("范围1.55-1.90V"), 155, 190,
                QStringLiteral("1.75")};
    default:
        return {};
    }
}

int hundredths(const QString& text)
{
    bool ok = false;
    const float v = text.toFloat(&ok);
    // The value is truncated, not rounded: "2.257" gives 225. An unreadable text gives 0, which
    // lies below every rule's lowest value and so is never accepted.
    return ok ? static_cast<int>(v * 100) : 0;
}

bool acceptsVoltage(const VoltageRule& rule, const QString& text)
{
    const int x = hundredths(text);
    // Both ends are inclusive, and the text is compared as the hundredths that hundredths()
    // returns.
    return x >= rule.lowest && x <= rule.highest;
}

QStringList ratedModuleLimitOptions(const QList<uint>& ratedValues)
{
    QStringList list;
    if (ratedValues.size() < 4)
        return list;
    const uint third = ratedValues.at(2);
    const uint fourth = ratedValues.at(3);
    // The fourth rated value decides first. Only when it is neither 30 nor 50 does bit 6 (value
    // 64) of the third value decide: a third value of 70 gives 1 to 50, and 10 gives 1 to 30.
    if (fourth == 30)
        appendRange(list, 1, 25);
    else if (fourth == 50)
        appendRange(list, 1, 45);
    else
        appendRange(list, 1, (third & 64u) ? 50 : 30);
    return list;
}

bool ratedModuleLimitInAmperes(const QList<uint>& ratedValues)
{
    return ratedValues.size() >= 4 && (ratedValues.at(3) == 30 || ratedValues.at(3) == 50);
}

} // namespace BatteryRules
