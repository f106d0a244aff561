#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// The settings login: a modal dialog asking for the software password.
// exec() gives Accepted when the digest of the typed password equals the
// one stored in "softwarePassword.ini", Rejected otherwise (also on Cancel).
class SysSettingLogin : public QDialog
{
    Q_OBJECT
public:
    explicit SysSettingLogin(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    // True when the password's digest is the stored one.
    static bool passwordMatches(const QString& password);

protected:
    bool event(QEvent* event) override;

private:
    void retranslate();

    QLabel* m_promptLabel = nullptr;
    QLineEdit* m_pwdLineEdit = nullptr;
    QPushButton* m_okBtn = nullptr;
    QPushButton* m_cancelBtn = nullptr;
};
