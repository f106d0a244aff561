/*
 * Builds the monitoring workspace: a splitter with the device list on the left and a stack of five
 * pages on the right, and routes the menu's page actions and the message bus's signals to those
 * pages. Page actions go from kPageActions to slots that check for a selected device
 * (showLiveData, showDevicePage) and then call setStackIndex. The fault-wave page starts as a
 * placeholder widget and is swapped in by faultWavePage, either on request or when the stack
 * reaches index 4 some other way (stackPageShown). Bus handlers load description sections and
 * refresh the live, status and module pages, and rebuild the flow chart only when it is the page
 * shown.
 */
#include "monitor/overviewwgt.h"

#include "app/appcontext.h"
#include "app/messagebus.h"
#include "app/prompt.h"
#include "app/settingsfiles.h"
#include "app/textdictionary.h"
#include "faultwave/faultwavedebugingwgt.h"
#include "flowchart/flowchartviewwgt.h"
#include "monitor/devicestatusinfowgt.h"
#include "monitor/livedatarules.h"
#include "monitor/moduintdata.h"
#include "monitor/restartrules.h"
#include "monitor/surveilanceinfomgr.h"
#include "monitor/visualdatainfowgt.h"

#include <QGridLayout>
#include <QSplitter>
#include <QStackedWidget>

namespace {

// Frame ids of the menu's page actions and of the delete action.
struct PageAction {
    // The action's frame id, passed as it stands to CFrmHelper::connectFrameAction.
    const char* id;
    void (OverViewWgt::*slot)();
};

// initConnections connects each row once. A new page action needs a row here and a matching public
// slot of OverViewWgt.
const PageAction kPageActions[] = {
    {"{52BEC7AA-FC5A-4EAC-AD45-BAB43536F24B}", &OverViewWgt::slotShowBypDataWgt},
    {"{52BEC7AA-FC5A-4EAC-AD45-BAB34578F24C}", &OverViewWgt::slotShowMainDataWgt},
    {"{52BEC7AA-FC5A-4EAC-AD45-BAB54590F27B}", &OverViewWgt::slotShowOutputDataWgt},
    {"{52BEC7AA-FC5A-4EAC-AD45-BAB86732D43C}", &OverViewWgt::slotShowBattDataWgt},
    {"{3D0E3FB3-3F44-4FBA-A69B-D3BCB2089AE8}", &OverViewWgt::slotShowFaultWaveDebuggingWgt},
    {"{AF8AD171-99C2-4AEC-B251-49B74074DD2A}", &OverViewWgt::slotShowDeviceStatusWgt},
    {"{1072B8CC-402F-4FC7-B9A3-07B7DF973E4D}", &OverViewWgt::slotFlowChartViewWgt},
    {"{41E7A5BE-C8DC-4C11-89DA-DB3C536AD78C}", &OverViewWgt::slotShowModData},
    // Delete device: the device list connected it first, so its deletion
    // has run when the workspace's handler runs.
    {"{7F1C1FA6-0D96-41EE-872A-2AF821051939}", &OverViewWgt::slotClearChartViewWgt},
};

} // namespace

// A function-local static, built on the first call and shared by every caller. loadDescriptions
// walks it in this order.
const QStringList& OverViewWgt::descriptionSections()
{
    static const QStringList sections = {
        QStringLiteral("DeviceRectifyInfo"), QStringLiteral("DeviceInverterInfo"),
        QStringLiteral("DeviceSettingInfo"), QStringLiteral("DeviceCommandInfo"),
        QStringLiteral("DeviceVertifyInfo"), QStringLiteral("DeviceDataInfo"),
        QStringLiteral("DeviceStatusInfo")};
    return sections;
}

OverViewWgt::OverViewWgt(QWidget* parent)
    : QWidget(parent)
{
    // The order matters: the device list binds the delete action before the
    // live page, whose handler expects the deletion done.
    m_flowChartWgt = new FlowChartViewWgt(this);
    m_surveilanceInfoMgr = new SurveilanceInfoMgr(this);
    // Hidden at start: the live, status and module pages make their parts
    // when they are first shown, the fault-wave page is made when it is
    // first needed (faultWavePage()).
    m_visualDataWgt = new VisualDataInfoWgt(this, VisualDataInfoWgt::BuildUi::OnFirstShow);
    m_deviceStatusWgt = new DeviceStatusInfoWgt(this, DeviceStatusInfoWgt::BuildUi::OnFirstShow);
    m_modUintDataWgt = new ModUintData(this, ModUintData::BuildUi::OnFirstShow);
    // Holds index 4 in the stack until faultWavePage puts the real page in its place.
    m_faultWavePlaceholder = new QWidget(this);
    // initLayout inserts the pages made above, so it must run after them. initConnections is safe
    // to run after it because the stack already exists.
    initLayout();
    initConnections();
    // The value from getConnProtocol picks the marked groups of the running edition. With no
    // groups, nothing is refreshed, not even the flow chart.
    const QStringList remembered = RestartRules::markedGroups(getConnProtocol());
    if (!remembered.isEmpty())
        refreshRemembered(remembered);
}

OverViewWgt::~OverViewWgt()
{
    // The shared stack pointer is cleared only while it still names this stack, so a stack
    // registered later by another workspace is kept.
    if (AppContext::instance().getOverviewStack() == m_stackWgt)
        AppContext::instance().setOverviewStack(nullptr);
    // The pages before the stack and the splitter that hold them.
    delete m_flowChartWgt;
    // m_faultWaveWgt is still null when the page was never built; deleting null does nothing. The
    // placeholder is left to Qt's deletion of child widgets.
    delete m_faultWaveWgt;
    delete m_deviceStatusWgt;
    delete m_visualDataWgt;
    delete m_surveilanceInfoMgr;
    delete m_modUintDataWgt;
}

void OverViewWgt::initLayout()
{
    auto* grid = new QGridLayout;
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);

    m_stackWgt = new QStackedWidget(this);
    // The pages are inserted in ascending PageIndex order, so each one lands at its enum index.
    // Inserting them in another order would shift the indices.
    m_stackWgt->insertWidget(FlowChartPage, m_flowChartWgt);
    m_stackWgt->insertWidget(LiveDataPage, m_visualDataWgt);
    m_stackWgt->insertWidget(StatusPage, m_deviceStatusWgt);
    m_stackWgt->insertWidget(ModulePage, m_modUintDataWgt);
    m_stackWgt->insertWidget(FaultWavePage, m_faultWavePlaceholder);
    m_stackWgt->setCurrentIndex(FlowChartPage);
    connect(m_stackWgt, &QStackedWidget::currentChanged, this, &OverViewWgt::stackPageShown);
    // Other code reaches the stack through AppContext; the destructor withdraws it.
    AppContext::instance().setOverviewStack(m_stackWgt);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(m_surveilanceInfoMgr);
    splitter->addWidget(m_stackWgt);
    // Neither side can be collapsed, and a handle width of 0 leaves no visible handle.
    splitter->setChildrenCollapsible(false);
    splitter->setHandleWidth(0);
    splitter->setSizes({300});

    grid->addWidget(splitter, 0, 0);
    setLayout(grid);
}

void OverViewWgt::initConnections()
{
    // Without a bus, only the frame actions are connected.
    if (CMessageBus* bus = AppContext::instance().messageBus()) {
        connect(bus, &CMessageBus::sigCreateSurveyDevice, this, &OverViewWgt::slotCreateSurveyDevice);
        connect(bus, &CMessageBus::sigFlowChartClearScene, this, &OverViewWgt::slotFlowChartClearScene);
        connect(bus, &CMessageBus::sigGetOverViewWgtcurrentIndex, this, &OverViewWgt::GetStackWgtcurrentIndex);
        connect(bus, &CMessageBus::sigOverViewUpData, this, &OverViewWgt::slotOverViewUpData);
        // A signal-to-signal connection, so the bus emits whatever this widget emits, with the
        // same reference argument.
        connect(this, &OverViewWgt::sigGetFaultWaveDebuggingDataFromDB, bus,
                &CMessageBus::sigGetFaultWaveDebuggingDataFromDB);
    }
    for (const PageAction& action : kPageActions)
        m_frmHelper.connectFrameAction(action.id, this, action.slot);
}

FaultWaveDebugingWgt* OverViewWgt::faultWavePage()
{
    if (m_faultWaveWgt)
        return m_faultWaveWgt;
    // m_faultWaveWgt is set before the stack changes. The currentChanged raised during the swap
    // therefore finds the page built, and stackPageShown does not call back in here.
    m_faultWaveWgt = new FaultWaveDebugingWgt(this);
    // In the placeholder's place; the placeholder moves up to index 5 and
    // goes, the page being shown instead when the placeholder was.
    const bool shown = m_stackWgt->currentWidget() == m_faultWavePlaceholder;
    m_stackWgt->insertWidget(FaultWavePage, m_faultWaveWgt);
    if (shown)
        m_stackWgt->setCurrentIndex(FaultWavePage);
    m_stackWgt->removeWidget(m_faultWavePlaceholder);
    // The removed placeholder is deleted later rather than at once, because this can run inside
    // the stack's currentChanged while the placeholder is the widget being shown.
    m_faultWavePlaceholder->deleteLater();
    m_faultWavePlaceholder = nullptr;
    // What the page would show had it followed the selection from the start.
    const QString selected = AppContext::instance().currentDeviceName();
    if (!selected.isEmpty())
        m_faultWaveWgt->slotSelSurvelilItemChanged(selected, false);
    return m_faultWaveWgt;
}

// Covers switches to index 4 made by code that sets the stack's index directly, through the stack
// published in AppContext, rather than through setStackIndex.
void OverViewWgt::stackPageShown(int index)
{
    if (index == FaultWavePage && !m_faultWaveWgt)
        faultWavePage();
}

bool OverViewWgt::isDeviceConnected(QString deviceName) const
{
    return m_surveilanceInfoMgr->isDeviceConnected(deviceName);
}

void OverViewWgt::getDevicePollTaskMgr(QString deviceName, PeriodAndRealTimeTaskMgr*& out) const
{
    m_surveilanceInfoMgr->getDevicePollTaskMgr(deviceName, out);
}

// Answers through the reference, so an emitter of the bus signal reads the index as soon as the
// direct call returns.
void OverViewWgt::GetStackWgtcurrentIndex(int& index)
{
    index = m_stackWgt->currentIndex();
}

// ---- helpers

void OverViewWgt::loadDescriptions(const QString& deviceName)
{
    AppContext& context = AppContext::instance();
    for (const QString& section : descriptionSections())
        context.loadDeviceDescription(deviceName, section);
}

bool OverViewWgt::hasSelectedDevice()
{
    QListWidgetItem* item = nullptr;
    // Only whether an item is selected matters; the item itself is not used.
    if (AppContext::instance().getCurrentItem(item))
        return true;
    showPromptBox(dictText("创建设备"), this);
    return false;
}

void OverViewWgt::setStackIndex(int index)
{
    // Built before it is switched to, so that the placeholder is never shown.
    if (index == FaultWavePage)
        faultWavePage();
    // The index is set only when it differs, so showing the current page again raises no
    // currentChanged.
    if (m_stackWgt->currentIndex() != index)
        m_stackWgt->setCurrentIndex(index);
}

void OverViewWgt::refreshDevicePages(const QString& deviceName)
{
    // The live page always returns to its bypass section here, whatever section m_liveDataType
    // last chose.
    m_visualDataWgt->showDataPage(deviceName, ByPass);
    m_deviceStatusWgt->reloadDevice(deviceName);
    m_modUintDataWgt->reloadDevice(deviceName);
}

void OverViewWgt::refreshShownFlowChart()
{
    if (m_stackWgt->currentIndex() == FlowChartPage)
        m_flowChartWgt->refreshFlowChart();
}

void OverViewWgt::showLiveData(int type)
{
    if (!hasSelectedDevice())
        return;
    // The type is stored before the name check, so an empty device name leaves the type changed
    // but the page as it was.
    m_liveDataType = type;
    const QString name = AppContext::instance().currentDeviceName();
    if (name.isEmpty())
        return;
    // The curve is reset before the section is shown, so choosing the section already shown still
    // restarts the curve.
    m_visualDataWgt->resetCurve(true);
    m_visualDataWgt->showDataPage(name, type);
    setStackIndex(LiveDataPage);
}

void OverViewWgt::showDevicePage(int index)
{
    if (hasSelectedDevice())
        setStackIndex(index);
}

// ---- page actions

void OverViewWgt::slotShowBypDataWgt()
{
    showLiveData(ByPass);
}

void OverViewWgt::slotShowMainDataWgt()
{
    showLiveData(MainRoad);
}

void OverViewWgt::slotShowOutputDataWgt()
{
    showLiveData(Output);
}

void OverViewWgt::slotShowBattDataWgt()
{
    showLiveData(Battery);
}

void OverViewWgt::slotShowDeviceStatusWgt()
{
    showDevicePage(StatusPage);
}

void OverViewWgt::slotShowModData()
{
    showDevicePage(ModulePage);
}

void OverViewWgt::slotShowFaultWaveDebuggingWgt()
{
    showDevicePage(FaultWavePage);
}

void OverViewWgt::slotFlowChartViewWgt()
{
    // Shown already: the chart follows the selected device by itself.
    if (m_stackWgt->currentIndex() == FlowChartPage)
        return;
    m_stackWgt->setCurrentIndex(FlowChartPage);
    // The chart is rebuilt only on this switch; the early return above skips the rebuild when the
    // chart is already shown.
    m_flowChartWgt->refreshFlowChart();
}

void OverViewWgt::slotClearChartViewWgt()
{
    // Reads whatever AppContext reports as current once the device list's deletion has run.
    m_deviceName = AppContext::instance().currentDeviceName();
    setStackIndex(FlowChartPage);
}

// ---- bus

void OverViewWgt::slotCreateSurveyDevice()
{
    // The device list has listed the new device and made it the current one.
    m_deviceName = AppContext::instance().currentDeviceName();
    // With no current device, only the flow chart refresh below runs. Unlike refreshDevicePages,
    // the module page is not reloaded here.
    if (!m_deviceName.isEmpty()) {
        loadDescriptions(m_deviceName);
        m_visualDataWgt->showDataPage(m_deviceName, ByPass);
        m_deviceStatusWgt->reloadDevice(m_deviceName);
    }
    refreshShownFlowChart();
}

void OverViewWgt::slotOverViewUpData(QString deviceName)
{
    // The named device need not be the selected one; each page receives the name as given.
    refreshDevicePages(deviceName);
    refreshShownFlowChart();
}

void OverViewWgt::slotFlowChartClearScene()
{
    m_flowChartWgt->clearFlowChart();
}

void OverViewWgt::funcResSetting(int edition)
{
    // Reads the groups from the settings file again on every call; the default edition is 1.
    refreshRemembered(RestartRules::markedGroups(edition));
}

void OverViewWgt::refreshRemembered(const QStringList& groups)
{
    for (const QString& group : groups) {
        const QString name = getResDevName(group);
        // A group the device list skipped (it failed its checks) has no device.
        if (!m_surveilanceInfoMgr->deviceItem(name))
            continue;
        // Descriptions are loaded first, then the pages are refreshed for the same name.
        loadDescriptions(name);
        refreshDevicePages(name);
    }
    // Runs once after the loop, even when every group was skipped.
    refreshShownFlowChart();
}
