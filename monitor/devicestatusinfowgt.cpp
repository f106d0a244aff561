/*
 * Drives the status page. Message bus signals and reloadDevice() fetch the device's profile from
 * the app context, lay out the system and unit tables from it and fill their cells through the
 * status rules. Each table method first checks whether the tables exist; if not, the call is
 * stored through keep() and replayed by ensureUi(). That happens when the page is shown, a part is
 * asked for, or the stored list grows past its limit. The title buttons carry a dynamic property
 * recording whether their dock is expanded, and retranslate() rewrites texts from the kept source
 * names.
 */
#include "monitor/devicestatusinfowgt.h"

#include "app/appcontext.h"
#include "app/messagebus.h"
#include "app/textdictionary.h"
#include "monitor/devicestatusrules.h"
#include "monitor/monitorpage.h"
#include "widgets/dockcard.h"

#include <QDockWidget>
#include <QHeaderView>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

using namespace DeviceStatusRules;
using namespace MonitorPage;
using EXmlParser::DeviceProfile;
using EXmlParser::StatusInfo;
using EXmlParser::UnitStatus;

namespace {

// The dynamic property on each title button; it is true while its dock is expanded, and toggleDock
// reads and flips it.
const char* const kMaxBtn = "MaxBtn";
// The two report kinds refreshStatus acts on; a report of any other kind changes no cell.
const QString kMainStatus = QStringLiteral("MainStatus");
const QString kUnitStatus = QStringLiteral("UnitStatus");
const QString kTableIcon = QStringLiteral(":/eZEV/Table.png");
// Past this many kept table operations the docks are made at once.
constexpr int kMostKeptOps = 64;

} // namespace

// Connections are made in both build modes, so reports that arrive before the UI exists are kept
// and replayed later.
DeviceStatusInfoWgt::DeviceStatusInfoWgt(QWidget* parent, BuildUi build) : QWidget(parent)
{
    if (build == BuildUi::Now)
        initUi();
    initConnections();
}

QTableWidget* DeviceStatusInfoWgt::systemTable() const
{
    // Asking for a part must return a built widget, so the const accessor casts away const to let
    // ensureUi build the page here.
    const_cast<DeviceStatusInfoWgt*>(this)->ensureUi();
    return m_systemTable;
}

QTableWidget* DeviceStatusInfoWgt::unitTable() const
{
    const_cast<DeviceStatusInfoWgt*>(this)->ensureUi();
    return m_unitTable;
}

QToolButton* DeviceStatusInfoWgt::systemTitleButton() const
{
    const_cast<DeviceStatusInfoWgt*>(this)->ensureUi();
    return m_systemTitleBtn;
}

QToolButton* DeviceStatusInfoWgt::unitTitleButton() const
{
    const_cast<DeviceStatusInfoWgt*>(this)->ensureUi();
    return m_unitTitleBtn;
}

QDockWidget* DeviceStatusInfoWgt::systemDockWidget() const
{
    const_cast<DeviceStatusInfoWgt*>(this)->ensureUi();
    return m_systemDock;
}

QDockWidget* DeviceStatusInfoWgt::unitDockWidget() const
{
    const_cast<DeviceStatusInfoWgt*>(this)->ensureUi();
    return m_unitDock;
}

void DeviceStatusInfoWgt::setVisible(bool visible)
{
    // Built before it is shown, so that the docks are shown with the page.
    if (visible)
        ensureUi();
    QWidget::setVisible(visible);
}

void DeviceStatusInfoWgt::ensureUi()
{
    // m_systemTable marks a built page; once initUi has set it, later calls return here.
    if (m_systemTable)
        return;
    initUi();
    // The kept list is taken out and emptied before the replay. The replayed calls find the tables
    // built and act on them directly, so nothing is kept again.
    const QVector<TableOp> ops = std::exchange(m_pendingTables, {});
    for (const TableOp& op : ops) {
        switch (op.kind) {
        case TableOp::LayoutSystem:
            layoutSystemTable(op.items);
            break;
        case TableOp::UpdateSystem:
            updateSystemTable(op.items);
            break;
        case TableOp::LayoutUnit:
            layoutUnitTable(op.units);
            break;
        case TableOp::UpdateUnit:
            updateUnitTable(op.units);
            break;
        }
    }
}

void DeviceStatusInfoWgt::keep(TableOp op)
{
    // Only what still shows is kept: a table laid out anew forgets what it
    // was told before (the system table keeps its column count when it gets
    // no items, so then nothing is forgotten), and new values of the same
    // items replace the ones before.
    const bool system = op.isSystem();
    auto sameTable = [system](const TableOp& other) { return other.isSystem() == system; };
    // Example: with [LayoutSystem(12 items), UpdateSystem(12)] kept, a new LayoutSystem with items
    // drops both, while a LayoutSystem with no items drops nothing and is appended after them.
    if (op.kind == TableOp::LayoutUnit || (op.kind == TableOp::LayoutSystem && !op.items.isEmpty())) {
        m_pendingTables.erase(std::remove_if(m_pendingTables.begin(), m_pendingTables.end(), sameTable),
                              m_pendingTables.end());
    } else if (op.kind == TableOp::UpdateSystem || op.kind == TableOp::UpdateUnit) {
        // Only the newest kept op of the same table is looked at. If it is an update of the same
        // kind and shape (same item count, unit count and bit count per unit), the new one
        // replaces it. Anything else stops the search, so a layout between them is never skipped:
        // [LayoutSystem(12), UpdateSystem(12)] plus UpdateSystem(12) becomes [LayoutSystem(12),
        // new UpdateSystem].
        for (int i = m_pendingTables.size() - 1; i >= 0; --i) {
            const TableOp& last = m_pendingTables.at(i);
            if (!sameTable(last))
                continue;
            bool same = last.kind == op.kind && last.items.size() == op.items.size() &&
                        last.units.size() == op.units.size();
            for (int u = 0; same && u < op.units.size(); ++u)
                same = last.units.at(u).bits.size() == op.units.at(u).bits.size();
            if (same)
                m_pendingTables.remove(i);
            break;
        }
    }
    m_pendingTables.append(std::move(op));
    // A list that keeps growing costs more than the tables themselves.
    if (m_pendingTables.size() > kMostKeptOps)
        ensureUi();
}

void DeviceStatusInfoWgt::initUi()
{
    QVBoxLayout* box = makeCardColumn(this, 5);

    m_systemTable = new QTableWidget(this);
    m_unitTable = new QTableWidget(this);
    const DockCard system = makeDockCard(this, kTableIcon, m_systemTable, QStringLiteral("整机状态"));
    const DockCard unit = makeDockCard(this, kTableIcon, m_unitTable, QStringLiteral("单元状态"));
    m_systemDock = system.dock;
    m_systemTitleBtn = system.titleBtn;
    m_unitDock = unit.dock;
    m_unitTitleBtn = unit.titleBtn;
    // Both docks start expanded.
    for (QToolButton* button : {m_systemTitleBtn, m_unitTitleBtn})
        button->setProperty(kMaxBtn, true);
    // Each handler passes the other dock's button, so toggleDock can refuse to collapse the only
    // expanded dock.
    connect(m_systemTitleBtn, &QToolButton::clicked, this,
            [this] { toggleDock(m_systemTitleBtn, m_unitTitleBtn, m_systemDock, m_systemTable); });
    connect(m_unitTitleBtn, &QToolButton::clicked, this,
            [this] { toggleDock(m_unitTitleBtn, m_systemTitleBtn, m_unitDock, m_unitTable); });
    box->addWidget(m_systemDock);
    box->addWidget(m_unitDock);

    setReadOnlyRows(m_unitTable);
    m_unitTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);

    // The system table always has kSystemRows rows and no row header; its column count comes from
    // layoutSystemTable.
    m_systemTable->setRowCount(kSystemRows);
    m_systemTable->verticalHeader()->hide();
    setReadOnlyRows(m_systemTable);
    m_systemTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
}

void DeviceStatusInfoWgt::initConnections()
{
    CMessageBus* bus = AppContext::instance().messageBus();
    // Without a message bus the page receives no reports and changes only through reloadDevice.
    if (!bus)
        return;
    connect(bus, &CMessageBus::sigStatusDataParser, this, &DeviceStatusInfoWgt::slotVisualDataParser);
    connect(bus, &CMessageBus::sigSelSurvelilItemChanged, this, &DeviceStatusInfoWgt::slotSelSurvelilItemChanged);
}

void DeviceStatusInfoWgt::slotVisualDataParser(QString deviceName, QString kind)
{
    // Remembered for the rest of the run, so later layouts also fill in values.
    m_statusReceived = true;
    refreshStatus(deviceName, kind);
}

void DeviceStatusInfoWgt::slotSelSurvelilItemChanged(QString deviceName)
{
    reloadDevice(deviceName);
}

void DeviceStatusInfoWgt::reloadDevice(const QString& deviceName)
{
    DeviceProfile profile;
    // A device without a profile leaves both the tables and m_deviceName untouched.
    if (!AppContext::instance().getDeviceProfile(deviceName, profile))
        return;
    // Set before the refreshes below, so refreshStatus sees the tables already match and fills
    // cells instead of calling back here.
    m_deviceName = deviceName;
    layoutSystemTable(profile.statusTable.status);
    layoutUnitTable(profile.statusTable.unitStatus);
    // Until a report has come, the tables show names only, with empty value cells.
    if (m_statusReceived) {
        refreshStatus(deviceName, kMainStatus);
        refreshStatus(deviceName, kUnitStatus);
    }
}

void DeviceStatusInfoWgt::refreshStatus(const QString& deviceName, const QString& kind)
{
    // Reports about a device other than the selected one are ignored.
    if (deviceName != AppContext::instance().currentDeviceName())
        return;
    // The selected device, but the tables show another one: lay them out
    // for it first (that fills both).
    if (deviceName != m_deviceName) {
        // m_statusReceived is already true on this path, so reloadDevice lays out and refreshes
        // both tables itself. Having set m_deviceName, its refreshes take the normal branch, and
        // returning here avoids a second update of the same kind.
        reloadDevice(deviceName);
        return;
    }
    DeviceProfile profile;
    if (!AppContext::instance().getDeviceProfile(deviceName, profile))
        return;
    if (kind == kMainStatus)
        updateSystemTable(profile.statusTable.status);
    else if (kind == kUnitStatus)
        updateUnitTable(profile.statusTable.unitStatus);
}

void DeviceStatusInfoWgt::toggleDock(QToolButton* clicked, QToolButton* other, QDockWidget* dock,
                                     QTableWidget* table)
{
    // dockToggle decides from both buttons' flags; it gives Nothing when the clicked dock is the
    // only expanded one.
    switch (dockToggle(clicked->property(kMaxBtn).toBool(), other->property(kMaxBtn).toBool())) {
    case DockToggle::Collapse:
        // With the table hidden, the Maximum vertical policy keeps the dock from claiming extra
        // height.
        dock->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
        table->hide();
        clicked->setProperty(kMaxBtn, false);
        break;
    case DockToggle::Expand:
        dock->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        table->show();
        clicked->setProperty(kMaxBtn, true);
        break;
    case DockToggle::Nothing:
        break;
    }
}

void DeviceStatusInfoWgt::layoutSystemTable(const QList<StatusInfo>& items)
{
    // Before the tables exist, the layout is kept for ensureUi, as are the other three table
    // calls.
    if (!m_systemTable) {
        TableOp op;
        op.kind = TableOp::LayoutSystem;
        op.items = items;
        keep(std::move(op));
        return;
    }
    // clearContents deletes the old cell items, so the stored name item pointers are dropped below
    // as well.
    m_systemTable->clearContents();
    m_systemTable->horizontalHeader()->hide();
    m_systemTable->setRowCount(kSystemRows);
    // Example: 23 items give 2 × ceil(23/10) = 6 columns, and item 15 goes to row 5 with its name
    // in column 2 and value in column 3. With no items the column count stays as it was.
    m_systemTable->setColumnCount(systemColumnCount(items.size(), m_systemTable->columnCount()));
    m_systemNameItems.clear();
    m_systemNames.clear();
    for (int i = 0; i < items.size(); ++i) {
        const int row = i % kSystemRows;
        const int column = 2 * (i / kSystemRows);
        QTableWidgetItem* name = nameItem(items.at(i).name);
        m_systemTable->setItem(row, column, name);
        m_systemNameItems << name;
        m_systemNames << items.at(i).name;

        // Value cells start empty; updateSystemTable finds them again with the same index
        // arithmetic.
        m_systemTable->setItem(row, column + 1, valueItem());
    }
}

void DeviceStatusInfoWgt::updateSystemTable(const QList<StatusInfo>& items)
{
    if (!m_systemTable) {
        TableOp op;
        op.kind = TableOp::UpdateSystem;
        op.items = items;
        keep(std::move(op));
        return;
    }
    for (int i = 0; i < items.size(); ++i) {
        // Indices past the laid-out items find no cell and are skipped.
        QTableWidgetItem* value = m_systemTable->item(i % kSystemRows, 2 * (i / kSystemRows) + 1);
        if (value)
            setShownText(value, statusOptionText(items.at(i).value, items.at(i).optionList));
    }
}

void DeviceStatusInfoWgt::layoutUnitTable(const QList<UnitStatus>& units)
{
    if (!m_unitTable) {
        TableOp op;
        op.kind = TableOp::LayoutUnit;
        op.units = units;
        keep(std::move(op));
        return;
    }
    m_unitTable->clearContents();
    if (units.isEmpty()) {
        m_unitTable->setColumnCount(0);
        m_unitTable->setRowCount(0);
    } else {
        m_unitTable->horizontalHeader()->setDefaultSectionSize(79);
        m_unitTable->setColumnCount(units.size() + 1);
        // Example: 3 units whose first has 8 bits give 4 columns and 8 rows. Row i carries the
        // first unit's bit i name, and each unit's bit i goes into row i.
        m_unitTable->setRowCount(units.first().bits.size());
    }
    m_unitNames.clear();
    m_unitRowItems.clear();
    m_unitRowNames.clear();

    // The empty first label heads the bit name column.
    QStringList labels{QString()};
    for (const UnitStatus& unit : units) {
        labels << dictText(unit.name);
        m_unitNames << unit.name;
    }
    const int rows = m_unitTable->rowCount();
    if (!units.isEmpty()) {
        for (int i = 0; i < units.first().bits.size(); ++i) {
            QTableWidgetItem* name = nameItem(units.first().bits.at(i).name);
            m_unitTable->setItem(i, 0, name);
            m_unitRowItems << name;
            m_unitRowNames << units.first().bits.at(i).name;
        }
    }
    for (int j = 0; j < units.size(); ++j) {
        // A unit with more bits than the first one has no rows for the rest.
        for (int i = 0; i < units.at(j).bits.size() && i < rows; ++i)
            m_unitTable->setItem(i, j + 1, centredItem());
        // Columns hidden by an earlier update for an offline unit are shown again until the next
        // update decides.
        m_unitTable->setColumnHidden(j + 1, false);
    }
    m_unitTable->setHorizontalHeaderLabels(labels);
    fitUnitNameColumn();
}

void DeviceStatusInfoWgt::fitUnitNameColumn()
{
    // 120 pixels, or as wide as the longest bit name where a language
    // needs more: a name is never cut.
    if (m_unitTable->columnCount() == 0)
        return;
    m_unitTable->resizeColumnToContents(0);
    if (m_unitTable->columnWidth(0) < kUnitNameWidth)
        m_unitTable->setColumnWidth(0, kUnitNameWidth);
}

void DeviceStatusInfoWgt::updateUnitTable(const QList<UnitStatus>& units)
{
    if (!m_unitTable) {
        TableOp op;
        op.kind = TableOp::UpdateUnit;
        op.units = units;
        keep(std::move(op));
        return;
    }
    for (int j = 0; j < units.size(); ++j) {
        const UnitStatus& unit = units.at(j);
        for (int i = 0; i < unit.bits.size(); ++i) {
            // Bits beyond the laid-out rows have no cell and are skipped.
            if (QTableWidgetItem* cell = m_unitTable->item(i, j + 1))
                setShownText(cell, unitBitText(unit.online, unit.bits.at(i).value));
        }
        // Example: with 4 units, an offline unit's column is hidden. With exactly 10 units it
        // stays shown, and unitBitText leaves its cells empty.
        m_unitTable->setColumnHidden(j + 1, !unitColumnShown(unit.online, units.size()));
    }
}

void DeviceStatusInfoWgt::retranslate()
{
    // Tables made later take the texts of their moment.
    if (!m_systemTable)
        return;
    // Titles, name cells and unit headers are rewritten from the kept source texts; value cells
    // get their text at the next update.
    m_unitTitleBtn->setText(dictText("单元状态"));
    m_systemTitleBtn->setText(dictText("整机状态"));
    for (int i = 0; i < m_systemNameItems.size(); ++i)
        setShownText(m_systemNameItems.at(i), m_systemNames.at(i));
    for (int i = 0; i < m_unitRowItems.size(); ++i)
        setShownText(m_unitRowItems.at(i), m_unitRowNames.at(i));
    QStringList labels{QString()};
    for (const QString& name : qAsConst(m_unitNames))
        labels << dictText(name);
    m_unitTable->setHorizontalHeaderLabels(labels);
    fitUnitNameColumn();
}

bool DeviceStatusInfoWgt::event(QEvent* event)
{
    // The retranslate event is consumed here and not passed on to QWidget.
    if (event->type() == RetranslateEvent::EventType) {
        retranslate();
        return true;
    }
    return QWidget::event(event);
}
