/*
 * Checks a typed UPS password for the device selected in the list. decideUnlock gets the text, the
 * device's lock value, its lock state and the connection state. This page only acts on the
 * outcome: it shows the refusal, or it marks the device unlocked and emits the signals the
 * decision asks for.
 */
#include "security/upssetunlockwgt.h"

#include "app/appcontext.h"
#include "app/lockmap.h"
#include "app/messagebus.h"
#include "security/passwordrules.h"

#include <QLineEdit>
#include <QPushButton>

using namespace PasswordRules;

UpsSetUnlockWgt::UpsSetUnlockWgt(QWidget* parent) : PasswordSubPage(QStringLiteral("UPS设置解锁"), parent)
{
    m_pwd = addPasswordRow(QStringLiteral("请输入密码"), true);
    m_pwd->setObjectName(QStringLiteral("m_pwdLineEdit"));
    addMessageRow(false);

    CMessageBus* bus = AppContext::instance().messageBus();
    connect(this, &UpsSetUnlockWgt::sigUpsUnclock, bus, &CMessageBus::sigAddUpsUnclock);
    connect(this, &UpsSetUnlockWgt::sigIssuePwd, bus, &CMessageBus::sigSettingRegInfo);
}

void UpsSetUnlockWgt::clearInput()
{
    clearMessage();
    m_pwd->clear();
}

void UpsSetUnlockWgt::setExecBtnEnabled(bool enabled)
{
    execButton()->setEnabled(enabled);
}

void UpsSetUnlockWgt::slotExecBtn()
{
    clearMessageText();
    const QString device = AppContext::instance().currentDeviceName();
    const UnlockDecision d =
        decideUnlock(m_pwd->text(), device, getUpsLockPwd(device), getUpsLockState(device), selectedConnState());
    switch (d.outcome) {
    case UnlockOutcome::Empty:
        showMessage(QStringLiteral("输入为空"));
        return;
    case UnlockOutcome::Wrong:
        showMessage(QStringLiteral("密码错误"));
        return;
    case UnlockOutcome::NotConnected:
        showMessage(QStringLiteral("设置失败"));
        return;
    case UnlockOutcome::Accepted:
        break;
    }
    // The state is stored and the success shown before the signals are emitted, so the relock
    // request and the register-395 write are issued only after the device counts as unlocked.
    setUpsLockState(device, QStringLiteral("1"));
    showMessage(QStringLiteral("设置成功"));
    if (d.emitUnlock)
        emit sigUpsUnclock(device);
    if (d.write395)
        emit sigIssuePwd(device, 395, d.password);
}
