#pragma once

#include <QGraphicsDropShadowEffect>
#include <QImage>

// A drop shadow that blurs only when the shape it is cast by changes.
//
// The stock drop shadow blurs the whole widget again on every repaint, even
// when one row of a list inside it changed: on a tall card that is several
// milliseconds of the GUI thread for each update. This effect draws exactly
// the same shadow (same filter, offset, colour and blur radius), but makes
// it once for the widget's shape (the alpha of what it paints, padded by
// the shadow) and size and keeps it; a repaint renders the widget once,
// compares its shape with the kept one and draws the kept shadow and the
// freshly painted widget over it. The shadow is made again only when the
// shape, the size, the device pixel ratio or one of the shadow's settings
// changed, and then from the one rendering of the widget (no second
// rendering, no blur of the widget's colours).
//
// A shadow without blur (radius below 1) and a source of a device pixel
// ratio other than 1 are drawn as the stock effect does, every time.
class CachedShadowEffect : public QGraphicsDropShadowEffect
{
    Q_OBJECT
public:
    explicit CachedShadowEffect(QObject* parent = nullptr);

    // How often the shadow was blurred (tests).
    int blurCount() const { return m_blurs; }

protected:
    void draw(QPainter* painter) override;

private:
    void forget();
    void castShadow(const QPixmap& source, const QImage& shape);

    QImage m_shape;  // the alpha of the source the kept shadow was cast by
    QImage m_shadow; // the kept shadow, the size of the padded source
    int m_blurs = 0;
};
