// The firmware-burn page in the page factory's frame on an X display, with
// the program's style, style sheet and font: the serial view wholly inside
// its frame and the outside-programmer view, in both languages, with no
// label, dock title or button text cut off. With UPS_SHOTS_DIR set the
// grabs are saved there as PNG files.
// Needs DISPLAY (./test.sh starts Xvfb); skipped without one.

#include "app/appcontext.h"
#include "app/retranslate.h"
#include "filedialogstub.h"
#include "frame/framelesswgt.h"
#include "frame/framelesswgtfactory.h"
#include "host/comportmap.h"
#include "maintenance/softwareburnwgt.h"
#include "pagesupport.h"

#include <QDockWidget>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

namespace {

// Texts of the shown view that do not fit where they are drawn.
QStringList cutTexts(QWidget* view)
{
    QStringList cut;
    for (QLabel* label : view->findChildren<QLabel*>()) {
        if (label->isVisible() && !labelShowsWholeText(label))
            cut << label->text();
    }
    for (QDockWidget* dock : view->findChildren<QDockWidget*>()) {
        // A dock title counts as cut when its width plus a 16-pixel allowance exceeds the dock's
        // width; docks are checked whether visible or not.
        if (QFontMetrics(dock->font()).horizontalAdvance(dock->windowTitle()) + 16 > dock->width())
            cut << dock->windowTitle();
    }
    // Buttons are searched in the whole window, so the frame's own buttons are checked as well;
    // the text plus 8 pixels must fit the button width.
    for (QPushButton* button : view->window()->findChildren<QPushButton*>()) {
        if (button->isVisible() && !button->text().isEmpty()
            && QFontMetrics(button->font()).horizontalAdvance(button->text()) + 8 > button->width())
            cut << button->text();
    }
    return cut;
}

void saveShot(QWidget* w, const QString& name)
{
    // Shots are saved only when UPS_SHOTS_DIR is set, and a failed save fails the test.
    const QString dir = qEnvironmentVariable("UPS_SHOTS_DIR");
    if (!dir.isEmpty())
        QVERIFY(w->grab().save(dir + "/" + name + ".png"));
}

} // namespace

class TestSoftwareBurnXvfb : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<QWidget> m_main;
    FileDialogStub m_files;

    void showFor(CFramelessWgt* frame, const QString& device)
    {
        // Hiding first makes showWgt show the frame again for the new device.
        frame->hide();
        frame->setDeviceJson(QJsonObject{{"DeviceName", device}});
        frame->showWgt();
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        // A short wait after exposure lets the layout settle before sizes are measured.
        QTest::qWait(100);
    }

private slots:
    void initTestCase()
    {
        // On the offscreen or any other platform, the whole case is skipped.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X display (./test.sh starts Xvfb)");
        initProgramResources();
        useSettingsFolder(m_dir.path(), 1);
        QVERIFY(installLanguageFile(0));
        QVERIFY(useProgramFont());
        qApp->setStyle(QStyleFactory::create(QStringLiteral("windows")));
        qApp->setStyleSheet(
            QString::fromLatin1(readWholeFile(QStringLiteral(UPS_BIN_DIR) + "/Config/QSS/stylesheet.qss")));
        ComPortMap::setFilePath(m_dir.filePath("comPorts.ini"));
        // An empty file mapped as COM3 gives the serial view a port to list.
        QVERIFY(writeWholeFile(m_dir.filePath("line"), QByteArray()));
        QVERIFY(ComPortMap::mapPort(3, m_dir.filePath("line")));
        m_main = std::make_unique<QWidget>();
        m_main->resize(1500, 950);
        // The main widget is registered with AppContext and shown before any frame is created.
        AppContext::instance().setMainWidget(m_main.get());
        m_main->show();
    }

    void cleanupTestCase()
    {
        AppContext::instance().setMainWidget(nullptr);
        m_main.reset();
        // Restores the Chinese dictionary for whatever runs afterwards.
        loadTextDictionary(0);
    }

    void views_data()
    {
        QTest::addColumn<int>("language");
        QTest::newRow("Chinese") << 0;
        QTest::newRow("English") << 1;
    }
    void views()
    {
        QFETCH(int, language);
        const QString suffix = language ? "en" : "zh";
        loadTextDictionary(language);
        // Retranslate events are posted and then processed, so widgets built earlier take the new
        // language before the frame is created.
        postRetranslateEvents();
        QCoreApplication::processEvents();
        CFramelessWgt* frame = createFramelessWgt(PageFirmwareBurn);
        QVERIFY(frame);
        auto* page = qobject_cast<SoftwareBurnWgt*>(frame->contentWgt());
        QVERIFY(page);

        showFor(frame, "KVD(10-40kVA)_01001");
        QCOMPARE(page->stack()->currentIndex(), 0);
        // 3 + 4093 = 4096 bytes, beginning with REC.
        const QByteArray image = QByteArray("REC") + QByteArray(4093, 'x');
        QVERIFY(writeWholeFile(m_dir.filePath("kvd_app.bin"), image));
        m_files.answer(m_dir.filePath("kvd_app.bin"));
        page->slotSelectBinFiles();
        // Log lines and 50 % progress are fed in directly, so the view is measured with text and a
        // partly filled bar.
        page->slotShowDowndloadMsg("Start update app file ！update code: 16\r\n");
        page->slotShowDowndloadMsg("File downloading... 4\r\n");
        page->slotShowDowndloadProcess(50);
        QCOMPARE(page->size(), QSize(950, 400));
        // The page must lie wholly inside the frame's rectangle.
        QVERIFY(frame->rect().contains(QRect(page->mapTo(frame, QPoint(0, 0)), page->size())));
        QCOMPARE(cutTexts(page->stack()->currentWidget()), QStringList());
        saveShot(frame, "burn-serial-" + suffix);

        // A ZND device switches the stack to the outside-programmer view at index 1.
        showFor(frame, "ZND(60-1200kVA)_01001");
        QCOMPARE(page->stack()->currentIndex(), 1);
        QVERIFY(frame->rect().contains(QRect(page->mapTo(frame, QPoint(0, 0)), page->size())));
        QCOMPARE(cutTexts(page->stack()->currentWidget()), QStringList());
        saveShot(frame, "burn-programmer-" + suffix);
        frame->hide();
    }
};

UPS_TEST_MAIN_ON_DISPLAY(TestSoftwareBurnXvfb)
#include "tst_softwareburn_xvfb.moc"
