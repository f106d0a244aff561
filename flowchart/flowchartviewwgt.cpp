#include "flowchart/flowchartviewwgt.h"

#include "app/appcontext.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGridLayout>

FlowChartViewWgt::FlowChartViewWgt(QWidget* parent)
    : QWidget(parent)
{
    m_scene = new QGraphicsScene(this);
    m_view = new QGraphicsView(m_scene, this);
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view, 0, 0);
}

void FlowChartViewWgt::refreshFlowChart()
{
    m_scene->clear();
    m_chartDevice = AppContext::instance().currentDeviceName();
    ++m_refreshCount;
}

void FlowChartViewWgt::clearFlowChart()
{
    m_scene->clear();
    m_chartDevice.clear();
}
