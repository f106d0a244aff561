#pragma once

#include <QGraphicsObject>
#include <QPen>
#include <QRectF>
#include <QString>

class QGraphicsProxyWidget;
class QSvgRenderer;

// The symbols of the flow chart. COverlay is their common base: a
// rectangle centred on the item's position ((-25, -25, 50, 50) at first), a
// white pen of width 3, the value table a module shows (a child proxy, null
// until the scene gives one) and the symbol id a table refresh goes by
// (0 output, 1 input or mains, 2 battery, 3 bypass, 4 any other symbol).
// The items only react to hovering (arrow cursor); the scene swallows
// presses, moves and wheel turns, so nothing is selected or dragged.
// Each subclass stands at z 65788, above every pipe, and is not movable.
// A picture that does not load writes "<path>加载失败" to the log once and
// leaves the item without a picture. GUI thread only.
class COverlay : public QGraphicsObject
{
    Q_OBJECT
public:
    explicit COverlay(COverlay* parent = nullptr);

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    // Nothing in the base; ComponentGraphicItem swaps its picture.
    virtual void loadSvg(const QString& path);

    void setRect(const QRectF& rect);
    QRectF rect() const { return m_rect; }
    QPen pen() const { return m_pen; }
    void setSymbolId(const int& id);
    int symbolId() const { return m_symbolId; }
    void setValueTable(QGraphicsProxyWidget* table);
    QGraphicsProxyWidget* valueTable() const { return m_valueTable; }

protected:
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;

    // z value, flags and hover of the three symbol kinds.
    void applySymbolSettings();
    // Loads the picture at path into renderer; logs a picture that fails.
    static bool loadPicture(QSvgRenderer* renderer, const QString& path);

    QRectF m_rect{-25, -25, 50, 50};
    QPen m_pen;
    QGraphicsProxyWidget* m_valueTable = nullptr;
    int m_symbolId = 4;
};

// A component symbol (rectifier, inverter, switches): its picture fills the
// item's rectangle.
class ComponentGraphicItem : public COverlay
{
    Q_OBJECT
public:
    ComponentGraphicItem(const QString& svgPath, COverlay* parent = nullptr);
    ~ComponentGraphicItem() override;

    // Replaces the picture (a path that does not load leaves none).
    void loadSvg(const QString& path) override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    // The path last loaded and whether it loaded.
    QString svgPath() const { return m_svgPath; }
    bool hasPicture() const;

private:
    QSvgRenderer* m_renderer = nullptr;
    QString m_svgPath;
};

// The title box above a module: a filled rectangle with the translated
// title in its middle and a small picture left of it. A title the
// dictionary lacks is drawn as no text.
class TitleGraphicItem : public COverlay
{
    Q_OBJECT
public:
    TitleGraphicItem(const QString& svgPath, const QString& title, COverlay* parent = nullptr);
    ~TitleGraphicItem() override;

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    QString title() const { return m_title; }

private:
    QSvgRenderer* m_renderer = nullptr;
    QString m_title;
};

// A module box (output, mains or input, bypass, battery): a rounded outline
// with its title box as a child at (0, -55), rectangle (-51, -15, 102, 30),
// directly above a module rectangle of (-50, -40, 100, 90).
class ModelGraphicItem : public COverlay
{
    Q_OBJECT
public:
    ModelGraphicItem(const QString& svgPath, const QString& title, COverlay* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    TitleGraphicItem* titleItem() const { return m_title; }

private:
    TitleGraphicItem* m_title = nullptr;
};
