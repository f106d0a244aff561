/*
 * Holds the widget-free rules behind the unit data page: which layout a model gets, and where each
 * module name and value sits in the module table. They also decide which texts go into which value
 * cells, build the combo entries, and track the confirmed module through confirm, show, hide and
 * deviceChanged. ModUintData calls these with device keys, register blocks and choices, and acts
 * on what they return.
 */
#include "monitor/moduledatarules.h"

#include "app/textutil.h"

#include "model/modelnames.h"

#include <QPair>
#include <QVector>

namespace ModuleDataRules {

using namespace ModelNames;

Layout layoutOf(const QString& model)
{
    if (isOneOf(model, {&kZnd, &kZnxZex, &kZnd31, &kZn}))
        return Layout::Modular;
    if (model == kKvc11)
        return Layout::Small;
    if (isOneOf(model, {&kKvx, &kKv11Big, &kKvx31, &kKv31, &kKv33, &kKv11Small, &kKvd, &kKpd}))
        return Layout::WithoutUnitData;
    return Layout::Unknown;
}

QString mapCardModelName(const QString& deviceName, int edition)
{
    // Edition 2 replaces every card model text anywhere in the key, in table order. For example,
    // "SNMP(KVC11)_x" becomes kKv11Small followed by "_x".
    if (edition != 2)
        return deviceName;
    // Every card model lands on a modular model or on a model without unit data.
    static const QVector<QPair<QString, QString>> replacements = {
        {QStringLiteral("SNMP(ZND)"), kZnd},       {QStringLiteral("SNMP(ZNX)"), kZnxZex},
        {QStringLiteral("SNMP(ZND31)"), kZnd31},   {QStringLiteral("SNMP(ZN)"), kZn},
        {QStringLiteral("SNMP(KVX)"), kKvx},       {QStringLiteral("SNMP(KVD)"), kKvd},
        {QStringLiteral("SNMP(KPD)"), kKpd},       {QStringLiteral("SNMP(KVX31)"), kKvx31},
        {QStringLiteral("SNMP(KV11)"), kKv11Small}, {QStringLiteral("SNMP(KVC11)"), kKv11Small},
        {QStringLiteral("SNMP(QLC1)"), kKv11Small}, {QStringLiteral("SNMP(QLC3)"), kKv11Small},
        {QStringLiteral("SNMP(VYZN33D)"), kZnd},   {QStringLiteral("SNMP(Auto)"), kZnd},
        {QStringLiteral("SNMP(VYKV31D)"), kKv11Small},
    };
    QString name = deviceName;
    for (const auto& [card, serial] : replacements)
        name.replace(card, serial);
    return name;
}

Layout layoutOfDevice(const QString& deviceName, int edition)
{
    // The key is mapped first and its model part taken second, so a card key gets the layout of
    // the serial model it maps to.
    return layoutOf(modelOf(mapCardModelName(deviceName, edition)));
}

// ---- module table

int modularPairCount(int nameCount)
{
    // Two fewer pairs than names; two names or fewer give 0 pairs.
    return qMax(0, nameCount - 2);
}

int modularNameRow(int pair)
{
    return pair % kModularRows;
}

int modularNameColumn(int pair)
{
    return 2 * (pair / kModularRows);
}

int modularColumnCount(int nameCount, int current)
{
    const int pairs = modularPairCount(nameCount);
    if (pairs == 0)
        return current;
    // A ceiling division: each started column of kModularRows pairs takes two table columns, so
    // kModularRows + 1 pairs need 4 columns.
    return 2 * ((pairs + kModularRows - 1) / kModularRows);
}

namespace {

// Block-1 values of the negative bus, battery, charger and discharge
// quantities; the device sends their magnitude.
bool isNegativeQuantity(int cell)
{
    return cell == 13 || cell == 15 || cell == 17 || cell == 19 || cell == 21;
}

constexpr int kBlock2FirstCell = 52;
constexpr int kBlock2MinTexts = 8;
constexpr int kRectifierVersionCell = 62;
constexpr int kInverterVersionCell = 63;

// Texts first..first+2 joined by "."; empty when the block lacks one.
QString joinedVersion(const QStringList& block, int first)
{
    if (block.size() < first + 3)
        return QString();
    return block.mid(first, 3).join(QLatin1Char('.'));
}

} // namespace

QMap<int, QString> modularCellTexts(const QStringList& block1, const QStringList& block2, int cellCount)
{
    QMap<int, QString> cells;
    // Cells 13 to 21 at odd indices hold magnitudes and are shown negated; the other block-1 texts
    // go through shownValueText.
    for (int i = 0; i < block1.size() && i < cellCount; ++i)
        cells.insert(i, isNegativeQuantity(i) ? negatedValueText(block1.at(i)) : shownValueText(block1.at(i)));

    const int count = block2.size();
    if (count < kBlock2MinTexts)
        return cells;
    // With 10 texts in block 2, k runs 0 to 2 and fills cells 52 to 54. Block 2 needs at least 8
    // texts before anything from it is used.
    for (int k = 0; k <= count - kBlock2MinTexts; ++k) {
        const int cell = kBlock2FirstCell + k;
        if (cell < cellCount)
            cells.insert(cell, block2.at(k));
    }
    // Written after the loop, so these replace any text the loop put in cells 62 and 63. The
    // rectifier version needs texts 11 to 13 (14 texts in all), and the inverter version needs
    // texts 15 to 17 (18 in all); with fewer texts, an empty text is shown.
    if (kRectifierVersionCell < cellCount)
        cells.insert(kRectifierVersionCell, joinedVersion(block2, 11));
    if (kInverterVersionCell < cellCount)
        cells.insert(kInverterVersionCell, joinedVersion(block2, 15));
    return cells;
}

// ---- small table

QString smallTableName(const QStringList& names, int row)
{
    return names.value(kSmallFirstName + row);
}

// ---- module combo box

QStringList moduleComboItems(const QStringList& onlineModules, bool modular)
{
    // The blank first entry reads as 0 in moduleOfComboText.
    QStringList items{QStringLiteral(" ")};
    if (modular)
        items += onlineModules;
    return items;
}

int moduleOfComboText(const QString& text)
{
    // A text that is not a number also gives 0.
    return text.trimmed().toInt();
}

// ---- the confirmed module

std::optional<int> ModuleSelection::confirm(int comboModule)
{
    if (comboModule == m_selected)
        return std::nullopt;
    if (comboModule > 0) {
        m_selected = comboModule;
        return comboModule;
    }
    // The blank entry is recorded as kBlankConfirmed, yet 0 is announced.
    m_selected = kBlankConfirmed;
    return 0;
}

std::optional<int> ModuleSelection::hide(bool deviceSelected, bool unitlessModel)
{
    // A device whose model shows no modules loses its confirmed module on hide, with no
    // announcement.
    if (deviceSelected && unitlessModel) {
        m_selected = kNone;
        return std::nullopt;
    }
    if (deviceSelected && moduleConfirmed())
        return 0;
    return std::nullopt;
}

ModuleSelection::Shown ModuleSelection::show(bool deviceSelected, bool unitlessModel) const
{
    Shown shown;
    if (deviceSelected && unitlessModel)
        return shown;
    // The clear-values flag depends only on the blank confirmation, whether or not a device is
    // selected.
    shown.clearValues = m_selected == kBlankConfirmed;
    if (deviceSelected && moduleConfirmed())
        shown.announce = m_selected;
    return shown;
}

std::optional<int> ModuleSelection::deviceChanged()
{
    if (!moduleConfirmed())
        return std::nullopt;
    // Forgets the confirmed module and asks for 0 to be announced; with nothing confirmed, nothing
    // is announced.
    m_selected = kNone;
    return 0;
}

} // namespace ModuleDataRules
