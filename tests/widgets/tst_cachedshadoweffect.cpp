// The card shadow that blurs only when its widget's shape changes: drawn
// as the stock drop shadow draws it, over a plain page.

#include "widgets/cachedshadoweffect.h"

#include <QLabel>
#include <QtTest>

#include <cstring>
#include <memory>

namespace {

// A white page with one card on it; the card carries the effect.
struct Page {
    QWidget page;
    QLabel* card = nullptr;

    Page(QGraphicsDropShadowEffect* effect, const QString& cardStyle, const QSize& cardSize = QSize(130, 90))
    {
        page.resize(cardSize + QSize(90, 70));
        page.setAutoFillBackground(true);
        page.setPalette(QPalette(Qt::white));
        card = new QLabel(QStringLiteral("UPS 1"), &page);
        card->setStyleSheet(cardStyle);
        card->setGeometry(QRect(QPoint(40, 30), cardSize));
        card->setGraphicsEffect(effect);
    }
    QImage picture() { return page.grab().toImage().convertToFormat(QImage::Format_ARGB32); }
};

// Counts the paint events of a widget.
struct PaintCounter : QObject {
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    int paints = 0;
};

// The largest difference of one colour channel between two pictures.
int largestDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 256;
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            worst = qMax(worst, qMax(qAbs(qRed(p) - qRed(q)), qMax(qAbs(qGreen(p) - qGreen(q)), qAbs(qBlue(p) - qBlue(q)))));
        }
    }
    return worst;
}

void setUp(QGraphicsDropShadowEffect* effect, qreal radius, const QPointF& offset)
{
    effect->setColor(QColor(QStringLiteral("#444444")));
    effect->setBlurRadius(radius);
    effect->setOffset(offset);
}

} // namespace

// Qt's blur and halving of an 8-bit image, which the effect's own must match.
Q_DECL_IMPORT void qt_blurImage(QImage& blurImage, qreal radius, bool quality, int transposed = 0);
Q_DECL_IMPORT QImage qt_halfScaled(const QImage& source);

class TestCachedShadowEffect : public QObject
{
    Q_OBJECT
private slots:
    void drawsTheStockShadow_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<qreal>("radius");
        QTest::addColumn<QPointF>("offset");
        QTest::addColumn<int>("blurs"); // over the two pictures: new text on a see-through card is a new shape
        QTest::addColumn<QSize>("cardSize");
        const QString square = QStringLiteral("QLabel { background: #3070b0; color: white; }");
        // rounded corners: edge pixels only partly cover the shadow
        const QString rounded = QStringLiteral("QLabel { background: #3070b0; color: white; border-radius: 12px; }");
        const QString translucent = QStringLiteral("QLabel { background: rgba(48, 112, 176, 120); color: white; border-radius: 12px; }");
        QTest::newRow("card, blur 15") << square << qreal(15) << QPointF(0, 0) << 1 << QSize(130, 90);
        QTest::newRow("rounded, blur 15") << rounded << qreal(15) << QPointF(0, 0) << 1 << QSize(130, 90);
        QTest::newRow("rounded, blur 5") << rounded << qreal(5) << QPointF(0, 0) << 1 << QSize(130, 90);
        QTest::newRow("rounded, offset") << rounded << qreal(8) << QPointF(4, 6) << 1 << QSize(130, 90);
        QTest::newRow("translucent card") << translucent << qreal(15) << QPointF(0, 0) << 2 << QSize(130, 90);
        QTest::newRow("no blur, offset") << rounded << qreal(0) << QPointF(3, 3) << 0 << QSize(130, 90);
        QTest::newRow("odd size") << square << qreal(15) << QPointF(0, 0) << 1 << QSize(131, 91);
        // large cards: the shadow is blurred in bands around the card
        QTest::newRow("large card") << square << qreal(15) << QPointF(0, 0) << 1 << QSize(600, 400);
        QTest::newRow("large rounded, offset") << rounded << qreal(15) << QPointF(4, 6) << 1 << QSize(500, 420);
        QTest::newRow("large card, blur 5") << square << qreal(5) << QPointF(0, 0) << 1 << QSize(600, 400);
    }

    // The same picture as the stock effect, after the card's text changed too
    // (on an opaque card the shape stays and the kept shadow is used).
    void drawsTheStockShadow()
    {
        QFETCH(QString, style);
        QFETCH(qreal, radius);
        QFETCH(QPointF, offset);
        QFETCH(int, blurs);
        QFETCH(QSize, cardSize);
        auto* stockEffect = new QGraphicsDropShadowEffect;
        auto* cachedEffect = new CachedShadowEffect;
        setUp(stockEffect, radius, offset);
        setUp(cachedEffect, radius, offset);
        Page stock(stockEffect, style, cardSize);
        Page cached(cachedEffect, style, cardSize);

        const QImage before = stock.picture();
        QVERIFY2(largestDifference(cached.picture(), before) <= 2, "the first picture differs from the stock shadow");
        QVERIFY(largestDifference(Page(nullptr, style, cardSize).picture(), before) > 10); // the shadow shows

        stock.card->setText(QStringLiteral("UPS 2 — 230 V"));
        cached.card->setText(QStringLiteral("UPS 2 — 230 V"));
        const QImage after = stock.picture();
        QVERIFY(after != before);
        QVERIFY2(largestDifference(cached.picture(), after) <= 2, "the picture after a change differs from the stock shadow");
        QCOMPARE(cachedEffect->blurCount(), blurs);
    }

    void halvesAsTheStockBlur_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("shift");
        QTest::newRow("still") << QSize(64, 48) << QPoint(0, 0);
        QTest::newRow("odd size") << QSize(63, 47) << QPoint(0, 0);
        QTest::newRow("moved down right") << QSize(64, 48) << QPoint(4, 6);
        QTest::newRow("moved by odd pixels") << QSize(63, 48) << QPoint(3, 5);
        QTest::newRow("moved up left") << QSize(64, 47) << QPoint(-5, -2);
        QTest::newRow("moved out") << QSize(20, 20) << QPoint(30, 0);
    }

    // The halved alpha is the stock blur's: the alpha moved by the offset
    // into a clear image of the same size, then halved.
    void halvesAsTheStockBlur()
    {
        QFETCH(QSize, size);
        QFETCH(QPoint, shift);
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                const int a = (x * 37 + y * 91 + x * y) % 256;
                image.setPixel(x, y, qRgba(a / 2, a / 3, a, a));
            }
        }
        QImage moved(size, QImage::Format_Indexed8);
        moved.fill(0);
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                const QPoint from = QPoint(x, y) - shift;
                if (image.rect().contains(from))
                    moved.scanLine(y)[x] = uchar(qAlpha(image.pixel(from)));
            }
        }
        const QImage stock = qt_halfScaled(moved);
        const QImage halved = CachedShadowEffect::halvedAlpha(image, shift);
        QCOMPARE(halved.size(), stock.size());
        for (int y = 0; y < stock.height(); ++y)
            QVERIFY2(std::memcmp(halved.constScanLine(y), stock.constScanLine(y), size_t(stock.width())) == 0,
                     qPrintable(QStringLiteral("row %1 differs").arg(y)));
    }

    void blursAroundAsTheWholeBlur_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("block"); // the opaque block, on a transparent ground
        QTest::addColumn<qreal>("radius");
        QTest::addColumn<QRect>("hidden");
        QTest::addColumn<bool>("banded");
        QTest::newRow("card") << QSize(320, 220) << QRect(8, 8, 304, 204) << qreal(7.5) << QRect(14, 14, 292, 192) << true;
        QTest::newRow("card at the edge") << QSize(300, 200) << QRect(0, 0, 300, 200) << qreal(7.5) << QRect(2, 2, 296, 196) << true;
        QTest::newRow("wide blur") << QSize(900, 700) << QRect(20, 20, 860, 660) << qreal(20) << QRect(30, 30, 840, 640) << true;
        QTest::newRow("wide blur, small card") << QSize(400, 300) << QRect(20, 20, 360, 260) << qreal(20) << QRect(30, 30, 340, 240) << false;
        QTest::newRow("narrow blur") << QSize(300, 200) << QRect(3, 3, 294, 194) << qreal(2.5) << QRect(5, 5, 290, 190) << true;
        QTest::newRow("too small") << QSize(60, 50) << QRect(8, 8, 44, 34) << qreal(7.5) << QRect(14, 14, 32, 22) << false;
        QTest::newRow("nothing hidden") << QSize(200, 200) << QRect(8, 8, 184, 184) << qreal(7.5) << QRect() << false;
    }

    // Outside the hidden part the banded blur gives what the whole blur
    // gives, to a level; it is used only where it blurs fewer pixels.
    void blursAroundAsTheWholeBlur()
    {
        QFETCH(QSize, size);
        QFETCH(QRect, block);
        QFETCH(qreal, radius);
        QFETCH(QRect, hidden);
        QFETCH(bool, banded);
        QImage image(size, QImage::Format_Indexed8);
        QVector<QRgb> greys;
        for (int i = 0; i < 256; ++i)
            greys << qRgb(i, i, i);
        image.setColorTable(greys);
        image.fill(0);
        for (int y = block.top(); y <= block.bottom(); ++y)
            std::memset(image.scanLine(y) + block.left(), 255, size_t(block.width()));
        // a notch in the block's edge, so that the bands differ along it
        std::memset(image.scanLine(block.top()) + block.left() + 20, 0, 10);

        QImage whole = image;
        qt_blurImage(whole, radius, false);
        QImage around = image;
        QCOMPARE(CachedShadowEffect::blurAround(around, radius, hidden), banded);
        if (!banded) {
            QCOMPARE(around, image);
            return;
        }
        int worst = 0;
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                if (!hidden.contains(x, y))
                    worst = qMax(worst, qAbs(int(around.constScanLine(y)[x]) - int(whole.constScanLine(y)[x])));
            }
        }
        QVERIFY2(worst <= 1, qPrintable(QStringLiteral("differs by %1 levels").arg(worst)));
    }

    // Casting the shadow takes the one rendering of the card that is drawn
    // anyway: the first picture paints the card once, as a later one does.
    void castFromTheOneRendering()
    {
        auto* effect = new CachedShadowEffect;
        setUp(effect, 15, QPointF(0, 0));
        Page page(effect, QStringLiteral("QLabel { background: #3070b0; color: white; border-radius: 12px; }"));
        PaintCounter counter(page.card);
        page.picture();
        QCOMPARE(effect->blurCount(), 1);
        QCOMPARE(counter.paints, 1);
        page.card->setText(QStringLiteral("UPS 2"));
        page.picture();
        QCOMPARE(effect->blurCount(), 1);
        QCOMPARE(counter.paints, 2);
    }

    // The shadow is blurred again when the shape, the size or a setting
    // changes, not when only what the card shows changes.
    void blursOnlyForANewShape()
    {
        auto* effect = new CachedShadowEffect;
        setUp(effect, 15, QPointF(0, 0));
        Page page(effect, QStringLiteral("QLabel { background: #3070b0; color: white; }"));
        page.picture();
        QCOMPARE(effect->blurCount(), 1);
        for (int i = 0; i < 5; ++i) {
            page.card->setText(QStringLiteral("UPS %1").arg(i));
            page.picture();
        }
        QCOMPARE(effect->blurCount(), 1);

        page.card->resize(150, 90);
        page.picture();
        QCOMPARE(effect->blurCount(), 2);
        page.card->setStyleSheet(QStringLiteral("QLabel { background: #3070b0; color: white; border-radius: 12px; }"));
        page.picture();
        QCOMPARE(effect->blurCount(), 3);
        effect->setBlurRadius(10);
        page.picture();
        QCOMPARE(effect->blurCount(), 4);
        effect->setColor(Qt::black);
        page.picture();
        QCOMPARE(effect->blurCount(), 5);
        effect->setOffset(2, 2);
        page.picture();
        QCOMPARE(effect->blurCount(), 6);
        page.picture();
        QCOMPARE(effect->blurCount(), 6);
    }
};

QTEST_MAIN(TestCachedShadowEffect)
#include "tst_cachedshadoweffect.moc"
