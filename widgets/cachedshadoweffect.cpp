#include "widgets/cachedshadoweffect.h"

#include <QPainter>
#include <QPixmap>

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
        castShadow(source, shape);

    // What the stock effect draws: the whole shadow, the source over it.
    const QTransform transform = painter->worldTransform();
    painter->setWorldTransform(QTransform());
    painter->drawImage(position, m_shadow);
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
    m_shadow = QImage(source.size(), QImage::Format_ARGB32_Premultiplied);
    m_shadow.fill(0);
    {
        QPainter blurPainter(&m_shadow);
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
    const int width = m_shadow.width();
    for (int y = 0; y < m_shadow.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(m_shadow.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = tinted[qAlpha(line[x])];
    }
    m_shape = shape;
    ++m_blurs;
}
