#pragma once

#include "frame/icontentwgt.h"

class QCheckBox;
class QGridLayout;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class SoftwarePwdSettingWgt;

// The software-settings page, page kind 17, reachable without a device: the
// option "窗口关闭时最小化到托盘" (qt_config.ini user_Info/SYSTEMTRAYEN,
// which the main window's close button reads) and the software-password
// sub-page. The page is filled afresh when built, at every show and at
// every setDeviceJson, so the box shows the stored option and the password
// inputs are empty. Only "设置" stores the box's state, and only into an
// existing qt_config.ini; ticking alone stores nothing. No message is
// shown. Each sub-page's list item is as tall as the sub-page needs (the
// tray box at least its 100). GUI thread only.
class SysSoftwareSettingWgt : public IContentWgt
{
    Q_OBJECT
public:
    explicit SysSoftwareSettingWgt(QWidget* parent = nullptr);

    void OkBtnClicked() override {}
    void CancelBtnClicked() override {}
    void CloseBtnClicked() override {}
    // Fills the page again; the argument is not read.
    void setDeviceJson(const QJsonObject& device) override;

    QListWidget* subPageList() const { return m_list; }
    QWidget* trayPanel() const { return m_trayPanel; }
    QCheckBox* trayBox() const { return m_trayBox; }
    QPushButton* setButton() const { return m_setBtn; }
    SoftwarePwdSettingWgt* softwarePwdWgt() const { return m_softwarePwdWgt; }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void fill();
    void buildTrayPanel();

    QListWidgetItem* m_softwarePwdItem = nullptr;
    QListWidgetItem* m_trayItem = nullptr;
    SoftwarePwdSettingWgt* m_softwarePwdWgt = nullptr;
    QWidget* m_trayPanel = nullptr;
    QGridLayout* m_layout = nullptr;
    QListWidget* m_list = nullptr;
    QCheckBox* m_trayBox = nullptr;
    QPushButton* m_setBtn = nullptr;
};
