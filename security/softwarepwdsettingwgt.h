#pragma once

#include "security/passwordsubpage.h"

// The sub-page "ZEV密码设置" that changes the software password: old
// password, new password and its confirmation. "执行" checks, in this
// order, that no field is empty, that the old password is the stored one
// and that new and confirmation agree, then stores the new password's
// digest in "softwarePassword.ini" ("设置成功"; "设置失败" without the
// file). One message per try; the fields keep their texts. Nothing typed
// and no digest is logged.
class SoftwarePwdSettingWgt : public PasswordSubPage
{
    Q_OBJECT
public:
    explicit SoftwarePwdSettingWgt(QWidget* parent = nullptr);

    // Empties the message cell and the three fields.
    void clearInput();

public slots:
    void slotExecBtn();

protected:
    void onExec() override { slotExecBtn(); }

private:
    QLineEdit* m_oldPwd = nullptr;
    QLineEdit* m_newPwd = nullptr;
    QLineEdit* m_confirmPwd = nullptr;
};
