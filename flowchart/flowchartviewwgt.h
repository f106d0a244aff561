#pragma once

#include <QWidget>

class GraphicsViewMgr;
class QDockWidget;
class QToolButton;

// The flow chart panel of the overview workspace: a dock card titled
// "机型流程图" that holds the chart's view (GraphicsViewMgr).
// - refreshFlowChart() rebuilds the chart for the selected device;
// - clearFlowChart() empties it.
// The view follows the selected device through the bus by itself.
// GUI thread only.
class FlowChartViewWgt : public QWidget
{
    Q_OBJECT
public:
    explicit FlowChartViewWgt(QWidget* parent = nullptr);

    void refreshFlowChart();
    void clearFlowChart();

    GraphicsViewMgr* view() const { return m_view; }
    QToolButton* titleButton() const { return m_titleBtn; }
    QDockWidget* dock() const { return m_dock; }

protected:
    bool event(QEvent* event) override;

private:
    GraphicsViewMgr* m_view = nullptr;
    QToolButton* m_titleBtn = nullptr;
    QDockWidget* m_dock = nullptr;
};
