// The fault data table in a real window on an X display, dressed by the
// program's style sheet: the curve drawn, both panels folded and unfolded,
// and the texts of both languages whole. Grabs go to "screenshots/" (or
// UPS_SCREENSHOT_DIR) for a look by eye. Offscreen without a display,
// where it skips.

#include "faultwave/faulttablewgt.h"
#include "grabsupport.h"
#include "pagesupport.h"
#include "widgets/extendgraphicssplinewgt.h"

#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

#include <qcustomplot.h>

#include <cmath>

// table is created for each test in init and deleted in cleanup.
class TestFaultTableXvfb : public QObject
{
    Q_OBJECT
    FaultTableWgt* table = nullptr;

    void showSine()
    {
        // Eight channels of 400 samples, so the navigator holds 40 pages.
        FaultSampleMap wave;
        QStringList names;
        for (int c = 1; c <= 8; ++c) {
            names << QStringList{"输出电压A", "输出电压B", "输出电压C", "输出电流A", "输出电流B", "输出电流C",
                                 "逆变电压A", "旁路电压A"}
                         .at(c - 1);
            for (int k = 0; k < 400; ++k) {
                // raw = round(100 sin((k + 20c) / 20)) lies in -100..100. Each channel is shifted
                // by 20 samples, one radian, so the channels' curves differ.
                const int raw = int(std::lround(100 * std::sin((k + 20 * c) / 20.0)));
                wave[c] << FaultSample{raw, raw / 64.0 * 311.0};
            }
        }
        table->resetTable("Inverter", names);
        table->storeWave("dev", "", "", "Inverter", wave);
        table->setControlsEnabled(true, true);
        table->setFaultTexts("2026-03-04 05:06:07", "42");
        table->setPlotKind("InvOrRec");
        table->setWaveData(names);
        table->setChannelInfo(8, 400);
    }

    // Runs pending events, then waits 100 ms more so layout and repaint are done before a check or
    // a grab.
    void settle()
    {
        QCoreApplication::processEvents();
        QTest::qWait(100);
    }

    // Every label and button of the table panel shows its whole text.
    void textsWhole()
    {
        for (QLabel* label : table->tableContent()->findChildren<QLabel*>()) {
            if (label->isVisible() && !label->text().isEmpty())
                QVERIFY2(labelShowsWholeText(label), qPrintable(label->text()));
        }
        QLineEdit* time = table->faultTimeEdit();
        // 8 px are left for the frame and padding of the edit and of each button.
        QVERIFY(textFits(time->text(), time->font(), time->contentsRect().width() - 8));
        for (QPushButton* button : {table->backButton(), table->nextButton()})
            QVERIFY2(textFits(button->text(), button->font(), button->contentsRect().width() - 8),
                     qPrintable(button->text()));
    }

private slots:
    void initTestCase()
    {
        // Skipped without DISPLAY. With a display the platform must be xcb, so that grabs read
        // real screen pixels.
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X display (./test.sh starts Xvfb)");
        QVERIFY2(QGuiApplication::platformName() == "xcb", qPrintable(QGuiApplication::platformName()));
        initProgramResources();
        QVERIFY(useProgramFont());
        // The program's own style sheet from the build directory, read as UTF-8. An empty read
        // fails setup.
        const QByteArray qss = readWholeFile(QStringLiteral(UPS_BIN_DIR) + "/Config/QSS/stylesheet.qss");
        QVERIFY(!qss.isEmpty());
        qApp->setStyleSheet(QString::fromUtf8(qss));
        QVERIFY(installLanguageFile(0));
    }
    void init()
    {
        // A fresh 1400 x 900 table per test, filled, shown and exposed before any check.
        table = new FaultTableWgt;
        table->resize(1400, 900);
        showSine();
        table->show();
        QVERIFY(QTest::qWaitForWindowExposed(table));
        settle();
    }
    void cleanup()
    {
        delete table;
        table = nullptr;
        // english() switches to dictionary 1. Restoring 0 here keeps the next test in language 0,
        // even when a check failed early.
        loadTextDictionary(0);
    }

    void curveDrawn()
    {
        table->curve()->plot()->replot();
        const QImage image = grabFromDisplay(table, "fault-table-zh");
        // More than 300 curve pixels inside the plot's area count as a drawn curve.
        QVERIFY(countCurvePixels(image, areaOf(table->curve()->plot(), table)) > 300);
        QVERIFY(table->table()->isVisible());
        textsWhole();
        // The next channel is drawn too.
        table->slotNextBtn();
        table->curve()->plot()->replot();
        QVERIFY(countCurvePixels(grabFromDisplay(table, "fault-table-channel2"),
                                 areaOf(table->curve()->plot(), table))
                > 300);
    }

    void foldingBothPanels()
    {
        // Folding the table to its 40 px title must give the curve dock more height than before.
        const int curveHeight = table->curveDock()->height();
        table->tableTitleButton()->click();
        settle();
        QCOMPARE(table->tablePanel()->maximumHeight(), 40);
        QVERIFY(table->tablePanel()->height() <= 40);
        QVERIFY(!table->tableContent()->isVisible());
        QVERIFY(table->curveDock()->height() > curveHeight);
        grabFromDisplay(table, "fault-table-table-folded");

        // The curve does not fold while the table is folded.
        table->curveTitleButton()->click();
        settle();
        QVERIFY(table->curve()->isVisible());
        table->tableTitleButton()->click();
        settle();
        // Unfolded, the table panel's maximum height returns to 800.
        QCOMPARE(table->tablePanel()->maximumHeight(), 800);
        QVERIFY(table->tableContent()->isVisible());

        table->curveTitleButton()->click();
        settle();
        QCOMPARE(table->curveDock()->maximumHeight(), 40);
        QVERIFY(table->curveDock()->height() <= 40);
        QVERIFY(!table->curve()->isVisible());
        // With the curve folded, the table takes the height, above 300 px.
        QVERIFY(table->table()->height() > 300);
        grabFromDisplay(table, "fault-table-curve-folded");
        table->curveTitleButton()->click();
        settle();
        QCOMPARE(table->curveDock()->maximumHeight(), 800);
        QVERIFY(table->curve()->isVisible());
    }

    void english()
    {
        loadTextDictionary(1);
        RetranslateEvent event;
        // The event goes to the table and to its curve widget, then the curve is replotted for the
        // English grab.
        QApplication::sendEvent(table, &event);
        QApplication::sendEvent(table->curve(), &event);
        settle();
        table->curve()->plot()->replot();
        grabFromDisplay(table, "fault-table-en");
        QCOMPARE(table->tableTitleButton()->text(), QString("Fault Data Table"));
        textsWhole();
    }
};

UPS_TEST_MAIN_ON_DISPLAY(TestFaultTableXvfb)
#include "tst_faulttable_xvfb.moc"
