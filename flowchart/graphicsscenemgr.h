#pragma once

#include "flowchart/flowchartrules.h"
#include "model/deviceprofile.h"

#include <QGraphicsScene>
#include <QList>
#include <QMap>
#include <QStringList>

class COverlay;
class ComponentGraphicItem;
class PipeLineItem;
class QTableWidget;

// The scene of the flow chart: the single-line diagram of one device's
// power path around the scene point (0, 0) of a 3000 x 3000 rectangle.
// - buildBigLayout / buildSmallLayout lay out the symbols (every one a
//   child of the rectifier at scene (-140, 40)) and the pipes between them,
//   with a value table in each module box; the scene must be empty first.
// - refreshSmallTables / refreshBigTables / refreshCardTables fill the
//   tables from the measurement values of a DeviceRunInfo; the model key
//   is the mapped device name (its part before "_" counts).
// - updatePipeStates / updateBigModelStates / updateCardStates33 /
//   updateCardStates31 run the state rules (FlowChartRules) on the pipes.
// - clearItems destroys the layout; stepAllPipes advances every dash.
// The scene swallows mouse and wheel events. Nothing here repaints: the
// view does every 200 ms. GUI thread only.
class GraphicsSceneMgr : public QGraphicsScene
{
    Q_OBJECT
public:
    explicit GraphicsSceneMgr(QObject* parent = nullptr);
    ~GraphicsSceneMgr() override;

    void buildBigLayout(const EXmlParser::DeviceRunInfo& runInfo);
    void buildSmallLayout(const EXmlParser::DeviceRunInfo& runInfo, const QString& modelKey);
    void refreshSmallTables(const EXmlParser::DeviceRunInfo& runInfo, const QString& modelKey);
    void refreshBigTables(const EXmlParser::DeviceRunInfo& runInfo, const QString& modelKey);
    void refreshCardTables(const EXmlParser::DeviceRunInfo& runInfo);
    void clearItems();
    void stepAllPipes();

    void updatePipeStates(const EXmlParser::DeviceLiveState& state);
    void updateBigModelStates(const EXmlParser::DeviceLiveState& state);
    void updateCardStates33(const EXmlParser::DeviceLiveState& state);
    void updateCardStates31(const EXmlParser::DeviceLiveState& state);

    // What the layout holds, in creation order.
    const QList<COverlay*>& symbolItems() const { return m_symbolItems; }
    const QList<PipeLineItem*>& pipeItems() const { return m_pipeItems; }
    ComponentGraphicItem* rectifierItem() const { return m_rectifierItem; }
    ComponentGraphicItem* maintenanceSwitchItem() const { return m_maintenanceSwitchItem; }
    // The first pipe of a kind, or null.
    PipeLineItem* pipeOfKind(int kind) const;
    // The first module of a symbol id, or null; its value table's widget.
    COverlay* moduleOfId(int symbolId) const;
    static QTableWidget* tableOf(const COverlay* module);
    QStringList unitList() const { return m_unitList; }
    FlowChartRules::BigRuleMemory bigRuleMemory() const { return m_bigRule; }

    // Row register of a table row (its ItemKeyRole).
    static QString rowKey(const QTableWidget* table, int row);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
    void wheelEvent(QGraphicsSceneWheelEvent* event) override;

private:
    enum Section { MainRoad, Output, Battery, ByPass };
    // A module's row fill, given the section's voltage items.
    using RowFill = std::function<void(QVector<FlowChartRules::TableRow>&,
                                       const QList<EXmlParser::RegisterValueInfo>&)>;

    void addRectifier(const int& symbolId);
    ComponentGraphicItem* addSymbol(const QString& svgPath, const QPointF& pos, const int& symbolId);
    COverlay* addModule(const QString& svgPath, const QString& title, const QPointF& pos, const int& symbolId,
                        const EXmlParser::VisualDataSection& section);
    void addStraightPipe(QGraphicsItem* start, QGraphicsItem* end, int kind);
    void addElbowPipe(QGraphicsItem* start, QGraphicsItem* end, int dx, int kind);
    void appendPipe(PipeLineItem* pipe, int kind);

    // Runs fill on the table of every module of the symbol id with the
    // voltage items of the section.
    void fillModuleTables(int symbolId, const EXmlParser::VisualDataSection& section, const RowFill& fill);
    // Copies the pipes into the rule records, runs the rule, copies back.
    void applyRule(const std::function<void(QVector<FlowChartRules::PipeLook>&)>& rule);

    ComponentGraphicItem* m_rectifierItem = nullptr;
    ComponentGraphicItem* m_maintenanceSwitchItem = nullptr;
    QList<COverlay*> m_symbolItems;
    QList<PipeLineItem*> m_pipeItems;
    QMap<QString, QStringList> m_registerBindingTable;
    QStringList m_unitList;
    FlowChartRules::BigRuleMemory m_bigRule;
};
