#pragma once

#include "app/messagebus.h"
#include "app/pagekinds.h"
#include "frame/frmframework.h"
#include "model/writereginfo.h"

#include <QMainWindow>
#include <QMap>
#include <QMultiHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QSystemTrayIcon>

class QAction;
class QLabel;
class QListWidgetItem;
class OverViewWgt;
class PeriodAndRealTimeTaskMgr;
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

    // The monitoring workspace (device list and pages); none before init().
    OverViewWgt* overview() const;
    // Queues the read of the device's setting values that fits its model.
    void requestSettingData(const QString& deviceName);
    // True when settings writes may be queued for the device: connected and
    // unlocked (lock state "1"); otherwise one log line says why not.
    bool settingWritesPass(const QString& deviceName) const;
    // Time a card needs per written setting before it is read back.
    static constexpr int kCardRereadPerEntryMs = 500;
    // Card devices whose settings are read back when the re-read timer ends.
    QStringList pendingCardRereads() const;
    QTimer* cardRereadTimer() const { return m_cardRereadTimer; }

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

    // Relays of the pages' requests to the device's poll scheduler.
    void slotGetFaultWaveData(const QString& deviceName, int start, const QString& tag);
    void slotGetFaultMark(const QString& deviceName, int start, const QString& tag);
    void slotGetFaultDebug(const QString& deviceName, int start);
    void slotClearFaultLine(const QString& deviceName);
    void slotHistoryRecordDownload(const QString& deviceName, int start);
    void slotScodeRecordDownload(const QString& deviceName, int start);
    void slotSNMPHistoryRecordDownload(const QString& deviceName, const QString& from, const QString& to);
    void slotSnmpLogSkipPageInfoDownload(const QString& deviceName, int page, const QString& from, const QString& to);
    void slotSNMPDownloadHistoryFiles(const QString& deviceName, const QString& from, const QString& to);
    void slotSnmpSettingUps(const QString& deviceName, const QMap<QString, QString>& values);
    void slotSNMPCurrentAlarmsDownload(const QString& deviceName);
    void slotSNMPHistoryAlarmsDownload(const QString& deviceName, const QString& from, const QString& to,
                                       const QStringList& levels);
    void slotSNMPHistoryAlarmSkipPageInfoDownload(const QString& deviceName, int page);
    void slotSNMPDownloadHistAlarmsFiles(const QString& deviceName, const QString& from, const QString& to,
                                         const QStringList& levels);
    void slotSettingRegInfo(const QString& deviceName, int reg, int value);
    void slotChangedSettingData(const QString& deviceName, const EXmlParser::WriteReginfoListType& writes);
    void slotSendRemoteCommandContorl(const QString& deviceName, int reg, uint16 value);
    void slotSendTriggerContorl(const QString& deviceName, const QString& reg, const QString& value);
    void slotSendVertifyInfo(const QString& deviceName, const QString& reg, const QString& value);
    void slotOnlineModuleDataParser(const QString& deviceName, int module);
    void slotDevVertifyDataParser(const QString& deviceName, int module, int kind, int value);
    void slotUpsUnclock(const QString& deviceName, int reg, uint16 value);
    void slotUpsUnclockDataParser(const QString& deviceName, uint16 lockValue);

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
    // The device's poll scheduler when the device is connected ("CONN"),
    // else none.
    PeriodAndRealTimeTaskMgr* connectedPollTaskMgr(const QString& deviceName) const;
    // Its poll scheduler whatever its state, or none.
    PeriodAndRealTimeTaskMgr* pollTaskMgr(const QString& deviceName) const;
    void writeOneSetting(const QString& deviceName, const QString& reg, const QString& value);
    // Files the device for the read-back of its card settings after an
    // edit of `entries` settings.
    void scheduleCardReread(const QString& deviceName, int entries);
    void slotCardRereadTimeout();
    void resetShownVersion();
    void followSelectionOnOtherSettings(QListWidgetItem* item);
    void restartProgram();

    // Owned; it lives in the overview dock, which may go first at exit.
    QPointer<OverViewWgt> m_overview;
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
    // Single shot; runs while card settings wait to be read back.
    QTimer* m_cardRereadTimer = nullptr;
    QSet<QString> m_cardRereadPending;
};
