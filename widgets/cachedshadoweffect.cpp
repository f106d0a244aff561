#include "widgets/cachedshadoweffect.h"

#include <QPainter>
#include <QPixmap>
#include <QRect>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <cstring>

// Qt's blur, exported by QtWidgets: the one the stock drop shadow blurs
// its source's alpha with (radius halved on a half-size image from 4 up).
Q_DECL_IMPORT void qt_blurImage(QPainter* p, QImage& blurImage, qreal radius, bool quality, bool alphaOnly,
                                int transposed = 0);
// Its form for an image of one byte a pixel, which blurs that byte as the
// one above does the alpha. It reads an 8-bit indexed image as such; a
// grayscale one it would read four bytes a pixel.
Q_DECL_IMPORT void qt_blurImage(QImage& blurImage, qreal radius, bool quality, int transposed = 0);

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
    // The raster pixmap's own pixels, not a copy; four bytes a pixel with
    // the alpha in the top byte.
    QImage image = source.toImage();
    if (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QPoint shift = offset().toPoint();
    const bool halves = QPointF(shift) == offset() && blurRadius() >= 4 && image.width() >= 2 && image.height() >= 2;
    const QImage shape = halves ? halvedAlpha(image, shift) : image.convertToFormat(QImage::Format_Alpha8);
    if (m_shadow.isEmpty() || shape != m_shape)
        castShadow(source, image, shape, halves);

    // What the stock effect draws: the whole shadow, the source over it
    // (the kept parts are all of the shadow that the source lets show).
    const QTransform transform = painter->worldTransform();
    painter->setWorldTransform(QTransform());
    for (const ShadowPart& part : qAsConst(m_shadow))
        painter->drawImage(position + part.at, part.image);
    painter->drawPixmap(position, source);
    painter->setWorldTransform(transform);
}

QImage CachedShadowEffect::halvedAlpha(const QImage& image, const QPoint& shift)
{
    // What the stock blur halves: the alpha moved by the offset (clear
    // where nothing moved in), each 2 x 2 block's sum divided by four and
    // rounded. Straight from the four-byte pixels, without the moved
    // full-size copy.
    const int width = image.width();
    const int height = image.height();
    QImage half(width / 2, height / 2, QImage::Format_Indexed8);
    const auto alphaRow = [&](int y) -> const QRgb* {
        const int from = y - shift.y();
        return from >= 0 && from < height ? reinterpret_cast<const QRgb*>(image.constScanLine(from)) : nullptr;
    };
    const auto alphaAt = [&](const QRgb* row, int x) -> uint {
        const int from = x - shift.x();
        return row && from >= 0 && from < width ? uint(qAlpha(row[from])) : 0u;
    };
    for (int y = 0; y < half.height(); ++y) {
        const QRgb* upper = alphaRow(2 * y);
        const QRgb* lower = alphaRow(2 * y + 1);
        uchar* out = half.scanLine(y);
        for (int x = 0; x < half.width(); ++x) {
            if (upper && lower && 2 * x - shift.x() >= 0 && 2 * x + 1 - shift.x() < width) {
                const QRgb* a = upper + 2 * x - shift.x();
                const QRgb* b = lower + 2 * x - shift.x();
                out[x] = uchar((uint(qAlpha(a[0])) + qAlpha(a[1]) + qAlpha(b[0]) + qAlpha(b[1]) + 2) >> 2);
            } else {
                out[x] = uchar((alphaAt(upper, 2 * x) + alphaAt(upper, 2 * x + 1) + alphaAt(lower, 2 * x)
                                + alphaAt(lower, 2 * x + 1) + 2) >> 2);
            }
        }
    }
    return half;
}

QImage CachedShadowEffect::blurredAlpha(const QPixmap& source, const QImage& shape, const QRect& core, bool halves) const
{
    if (!halves) {
        // As the stock effect does it, on the source's colours.
        QImage moved(source.size(), QImage::Format_ARGB32_Premultiplied);
        moved.fill(0);
        {
            QPainter movePainter(&moved);
            movePainter.setCompositionMode(QPainter::CompositionMode_Source);
            movePainter.drawPixmap(offset(), source);
        }
        QImage shadow(source.size(), QImage::Format_ARGB32_Premultiplied);
        shadow.fill(0);
        QPainter blurPainter(&shadow);
        qt_blurImage(&blurPainter, moved, blurRadius(), false, true);
        return shadow;
    }
    // The stock blur of a radius from 4 up, on the alpha alone (a quarter
    // of the bytes): the halved moved alpha (the shape) blurred with half
    // the radius; the caller scales up only the parts it keeps.
    QImage half = shape;
    // The half pixels that lie wholly under the moved core, less the two
    // next to its edge that scaling the kept parts up still reads.
    const QRect movedCore = core.translated(offset().toPoint()) & QRect(QPoint(0, 0), source.size());
    QRect hidden;
    if (!movedCore.isEmpty()) {
        hidden = QRect(QPoint((movedCore.left() + 1) / 2 + 2, (movedCore.top() + 1) / 2 + 2),
                       QPoint((movedCore.right() + 1) / 2 - 3, (movedCore.bottom() + 1) / 2 - 3));
    }
    if (!blurAround(half, blurRadius() * 0.5, hidden))
        qt_blurImage(half, blurRadius() * 0.5, false);
    half.reinterpretAsFormat(QImage::Format_Alpha8);
    return half;
}

bool CachedShadowEffect::blurAround(QImage& image, qreal radius, const QRect& hidden)
{
    const QRect whole = image.rect();
    if (hidden.width() < 1 || hidden.height() < 1 || !whole.contains(hidden))
        return false;
    // The blur runs each row, then each column, through a filter that keeps
    // the fraction 1 - alpha of what it has seen at each step (alpha as the
    // blur works it out, in 12 bits): past this many pixels what lies
    // beyond weighs less than a quarter of a level.
    const double alpha = int(4096 * (1 - std::exp(-2.3 / (radius + 1)))) / 4096.0;
    if (alpha <= 0 || alpha >= 1)
        return false;
    const int reach = int(std::ceil(std::log(4.0 * 255) / -std::log(1 - alpha))) + 2;

    struct Band {
        QRect kept;    // what is blurred and kept
        QRect blurred; // what is blurred for it (both within the image once clipped)
    };
    const int top = hidden.top();
    const int bottom = hidden.bottom();
    const int left = hidden.left();
    const int right = hidden.right();
    QVector<Band> bands = {
        {QRect(QPoint(0, 0), QPoint(whole.right(), top - 1)), QRect(QPoint(0, 0), QPoint(whole.right(), top - 1 + reach))},
        {QRect(QPoint(0, bottom + 1), whole.bottomRight()), QRect(QPoint(0, bottom + 1 - reach), whole.bottomRight())},
        {QRect(QPoint(0, top), QPoint(left - 1, bottom)), QRect(QPoint(0, top - reach), QPoint(left - 1 + reach, bottom + reach))},
        {QRect(QPoint(right + 1, top), QPoint(whole.right(), bottom)),
         QRect(QPoint(right + 1 - reach, top - reach), QPoint(whole.right(), bottom + reach))},
    };
    qint64 area = 0;
    for (Band& band : bands) {
        band.kept &= whole;
        band.blurred &= whole;
        area += qint64(band.blurred.width()) * band.blurred.height();
    }
    if (area >= qint64(whole.width()) * whole.height())
        return false;

    const QImage original = image;
    for (const Band& band : qAsConst(bands)) {
        const QRect& kept = band.kept;
        if (kept.isEmpty())
            continue;
        const QRect& around = band.blurred;
        QImage part = original.copy(around);
        qt_blurImage(part, radius, false);
        const int x = kept.left() - around.left();
        for (int y = kept.top(); y <= kept.bottom(); ++y)
            std::memcpy(image.scanLine(y) + kept.left(), part.constScanLine(y - around.top()) + x, size_t(kept.width()));
    }
    return true;
}

QImage CachedShadowEffect::scaledUp(const QImage& half, const QRect& part, const QRgb* tinted)
{
    // As the stock blur draws its halved image, twice the size with smooth
    // scaling: each pixel is sampled a quarter of a half pixel off the
    // nearest half pixel's centre, so its value is three quarters of that
    // one and a quarter of the next towards it (the edge pixel again at an
    // edge), across and then down, each step rounded down. Pixels past
    // twice the halved size (an odd size) stay clear.
    struct Tap {
        int near = 0;
        int far = 0;
        bool inside = false;
    };
    const auto taps = [](int full, int halfSize) {
        Tap tap;
        tap.inside = full < 2 * halfSize;
        const int k = full / 2;
        tap.near = qBound(0, k, halfSize - 1);
        tap.far = qBound(0, full % 2 == 0 ? k - 1 : k + 1, halfSize - 1);
        return tap;
    };
    QVector<Tap> across(part.width());
    for (int x = 0; x < part.width(); ++x)
        across[x] = taps(part.left() + x, half.width());

    QImage image(part.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < part.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const Tap down = taps(part.top() + y, half.height());
        if (!down.inside) {
            std::fill(line, line + part.width(), tinted[0]);
            continue;
        }
        const uchar* nearRow = half.constScanLine(down.near);
        const uchar* farRow = half.constScanLine(down.far);
        for (int x = 0; x < part.width(); ++x) {
            const Tap& tap = across[x];
            if (!tap.inside) {
                line[x] = tinted[0];
                continue;
            }
            const int nearLine = (nearRow[tap.near] * 192 + nearRow[tap.far] * 64) >> 8;
            const int farLine = (farRow[tap.near] * 192 + farRow[tap.far] * 64) >> 8;
            line[x] = tinted[(nearLine * 192 + farLine * 64) >> 8];
        }
    }
    return image;
}

void CachedShadowEffect::castShadow(const QPixmap& source, const QImage& image, const QImage& shape, bool halves)
{
    // The stock shadow: the source's alpha moved by the offset, blurred,
    // then tinted with the colour. The tint is a table of the 256 tinted
    // pixels instead of a SourceIn fill. Under the opaque core of the
    // source the shadow never shows: only the parts around it are made and
    // kept.
    const QRect core = opaqueCore(image);
    const QImage blurred = blurredAlpha(source, shape, core, halves);

    const QColor tint = color();
    const QRgb premultiplied = qPremultiply(tint.rgba());
    QRgb tinted[256];
    for (int a = 0; a < 256; ++a) {
        const auto part = [a](int channel) { return (channel * a + 127) / 255; };
        tinted[a] = qRgba(part(qRed(premultiplied)), part(qGreen(premultiplied)), part(qBlue(premultiplied)),
                          part(qAlpha(premultiplied)));
    }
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
        QImage piece;
        if (halves) {
            piece = scaledUp(blurred, part, tinted);
        } else {
            piece = part == whole ? blurred : blurred.copy(part);
            for (int y = 0; y < piece.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(piece.scanLine(y));
                for (int x = 0; x < piece.width(); ++x)
                    line[x] = tinted[qAlpha(line[x])];
            }
        }
        m_shadow.append({part.topLeft(), piece});
    }
    m_shape = shape;
    ++m_blurs;
}

QRect CachedShadowEffect::opaqueCore(const QImage& image)
{
    // The opaque runs through the middle, then every row between checked.
    const int width = image.width();
    const int height = image.height();
    const int cx = width / 2;
    const int cy = height / 2;
    const auto row = [&image](int y) { return reinterpret_cast<const QRgb*>(image.constScanLine(y)); };
    const auto opaque = [](QRgb pixel) { return qAlpha(pixel) == 255; };
    if (width < kLeastCore || height < kLeastCore || !opaque(row(cy)[cx]))
        return {};
    int left = cx;
    int right = cx;
    int top = cy;
    int bottom = cy;
    while (left > 0 && opaque(row(cy)[left - 1]))
        --left;
    while (right < width - 1 && opaque(row(cy)[right + 1]))
        ++right;
    while (top > 0 && opaque(row(top - 1)[cx]))
        --top;
    while (bottom < height - 1 && opaque(row(bottom + 1)[cx]))
        ++bottom;
    if (right - left + 1 < kLeastCore || bottom - top + 1 < kLeastCore)
        return {};
    for (int y = top; y <= bottom; ++y) {
        const QRgb* line = row(y);
        if (!std::all_of(line + left, line + right + 1, opaque))
            return {};
    }
    return QRect(QPoint(left, top), QPoint(right, bottom));
}
