/*
 * Adds three masked fields and an enabled exec row to the PasswordSubPage frame. On exec it lets
 * PasswordRules judge the typed texts against the stored password. A digest of the new password is
 * written only when the outcome is Store.
 */
#include "security/softwarepwdsettingwgt.h"

#include "app/filewords.h"
#include "app/lockmap.h"
#include "app/settingsfiles.h"
#include "security/passwordrules.h"

#include <QLineEdit>

using namespace PasswordRules;

SoftwarePwdSettingWgt::SoftwarePwdSettingWgt(QWidget* parent) : PasswordSubPage(QStringLiteral("ZEV密码设置"), parent)
{
    m_oldPwd = addPasswordRow(QStringLiteral("请输入旧密码"), false);
    m_oldPwd->setObjectName(QStringLiteral("m_oldPwdLineEdit"));
    m_newPwd = addPasswordRow(QStringLiteral("请输入新密码"), false);
    m_newPwd->setObjectName(QStringLiteral("m_newPwdLineEdit"));
    m_confirmPwd = addPasswordRow(QStringLiteral("请确认新密码"), false);
    m_confirmPwd->setObjectName(QStringLiteral("m_confirmPwdLineEdit"));
    addMessageRow(true);
}

void SoftwarePwdSettingWgt::clearInput()
{
    clearMessage();
    m_oldPwd->clear();
    m_newPwd->clear();
    m_confirmPwd->clear();
}

void SoftwarePwdSettingWgt::slotExecBtn()
{
    clearMessageText();
    const SoftwarePwdChange outcome =
        checkSoftwarePwdChange(m_oldPwd->text(), m_newPwd->text(), m_confirmPwd->text(), getSoftwarePwd());
    bool stored = false;
    IniFile::Refusal refusal;
    if (outcome == SoftwarePwdChange::Store)
        stored = setSoftwarePwd(passwordDigestText(m_newPwd->text()), &refusal);
    showMessage(softwarePwdMessage(outcome, stored));
    // Which file, and why.
    tellRefusedChange(refusal, this);
}
