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

using namespace ModuleDataRules;
using namespace MonitorPage;
using EXmlParser::DeviceLiveState;
using EXmlParser::DeviceProfile;
using EXmlParser::DeviceStatusTable;
using EXmlParser::UnitData;

ModUintData::ModUintData(QWidget* parent)
    : QWidget(parent), m_bus(AppContext::instance().messageBus())
{
    initUi();
    initConnections();
    m_edition = getConnProtocol() == 2 ? 2 : 1;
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
}

void ModUintData::initConnections()
{
    if (m_bus) {
        connect(m_bus, &CMessageBus::sigStatusDataParser, this,
                [this](QString deviceName, QString) { slotVisualDataParser(deviceName); });
        connect(m_bus, &CMessageBus::sigSelSurvelilItemChanged, this, &ModUintData::slotModDataItemChanged);
        connect(m_bus, &CMessageBus::sigModuleDataParser, this, &ModUintData::slotInitDataItem);
        connect(m_bus, &CMessageBus::sigGetModuintDataWgtModID, this, &ModUintData::slotGetOptionIndexRecord);
    }
    connect(m_okButton, &QPushButton::clicked, this, &ModUintData::slotOkBtnClicked);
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
    m_deviceName = deviceName;
    DeviceProfile profile;
    if (!AppContext::instance().getDeviceProfile(deviceName, profile))
        return;
    switch (layoutOf(deviceName)) {
    case Layout::Small:
        m_selectorPanel->hide();
        buildSmallTable(profile.statusTable.unitData);
        break; // the values follow with the next module data announcement
    case Layout::Modular:
        m_selectorPanel->show();
        buildModularTable(profile.statusTable.unitData);
        slotVisualDataParser(deviceName);
        slotInitDataItem(deviceName);
        break;
    case Layout::WithoutUnitData:
        m_selectorPanel->hide();
        clearUnitTable();
        break;
    case Layout::Unknown:
        break;
    }
}

QTableWidgetItem* ModUintData::addValueCell(int row, int column)
{
    QTableWidgetItem* cell = valueItem();
    m_unitTable->setItem(row, column, cell);
    m_valueCells << cell;
    return cell;
}

void ModUintData::buildModularTable(const QList<UnitData>& names)
{
    m_unitTable->clearContents();
    m_unitTable->horizontalHeader()->hide();
    m_unitTable->setRowCount(kModularRows);
    m_unitTable->resizeColumnsToContents();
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
    m_unitTable->clearContents();
    m_unitTable->horizontalHeader()->hide();
    m_unitTable->setRowCount(0);
    m_unitTable->resizeColumnsToContents();
    m_unitTable->setColumnCount(0);
    m_valueCells.clear();
}

void ModUintData::fillModuleCombo(const QStringList& onlineModules)
{
    m_moduleCombo->clear();
    m_moduleCombo->addItems(moduleComboItems(onlineModules, layoutOf(m_deviceName) == Layout::Modular));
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
    if (!selected.isEmpty() && selected != m_deviceName)
        reloadDevice(selected);
}

bool ModUintData::selectedDeviceWithoutModules() const
{
    const QString selected = selectedDevice();
    if (selected.isEmpty())
        return false;
    const Layout layout = layoutOf(selected);
    return layout == Layout::Small || layout == Layout::WithoutUnitData;
}

void ModUintData::announceModule(int module)
{
    if (m_bus)
        emit m_bus->sigOnlineModuleDataParser(m_deviceName, module);
}

void ModUintData::withdrawModule()
{
    if (const auto module = m_selection.deviceChanged())
        announceModule(*module);
}

// ---- announcements

bool ModUintData::selectedDeviceProfile(const QString& deviceName, DeviceProfile& profile)
{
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
    if (m_lastModuleList == online && m_comboDeviceName == deviceName)
        return;
    fillModuleCombo(online);
    m_comboDeviceName = deviceName;
    m_lastModuleList = online;
}

void ModUintData::slotInitDataItem(QString deviceName)
{
    DeviceProfile profile;
    if (!selectedDeviceProfile(deviceName, profile))
        return;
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
    const QMap<int, QString> cells =
        modularCellTexts(table.moduleRegs2000, table.moduleRegs2073, m_valueCells.size());
    for (auto it = cells.cbegin(); it != cells.cend(); ++it)
        m_valueCells.at(it.key())->setText(it.value());
}

void ModUintData::updateSmallValues(const DeviceLiveState& state)
{
    const QStringList values{state.liveValue64, state.liveValue65};
    for (int i = 0; i < values.size() && i < m_valueCells.size(); ++i)
        m_valueCells.at(i)->setText(values.at(i));
}

void ModUintData::slotModDataItemChanged(QString deviceName, bool)
{
    withdrawModule();
    reloadDevice(deviceName);
}

void ModUintData::slotOkBtnClicked()
{
    if (selectedDevice().isEmpty()) {
        showPromptBox(dictText("创建设备"));
        return;
    }
    followSelectedDevice();
    if (const auto module = m_selection.confirm(moduleOfComboText(m_moduleCombo->currentText())))
        announceModule(*module);
}

void ModUintData::slotGetOptionIndexRecord(int& module)
{
    module = m_selection.selected();
}

// ---- shown and hidden

void ModUintData::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    followSelectedDevice();
    const ModuleSelection::Shown shown =
        m_selection.show(!selectedDevice().isEmpty(), selectedDeviceWithoutModules());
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
        m_titleButton->setText(dictText("单元数据"));
        m_selectorLabel->setText(dictText("在线模块号:"));
        m_okButton->setText(dictText("确定"));
        reloadDevice(m_deviceName);
        return true;
    }
    return QWidget::event(event);
}
