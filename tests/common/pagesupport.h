#pragma once

// Helpers of the tests of pages, page frames and the main window.

#include "app/appcontext.h"
#include "app/appfont.h"
#include "app/programdefaults.h"
#include "app/settingsfiles.h"
#include "app/textdictionary.h"
#include "app/windowsystem.h"
#include "testsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSettings>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <memory>

// The texts of a combo box's entries, in order.
inline QStringList comboItems(const QComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// The edition a test run stands for: UPS_TEST_EDITION=2 is the card
// edition, anything else the serial one.
inline int testEdition()
{
    return qEnvironmentVariableIntValue("UPS_TEST_EDITION") == 2 ? 2 : 1;
}

// Creates the settings files in folder, with the given edition. Call it
// before anything reads the edition: the first edition read stays.
inline void useSettingsFolder(const QString& folder, int edition)
{
    ProgramDefaults::setPath(QStringLiteral(UPS_BIN_DIR) + "/Config/defaults.ini");
    initQtConfigIni(folder);
    initSoftwarePwdIni(folder);
    initSmallMachineIni(folder);
    initConnProtocolIni(folder);
    initRestartSettingIni(folder);
    QSettings(folder + "/connProtocol.ini", QSettings::IniFormat).setValue("CONN/PROTOCOL", edition);
}

// The dictionary reads "language.json" next to the executable: lays the
// built one there (whole, so that parallel runs never see half a file) and
// loads a language.
inline bool installLanguageFile(int language = 0)
{
    const QString target = QCoreApplication::applicationDirPath() + "/language.json";
    const QByteArray bytes = readWholeFile(QStringLiteral(UPS_BIN_DIR) + "/language.json");
    if (bytes.isEmpty())
        return false;
    if (readWholeFile(target) != bytes) {
        const QString part = target + "." + QString::number(QCoreApplication::applicationPid());
        if (!writeWholeFile(part, bytes))
            return false;
        // rename(2) replaces the file in one step: another run of this
        // program laying the same file at the same time cannot make it fail.
        if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) != 0) {
            QFile::remove(part);
            return false;
        }
    }
    loadTextDictionary(language);
    return true;
}

// Sends one mouse event with the given positions.
inline void sendMouse(QWidget* widget, QEvent::Type type, const QPoint& local, const QPoint& global,
                      Qt::MouseButton button = Qt::LeftButton)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(local), QPointF(local), QPointF(global),
                      type == QEvent::MouseMove ? Qt::NoButton : button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Clicks a check box with the mouse (press and release) on its indicator,
// as a user does.
inline void clickCheckBox(QCheckBox* box)
{
    QStyleOptionButton option;
    option.initFrom(box);
    const QPoint indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).center();
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, indicator);
}

// Calls answer with the next modal widget of type T as soon as one shows
// (from the event loop the modal widget runs).
template <typename T, typename Answer> void whenModalShows(Answer answer, int timeoutMs = 5000)
{
    auto* timer = new QTimer;
    auto* clock = new QElapsedTimer;
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [timer, clock, answer, timeoutMs] {
        T* modal = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!modal && clock->elapsed() < timeoutMs)
            return;
        timer->stop();
        timer->deleteLater();
        delete clock;
        if (modal)
            answer(modal);
    });
    timer->start(20);
}

// The font the program shows its texts in (the font file the build lays
// next to it, at the program's size), so that a test measures texts as a
// user sees them.
inline bool useProgramFont()
{
    return loadApplicationFont(QStringLiteral(UPS_BIN_DIR));
}

// The style and style sheet the program dresses itself in (the built
// "Config/QSS/stylesheet.qss"); false when the sheet cannot be read.
inline bool useProgramStyle()
{
    QApplication::setStyle(QStringLiteral("windows"));
    const QByteArray sheet = readWholeFile(QStringLiteral(UPS_BIN_DIR) + "/Config/QSS/stylesheet.qss");
    qApp->setStyleSheet(QString::fromLatin1(sheet));
    return !sheet.isEmpty();
}

// A stand-in for the main window, shown as the program shows its own (fixed
// at 1172 x 680, maximised) and made the application context's main widget,
// by which the page frames are placed; null when it did not show.
inline std::unique_ptr<QWidget> showMainWindowStandIn()
{
    auto window = std::make_unique<QWidget>();
    window->setFixedSize(1172, 680);
    AppContext::instance().setMainWidget(window.get());
    window->showMaximized();
    if (QTest::qWaitForWindowExposed(window.get()))
        return window;
    AppContext::instance().setMainWidget(nullptr);
    return nullptr;
}

// True when a text drawn in `font` fits in `width` pixels whole.
inline bool textFits(const QString& text, const QFont& font, int width)
{
    return QFontMetrics(font).horizontalAdvance(text) <= width;
}

// True when a laid-out label shows its whole text on one line.
inline bool labelShowsWholeText(const QLabel* label)
{
    return textFits(label->text(), label->font(), label->contentsRect().width());
}

// Empty when a laid-out line edit shows its whole text from its start: the
// text, with the room a line edit keeps around it, fits the rectangle it
// draws its text in, and the cursor (which the edit keeps in view) is at
// the start; else what is wrong.
inline QString lineEditTextProblem(const QLineEdit* edit)
{
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = edit->rect();
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    option.state |= QStyle::State_Sunken;
    const QMargins margins = edit->textMargins();
    const int horizontalMargin = 2; // QLineEdit's own, on either side
    const QRect textRect = edit->style()
                               ->subElementRect(QStyle::SE_LineEditContents, &option, edit)
                               .adjusted(margins.left() + horizontalMargin, margins.top(),
                                         -margins.right() - horizontalMargin, -margins.bottom());
    const QFontMetrics metrics = edit->fontMetrics();
    const int needed = metrics.horizontalAdvance(edit->text()) + 1 + qMax(0, -metrics.minLeftBearing())
                       + qMax(0, -metrics.minRightBearing());
    if (needed > textRect.width())
        return QStringLiteral("\"%1\" needs %2 pixels, the field has %3")
            .arg(edit->text())
            .arg(needed)
            .arg(textRect.width());
    if (edit->cursorPosition() != 0)
        return QStringLiteral("\"%1\" shown from position %2").arg(edit->text()).arg(edit->cursorPosition());
    return QString();
}

// The program's embedded resources (icons, translator file).
inline void initProgramResources()
{
    Q_INIT_RESOURCE(upsresources);
}

// The main() of a test that runs on the X display when there is one
// (DISPLAY set) and offscreen otherwise (the test runs export the offscreen
// platform for every test), with the program's window-system choice.
#define UPS_TEST_MAIN_ON_DISPLAY(TestClass)                                                         \
    int main(int argc, char** argv)                                                                 \
    {                                                                                               \
        qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb"); \
        chooseWindowSystemIntegration();                                                            \
        QApplication app(argc, argv);                                                               \
        TestClass test;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                  \
        return QTest::qExec(&test, argc, argv);                                                     \
    }
