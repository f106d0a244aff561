#pragma once

#include "security/passwordsubpage.h"

#include <QString>

// The sub-page "UPS密码设置": a new UPS password typed twice for the device
// selected in the device list. While that device is unlocked and connected
// the complement of the password is written to register 390 (sigSetUpsPwd,
// which also reads the lock registers back), the device counts as locked
// at once, the cell shows "UPS解锁" and the button waits for the next lock
// value. The read-back confirms the write: its value equal to the written
// complement gives the tooltip "设置成功", any other value "设置失败" (until
// a later read of that device finds the written value after all). A
// locked device gets "请输入正确密码"; an unlocked one that is not
// connected "设置失败", nothing written and its state kept. Only a line
// naming the device is logged, never the password or its complement.
class UpsPasswordSettingWgt : public PasswordSubPage
{
    Q_OBJECT
public:
    explicit UpsPasswordSettingWgt(QWidget* parent = nullptr);

    // Empties the message cell and both fields.
    void clearInput();
    void setExecBtnEnabled(bool enabled);

signals:
    // Connected to CMessageBus::sigUnlockUpsPwd: register 390, the complement.
    void sigSetUpsPwd(QString device, int reg, quint16 value);

public slots:
    void slotExecBtn();

private slots:
    // A lock value read from a device; settles a pending write to it.
    void slotLockValue(const QString& device, quint16 value);

protected:
    void onExec() override { slotExecBtn(); }

private:
    QLineEdit* m_newPwd = nullptr;
    QLineEdit* m_confirmPwd = nullptr;
    // The write waiting for its read-back: device and written value.
    QString m_pendingDevice;
    quint16 m_pendingValue = 0;
};
