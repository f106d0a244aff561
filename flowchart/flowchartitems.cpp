/*
 * Defines the graphics items of the flow chart. COverlay holds the rectangle, pen and symbol
 * settings shared by the items and hands mouse events straight to QGraphicsObject.
 * ComponentGraphicItem draws an SVG into that rectangle; TitleGraphicItem draws a coloured box
 * with a dictionary-translated title and a small SVG icon; ModelGraphicItem outlines its rectangle
 * and carries a TitleGraphicItem child above it. Each SVG item owns a QSvgRenderer made without a
 * parent, which it deletes itself.
 */
#include "flowchart/flowchartitems.h"

#include "app/textdictionary.h"
#include "flowchart/flowchartrules.h"

#include <QCursor>
#include <QDebug>
#include <QGraphicsProxyWidget>
#include <QPainter>
#include <QSvgRenderer>

namespace {

// The fill of title boxes and the outline of model frames.
const QColor kBoxColour(181, 203, 133);

} // namespace

// ---- COverlay

COverlay::COverlay(COverlay* parent)
    : QGraphicsObject(parent)
    , m_pen(QColor(255, 255, 255), 3)
{
}

QRectF COverlay::boundingRect() const
{
    return m_rect;
}

// Hit testing and selection use the whole rectangle, the same area as boundingRect.
QPainterPath COverlay::shape() const
{
    QPainterPath path;
    path.addPolygon(QPolygonF(m_rect));
    return path;
}

// Does nothing in the base class.
void COverlay::loadSvg(const QString&) {}

void COverlay::setRect(const QRectF& rect)
{
    // Must come before m_rect changes so the scene drops the old bounds; otherwise the old area
    // may stay painted or the item stay indexed at its old place.
    prepareGeometryChange();
    m_rect = rect;
}

void COverlay::setSymbolId(const int& id)
{
    m_symbolId = id;
}

void COverlay::setValueTable(QGraphicsProxyWidget* table)
{
    m_valueTable = table;
}

void COverlay::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsObject::mouseMoveEvent(event);
}

void COverlay::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsObject::mousePressEvent(event);
}

void COverlay::hoverEnterEvent(QGraphicsSceneHoverEvent* event)
{
    // The arrow cursor is set both on entering and on leaving.
    setCursor(Qt::ArrowCursor);
    QGraphicsObject::hoverEnterEvent(event);
}

void COverlay::hoverLeaveEvent(QGraphicsSceneHoverEvent* event)
{
    setCursor(Qt::ArrowCursor);
    QGraphicsObject::hoverLeaveEvent(event);
}

void COverlay::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsObject::mouseDoubleClickEvent(event);
}

void COverlay::applySymbolSettings()
{
    // Called from each item constructor: puts the item at the common symbol z level, makes it
    // selectable and lets it report geometry changes.
    setZValue(FlowChartRules::kSymbolZ);
    setFlags(QGraphicsItem::ItemIsSelectable | QGraphicsItem::ItemSendsGeometryChanges);
    setAcceptHoverEvents(true);
}

bool COverlay::loadPicture(QSvgRenderer* renderer, const QString& path)
{
    // A failed load is logged with the path and leaves the renderer invalid, which paint then
    // skips.
    if (renderer->load(path))
        return true;
    qDebug().noquote() << path + QStringLiteral("加载失败");
    return false;
}

// ---- ComponentGraphicItem

ComponentGraphicItem::ComponentGraphicItem(const QString& svgPath, COverlay* parent)
    : COverlay(parent)
    , m_renderer(new QSvgRenderer)
    , m_svgPath(svgPath)
{
    applySymbolSettings();
    // The constructor's load result is not kept; hasPicture reports it later through the renderer.
    loadPicture(m_renderer, svgPath);
}

ComponentGraphicItem::~ComponentGraphicItem()
{
    // The renderer has no QObject parent, so it is freed here.
    delete m_renderer;
}

void ComponentGraphicItem::loadSvg(const QString& path)
{
    m_svgPath = path;
    loadPicture(m_renderer, path);
    update();
}

bool ComponentGraphicItem::hasPicture() const
{
    return m_renderer->isValid();
}

void ComponentGraphicItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->save();
    painter->setPen(m_pen);
    painter->setRenderHint(QPainter::Antialiasing, true);
    // A renderer whose last load failed draws nothing.
    if (m_renderer->isValid())
        m_renderer->render(painter, m_rect);
    painter->restore();
}

// ---- TitleGraphicItem

TitleGraphicItem::TitleGraphicItem(const QString& svgPath, const QString& title, COverlay* parent)
    : COverlay(parent)
    , m_renderer(new QSvgRenderer)
    , m_title(title)
{
    applySymbolSettings();
    loadPicture(m_renderer, svgPath);
}

TitleGraphicItem::~TitleGraphicItem()
{
    delete m_renderer;
}

void TitleGraphicItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setBrush(QBrush(kBoxColour));
    // The box takes the current pen of the painter, as none is set here.
    painter->drawRect(m_rect);
    // Centred on the box; a longer translation may run past the 40 units
    // kept for it rather than be cut.
    painter->drawText(QRectF(-20, -12.5, 40, 25), Qt::AlignCenter | Qt::TextDontClip, dictText(m_title));
    // The icon is drawn left of the text area, from x -45 to -30.
    if (m_renderer->isValid())
        m_renderer->render(painter, QRectF(-45, -5, 15, 10));
    painter->restore();
}

// ---- ModelGraphicItem

ModelGraphicItem::ModelGraphicItem(const QString& svgPath, const QString& title, COverlay* parent)
    : COverlay(parent)
{
    applySymbolSettings();
    // As a child item the title moves, shows and is destroyed with the frame; its 102 by 30 box
    // sits 55 units above the frame's origin.
    m_title = new TitleGraphicItem(svgPath, title, this);
    m_title->setRect(QRectF(-51, -15, 102, 30));
    m_title->setPos(0, -55);
}

void ModelGraphicItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    // The colour is set on the member pen itself, so from the first paint on m_pen keeps the box
    // colour.
    m_pen.setColor(kBoxColour);
    painter->setPen(m_pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(m_rect, 1, 1, Qt::AbsoluteSize);
    painter->restore();
}
