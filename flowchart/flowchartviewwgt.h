#pragma once

#include <QString>
#include <QWidget>

class QGraphicsScene;
class QGraphicsView;

// The flow chart panel of the overview workspace. The chart itself is not
// drawn yet: the panel holds an empty scene and remembers the device it was
// last refreshed for.
// - refreshFlowChart() rebuilds the chart for the selected device;
// - clearFlowChart() empties the scene.
// GUI thread only.
class FlowChartViewWgt : public QWidget
{
    Q_OBJECT
public:
    explicit FlowChartViewWgt(QWidget* parent = nullptr);

    void refreshFlowChart();
    void clearFlowChart();

    QGraphicsScene* scene() const { return m_scene; }
    // The device of the latest refresh; empty after a clearing.
    QString chartDevice() const { return m_chartDevice; }
    // How many times the chart was rebuilt.
    int refreshCount() const { return m_refreshCount; }

private:
    QGraphicsView* m_view = nullptr;
    QGraphicsScene* m_scene = nullptr;
    QString m_chartDevice;
    int m_refreshCount = 0;
};
