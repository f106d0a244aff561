// The page frame and the page factory: what OK, Cancel and close do by the
// page's object name, which pages show no OK and Cancel, resizing from the
// border, dragging by the title, the language change, and the factory's
// table. Runs once per edition (UPS_TEST_EDITION).

#include "app/appcontext.h"
#include "app/retranslate.h"
#include "app/textdictionary.h"
#include "frame/framelesswgt.h"
#include "frame/framelesswgtfactory.h"
#include "frame/icontentwgt.h"
#include "pagesupport.h"

#include <QDockWidget>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// A page that counts what the frame asks of it.
class RecordingPage : public IContentWgt
{
public:
    explicit RecordingPage(const QString& name)
    {
        setObjectName(name);
        setMinimumSize(10, 10);
    }
    void OkBtnClicked() override { ++ok; }
    void CancelBtnClicked() override { ++cancel; }
    void CloseBtnClicked() override { ++close; }
    void setDeviceJson(const QJsonObject& device) override { json = device; }
    void setItemList(const QList<EXmlParser::SettingInfo>& list) override { items = list; }

    int ok = 0;
    int cancel = 0;
    int close = 0;
    QJsonObject json;
    QList<EXmlParser::SettingInfo> items;
};

// Matches on the dictionary's text for the source string, so the same lookup works in either
// language. Gives null when no push button carries that text.
QPushButton* button(CFramelessWgt& frame, const char* source)
{
    for (QPushButton* b : frame.findChildren<QPushButton*>()) {
        if (b->text() == dictText(source))
            return b;
    }
    return nullptr;
}

QToolButton* titleButton(QWidget* frame)
{
    return frame->findChild<QToolButton*>("ExtendDockTitleBtn");
}

} // namespace

// Slots run in declaration order. The factory tests depend on it: table expects m_mainWidget set
// by noFrameWithoutMainWidget and the frames the factory keeps from row to row.
class TestPageFrame : public QObject
{
    Q_OBJECT
    QTemporaryDir m_settings;
    std::unique_ptr<QWidget> m_mainWidget;

private slots:
    void initTestCase()
    {
        // The settings folder is chosen per edition, and the connection protocol read back must
        // equal that edition. Language file 0 is the one the source texts belong to.
        initProgramResources();
        useSettingsFolder(m_settings.path(), testEdition());
        QCOMPARE(getConnProtocol(), testEdition());
        QVERIFY(installLanguageFile(0));
    }

    void buttons_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("hidesAfterOk");
        QTest::addColumn<bool>("hidesAfterCancel");
        QTest::addColumn<bool>("noButtons");
        // In edition 2 the SCode-records, history and alarm-history pages show no OK and Cancel
        // buttons.
        const bool card = testEdition() == 2;
        QTest::newRow("about") << "m_aboutWgt" << true << true << true;
        QTest::newRow("device creation") << "m_createSurveyWgt" << true << true << false;
        QTest::newRow("device information") << "m_surveilanceBaseInfoWgt" << true << true << true;
        QTest::newRow("remote commands") << "m_remoteControlWgt" << true << true << true;
        QTest::newRow("language") << "m_languageSetting" << true << true << true;
        QTest::newRow("check boxes") << "m_checkBoxSettingWgt" << true << true << false;
        QTest::newRow("calibration") << "m_deviceVertifyWgt" << true << true << true;
        QTest::newRow("other settings") << "m_sysPwdSettingWgt" << true << true << true;
        QTest::newRow("firmware") << "m_softwareBurnWgt" << true << false << false;
        QTest::newRow("SCode decoding") << "m_SCodeParserWgt" << true << true << false;
        QTest::newRow("SCode records") << "m_SCodeWgt" << true << false << card;
        QTest::newRow("history") << "m_HistoryWgt" << false << false << card;
        QTest::newRow("alarm history") << "m_HistoryAlarmWgt" << false << true << card;
        QTest::newRow("system settings") << "m_SysSetingWgt" << false << true << false;
        QTest::newRow("trigger control") << "m_triggerControlWgt" << false << true << false;
        QTest::newRow("user manual") << "m_HelperWgt" << false << true << true;
        QTest::newRow("debug commands") << "m_faultRemoteControlWgt" << false << true << true;
        // Differs from "m_aboutWgt" only in case and gets the default behaviour: it stays open
        // after OK, hides after Cancel and shows both buttons.
        QTest::newRow("names are case-sensitive") << "m_AboutWgt" << false << true << false;
    }

    // Each step calls showWgt first, because the previous step may have hidden the frame. The
    // close button is expected to hide the frame for every page name.
    void buttons()
    {
        QFETCH(QString, name);
        QFETCH(bool, hidesAfterOk);
        QFETCH(bool, hidesAfterCancel);
        QFETCH(bool, noButtons);
        CFramelessWgt frame;
        auto* page = new RecordingPage(name);
        frame.setContentWgt(page);
        QCOMPARE(frame.contentWgt(), page);
        QPushButton* ok = button(frame, "确定");
        QPushButton* cancel = button(frame, "取消");
        QVERIFY(ok && cancel);

        frame.showWgt();
        QVERIFY(frame.isVisible());
        // The buttons exist for every page and are hidden exactly when the row says the page has
        // none.
        QCOMPARE(ok->isHidden(), noButtons);
        QCOMPARE(cancel->isHidden(), noButtons);

        frame.slotOkBtn();
        QCOMPARE(page->ok, 1);
        QCOMPARE(frame.isHidden(), hidesAfterOk);

        frame.showWgt();
        frame.slotCancelBtn();
        QCOMPARE(page->cancel, 1);
        QCOMPARE(frame.isHidden(), hidesAfterCancel);

        frame.showWgt();
        QTest::mouseClick(frame.findChild<QPushButton*>("CloseBtn"), Qt::LeftButton);
        QCOMPARE(page->close, 1);
        QVERIFY(frame.isHidden());
    }

    void deviceItemsAndEmptyFrame()
    {
        CFramelessWgt empty;
        QVERIFY(!empty.contentWgt());
        // With no page, showWgt does not show the frame, and setDeviceJson on the empty frame has
        // no page to pass to.
        empty.showWgt(); // no page: nothing happens
        QVERIFY(empty.isHidden());
        empty.setDeviceJson(QJsonObject{{"DeviceName", "x"}});

        CFramelessWgt frame;
        auto* page = new RecordingPage("m_x");
        frame.setContentWgt(page);
        // The page is placed inside the frame's dock widget, not directly in the frame.
        QCOMPARE(page->parentWidget(), frame.findChild<QDockWidget*>());
        frame.setDeviceJson(QJsonObject{{"DeviceName", "KV31(10-20kVA)_01002"}});
        QCOMPARE(page->json.value("DeviceName").toString(), QString("KV31(10-20kVA)_01002"));
        EXmlParser::SettingInfo item;
        item.typeName = "bit";
        frame.showAtPos({item}, QPoint(100, 200));
        // Position (100, 200) with one item gives x 100 − 10 = 90 and y 200 + 20 = 220, at a size
        // of 300 × 400.
        QCOMPARE(frame.geometry(), QRect(90, 220, 300, 400));
        QCOMPARE(page->items.size(), 1);
    }

    void titleBarButtons()
    {
        CFramelessWgt frame;
        frame.setContentWgt(new RecordingPage("m_x"));
        frame.showWgt();
        auto* max = frame.findChild<QPushButton*>("MaxBtn");
        auto* close = frame.findChild<QPushButton*>("CloseBtn");
        QVERIFY(max->isHidden());
        QVERIFY(close->isVisible());
        // The two flags act independently. Here the maximise button becomes visible and the close
        // button hidden.
        frame.setBtnsVisible(true, false);
        QVERIFY(max->isVisible());
        QVERIFY(close->isHidden());
        QVERIFY(titleButton(&frame)->isVisible());
        frame.hideDockTitle();
        QVERIFY(!titleButton(&frame)->isVisible());
        // After hideDockTitle the dock's title-bar widget is no longer the one holding the title
        // button.
        QVERIFY(frame.findChild<QDockWidget*>()->titleBarWidget() != titleButton(&frame)->parentWidget());
    }

    void borderRegions_data()
    {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<int>("region");
        // frame 500 x 400
        QTest::newRow("x 9 is the left band") << QPoint(9, 200) << 21;
        QTest::newRow("x 10 is not") << QPoint(10, 200) << 22;
        QTest::newRow("x 491 is the right band") << QPoint(491, 200) << 23;
        QTest::newRow("x 490 is not") << QPoint(490, 200) << 22;
        QTest::newRow("top-left") << QPoint(0, 0) << 11;
        QTest::newRow("top") << QPoint(250, 9) << 12;
        QTest::newRow("top-right") << QPoint(499, 5) << 13;
        QTest::newRow("bottom-left") << QPoint(3, 391) << 31;
        QTest::newRow("y 390 is not the bottom band") << QPoint(250, 390) << 22;
        QTest::newRow("bottom-right") << QPoint(495, 399) << 33;
    }

    void borderRegions()
    {
        QFETCH(QPoint, point);
        QFETCH(int, region);
        QCOMPARE(CFramelessWgt::borderRegion(point, QSize(500, 400)), region);
    }

    // The frame starts at (100, 100) and is 400 × 500. Local (200, 497) lies in the bottom band
    // because 497 ≥ 491, and (397, 497) lies in the bottom-right corner.
    void resizeStopsAtTheSmallestSize()
    {
        CFramelessWgt frame;
        frame.setContentWgt(new RecordingPage("m_x"));
        frame.show();
        frame.setGeometry(100, 100, 400, 500);
        QCOMPARE(frame.size(), QSize(400, 500));

        // Hovering the border shows the resize cursor of the band.
        sendMouse(&frame, QEvent::MouseMove, QPoint(200, 497), QPoint(300, 597));
        QCOMPARE(frame.cursor().shape(), Qt::SizeVerCursor);
        sendMouse(&frame, QEvent::MouseMove, QPoint(397, 497), QPoint(497, 597));
        QCOMPARE(frame.cursor().shape(), Qt::SizeFDiagCursor);

        // Bottom band: the height follows down to 300 and stops there.
        sendMouse(&frame, QEvent::MouseButtonPress, QPoint(200, 497), QPoint(300, 597));
        sendMouse(&frame, QEvent::MouseMove, QPoint(200, 397), QPoint(300, 497));
        QCOMPARE(frame.size(), QSize(400, 400));
        sendMouse(&frame, QEvent::MouseMove, QPoint(200, 297), QPoint(300, 397));
        QCOMPARE(frame.size(), QSize(400, 300));
        sendMouse(&frame, QEvent::MouseMove, QPoint(200, 296), QPoint(300, 396));
        // Dragging to 296 would make the frame 299 high, below the 300 minimum, so the previous
        // size is kept.
        QCOMPARE(frame.size(), QSize(400, 300)); // 299 high: refused
        sendMouse(&frame, QEvent::MouseButtonRelease, QPoint(200, 296), QPoint(300, 396));
        QCOMPARE(frame.cursor().shape(), Qt::ArrowCursor);

        // Top-left corner: both edges move, the opposite ones stay.
        sendMouse(&frame, QEvent::MouseButtonPress, QPoint(2, 2), QPoint(102, 102));
        // The global point moves from (102, 102) to (52, 82), a change of (−50, −20). Left becomes
        // 50 and top 80. Width becomes 400 + 50 = 450 and height 300 + 20 = 320.
        sendMouse(&frame, QEvent::MouseMove, QPoint(-48, -18), QPoint(52, 82));
        QCOMPARE(frame.geometry(), QRect(50, 80, 450, 320));
        sendMouse(&frame, QEvent::MouseButtonRelease, QPoint(0, 0), QPoint(52, 82));

        // A press inside the page area resizes nothing.
        sendMouse(&frame, QEvent::MouseButtonPress, QPoint(200, 150), QPoint(250, 230));
        sendMouse(&frame, QEvent::MouseMove, QPoint(250, 200), QPoint(300, 280));
        QCOMPARE(frame.geometry(), QRect(50, 80, 450, 320));
        sendMouse(&frame, QEvent::MouseButtonRelease, QPoint(250, 200), QPoint(300, 280));

        // Resizing switched off: the cursor still changes, the size does not.
        frame.setResizeEnable(false);
        // In the 450 × 320 frame, (447, 317) lies in the bottom-right band since 447 ≥ 441 and 317
        // ≥ 311. The cursor changes, but the geometry stays the same.
        sendMouse(&frame, QEvent::MouseButtonPress, QPoint(447, 317), QPoint(497, 397));
        sendMouse(&frame, QEvent::MouseMove, QPoint(497, 367), QPoint(547, 447));
        QCOMPARE(frame.cursor().shape(), Qt::SizeFDiagCursor);
        QCOMPARE(frame.geometry(), QRect(50, 80, 450, 320));
        sendMouse(&frame, QEvent::MouseButtonRelease, QPoint(497, 367), QPoint(547, 447));
    }

    void dragByTitle()
    {
        CFramelessWgt frame;
        frame.setContentWgt(new RecordingPage("m_x"));
        frame.show();
        frame.move(200, 150);
        QToolButton* title = titleButton(&frame);
        QVERIFY(title);
        // The press is at global (500, 500). A move to (502, 501) is a distance of 2 + 1 = 3 and
        // does not drag. A move to (502, 502) is 4 and moves the frame by (2, 2). A move to (510,
        // 492) moves it by (10, −8) from the press, to (210, 142).
        sendMouse(title, QEvent::MouseButtonPress, QPoint(20, 10), QPoint(500, 500));
        sendMouse(title, QEvent::MouseMove, QPoint(22, 11), QPoint(502, 501));
        QCOMPARE(frame.pos(), QPoint(200, 150)); // |2| + |1| is no drag
        sendMouse(title, QEvent::MouseMove, QPoint(22, 12), QPoint(502, 502));
        QCOMPARE(frame.pos(), QPoint(202, 152));
        sendMouse(title, QEvent::MouseMove, QPoint(30, 2), QPoint(510, 492));
        QCOMPARE(frame.pos(), QPoint(210, 142));
        sendMouse(title, QEvent::MouseButtonRelease, QPoint(30, 2), QPoint(510, 492));
        sendMouse(title, QEvent::MouseMove, QPoint(80, 80), QPoint(600, 600));
        QCOMPARE(frame.pos(), QPoint(210, 142)); // released: no drag
    }

    void titleAndButtonsFollowTheLanguage()
    {
        CFramelessWgt frame;
        // The frame keeps the source title, while the title button shows the dictionary's text for
        // it at the icon size given.
        frame.setTitle("关于", ":/eZEV/About.png", QSize(30, 30));
        QCOMPARE(frame.titleText(), QString("关于"));
        QCOMPARE(titleButton(&frame)->text(), QString("关于"));
        QVERIFY(!titleButton(&frame)->icon().isNull());
        QCOMPARE(titleButton(&frame)->iconSize(), QSize(30, 30));

        loadTextDictionary(1);
        // The texts change only after the posted retranslate events are processed. Dictionary 1
        // turns the title into "About" and the OK button into "OK". Switching back to 0 restores
        // the source title.
        postRetranslateEvents();
        QCoreApplication::processEvents();
        QCOMPARE(titleButton(&frame)->text(), QString("About"));
        QVERIFY(button(frame, "确定") && button(frame, "确定")->text() == "OK");
        QVERIFY(button(frame, "取消"));
        loadTextDictionary(0);
        postRetranslateEvents();
        QCoreApplication::processEvents();
        QCOMPARE(titleButton(&frame)->text(), QString("关于"));
    }

    // Under the program's style sheet the OK and Cancel buttons are 50 x 30
    // and grow to show a longer text whole.
    void buttonTextsFit_data()
    {
        QTest::addColumn<int>("language");
        QTest::newRow("Chinese") << 0;
        QTest::newRow("English") << 1;
    }
    void buttonTextsFit()
    {
        QFETCH(int, language);
        // Reads the program's style sheet from its bin folder. Each button must be 30 high and at
        // least 50 wide, no narrower than its size hint, and no narrower than its text plus 16.
        const QString sheet = QString::fromLatin1(readWholeFile(QStringLiteral(UPS_BIN_DIR) + "/Config/QSS/stylesheet.qss"));
        QVERIFY(!sheet.isEmpty());
        qApp->setStyleSheet(sheet);
        loadTextDictionary(language);
        {
            CFramelessWgt frame;
            auto* page = new RecordingPage("m_x");
            page->setFixedSize(300, 200);
            frame.setContentWgt(page);
            frame.show();
            QCoreApplication::processEvents();
            for (const char* source : {"确定", "取消"}) {
                QPushButton* b = button(frame, source);
                QVERIFY(b);
                QCOMPARE(b->height(), 30);
                QVERIFY2(b->width() >= 50, qPrintable(b->text()));
                QVERIFY2(b->width() >= b->sizeHint().width(), qPrintable(QString("%1: %2 < %3").arg(b->text()).arg(b->width()).arg(b->sizeHint().width())));
                QVERIFY2(b->width() >= b->fontMetrics().horizontalAdvance(b->text()) + 16, qPrintable(b->text()));
            }
            if (language == 1)
                QVERIFY(button(frame, "取消")->width() > 50); // "Cancel" needs more than 50
        }
        // Clears the sheet and returns to dictionary 0 so the later slots run unstyled and in the
        // source language.
        qApp->setStyleSheet(QString());
        loadTextDictionary(0);
    }

    void placementOverTheMaximisedMainWindow()
    {
        QWidget mainWidget;
        mainWidget.setFixedSize(1172, 680);
        AppContext::instance().setMainWidget(&mainWidget);
        mainWidget.showMaximized();
        QCOMPARE(mainWidget.windowState(), Qt::WindowMaximized);
        CFramelessWgt frame(&mainWidget);
        auto* page = new RecordingPage("m_x");
        page->setFixedSize(300, 200);
        frame.setContentWgt(page);
        frame.showWgt();
        // For the 1172 × 680 window and a 300 × 200 page: x = (1172 − 320) / 2 = 426 and y = (680
        // − 323) / 2 = 178, using integer division.
        QCOMPARE(frame.pos(), QPoint((mainWidget.width() - 300 - 20) / 2, (mainWidget.height() - 200 - 123) / 2));
        frame.hide();
        AppContext::instance().setMainWidget(nullptr);
    }

    // ---- the page factory

    void noFrameWithoutMainWidget()
    {
        AppContext::instance().setMainWidget(nullptr);
        // Without a main widget the factory gives null and keeps nothing. The next call for kind 8
        // therefore builds a frame parented to the new main widget.
        QVERIFY(!createFramelessWgt(8));
        // Kept in the fixture because the table rows compare each frame's parent to this widget.
        m_mainWidget.reset(new QWidget);
        AppContext::instance().setMainWidget(m_mainWidget.get());
        CFramelessWgt* about = createFramelessWgt(8); // nothing was remembered
        QVERIFY(about);
        QCOMPARE(about->parentWidget(), m_mainWidget.get());
    }

    void kindsWithoutPage()
    {
        // Kinds 14, −1 and 23 have no page. Asking for 14 again checks that the failed request
        // left nothing stored.
        for (int kind : {14, -1, 23, 14}) {
            QVERIFY(!createFramelessWgt(kind));
            QVERIFY(!existingFramelessWgt(kind));
        }
    }

    void table_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QSize>("maxSize");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<QString>("icon");
        // Maximum-size value for a row whose frame sets no maximum size (kind 19's language page
        // in the table).
        const QSize none(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        const bool card = testEdition() == 2;
        auto row = [](int kind, const char* title, QSize size, const char* cls, const char* name, const char* icon) {
            QTest::addRow("kind %d", kind) << kind << QString::fromUtf8(title) << size << cls << name
                                           << QString(":/eZEV/") + icon;
        };
        row(0, "新建监控机型", {330, 270}, "CreateSurveyWgt", "m_createSurveyWgt", "NewDevice.png");
        row(1, "设备信息", {490, 313}, "SurveilanceBaseInfoWgt", "m_surveilanceBaseInfoWgt", "BaseInfo.png");
        row(2, "系统设置", {650, 610}, "SettingsWgt", "m_SysSetingWgt", "SystemSetting.png");
        row(3, "电池设置", {650, 610}, "SysBattSettingWgt", "m_sysBattSettingWgt", "BatterySetting.png");
        row(4, "干接点设置", {650, 610}, "DyrcontactSettingWgt", "m_dyrcontactSettingWgt", "ContactSetting.png");
        row(5, "定制码设置", {650, 610}, "CustomCodeSettingWgt", "m_customCodeSettingWgt", "ContactSetting.png");
        row(6, "额定设置", {650, 610}, "SysRateSettingWgt", "m_sysRateSettingWgt", "RatedSetting.png");
        row(7, "调试命令", {350, 650}, "FaultRemoteControlWgt", "m_faultRemoteControlWgt", "RemoteControl.png");
        row(8, "关于", {880, 330}, "AboutWgt", "m_aboutWgt", "About.png");
        row(9, "用户手册", {880, 330}, "HelperWgt", "m_HelperWgt", "Helper.png");
        row(10, "远程命令控制", {1130, 340}, "RemoteControlWgt", "m_remoteControlWgt", "CommandRemoteControl.png");
        // Edition 2 gives kinds 11 and 19 different titles from the other editions.
        row(11, card ? "历史数据" : "历史记录下载", {910, 430}, "HistoryRecordWgt", "m_HistoryWgt", "DownRecord.png");
        row(12, "历史告警", {910, 430}, "HistoryAlarmWgt", "m_HistoryAlarmWgt", "DownRecord.png");
        row(13, "检测校正", {650, 610}, "DeviceVertifyWgt", "m_deviceVertifyWgt", "FileCheck.png");
        row(15, "语言设置", none, "LanguageSetting", "m_languageSetting", "CustomSetting.png");
        row(16, "其他设置", {650, 610}, "SysPwdSettingWgt", "m_sysPwdSettingWgt", "UserSetting.png");
        // Kinds 16 and 17 build different classes but share the object name m_sysPwdSettingWgt.
        row(17, "软件设置", {650, 610}, "SysSoftwareSettingWgt", "m_sysPwdSettingWgt", "BaseSetting.png");
        row(18, "触发控制", {860, 540}, "TriggerControlWgt", "m_triggerControlWgt", "Control.png");
        row(19, card ? "当前告警" : "SCODE下载", {910, 330}, "SCodeDataInfoWgt", "m_SCodeWgt", "CodeDown.png");
        row(20, "软件烧录", {980, 540}, "SoftwareBurnWgt", "m_softwareBurnWgt", "SoftBurn.png");
        row(21, "SCode解析", {650, 610}, "SCodeParserWgt", "m_SCodeParserWgt", "parserN");
        row(22, "输入解析", {650, 610}, "SCodeSingleParserWgt", "m_SCodeSingleParserWgt", "parserN");
    }

    void table()
    {
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(QSize, maxSize);
        QFETCH(QString, className);
        QFETCH(QString, objectName);
        QFETCH(QString, icon);
        CFramelessWgt* frame = createFramelessWgt(kind);
        QVERIFY(frame);
        // A second request and the lookup both return the first frame, so the factory keeps one
        // frame per kind.
        QCOMPARE(createFramelessWgt(kind), frame);
        QCOMPARE(existingFramelessWgt(kind), frame);
        QCOMPARE(frame->parentWidget(), m_mainWidget.get());
        QCOMPARE(frame->titleText(), title);
        // The frame keeps the source title. The title button shows its dictionary text, which must
        // exist.
        QVERIFY(!dictText(title).isEmpty());
        QCOMPARE(titleButton(frame)->text(), dictText(title));
        QCOMPARE(frame->maximumSize(), maxSize);
        IContentWgt* page = frame->contentWgt();
        QVERIFY(page);
        QCOMPARE(QString(page->metaObject()->className()), className);
        QCOMPARE(page->objectName(), objectName);
        QVERIFY2(QFile::exists(icon), qPrintable(icon));
        QVERIFY(!QIcon(icon).pixmap(30, 30).isNull());
        // The factory builds the frame but does not show it.
        QVERIFY(frame->isHidden());
    }

    void sharedIconsExist()
    {
        QVERIFY(!QIcon(":/eZEV/MainC.png").availableSizes().isEmpty());
        QVERIFY(QFile::exists(":/eZEV/Close.png"));
    }

    void cleanupTestCase()
    {
        // The main widget is unregistered before it is destroyed, so the context never points at a
        // deleted widget.
        AppContext::instance().setMainWidget(nullptr);
        m_mainWidget.reset();
    }
};

QTEST_MAIN(TestPageFrame)
#include "tst_pageframe.moc"
