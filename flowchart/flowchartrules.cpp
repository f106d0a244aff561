/*
 * Turns a device's identity and live status into chart decisions without touching graphics: which
 * layout a device gets, the model key its tables are filled under, the text of each value-table
 * row and the look of each pipe. The scene copies its pipes into a PipeLook vector, a rule walks
 * it once, matching pipes only by kind and overwriting active, direction, colour and z in place,
 * and the scene copies the result back. Within one pipe's visit the steps run top to bottom, so a
 * later step overrides an earlier one. Only applyBigRule keeps state between calls, in a
 * BigRuleMemory the caller owns.
 */
#include "flowchart/flowchartrules.h"

using EXmlParser::DeviceBaseInfo;
using EXmlParser::DeviceLiveState;
using EXmlParser::RegisterValueInfo;
using EXmlParser::VisualDataSection;

namespace FlowChartRules {

namespace {

constexpr int kForward = 1;
constexpr int kBackward = 0;

enum Colour { Green, Red };
enum Stack { KeepZ, Raise, Lower };

bool isKind(const PipeLook& pipe, std::initializer_list<int> kinds)
{
    for (int kind : kinds) {
        if (pipe.kind == kind)
            return true;
    }
    return false;
}

// KeepZ leaves z as it is, so a pipe raised by an earlier step or run stays raised; both other
// levels lie below kSymbolZ, so symbols are drawn over pipes.
void stack(PipeLook& pipe, Stack z)
{
    if (z == Raise)
        pipe.z = kRaisedPipeZ;
    else if (z == Lower)
        pipe.z = kPipeZ;
}

// Energised: active, the direction, the flow colour.
void switchOn(PipeLook& pipe, int direction, Colour colour, Stack z = KeepZ)
{
    pipe.active = true;
    pipe.direction = direction;
    pipe.red = colour == Red;
    stack(pipe, z);
}

// Idle: the colour stays as it was.
void switchOff(PipeLook& pipe, int direction, Stack z = KeepZ)
{
    pipe.active = false;
    pipe.direction = direction;
    stack(pipe, z);
}

// Parses each status field once per rule run through textInt, so a missing or non-numeric text
// reads 0. liveValue1 is kept twice: textInt("230.5") gives 0 because an integer parse rejects the
// decimal point, while t1Number is 230.5, so the small rule (t1Number > 200.0) sees a supply that
// the big rule (t1 > 200) does not.
struct Texts {
    int t0, t2, t3, t4, t5, t6, t12, t13;
    int t1;
    double t1Number;
    explicit Texts(const DeviceLiveState& s)
        : t0(textInt(s.mainStatus84)), t2(textInt(s.liveValue25)), t3(textInt(s.mainStatus81)),
          t4(textInt(s.mainStatus109)), t5(textInt(s.cardStatus10056)), t6(textInt(s.mainStatus82)),
          t12(textInt(s.mainStatus117)), t13(textInt(s.setting327)), t1(textInt(s.liveValue1)),
          t1Number(s.liveValue1.toDouble())
    {
    }
    bool charging() const { return t6 == 1 || t6 == 2; }
};

// The card rules: the pipes of `onKinds` on in the case's direction and
// colour (kind 3 backward when `kind3Backward`), every other pipe off
// forward and lowered; pipes switched on are raised.
void applyCase(QVector<PipeLook>& pipes, std::initializer_list<int> onKinds, Colour colour,
               bool kind3Backward = false)
{
    // Every pipe is written, so a case fully sets active, direction and z, while colour changes
    // only on pipes switched on. Example: {2, 3, 4}, Green, true turns kinds 2 and 4 on forward
    // and kind 3 on backward, all green and raised, and kind 0 goes off forward and lowered,
    // keeping its last colour.
    for (PipeLook& pipe : pipes) {
        if (isKind(pipe, onKinds)) {
            const int direction = kind3Backward && pipe.kind == 3 ? kBackward : kForward;
            switchOn(pipe, direction, colour, Raise);
        } else {
            switchOff(pipe, kForward, Lower);
        }
    }
}

} // namespace

// Base 10 with an ok check: "-3" gives -3, while "", "12a" or "1.5" give 0, so a bad text behaves
// exactly like a zero status.
int textInt(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

// Each pipe passes three stages in order: the supply stage (bypass or not), the charging stage for
// kind 3, then the t6 == 3 or t4 stage for kinds 2 and 3, each able to override the one before.
void applySmallRule(QVector<PipeLook>& pipes, const DeviceLiveState& state)
{
    const Texts t(state);
    // All three must hold. Example: t3 = 2, liveValue1 "230" and t0 = 0 give true; the same with
    // t0 = 1 gives false.
    const bool bypassSupply = t.t3 == 2 && t.t1Number > 200.0 && t.t0 != 1;
    for (PipeLook& pipe : pipes) {
        if (!bypassSupply) {
            if (isKind(pipe, {1, 7}))
                switchOff(pipe, kForward, Lower);
            // Kinds 0 and 2 light only when t4 > 0 and t3 == 1; switched off here they keep their
            // z, so a pipe raised earlier stays raised while idle.
            if (isKind(pipe, {0, 2})) {
                if (t.t4 > 0 && t.t3 == 1)
                    switchOn(pipe, kForward, Green, Raise);
                else
                    switchOff(pipe, kForward);
            }
            if (pipe.kind == 4) {
                if (t.t3 == 1)
                    switchOn(pipe, kForward, Green, Raise);
                else
                    switchOff(pipe, kForward);
            }
        } else {
            if (isKind(pipe, {2, 4}))
                switchOff(pipe, kForward, Lower);
            if (t.charging()) {
                if (isKind(pipe, {1, 7, 0, 3}))
                    switchOn(pipe, kForward, Red, Raise);
            } else {
                if (isKind(pipe, {0, 3}))
                    switchOff(pipe, kForward, Lower);
                if (isKind(pipe, {1, 7}))
                    switchOn(pipe, kForward, Red, Raise);
            }
        }
        // Kind 3 turns green forward only off bypass supply, so under bypass its red look from the
        // stage above stays; when not charging, kind 3 goes off whatever came before.
        if (t.charging()) {
            if (!bypassSupply && pipe.kind == 3)
                switchOn(pipe, kForward, Green);
        } else if (pipe.kind == 3) {
            switchOff(pipe, kForward);
        }
        // Without t6 == 3 and with t4 <= 0, kinds 2 and 3 go off backward and lowered, undoing the
        // charging stage: t6 = 1, t4 = 0 first lights kind 3 green, then switches it off here.
        if (t.t6 == 3) {
            if (isKind(pipe, {2, 3}))
                switchOn(pipe, kBackward, Green);
        } else if (t.t4 <= 0 && isKind(pipe, {2, 3})) {
            switchOff(pipe, kBackward, Lower);
        }
    }
}

bool maintenanceSwitchClosed(const DeviceLiveState& state)
{
    return textInt(state.mainStatus84) == 1;
}

void applyBigRule(QVector<PipeLook>& pipes, const DeviceLiveState& state, BigRuleMemory& memory)
{
    const Texts t(state);
    // t12 packs two 3-bit fields, low in bits 0-2 and high in bits 3-5: t12 = 10 (binary 001010)
    // gives low 2 and high 1.
    const int low = t.t12 & 7;
    const int high = (t.t12 >> 3) & 7;
    const bool settled = t.t3 == 1 && state.settingFlag;
    const bool bypassSupply = t.t3 == 2 && t.t1 > 200;
    for (PipeLook& pipe : pipes) {
        if (settled) {
            // Any pipe visit that finds countOn at 4 resets it and sets debounceOn; otherwise
            // visits to kinds 0, 2, 5 and 7 count. With the big layout's pipe order (kinds 0, 2,
            // 3, 4, 5, 6, 7, 8, 9) the first settled run counts at kinds 0, 2, 5 and 7, and the
            // kind 8 visit sets debounceOn. Kinds 0, 2 and 5 are switched on again just below in
            // the same visit, so only kind 7 stays off.
            if (!memory.debounceOn) {
                if (memory.countOn == 4) {
                    memory.countOn = 0;
                    memory.debounceOn = true;
                } else if (isKind(pipe, {0, 2, 5, 7})) {
                    switchOff(pipe, kForward);
                    ++memory.countOn;
                }
            }
            if (isKind(pipe, {0, 2}))
                switchOn(pipe, kForward, Green, Raise);
            if (isKind(pipe, {5, 9}))
                switchOn(pipe, kBackward, Green, Raise);
            if (pipe.kind == 3)
                switchOn(pipe, kBackward, Green);
        } else {
            // The mirror once unsettled: visits to kinds 0, 2, 5, 9 and 3 switch them off and
            // count, and the visit that finds 5 resets and clears debounceOn. The big layout has
            // one pipe of each, so one run counts 5 and the next clears at its first pipe.
            if (memory.debounceOn) {
                if (memory.countOff == 5) {
                    memory.countOff = 0;
                    memory.debounceOn = false;
                } else if (isKind(pipe, {0, 2, 5, 9, 3})) {
                    if (isKind(pipe, {0, 2}))
                        switchOff(pipe, kForward);
                    else if (isKind(pipe, {5, 9}))
                        switchOff(pipe, kBackward, Lower);
                    else
                        switchOff(pipe, kBackward);
                    ++memory.countOff;
                }
            }
            // Bypass supply splits on t0: t0 == 1 lights kinds 6 and 8, any other t0 lights 5 and
            // 7, so the two pairs are never red together.
            if (isKind(pipe, {6, 8})) {
                if (bypassSupply && t.t0 == 1)
                    switchOn(pipe, kForward, Red, Raise);
                else
                    switchOff(pipe, kForward, Lower);
            }
            if (isKind(pipe, {5, 7})) {
                if (bypassSupply && t.t0 != 1)
                    switchOn(pipe, kForward, Red, Raise);
                else
                    switchOff(pipe, kForward, Lower);
            }
            if (t.t3 <= 0) {
                if (isKind(pipe, {0, 2}))
                    switchOff(pipe, kForward);
            } else if (t.t6 != 3) {
                if (pipe.kind == 0)
                    switchOn(pipe, kForward, Green, Raise);
                if (pipe.kind == 2 && (low != 0 || t.t3 == 1))
                    switchOn(pipe, kForward, Green, Raise);
            }
            // Computed in double so the 0.7 factor is not truncated: t2 = 80, t13 = 100 gives 80 >
            // 70, so kind 4 lights with t3 == 1 even when high is 0.
            if (pipe.kind == 4) {
                if (t.t3 == 1 && (high != 0 || double(t.t2) > 0.7 * double(t.t13)))
                    switchOn(pipe, kForward, Green, Raise);
                else
                    switchOff(pipe, kForward);
            }
        }
        // Runs after both branches, so kind 3's backward look from the settled branch is replaced
        // here, unless the t6 == 3 stage below turns it backward again.
        if (pipe.kind == 3) {
            if (t.charging())
                switchOn(pipe, kForward, Green);
            else
                switchOff(pipe, kForward);
        }
        if (t.t6 == 3) {
            if (pipe.kind == 0)
                switchOff(pipe, kForward);
            if (isKind(pipe, {2, 3}))
                switchOn(pipe, kBackward, Green);
        } else if (t.t4 <= 0 && isKind(pipe, {2, 3})) {
            switchOff(pipe, kBackward, Lower);
        }
    }
}

// The first matching case wins and an unmatched state switches every pipe off. Example: t3 = 1, t6
// = 3 fails the three t3 == 1 cases and falls through to applyCase with no kinds.
void applyCard33Rule(QVector<PipeLook>& pipes, const DeviceLiveState& state)
{
    const Texts t(state);
    if (t.t3 == 1 && t.t6 == 4)
        applyCase(pipes, {2, 3, 4}, Green, true);
    else if (t.t3 == 1 && t.t6 == 2)
        applyCase(pipes, {0, 2, 3, 4}, Green);
    else if (t.t3 == 1 && t.t6 < 2)
        applyCase(pipes, {0, 2, 4}, Green);
    else if (t.t3 == 2 && t.t1 > 0)
        applyCase(pipes, {5, 7}, Red);
    else if (t.t3 == 0 && t.t4 == 2 && t.t6 == 2)
        applyCase(pipes, {0, 3}, Green);
    else if (t.t3 == 0 && t.t4 == 2 && t.t5 == 0)
        applyCase(pipes, {0, 2}, Green);
    else
        applyCase(pipes, {}, Green);
}

// There is no final case, so a state matching none leaves every pipe as the last run left it. t3 =
// 1 with t4 = 2 is tested first, so t6 = 4 reaches the backward kind 3 case only when t4 is not 2.
void applyCard31Rule(QVector<PipeLook>& pipes, const DeviceLiveState& state)
{
    const Texts t(state);
    if (t.t3 == 1 && t.t4 == 2) {
        if (t.t6 > 1)
            applyCase(pipes, {0, 2, 3, 4}, Green);
        else
            applyCase(pipes, {0, 2, 4}, Green);
    } else if (t.t3 == 1 && t.t6 == 4) {
        applyCase(pipes, {2, 3, 4}, Green, true);
    } else if (t.t3 == 2 && t.t4 == 2) {
        if (t.t6 <= 1)
            applyCase(pipes, {1, 7}, Red);
        else
            applyCase(pipes, {0, 1, 3, 7}, Red);
    } else if (t.t3 == 0 && t.t6 == 2 && t.t4 == 2) {
        applyCase(pipes, {0, 3}, Green);
    }
}

// ---- classification and model keys

bool isBigModel(const DeviceBaseInfo& info)
{
    // Exact, case-sensitive matches; the three-phase families count as big only with triphase type
    // "33", so KVX with "31" gets the small layout.
    static const QStringList bigTypes = {QStringLiteral("ZX"), QStringLiteral("ZN"), QStringLiteral("KVX_BIG"),
                                         QStringLiteral("ZND"), QStringLiteral("ZN20")};
    static const QStringList threePhaseTypes = {QStringLiteral("KVX"), QStringLiteral("KVD"), QStringLiteral("KV")};
    if (bigTypes.contains(info.DeviceModelType))
        return true;
    return threePhaseTypes.contains(info.DeviceModelType) && info.DeviceTriphaseType == QLatin1String("33");
}

ChartKind chartKind(const DeviceBaseInfo& info)
{
    if (isBigModel(info))
        return ChartKind::Big;
    if (info.DeviceModelType == QLatin1String("QLC")) {
        if (info.DeviceTriphaseType == QLatin1String("31"))
            return ChartKind::Card31;
        if (info.DeviceTriphaseType == QLatin1String("33"))
            return ChartKind::Card33;
    }
    return ChartKind::Small;
}

// Substring replaces in list order, so any text after the card name survives: "SNMP(KV11)_a"
// becomes "KV11(1-3kVA)_a". Every edition other than 2 gets the name unchanged.
QString mapCardModelKey(const QString& deviceName, int edition)
{
    QString key = deviceName;
    if (edition != 2)
        return key;
    static const QList<QPair<QString, QString>> replacements = {
        {QStringLiteral("SNMP(KVX31)"), QStringLiteral("KVX31/11(6-20kVA)")},
        {QStringLiteral("SNMP(KV11)"), QStringLiteral("KV11(1-3kVA)")},
        {QStringLiteral("SNMP(KVC11)"), QStringLiteral("KVC11/KPC11(1-3kVA)")},
        {QStringLiteral("SNMP(VYKV31D)"), QStringLiteral("KV11(1-3kVA)")},
        {QStringLiteral("SNMP(QLC1)"), QStringLiteral("KV11(1-3kVA)")},
        {QStringLiteral("SNMP(ZND31)"), QStringLiteral("ZND31(5-20kVA)")},
    };
    for (const auto& pair : replacements)
        key.replace(pair.first, pair.second, Qt::CaseSensitive);
    return key;
}

QString modelOfKey(const QString& modelKey)
{
    return modelKey.section(QLatin1Char('_'), 0, 0);
}

bool isSmallInputModel(const QString& model)
{
    static const QStringList models = {QStringLiteral("KVC11/KPC11(1-3kVA)"), QStringLiteral("KV11(6-20kVA)"),
                                       QStringLiteral("KVX31/11(6-20kVA)"), QStringLiteral("KV31(10-20kVA)"),
                                       QStringLiteral("KV11(1-3kVA)")};
    return models.contains(model);
}

// Returns {input, output}: run mode 2 gives 3-phase input and 1-phase output. Any other mode, 0
// included, gives 3/3 on the big layout and 1/1 on the small.
Phases layoutPhases(int runMode, bool bigLayout)
{
    switch (runMode) {
    case 1:
        return {3, 3};
    case 2:
        return {3, 1};
    case 3:
        return {1, 1};
    case 4:
        return {1, 3};
    default:
        return bigLayout ? Phases{3, 3} : Phases{1, 1};
    }
}

// ---- value-table rows

const QMap<QString, QStringList>& bindingTable()
{
    static const QMap<QString, QStringList> table = {
        {QStringLiteral("2"), {QStringLiteral("4"), QStringLiteral(" A")}},
        {QStringLiteral("3"), {QStringLiteral("7"), QStringLiteral(" Hz")}},
        {QStringLiteral("14"), {QStringLiteral("16"), QStringLiteral(" A")}},
        {QStringLiteral("15"), {QStringLiteral("19"), QStringLiteral(" Hz")}},
        {QStringLiteral("26"), {QStringLiteral("31"), QStringLiteral(" Hz")}},
        {QStringLiteral("27"), {QStringLiteral("46"), QStringLiteral(" %")}},
        {QStringLiteral("10011"), {QStringLiteral("10013"), QStringLiteral(" A")}},
        {QStringLiteral("10012"), {QStringLiteral("10016"), QStringLiteral(" Hz")}},
        {QStringLiteral("10023"), {QStringLiteral("10025"), QStringLiteral(" A")}},
        {QStringLiteral("10024"), {QStringLiteral("10028"), QStringLiteral(" Hz")}},
        {QStringLiteral("10035"), {QStringLiteral("10040"), QStringLiteral(" Hz")}},
        {QStringLiteral("10036"), {QStringLiteral("10055"), QStringLiteral(" %")}},
    };
    return table;
}

QList<RegisterValueInfo> voltageItems(const VisualDataSection& section)
{
    for (const EXmlParser::VisualDataGroup& group : section.groups) {
        if (group.category.contains(QStringLiteral("电压(V)")))
            return group.items;
    }
    return {};
}

QVector<TableRow> initialRows(const VisualDataSection& section)
{
    QVector<TableRow> rows;
    const QList<RegisterValueInfo> items = voltageItems(section);
    for (int i = 0; i < items.size() && i < 3; ++i)
        rows.append({items.at(i).registerIndex, QString()});
    return rows;
}

namespace {

// The pointer points into items and is valid only while that list lives unchanged; with duplicate
// keys the first item wins.
const RegisterValueInfo* findItem(const QList<RegisterValueInfo>& items, const QString& key)
{
    for (const RegisterValueInfo& item : items) {
        if (item.registerIndex == key)
            return &item;
    }
    return nullptr;
}

} // namespace

void fillVoltageRows(QVector<TableRow>& rows, const QList<RegisterValueInfo>& items)
{
    for (TableRow& row : rows) {
        if (const RegisterValueInfo* item = findItem(items, row.key))
            row.text = item->value + QStringLiteral(" V");
    }
}

void fillRowsWithUnits(QVector<TableRow>& rows, const QList<RegisterValueInfo>& items, const QStringList& units)
{
    for (int i = 0; i < rows.size(); ++i) {
        if (const RegisterValueInfo* item = findItem(items, rows.at(i).key))
            rows[i].text = item->value + units.value(i);
    }
}

// Example: with phases 1, a row keyed "2" shows register "4" with " A"; with phases 3, or for a
// key the table lacks such as "5", it shows its own register with " V". The row key is never
// changed.
void fillBoundRows(QVector<TableRow>& rows, const QList<RegisterValueInfo>& items, int phases)
{
    for (TableRow& row : rows) {
        QString wanted = row.key;
        QString unit = QStringLiteral(" V");
        const auto bound = bindingTable().constFind(row.key);
        if (phases == 1 && bound != bindingTable().constEnd()) {
            wanted = bound->at(0);
            unit = bound->at(1);
        }
        if (const RegisterValueInfo* item = findItem(items, wanted))
            row.text = item->value + unit;
    }
}

// Row 0 is never touched. Example: phases 1 turns "10" into "10|hide" with empty text, a repeat
// leaves the key as is, and phases 3 cuts it back to "10". A hidden key matches no register, so a
// later fill leaves the row blank.
void setPhaseRows(QVector<TableRow>& rows, int phases)
{
    for (int i = 1; i < rows.size(); ++i) {
        TableRow& row = rows[i];
        if (phases == 1) {
            if (!row.key.contains(QLatin1Char('|')))
                row.key += QStringLiteral("|hide");
            row.text.clear();
        } else {
            row.key = row.key.section(QLatin1Char('|'), 0, 0);
        }
    }
}

} // namespace FlowChartRules
