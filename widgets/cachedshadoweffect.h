#pragma once

#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QVector>

// A drop shadow that blurs only when the shape it is cast by changes.
//
// The stock drop shadow blurs the whole widget again on every repaint, even
// when one row of a list inside it changed: on a tall card that is several
// milliseconds of the GUI thread for each update. This effect draws the
// same shadow (same filter, offset, colour and blur radius; its pixels
// within two levels of the stock ones), but makes it once for the widget's
// shape (the alpha of what it paints, padded by
// the shadow) and size and keeps it; a repaint renders the widget once,
// compares its shape with the kept one and draws the kept shadow and the
// freshly painted widget over it. Only the parts of the shadow around the
// widget's opaque core are kept and drawn (the widget hides the rest).
// The shadow is made again only when the shape, the size, the device pixel
// ratio or one of the shadow's settings changed, and then from the one
// rendering of the widget (no second rendering, no blur of its colours; for
// a whole-pixel offset the alpha alone is halved and blurred, and only the
// kept parts are scaled back up).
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
    // A piece of the kept shadow and where it lies in the padded source.
    struct ShadowPart {
        QPoint at;
        QImage image;
    };
    // A core smaller than this either way is not left out.
    static constexpr int kLeastCore = 32;

    void forget();
    void castShadow(const QPixmap& source, const QImage& shape);
    // The blurred alpha of the moved source: whole as an ARGB image, or,
    // for a whole-pixel offset and a radius from 4 up, halved as the stock
    // blur keeps it (Alpha8, half the size either way).
    QImage blurredAlpha(const QPixmap& source, const QImage& shape) const;
    // The fully opaque rectangle around the middle of the shape, where no
    // shadow shows; empty when the middle is not opaque or the rectangle
    // would be small.
    static QRect opaqueCore(const QImage& shape);

    QImage m_shape;               // the alpha of the source the kept shadow was cast by
    QVector<ShadowPart> m_shadow; // the kept shadow around the opaque core (whole without one)
    int m_blurs = 0;
};
