#pragma once

#include <QDialog>
#include <QFont>

class QLabel;
class QLineEdit;
class QPushButton;

// The settings login: a modal 210 x 200 dialog asking for the software
// password. Its run ends with 1 only for the right password (its digest
// is the one "softwarePassword.ini" holds); Cancel, the close button and
// Escape end it with 0. An empty field shows "请输入密码", a wrong password
// "密码错误" in the red label; the dialog stays open, with no limit of
// tries. A wrong password stays in the field until the operator clicks
// into it, which empties field and label. The buttons follow a language
// change. Nothing typed is logged.
class SysSettingLogin : public QDialog
{
    Q_OBJECT
public:
    explicit SysSettingLogin(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    // True when the password's digest is the stored one.
    static bool passwordMatches(const QString& password);

    QString messageText() const;

public slots:
    void slotOkBtnClick();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void retranslate();

    QPushButton* m_okBtn = nullptr;
    QPushButton* m_cancelBtn = nullptr;
    QLineEdit* m_pwdLineEdit = nullptr;
    QLabel* m_promptLabel = nullptr;
    QFont m_font;
};
