#include "security/syssettinglogin.h"

#include "app/lockmap.h"
#include "app/settingsfiles.h"
#include "app/textdictionary.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

SysSettingLogin::SysSettingLogin(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags)
{
    setModal(true);
    auto* column = new QVBoxLayout(this);
    m_promptLabel = new QLabel(this);
    column->addWidget(m_promptLabel);
    m_pwdLineEdit = new QLineEdit(this);
    m_pwdLineEdit->setObjectName(QStringLiteral("m_pwdLineEdit"));
    m_pwdLineEdit->setEchoMode(QLineEdit::Password);
    column->addWidget(m_pwdLineEdit);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_okBtn = new QPushButton(this);
    m_okBtn->setObjectName(QStringLiteral("m_okBtn"));
    m_okBtn->setDefault(true);
    buttons->addWidget(m_okBtn);
    m_cancelBtn = new QPushButton(this);
    m_cancelBtn->setObjectName(QStringLiteral("m_cancelBtn"));
    buttons->addWidget(m_cancelBtn);
    column->addLayout(buttons);
    retranslate();

    connect(m_okBtn, &QPushButton::clicked, this,
            [this] { done(passwordMatches(m_pwdLineEdit->text()) ? QDialog::Accepted : QDialog::Rejected); });
    connect(m_cancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

bool SysSettingLogin::passwordMatches(const QString& password)
{
    bool ok = false;
    const uint stored = getSoftwarePwd().trimmed().toUInt(&ok);
    return ok && stored == passwordDigestText(password).toUInt();
}

bool SysSettingLogin::event(QEvent* event)
{
    if (event->type() == RetranslateEvent::EventType) {
        retranslate();
        return true;
    }
    return QDialog::event(event);
}

void SysSettingLogin::retranslate()
{
    setWindowTitle(dictText("登录"));
    m_promptLabel->setText(dictText("请输入软件密码"));
    m_okBtn->setText(dictText("确定"));
    m_cancelBtn->setText(dictText("取消"));
}
