/*
 * Draws one device's flow chart in a scene and keeps it in step with device data. A build adds a
 * rectifier as the only top-level symbol, makes every other symbol and module its child and joins
 * them with pipes; m_symbolItems and m_pipeItems hold them in creation order. The refresh methods
 * read each module's embedded value table into TableRow records, run a FlowChartRules fill and
 * write the rows back; the update methods do the same for pipes through applyRule and one pipe
 * rule. Both act only on what the last build created.
 */
#include "flowchart/graphicsscenemgr.h"

#include "flowchart/flowchartitems.h"
#include "flowchart/pipelineitem.h"
#include "model/devicelistrole.h"

#include <QGraphicsProxyWidget>
#include <QHeaderView>
#include <QTableWidget>

using namespace FlowChartRules;
using EXmlParser::DeviceLiveState;
using EXmlParser::DeviceRunInfo;
using EXmlParser::RegisterValueInfo;
using EXmlParser::VisualDataSection;

namespace {

const QString kRectifierSvg = QStringLiteral(":/SVG/RectifySvg.svg");
const QString kInverterSvg = QStringLiteral(":/SVG/InverterSvg.svg");
const QString kBypassSwitchSvg = QStringLiteral(":/SVG/BypassSwitchSvg.svg");
const QString kMaintainOpenSvg = QStringLiteral(":/SVG/MaintainSwitchOpenSvg.svg");
const QString kMaintainCloseSvg = QStringLiteral(":/SVG/MaintainSwitchCloseSvg.svg");
const QString kElectricitySvg = QStringLiteral(":/SVG/ElectricitySvg.svg");
const QString kBatterySvg = QStringLiteral(":/SVG/BatterySVG.svg");

// Symbol ids of the modules.
constexpr int kOutputId = 0;
constexpr int kInputId = 1;
constexpr int kBatteryId = 2;
constexpr int kBypassId = 3;
constexpr int kOtherId = 4;

const QStringList kBatteryUnits = {QStringLiteral(" V"), QStringLiteral(" %")};

QTableWidget* makeValueTable(const VisualDataSection& section)
{
    auto* table = new QTableWidget;
    // 100 × 90 matches the module rectangle (-50, -40, 100, 90), and the proxy sits at (-50, -40),
    // so the table covers the module body exactly.
    table->setFixedSize(100, 90);
    table->setColumnCount(1);
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->setFocusPolicy(Qt::NoFocus);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setAlternatingRowColors(false);
    // No grid lines: they are drawn fully transparent.
    table->setStyleSheet(QStringLiteral(
        "border:none;gridline-color:rgba(255, 255, 255, 0);font:12px;selection-background-color:rgb(255, 255, "
        "255);selection-color:rgb(241, 241, 241);background-color:rgb(255, 255, 255);"));
    const QVector<TableRow> rows = initialRows(section);
    table->setRowCount(rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        auto* item = new QTableWidgetItem(QString());
        item->setData(ItemKeyRole, rows.at(i).key);
        item->setData(Qt::TextAlignmentRole, int(Qt::AlignCenter));
        table->setItem(i, 0, item);
    }
    return table;
}

// A missing cell yields an empty row, so row indices stay aligned with the table's.
QVector<TableRow> readRows(const QTableWidget* table)
{
    QVector<TableRow> rows;
    for (int i = 0; i < table->rowCount(); ++i) {
        const QTableWidgetItem* item = table->item(i, 0);
        rows.append(item ? TableRow{item->data(ItemKeyRole).toString(), item->text()} : TableRow{});
    }
    return rows;
}

// Writes only values that differ, so an unchanged row causes no item change; rows past the table's
// end are ignored.
void writeRows(QTableWidget* table, const QVector<TableRow>& rows)
{
    for (int i = 0; i < rows.size() && i < table->rowCount(); ++i) {
        QTableWidgetItem* item = table->item(i, 0);
        if (!item)
            continue;
        if (item->data(ItemKeyRole).toString() != rows.at(i).key)
            item->setData(ItemKeyRole, rows.at(i).key);
        if (item->text() != rows.at(i).text)
            item->setText(rows.at(i).text);
    }
}

} // namespace

GraphicsSceneMgr::GraphicsSceneMgr(QObject* parent)
    : QGraphicsScene(parent)
    , m_registerBindingTable(bindingTable())
{
    setSceneRect(QRectF(-1500, -1500, 3000, 3000));
}

GraphicsSceneMgr::~GraphicsSceneMgr()
{
    clearItems();
}

// ---- building blocks

void GraphicsSceneMgr::addRectifier(const int& symbolId)
{
    // The rectifier is the only symbol added to the scene directly; everything else is its child,
    // placed relative to (-140, 40): the output module at {500, 0} lands at scene (360, 40). Each
    // layout calls this first.
    m_rectifierItem = new ComponentGraphicItem(kRectifierSvg);
    m_rectifierItem->setPos(-140, 40);
    addItem(m_rectifierItem);
    m_rectifierItem->setSymbolId(symbolId);
    m_symbolItems.append(m_rectifierItem);
}

ComponentGraphicItem* GraphicsSceneMgr::addSymbol(const QString& svgPath, const QPointF& pos, const int& symbolId)
{
    // Joins the scene through its parent m_rectifierItem, so no addItem is needed.
    auto* item = new ComponentGraphicItem(svgPath, m_rectifierItem);
    item->setPos(pos);
    item->setSymbolId(symbolId);
    m_symbolItems.append(item);
    return item;
}

COverlay* GraphicsSceneMgr::addModule(const QString& svgPath, const QString& title, const QPointF& pos,
                                      const int& symbolId, const VisualDataSection& section)
{
    auto* module = new ModelGraphicItem(svgPath, title, m_rectifierItem);
    module->setRect(QRectF(-50, -40, 100, 90));
    module->setPos(pos);
    module->setSymbolId(symbolId);
    // The proxy is a child of the module, so it moves and is deleted with it; tableOf reads the
    // table back through it.
    auto* proxy = new QGraphicsProxyWidget(module);
    module->setValueTable(proxy);
    m_symbolItems.append(module);
    proxy->setWidget(makeValueTable(section));
    proxy->setPos(-50, -40);
    return module;
}

void GraphicsSceneMgr::appendPipe(PipeLineItem* pipe, int kind)
{
    // The kind is the number the FlowChartRules rules match on.
    pipe->setKind(kind);
    m_pipeItems.append(pipe);
}

void GraphicsSceneMgr::addStraightPipe(QGraphicsItem* start, QGraphicsItem* end, int kind)
{
    auto* pipe = new PipeLineItem(start, end);
    addItem(pipe);
    pipe->updatePosition();
    appendPipe(pipe, kind);
}

void GraphicsSceneMgr::addElbowPipe(QGraphicsItem* start, QGraphicsItem* end, int dx, int kind)
{
    auto* pipe = new PipeLineItem(start, end);
    addItem(pipe);
    pipe->updateElbowPath(dx);
    appendPipe(pipe, kind);
}

// ---- layouts

void GraphicsSceneMgr::buildBigLayout(const DeviceRunInfo& runInfo)
{
    // The big layout makes one pipe of each kind 0 and 2 to 9; kind 1 exists only in the small
    // layout.
    addRectifier(kOtherId);
    COverlay* output = addModule(kElectricitySvg, QStringLiteral("输出"), {500, 0}, kOutputId, runInfo.output);
    COverlay* bypass = addModule(kElectricitySvg, QStringLiteral("旁路"), {-200, -150}, kBypassId, runInfo.byPass);
    COverlay* mains = addModule(kElectricitySvg, QStringLiteral("主路"), {-200, 0}, kInputId, runInfo.mainRoad);
    COverlay* battery = addModule(kBatterySvg, QStringLiteral("电池"), {0, 150}, kBatteryId, runInfo.battery);
    m_maintenanceSwitchItem = addSymbol(kMaintainOpenSvg, {100, -250}, kOtherId);
    ComponentGraphicItem* bypassSwitch = addSymbol(kBypassSwitchSvg, {100, -150}, kOtherId);
    ComponentGraphicItem* inverter = addSymbol(kInverterSvg, {200, 0}, kOtherId);

    addStraightPipe(mains, m_rectifierItem, 0);
    addStraightPipe(m_rectifierItem, inverter, 2);
    addStraightPipe(m_rectifierItem, battery, 3);
    addStraightPipe(inverter, output, 4);
    addStraightPipe(bypass, bypassSwitch, 5);
    addElbowPipe(bypass, m_maintenanceSwitchItem, 150, 6);
    addElbowPipe(bypassSwitch, output, 250, 7);
    addElbowPipe(m_maintenanceSwitchItem, output, 250, 8);
    addElbowPipe(bypassSwitch, inverter, 250, 9);
}

void GraphicsSceneMgr::buildSmallLayout(const DeviceRunInfo& runInfo, const QString& modelKey)
{
    const QString inputTitle =
        isSmallInputModel(modelOfKey(modelKey)) ? QStringLiteral("输入") : QStringLiteral("主路");
    addRectifier(kOtherId);
    COverlay* output = addModule(kElectricitySvg, QStringLiteral("输出"), {500, 0}, kOutputId, runInfo.output);
    COverlay* input = addModule(kElectricitySvg, inputTitle, {-200, 0}, kInputId, runInfo.mainRoad);
    COverlay* battery = addModule(kBatterySvg, QStringLiteral("电池"), {0, 150}, kBatteryId, runInfo.battery);
    ComponentGraphicItem* bypassSwitch = addSymbol(kBypassSwitchSvg, {100, -150}, kOtherId);
    ComponentGraphicItem* inverter = addSymbol(kInverterSvg, {200, 0}, kOtherId);

    // The small layout has pipe kinds 0, 2, 3, 4, 1, 7 and 9 only, so rule steps for kinds 5, 6
    // and 8 find no pipe here.
    addStraightPipe(input, m_rectifierItem, 0);
    addStraightPipe(m_rectifierItem, inverter, 2);
    addStraightPipe(m_rectifierItem, battery, 3);
    addStraightPipe(inverter, output, 4);
    addElbowPipe(input, bypassSwitch, 100, 1);
    addElbowPipe(bypassSwitch, output, 250, 7);
    addElbowPipe(bypassSwitch, inverter, 250, 9);
}

// ---- tables

QTableWidget* GraphicsSceneMgr::tableOf(const COverlay* module)
{
    // Null when there is no module, no proxy, or the proxy holds something other than a
    // QTableWidget.
    if (!module || !module->valueTable())
        return nullptr;
    return qobject_cast<QTableWidget*>(module->valueTable()->widget());
}

QString GraphicsSceneMgr::rowKey(const QTableWidget* table, int row)
{
    const QTableWidgetItem* item = table ? table->item(row, 0) : nullptr;
    return item ? item->data(ItemKeyRole).toString() : QString();
}

void GraphicsSceneMgr::fillModuleTables(int symbolId, const VisualDataSection& section, const RowFill& fill)
{
    // The voltage items are looked up once; each module with the symbol id and a value table gets
    // the same fill as a read, modify and write through TableRow records.
    const QList<RegisterValueInfo> items = voltageItems(section);
    for (COverlay* module : qAsConst(m_symbolItems)) {
        if (!module || module->symbolId() != symbolId)
            continue;
        QTableWidget* table = tableOf(module);
        if (!table)
            continue;
        QVector<TableRow> rows = readRows(table);
        fill(rows, items);
        writeRows(table, rows);
    }
}

void GraphicsSceneMgr::refreshSmallTables(const DeviceRunInfo& runInfo, const QString& modelKey)
{
    // Example: run mode 2 gives input 3, so input rows show their own voltage registers, and
    // output 1, so output rows show the bound partner registers and units.
    const Phases phases = layoutPhases(runInfo.runMode, false);
    fillModuleTables(kInputId, runInfo.mainRoad, [&](QVector<TableRow>& rows, const QList<RegisterValueInfo>& items) {
        fillBoundRows(rows, items, phases.input);
    });
    fillModuleTables(kOutputId, runInfo.output, [&](QVector<TableRow>& rows, const QList<RegisterValueInfo>& items) {
        fillBoundRows(rows, items, phases.output);
    });
    const bool smallModel = isSmallInputModel(modelOfKey(modelKey));
    fillModuleTables(kBatteryId, runInfo.battery, [&](QVector<TableRow>& rows, const QList<RegisterValueInfo>& items) {
        if (smallModel) {
            // The units are stored before the fill reads them: row 0 gets " V", row 1 " %" and row
            // 2 none.
            m_unitList = kBatteryUnits;
            fillRowsWithUnits(rows, items, m_unitList);
        } else {
            fillVoltageRows(rows, items);
        }
    });
}

void GraphicsSceneMgr::refreshBigTables(const DeviceRunInfo& runInfo, const QString& modelKey)
{
    const Phases phases = layoutPhases(runInfo.runMode, true);
    const QString model = modelOfKey(modelKey);
    fillModuleTables(kInputId, runInfo.mainRoad, [&](QVector<TableRow>& rows, const QList<RegisterValueInfo>& items) {
        // Hiding comes first: a row keyed "x|hide" matches no voltage item, so the fill after it
        // leaves the blanked text empty; with three phases the mark is cut and the row fills
        // again.
        setPhaseRows(rows, phases.input);
        fillVoltageRows(rows, items);
    });
    const bool percentBattery = model == QLatin1String("ZND31(5-20kVA)") || model == QLatin1String("SNMP(QLC3)");
    fillModuleTables(kBatteryId, runInfo.battery, [&](QVector<TableRow>& rows, const QList<RegisterValueInfo>& items) {
        if (percentBattery) {
            m_unitList = kBatteryUnits;
            fillRowsWithUnits(rows, items, m_unitList);
        } else {
            fillVoltageRows(rows, items);
        }
    });
    // Only this model binds output rows to partner registers; the same fill serves the bypass and
    // output modules, both with the output phase count.
    const bool boundOutput = model == QLatin1String("ZND31(5-20kVA)");
    const RowFill outputFill = [&](QVector<TableRow>& rows, const QList<RegisterValueInfo>& items) {
        if (boundOutput) {
            fillBoundRows(rows, items, phases.output);
        } else {
            setPhaseRows(rows, phases.output);
            fillVoltageRows(rows, items);
        }
    };
    fillModuleTables(kBypassId, runInfo.byPass, outputFill);
    fillModuleTables(kOutputId, runInfo.output, outputFill);
}

void GraphicsSceneMgr::refreshCardTables(const DeviceRunInfo& runInfo)
{
    const auto withUnits = [this](const QStringList& units) {
        return [this, units](QVector<TableRow>& rows, const QList<RegisterValueInfo>& items) {
            m_unitList = units;
            fillRowsWithUnits(rows, items, m_unitList);
        };
    };
    // Card tables take no phases: units go by row position, so input rows read " V", " A", then
    // "Hz".
    fillModuleTables(kInputId, runInfo.mainRoad, withUnits({" V", " A", "Hz"}));
    fillModuleTables(kBatteryId, runInfo.battery, withUnits(kBatteryUnits));
    fillModuleTables(kOutputId, runInfo.output, withUnits({" V", " Hz", " %"}));
}

// ---- clearing and animation

void GraphicsSceneMgr::clearItems()
{
    // The last first: children go before the rectifier that parents them.
    while (!m_symbolItems.isEmpty()) {
        COverlay* item = m_symbolItems.takeLast();
        if (item)
            removeItem(item);
        delete item;
    }
    while (!m_pipeItems.isEmpty()) {
        PipeLineItem* pipe = m_pipeItems.takeLast();
        if (pipe)
            removeItem(pipe);
        delete pipe;
    }
    // Until the next addRectifier, new children would have no parent in the scene, and
    // updateBigModelStates skips the maintenance switch only while its pointer is null.
    m_rectifierItem = nullptr;
    m_maintenanceSwitchItem = nullptr;
}

void GraphicsSceneMgr::stepAllPipes()
{
    for (PipeLineItem* pipe : qAsConst(m_pipeItems))
        pipe->stepFlow();
}

PipeLineItem* GraphicsSceneMgr::pipeOfKind(int kind) const
{
    // First match in creation order; null when the layout has no pipe of that kind.
    for (PipeLineItem* pipe : m_pipeItems) {
        if (pipe->getKind() == kind)
            return pipe;
    }
    return nullptr;
}

COverlay* GraphicsSceneMgr::moduleOfId(int symbolId) const
{
    // Only items with a value table count, so component symbols never match.
    for (COverlay* item : m_symbolItems) {
        if (item && item->symbolId() == symbolId && item->valueTable())
            return item;
    }
    return nullptr;
}

// ---- state rules

void GraphicsSceneMgr::applyRule(const std::function<void(QVector<PipeLook>&)>& rule)
{
    // Look i belongs to pipe i, since both follow m_pipeItems; a pipe counts as red only when its
    // colour equals Qt::red exactly.
    QVector<PipeLook> looks;
    looks.reserve(m_pipeItems.size());
    for (const PipeLineItem* pipe : qAsConst(m_pipeItems)) {
        looks.append({pipe->getKind(), pipe->isActive(), pipe->direction(), pipe->flowColor() == QColor(Qt::red),
                      pipe->zValue()});
    }
    rule(looks);
    for (int i = 0; i < looks.size(); ++i) {
        PipeLineItem* pipe = m_pipeItems.at(i);
        const PipeLook& look = looks.at(i);
        // Active state and direction are always passed on; colour and z only when they differ.
        pipe->setState(look.active, look.direction);
        // Only a pipe switched on changes its colour; switched off again in
        // the same pass, it keeps the colour it was given.
        const bool red = pipe->flowColor() == QColor(Qt::red);
        if (look.red != red)
            pipe->setColor(look.red ? QColor(Qt::red) : QColor(Qt::green));
        if (pipe->zValue() != look.z)
            pipe->setZValue(look.z);
    }
}

void GraphicsSceneMgr::updatePipeStates(const DeviceLiveState& state)
{
    applyRule([&](QVector<PipeLook>& looks) { applySmallRule(looks, state); });
}

void GraphicsSceneMgr::updateBigModelStates(const DeviceLiveState& state)
{
    // The maintenance switch picture is swapped before the pipes, and only when a big layout has
    // set the pointer.
    if (m_maintenanceSwitchItem)
        m_maintenanceSwitchItem->loadSvg(maintenanceSwitchClosed(state) ? kMaintainCloseSvg : kMaintainOpenSvg);
    // m_bigRule lives in the scene, so the debounce counters carry from one update to the next.
    applyRule([&](QVector<PipeLook>& looks) { applyBigRule(looks, state, m_bigRule); });
}

void GraphicsSceneMgr::updateCardStates33(const DeviceLiveState& state)
{
    applyRule([&](QVector<PipeLook>& looks) { applyCard33Rule(looks, state); });
}

void GraphicsSceneMgr::updateCardStates31(const DeviceLiveState& state)
{
    applyRule([&](QVector<PipeLook>& looks) { applyCard31Rule(looks, state); });
}

// ---- the mouse does nothing here

void GraphicsSceneMgr::mousePressEvent(QGraphicsSceneMouseEvent*) {}
// Each handler drops its event without calling QGraphicsScene, so no item receives presses, moves,
// releases, double-clicks or wheel turns.
void GraphicsSceneMgr::mouseMoveEvent(QGraphicsSceneMouseEvent*) {}
void GraphicsSceneMgr::mouseReleaseEvent(QGraphicsSceneMouseEvent*) {}
void GraphicsSceneMgr::mouseDoubleClickEvent(QGraphicsSceneMouseEvent*) {}
void GraphicsSceneMgr::wheelEvent(QGraphicsSceneWheelEvent*) {}
