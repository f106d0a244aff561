/*
 * Drives the flow-chart view: it picks a layout and rule set from a device's stored profile,
 * rebuilds the scene when the selection changes, and reruns tables or rules as bus signals arrive
 * for the selected device. The status, card-status and live-data slots record the device in
 * m_lastDevice before their gates, so a hidden chart or another device's signal changes only that
 * record. The viewport never repaints by itself. The animation timer, which followLayout starts or
 * stops after each rebuild or clear, steps the pipes and repaints.
 */
#include "flowchart/graphicsviewmgr.h"

#include "app/appcontext.h"
#include "app/devicepolling.h"
#include "app/messagebus.h"
#include "app/settingsfiles.h"
#include "model/devicelistrole.h"

#include <QEvent>
#include <QResizeEvent>
#include <QListWidgetItem>
#include <QStackedWidget>
#include <QTimer>

using namespace FlowChartRules;
using EXmlParser::DeviceProfile;

namespace {

// Ids of two frame actions; both lead to slotDeviceDisConn.
const char* const kDisconnectActionId = "{544E33AE-7408-454C-BB14-453667738942}";
const char* const kDeleteActionId = "{7F1C1FA6-0D96-41EE-872A-2AF821051939}";
constexpr int kAnimationMs = 200;

} // namespace

GraphicsViewMgr::GraphicsViewMgr(QWidget* parent)
    : QGraphicsView(parent)
{
    setObjectName(QStringLiteral("GrapchicsView"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With no viewport updates, item changes never repaint by themselves; the update calls in
    // animationStep are what show new states and dash steps.
    setViewportUpdateMode(QGraphicsView::NoViewportUpdate);
    setInteractive(false);
    setScene(&m_scene);
    viewport()->installEventFilter(this);
    // Created without a parent, so the destructor deletes it itself.
    m_animationTimer = new QTimer;
    connectSignals();
}

GraphicsViewMgr::~GraphicsViewMgr()
{
    // Must run before the timer is deleted, because followLayout stops the timer once the scene is
    // empty.
    clearScene();
    delete m_animationTimer;
}

void GraphicsViewMgr::connectSignals()
{
    if (CMessageBus* bus = AppContext::instance().messageBus()) {
        connect(bus, &CMessageBus::sigVisualDataParser, this, &GraphicsViewMgr::slotVisualDataParser);
        connect(bus, &CMessageBus::sigStatusDataParser, this, &GraphicsViewMgr::slotStatusDataParser);
        connect(bus, &CMessageBus::sigQLCFlowStatusDataParser, this, &GraphicsViewMgr::slotQLCStatusDataParser);
        connect(bus, &CMessageBus::sigSelSurvelilItemChanged, this,
                [this](QString device, bool) { buildFlowChart(device); });
    }
    for (const char* id : {kDisconnectActionId, kDeleteActionId})
        m_context.connectFrameAction(id, this, &GraphicsViewMgr::slotDeviceDisConn);
    connect(m_animationTimer, &QTimer::timeout, this, &GraphicsViewMgr::animationStep);
    m_animationTimer->setInterval(kAnimationMs);
    // Only editions 1 and 2 are taken; any other protocol value, say 0 or 3, leaves the default 1
    // that mapCardModelKey then uses.
    const int edition = getConnProtocol();
    if (edition == 1 || edition == 2)
        m_edition = edition;
}

void GraphicsViewMgr::followLayout()
{
    // An empty chart has nothing to step or show anew: the idle program
    // does not wake for it.
    if (m_scene.pipeItems().isEmpty())
        m_animationTimer->stop();
    else if (!m_animationTimer->isActive())
        m_animationTimer->start();
}

void GraphicsViewMgr::animationStep()
{
    m_scene.stepAllPipes();
    update();
    viewport()->update();
}

QString GraphicsViewMgr::mapCardModelKey(const QString& deviceName) const
{
    return FlowChartRules::mapCardModelKey(deviceName, m_edition);
}

bool GraphicsViewMgr::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sits on the viewport, so a wheel turn is dropped before the view can scroll with
    // it.
    if (event->type() == QEvent::Wheel)
        return true;
    return QGraphicsView::eventFilter(watched, event);
}

void GraphicsViewMgr::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    // Left to itself the view keeps its top-left scene point on a resize,
    // so a larger view would show the chart off to the upper left.
    centerOn(QPointF(0, 0));
}

// ---- building

void GraphicsViewMgr::buildFlowChart(const QString& deviceName)
{
    // clearItems runs first, while the items it keeps lists of still exist; clear() then deletes
    // whatever else remains in the scene.
    m_scene.clearItems();
    m_scene.clear();
    DeviceProfile profile;
    // An unknown device leaves the scene empty, and followLayout below then stops the timer.
    if (AppContext::instance().getDeviceProfile(deviceName, profile)) {
        const QString key = mapCardModelKey(deviceName);
        // Card33 reuses the big layout and tables but runs its own card rule; Card31 takes the
        // small layout with card tables.
        switch (chartKind(profile.baseInfo)) {
        case ChartKind::Big:
            m_scene.buildBigLayout(profile.runInfo);
            m_scene.refreshBigTables(profile.runInfo, key);
            m_scene.updateBigModelStates(profile.liveState);
            break;
        case ChartKind::Card31:
            m_scene.buildSmallLayout(profile.runInfo, key);
            m_scene.refreshCardTables(profile.runInfo);
            m_scene.updateCardStates31(profile.liveState);
            break;
        case ChartKind::Card33:
            m_scene.buildBigLayout(profile.runInfo);
            m_scene.refreshBigTables(profile.runInfo, key);
            m_scene.updateCardStates33(profile.liveState);
            break;
        case ChartKind::Small:
            m_scene.buildSmallLayout(profile.runInfo, key);
            m_scene.refreshSmallTables(profile.runInfo, key);
            m_scene.updatePipeStates(profile.liveState);
            break;
        }
    }
    m_scene.update();
    followLayout();
}

void GraphicsViewMgr::clearScene()
{
    m_scene.clearItems();
    m_scene.clear();
    m_scene.update();
    followLayout();
}

// ---- gates

bool GraphicsViewMgr::chartShown()
{
    const QStackedWidget* stack = AppContext::instance().getOverviewStack();
    // Without an overview stack the chart counts as shown; otherwise only page 0 does.
    return !stack || stack->currentIndex() == 0;
}

bool GraphicsViewMgr::selectedProfile(const QString& device, DeviceProfile& out)
{
    // Signals for any device other than the selected one are ignored.
    if (device != AppContext::instance().currentDeviceName())
        return false;
    return AppContext::instance().getDeviceProfile(device, out);
}

// ---- bus

void GraphicsViewMgr::slotStatusDataParser(QString device, QString kind)
{
    if (kind != QLatin1String("MainStatus"))
        return;
    m_lastDevice = device;
    DeviceProfile profile;
    if (!chartShown() || !selectedProfile(device, profile))
        return;
    // Three-phase "QLC" cards run the small-layout rule on their big layout here.
    if (isBigModel(profile.baseInfo))
        m_scene.updateBigModelStates(profile.liveState);
    else
        m_scene.updatePipeStates(profile.liveState);
}

void GraphicsViewMgr::slotQLCStatusDataParser(QString device)
{
    m_lastDevice = device;
    DeviceProfile profile;
    if (!chartShown() || !selectedProfile(device, profile))
        return;
    const ChartKind kind = chartKind(profile.baseInfo);
    // Big and small charts ignore card status; they follow MainStatus instead.
    if (kind == ChartKind::Card33)
        m_scene.updateCardStates33(profile.liveState);
    else if (kind == ChartKind::Card31)
        m_scene.updateCardStates31(profile.liveState);
}

void GraphicsViewMgr::slotVisualDataParser(QString device, QVector<uint16>&)
{
    m_lastDevice = device;
    DeviceProfile profile;
    if (!chartShown() || !selectedProfile(device, profile))
        return;
    // The tables fill from the stored profile's runInfo, not from the registers passed in.
    const QString key = mapCardModelKey(device);
    const ChartKind kind = chartKind(profile.baseInfo);
    if (kind == ChartKind::Big || kind == ChartKind::Card33)
        m_scene.refreshBigTables(profile.runInfo, key);
    else if (kind == ChartKind::Card31)
        m_scene.refreshCardTables(profile.runInfo);
    else
        m_scene.refreshSmallTables(profile.runInfo, key);
    QListWidgetItem* item = nullptr;
    // getCurrentItem must succeed before item is read; this slot only ever sets the flag, so a row
    // that does not read "CONN" leaves it unchanged.
    if (AppContext::instance().getCurrentItem(item) &&
        item->data(DeviceListRole::ConnState).toString() == DeviceConnState::Conn)
        currentDevicePolling = true;
}

void GraphicsViewMgr::slotDeviceDisConn()
{
    if (!chartShown())
        return;
    // m_lastDevice is the device of the last relevant bus signal; if the selection has moved on,
    // the action does nothing.
    if (AppContext::instance().currentDeviceName() != m_lastDevice)
        return;
    DeviceProfile profile;
    if (AppContext::instance().getDeviceProfile(m_lastDevice, profile)) {
        const QString key = mapCardModelKey(m_lastDevice);
        if (isBigModel(profile.baseInfo))
            m_scene.refreshBigTables(profile.runInfo, key);
        else
            m_scene.refreshSmallTables(profile.runInfo, key);
    }
    // Cleared even without a stored profile, so every pipe drops its overlay; a hidden chart
    // returns early and leaves the flag set.
    currentDevicePolling = false;
}
