#pragma once

// The rules of the module data page: which layout a model gets, the card
// model names mapped to the serial ones, where the names and values of the
// module table sit, which text each value cell shows, what the module combo
// box offers, and the module the page has confirmed with what it announces
// to the device's poll scheduler when the page or the device changes.

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace ModuleDataRules {

// The page's layout for a model (the model part of a device name).
enum class Layout {
    Modular,         // module table of the unit data names, module selector
    Small,           // the two values of the 1-3 kVA model, no selector
    WithoutUnitData, // empty table, no selector
    Unknown          // any other model ("Auto"): the page stays as it is
};
Layout layoutOf(const QString& model);

// In the network-card edition (2) the card model names in a device name
// are replaced by the serial model names whose layout they share (every
// occurrence, in a fixed order); any other edition keeps the name.
QString mapCardModelName(const QString& deviceName, int edition);
// The layout of a device: its model part after the card mapping.
Layout layoutOfDevice(const QString& deviceName, int edition);

// ---- module table (modular models)

// Rows of the module table; pair i sits at row i mod 14, its name in column
// 2 x (i div 14) and its value in the column after it.
constexpr int kModularRows = 14;
// Names the module table shows: every unit data name but the last two,
// which are the 1-3 kVA model's.
int modularPairCount(int nameCount);
int modularNameRow(int pair);
int modularNameColumn(int pair);
// Columns the module table needs for its pairs (ten for the 66 names of the
// modular models); a description without pairs keeps `current`.
int modularColumnCount(int nameCount, int current);

// The texts of the value cells for module block 1 (registers 2001-2052,
// one text each) and module block 2 (its 18 texts: run times, temperatures,
// firmware marks and versions), by cell index, for a table of `cellCount`
// value cells. Block 1 fills cells from 0 (the values of the negative bus
// and battery quantities, cells 13 to 21 odd, with a leading "-"); a block
// 2 of more than 7 texts fills cells 52 on with its texts from 0 on, cell
// 62 with texts 11, 12 and 13 joined by "." and cell 63 with texts 15, 16
// and 17 (a joined cell whose texts the block lacks is emptied). Cells
// that are not listed keep their text; cells beyond `cellCount` are never
// listed.
QMap<int, QString> modularCellTexts(const QStringList& block1, const QStringList& block2, int cellCount);

// ---- small table (1-3 kVA)

// The small table's two rows: the unit data names at 64 and 65 (an empty
// name where the description has none).
constexpr int kSmallFirstName = 64;
constexpr int kSmallRows = 2;
QString smallTableName(const QStringList& names, int row);

// ---- module combo box

// A blank entry, then the online modules (modular models only).
QStringList moduleComboItems(const QStringList& onlineModules, bool modular);
// The module number of a combo entry (the blank is 0).
int moduleOfComboText(const QString& text);

// ---- the confirmed module

// The module the page has confirmed with OK and what it announces to the
// scheduler (through sigOnlineModuleDataParser): module n to poll module n,
// module 0 to poll the main read set again. A confirmed module is polled
// only while the page shows it: it is withdrawn (0 announced) when the page
// hides or the selected device changes, and announced again when the page
// shows.
class ModuleSelection
{
public:
    static constexpr int kNone = 0;            // nothing confirmed
    static constexpr int kBlankConfirmed = 100; // the blank entry was confirmed
    static constexpr int kFirstModule = 1;
    static constexpr int kLastModule = 32;     // two 16-bit words of online flags

    int selected() const { return m_selected; }
    // A module from 1 to 32 is confirmed.
    bool moduleConfirmed() const { return isModule(m_selected); }
    static bool isModule(int value) { return value >= kFirstModule && value <= kLastModule; }

    // OK with the combo box's module (0 for the blank): the module to
    // announce; nothing when it is the one confirmed already.
    std::optional<int> confirm(int comboModule);

    // The page hides. `unitlessModel`: the selected device's model shows no
    // modules (small or without unit data); that forgets the choice.
    // Gives 0 to announce for the selected device while a module is confirmed.
    std::optional<int> hide(bool deviceSelected, bool unitlessModel);

    // The page shows: the confirmed module to announce again for the
    // selected device; `clearValues` once the blank was confirmed.
    struct Shown {
        std::optional<int> announce;
        bool clearValues = false;
    };
    Shown show(bool deviceSelected, bool unitlessModel) const;

    // Another device is selected: 0 to announce for the device shown so
    // far while a module is confirmed (the choice is then forgotten).
    std::optional<int> deviceChanged();

private:
    int m_selected = kNone;
};

} // namespace ModuleDataRules
