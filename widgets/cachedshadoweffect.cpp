#include "widgets/cachedshadoweffect.h"

#include <QPainter>
#include <QPixmap>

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
    m_shadow = QImage();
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
    if (m_shadow.isNull() || shape != m_shape)
        castShadow(source, position, shape);

    // What the stock effect draws: the whole shadow, the source over it.
    const QTransform transform = painter->worldTransform();
    painter->setWorldTransform(QTransform());
    painter->drawImage(position, m_shadow);
    painter->drawPixmap(position, source);
    painter->setWorldTransform(transform);
}

void CachedShadowEffect::castShadow(const QPixmap& source, const QPoint& position, const QImage& shape)
{
    // The stock effect draws the shadow and the source over it; drawn into an
    // empty image of the padded source's size, that is the source over the
    // shadow. Where the source is transparent that is the shadow itself;
    // where it is partly transparent the shadow is recovered from the mix
    // (source + (1 - alpha) * shadow, premultiplied); where it is opaque the
    // shadow is never seen.
    QImage mixed(source.size(), QImage::Format_ARGB32_Premultiplied);
    mixed.fill(Qt::transparent);
    {
        QPainter mixPainter(&mixed);
        mixPainter.setWindow(QRect(position, source.size()));
        mixPainter.setViewport(mixed.rect());
        QGraphicsDropShadowEffect::draw(&mixPainter);
    }
    const QImage front = source.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    m_shadow = QImage(source.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < m_shadow.height(); ++y) {
        const auto* mix = reinterpret_cast<const QRgb*>(mixed.constScanLine(y));
        const auto* top = reinterpret_cast<const QRgb*>(front.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(m_shadow.scanLine(y));
        for (int x = 0; x < m_shadow.width(); ++x) {
            const int alpha = qAlpha(top[x]);
            if (alpha == 0) {
                out[x] = mix[x];
                continue;
            }
            if (alpha == 255) {
                out[x] = 0;
                continue;
            }
            const auto behind = [&](int mixPart, int topPart) {
                return qBound(0, (qMax(0, mixPart - topPart) * 255 + (255 - alpha) / 2) / (255 - alpha), 255);
            };
            const int a = behind(qAlpha(mix[x]), alpha);
            out[x] = qRgba(qMin(a, behind(qRed(mix[x]), qRed(top[x]))), qMin(a, behind(qGreen(mix[x]), qGreen(top[x]))),
                           qMin(a, behind(qBlue(mix[x]), qBlue(top[x]))), a);
        }
    }
    m_shape = shape;
    ++m_blurs;
}
