// The password sub-pages and the settings login on the X display, in both
// languages, with the program's style sheet and font: every label, message
// and button text shows whole. Each window is grabbed from the display and
// saved to "screenshots/" under the test's working folder (or under
// UPS_SCREENSHOT_DIR) for a look by eye. Needs DISPLAY; skipped without one.

#include "app/lockmap.h"
#include "app/settingsfiles.h"
#include "app/textdictionary.h"
#include "security/softwarepwdsettingwgt.h"
#include "security/syssettinglogin.h"
#include "security/upspasswordsettingwgt.h"
#include "security/upssetunlockwgt.h"

#include "pagesupport.h"

#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Takes UPS_SCREENSHOT_DIR when it is set and not empty, otherwise "screenshots" under the current
// folder, and creates that folder on every call so a grab never saves into a missing path.
QString screenshotFolder()
{
    const QString folder = qEnvironmentVariableIsEmpty("UPS_SCREENSHOT_DIR")
                               ? QDir::currentPath() + "/screenshots"
                               : qEnvironmentVariable("UPS_SCREENSHOT_DIR");
    QDir().mkpath(folder);
    return folder;
}

void grabFromDisplay(QWidget* window, const QString& name)
{
    // Flushes pending events and then waits 50 ms so the window's latest paint reaches the display
    // before the screen is copied; the picture is named after `name` with ".png" added.
    QCoreApplication::processEvents();
    QTest::qWait(50);
    window->screen()->grabWindow(window->winId()).save(screenshotFolder() + "/" + name + ".png");
}

} // namespace

class TestPasswordPagesXvfb : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    // Shows the page in a window of the size the other-settings page gives
    // its sub-pages, fills it through `fill`, and checks that every cell
    // text and the button text fit.
    void showPage(PasswordSubPage* page, const QString& name, const std::function<void()>& fill)
    {
        // The window is a local, and addWidget makes it the page's parent, so the page the caller
        // created with new is destroyed when showPage returns; `fill` may use the page only during
        // this call.
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(page);
        window.resize(420, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Runs after the window is exposed, so any message the fill raises is laid out at the
        // shown size before the grab and the checks.
        fill();
        grabFromDisplay(&window, name);
        QTableWidget* table = page->table();
        // Each row needs an item in column 0 whose cell ends above the bottom of the viewport and
        // whose text fits the cell width less a 6-pixel margin.
        for (int row = 0; row < table->rowCount(); ++row) {
            const QTableWidgetItem* item = table->item(row, 0);
            QVERIFY(item);
            const QRect cell = table->visualItemRect(item);
            QVERIFY2(cell.bottom() < table->viewport()->height(), qPrintable(name + ": a row below the table"));
            QVERIFY2(textFits(item->text(), table->font(), cell.width() - 6), qPrintable(name + ": " + item->text()));
        }
        QPushButton* button = page->execButton();
        // The button text gets the same 6-pixel margin against the button's own width and font.
        QVERIFY(textFits(button->text(), button->font(), button->width() - 6));
    }

private slots:
    void initTestCase()
    {
        // Skipping here skips the whole test case, both pages and login.
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X display (./test.sh starts Xvfb)");
        initProgramResources();
        useSettingsFolder(m_dir.path(), 1);
        QVERIFY(installLanguageFile(0));
        QVERIFY(useProgramFont());
        // An empty read fails the set-up, so the pages are never measured without the program's
        // style sheet.
        const QByteArray qss = readWholeFile(QStringLiteral(UPS_BIN_DIR) + "/Config/QSS/stylesheet.qss");
        QVERIFY(!qss.isEmpty());
        qApp->setStyleSheet(QString::fromLatin1(qss));
    }

    void pages_data()
    {
        QTest::addColumn<int>("language");
        // Language 0 is Chinese and 1 English; loadTextDictionary and the "-zh"/"-en" suffixes
        // both use these values.
        QTest::newRow("Chinese") << 0;
        QTest::newRow("English") << 1;
    }
    void pages()
    {
        QFETCH(int, language);
        loadTextDictionary(language);
        const QString suffix = language == 0 ? "-zh" : "-en";

        auto* software = new SoftwarePwdSettingWgt;
        showPage(software, "softwarepassword" + suffix, [software] {
            software->findChild<QLineEdit*>("m_oldPwdLineEdit")->setText("abc");
            software->findChild<QLineEdit*>("m_newPwdLineEdit")->setText("x");
            software->findChild<QLineEdit*>("m_confirmPwdLineEdit")->setText("y");
            software->slotExecBtn(); // wrong old password
        });

        // Gives a device named "grabbed" state "2", which the rules test treats as locked, and the
        // lock value 63550 that the rules test derives from password 7c1; the "7c2" typed below
        // then leads to a refusal text.
        setUpsLockState("grabbed", "2");
        setUpsLockPwd("grabbed", "63550");
        auto* unlock = new UpsSetUnlockWgt;
        showPage(unlock, "upsunlock" + suffix, [unlock] {
            unlock->findChild<QLineEdit*>("m_pwdLineEdit")->setText("7c2");
            unlock->slotExecBtn(); // no device selected: wrong password
        });

        auto* password = new UpsPasswordSettingWgt;
        showPage(password, "upspassword" + suffix, [password] {
            password->findChild<QLineEdit*>("m_newPwdLineEdit")->setText("1a2b");
            password->findChild<QLineEdit*>("m_confirmPwdLineEdit")->setText("1a2c");
            password->slotExecBtn(); // mismatch
        });
        // Puts the Chinese texts back so the next data row or test starts from the same
        // dictionary.
        loadTextDictionary(0);
    }

    void login_data() { pages_data(); }
    void login()
    {
        QFETCH(int, language);
        loadTextDictionary(language);
        // Without a parent and with these flags the dialog is its own top-level window with a
        // title and a close button, so it can be grabbed by itself.
        SysSettingLogin dialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.findChild<QLineEdit*>("m_pwdLineEdit")->setText("wrong");
        // A wrong password puts the refusal text into m_promptLabel, which must then show whole in
        // both languages.
        dialog.slotOkBtnClick();
        grabFromDisplay(&dialog, QString("login-wrong") + (language == 0 ? "-zh" : "-en"));
        auto* label = dialog.findChild<QLabel*>("m_promptLabel");
        QVERIFY(labelShowsWholeText(label));
        for (auto* button : dialog.findChildren<QPushButton*>())
            QVERIFY2(textFits(button->text(), button->font(), button->width() - 6), qPrintable(button->text()));
        loadTextDictionary(0);
    }
};

UPS_TEST_MAIN_ON_DISPLAY(TestPasswordPagesXvfb)
#include "tst_passwordpages_xvfb.moc"
