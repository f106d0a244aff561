// The check-box delegate: which picture a cell's role 217 text draws, where
// (centred with integer division), the fill of a selected cell, the size
// hint. Cells are painted into images and compared pixel by pixel.

#include "pagesupport.h"
#include "widgets/extendcheckboxdelegate.h"

#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QtTest>

namespace {

const QSize kCanvas(60, 50);
// No picture holds this colour, so every pixel a picture covers shows.
const QRgb kCanvasColour = qRgb(255, 0, 255);

// Builds a one-row, one-column model for each call. An invalid state leaves CheckTextRole unset,
// which gives the bare baseline the tests compare against. The cell is painted onto a fresh
// canvas, so pixels outside option.rect keep kCanvasColour.
QImage paintCell(const ExtendCheckBoxDelegate& delegate, const QVariant& state, const QRect& cell,
                 bool selected = false)
{
    QStandardItemModel model(1, 1);
    if (state.isValid())
        model.setData(model.index(0, 0), state, ExtendCheckBoxDelegate::CheckTextRole);
    QStyleOptionViewItem option;
    option.rect = cell;
    option.state = QStyle::State_Enabled;
    if (selected)
        option.state |= QStyle::State_Selected;
    QImage image(kCanvas, QImage::Format_ARGB32);
    image.fill(kCanvasColour);
    QPainter painter(&image);
    delegate.paint(&painter, option, model.index(0, 0));
    // The painter is ended before the image is returned, so all drawing has reached the image and
    // no painter is still active on it.
    painter.end();
    return image;
}

// The smallest rectangle holding every pixel in which two images differ.
QRect differingPixels(const QImage& a, const QImage& b)
{
    // A default QRect is null and uniting it with a pixel yields that pixel, so identical images
    // give back a null rectangle. Both images are assumed to be kCanvas-sized.
    QRect box;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y))
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

// The pixels of a picture that are not fully transparent.
QRect opaquePixels(const QString& path)
{
    // Converting to ARGB32 makes pixel() carry an alpha channel. Fully transparent pixels leave
    // the canvas unchanged, so they are excluded here just as they are absent from
    // differingPixels.
    const QImage picture = QImage(path).convertToFormat(QImage::Format_ARGB32);
    QRect box;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (qAlpha(picture.pixel(x, y)) > 0)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

} // namespace

class TestCheckBoxDelegate : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Every expected corner below subtracts 10 from the cell centre, which holds only if both
        // pictures are 20 x 20.
        initProgramResources();
        for (const char* name : {":/eZEV/SCheckBox.png", ":/eZEV/NCheckBox.png"})
            QCOMPARE(QImage(QLatin1String(name)).size(), QSize(20, 20));
    }

    void picturesByState_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QRect>("cell");
        QTest::addColumn<QPoint>("corner"); // top-left corner of the 20 x 20 picture
        // 0 + 40 / 2 - 10 = 10 and 0 + 30 / 2 - 10 = 5.
        QTest::newRow("checked, even cell") << "Checked" << ":/eZEV/SCheckBox.png" << QRect(0, 0, 40, 30)
                                            << QPoint(10, 5);
        QTest::newRow("unchecked, even cell") << "UnChecked" << ":/eZEV/NCheckBox.png" << QRect(0, 0, 40, 30)
                                              << QPoint(10, 5);
        // 3 + 41 / 2 - 10 = 13 and 5 + 31 / 2 - 10 = 10: half a pixel left and up.
        QTest::newRow("checked, odd cell") << "Checked" << ":/eZEV/SCheckBox.png" << QRect(3, 5, 41, 31)
                                           << QPoint(13, 10);
        QTest::newRow("unchecked, odd cell") << "UnChecked" << ":/eZEV/NCheckBox.png" << QRect(3, 5, 41, 31)
                                             << QPoint(13, 10);
    }
    void picturesByState()
    {
        QFETCH(QString, state);
        QFETCH(QString, picture);
        QFETCH(QRect, cell);
        QFETCH(QPoint, corner);
        ExtendCheckBoxDelegate delegate;
        // Both paintings share the cell, so the pixels that differ are exactly those the picture
        // changes, even where a picture pixel is only partly transparent.
        const QImage bare = paintCell(delegate, QVariant(), cell);
        const QImage drawn = paintCell(delegate, state, cell);
        QCOMPARE(ExtendCheckBoxDelegate::pictureRect(cell).topLeft(), corner);
        // The opaque box is in the picture's own coordinates, so it is shifted by the expected
        // corner to land in canvas coordinates.
        QCOMPARE(differingPixels(bare, drawn), opaquePixels(picture).translated(corner));
    }

    void theTwoPicturesDiffer()
    {
        ExtendCheckBoxDelegate delegate;
        const QRect cell(0, 0, 40, 30);
        // Without this check, the two picture rows could pass while both states draw the same
        // picture.
        QVERIFY(paintCell(delegate, "Checked", cell) != paintCell(delegate, "UnChecked", cell));
    }

    void otherTextsDrawNothing_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("lower case") << "checked";
        QTest::newRow("empty") << "";
        QTest::newRow("spaced") << " Checked";
        QTest::newRow("other") << "On";
    }
    void otherTextsDrawNothing()
    {
        QFETCH(QString, state);
        ExtendCheckBoxDelegate delegate;
        const QRect cell(0, 0, 40, 30);
        QCOMPARE(paintCell(delegate, state, cell), paintCell(delegate, QVariant(), cell));
    }

    void selectedCellIsFilled()
    {
        ExtendCheckBoxDelegate delegate;
        const QRect cell(2, 4, 50, 40);
        const QImage image = paintCell(delegate, "UnChecked", cell, true);
        // The cell spans x 2..51 and y 4..43, and the picture sits at 2 + 25 - 10 = 17, 4 + 20 -
        // 10 = 14, covering x 17..36 and y 14..33. All four probes fall in the cell but off the
        // picture.
        const QRgb fill = qRgb(65, 138, 255);
        // Inside the cell, around the picture.
        for (const QPoint& p : {QPoint(5, 8), QPoint(48, 40), QPoint(10, 24), QPoint(27, 7)})
            QCOMPARE(image.pixel(p), fill);
        // Outside the cell nothing is painted.
        QCOMPARE(image.pixel(1, 1), kCanvasColour);
        // Past both the right edge 51 and the bottom edge 43 of the cell.
        QCOMPARE(image.pixel(55, 46), kCanvasColour);
        // The picture lies on top of the fill.
        const QRect picture = ExtendCheckBoxDelegate::pictureRect(cell);
        // The centre is (26, 23). The check needs the unchecked picture's pixel there to differ
        // from the fill.
        QVERIFY(image.pixel(picture.center()) != fill);
    }

    void sizeHintIsThePicture()
    {
        ExtendCheckBoxDelegate delegate;
        QStandardItemModel model(1, 1);
        // The long display text shows that the hint ignores the DisplayRole text and stays the
        // picture's size.
        model.setData(model.index(0, 0), QStringLiteral("a rather long display text that wants room"));
        QStyleOptionViewItem option;
        QCOMPARE(delegate.sizeHint(option, model.index(0, 0)), QSize(20, 20));
    }
};

QTEST_MAIN(TestCheckBoxDelegate)
#include "tst_checkboxdelegate.moc"
