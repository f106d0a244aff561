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
// shape and keeps it; a repaint renders the widget once, compares its
// shape with the kept one and draws the kept shadow and the freshly
// painted widget over it. The shape is what the blur starts from: for a
// whole-pixel offset and a radius from 4 up, the alpha of what the widget
// paints (padded by the shadow), moved by the offset and halved as the
// stock blur halves it, made straight from the rendering; otherwise that
// alpha whole. Only the parts of the shadow around the widget's opaque
// core are made and kept (the widget hides the rest), and the halved alpha
// is blurred only where those parts read it.
//
// The shadow is made again only when the shape, the size, the device pixel
// ratio or one of the shadow's settings changed, and then from the one
// rendering of the widget (no second rendering, no blur of its colours).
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

    // The alpha of a four-byte image moved by shift and halved as the stock
    // blur halves it (each 2 x 2 block's sum divided by four and
    // rounded; clear where nothing moved in), one byte a pixel (indexed).
    static QImage halvedAlpha(const QImage& image, const QPoint& shift);

    // Blurs an 8-bit image as qt_blurImage does, but only where it will be
    // read: outside hidden, each band with as much of its surroundings as
    // still reaches it (to below a quarter of a level), the rest left as it
    // was. Gives false, having done nothing, when the bands would not be
    // smaller than the image.
    static bool blurAround(QImage& image, qreal radius, const QRect& hidden);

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
    // source and image are the rendering (image its four-byte pixels);
    // halves says whether shape is the halved alpha.
    void castShadow(const QPixmap& source, const QImage& image, const QImage& shape, bool halves);
    // The blurred alpha of the moved source: whole as an ARGB image, or,
    // when it halves, the halved shape blurred as the stock blur keeps it
    // (Alpha8, half the size either way), and then under a large opaque
    // core (core, in the source's pixels) only in bands around it.
    QImage blurredAlpha(const QPixmap& source, const QImage& shape, const QRect& core, bool halves) const;

    // The fully opaque rectangle around the middle of a four-byte image,
    // where no shadow shows; empty when the middle is not opaque or the rectangle
    // would be small.
    static QRect opaqueCore(const QImage& image);
    // The part `part` (in the source's pixels) of the halved blurred alpha,
    // scaled back up and tinted through the table of 256 tinted pixels.
    static QImage scaledUp(const QImage& half, const QRect& part, const QRgb* tinted);

    QImage m_shape;               // the shape the kept shadow was cast by
    QVector<ShadowPart> m_shadow; // the kept shadow around the opaque core (whole without one)
    int m_blurs = 0;
};
