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

void CachedShadowEffect::castShadow(const QPixmap& source, const QImage& shape)
{
    // The stock shadow, made as the stock effect makes it, from the source
    // alone: its alpha moved by the offset, blurred, then tinted with the
    // colour. Only the tint is done here rather than by a painter (a table
    // of the 256 tinted pixels instead of a SourceIn fill).
    QImage moved;
    if (offset().isNull()) {
        // Not moved: the source itself (the blur works on its own copy).
        moved = source.toImage();
    } else {
        moved = QImage(source.size(), QImage::Format_ARGB32_Premultiplied);
        moved.fill(0);
        QPainter movePainter(&moved);
        movePainter.setCompositionMode(QPainter::CompositionMode_Source);
        movePainter.drawPixmap(offset(), source);
    }
    QImage shadow(source.size(), QImage::Format_ARGB32_Premultiplied);
    shadow.fill(0);
    {
        QPainter blurPainter(&shadow);
        qt_blurImage(&blurPainter, moved, blurRadius(), false, true);
    }

    const QColor tint = color();
    const QRgb premultiplied = qPremultiply(tint.rgba());
    QRgb tinted[256];
    for (int a = 0; a < 256; ++a) {
        const auto part = [a](int channel) { return (channel * a + 127) / 255; };
        tinted[a] = qRgba(part(qRed(premultiplied)), part(qGreen(premultiplied)), part(qBlue(premultiplied)),
                          part(qAlpha(premultiplied)));
    }
    // Under the opaque core of the source the shadow never shows: only the
    // parts around it are tinted and kept.
    const QRect core = opaqueCore(shape);
    const QRect whole = shadow.rect();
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
        for (int y = part.top(); y <= part.bottom(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(shadow.scanLine(y));
            for (int x = part.left(); x <= part.right(); ++x)
                line[x] = tinted[qAlpha(line[x])];
        }
        m_shadow.append({part.topLeft(), part == whole ? shadow : shadow.copy(part)});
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
