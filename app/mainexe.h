#pragma once

#include "app/pagekinds.h"
#include "frame/frmframework.h"

#include <QMainWindow>
#include <QMultiHash>
#include <QString>
#include <QSystemTrayIcon>

class QAction;
class QLabel;
class QMenu;
class QTimer;

// The program's one top-level window: date, time, edition and UPS version
// labels over the menu bar, the tray icon and its menu, the one-second
// clock that also relocks the UPSes unlocked through the program, the page
// opener behind the menu actions, and what closing means (quit, or hide to
// the tray). GUI thread only.
class CMainExe : public QMainWindow
{
    Q_OBJECT
public:
    explicit CMainExe(QWidget* parent = nullptr);
    ~CMainExe() override;

    // Widgets, then menu actions, bus connections and the clock. Called
    // once, after the menus and docks were built.
    void init();
    // Title, widget style and style sheet; shows the window maximised.
    void applyStyle();

    // The page opener: shows the frame of the kind. A page that works on a
    // device needs a selected device (otherwise the "创建设备" prompt and no
    // frame) and gets {"DeviceName": name}; its OK starts disabled, its
    // Cancel enabled only for a connected device when cancelAllowed. name
    // and state are the selected device's name and connection state.
    void showContentPage(int kind, QString& name, QString& state, bool onDevice, bool cancelAllowed);

    // Drives the clock from another source: every emission of tickSignal
    // (SIGNAL() form) counts as one second; the window's own timer stops.
    void setTickSource(QObject* source, const char* tickSignal);
    // Position in the ten-minute relock cycle, 0 to 599.
    int tickCounter() const { return m_tickCounter; }

    // The first read a page asks of the device's poll scheduler after it
    // was opened for a device in the given connection state.
    enum class ReadAfterOpening {
        None,
        SettingValues,         // the model's setting read (serial edition)
        CardSettingValues,     // the card's setting values
        CardHistoryFirstPage,  // the card's data log, first page, no time range
        CardAlarmsFirstPage,   // the card's alarm history, first page, levels 2, 3, 4
        SystemConfigValues,    // registers 321 to 329
        UpsLockValues,         // the two lock registers
        TriggerControlValues   // the trigger-control registers
    };
    static ReadAfterOpening readAfterOpening(int kind, const QString& device, const QString& state, int edition);

public slots:
    void slotTime();
    void slotTrayiconActivated(QSystemTrayIcon::ActivationReason reason);
    void slotSoftwareExit();
    void slotProtocolSwitching();
    void slotShowUpsVer(const QString& deviceName);
    void slotSelSurvelilItemChanged(const QString& deviceName);
    void slotAddUpsUnclock(const QString& deviceName);
    void slotDeviceDelete();
    void slotDeviceDisConn();

    void slotShowSurveyWgt();
    void slotShowFaultSerialInfoWgt();
    void slotShowSysSettingWgt();
    void slotShowBattSettingWgt();
    void slotShowDrycontactSettingWgt();
    void slotShowCustomCodeSettingWgt();
    void slotShowRateSettingWgt();
    void slotShowRatedSettingWgt();
    void slotShowRemoteControlWgt();
    void slotShowAboutWgt();
    void slotShowHelperWgt();
    void slotShowCommandContorlWgt();
    void slotHistoryRecordWgt();
    void slotHistoryAlarmWgt();
    void slotShowDeviceVertifyWgt();
    void slotLanguageSetting();
    void slotShowPwdSettingWgt();
    void slotShowSoftwareSettingWgt();
    void slotShowTriggerControlWgt();
    void slotShowSCodeRecordWgt();
    void slotShowFlashSoft();

    void slotWgtOkBtnEnable(const QString& deviceName, FRAMELESSWGTTYPE kind);
    void slotWgtOkBtnDisenable(const QString& deviceName, FRAMELESSWGTTYPE kind);
    void slotWgtCancleBtnEnable(const QString& deviceName, FRAMELESSWGTTYPE kind);
    void slotCloseSettingsWgt();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void createLabels();
    void createTrayIcon();
    void bindMenuActions();
    void connectBusSignals();
    QString editionName() const;
    // Opens a page of the table of show slots.
    void openPage(int kind, bool onDevice, bool cancelAllowed, bool needsLogin);
    // The software password, asked once per run before the first settings page.
    bool passSettingsLogin();
    void requestAfterOpening(int kind, const QString& device, const QString& state);
    void resetShownVersion();
    void restartProgram();

    CFrmHelper m_frmHelper;
    QLabel* m_dateLabel = nullptr;
    QLabel* m_timeLabel = nullptr;
    QLabel* m_editionLabel = nullptr;
    QLabel* m_versionLabel = nullptr;
    QSystemTrayIcon* m_trayIcon = nullptr;
    QMenu* m_trayMenu = nullptr;
    QAction* m_showAction = nullptr;
    QAction* m_settingsAction = nullptr;
    QAction* m_aboutAction = nullptr;
    QAction* m_exitAction = nullptr;
    QString m_shownVersion;
    // Minute slot 0 to 9 -> devices unlocked through the program in that slot.
    QMultiHash<int, QString> m_relockTable;
    int m_tickCounter = 0;
    bool m_settingsLoginDone = false;
    QTimer* m_clockTimer = nullptr;
    QObject* m_tickSource = nullptr;
};
