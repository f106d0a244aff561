// The card shadow that blurs only when its widget's shape changes: drawn
// as the stock drop shadow draws it, over a plain page.

#include "widgets/cachedshadoweffect.h"

#include <QLabel>
#include <QtTest>

#include <memory>

namespace {

// A white page with one card on it; the card carries the effect.
struct Page {
    QWidget page;
    QLabel* card = nullptr;

    Page(QGraphicsDropShadowEffect* effect, const QString& cardStyle)
    {
        page.resize(220, 160);
        page.setAutoFillBackground(true);
        page.setPalette(QPalette(Qt::white));
        card = new QLabel(QStringLiteral("UPS 1"), &page);
        card->setStyleSheet(cardStyle);
        card->setGeometry(40, 30, 130, 90);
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
        const QString square = QStringLiteral("QLabel { background: #3070b0; color: white; }");
        // rounded corners: edge pixels only partly cover the shadow
        const QString rounded = QStringLiteral("QLabel { background: #3070b0; color: white; border-radius: 12px; }");
        const QString translucent = QStringLiteral("QLabel { background: rgba(48, 112, 176, 120); color: white; border-radius: 12px; }");
        QTest::newRow("card, blur 15") << square << qreal(15) << QPointF(0, 0) << 1;
        QTest::newRow("rounded, blur 15") << rounded << qreal(15) << QPointF(0, 0) << 1;
        QTest::newRow("rounded, blur 5") << rounded << qreal(5) << QPointF(0, 0) << 1;
        QTest::newRow("rounded, offset") << rounded << qreal(8) << QPointF(4, 6) << 1;
        QTest::newRow("translucent card") << translucent << qreal(15) << QPointF(0, 0) << 2;
        QTest::newRow("no blur, offset") << rounded << qreal(0) << QPointF(3, 3) << 0;
    }

    // The same picture as the stock effect, after the card's text changed too
    // (on an opaque card the shape stays and the kept shadow is used).
    void drawsTheStockShadow()
    {
        QFETCH(QString, style);
        QFETCH(qreal, radius);
        QFETCH(QPointF, offset);
        QFETCH(int, blurs);
        auto* stockEffect = new QGraphicsDropShadowEffect;
        auto* cachedEffect = new CachedShadowEffect;
        setUp(stockEffect, radius, offset);
        setUp(cachedEffect, radius, offset);
        Page stock(stockEffect, style);
        Page cached(cachedEffect, style);

        const QImage before = stock.picture();
        QVERIFY2(largestDifference(cached.picture(), before) <= 2, "the first picture differs from the stock shadow");
        QVERIFY(largestDifference(Page(nullptr, style).picture(), before) > 10); // the shadow shows

        stock.card->setText(QStringLiteral("UPS 2 — 230 V"));
        cached.card->setText(QStringLiteral("UPS 2 — 230 V"));
        const QImage after = stock.picture();
        QVERIFY(after != before);
        QVERIFY2(largestDifference(cached.picture(), after) <= 2, "the picture after a change differs from the stock shadow");
        QCOMPARE(cachedEffect->blurCount(), blurs);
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
