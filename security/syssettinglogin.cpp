/*
 * A modal, fixed-size password dialog: a masked line edit, a red prompt label and OK/Cancel
 * buttons stacked in one column. OK asks PasswordRules::checkLogin about the typed text and the
 * stored software password. It shows a prompt for an empty or wrong password and finishes with
 * result 1 when the password is right; Cancel only closes. A mouse release in the field clears
 * both the field and the prompt. A RetranslateEvent reloads the texts and resizes the buttons to
 * fit them.
 */
#include "security/syssettinglogin.h"

#include "app/settingsfiles.h"
#include "app/textdictionary.h"
#include "security/passwordrules.h"

#include <QBoxLayout>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
const int kButtonWidth = 50;
const int kButtonHeight = 30;
const int kButtonTextMargin = 16; // room for the button's frame beside its text
} // namespace

SysSettingLogin::SysSettingLogin(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags)
{
    setModal(true);
    m_font.setPixelSize(16);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(210, 200);

    m_okBtn = new QPushButton(this);
    m_okBtn->setObjectName(QStringLiteral("m_okBtn"));
    // As the default button, OK is triggered by Enter in the password field.
    m_okBtn->setDefault(true);
    m_cancelBtn = new QPushButton(this);
    m_cancelBtn->setObjectName(QStringLiteral("m_cancelBtn"));
    for (QPushButton* button : {m_okBtn, m_cancelBtn}) {
        // This is the initial cap; retranslate widens it when a button's text needs more room.
        button->setMaximumSize(kButtonWidth, kButtonHeight);
        button->setFont(m_font);
    }

    m_pwdLineEdit = new QLineEdit(this);
    m_pwdLineEdit->setObjectName(QStringLiteral("m_pwdLineEdit"));
    m_pwdLineEdit->setEchoMode(QLineEdit::Password);
    m_pwdLineEdit->setMaximumSize(150, 30);
    m_pwdLineEdit->setFont(m_font);
    // The dialog watches the field's mouse releases in eventFilter.
    m_pwdLineEdit->installEventFilter(this);

    m_promptLabel = new QLabel(this);
    m_promptLabel->setObjectName(QStringLiteral("m_promptLabel"));
    m_promptLabel->setStyleSheet(QStringLiteral("color:red;"));
    m_promptLabel->setAlignment(Qt::AlignCenter);
    m_promptLabel->setMaximumSize(150, 30);
    m_promptLabel->setFont(m_font);

    auto* grid = new QGridLayout(this);
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* column = new QVBoxLayout;
    column->setSpacing(5);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_pwdLineEdit);
    column->addWidget(m_promptLabel);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(m_okBtn);
    buttons->addWidget(m_cancelBtn);
    column->addLayout(buttons);
    grid->addLayout(column, 0, 0);
    // The texts are set only after the buttons exist, because retranslate measures their text to
    // size them.
    retranslate();

    // Closing a shown dialog rejects it, so the caller sees a result other than 1.
    connect(m_cancelBtn, &QPushButton::clicked, this, &QDialog::close);
    connect(m_okBtn, &QPushButton::clicked, this, &SysSettingLogin::slotOkBtnClick);
}

bool SysSettingLogin::passwordMatches(const QString& password)
{
    // Only LoginOutcome::Right counts, so an empty text never matches.
    return PasswordRules::checkLogin(password, getSoftwarePwd()) == PasswordRules::LoginOutcome::Right;
}

QString SysSettingLogin::messageText() const
{
    return m_promptLabel->text();
}

void SysSettingLogin::slotOkBtnClick()
{
    switch (PasswordRules::checkLogin(m_pwdLineEdit->text(), getSoftwarePwd())) {
    case PasswordRules::LoginOutcome::Empty:
        m_promptLabel->setText(dictText("请输入密码"));
        break;
    case PasswordRules::LoginOutcome::Wrong:
        m_promptLabel->setText(dictText("密码错误"));
        break;
    case PasswordRules::LoginOutcome::Right:
        // 1 is the value of QDialog::Accepted, so this ends the dialog as accepted.
        done(1);
        break;
    }
}

bool SysSettingLogin::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pwdLineEdit && event->type() == QEvent::MouseButtonRelease) {
        m_pwdLineEdit->clear();
        m_promptLabel->clear();
        // Returning true consumes only the release, so the field never receives it.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

bool SysSettingLogin::event(QEvent* event)
{
    // The custom retranslate event is handled here and not passed to QDialog.
    if (event->type() == RetranslateEvent::EventType) {
        retranslate();
        return true;
    }
    return QDialog::event(event);
}

void SysSettingLogin::retranslate()
{
    setWindowTitle(dictText("登录"));
    m_okBtn->setText(dictText("确定"));
    m_cancelBtn->setText(dictText("取消"));
    // The buttons are 50 x 30 at most; a translation wider than that (the
    // English "Cancel" at 16 px) widens its button instead of being cut.
    for (QPushButton* button : {m_okBtn, m_cancelBtn}) {
        // Worked: a text 40 px wide needs 56, so the maximum width becomes 56. A text 20 px wide
        // needs 36, and the width stays at 50.
        const int needed = button->fontMetrics().horizontalAdvance(button->text()) + kButtonTextMargin;
        button->setMaximumSize(qMax(kButtonWidth, needed), kButtonHeight);
    }
}
