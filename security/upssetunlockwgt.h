#pragma once

#include "security/passwordsubpage.h"

// The sub-page "UPS设置解锁": the operator types the UPS password of the
// device selected in the device list. It is accepted when its complement
// is the device's lock value (a lock value of 0 or none never matches);
// the device is then unlocked ("设置成功"). When it was locked before,
// sigUpsUnclock schedules its relock and the four register-395 models also
// get the typed password written to register 395; such a model that is
// not connected is refused with "设置失败" instead, since that write would
// be dropped. The "执行" button starts disabled; the container enables it
// when a lock value arrives.
class UpsSetUnlockWgt : public PasswordSubPage
{
    Q_OBJECT
public:
    explicit UpsSetUnlockWgt(QWidget* parent = nullptr);

    // Empties the message cell and the field.
    void clearInput();
    void setExecBtnEnabled(bool enabled);

signals:
    // Connected to CMessageBus::sigAddUpsUnclock.
    void sigUpsUnclock(QString device);
    // Connected to CMessageBus::sigSettingRegInfo: register 395, the typed password.
    void sigIssuePwd(QString device, int reg, quint16 value);

public slots:
    void slotExecBtn();

protected:
    void onExec() override { slotExecBtn(); }

private:
    QLineEdit* m_pwd = nullptr;
};
