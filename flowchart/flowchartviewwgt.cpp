/*
 * Builds the chart panel, a dock card wrapping a GraphicsViewMgr; refresh and clear go straight to
 * that view, and the card title is re-read from the dictionary on each retranslation.
 */
#include "flowchart/flowchartviewwgt.h"

#include "app/appcontext.h"
#include "app/textdictionary.h"
#include "flowchart/graphicsviewmgr.h"
#include "widgets/dockcard.h"

#include <QDockWidget>
#include <QGridLayout>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Also the dictionary key looked up on retranslation.
const QString kTitle = QStringLiteral("机型流程图");

} // namespace

FlowChartViewWgt::FlowChartViewWgt(QWidget* parent)
    : QWidget(parent)
{
    m_view = new GraphicsViewMgr(this);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(10, 25, 20, 0);
    auto* box = new QVBoxLayout;
    box->setSpacing(10);
    const DockCard card = makeDockCard(this, QStringLiteral(":/eZEV/FlowChart.png"), m_view, kTitle);
    m_dock = card.dock;
    m_dock->setMinimumHeight(100);
    m_titleBtn = card.titleBtn;
    box->addWidget(m_dock);
    grid->addLayout(box, 0, 0);
    // A fixed 30-pixel spacer row keeps a gap below the card.
    grid->addItem(new QSpacerItem(20, 30, QSizePolicy::Minimum, QSizePolicy::Fixed), 1, 0);
}

void FlowChartViewWgt::refreshFlowChart()
{
    m_view->buildFlowChart(AppContext::instance().currentDeviceName());
}

void FlowChartViewWgt::clearFlowChart()
{
    m_view->clearScene();
}

bool FlowChartViewWgt::event(QEvent* event)
{
    // The retranslate event is consumed here and never reaches QWidget::event.
    if (event->type() == RetranslateEvent::EventType) {
        m_titleBtn->setText(dictText(kTitle));
        return true;
    }
    return QWidget::event(event);
}
