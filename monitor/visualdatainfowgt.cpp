/*
 * Shows one live-data section of one device as a table, with a curve card below it, and builds the
 * docked cards either in the constructor or lazily. Table work always goes through buildTable,
 * fillTable and clearTableValues. When the table exists they act at once; until then they become
 * TableOp entries, which keep compacts and ensureUi replays in order after initUi. Titles are
 * deferred the same way through m_pendingTitle. Message-bus and frame-action slots drive
 * showDataPage and curve resets, and live data is passed on to SmallMachineShutdown, whose
 * commands are forwarded to the bus.
 */
#include "monitor/visualdatainfowgt.h"

#include "app/appcontext.h"
#include "app/textdictionary.h"
#include "app/textutil.h"
#include "model/modelnames.h"
#include "monitor/livedatarules.h"
#include "monitor/monitorpage.h"
#include "monitor/smallmachineshutdown.h"
#include "monitor/surveillancelistwgt.h"
#include "widgets/dockcard.h"
#include "widgets/extendlinewgt.h"

#include <QDockWidget>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

using namespace EXmlParser;
using MonitorPage::centredItem;

namespace {

// Past this many kept table operations the cards are made at once.
constexpr int kMostKeptOps = 64;

} // namespace

VisualDataInfoWgt::VisualDataInfoWgt(QWidget* parent, BuildUi build)
    : QWidget(parent)
{
    m_shutdown = new SmallMachineShutdown(this);
    // The shutdown helper's commands leave through this widget's signal, which initConnections
    // forwards to the bus, so they reach it whether or not the cards are built.
    connect(m_shutdown, &SmallMachineShutdown::sendCommand, this, &VisualDataInfoWgt::sigSendCommandContorl);
    // The curve takes its samples from the start: it is cheap, and its line
    // is part of what the page shows once it is shown.
    m_curve = new ExtendLineWgt(this);
    // initUi places m_curve in its card, so the curve must exist first. With OnFirstShow, m_table
    // stays null and every table call until ensureUi is kept.
    if (build == BuildUi::Now)
        initUi();
    initConnections();
}

QTableWidget* VisualDataInfoWgt::table() const
{
    // const_cast lets these const accessors build the cards on first request.
    const_cast<VisualDataInfoWgt*>(this)->ensureUi();
    return m_table;
}

QToolButton* VisualDataInfoWgt::tableTitleBtn() const
{
    const_cast<VisualDataInfoWgt*>(this)->ensureUi();
    return m_tableTitleBtn;
}

QToolButton* VisualDataInfoWgt::curveTitleBtn() const
{
    const_cast<VisualDataInfoWgt*>(this)->ensureUi();
    return m_curveTitleBtn;
}

void VisualDataInfoWgt::setVisible(bool visible)
{
    // Built before it is shown, so that the cards are shown with the page.
    if (visible)
        ensureUi();
    QWidget::setVisible(visible);
}

void VisualDataInfoWgt::ensureUi()
{
    // m_table doubles as the built flag, so initUi and the replay run once.
    if (m_table)
        return;
    initUi();
    // The title waits until now because setTitles writes to the buttons that initUi has just made.
    if (m_titlePending)
        setTitles(m_pendingTitle);
    m_titlePending = false;
    m_pendingTitle.clear();
    // The queue is swapped out, so the replay walks a local copy and m_pendingTable ends up empty.
    // For example, a kept Build, Fill, Clear lays out the rows, writes the texts, then blanks the
    // listed columns.
    const QVector<TableOp> ops = std::exchange(m_pendingTable, {});
    for (const TableOp& op : ops) {
        if (op.kind == TableOp::Build)
            layOutTable(m_table, op.section, op.type, op.phaseCode);
        else if (op.kind == TableOp::Fill)
            fillCells(m_table, op.section);
        else
            clearColumns(m_table, op.columns);
    }
}

void VisualDataInfoWgt::initUi()
{
    m_table = new QTableWidget;
    const DockCard tableCard = makeDockCard(this, QStringLiteral(":/eZEV/Table.png"), m_table);
    tableCard.dock->setMinimumSize(200, 100);
    m_tableTitleBtn = tableCard.titleBtn;
    m_tableTitleBtn->setProperty("ByPassTitleBtnMax", true);

    const DockCard curveCard = makeDockCard(this, QStringLiteral(":/eZEV/LinePic.png"), m_curve);
    curveCard.dock->setMinimumHeight(100);
    m_curveTitleBtn = curveCard.titleBtn;

    // One column with spacing 5 holds the table row above the curve row.
    QVBoxLayout* column = MonitorPage::makeCardColumn(this, 5);
    auto* tableRow = new QHBoxLayout;
    tableRow->setSpacing(5);
    tableRow->addWidget(tableCard.dock);
    auto* curveRow = new QHBoxLayout;
    curveRow->setSpacing(5);
    curveRow->addWidget(curveCard.dock);
    column->addLayout(tableRow);
    column->addLayout(curveRow);
}

void VisualDataInfoWgt::initConnections()
{
    // Without a message bus, neither live data nor selection changes arrive and shutdown commands
    // go nowhere; the frame actions are still connected below.
    if (CMessageBus* bus = AppContext::instance().messageBus()) {
        connect(bus, &CMessageBus::sigVisualDataParser, this,
                [this](QString deviceName, QVector<uint16>&) { slotVisualDataParser(deviceName); });
        connect(bus, &CMessageBus::sigSelSurvelilItemChanged, this,
                [this](QString deviceName, bool) { slotSelSurvelilItemChanged(deviceName); });
        connect(this, &VisualDataInfoWgt::sigSendCommandContorl, bus, &CMessageBus::sigSendCommandContorl);
    }
    // These are the same frame ids the list's context menu uses, so choosing delete or connect
    // there also reaches this page.
    m_frmHelper.connectFrameAction(SurveillanceListWgt::kDeleteActionId, this, &VisualDataInfoWgt::slotDeviceDelete);
    m_frmHelper.connectFrameAction(SurveillanceListWgt::kConnectActionId, this, &VisualDataInfoWgt::slotDeviceConn);
}

void VisualDataInfoWgt::resetCurve(const bool& restart)
{
    m_curve->resetCurve(restart);
}

void VisualDataInfoWgt::setTitles(const QString& title)
{
    // Before the cards exist only the latest title is kept; each later call overwrites it.
    if (!m_table) {
        m_pendingTitle = title;
        m_titlePending = true;
        return;
    }
    m_tableTitleBtn->setText(title);
    m_curveTitleBtn->setText(title);
}

void VisualDataInfoWgt::showDataPage(const QString& deviceName, int type)
{
    DeviceProfile profile;
    // An unknown device changes nothing, not even m_deviceName.
    if (!AppContext::instance().getDeviceProfile(deviceName, profile))
        return;
    m_deviceName = deviceName;
    const VisualDataSection* section = liveDataSection(profile.runInfo, type);
    // A type with no section leaves m_pageType, the titles and the table untouched, but the device
    // name is already stored.
    if (!section)
        return;
    m_pageType = type;
    setTitles(dictText(liveDataPageTitle(type)));
    // The phase code of the page's device, just read.
    buildTable(*section, profile.runInfo.runMode);
    // The fill follows the build so that the freshly made empty value cells receive the texts.
    fillTable(*section);
    addCurveSample(*section);
}

void VisualDataInfoWgt::keep(TableOp op)
{
    if (op.kind == TableOp::Build) {
        // A table laid out anew with both counts forgets everything before.
        const LiveTableLayout layout = liveTableLayout(op.section, op.type, op.phaseCode);
        // Non-negative rows and columns are set outright, so earlier kept ops cannot affect the
        // result and are dropped. If either count is negative, the earlier layout partly survives
        // and the history stays.
        if (layout.rows >= 0 && layout.columns >= 0)
            m_pendingTable.clear();
    } else if (op.kind == TableOp::Fill && !m_pendingTable.isEmpty() &&
               m_pendingTable.last().kind == TableOp::Fill) {
        // Values of the same shape replace the ones before (live data come
        // every poll while the page is hidden).
        const VisualDataSection& last = m_pendingTable.last().section;
        // Shape means the same group count and the same item count per group. For example, two
        // fills of groups with 2, 2 and 2 items collapse into the later one, while 2, 2, 3 after
        // 2, 2, 2 keeps both.
        bool sameShape = last.groups.size() == op.section.groups.size();
        for (int i = 0; sameShape && i < last.groups.size(); ++i)
            sameShape = last.groups.at(i).items.size() == op.section.groups.at(i).items.size();
        if (sameShape)
            m_pendingTable.removeLast();
    }
    m_pendingTable.append(std::move(op));
    // A list that keeps growing costs more than the table itself.
    if (m_pendingTable.size() > kMostKeptOps)
        ensureUi();
}

void VisualDataInfoWgt::buildTable(const VisualDataSection& section, int phaseCode)
{
    if (!m_table) {
        TableOp op;
        op.kind = TableOp::Build;
        op.section = section;
        // The page type is captured now, since m_pageType may change before the replay.
        op.type = m_pageType;
        op.phaseCode = phaseCode;
        keep(std::move(op));
        return;
    }
    layOutTable(m_table, section, m_pageType, phaseCode);
}

void VisualDataInfoWgt::fillTable(const VisualDataSection& section)
{
    if (!m_table) {
        TableOp op;
        op.kind = TableOp::Fill;
        op.section = section;
        keep(std::move(op));
        return;
    }
    fillCells(m_table, section);
}

void VisualDataInfoWgt::clearTableValues()
{
    // The columns come from the current device's model now, so a later device change does not
    // alter what a kept Clear empties.
    const QList<int> columns = clearedValueColumns(ModelNames::modelOf(m_deviceName));
    if (!m_table) {
        TableOp op;
        op.kind = TableOp::Clear;
        op.columns = columns;
        keep(std::move(op));
        return;
    }
    clearColumns(m_table, columns);
}

void VisualDataInfoWgt::layOutTable(QTableWidget* table, const VisualDataSection& section, int type, int phaseCode)
{
    // clear() also drops the header labels of the previous layout.
    table->clear();
    table->setFocusPolicy(Qt::NoFocus);
    table->horizontalHeader()->setVisible(true);
    table->verticalHeader()->setVisible(true);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setAlternatingRowColors(true);

    const LiveTableLayout layout = liveTableLayout(section, type, phaseCode);
    // A negative count leaves that dimension as it was before.
    if (layout.rows >= 0)
        table->setRowCount(layout.rows);
    if (layout.columns >= 0)
        table->setColumnCount(layout.columns);

    // Groups beyond the row count are skipped. Column 0 gets the translated category, and value j
    // goes to column j+1.
    for (int i = 0; i < section.groups.size() && i < table->rowCount(); ++i) {
        const VisualDataGroup& group = section.groups.at(i);
        QTableWidgetItem* category = centredItem();
        const QString text = dictText(group.category);
        category->setText(text);
        category->setToolTip(text);
        table->setItem(i, 0, category);
        // Only cells inside the table: the rest has no column to show in.
        for (int j = 0; j < layout.valueColumns && j < group.items.size() && j + 1 < table->columnCount(); ++j)
            table->setItem(i, j + 1, centredItem());
    }
    table->setHorizontalHeaderLabels(layout.headerLabels);
    table->horizontalHeader()->setVisible(!layout.headerHidden);
}

void VisualDataInfoWgt::fillCells(QTableWidget* table, const VisualDataSection& section)
{
    for (int i = 0; i < section.groups.size(); ++i) {
        const QList<RegisterValueInfo>& items = section.groups.at(i).items;
        for (int j = 0; j < items.size(); ++j) {
            // Only cells made by layOutTable receive text; surplus values are dropped, so a fill
            // never grows the table.
            if (QTableWidgetItem* cell = table->item(i, j + 1))
                cell->setText(shownValueText(items.at(j).value));
        }
    }
}

void VisualDataInfoWgt::clearColumns(QTableWidget* table, const QList<int>& columns)
{
    for (int row = 0; row < table->rowCount(); ++row) {
        for (int column : columns) {
            // Rows without an item in a listed column are skipped.
            if (QTableWidgetItem* cell = table->item(row, column))
                cell->setText(QString());
        }
    }
}

void VisualDataInfoWgt::addCurveSample(const VisualDataSection& section)
{
    QString value;
    // Nothing is added when the section has no first value.
    if (firstLiveValue(section, value))
        m_curve->addValue(value, liveDataAxisMax(m_pageType));
}

void VisualDataInfoWgt::slotVisualDataParser(QString deviceName)
{
    // Only the page's own device, and only while it is the selected one:
    // card devices polled in the background announce their data too.
    if (deviceName != m_deviceName || !AppContext::instance().isCurrentDevice(deviceName))
        return;
    DeviceProfile profile;
    if (!AppContext::instance().getDeviceProfile(deviceName, profile))
        return;
    // Only texts and the curve are refreshed; the layout built by showDataPage stays.
    if (const VisualDataSection* section = liveDataSection(profile.runInfo, m_pageType)) {
        fillTable(*section);
        addCurveSample(*section);
    }
    // Shutdown handling runs even when the page type yields no section.
    m_shutdown->onLiveData(deviceName, profile);
}

void VisualDataInfoWgt::slotSelSurvelilItemChanged(QString deviceName)
{
    DeviceProfile profile;
    // The curve restarts only for a known device other than the one shown. showDataPage then runs
    // for any name, and for an unknown device it changes nothing.
    if (deviceName != m_deviceName && AppContext::instance().getDeviceProfile(deviceName, profile))
        m_curve->resetCurve(true);
    showDataPage(deviceName, m_pageType);
}

void VisualDataInfoWgt::slotDeviceDelete()
{
    // The device list has removed the device already and selected the next.
    AppContext& context = AppContext::instance();
    DeviceProfile profile;
    // If a current device remains, the page switches only when it differs from the one shown, so
    // deleting another device keeps the curve running.
    if (context.getCurrentDeviceProfile(profile)) {
        const QString selected = context.currentDeviceName();
        if (selected != m_deviceName) {
            m_curve->resetCurve(true);
            showDataPage(selected, m_pageType);
        }
        return;
    }
    // No device left: empty cells and an empty curve on the page's range.
    clearTableValues();
    m_curve->addValue(QString(), liveDataAxisMax(m_pageType));
    m_curve->resetCurve(true);
}

void VisualDataInfoWgt::slotDeviceConn()
{
    m_curve->resetCurve(true);
}

bool VisualDataInfoWgt::event(QEvent* event)
{
    // The retranslate event is consumed here and never reaches QWidget::event. showDataPage
    // re-reads the profile, so an unknown device or a type without a section leaves the page as it
    // was.
    if (event->type() == RetranslateEvent::EventType) {
        showDataPage(m_deviceName, m_pageType);
        return true;
    }
    return QWidget::event(event);
}
