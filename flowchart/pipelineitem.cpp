/*
 * Draws one pipe as a wide grey base line and, while it is energised and its device is polled, a
 * dotted overlay whose dash offset follows a phase counter. The scene lays the path with
 * updatePosition or updateElbowPath, which read the end items' scene positions, and the rules set
 * its state and colour. stepFlow runs on each timer tick, and a change becomes visible only when
 * the view repaints.
 */
#include "flowchart/pipelineitem.h"

#include "app/devicepolling.h"
#include "flowchart/flowchartrules.h"

#include <QCursor>
#include <QPainter>
#include <QPainterPathStroker>

namespace {

constexpr int kLastPhase = 500;

} // namespace

PipeLineItem::PipeLineItem(QGraphicsItem* startItem, QGraphicsItem* endItem, QGraphicsItem* parent)
    : QObject(nullptr)
    , QGraphicsPathItem(parent)
    , m_startItem(startItem)
    , m_endItem(endItem)
{
    m_basePen = QPen(QBrush(m_baseColor), m_lineWidth, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin);
    m_flowPen = QPen(QBrush(m_flowColor), 6, Qt::DotLine, Qt::SquareCap, Qt::RoundJoin);
    // Dash lengths count in pen widths, so 3 units of the 6-wide pen make 18 px dashes and 18 px
    // gaps.
    m_flowPen.setDashPattern({3, 3, 3, 3});
    setFlags(QGraphicsItem::ItemIsSelectable | QGraphicsItem::ItemIsFocusable |
             QGraphicsItem::ItemSendsGeometryChanges);
    setZValue(FlowChartRules::kPipeZ);
    setAcceptHoverEvents(true);
}

void PipeLineItem::setStartItem(QGraphicsItem* item)
{
    m_startItem = item;
}

void PipeLineItem::setEndItem(QGraphicsItem* item)
{
    m_endItem = item;
}

void PipeLineItem::takeEndPoints()
{
    // An unset item keeps its previous point, which is (0, 0) at first.
    if (m_startItem)
        m_startPoint = m_startItem->scenePos();
    if (m_endItem)
        m_endPoint = m_endItem->scenePos();
}

void PipeLineItem::updatePosition()
{
    if (!scene())
        return;
    takeEndPoints();
    QPainterPath path(m_startPoint);
    path.lineTo(m_endPoint);
    setPath(path);
}

void PipeLineItem::updateShape() {}

void PipeLineItem::updateElbowPath(int dx)
{
    if (!scene())
        return;
    takeEndPoints();
    // Example: start (0, 0), end (100, 50) and dx 40 give corners (40, 0) and (40, 50), then the
    // end (100, 50).
    const double x = m_startPoint.x() + dx;
    QPainterPath path(m_startPoint);
    path.lineTo(x, m_startPoint.y());
    path.lineTo(x, m_endPoint.y());
    path.lineTo(m_endPoint);
    setPath(path);
}

// There is no update here; the new state shows at the view's next timed repaint.
void PipeLineItem::setState(bool active, const int& direction)
{
    m_active = active;
    m_direction = direction;
}

void PipeLineItem::setColor(const QColor& colour)
{
    m_flowColor = colour;
    update();
}

void PipeLineItem::setKind(const int& kind)
{
    m_kind = kind;
}

void PipeLineItem::stepFlow()
{
    ++m_phase;
    if (m_phase > kLastPhase)
        m_phase = 0;
    update();
}

void PipeLineItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->save();
    painter->setPen(m_basePen);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(path());
    if (m_active) {
        // The colour is copied into the pen at paint time, so a colour set while inactive applies
        // once the pipe turns on.
        m_flowPen.setColor(m_flowColor);
        if (currentDevicePolling) {
            // The offset counts in pen widths: each step moves the dashes
            // by 6 pixels, forward towards the end item.
            if (m_direction == 1)
                m_flowPen.setDashOffset(-m_phase);
            else if (m_direction == 0)
                m_flowPen.setDashOffset(m_phase);
            // A direction other than 0 or 1 keeps the offset left from the last paint.
            painter->setPen(m_flowPen);
            painter->drawPath(path());
        }
    }
    painter->restore();
}

QPainterPath PipeLineItem::shape() const
{
    QPainterPathStroker stroker;
    // At 5 wide it is narrower than the 15-wide line, so hover and selection only hit the line's
    // middle.
    stroker.setWidth(5);
    return stroker.createStroke(path());
}

QRectF PipeLineItem::boundingRect() const
{
    if (path().isEmpty())
        return QRectF();
    // Half of 15 is 7.5, plus 1 gives 8.5 on each side. That covers the base pen, whose square
    // caps reach half a width past the ends. An empty path gives an empty rect.
    const double half = m_lineWidth / 2 + 1;
    return path().boundingRect().adjusted(-half, -half, half, half);
}

void PipeLineItem::hoverEnterEvent(QGraphicsSceneHoverEvent* event)
{
    setCursor(Qt::PointingHandCursor);
    QGraphicsPathItem::hoverEnterEvent(event);
}

void PipeLineItem::hoverLeaveEvent(QGraphicsSceneHoverEvent* event)
{
    setCursor(Qt::ArrowCursor);
    QGraphicsPathItem::hoverLeaveEvent(event);
}
