#pragma once

#include "frame/icontentwgt.h"

#include <QString>

class FieldDataJob;
class QGridLayout;
class QListWidget;
class QListWidgetItem;
class SmallMachineSysShutdownSettingWgt;
class SoftwarePwdSettingWgt;
class SystemBackUpSettingWgt;
class UpsPasswordSettingWgt;
class UpsSetUnlockWgt;

// The other-settings page, page kind 16: a list of the sub-pages of the
// passwords, the UPS lock, the field-data backup and the PC shutdown,
// chosen by edition and by the model of the device selected in the device
// list (SettingsContainerRules::otherSettingsLayout).
//
// - Every fill (setDeviceJson with a selected device) deletes the shown
//   sub-pages and builds fresh ones for the selected device, the page's
//   device; without a selection the page keeps what it shows. After a fill
//   the UPS execute buttons are disabled and all inputs are empty.
// - A lock value (CMessageBus::sigUpsUnclockParser) of the page's device
//   enables both UPS execute buttons; one of another device changes
//   nothing.
// - Each sub-page's list item is as tall as the sub-page's shown rows; the
//   list scrolls when they do not fit the page.
// - The page owns the one field-data job of the backup sub-page, so a job
//   outlives a refill: its result box still shows, and at quit (or when the
//   page goes) a running job is stopped and its thread joined.
// GUI thread only.
class SysPwdSettingWgt : public IContentWgt
{
    Q_OBJECT
public:
    explicit SysPwdSettingWgt(QWidget* parent = nullptr);
    ~SysPwdSettingWgt() override;

    void OkBtnClicked() override {}
    void CancelBtnClicked() override {}
    void CloseBtnClicked() override {}
    // Fills the page for the selected device; the argument is not read.
    void setDeviceJson(const QJsonObject& device) override;

    // The device the page was last filled for ("" before).
    QString deviceName() const { return m_deviceName; }
    QListWidget* subPageList() const { return m_list; }
    SoftwarePwdSettingWgt* softwarePwdWgt() const { return m_softwarePwdWgt; }
    UpsSetUnlockWgt* upsUnlockWgt() const { return m_upsUnlockWgt; }
    UpsPasswordSettingWgt* upsPwdWgt() const { return m_upsPwdWgt; }
    SystemBackUpSettingWgt* backupWgt() const { return m_backupWgt; }
    SmallMachineSysShutdownSettingWgt* shutdownWgt() const { return m_shutdownWgt; }
    FieldDataJob* fieldDataJob() const { return m_job; }

public slots:
    void slotUpsUnclockDataParser(const QString& deviceName, quint16 lockValue);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void clearPage();
    QListWidgetItem* addSubPage(QWidget* subPage, const QSize& sizeHint);

    QListWidgetItem* m_softwarePwdItem = nullptr;
    SoftwarePwdSettingWgt* m_softwarePwdWgt = nullptr;
    QListWidgetItem* m_upsUnlockItem = nullptr;
    UpsSetUnlockWgt* m_upsUnlockWgt = nullptr;
    QListWidgetItem* m_upsPwdItem = nullptr;
    UpsPasswordSettingWgt* m_upsPwdWgt = nullptr;
    QListWidgetItem* m_backupItem = nullptr;
    SystemBackUpSettingWgt* m_backupWgt = nullptr;
    QListWidgetItem* m_shutdownItem = nullptr;
    SmallMachineSysShutdownSettingWgt* m_shutdownWgt = nullptr;
    QGridLayout* m_layout = nullptr;
    QListWidget* m_list = nullptr;
    QString m_deviceName;
    FieldDataJob* m_job = nullptr;
};
