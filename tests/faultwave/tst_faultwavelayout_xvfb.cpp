// The fault-wave page in the main window on a real X display, dressed as
// the program dresses itself (style "windows", style sheet, program font,
// menus and docks of the frame files): a ZND's rectifier wave of 12 x 800
// samples shown at the window's own size, 1172 x 680, and at 1600 x 1000,
// in both languages. The ten rows of a page and the whole page navigator
// lie inside what the window shows, above the table's scroll bar.
// Grabs go to "screenshots/" (or UPS_SCREENSHOT_DIR). Needs DISPLAY
// (./test.sh starts Xvfb); skipped without one.

#include "app/appcontext.h"
#include "app/mainexe.h"
#include "app/retranslate.h"
#include "app/textdictionary.h"
#include "faultwave/faulttablewgt.h"
#include "faultwave/faultwavedebugingwgt.h"
#include "frame/frmframework.h"
#include "widgets/extendgraphicssplinewgt.h"
#include "widgets/extendpagenavigator.h"

#include "../monitor/devicemgrsupport.h"
#include "grabsupport.h"
#include "pagesupport.h"
#include "testsupport.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

const QString kZnd = "ZND(60-1200kVA)_07002";

// A rectifier dump of the wave's layout: channel c a sine shifted by c.
void fillWave(EXmlParser::FaultWaveInfo& wave)
{
    wave.waveData.clear();
    for (int c = 0; c < wave.WaveNums; ++c) {
        for (int k = 0; k < wave.ByteNumPerWave; ++k)
            wave.waveData.append(char(std::lround(100 * std::sin((k + 40 * c) / 40.0))));
    }
    wave.faultMark = QByteArray::fromHex("0190" "0011" "06" "24" "12" "08" "30" "15");
    wave.transferState = 1;
}

} // namespace

class TestFaultWaveLayoutXvfb : public DeviceMgrFixture
{
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<PromptRecorder> m_prompts;
    std::unique_ptr<CMainExe> m_window;

    SurveilanceInfoMgr* manager() const override
    {
        return m_window ? m_window->overview()->surveilanceInfoMgr() : nullptr;
    }
    FaultTableWgt* table() const { return m_window->overview()->faultWavePage()->faultTable(); }

    // What the window shows of a widget: its rectangle in window
    // coordinates, cut by every parent it lies in.
    QRect visiblePart(QWidget* widget) const
    {
        QRect shown(widget->mapTo(m_window.get(), QPoint(0, 0)), widget->size());
        for (QWidget* p = widget->parentWidget(); p && p != m_window.get(); p = p->parentWidget())
            shown &= QRect(p->mapTo(m_window.get(), QPoint(0, 0)), p->size());
        return shown & m_window->rect();
    }
    void settle()
    {
        QCoreApplication::processEvents();
        QTest::qWait(150);
    }
    // The ten rows of a page and the navigator, whole.
    void pageWhole(const QString& label)
    {
        settle();
        QTableWidget* t = table()->table();
        QCOMPARE(t->rowCount(), 12);
        QWidget* viewport = t->viewport();
        const QRect port = visiblePart(viewport);
        for (int row = 0; row < t->rowCount(); ++row) {
            const QRect cell(viewport->mapTo(m_window.get(), QPoint(0, t->rowViewportPosition(row))),
                             QSize(viewport->width(), t->rowHeight(row)));
            QVERIFY2(t->rowViewportPosition(row) >= 0 && port.contains(cell),
                     qPrintable(QStringLiteral("%1: row %2 at %3+%4 outside %5+%6")
                                    .arg(label)
                                    .arg(row)
                                    .arg(cell.top())
                                    .arg(cell.height())
                                    .arg(port.top())
                                    .arg(port.height())));
        }
        QVERIFY2(!t->verticalScrollBar()->isVisible(), qPrintable(label));
        ExtendPagenavigator* navigator = table()->navigator();
        QVERIFY(navigator->isVisible());
        QList<QWidget*> parts = navigator->findChildren<QWidget*>();
        parts << navigator;
        for (QWidget* part : qAsConst(parts)) {
            if (!part->isVisible())
                continue;
            const QRect whole(part->mapTo(m_window.get(), QPoint(0, 0)), part->size());
            QVERIFY2(visiblePart(part) == whole,
                     qPrintable(QStringLiteral("%1: %2 of the navigator cut").arg(label, part->metaObject()->className())));
        }
        // The curve keeps room to be read.
        QVERIFY2(table()->curve()->height() >= 100, qPrintable(QString::number(table()->curve()->height())));
    }
    void bothLanguages(const QString& size)
    {
        for (int language : {0, 1}) {
            loadTextDictionary(language);
            postRetranslateEvents();
            settle();
            const QString label = QStringLiteral("%1_%2").arg(size, language == 0 ? "zh" : "en");
            pageWhole(label);
            grabFromDisplay(m_window.get(), "faultwave_" + label);
        }
        loadTextDictionary(0);
        postRetranslateEvents();
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY") || QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X display (./test.sh starts Xvfb)");
        QVERIFY(m_dir.isValid());
        QVERIFY(startProgramFiles(m_dir.path()));
        QVERIFY(useProgramFont());
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("windows")));
        const QByteArray sheet = readWholeFile(QStringLiteral(UPS_BIN_DIR) + "/Config/QSS/stylesheet.qss");
        QVERIFY(!sheet.isEmpty());
        qApp->setStyleSheet(QString::fromLatin1(sheet));
        QVERIFY(AppContext::instance().init());
        m_prompts = std::make_unique<PromptRecorder>();
        m_window = std::make_unique<CMainExe>();
        CFrmModuleMgr::instance()->setMainWindow(m_window.get());
        CEnvironment::instance()->build();
        m_window->init();

        // A ZND holding a complete rectifier wave, selected.
        create(serialDevice(kZnd));
        QVERIFY(row(kZnd));
        EXmlParser::DeviceProfile profile;
        QVERIFY(AppContext::instance().getDeviceProfile(kZnd, profile));
        QCOMPARE(profile.rectifyWave.WaveNums, 12);
        fillWave(profile.rectifyWave);
        AppContext::instance().setRectifyWaveTransfer(kZnd, profile.rectifyWave);
        EXmlParser::FaultDebugInfo rated;
        rated.batteryVol = 240;
        rated.inputVol = rated.outputVol = 220;
        rated.moduleCap = 30;
        rated.busBarVol = 360;
        AppContext::instance().setFaultDebugInfo(kZnd, rated);
        manager()->selectDevice(row(kZnd));
        emit bus()->sigSelSurvelilItemChanged(kZnd, false);
        m_window->overview()->slotShowFaultWaveDebuggingWgt();
        QCOMPARE(table()->waveStore().size(), 12);
        QCOMPARE(table()->table()->columnCount(), 26);

        m_window->move(0, 0);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanupTestCase()
    {
        if (!m_window)
            return;
        CEnvironment::instance()->releaseObjects();
        m_window.reset();
        m_prompts.reset();
    }

    void defaultWindowSize()
    {
        QCOMPARE(m_window->size(), QSize(1172, 680));
        bothLanguages("1172x680");
        // The last page too, and with the table scrolled sideways.
        table()->navigator()->setCurrentPage(table()->navigator()->getMaxPage());
        table()->slotCurrentPageChange(table()->navigator()->getMaxPage());
        pageWhole("1172x680 last page");
        table()->navigator()->setCurrentPage(1);
        table()->slotCurrentPageChange(1);
    }

    void largeWindow()
    {
        m_window->setFixedSize(1600, 1000);
        settle();
        bothLanguages("1600x1000");
        m_window->setFixedSize(1172, 680);
    }
};

UPS_TEST_MAIN_ON_DISPLAY(TestFaultWaveLayoutXvfb)
#include "tst_faultwavelayout_xvfb.moc"
