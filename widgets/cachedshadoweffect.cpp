#include "widgets/cachedshadoweffect.h"

#include <QByteArray>
#include <QPainter>
#include <QPixmap>
#include <QRect>
#include <QVector>

#include <cstring>

// Qt's blur, exported by QtWidgets: the one the stock drop shadow blurs
// its source's alpha with (radius halved on a half-size image from 4 up).
Q_DECL_IMPORT void qt_blurImage(QPainter* p, QImage& blurImage, qreal radius, bool quality, bool alphaOnly,
                                int transposed = 0);
// Its forms for an image of one byte a pixel, which blur and halve that
// byte as the ones above do the alpha. The blur reads an 8-bit indexed
// image as such; a grayscale one it would read four bytes a pixel.
Q_DECL_IMPORT void qt_blurImage(QImage& blurImage, qreal radius, bool quality, int transposed = 0);
Q_DECL_IMPORT QImage qt_halfScaled(const QImage& source);

CachedShadowEffect::CachedShadowEffect(QObject* parent)
    : QGraphicsDropShadowEffect(parent)
{
    connect(this, &QGraphicsDropShadowEffect::offsetChanged, this, &CachedShadowEffect::forget);
    connect(this, &QGraphicsDropShadowEffect::blurRadiusChanged, this, &CachedShadowEffect::forget);
    connect(this, &QGraphicsDropShadowEffect::colorChanged, this, &CachedShadowEffect::forget);
}

void CachedShadowEffect::forget()
{
    m_shape = QImage();
    m_shadow.clear();
}

void CachedShadowEffect::draw(QPainter* painter)
{
    if (blurRadius() < 1) {
        QGraphicsDropShadowEffect::draw(painter);
        return;
    }
    // In device coordinates, so that the pixmap is not scaled.
    QPoint position;
    const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &position, PadToEffectiveBoundingRect);
    if (source.isNull())
        return;
    if (source.devicePixelRatioF() != 1.0) {
        forget();
        QGraphicsDropShadowEffect::draw(painter);
        return;
    }
    const QImage shape = source.toImage().convertToFormat(QImage::Format_Alpha8);
    if (m_shadow.isEmpty() || shape != m_shape)
        castShadow(source, shape);

    // What the stock effect draws: the whole shadow, the source over it
    // (the kept parts are all of the shadow that the source lets show).
    const QTransform transform = painter->worldTransform();
    painter->setWorldTransform(QTransform());
    for (const ShadowPart& part : qAsConst(m_shadow))
        painter->drawImage(position + part.at, part.image);
    painter->drawPixmap(position, source);
    painter->setWorldTransform(transform);
}

QImage CachedShadowEffect::blurredAlpha(const QPixmap& source, const QImage& shape) const
{
    const QPointF offsetF = offset();
    const QPoint shift = offsetF.toPoint();
    const bool wholePixels = QPointF(shift) == offsetF;
    if (!wholePixels || blurRadius() < 4 || shape.width() < 2 || shape.height() < 2) {
        // As the stock effect does it, on the source's colours.
        QImage moved(source.size(), QImage::Format_ARGB32_Premultiplied);
        moved.fill(0);
        {
            QPainter movePainter(&moved);
            movePainter.setCompositionMode(QPainter::CompositionMode_Source);
            movePainter.drawPixmap(offsetF, source);
        }
        QImage shadow(source.size(), QImage::Format_ARGB32_Premultiplied);
        shadow.fill(0);
        QPainter blurPainter(&shadow);
        qt_blurImage(&blurPainter, moved, blurRadius(), false, true);
        return shadow;
    }
    // The stock blur of a radius from 4 up, on the alpha alone (a quarter
    // of the bytes): the shape moved by the offset, halved, blurred with
    // half the radius; the caller scales up only the parts it keeps.
    QImage moved(shape.size(), QImage::Format_Indexed8);
    moved.fill(0);
    const QRect target = moved.rect().intersected(moved.rect().translated(shift));
    for (int y = target.top(); y <= target.bottom(); ++y)
        std::memcpy(moved.scanLine(y) + target.left(), shape.constScanLine(y - shift.y()) + target.left() - shift.x(),
                    size_t(target.width()));
    QImage half = qt_halfScaled(moved);
    qt_blurImage(half, blurRadius() * 0.5, false);
    half.reinterpretAsFormat(QImage::Format_Alpha8);
    return half;
}

void CachedShadowEffect::castShadow(const QPixmap& source, const QImage& shape)
{
    // The stock shadow: the source's alpha moved by the offset, blurred,
    // then tinted with the colour. The tint is a table of the 256 tinted
    // pixels instead of a SourceIn fill.
    const QImage blurred = blurredAlpha(source, shape);
    const bool halved = blurred.size() != source.size();

    const QColor tint = color();
    const QRgb premultiplied = qPremultiply(tint.rgba());
    QRgb tinted[256];
    for (int a = 0; a < 256; ++a) {
        const auto part = [a](int channel) { return (channel * a + 127) / 255; };
        tinted[a] = qRgba(part(qRed(premultiplied)), part(qGreen(premultiplied)), part(qBlue(premultiplied)),
                          part(qAlpha(premultiplied)));
    }
    // Under the opaque core of the source the shadow never shows: only the
    // parts around it are made and kept.
    const QRect core = opaqueCore(shape);
    const QRect whole(QPoint(0, 0), source.size());
    QVector<QRect> parts;
    if (core.isEmpty()) {
        parts << whole;
    } else {
        parts << QRect(0, 0, whole.width(), core.top())
              << QRect(0, core.bottom() + 1, whole.width(), whole.height() - core.bottom() - 1)
              << QRect(0, core.top(), core.left(), core.height())
              << QRect(core.right() + 1, core.top(), whole.width() - core.right() - 1, core.height());
    }
    m_shadow.clear();
    for (const QRect& part : qAsConst(parts)) {
        if (part.isEmpty())
            continue;
        QImage image;
        if (halved) {
            // Scaled up as the stock blur draws its halved image, this part only.
            image = QImage(part.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(0);
            QPainter scaler(&image);
            scaler.translate(-part.topLeft());
            scaler.scale(2, 2);
            scaler.setRenderHint(QPainter::SmoothPixmapTransform);
            scaler.drawImage(QRect(QPoint(0, 0), blurred.size()), blurred);
        } else {
            image = part == whole ? blurred : blurred.copy(part);
        }
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] = tinted[qAlpha(line[x])];
        }
        m_shadow.append({part.topLeft(), image});
    }
    m_shape = shape;
    ++m_blurs;
}

QRect CachedShadowEffect::opaqueCore(const QImage& shape)
{
    // The opaque runs through the middle, then every row between checked.
    const int width = shape.width();
    const int height = shape.height();
    const int cx = width / 2;
    const int cy = height / 2;
    const auto alpha = [&shape](int x, int y) { return shape.constScanLine(y)[x]; };
    if (width < kLeastCore || height < kLeastCore || alpha(cx, cy) != 255)
        return {};
    int left = cx;
    int right = cx;
    int top = cy;
    int bottom = cy;
    while (left > 0 && alpha(left - 1, cy) == 255)
        --left;
    while (right < width - 1 && alpha(right + 1, cy) == 255)
        ++right;
    while (top > 0 && alpha(cx, top - 1) == 255)
        --top;
    while (bottom < height - 1 && alpha(cx, bottom + 1) == 255)
        ++bottom;
    if (right - left + 1 < kLeastCore || bottom - top + 1 < kLeastCore)
        return {};
    const int span = right - left + 1;
    const QByteArray opaque(span, '\xff');
    for (int y = top; y <= bottom; ++y) {
        if (std::memcmp(shape.constScanLine(y) + left, opaque.constData(), size_t(span)) != 0)
            return {};
    }
    return QRect(QPoint(left, top), QPoint(right, bottom));
}
