// The shared controls on a real X display, dressed by the program's style
// sheet: a page navigator in the middle of many pages, a voltage curve fed
// for a while in its dock card beside a card of check-box cells, and one
// wave channel. Each window is grabbed from the display as it shows it and
// saved to "screenshots/" under the test's working folder (or under
// UPS_SCREENSHOT_DIR) for a look by eye; the checks below test what must
// be visible. Needs DISPLAY (./test.sh starts Xvfb); skipped without one.

#include "app/textdictionary.h"
#include "grabsupport.h"
#include "pagesupport.h"
#include "widgets/dockcard.h"
#include "widgets/extendcheckboxdelegate.h"
#include "widgets/extendgraphicssplinewgt.h"
#include "widgets/extendlinewgt.h"
#include "widgets/extendpagenavigator.h"

#include <QDir>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

#include <qcustomplot.h>

#include <cmath>


class TestWidgetsXvfb : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X display (./test.sh starts Xvfb)");
        QVERIFY2(QGuiApplication::platformName() == "xcb", qPrintable(QGuiApplication::platformName()));
        initProgramResources();
        const QByteArray qss = readWholeFile(QStringLiteral(UPS_BIN_DIR) + "/Config/QSS/stylesheet.qss");
        QVERIFY(!qss.isEmpty());
        qApp->setStyleSheet(QString::fromLatin1(qss));
        TextDictionary.insert("第", "第");
        TextDictionary.insert("页", "页");
    }

    void navigatorInTheMiddle()
    {
        QWidget window;
        window.setStyleSheet("background:#ffffff;");
        auto* layout = new QHBoxLayout(&window);
        auto* navigator = new ExtendPagenavigator(5);
        layout->addWidget(navigator);
        navigator->setMaxPage(30);
        navigator->setCurrentPage(15);
        window.resize(720, 60);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const QImage image = grabFromDisplay(&window, "navigator");
        QLabel* current = nullptr;
        QLabel* other = nullptr;
        for (QLabel* label : navigator->findChildren<QLabel*>("PageLabel")) {
            if (label->text() == "15")
                current = label;
            if (label->text() == "16")
                other = label;
        }
        QVERIFY(current && other);
        QVERIFY(current->isVisible());
        // The current page sits on the blue gradient, its neighbour does not.
        const QColor top(53, 121, 238);
        QVERIFY(countColour(image, areaOf(current, &window), top, 40) > 10);
        QCOMPARE(countColour(image, areaOf(other, &window), top, 40), 0);
        QVERIFY(navigator->findChild<QLabel*>("LeftGap")->isVisible());
        QVERIFY(navigator->findChild<QLabel*>("RightGap")->isVisible());
    }

    void voltageCurveAndCheckBoxCards()
    {
        QWidget window;
        window.setStyleSheet("QWidget#page{background:#eef1f5;}");
        window.setObjectName("page");
        auto* layout = new QHBoxLayout(&window);
        layout->setContentsMargins(10, 25, 20, 10);
        layout->setSpacing(10);

        auto* table = new QTableWidget(4, 3);
        auto* delegate = new ExtendCheckBoxDelegate(table);
        table->setItemDelegate(delegate);
        table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
        table->verticalHeader()->hide();
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 3; ++c) {
                auto* item = new QTableWidgetItem;
                item->setData(ExtendCheckBoxDelegate::CheckTextRole, (r + c) % 2 ? "Checked" : "UnChecked");
                table->setItem(r, c, item);
            }
        }
        table->selectRow(3);
        const DockCard tableCard = makeDockCard(&window, ":/eZEV/Table.png", table, "Bits");
        tableCard.titleBtn->setText("Bits");
        tableCard.dock->setMinimumSize(200, 100);
        layout->addWidget(tableCard.dock, 1);

        auto* curve = new ExtendLineWgt;
        qint64 now = QDateTime::currentMSecsSinceEpoch();
        curve->setClock([&now] { return now; });
        const DockCard curveCard = makeDockCard(&window, ":/eZEV/LinePic.png", curve);
        curveCard.titleBtn->setText("Voltage");
        curveCard.dock->setMinimumHeight(100);
        layout->addWidget(curveCard.dock, 2);

        curve->resetCurve(true);
        for (int i = 0; i < 40; ++i) { // 20 s of two samples a second
            now += 500;
            curve->addValue(QString::number(220 + 15 * std::sin(i / 3.0)), 350);
        }
        window.resize(900, 360);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        curve->plot()->replot();

        const QImage image = grabFromDisplay(&window, "voltage-curve-and-checkboxes");
        QVERIFY(countCurvePixels(image, areaOf(curve->plot(), &window)) > 300);
        // Check-box pictures in the table, the selected row filled.
        QVERIFY(countColour(image, areaOf(table->viewport(), &window), QColor(65, 138, 255), 6) > 200);
        const QRect firstCell = table->visualRect(table->model()->index(0, 0));
        const QRect picture = ExtendCheckBoxDelegate::pictureRect(firstCell)
                                  .translated(table->viewport()->mapTo(&window, QPoint(0, 0)));
        QVERIFY(countColour(image, picture, QColor(150, 158, 168), 12) > 10); // the unchecked box's border
        QVERIFY(!tableCard.titleBtn->icon().pixmap(30, 30).isNull());
    }

    void waveChannel()
    {
        ExtendGraphicsSplineWgt wave;
        wave.setPlotKind("InvOrRec");
        FaultSampleMap data;
        for (int c = 1; c <= 3; ++c) {
            QList<FaultSample> samples;
            for (int i = 0; i < 400; ++i) {
                const double v = 311 * std::sin(2 * M_PI * i / 100.0 + c) * (i < 200 ? 1.0 : 0.4);
                samples.append({int(v / 4), v});
            }
            data.insert(c, samples);
        }
        wave.setWaveData(data, {"Ua", "Ub", "Uc"});
        wave.setChannelInfo(3, 400);
        wave.resize(600, 420);
        wave.show();
        QVERIFY(QTest::qWaitForWindowExposed(&wave));
        wave.plot()->replot();

        const QImage image = grabFromDisplay(&wave, "wave-channel");
        QCOMPARE(wave.titleText(), QStringLiteral("Ua"));
        QVERIFY(countCurvePixels(image, image.rect()) > 1000);
        QCOMPARE(countColour(image, image.rect(), QColor(255, 0, 0), 10), 0); // no tracer before the mouse
    }
};

UPS_TEST_MAIN_ON_DISPLAY(TestWidgetsXvfb)
#include "tst_widgets_xvfb.moc"
