#pragma once

#include <QColor>
#include <QGraphicsPathItem>
#include <QObject>
#include <QPen>
#include <QPointF>

// One connection of the flow chart: a thick grey line (15 wide, "#A7AFB7")
// between two symbols; energised, it carries a dotted overlay 6 wide in its
// flow colour whose dashes move 6 pixels per step along the line, from the
// start item towards the end item (direction 1) or back (direction 0).
// - The scene lays the path once (straight or as an elbow) and gives the
//   kind; the rules switch it with setState and colour it with setColor
//   (the colour outlives switching off and on); the view's timer steps the
//   dash phase through 0..500.
// - The overlay is drawn only while the selected device is being polled
//   (currentDevicePolling); otherwise every pipe looks idle.
// - update() calls do not repaint by themselves: the view repaints every
//   step. Not movable; z 65786 at first. GUI thread only.
class PipeLineItem : public QObject, public QGraphicsPathItem
{
    Q_OBJECT
public:
    PipeLineItem(QGraphicsItem* startItem, QGraphicsItem* endItem, QGraphicsItem* parent = nullptr);

    virtual void setStartItem(QGraphicsItem* item);
    virtual void setEndItem(QGraphicsItem* item);
    // A straight line between the two items' scene positions; only while
    // the pipe is in a scene.
    virtual void updatePosition();
    virtual void updateShape();
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    QPainterPath shape() const override;
    // The path with the whole width drawn (the hover shape is narrower).
    QRectF boundingRect() const override;

    // Start point, right by dx, vertically to the end item's height, then
    // to the end point; only while the pipe is in a scene.
    void updateElbowPath(int dx);
    void setState(bool active, const int& direction);
    void setColor(const QColor& colour);
    void setKind(const int& kind);
    int getKind() const { return m_kind; }
    // One dash step: the phase counts 1..500, then 0 again.
    void stepFlow();

    bool isActive() const { return m_active; }
    int direction() const { return m_direction; }
    QColor flowColor() const { return m_flowColor; }
    int phase() const { return m_phase; }
    QPointF startPoint() const { return m_startPoint; }
    QPointF endPoint() const { return m_endPoint; }

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;

private:
    // Takes the scene positions of the items that are set.
    void takeEndPoints();

    QPointF m_startPoint;
    QPointF m_endPoint;
    QColor m_baseColor{QStringLiteral("#A7AFB7")};
    QColor m_flowColor{Qt::green};
    double m_lineWidth = 15.0;
    QGraphicsItem* m_startItem = nullptr;
    QGraphicsItem* m_endItem = nullptr;
    int m_kind = 0;
    bool m_active = false;
    int m_direction = 1;
    int m_phase = 0;
    QPen m_basePen;
    QPen m_flowPen;
};
