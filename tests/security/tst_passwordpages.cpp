// The settings login and the three password sub-pages on their own,
// offscreen: a temporary settings folder with "softwarePassword.ini" made
// from a fixture defaults file, the lock map and the selected device set
// per case, the bus signals the pages emit watched, and what they show.
// Nothing typed, no digest and no lock value may reach the message log.

#include "app/appcontext.h"
#include "app/lockmap.h"
#include "app/messagebus.h"
#include "app/programdefaults.h"
#include "app/settingsfiles.h"
#include "app/textdictionary.h"
#include "security/softwarepwdsettingwgt.h"
#include "security/syssettinglogin.h"
#include "security/upspasswordsettingwgt.h"
#include "security/upssetunlockwgt.h"

#include "configsupport.h"
#include "pagesupport.h"

#include <QDockWidget>
#include <QFocusEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QPushButton>
#include <QRegExpValidator>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// The two device names the cases select. The rows show they are handled differently: only the ZNX
// one is sent a write to 395 on unlock, and only it refuses to unlock while unconnected.
const QString kZnx = "ZNX/ZEX(10-600kVA)_07001";
const QString kKv31 = "KV31(10-20kVA)_07002";
// Worked: 0xFFFF − 0x07C1 = 65535 − 1985 = 63550, so typing 7C1, 7c1 or 07c1 matches this stored
// lock value.
const QString kLock7c1 = "63550"; // complement of 0x07C1

// Every text typed on these pages and every digest or lock value derived
// from one; none of them may be logged.
QStringList secrets()
{
    // Matching in zz_nothingSecretLogged is by substring, so each entry also catches a log line
    // that embeds it. 1985 is 0x7C1 in decimal, and 58836 is 0xFFFF − 0x1A2B, the value the
    // password page writes for 1a2b.
    QStringList list = {"7C1", "7c1", "07c1", "7c2", "1a2b", "1A2B", "abcd", "dcba", "geheim", "1985", "6708",
                        "58836", kLock7c1};
    // Digests come from the same passwordDigestText the cases use for expected stored values. A
    // logged digest of any typed password, the fixture default 8593 included, is therefore caught.
    for (const char* typed : {"abcd", "geheim", "wrong", "8593"})
        list << passwordDigestText(typed);
    return list;
}

// Sends a synthetic focus event straight to the field. The field's focus handlers then run under
// the offscreen platform without the window holding real keyboard focus.
void focus(QLineEdit* field, QEvent::Type type)
{
    QFocusEvent event(type, Qt::MouseFocusReason);
    QApplication::sendEvent(field, &event);
}

} // namespace

// Each private slot is one QtTest case, and init() runs before each so that rows do not see each
// other's stored password, lock records or selection. m_dir holds the fixture defaults and
// softwarePassword.ini for the whole run. m_log starts capturing in initTestCase and is read by
// the final case.
class TestPasswordPages : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // One item shared by every case. select() hands it to AppContext by address, so it lives as a
    // member for the whole run.
    QListWidgetItem m_item;
    // Created at the end of initTestCase and kept until the test object goes away, so its capture
    // spans every case.
    std::unique_ptr<LogCapture> m_log;

    CMessageBus* bus() const { return AppContext::instance().messageBus(); }
    QString pwdFile() const { return m_dir.path() + "/softwarePassword.ini"; }

    // Puts the device name under role 200 and the connection text, CONN or UNCONN here, under role
    // 205. It then makes the item current; the unlock and password outcomes depend on it.
    void select(const QString& device, const QString& conn)
    {
        m_item.setData(200, device);
        m_item.setData(205, conn);
        AppContext::instance().setCurrentItem(&m_item);
    }
    // Always starts from no record. When both state and value are empty the device stays without
    // one, which is how the no-record rows are built. A state with an empty value, as in the
    // no-lock-value row, leaves a record with an empty lock value.
    static void setLock(const QString& device, const QString& state, const QString& value)
    {
        removeUpsLockInfo(device);
        if (!state.isEmpty() || !value.isEmpty()) {
            setUpsLockState(device, state);
            setUpsLockPwd(device, value);
        }
    }
    static QLineEdit* field(QWidget* page, const char* name) { return page->findChild<QLineEdit*>(name); }
    // Returns a marker text when the label column has no item. The comparison with a dictionary
    // label then fails instead of dereferencing null.
    static QString cell(const PasswordSubPage& page, int row)
    {
        const QTableWidgetItem* item = page.table()->item(row, 0);
        return item ? item->text() : QString("<none>");
    }
    // The frame every sub-page shares.
    static void checkFrame(const PasswordSubPage& page, const char* title, const QStringList& labels)
    {
        auto* dock = page.findChild<QDockWidget*>("CommandContorl");
        QVERIFY(dock);
        QCOMPARE(dock->features(), QDockWidget::NoDockWidgetFeatures);
        QCOMPARE(dock->allowedAreas(), Qt::NoDockWidgetArea);
        QCOMPARE(dock->minimumSize(), QSize(200, 100));
        QCOMPARE(dock->windowTitle(), dictText(title));
        QVERIFY(!dock->windowTitle().isEmpty());
        QCOMPARE(dock->widget()->objectName(), QString("DockContentWgt"));
        QTableWidget* table = page.table();
        QCOMPARE(table->parentWidget(), dock->widget());
        QCOMPARE(table->columnCount(), 2);
        // One row per label plus a last row for the button, e.g. 4 rows for the three
        // software-password labels.
        QCOMPARE(table->rowCount(), labels.size() + 1);
        QVERIFY(table->horizontalHeader()->isHidden());
        QVERIFY(table->verticalHeader()->isHidden());
        QCOMPARE(table->focusPolicy(), Qt::NoFocus);
        QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
        for (int row = 0; row < labels.size(); ++row) {
            QCOMPARE(cell(page, row), dictText(labels.at(row)));
            QVERIFY(!cell(page, row).isEmpty());
            auto* edit = qobject_cast<QLineEdit*>(table->cellWidget(row, 1));
            QVERIFY(edit);
            QCOMPARE(edit->echoMode(), QLineEdit::Password);
        }
        // The exec button sits in column 1 of that extra row, right after the last password field.
        QCOMPARE(table->cellWidget(labels.size(), 1), page.execButton());
        QCOMPARE(page.execButton()->text(), dictText("执行"));
        QCOMPARE(page.messageText(), QString());
    }

private slots:
    // Order matters. ProgramDefaults must point at the fixture before initSoftwarePwdIni creates
    // softwarePassword.ini from its DefaultPassword, which the following QCOMPARE confirms as the
    // digest of 8593.
    void initTestCase()
    {
        initProgramResources();
        // A fixture defaults file: the default software password.
        const QString defaults = m_dir.path() + "/defaults.ini";
        writeIniGroup(defaults, "Software", {{"DefaultPassword", "8593"}, {"DefaultLockPassword", "13579"}});
        ProgramDefaults::setPath(defaults);
        initSoftwarePwdIni(m_dir.path());
        QCOMPARE(getSoftwarePwd(), passwordDigestText("8593"));
        // Language 0 is the one every dictText key is compared in, unless a case switches and
        // restores it.
        QVERIFY(installLanguageFile(0));
        m_log = std::make_unique<LogCapture>();
    }

    // resetSettingsCaches runs first so stored values are read afresh. Every case then starts with
    // abcd as the software password, no lock record for either device and no selected item.
    void init()
    {
        resetSettingsCaches();
        QVERIFY(setSoftwarePwd(passwordDigestText("abcd")));
        for (const QString& d : {kZnx, kKv31})
            removeUpsLockInfo(d);
        AppContext::instance().clearCurrentItem();
    }

    // ---- the settings login

    void loginLayout()
    {
        SysSettingLogin login(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
        QCOMPARE(login.minimumSize(), QSize(210, 200));
        QCOMPARE(login.maximumSize(), QSize(210, 200));
        auto* edit = login.findChild<QLineEdit*>("m_pwdLineEdit");
        auto* label = login.findChild<QLabel*>("m_promptLabel");
        auto* ok = login.findChild<QPushButton*>("m_okBtn");
        auto* cancel = login.findChild<QPushButton*>("m_cancelBtn");
        QVERIFY(edit && label && ok && cancel);
        QCOMPARE(edit->echoMode(), QLineEdit::Password);
        QVERIFY(!edit->validator());
        QCOMPARE(edit->maximumSize(), QSize(150, 30));
        QCOMPARE(label->styleSheet(), QString("color:red;"));
        QCOMPARE(label->alignment(), Qt::AlignCenter);
        QCOMPARE(label->maximumSize(), QSize(150, 30));
        QCOMPARE(label->text(), QString());
        // The casts give the braced list one element type, which the range-for's initializer_list
        // deduction needs.
        for (QWidget* w : {static_cast<QWidget*>(edit), static_cast<QWidget*>(label), static_cast<QWidget*>(ok),
                           static_cast<QWidget*>(cancel)})
            QCOMPARE(w->font().pixelSize(), 16);
        QCOMPARE(ok->maximumSize(), QSize(50, 30));
        QCOMPARE(cancel->maximumSize(), QSize(50, 30));
        QCOMPARE(ok->text(), dictText("确定"));
        QCOMPARE(cancel->text(), dictText("取消"));
        // Field above label above the buttons, OK left of Cancel.
        login.show();
        // Geometry is only laid out once the window is shown, so the order checks wait for
        // exposure.
        QVERIFY(QTest::qWaitForWindowExposed(&login));
        QVERIFY(edit->geometry().bottom() < label->geometry().top());
        QVERIFY(label->geometry().bottom() < ok->geometry().top());
        QVERIFY(ok->geometry().right() < cancel->geometry().left());
        QCOMPARE(login.focusPolicy(), Qt::StrongFocus);
    }

    // Each entry is typed and OK pressed once; a dialog still open after
    // it is then ended with Escape.
    void loginEntries_data()
    {
        // result is what exec() returns: 1 when accepted, 0 otherwise. label is the dictionary key
        // of the prompt, empty when none is expected.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("label");
        QTest::newRow("empty") << "" << 0 << "请输入密码";
        QTest::newRow("wrong") << "wrong" << 0 << "密码错误";
        QTest::newRow("right") << "abcd" << 1 << "";
        QTest::newRow("same letters in another order") << "dcba" << 1 << "";
    }
    void loginEntries()
    {
        QFETCH(QString, typed);
        QFETCH(int, result);
        QFETCH(QString, label);
        SysSettingLogin login;
        bool stayedOpen = false;
        QString shown;
        QString kept;
        // whenModalShows runs the callback once exec() has shown the dialog, so the entry is typed
        // inside the modal loop. Results go into the captured locals before Escape ends the loop.
        whenModalShows<SysSettingLogin>([&](SysSettingLogin* dialog) {
            dialog->findChild<QLineEdit*>("m_pwdLineEdit")->setText(typed);
            dialog->findChild<QPushButton*>("m_okBtn")->click();
            // A correct entry closes the dialog inside click(), so visibility right after the
            // click tells the two outcomes apart.
            stayedOpen = dialog->isVisible();
            shown = dialog->messageText();
            kept = dialog->findChild<QLineEdit*>("m_pwdLineEdit")->text();
            if (stayedOpen)
                QTest::keyClick(dialog, Qt::Key_Escape);
        });
        QCOMPARE(login.exec(), result);
        QCOMPARE(stayedOpen, result == 0);
        QCOMPARE(shown, label.isEmpty() ? QString() : dictText(label));
        // After a refused entry the field must still hold exactly the typed text.
        if (result == 0)
            QCOMPARE(kept, typed);
    }

    void loginNonLatin1CountsAsQuestionMark()
    {
        // Stores the digest of a lone question mark. The case then expects the non-Latin-1
        // character 中 to match it, and abcd to stop matching.
        QVERIFY(setSoftwarePwd(passwordDigestText("?")));
        QVERIFY(SysSettingLogin::passwordMatches(QString::fromUtf8("中")));
        QVERIFY(!SysSettingLogin::passwordMatches("abcd"));
    }

    // Every way of leaving without the password gives 0.
    void loginLeftWithout_data()
    {
        // way picks the exit: 0 presses Cancel, 1 calls close(), 2 sends Escape.
        QTest::addColumn<int>("way");
        QTest::newRow("cancel") << 0;
        QTest::newRow("close") << 1;
        QTest::newRow("escape") << 2;
    }
    void loginLeftWithout()
    {
        QFETCH(int, way);
        SysSettingLogin login;
        whenModalShows<SysSettingLogin>([way](SysSettingLogin* dialog) {
            dialog->findChild<QLineEdit*>("m_pwdLineEdit")->setText("abcd"); // typed, but not sent
            if (way == 0)
                dialog->findChild<QPushButton*>("m_cancelBtn")->click();
            else if (way == 1)
                dialog->close();
            else
                QTest::keyClick(dialog, Qt::Key_Escape);
        });
        // Every exit yields 0, even with the correct password sitting in the field.
        QCOMPARE(login.exec(), 0);
    }

    void loginClickClearsAWrongEntry()
    {
        SysSettingLogin login;
        login.show();
        QVERIFY(QTest::qWaitForWindowExposed(&login));
        auto* edit = login.findChild<QLineEdit*>("m_pwdLineEdit");
        edit->setText("wrong");
        // Called directly on a shown, non-modal dialog, so the refused state can be checked
        // without a modal loop.
        login.slotOkBtnClick();
        QCOMPARE(login.messageText(), dictText("密码错误"));
        QCOMPARE(edit->text(), QString("wrong"));
        // A press alone changes nothing; the release empties both.
        QTest::mousePress(edit, Qt::LeftButton);
        QCOMPARE(edit->text(), QString("wrong"));
        QTest::mouseRelease(edit, Qt::LeftButton);
        QCOMPARE(edit->text(), QString());
        QCOMPARE(login.messageText(), QString());
        // Clearing the wrong entry must not close the dialog.
        QVERIFY(login.isVisible());
    }

    void loginRetranslates()
    {
        SysSettingLogin login;
        // loadTextDictionary only switches the dictionary. Widgets take the new texts when a
        // RetranslateEvent reaches them, which sendEvent must report as handled.
        loadTextDictionary(1);
        RetranslateEvent event;
        QVERIFY(QApplication::sendEvent(&login, &event));
        QCOMPARE(login.findChild<QPushButton*>("m_okBtn")->text(), QString("OK"));
        QCOMPARE(login.findChild<QPushButton*>("m_cancelBtn")->text(), QString("Cancel"));
        // Shown whole in the program's font, in both languages.
        QVERIFY(useProgramFont());
        // Each language gets a fresh dialog, so button sizes follow that language's texts. Eight
        // pixels of button width are left for margins, and each prompt must fit the label's
        // 150-pixel maximum width.
        for (int language : {1, 0}) {
            loadTextDictionary(language);
            SysSettingLogin shown;
            shown.show();
            QVERIFY(QTest::qWaitForWindowExposed(&shown));
            for (const char* name : {"m_okBtn", "m_cancelBtn"}) {
                auto* button = shown.findChild<QPushButton*>(name);
                QVERIFY2(textFits(button->text(), button->font(), button->width() - 8), name);
                QVERIFY(button->height() <= 30);
            }
            for (const char* message : {"请输入密码", "密码错误"})
                QVERIFY2(textFits(dictText(message), shown.findChild<QLabel*>("m_promptLabel")->font(), 150),
                         message);
        }
        // Restores language 0 for the later cases and checks the first dialog follows back to it.
        loadTextDictionary(0);
        QApplication::sendEvent(&login, &event);
        QCOMPARE(login.findChild<QPushButton*>("m_okBtn")->text(), QString("确定"));
    }

    // ---- the software password

    void softwarePwdPage()
    {
        SoftwarePwdSettingWgt page;
        checkFrame(page, "ZEV密码设置", {"请输入旧密码", "请输入新密码", "请确认新密码"});
        // Unlike the unlock page, the button starts enabled. None of the three fields has a
        // validator, so any text can be entered.
        QVERIFY(page.execButton()->isEnabled());
        for (const char* name : {"m_oldPwdLineEdit", "m_newPwdLineEdit", "m_confirmPwdLineEdit"})
            QVERIFY(!field(&page, name)->validator());
    }

    void softwarePwdChange_data()
    {
        QTest::addColumn<QString>("oldPwd");
        QTest::addColumn<QString>("newPwd");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("storedPwd"); // the password stored afterwards
        // The rows fix the check order: empty input is reported before a wrong old password (zz
        // with an empty new field), and a wrong old password before a mismatch.
        QTest::newRow("all empty") << "" << "" << "" << "输入为空" << "abcd";
        QTest::newRow("empty before a wrong old one") << "zz" << "" << "x" << "输入为空" << "abcd";
        QTest::newRow("old wrong before a mismatch") << "zz" << "x" << "y" << "旧密码错误" << "abcd";
        QTest::newRow("mismatch") << "abcd" << "x" << "y" << "密码一致" << "abcd";
        QTest::newRow("stored") << "abcd" << "geheim" << "geheim" << "设置成功" << "geheim";
        QTest::newRow("old one typed in another order") << "dcba" << "geheim" << "geheim" << "设置成功"
                                                        << "geheim";
    }
    void softwarePwdChange()
    {
        QFETCH(QString, oldPwd);
        QFETCH(QString, newPwd);
        QFETCH(QString, confirm);
        QFETCH(QString, message);
        QFETCH(QString, storedPwd);
        SoftwarePwdSettingWgt page;
        // Records message boxes opened while it lives; the outcome must appear only in the page's
        // message cell.
        PromptRecorder prompts;
        field(&page, "m_oldPwdLineEdit")->setText(oldPwd);
        field(&page, "m_newPwdLineEdit")->setText(newPwd);
        field(&page, "m_confirmPwdLineEdit")->setText(confirm);
        QTest::mouseClick(page.execButton(), Qt::LeftButton);
        QCOMPARE(page.messageText(), dictText(message));
        QCOMPARE(page.messageToolTip(), dictText(message));
        QCOMPARE(prompts.prompts().size(), 0); // in the cell, no box
        // Compared by digest, since the store holds passwordDigestText of the password rather than
        // the text.
        QCOMPARE(getSoftwarePwd(), passwordDigestText(storedPwd));
        // The fields keep their texts.
        QCOMPARE(field(&page, "m_oldPwdLineEdit")->text(), oldPwd);
        QCOMPARE(field(&page, "m_confirmPwdLineEdit")->text(), confirm);
        // A later login takes the stored password, and only it.
        QVERIFY(SysSettingLogin::passwordMatches(storedPwd));
        if (storedPwd != "abcd")
            QVERIFY(!SysSettingLogin::passwordMatches("abcd"));
    }

    void mismatchReadsAsAMismatch()
    {
        // Guards the text behind the mismatch key in both dictionaries, then restores language 0.
        QCOMPARE(dictText("密码一致"), QString("两次密码不一致"));
        loadTextDictionary(1);
        QCOMPARE(dictText("密码一致"), QString("Passwords differ"));
        loadTextDictionary(0);
    }

    // Without the password file nothing is stored, and the file is not
    // made; a box names the file and why.
    void softwarePwdWithoutFile()
    {
        QCOMPARE(getSoftwarePwd(), passwordDigestText("abcd")); // read once
        // Removing the file after that read leaves the old digest in use. The old password still
        // checks out, and the failure comes from the save.
        QVERIFY(QFile::remove(pwdFile()));
        SoftwarePwdSettingWgt page;
        PromptRecorder prompts;
        field(&page, "m_oldPwdLineEdit")->setText("abcd"); // checked against the text read last
        field(&page, "m_newPwdLineEdit")->setText("geheim");
        field(&page, "m_confirmPwdLineEdit")->setText("geheim");
        page.slotExecBtn();
        QCOMPARE(page.messageText(), dictText("设置失败"));
        // The box text carries the full path of the missing file, the same one pwdFile() builds.
        QCOMPARE(prompts.texts(), QStringList{QString("设置未能保存：\n“%1”：文件不存在").arg(pwdFile())});
        QVERIFY(!QFile::exists(pwdFile()));
        QCOMPARE(getSoftwarePwd(), passwordDigestText("abcd"));
        // Made again at the next start, from the default password.
        initSoftwarePwdIni(m_dir.path());
        QCOMPARE(getSoftwarePwd(), passwordDigestText("8593"));
        // An existing file is left as it is.
        QVERIFY(setSoftwarePwd(passwordDigestText("geheim")));
        initSoftwarePwdIni(m_dir.path());
        QCOMPARE(getSoftwarePwd(), passwordDigestText("geheim"));
    }

    void softwarePwdClearInput()
    {
        SoftwarePwdSettingWgt page;
        for (const char* name : {"m_oldPwdLineEdit", "m_newPwdLineEdit", "m_confirmPwdLineEdit"})
            field(&page, name)->setText("x");
        page.slotExecBtn();
        QVERIFY(!page.messageText().isEmpty());
        page.clearInput();
        QCOMPARE(page.messageText(), QString());
        QCOMPARE(page.messageToolTip(), QString());
        for (const char* name : {"m_oldPwdLineEdit", "m_newPwdLineEdit", "m_confirmPwdLineEdit"})
            QCOMPARE(field(&page, name)->text(), QString());
    }

    // Focus-in empties the field and the message text; the tooltip stays.
    void focusEmptiesFieldAndMessage()
    {
        SoftwarePwdSettingWgt page;
        // With all fields empty this sets the empty-input message as both text and tooltip, so the
        // focus checks can tell the two apart.
        page.slotExecBtn();
        QCOMPARE(page.messageText(), dictText("输入为空"));
        QLineEdit* edit = field(&page, "m_newPwdLineEdit");
        edit->setText("typed");
        focus(edit, QEvent::FocusIn);
        QCOMPARE(edit->text(), QString());
        QCOMPARE(page.messageText(), QString());
        QCOMPARE(page.messageToolTip(), dictText("输入为空"));
        edit->setText("any text at all");
        focus(edit, QEvent::FocusOut); // no validator: kept
        QCOMPARE(edit->text(), QString("any text at all"));
    }

    // ---- the UPS unlock

    void unlockPage()
    {
        UpsSetUnlockWgt page;
        checkFrame(page, "UPS设置解锁", {"请输入密码"});
        // The button starts disabled and only setExecBtnEnabled turns it on. The field accepts up
        // to four hex digits in either case, empty included.
        QVERIFY(!page.execButton()->isEnabled());
        page.setExecBtnEnabled(true);
        QVERIFY(page.execButton()->isEnabled());
        auto* validator = qobject_cast<const QRegExpValidator*>(field(&page, "m_pwdLineEdit")->validator());
        QVERIFY(validator);
        QCOMPARE(validator->regExp().pattern(), QString("^([0-9a-fA-F]{0,4})$"));
        QCOMPARE(validator->regExp().caseSensitivity(), Qt::CaseSensitive);
    }

    void unlock_data()
    {
        // State 2 reads as locked and 1 as unlocked, as the row names show. lockValue is the
        // stored decimal complement. relock says whether sigAddUpsUnclock carries the device, and
        // reg395 is the third argument of sigSettingRegInfo.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("lockValue");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("conn");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("stateAfter");
        QTest::addColumn<bool>("relock");
        QTest::addColumn<int>("reg395"); // the value written to 395, -1 for none
        QTest::newRow("empty") << "" << kZnx << kLock7c1 << "2" << "CONN" << "输入为空" << "2" << false << -1;
        // Only the ZNX device gets the typed value, 0x7C1 = 1985, written to 395. KV31 unlocks the
        // same way without that write.
        QTest::newRow("ZNX, upper case") << "7C1" << kZnx << kLock7c1 << "2" << "CONN" << "设置成功" << "1" << true
                                         << 0x7c1;
        QTest::newRow("KV31, leading zero") << "07c1" << kKv31 << kLock7c1 << "2" << "CONN" << "设置成功" << "1"
                                            << true << -1;
        QTest::newRow("wrong") << "7c2" << kZnx << kLock7c1 << "2" << "CONN" << "密码错误" << "2" << false << -1;
        QTest::newRow("already unlocked") << "7c1" << kZnx << kLock7c1 << "1" << "CONN" << "设置成功" << "1"
                                          << false << -1;
        // ffff has complement 0, yet a stored lock value of 0 is refused just like a missing one.
        QTest::newRow("lock value 0") << "ffff" << kZnx << "0" << "1" << "CONN" << "密码错误" << "1" << false << -1;
        QTest::newRow("no lock value") << "7c1" << kZnx << "" << "1" << "CONN" << "密码错误" << "1" << false << -1;
        QTest::newRow("no record") << "7c1" << kZnx << "" << "" << "CONN" << "密码错误" << "" << false << -1;
        // Unconnected, ZNX fails and keeps its lock state, while KV31 still unlocks and emits the
        // relock signal.
        QTest::newRow("ZNX not connected") << "7c1" << kZnx << kLock7c1 << "2" << "UNCONN" << "设置失败" << "2"
                                           << false << -1;
        QTest::newRow("KV31 not connected") << "7c1" << kKv31 << kLock7c1 << "2" << "UNCONN" << "设置成功" << "1"
                                            << true << -1;
    }
    void unlock()
    {
        QFETCH(QString, typed);
        QFETCH(QString, device);
        QFETCH(QString, lockValue);
        QFETCH(QString, state);
        QFETCH(QString, conn);
        QFETCH(QString, message);
        QFETCH(QString, stateAfter);
        QFETCH(bool, relock);
        QFETCH(int, reg395);
        // Lock record and selection are set before the page is built, and the spies before the
        // click, so every signal from the click is counted.
        setLock(device, state, lockValue);
        select(device, conn);
        UpsSetUnlockWgt page;
        page.setExecBtnEnabled(true);
        QSignalSpy relocks(bus(), &CMessageBus::sigAddUpsUnclock);
        QSignalSpy writes(bus(), &CMessageBus::sigSettingRegInfo);
        field(&page, "m_pwdLineEdit")->setText(typed);
        QTest::mouseClick(page.execButton(), Qt::LeftButton);
        QCOMPARE(page.messageText(), dictText(message));
        QCOMPARE(page.messageToolTip(), dictText(message));
        QCOMPARE(getUpsLockState(device), stateAfter);
        QCOMPARE(getUpsLockPwd(device), lockValue); // never changed here
        QCOMPARE(relocks.size(), relock ? 1 : 0);
        if (relock)
            QCOMPARE(relocks.first().at(0).toString(), device);
        QCOMPARE(writes.size(), reg395 < 0 ? 0 : 1);
        if (reg395 >= 0)
            QCOMPARE(writes.first(), (QList<QVariant>{device, 395, reg395}));
        QCOMPARE(field(&page, "m_pwdLineEdit")->text(), typed); // kept
        // The button stays enabled after every outcome, unlike the password page after a write.
        QVERIFY(page.execButton()->isEnabled());
    }

    // Keys pass the validator; a text set otherwise and not acceptable is
    // emptied on focus-out.
    void hexOnlyFields()
    {
        UpsSetUnlockWgt unlockPage;
        UpsPasswordSettingWgt pwdPage;
        for (QLineEdit* edit : {field(&unlockPage, "m_pwdLineEdit"), field(&pwdPage, "m_newPwdLineEdit"),
                                field(&pwdPage, "m_confirmPwdLineEdit")}) {
            // Worked: from 1g-x A2b3c the validator drops g, -, x and the space. It takes 1, A, 2
            // and b, then refuses 3 and c once four digits are in, leaving 1A2b.
            QTest::keyClicks(edit, "1g-x A2b3c");
            QCOMPARE(edit->text(), QString("1A2b"));
            // setText bypasses the validator. Five digits break the {0,4} limit, so focus-out
            // empties the field, while 0fF is acceptable and stays.
            edit->setText("12345");
            focus(edit, QEvent::FocusOut);
            QCOMPARE(edit->text(), QString());
            edit->setText("0fF");
            focus(edit, QEvent::FocusOut);
            QCOMPARE(edit->text(), QString("0fF"));
            // Focus-in empties the field whatever it holds, valid or not.
            focus(edit, QEvent::FocusIn);
            QCOMPARE(edit->text(), QString());
        }
        // A text past the validator changes nothing on either page.
        setLock(kZnx, "2", kLock7c1);
        select(kZnx, "CONN");
        QSignalSpy busWrites(bus(), &CMessageBus::sigUnlockUpsPwd);
        QSignalSpy relocks(bus(), &CMessageBus::sigAddUpsUnclock);
        field(&unlockPage, "m_pwdLineEdit")->setText("007c1");
        unlockPage.slotExecBtn();
        QCOMPARE(unlockPage.messageText(), dictText("密码错误"));
        // State 1 lets the password page write for valid input, so its refusal of xyz comes from
        // the text check.
        setLock(kZnx, "1", kLock7c1);
        field(&pwdPage, "m_newPwdLineEdit")->setText("xyz");
        field(&pwdPage, "m_confirmPwdLineEdit")->setText("xyz");
        pwdPage.slotExecBtn();
        QCOMPARE(pwdPage.messageText(), dictText("请输入正确密码"));
        QCOMPARE(getUpsLockState(kZnx), QString("1"));
        // Neither the write request nor the relock may fire from either attempt.
        QCOMPARE(busWrites.size() + relocks.size(), 0);
    }

    void unlockClearInput()
    {
        UpsSetUnlockWgt page;
        // Too short for the stored lock value, so the click gives a message that clearInput must
        // then remove together with its tooltip and the field.
        field(&page, "m_pwdLineEdit")->setText("12");
        page.slotExecBtn();
        QVERIFY(!page.messageText().isEmpty());
        page.clearInput();
        QCOMPARE(page.messageText(), QString());
        QCOMPARE(page.messageToolTip(), QString());
        QCOMPARE(field(&page, "m_pwdLineEdit")->text(), QString());
    }

    // ---- the UPS password

    void upsPasswordPage()
    {
        UpsPasswordSettingWgt page;
        checkFrame(page, "UPS密码设置", {"请输入新密码", "请确认新密码"});
        // Starts enabled, the reverse of the unlock page, and setExecBtnEnabled(false) turns it
        // off.
        QVERIFY(page.execButton()->isEnabled());
        page.setExecBtnEnabled(false);
        QVERIFY(!page.execButton()->isEnabled());
    }

    void upsPasswordChange_data()
    {
        QTest::addColumn<QString>("newPwd");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("conn");
        QTest::addColumn<QString>("message"); // "" for no message
        QTest::addColumn<int>("written");     // the value sent to 390, -1 for none
        QTest::addColumn<QString>("stateAfter");
        // written is the 16-bit complement of the typed hex: 0xFFFF − 0x1A2B = 58836, and 0xFFFF −
        // 0xFFFF = 0. State 1 lets the write through and moves the state to 2; state 2 is refused;
        // no record or no selected device leaves the page silent.
        QTest::newRow("empty") << "" << "1a2b" << kZnx << "1" << "CONN" << "输入为空" << -1 << "1";
        QTest::newRow("differ") << "1a2b" << "1a2c" << kZnx << "1" << "CONN" << "密码一致" << -1 << "1";
        QTest::newRow("written") << "1a2b" << "1a2b" << kZnx << "1" << "CONN" << "UPS解锁" << 58836 << "2";
        QTest::newRow("all bits set writes 0") << "FFFF" << "FFFF" << kKv31 << "1" << "CONN" << "UPS解锁" << 0
                                               << "2";
        QTest::newRow("locked") << "1a2b" << "1a2b" << kZnx << "2" << "CONN" << "请输入正确密码" << -1 << "2";
        QTest::newRow("no record") << "1a2b" << "1a2b" << kZnx << "" << "CONN" << "" << -1 << "";
        QTest::newRow("no device selected") << "1a2b" << "1a2b" << "" << "1" << "" << "" << -1 << "1";
        QTest::newRow("not connected") << "1a2b" << "1a2b" << kZnx << "1" << "UNCONN" << "设置失败" << -1 << "1";
    }
    void upsPasswordChange()
    {
        QFETCH(QString, newPwd);
        QFETCH(QString, confirm);
        QFETCH(QString, device);
        QFETCH(QString, state);
        QFETCH(QString, conn);
        QFETCH(QString, message);
        QFETCH(int, written);
        QFETCH(QString, stateAfter);
        // Without a selected device the lock record still goes on kZnx, giving stateAfter a device
        // to read. select is skipped, so the item cleared by init stays unset.
        const QString lockDevice = device.isEmpty() ? kZnx : device;
        setLock(lockDevice, state, kLock7c1);
        if (!device.isEmpty())
            select(device, conn);
        UpsPasswordSettingWgt page;
        // Spies on the write request, which carries the device, 390 and the value as uint16.
        QSignalSpy writes(bus(), &CMessageBus::sigUnlockUpsPwd);
        field(&page, "m_newPwdLineEdit")->setText(newPwd);
        field(&page, "m_confirmPwdLineEdit")->setText(confirm);
        QTest::mouseClick(page.execButton(), Qt::LeftButton);
        QCOMPARE(page.messageText(), message.isEmpty() ? QString() : dictText(message));
        QCOMPARE(writes.size(), written < 0 ? 0 : 1);
        QCOMPARE(getUpsLockState(lockDevice), stateAfter);
        // On every row without a write, the tooltip mirrors the text and the button stays enabled;
        // the rest covers only the pending write.
        if (written < 0) {
            QCOMPARE(page.messageToolTip(), page.messageText());
            QVERIFY(page.execButton()->isEnabled());
            return;
        }
        // The value is wrapped as uint16 so the QVariant type matches what the signal carries.
        QCOMPARE(writes.first(), (QList<QVariant>{device, 390, QVariant::fromValue(uint16(written))}));
        // Success only shows when the read-back brings the value written.
        QCOMPARE(page.messageToolTip(), QString());
        // The button stays disabled while the write awaits its read-back.
        QVERIFY(!page.execButton()->isEnabled());
        // A read-back for a different device name is ignored even when it carries the written
        // value.
        emit bus()->sigUpsUnclockParser("another device", uint16(written));
        QCOMPARE(page.messageToolTip(), QString());
        emit bus()->sigUpsUnclockParser(device, uint16(written));
        QCOMPARE(page.messageText(), dictText("UPS解锁"));
        QCOMPARE(page.messageToolTip(), dictText("设置成功"));
    }

    // A read-back with another value (the device refused the write, or a
    // read queued before the write answered first) shows the failure; a
    // later read that finds the written value shows the success after all.
    void upsPasswordRefusedByTheDevice()
    {
        setLock(kZnx, "1", kLock7c1);
        select(kZnx, "CONN");
        UpsPasswordSettingWgt page;
        field(&page, "m_newPwdLineEdit")->setText("1a2b");
        field(&page, "m_confirmPwdLineEdit")->setText("1a2b");
        // Writes 58836, the complement of 1a2b; the cell shows the pending key until a read-back
        // for kZnx arrives.
        page.slotExecBtn();
        QCOMPARE(page.messageText(), dictText("UPS解锁"));
        // A read-back carrying a different value marks the failure in both text and tooltip.
        emit bus()->sigUpsUnclockParser(kZnx, uint16(63550));
        QCOMPARE(page.messageText(), dictText("设置失败"));
        QCOMPARE(page.messageToolTip(), dictText("设置失败"));
        emit bus()->sigUpsUnclockParser(kZnx, uint16(63550));
        QCOMPARE(page.messageText(), dictText("设置失败"));
        // The written value arriving later still turns the failure into success.
        emit bus()->sigUpsUnclockParser(kZnx, uint16(58836));
        QCOMPARE(page.messageText(), dictText("UPS解锁"));
        QCOMPARE(page.messageToolTip(), dictText("设置成功"));
        // Settled: nothing later changes the cell, nor after a new try or a reset.
        emit bus()->sigUpsUnclockParser(kZnx, uint16(63550));
        QCOMPARE(page.messageToolTip(), dictText("设置成功"));
        // A new try with the fields still set, followed by clearInput, must leave an empty cell
        // that a later read-back of 1 does not fill.
        page.slotExecBtn();
        page.clearInput();
        emit bus()->sigUpsUnclockParser(kZnx, uint16(1));
        QCOMPARE(page.messageText(), QString());
    }

    void upsPasswordClearInput()
    {
        UpsPasswordSettingWgt page;
        field(&page, "m_newPwdLineEdit")->setText("1");
        // One character in the new field gives some message, which clearInput removes along with
        // both fields.
        page.slotExecBtn();
        QVERIFY(!page.messageText().isEmpty());
        page.clearInput();
        QCOMPARE(page.messageText(), QString());
        QCOMPARE(page.messageToolTip(), QString());
        QCOMPARE(field(&page, "m_newPwdLineEdit")->text(), QString());
        QCOMPARE(field(&page, "m_confirmPwdLineEdit")->text(), QString());
    }

    // Runs last: what all the cases above left in the message log.
    void zz_nothingSecretLogged()
    {
        // Declared last, so QtTest runs it after every other case. The first check proves the
        // capture works by finding the request line for kZnx; then no captured message may contain
        // any entry of secrets().
        const QStringList logged = LogCapture::messages();
        QVERIFY(m_log->contains(QString("UPS password change requested for %1").arg(kZnx)));
        for (const QString& message : logged) {
            for (const QString& secret : secrets())
                QVERIFY2(!message.contains(secret), "a logged message holds a typed password or a value of one");
        }
    }
};

// QTEST_MAIN builds the QApplication the widgets need and runs the slots. The .moc include
// supplies the meta-object code for the class declared in this file.
QTEST_MAIN(TestPasswordPages)
#include "tst_passwordpages.moc"
