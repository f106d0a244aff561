/*
 * Lets the operator set a new UPS password for the device selected in the list. slotExecBtn passes
 * both fields, the device's stored lock state and the connection state to decideUpsPwdChange, then
 * either shows the refusal it names or emits the complement for register 390 and records device
 * and value as pending. slotLockValue gets each lock value the message bus reads and settles that
 * pending write by comparing the value read with the one written. m_pendingDevice links the two
 * methods: while it is empty, no write is waiting.
 */
#include "security/upspasswordsettingwgt.h"

#include "app/appcontext.h"
#include "app/lockmap.h"
#include "app/messagebus.h"
#include "app/textdictionary.h"
#include "security/passwordrules.h"

#include <QDebug>
#include <QLineEdit>
#include <QPushButton>

using namespace PasswordRules;

UpsPasswordSettingWgt::UpsPasswordSettingWgt(QWidget* parent) : PasswordSubPage(QStringLiteral("UPS密码设置"), parent)
{
    m_newPwd = addPasswordRow(QStringLiteral("请输入新密码"), true);
    m_newPwd->setObjectName(QStringLiteral("m_newPwdLineEdit"));
    m_confirmPwd = addPasswordRow(QStringLiteral("请确认新密码"), true);
    m_confirmPwd->setObjectName(QStringLiteral("m_confirmPwdLineEdit"));
    addMessageRow(true);

    CMessageBus* bus = AppContext::instance().messageBus();
    connect(this, &UpsPasswordSettingWgt::sigSetUpsPwd, bus, &CMessageBus::sigUnlockUpsPwd);
    connect(bus, &CMessageBus::sigUpsUnclockParser, this, &UpsPasswordSettingWgt::slotLockValue);
}

void UpsPasswordSettingWgt::clearInput()
{
    // With no pending device, a read-back that arrives after the reset changes nothing.
    m_pendingDevice.clear();
    clearMessage();
    m_newPwd->clear();
    m_confirmPwd->clear();
}

void UpsPasswordSettingWgt::setExecBtnEnabled(bool enabled)
{
    execButton()->setEnabled(enabled);
}

void UpsPasswordSettingWgt::slotExecBtn()
{
    clearMessageText();
    // A new attempt first forgets any earlier pending write, so a refused attempt leaves no
    // read-back waiting.
    m_pendingDevice.clear();
    const QString device = AppContext::instance().currentDeviceName();
    const UpsPwdChangeDecision d = decideUpsPwdChange(m_newPwd->text(), m_confirmPwd->text(), device,
                                                      getUpsLockState(device), selectedConnState());
    switch (d.outcome) {
    case UpsPwdChangeOutcome::Empty:
        showMessage(QStringLiteral("输入为空"));
        return;
    case UpsPwdChangeOutcome::Mismatch:
        showMessage(QStringLiteral("密码一致"));
        return;
    case UpsPwdChangeOutcome::Locked:
    case UpsPwdChangeOutcome::Invalid:
        showMessage(QStringLiteral("请输入正确密码"));
        return;
    case UpsPwdChangeOutcome::NotConnected:
        showMessage(QStringLiteral("设置失败"));
        return;
    case UpsPwdChangeOutcome::NoRecord:
        return;
    case UpsPwdChangeOutcome::Write:
        break;
    }
    qInfo().noquote() << QStringLiteral("UPS password change requested for %1").arg(device);
    m_pendingDevice = device;
    m_pendingValue = d.complement;
    // The device counts as locked until the read-back tells otherwise.
    setUpsLockState(device, QStringLiteral("2"));
    setMessage(dictText("UPS解锁"), QString());
    // slotLockValue does not enable the button again; setExecBtnEnabled does.
    execButton()->setEnabled(false);
    emit sigSetUpsPwd(device, 390, d.complement);
}

void UpsPasswordSettingWgt::slotLockValue(const QString& device, quint16 value)
{
    // Lock values of other devices are ignored, and so are any that arrive while nothing is
    // pending.
    if (m_pendingDevice.isEmpty() || device != m_pendingDevice)
        return;
    // A match ends the wait. A mismatch keeps the device pending, so a later read can still turn
    // into the success.
    if (value == m_pendingValue) {
        m_pendingDevice.clear();
        setMessage(dictText("UPS解锁"), dictText("设置成功"));
        return;
    }
    // A read answered before the write (one queued earlier) also brings the
    // old value: the failure shows, but a later read that finds the written
    // value still turns it into the success.
    showMessage(QStringLiteral("设置失败"));
}
