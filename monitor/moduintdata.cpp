/*
 * Lays out the selected device's unit data as a table of names and value cells, according to the
 * layout of its model (modular, small, or without unit data). It also fills the online-module
 * combo box and announces the confirmed module on the message bus. Every change to a part goes
 * through keep(): until the parts are built, on first show or first request, operations are queued
 * in m_pendingUi, thinned to what would still show, and replayed in order by ensureUi(). Bus
 * announcements for the selected device pass through followSelectedDevice first, so values are
 * written into a table laid out for that device. The confirmed module lives in m_selection, whose
 * answers decide what announceModule sends.
 */
#include "monitor/moduintdata.h"

#include "app/appcontext.h"
#include "app/messagebus.h"
#include "app/prompt.h"
#include "app/settingsfiles.h"
#include "app/textdictionary.h"
#include "monitor/monitorpage.h"
#include "widgets/dockcard.h"

#include <QComboBox>
#include <QDockWidget>
#include <QGridLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>
#include <utility>

using namespace ModuleDataRules;
using namespace MonitorPage;
using EXmlParser::DeviceLiveState;
using EXmlParser::DeviceProfile;
using EXmlParser::DeviceStatusTable;
using EXmlParser::UnitData;

namespace {

// Past this many kept operations the parts are made at once: they are
// cheaper than an ever longer list.
constexpr int kMostKeptOps = 64;

} // namespace

ModUintData::ModUintData(QWidget* parent, BuildUi build)
    : QWidget(parent), m_bus(AppContext::instance().messageBus())
{
    if (build == BuildUi::Now)
        initUi();
    // Connections are made in both build modes, so announcements that arrive before the first show
    // reach keep() and are queued.
    initConnections();
    // Protocol 2 gives edition 2, anything else gives edition 1; layoutOf passes the edition on,
    // and edition 2 maps card model names to serial ones before the layout is chosen.
    m_edition = getConnProtocol() == 2 ? 2 : 1;
}

// ---- parts made on first show

QTableWidget* ModUintData::unitTable() const
{
    // The getters are const, but asking for any part builds all of them and replays the queue, so
    // ensureUi is reached through const_cast.
    const_cast<ModUintData*>(this)->ensureUi();
    return m_unitTable;
}

QWidget* ModUintData::selectorPanel() const
{
    const_cast<ModUintData*>(this)->ensureUi();
    return m_selectorPanel;
}

QTableWidget* ModUintData::selectorTable() const
{
    const_cast<ModUintData*>(this)->ensureUi();
    return m_selectorTable;
}

QComboBox* ModUintData::moduleCombo() const
{
    const_cast<ModUintData*>(this)->ensureUi();
    return m_moduleCombo;
}

QPushButton* ModUintData::okButton() const
{
    const_cast<ModUintData*>(this)->ensureUi();
    return m_okButton;
}

QToolButton* ModUintData::titleButton() const
{
    const_cast<ModUintData*>(this)->ensureUi();
    return m_titleButton;
}

const QList<QTableWidgetItem*>& ModUintData::valueCells() const
{
    const_cast<ModUintData*>(this)->ensureUi();
    return m_valueCells;
}

void ModUintData::setVisible(bool visible)
{
    // Made before it is shown, so that the parts are shown with the page.
    if (visible)
        ensureUi();
    QWidget::setVisible(visible);
}

void ModUintData::ensureUi()
{
    // m_unitTable doubles as the built flag: once initUi has set it, this returns at once, and
    // keep() returns false so that the replayed calls below act on the widgets instead of queueing
    // again.
    if (m_unitTable)
        return;
    initUi();
    // The queue is taken out whole before the replay, so m_pendingUi is left empty.
    const QVector<UiOp> ops = std::exchange(m_pendingUi, {});
    for (const UiOp& op : ops) {
        switch (op.kind) {
        case UiOp::SelectorShown:
            m_selectorPanel->setVisible(op.shown);
            break;
        case UiOp::BuildModular:
            buildModularTable(op.names);
            break;
        case UiOp::BuildSmall:
            buildSmallTable(op.names);
            break;
        case UiOp::ClearTable:
            clearUnitTable();
            break;
        case UiOp::FillCombo:
            m_moduleCombo->clear();
            m_moduleCombo->addItems(op.texts);
            m_moduleCombo->setCurrentIndex(0);
            break;
        // Only the two register blocks are filled in, because updateModularValues reads nothing
        // else from the table.
        case UiOp::ModularValues: {
            EXmlParser::DeviceStatusTable table;
            table.moduleRegs2000 = op.block1;
            table.moduleRegs2073 = op.block2;
            updateModularValues(table);
            break;
        }
        // The texts are written directly, bounded by the value cells that the replayed layout
        // made; a cleared table has none, so nothing is written.
        case UiOp::SmallValues:
            for (int i = 0; i < op.texts.size() && i < m_valueCells.size(); ++i)
                m_valueCells.at(i)->setText(op.texts.at(i));
            break;
        }
    }
}

// Returns false once the parts exist, and the caller then acts on them itself. For example, a
// queue of [SelectorShown, BuildSmall, SmallValues with 2 texts] that receives another 2-text
// SmallValues drops the old one and appends the new, so the queue stays at 3.
bool ModUintData::keep(UiOp op)
{
    if (m_unitTable)
        return false;
    // Only what still shows is kept: a part told anew forgets what it was
    // told before (a modular table without names keeps its column count,
    // so then nothing is forgotten), values of the same shape replace the
    // ones before.
    auto forget = [this](std::initializer_list<UiOp::Kind> kinds) {
        m_pendingUi.erase(std::remove_if(m_pendingUi.begin(), m_pendingUi.end(),
                                         [&kinds](const UiOp& kept) {
                                             return std::find(kinds.begin(), kinds.end(), kept.kind) != kinds.end();
                                         }),
                          m_pendingUi.end());
    };
    const auto tableKinds = {UiOp::BuildModular, UiOp::BuildSmall, UiOp::ClearTable, UiOp::ModularValues,
                             UiOp::SmallValues};
    switch (op.kind) {
    case UiOp::SelectorShown:
        forget({UiOp::SelectorShown});
        break;
    case UiOp::FillCombo:
        forget({UiOp::FillCombo});
        break;
    case UiOp::BuildModular:
        if (modularPairCount(op.names.size()) > 0)
            forget(tableKinds);
        break;
    case UiOp::BuildSmall:
    case UiOp::ClearTable:
        forget(tableKinds);
        break;
    case UiOp::ModularValues:
    case UiOp::SmallValues:
        // Walks back from the newest kept operation, skipping the selector and combo operations,
        // which do not touch the table. Only the newest table operation is examined: if it holds
        // values of the same kind and the same sizes it is replaced; otherwise the new values are
        // queued after it. For example, ModularValues with blocks of 40 and 20 texts replaces an
        // older 40/20 one but not an older 40/0 one.
        for (int i = m_pendingUi.size() - 1; i >= 0; --i) {
            const UiOp& last = m_pendingUi.at(i);
            if (last.kind == UiOp::SelectorShown || last.kind == UiOp::FillCombo)
                continue;
            if (last.kind == op.kind && last.texts.size() == op.texts.size() &&
                last.block1.size() == op.block1.size() && last.block2.size() == op.block2.size())
                m_pendingUi.remove(i);
            break;
        }
        break;
    }
    m_pendingUi.append(std::move(op));
    // Building here replays and empties the queue, including the operation just appended, so
    // returning true still holds: the operation has been done.
    if (m_pendingUi.size() > kMostKeptOps)
        ensureUi();
    return true;
}

// ---- layout

void ModUintData::initUi()
{
    QVBoxLayout* box = makeCardColumn(this, 10);

    m_unitTable = new QTableWidget(this);
    m_unitTable->setMinimumHeight(100);
    m_unitTable->verticalHeader()->hide();
    // Each column as wide as its texts, names and values whole: a table
    // wider than the page scrolls sideways.
    m_unitTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    setReadOnlyRows(m_unitTable);
    m_unitTable->setRowCount(kModularRows);
    // The title button is kept because event() resets its text on a language change and uses it to
    // test whether the parts exist.
    const DockCard card = makeDockCard(this, QStringLiteral(":/eZEV/Table.png"), m_unitTable,
                                       QStringLiteral("单元数据"));
    m_titleButton = card.titleBtn;
    box->addWidget(card.dock);

    m_selectorPanel = new QWidget(this);
    m_selectorPanel->setMaximumHeight(80);
    initSelector(m_selectorPanel);
    box->addWidget(m_selectorPanel);
}

void ModUintData::initSelector(QWidget* panel)
{
    auto* grid = new QGridLayout(panel);
    grid->setSpacing(20);
    grid->setContentsMargins(0, 0, 0, 0);
    // A single row holding the label, the module combo box and the OK button, in columns 0 to 2.
    m_selectorTable = new QTableWidget(1, 3, panel);
    m_selectorTable->setColumnWidth(0, 270);
    m_selectorTable->setColumnWidth(1, 150);
    m_selectorTable->setColumnWidth(2, 100);
    m_selectorTable->horizontalHeader()->hide();
    m_selectorTable->verticalHeader()->hide();
    setReadOnlyRows(m_selectorTable);
    m_selectorLabel = centredItem(dictText("在线模块号:"));
    m_selectorTable->setItem(0, 0, m_selectorLabel);
    m_moduleCombo = new QComboBox(m_selectorTable);
    m_selectorTable->setCellWidget(0, 1, m_moduleCombo);
    m_okButton = new QPushButton(dictText("确定"), m_selectorTable);
    m_selectorTable->setCellWidget(0, 2, m_okButton);
    grid->addWidget(m_selectorTable, 0, 0);
    connect(m_okButton, &QPushButton::clicked, this, &ModUintData::slotOkBtnClicked);
}

void ModUintData::initConnections()
{
    if (m_bus) {
        // The second argument of sigStatusDataParser is not used.
        connect(m_bus, &CMessageBus::sigStatusDataParser, this,
                [this](QString deviceName, QString) { slotVisualDataParser(deviceName); });
        connect(m_bus, &CMessageBus::sigSelSurvelilItemChanged, this, &ModUintData::slotModDataItemChanged);
        connect(m_bus, &CMessageBus::sigModuleDataParser, this, &ModUintData::slotInitDataItem);
        connect(m_bus, &CMessageBus::sigGetModuintDataWgtModID, this, &ModUintData::slotGetOptionIndexRecord);
    }
}

Layout ModUintData::layoutOf(const QString& deviceName) const
{
    return layoutOfDevice(deviceName, m_edition);
}

void ModUintData::reloadDevice(const QString& deviceName)
{
    // A confirmed module belongs to the device shown: withdrawn when the
    // page shows another.
    if (deviceName != m_deviceName)
        withdrawModule();
    // The name is stored even when the profile lookup fails, so a later language change reloads
    // this device.
    m_deviceName = deviceName;
    DeviceProfile profile;
    // A device missing from the profile map leaves the page laid out as before.
    if (!AppContext::instance().getDeviceProfile(deviceName, profile))
        return;
    auto showSelector = [this](bool shown) {
        UiOp op;
        op.kind = UiOp::SelectorShown;
        op.shown = shown;
        // keep() returns false only when the parts exist, and the panel is then shown or hidden
        // directly.
        if (!keep(std::move(op)))
            m_selectorPanel->setVisible(shown);
    };
    switch (layoutOf(deviceName)) {
    case Layout::Small:
        showSelector(false);
        buildSmallTable(profile.statusTable.unitData);
        break; // the values follow with the next module data announcement
    case Layout::Modular:
        showSelector(true);
        buildModularTable(profile.statusTable.unitData);
        // The modular layout fills the combo box and the values at once from the profile. Both
        // slots do nothing unless deviceName is the selected device.
        slotVisualDataParser(deviceName);
        slotInitDataItem(deviceName);
        break;
    case Layout::WithoutUnitData:
        showSelector(false);
        clearUnitTable();
        break;
    // An unknown model changes neither the selector nor the table.
    case Layout::Unknown:
        break;
    }
}

QTableWidgetItem* ModUintData::addValueCell(int row, int column)
{
    // m_valueCells keeps the cells in the order they were made; that order is the index
    // updateModularValues and updateSmallValues write by.
    QTableWidgetItem* cell = valueItem();
    m_unitTable->setItem(row, column, cell);
    m_valueCells << cell;
    return cell;
}

void ModUintData::buildModularTable(const QList<UnitData>& names)
{
    UiOp op;
    op.kind = UiOp::BuildModular;
    op.names = names;
    if (keep(std::move(op)))
        return;
    m_unitTable->clearContents();
    m_unitTable->horizontalHeader()->hide();
    m_unitTable->setRowCount(kModularRows);
    m_unitTable->resizeColumnsToContents();
    // Passing the current column count keeps the columns when there are no pairs. Pair i goes to
    // row i % kModularRows and column 2 * (i / kModularRows), with its value one column to the
    // right. The loop reads names 0 to count-3, so the last two names are not laid out.
    m_unitTable->setColumnCount(modularColumnCount(names.size(), m_unitTable->columnCount()));
    m_valueCells.clear();
    for (int i = 0; i < modularPairCount(names.size()); ++i) {
        const int row = modularNameRow(i);
        const int column = modularNameColumn(i);
        m_unitTable->setItem(row, column, nameItem(names.at(i).modname));
        addValueCell(row, column + 1);
    }
}

void ModUintData::buildSmallTable(const QList<UnitData>& names)
{
    UiOp op;
    op.kind = UiOp::BuildSmall;
    op.names = names;
    if (keep(std::move(op)))
        return;
    // Rows take names from kSmallFirstName onward through smallTableName; a row past the end of
    // the list gets an empty name.
    QStringList texts;
    for (const UnitData& name : names)
        texts << name.modname;
    m_unitTable->clearContents();
    m_unitTable->horizontalHeader()->hide();
    m_unitTable->setRowCount(kSmallRows);
    m_unitTable->resizeColumnsToContents();
    m_unitTable->setColumnCount(2);
    m_valueCells.clear();
    for (int row = 0; row < kSmallRows; ++row) {
        m_unitTable->setItem(row, 0, nameItem(smallTableName(texts, row)));
        addValueCell(row, 1);
    }
}

void ModUintData::clearUnitTable()
{
    UiOp op;
    op.kind = UiOp::ClearTable;
    if (keep(std::move(op)))
        return;
    // Zero rows, zero columns and no value cells, so later value writes change nothing: their
    // loops are bounded by m_valueCells, and modularCellTexts with a cell count of 0 returns an
    // empty map.
    m_unitTable->clearContents();
    m_unitTable->horizontalHeader()->hide();
    m_unitTable->setRowCount(0);
    m_unitTable->resizeColumnsToContents();
    m_unitTable->setColumnCount(0);
    m_valueCells.clear();
}

void ModUintData::fillModuleCombo(const QStringList& onlineModules)
{
    // The entries are computed before keep(), so a replay uses the layout the device had at the
    // time of the call, not at build time. The first entry is always blank, and online modules are
    // added only for the modular layout.
    const QStringList items = moduleComboItems(onlineModules, layoutOf(m_deviceName) == Layout::Modular);
    UiOp op;
    op.kind = UiOp::FillCombo;
    op.texts = items;
    if (keep(std::move(op)))
        return;
    m_moduleCombo->clear();
    m_moduleCombo->addItems(items);
    m_moduleCombo->setCurrentIndex(0);
}

// ---- the selected device

QString ModUintData::selectedDevice() const
{
    return AppContext::instance().currentDeviceName();
}

void ModUintData::followSelectedDevice()
{
    const QString selected = selectedDevice();
    // An empty selection or the device already shown leaves the page as it is.
    if (!selected.isEmpty() && selected != m_deviceName)
        reloadDevice(selected);
}

bool ModUintData::selectedDeviceWithoutModules() const
{
    const QString selected = selectedDevice();
    if (selected.isEmpty())
        return false;
    const Layout layout = layoutOf(selected);
    // An unknown layout does not count as "without modules" here.
    return layout == Layout::Small || layout == Layout::WithoutUnitData;
}

void ModUintData::announceModule(int module)
{
    if (m_bus)
        emit m_bus->sigOnlineModuleDataParser(m_deviceName, module);
}

void ModUintData::withdrawModule()
{
    // This runs in reloadDevice before m_deviceName changes, so the 0 is announced for the old
    // device.
    if (const auto module = m_selection.deviceChanged())
        announceModule(*module);
}

// ---- announcements

bool ModUintData::selectedDeviceProfile(const QString& deviceName, DeviceProfile& profile)
{
    // Only announcements of the selected device count. The page follows that device before the
    // profile is read, so the layout matches the values written next.
    if (deviceName.isEmpty() || deviceName != selectedDevice())
        return false;
    followSelectedDevice();
    return AppContext::instance().getDeviceProfile(deviceName, profile);
}

void ModUintData::slotVisualDataParser(QString deviceName)
{
    DeviceProfile profile;
    if (!selectedDeviceProfile(deviceName, profile))
        return;
    const QStringList& online = profile.statusTable.presentUnits;
    // Refilling resets the combo box to index 0. Skipping an unchanged list for the same device
    // keeps the operator's current choice across repeated status announcements.
    if (m_lastModuleList == online && m_comboDeviceName == deviceName)
        return;
    fillModuleCombo(online);
    // Recorded even when the fill was only queued, so a repeat is skipped while the parts are
    // still unbuilt.
    m_comboDeviceName = deviceName;
    m_lastModuleList = online;
}

void ModUintData::slotInitDataItem(QString deviceName)
{
    DeviceProfile profile;
    if (!selectedDeviceProfile(deviceName, profile))
        return;
    // Layouts without unit data and unknown layouts get no values.
    switch (layoutOf(deviceName)) {
    case Layout::Modular:
        updateModularValues(profile.statusTable);
        break;
    case Layout::Small:
        updateSmallValues(profile.liveState);
        break;
    default:
        break;
    }
}

void ModUintData::updateModularValues(const DeviceStatusTable& table)
{
    UiOp op;
    op.kind = UiOp::ModularValues;
    op.block1 = table.moduleRegs2000;
    op.block2 = table.moduleRegs2073;
    if (keep(std::move(op)))
        return;
    // Passing the number of value cells bounds the keys, so every key in the map is a valid index
    // into m_valueCells.
    const QMap<int, QString> cells =
        modularCellTexts(table.moduleRegs2000, table.moduleRegs2073, m_valueCells.size());
    for (auto it = cells.cbegin(); it != cells.cend(); ++it)
        m_valueCells.at(it.key())->setText(it.value());
}

void ModUintData::updateSmallValues(const DeviceLiveState& state)
{
    // Always two texts, so consecutive small-value operations have the same shape and keep()
    // replaces them.
    const QStringList values{state.liveValue64, state.liveValue65};
    UiOp op;
    op.kind = UiOp::SmallValues;
    op.texts = values;
    if (keep(std::move(op)))
        return;
    for (int i = 0; i < values.size() && i < m_valueCells.size(); ++i)
        m_valueCells.at(i)->setText(values.at(i));
}

void ModUintData::slotModDataItemChanged(QString deviceName, bool)
{
    // The confirmed module is withdrawn even when the same device is reselected; reloadDevice
    // withdraws only when the device changes.
    withdrawModule();
    reloadDevice(deviceName);
}

void ModUintData::slotOkBtnClicked()
{
    // Built first because the combo text is read below.
    ensureUi();
    if (selectedDevice().isEmpty()) {
        showPromptBox(dictText("创建设备"));
        return;
    }
    followSelectedDevice();
    // confirm() returns nothing when the chosen module is already the confirmed one, so there is
    // no repeated announcement. The blank entry " " trims to an empty text, toInt gives 0, and 0
    // is announced.
    if (const auto module = m_selection.confirm(moduleOfComboText(m_moduleCombo->currentText())))
        announceModule(*module);
}

void ModUintData::slotGetOptionIndexRecord(int& module)
{
    // The answer is written into the caller's reference; it is not a return value.
    module = m_selection.selected();
}

// ---- shown and hidden

void ModUintData::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The page follows the selection before m_selection is asked, so its answers concern the
    // device the page now shows.
    followSelectedDevice();
    const ModuleSelection::Shown shown =
        m_selection.show(!selectedDevice().isEmpty(), selectedDeviceWithoutModules());
    // Set when the blank entry was the last confirmation; the value cells are emptied on show.
    if (shown.clearValues) {
        for (QTableWidgetItem* cell : qAsConst(m_valueCells))
            cell->setText(QString());
    }
    if (shown.announce)
        announceModule(*shown.announce);
}

void ModUintData::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    followSelectedDevice();
    if (const auto module = m_selection.hide(!selectedDevice().isEmpty(), selectedDeviceWithoutModules()))
        announceModule(*module);
}

bool ModUintData::event(QEvent* event)
{
    if (event->type() == RetranslateEvent::EventType) {
        // Parts made later take the texts of their moment.
        if (m_titleButton) {
            m_titleButton->setText(dictText("单元数据"));
            m_selectorLabel->setText(dictText("在线模块号:"));
            m_okButton->setText(dictText("确定"));
        }
        // The event is consumed here and not passed on to QWidget; the page is laid out again for
        // the device it shows.
        reloadDevice(m_deviceName);
        return true;
    }
    return QWidget::event(event);
}
