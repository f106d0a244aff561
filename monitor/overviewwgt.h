#pragma once

#include "frame/frmframework.h"

#include <QString>
#include <QStringList>
#include <QWidget>

class DeviceStatusInfoWgt;
class FaultWaveDebugingWgt;
class FlowChartViewWgt;
class ModUintData;
class PeriodAndRealTimeTaskMgr;
class QStackedWidget;
class SurveilanceInfoMgr;
class VisualDataInfoWgt;

// The monitoring workspace: the device list on the left and, on the right,
// the stack of monitoring pages of the selected device:
//
//   0 flow chart, 1 live data, 2 status, 3 module data, 4 fault waves.
//
// - The menu's page actions switch the stack. Every page action but the
//   flow chart's needs a selected device: without one the "PROMPT" box
//   says "创建设备" and the stack stays. A live-data action (bypass, mains,
//   output, battery) restarts the voltage curve and shows that section of
//   the selected device, also when the live page is shown already. The
//   flow chart action rebuilds the chart only when it switches to it.
// - Deleting a device (after the device list has removed it) returns the
//   stack to the flow chart.
// - A created device (CMessageBus::sigCreateSurveyDevice, after the device
//   list has listed and selected it) gets its seven description sections
//   loaded; the live page shows its bypass section and the status page is
//   laid out for it. sigOverViewUpData refreshes the live (bypass), status
//   and module pages for the device it names. Both rebuild the flow chart
//   when it is shown. sigFlowChartClearScene empties the chart.
// - At construction, once the device list has created and connected the
//   remembered devices again, each of them gets its seven description
//   sections loaded and the live (bypass), status and module pages
//   refreshed once (funcResSetting); the flow chart is rebuilt when shown.
// - It answers the main window's two questions about a device (is it
//   connected, which is its poll scheduler) through the device list.
//
// The pages follow the selected device through the bus themselves.
//
// What the first window does not show is built when it is first needed:
// the live, status and module pages make their cards and tables when they
// are first shown, and the fault-wave page (with the debug-command page it drives) stands in the
// stack as an empty placeholder until it is first shown, asked for
// (faultWavePage()) or the debug-command page is opened; then it is built,
// takes the placeholder's place at index 4 and shows the selected device's
// fault data as a selection would. GUI thread only; every connection is
// direct.
class OverViewWgt : public QWidget
{
    Q_OBJECT
public:
    // The stack's pages.
    enum PageIndex { FlowChartPage = 0, LiveDataPage = 1, StatusPage = 2, ModulePage = 3, FaultWavePage = 4 };

    explicit OverViewWgt(QWidget* parent = nullptr);
    ~OverViewWgt() override;

    SurveilanceInfoMgr* surveilanceInfoMgr() const { return m_surveilanceInfoMgr; }
    QStackedWidget* pageStack() const { return m_stackWgt; }
    FlowChartViewWgt* flowChartPage() const { return m_flowChartWgt; }
    VisualDataInfoWgt* liveDataPage() const { return m_visualDataWgt; }
    DeviceStatusInfoWgt* statusPage() const { return m_deviceStatusWgt; }
    ModUintData* modulePage() const { return m_modUintDataWgt; }
    // Builds the fault-wave page when it does not exist yet.
    FaultWaveDebugingWgt* faultWavePage();
    // Whether the fault-wave page was built.
    bool isFaultWavePageBuilt() const { return m_faultWaveWgt != nullptr; }
    // The device key the create and delete handlers looked up last.
    QString lastDeviceName() const { return m_deviceName; }
    // The live-data section chosen last (see LiveDataPageType); 10 until
    // one is chosen.
    int liveDataPageType() const { return m_liveDataType; }

    // The description sections a device needs, in the order they are loaded.
    static const QStringList& descriptionSections();
    // Loads those sections of the device into its profile.
    static void loadDescriptions(const QString& deviceName);

    bool isDeviceConnected(QString deviceName) const;
    // Sets `out` to the device's poll scheduler; leaves it alone when the
    // device has none.
    void getDevicePollTaskMgr(QString deviceName, PeriodAndRealTimeTaskMgr*& out) const;

signals:
    // Forwarded to the bus signal of the same name.
    void sigGetFaultWaveDebuggingDataFromDB(QString& text);

public slots:
    void slotCreateSurveyDevice();
    // The index of the page the stack shows.
    void GetStackWgtcurrentIndex(int& index);
    void slotOverViewUpData(QString deviceName);
    void slotShowBypDataWgt();
    void slotShowMainDataWgt();
    void slotShowOutputDataWgt();
    void slotShowBattDataWgt();
    void slotShowFaultWaveDebuggingWgt();
    void slotShowDeviceStatusWgt();
    void slotFlowChartViewWgt();
    void slotClearChartViewWgt();
    void slotShowModData();
    void slotFlowChartClearScene();
    // The remembered devices of the edition that the device list created
    // again at start: descriptions loaded and pages refreshed once each.
    void funcResSetting(int edition = 1);

private:
    void initLayout();
    void initConnections();
    // False, after the "创建设备" prompt, when no device is selected.
    bool hasSelectedDevice();
    // A live-data action: the section of the selected device.
    void showLiveData(int type);
    // A page action of a device page: its stack index.
    void showDevicePage(int index);
    void setStackIndex(int index);
    // The live (bypass), status and module pages of the device, once.
    void refreshDevicePages(const QString& deviceName);
    // funcResSetting over the remembered groups, read once by the caller.
    void refreshRemembered(const QStringList& groups);
    // Rebuilds the flow chart when the stack shows it.
    void refreshShownFlowChart();
    // The stack shows a page: the fault-wave placeholder gives way to the page.
    void stackPageShown(int index);

    DeviceStatusInfoWgt* m_deviceStatusWgt = nullptr;
    VisualDataInfoWgt* m_visualDataWgt = nullptr;
    FaultWaveDebugingWgt* m_faultWaveWgt = nullptr; // none until built
    QWidget* m_faultWavePlaceholder = nullptr;      // its place in the stack until then
    QStackedWidget* m_stackWgt = nullptr;
    SurveilanceInfoMgr* m_surveilanceInfoMgr = nullptr;
    FlowChartViewWgt* m_flowChartWgt = nullptr;
    CFrmHelper m_frmHelper;
    ModUintData* m_modUintDataWgt = nullptr;
    QString m_deviceName;
    int m_liveDataType = 10;
};
