// The device list's row painter, rendered into images: the state picture
// by state, the fill of the selected and of the hovered row, the name, the
// alarm badge with its number, the size hint and missing pictures.

#include "configsupport.h"
#include "model/devicelistrole.h"
#include "pagesupport.h"
#include "widgets/extendlistwgtdelegate.h"

#include <QApplication>
#include <QPainter>
#include <QStandardItemModel>
#include <QtTest>

// Outside any namespace: the macro declares the resource function.
void unloadResources()
{
    // Unregisters the upsresources set only while one of its pictures can be found, so a call when
    // nothing is loaded does nothing.
    if (QFile::exists(QStringLiteral(":/eZEV/Conn.png")))
        Q_CLEANUP_RESOURCE(upsresources);
}

namespace {

// The expected colours: the page background, the fill of a selected row, the fill of a hovered row
// and the pen of the alarm count.
const QColor kWhite(255, 255, 255);
const QColor kSelected(65, 138, 255);
const QColor kHovered(201, 222, 245);
const QColor kCountPen(52, 127, 148);

// The second row of a list 300 pixels wide.
const QRect kRow(0, 57, 300, 57);

// The presence of Conn.png is taken as the sign that the program resources are registered.
bool resourcesLoaded()
{
    return QFile::exists(QStringLiteral(":/eZEV/Conn.png"));
}

// Registers the program resources only when they are absent, so every test can call this without
// registering them twice.
void loadResources()
{
    if (!resourcesLoaded())
        initProgramResources();
}

// Builds an enabled, active option with the application's palette and font. With hovered set it
// adds State_MouseOver, which the fill test expects to produce the hover colour.
QStyleOptionViewItem optionFor(const QRect& rect, bool hovered)
{
    QStyleOptionViewItem option;
    option.rect = rect;
    option.state = QStyle::State_Enabled | QStyle::State_Active;
    if (hovered)
        option.state |= QStyle::State_MouseOver;
    option.palette = QApplication::palette();
    option.font = QApplication::font();
    option.fontMetrics = QFontMetrics(option.font);
    return option;
}

// One row painted on white.
QImage render(const ExtendListWgtDelegate& delegate, const QModelIndex& index, bool hovered = false,
              const QRect& rect = kRow)
{
    // The image reaches 20 pixels past the row's last column and row, so a row placed away from
    // the image origin still fits; for kRow the image is 319 × 133.
    QImage image(rect.right() + 20, rect.bottom() + 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(kWhite);
    QPainter painter(&image);
    delegate.paint(&painter, optionFor(rect, hovered), index);
    painter.end();
    return image;
}

// Every opaque pixel of the picture shows at `at`.
bool showsPicture(const QImage& image, const QImage& picture, const QPoint& at)
{
    // Compares in non-premultiplied ARGB32 so each pixel's colour is used unchanged.
    // Semi-transparent pixels are skipped because they blend with the background, and only the RGB
    // bits are compared.
    const QImage p = picture.convertToFormat(QImage::Format_ARGB32);
    int opaque = 0;
    for (int y = 0; y < p.height(); ++y) {
        for (int x = 0; x < p.width(); ++x) {
            const QRgb c = p.pixel(x, y);
            if (qAlpha(c) != 255)
                continue;
            ++opaque;
            if ((image.pixel(at.x() + x, at.y() + y) & 0xFFFFFF) != (c & 0xFFFFFF))
                return false;
        }
    }
    // A picture with no fully opaque pixel proves nothing, so it counts as not shown.
    return opaque > 0;
}

// Every pixel of the rectangle has one colour.
bool uniform(const QImage& image, const QRect& rect, const QColor& colour)
{
    // Compares QColor exactly, alpha included, over the rectangle with both edges inclusive.
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (image.pixelColor(x, y) != colour)
                return false;
    return true;
}

// Pixels of the rectangle darker than mid grey, or close to white.
int countPixels(const QImage& image, const QRect& rect, bool dark)
{
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            // qGray below 110 counts as dark and above 240 as near white; the comparison result
            // adds 0 or 1.
            const int v = qGray(image.pixel(x, y));
            n += dark ? v < 110 : v > 240;
        }
    }
    return n;
}

// The badge as it should look on white: the picture (if it loaded) with the
// number over it.
QImage expectedBadge(const QString& number, bool withPicture = true)
{
    // Draws the badge the way the delegate is expected to: a 20 × 20 white square, the warning
    // picture scaled into it with antialiasing, and the number centred in the application font at
    // 8 points in kCountPen. Without the picture only the number is drawn, which matches a
    // delegate whose pictures failed to load.
    QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(kWhite);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (withPicture)
        painter.drawPixmap(QRectF(0, 0, 20, 20), QPixmap(":/eZEV/SurveyWarnning.png"), QRectF(0, 0, 20, 20));
    QFont font = QApplication::font();
    font.setPointSize(8);
    painter.setFont(font);
    painter.setPen(kCountPen);
    painter.drawText(QRectF(0, 0, 20, 20), Qt::AlignCenter, number);
    return image;
}

QRect badgeRect(const QRect& row)
{
    // A 20 × 20 square starting 78 pixels left of the row's last column and 15 pixels below its
    // top; for kRow its top-left is (221, 72).
    return QRect(row.right() - 78, row.top() + 15, 20, 20);
}

QRect pictureRect(const QRect& row)
{
    // A 30 × 30 square at offset (10, 10) within the row; for kRow its top-left is (10, 67).
    return QRect(row.left() + 10, row.top() + 10, 30, 30);
}

// A 120 × 30 area at offset (40, 10), to the right of the state picture; for kRow it covers x
// 40..159 and y 67..96.
QRect nameRect(const QRect& row)
{
    return QRect(row.left() + 40, row.top() + 10, 120, 30);
}

} // namespace

class TestExtendListWgtDelegate : public QObject
{
    Q_OBJECT
    QStandardItemModel m_model;

    QModelIndex row(const QString& state, const QStringList& alarms = {}, bool selected = false,
                    const QString& name = QStringLiteral("ZND(60-1200kVA)"))
    {
        // The model takes ownership of the item, and the returned index stays valid until cleanup
        // clears the model. When there are no alarms the role is left unset rather than holding an
        // empty list.
        auto* item = new QStandardItem;
        item->setData(state, DeviceListRole::ConnState);
        if (!alarms.isEmpty())
            item->setData(alarms, DeviceListRole::Alarms);
        item->setData(selected, DeviceListRole::Selected);
        item->setData(name, DeviceListRole::DisplayName);
        m_model.appendRow(item);
        return item->index();
    }

private slots:
    // Empties the model after each test function so rows from one test never reach the next.
    void cleanup() { m_model.clear(); }

    // First, before anything loads the resources.
    void missingPicturesLeaveADebugLine()
    {
        // Unregisters the resources so the delegate built below cannot load its pictures.
        // loadResources at the end restores them for later tests.
        unloadResources();
        QVERIFY(!resourcesLoaded());
        LogCapture log;
        ExtendListWgtDelegate delegate;
        // Construction is expected to log that message once for each picture that failed, five
        // times in all.
        QCOMPARE(LogCapture::messages().count(QStringLiteral("图片加载失败")), 5);
        // With the pictures missing the row is still painted: no state picture, a badge that is
        // just the number 2 for two alarms, and the name.
        const QImage image = render(delegate, row("CONN", {"a", "b"}));
        QVERIFY(uniform(image, pictureRect(kRow), kWhite));
        QCOMPARE(image.copy(badgeRect(kRow)), expectedBadge(QStringLiteral("2"), false));
        QVERIFY(countPixels(image, nameRect(kRow), true) > 0);
        loadResources();
    }

    void statePicture_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("picture");
        QTest::newRow("connected") << "CONN" << ":/eZEV/Conn.png";
        QTest::newRow("disconnected") << "UNCONN" << ":/eZEV/UnConn.png";
        QTest::newRow("created") << "CREATE" << ":/eZEV/CreateConn.png";
        QTest::newRow("timed out") << "TIMEOUT" << ":/eZEV/TimeoutConn.png";
        // State names are matched exactly. "Conn" differs from "CONN" only in case and, like an
        // empty state, gets no picture.
        QTest::newRow("unknown") << "Conn" << "";
        QTest::newRow("empty") << "" << "";
    }
    void statePicture()
    {
        QFETCH(QString, state);
        QFETCH(QString, picture);
        loadResources();
        ExtendListWgtDelegate delegate;
        // Each state is painted at kRow and again at a row moved to (7, 3), so positions are
        // checked relative to the row rather than to the image.
        for (const QRect& rect : {kRow, QRect(7, 3, 300, 57)}) {
            const QImage image = render(delegate, row(state), false, rect);
            if (picture.isEmpty()) {
                QVERIFY(uniform(image, pictureRect(rect), kWhite));
            } else {
                const QImage expected(picture);
                // Each state picture must be 30 × 30 so it maps pixel for pixel onto pictureRect
                // without scaling.
                QCOMPARE(expected.size(), QSize(30, 30));
                QVERIFY(showsPicture(image, expected, pictureRect(rect).topLeft()));
            }
            // The name is drawn whatever the state.
            QVERIFY(countPixels(image, nameRect(rect), true) > 0);
        }
    }

    // A selected row keeps the selected fill even while it is hovered.
    void fill_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<QColor>("fill");
        QTest::newRow("plain") << false << false << kWhite;
        QTest::newRow("selected") << true << false << kSelected;
        QTest::newRow("hovered") << false << true << kHovered;
        QTest::newRow("selected and hovered") << true << true << kSelected;
    }
    void fill()
    {
        QFETCH(bool, selected);
        QFETCH(bool, hovered);
        QFETCH(QColor, fill);
        loadResources();
        ExtendListWgtDelegate delegate;
        // The CREATE state with no alarms keeps a badge away from the sampled pixels.
        const QImage image = render(delegate, row("CREATE", {}, selected), hovered);
        // Inside the rounded rectangle (3, 6) .. (214, 44), clear of picture and name.
        QCOMPARE(image.pixelColor(kRow.left() + 6, kRow.top() + 25), fill);
        QCOMPARE(image.pixelColor(kRow.left() + 200, kRow.top() + 8), fill);
        // Outside it: the row's own background.
        QCOMPARE(image.pixelColor(kRow.left() + 1, kRow.top() + 25), kWhite);
        QCOMPARE(image.pixelColor(kRow.left() + 100, kRow.top() + 48), kWhite);
        QCOMPARE(image.pixelColor(kRow.right() - 40, kRow.top() + 25), kWhite);
        // The name: white on a filled row, dark on a plain one.
        if (fill == kWhite) {
            QVERIFY(countPixels(image, nameRect(kRow), true) > 0);
        } else {
            // On a filled row the name must have no dark pixels and at least some near-white ones.
            QCOMPARE(countPixels(image, nameRect(kRow), true), 0);
            QVERIFY(countPixels(image, nameRect(kRow), false) > 0);
        }
    }

    // The badge number is the count of alarm texts, whatever their content or the row's state;
    // twelve checks a two-digit count.
    void alarmBadge_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("alarms");
        QTest::newRow("none") << "CONN" << 0;
        QTest::newRow("three") << "CONN" << 3;
        QTest::newRow("twelve") << "CONN" << 12;
        QTest::newRow("three, unknown state") << "UNKNOWN" << 3;
    }
    void alarmBadge()
    {
        QFETCH(QString, state);
        QFETCH(int, alarms);
        loadResources();
        ExtendListWgtDelegate delegate;
        QStringList texts;
        for (int i = 0; i < alarms; ++i)
            texts << QStringLiteral("告警%1").arg(i);
        const QImage image = render(delegate, row(state, texts));
        const QRect badge = badgeRect(kRow);
        if (alarms == 0) {
            // With no alarms, the badge square and a 5-pixel margin around it stay white.
            QVERIFY(uniform(image, badge.adjusted(-5, -5, 5, 5), kWhite));
            return;
        }
        const QImage expected = expectedBadge(QString::number(alarms));
        // Makes sure expectedBadge depends on the number, so the pixel comparison below cannot
        // pass for just any count.
        QVERIFY(expected != expectedBadge(QStringLiteral("8")));
        // The comparison is pixel-exact, so the delegate must match expectedBadge in font, size,
        // pen, antialiasing and picture scaling.
        QCOMPARE(image.copy(badge), expected);
    }

    void sizeHintAddsFiftyPixels()
    {
        loadResources();
        ExtendListWgtDelegate delegate;
        // The plain QItemDelegate serves as the reference: the same width and 50 pixels more
        // height.
        QItemDelegate standard;
        const QModelIndex index = row("CONN", {"a"});
        const QStyleOptionViewItem option = optionFor(kRow, false);
        QCOMPARE(delegate.sizeHint(option, index), standard.sizeHint(option, index) + QSize(0, 50));
    }
};

QTEST_MAIN(TestExtendListWgtDelegate)
#include "tst_extendlistwgtdelegate.moc"
