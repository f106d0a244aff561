// The percentage text of every progress bar of the program reads on the
// bar's fill and on its empty part alike, under the program's look (the
// "windows" style and its style sheet): the pages that have a progress bar
// are built, and each bar is drawn at several values; the text's strongest
// pixels must stand out from what lies under them by a contrast ratio of
// at least 4.5 (the ratio of relative luminances, as for readable text),
// on each half of the text.

#include "faultwave/faultremotecontrolwgt.h"
#include "maintenance/softwareburnwgt.h"
#include "records/historyrecordwgt.h"
#include "records/scodedatainfowgt.h"

#include "grabsupport.h"
#include "pagesupport.h"

#include <QProgressBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

double luminance(QRgb rgb)
{
    auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}

double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QImage drawn(QProgressBar* bar, bool withText)
{
    bar->setTextVisible(withText);
    return bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The strongest contrast between the bar drawn with its text and without,
// over the pixels of `area`.
double strongest(const QImage& text, const QImage& plain, const QRect& area)
{
    double best = 1.0;
    const QRect box = area.intersected(text.rect());
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x)
            best = std::max(best, contrast(text.pixel(x, y), plain.pixel(x, y)));
    }
    return best;
}

} // namespace

class TestProgressBars : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        initProgramResources();
        useSettingsFolder(m_dir.path(), 1);
        QVERIFY(installLanguageFile(0));
        QVERIFY(useProgramFont());
        // As the main window dresses the program.
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("windows")));
        const QByteArray sheet = readWholeFile(QStringLiteral(UPS_BIN_DIR) + "/Config/QSS/stylesheet.qss");
        QVERIFY(!sheet.isEmpty());
        qApp->setStyleSheet(QString::fromLatin1(sheet));
    }

    void percentageReads_data()
    {
        QTest::addColumn<int>("page");
        QTest::newRow("history records") << 0;
        QTest::newRow("SCode records") << 1;
        QTest::newRow("debug commands") << 2;
        QTest::newRow("firmware burning") << 3;
    }
    void percentageReads()
    {
        QFETCH(int, page);
        std::unique_ptr<QWidget> widget;
        switch (page) {
        case 0: widget = std::make_unique<HistoryRecordWgt>(); break;
        case 1: widget = std::make_unique<SCodeDataInfoWgt>(); break;
        case 2: widget = std::make_unique<FaultRemoteControlWgt>(); break;
        default: widget = std::make_unique<SoftwareBurnWgt>(); break;
        }
        const QList<QProgressBar*> bars = widget->findChildren<QProgressBar*>();
        QCOMPARE(bars.size(), 1);
        QProgressBar* bar = bars.first();
        widget->show();
        bar->show();
        QCoreApplication::processEvents();
        bar->setRange(0, 100);
        for (int value : {0, 30, 50, 70, 100}) {
            bar->setValue(value);
            const QImage text = drawn(bar, true);
            const QImage plain = drawn(bar, false);
            if (value == 50)
                text.save(screenshotFolder() + QStringLiteral("/progress-%1.png").arg(page));
            // Where the text lies: centred on the bar.
            const QString shown = bar->text();
            const int width = bar->fontMetrics().horizontalAdvance(shown);
            const int height = bar->fontMetrics().height();
            const QRect area(QPoint((bar->width() - width) / 2, (bar->height() - height) / 2), QSize(width, height));
            const QRect left(area.topLeft(), QSize(width / 2, height));
            const QRect right(QPoint(area.left() + width / 2, area.top()), QSize(width - width / 2, height));
            for (const QRect& half : {left, right}) {
                const double ratio = strongest(text, plain, half);
                QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1 at %2: %3 on the %4 half")
                                                      .arg(shown)
                                                      .arg(value)
                                                      .arg(ratio, 0, 'f', 2)
                                                      .arg(half == left ? "left" : "right")));
            }
        }
    }
};

QTEST_MAIN(TestProgressBars)
#include "tst_progressbars.moc"
