// The page frames of the program on a small screen: an X server of the
// test's own (Xvfb) with a screen of 1024 x 600, the main window shown
// maximised at its fixed size of 1172 x 680 as the program shows it, the
// program's style sheet and font. Every frame of the page factory opens
// wholly on the screen when it fits there, also one whose page sets its
// size while it is being shown (the firmware-burn page); a frame wider or
// higher than the screen opens at its left or top edge. The device
// information frame shows the longest device names of both editions whole,
// in both languages (grabbed as "deviceinfo-<language>-<protocol>.png"
// under "screenshots/" or UPS_SCREENSHOT_DIR). Skipped when Xvfb cannot be
// started.

#include "app/appcontext.h"
#include "app/pagekinds.h"
#include "frame/framelesswgt.h"
#include "frame/framelesswgtfactory.h"
#include "frame/icontentwgt.h"
#include "model/devicelistrole.h"
#include "monitor/surveilancebaseinfowgt.h"
#include "grabsupport.h"
#include "owndisplay.h"
#include "pagesupport.h"

#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

#include <memory>

namespace {

const QSize kScreen(1024, 600);

QString describe(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Along each axis: a frame that fits the area lies inside it, a longer
// one begins at the area's start (its title bar on the screen).
bool liesOnTheScreen(const QRect& frame, const QRect& area)
{
    const bool alongX = frame.width() <= area.width()
                            ? frame.left() >= area.left() && frame.right() <= area.right()
                            : frame.left() == area.left();
    const bool alongY = frame.height() <= area.height()
                            ? frame.top() >= area.top() && frame.bottom() <= area.bottom()
                            : frame.top() == area.top();
    return alongX && alongY;
}

bool g_ownDisplay = false;

} // namespace

class TestPageFrameSmallScreen : public QObject
{
    Q_OBJECT
    QTemporaryDir m_settings;
    std::unique_ptr<QWidget> m_mainWidget;

private slots:
    void initTestCase()
    {
        if (!g_ownDisplay)
            QSKIP("Xvfb could not be started");
        QCOMPARE(QGuiApplication::platformName(), QString("xcb"));
        initProgramResources();
        QVERIFY(m_settings.isValid());
        useSettingsFolder(m_settings.path(), 1);
        QVERIFY(installLanguageFile(0));
        QVERIFY(useProgramFont());
        QApplication::setStyle(QStringLiteral("windows"));
        qApp->setStyleSheet(
            QString::fromLatin1(readWholeFile(QStringLiteral(UPS_BIN_DIR) + "/Config/QSS/stylesheet.qss")));
        m_mainWidget = std::make_unique<QWidget>();
        m_mainWidget->setFixedSize(1172, 680);
        AppContext::instance().setMainWidget(m_mainWidget.get());
        m_mainWidget->showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(m_mainWidget.get()));
        QCOMPARE(m_mainWidget->screen()->availableGeometry(), QRect(QPoint(0, 0), kScreen));
    }

    void cleanupTestCase()
    {
        AppContext::instance().setMainWidget(nullptr);
        m_mainWidget.reset();
    }

    void framesOpenOnTheScreen_data()
    {
        QTest::addColumn<int>("kind");
        for (int kind = PageCreateDevice; kind <= PageScodeInput; ++kind) {
            if (kind != 14)
                QTest::newRow(qPrintable(QStringLiteral("kind %1").arg(kind))) << kind;
        }
    }
    void framesOpenOnTheScreen()
    {
        QFETCH(int, kind);
        CFramelessWgt* frame = createFramelessWgt(kind);
        QVERIFY(frame);
        frame->showWgt();
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        QTest::qWait(100); // what the page left to the event loop as it was shown
        const QRect available = m_mainWidget->screen()->availableGeometry();
        const QRect shown = frame->frameGeometry();
        QVERIFY2(liesOnTheScreen(shown, available), qPrintable(describe(shown)));
        // Where the X server put it.
        QTRY_VERIFY2(liesOnTheScreen(frame->windowHandle()->geometry(), available),
                     qPrintable(describe(frame->windowHandle()->geometry())));
        frame->hide();
    }

    // The longest names of the two editions (COM99 at address 247, a card at
    // 255.255.255.255), with a card's longest texts.
    void deviceInformationShowsWhole_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QString>("name");
        for (int language : {0, 1}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 serial").arg(language)))
                << language << "RTU" << "KVC11/KPC11(1-3kVA)_99247";
            QTest::newRow(qPrintable(QStringLiteral("%1 card").arg(language)))
                << language << "HTTP" << "SNMP(VYZN33D)_255.255.255.255";
        }
    }
    void deviceInformationShowsWhole()
    {
        QFETCH(int, language);
        QFETCH(QString, protocol);
        QFETCH(QString, name);
        QListWidget list;
        auto* item = new QListWidgetItem(&list);
        item->setData(DeviceListRole::DeviceName, name);
        item->setData(DeviceListRole::Protocol, protocol);
        item->setData(DeviceListRole::ComPort, QStringLiteral("COM99"));
        item->setData(DeviceListRole::BaudRate, QStringLiteral("115200"));
        item->setData(DeviceListRole::Address, QStringLiteral("247"));
        item->setData(DeviceListRole::IpAddress, QStringLiteral("255.255.255.255"));
        item->setData(DeviceListRole::DisplayName, QStringLiteral("机房A-UPS"));
        EXmlParser::DeviceProfile profile;
        profile.baseInfo.Name = name;
        profile.baseInfo.snmpProtocol = QStringLiteral("VYZN33D");
        profile.baseInfo.serialNumber = QStringLiteral("ZND33(60-1000kVA)");
        AppContext::instance().setDeviceProfile(name, profile);
        AppContext::instance().setCurrentItem(item);

        CFramelessWgt* frame = createFramelessWgt(PageDeviceInfo);
        QVERIFY(frame);
        auto* page = qobject_cast<SurveilanceBaseInfoWgt*>(frame->contentWgt());
        QVERIFY(page);
        loadTextDictionary(language);
        for (QWidget* widget : {static_cast<QWidget*>(frame), static_cast<QWidget*>(page)}) {
            RetranslateEvent event;
            QCoreApplication::sendEvent(widget, &event);
        }
        frame->setDeviceJson(QJsonObject{{"DeviceName", name}});
        frame->showWgt();
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        const QImage shot = grabFromDisplay(
            frame, QStringLiteral("deviceinfo-%1-%2").arg(language ? "en" : "zh", protocol.toLower()));
        QCOMPARE(shot.size(), frame->size());
        QVERIFY(m_mainWidget->screen()->availableGeometry().contains(frame->frameGeometry()));
        QCOMPARE(page->visibleRegion(), QRegion(page->rect()));
        int shown = 0;
        for (int row = 0; row < SurveilanceBaseInfoWgt::RowCount; ++row) {
            const QLineEdit* field = page->field(SurveilanceBaseInfoWgt::Row(row));
            const QLabel* label = page->label(SurveilanceBaseInfoWgt::Row(row));
            if (field->isHidden())
                continue;
            ++shown;
            QVERIFY2(labelShowsWholeText(label), qPrintable(label->text()));
            QVERIFY2(field->visibleRegion() == QRegion(field->rect()), qPrintable(label->text()));
            const QString problem = lineEditTextProblem(field);
            QVERIFY2(problem.isEmpty(), qPrintable(label->text() + " " + problem));
        }
        QCOMPARE(shown, 6);
        frame->hide();
        AppContext::instance().clearCurrentItem();
        AppContext::instance().removeDevice(name);
        loadTextDictionary(0);
    }
};

int main(int argc, char** argv)
{
    OwnDisplay display;
    g_ownDisplay = display.start(kScreen);
    qputenv("QT_QPA_PLATFORM", g_ownDisplay ? "xcb" : "offscreen");
    chooseWindowSystemIntegration();
    QApplication app(argc, argv);
    TestPageFrameSmallScreen test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pageframe_smallscreen.moc"
