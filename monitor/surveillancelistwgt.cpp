/*
 * Keeps the device list's rows, the one row flagged Selected and Qt's current row in step, and
 * runs the frame's device context menu for a pressed row. Each row carries its device record in
 * item data roles. markSelected sets the Selected role on one row and clears it on the rest, and
 * selectAndAnnounce adds the sigItemClicked emit. A left press, selectFirstItem and
 * reselectCurrentItem go through selectAndAnnounce. A right press also sets the current row, then
 * findContextMenu looks up the menu and its four actions by id before showContextMenu sets their
 * visibility and runs the menu.
 */
#include "monitor/surveillancelistwgt.h"

#include "app/prompt.h"
#include "app/textdictionary.h"
#include "frame/frmframework.h"
#include "frame/frmmenu.h"
#include "model/devicelistrole.h"
#include "model/modelnames.h"
#include "monitor/devicelistrules.h"
#include "widgets/extendlistwgtdelegate.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QPersistentModelIndex>

// These ids are looked up through CEnvironment::objectOf, so they must equal the ids the frame
// registers. VisualDataInfoWgt connects to the delete and connect actions by the same constants.
const char* const SurveillanceListWgt::kContextMenuId = "{A77C3C45-8FB0-4837-B7A7-EF5D308C01DC}";
const char* const SurveillanceListWgt::kConnectActionId = "{CEFE873C-060F-4D01-A7B9-D57D2362AB2A}";
const char* const SurveillanceListWgt::kDisconnectActionId = "{544E33AE-7408-454C-BB14-453667738942}";
const char* const SurveillanceListWgt::kShowWarningsActionId = "{7F1C1FA6-0D96-41EE-872A-2AF821080909}";
const char* const SurveillanceListWgt::kDeleteActionId = "{7F1C1FA6-0D96-41EE-872A-2AF821051939}";

namespace {

// Replaces `member` by the action registered under id; keeps it when there is none.
void lookUpAction(const char* id, QPointer<QAction>& member)
{
    // When the lookup yields no action, the member keeps its previous value; QPointer goes null by
    // itself if that action is destroyed.
    if (QAction* action = CFrmAction::toAction(CEnvironment::instance()->objectOf(id)))
        member = action;
}

void setActionVisible(QAction* action, bool visible)
{
    // A missing action is skipped, so its visibility stays whatever it was last set to.
    if (action)
        action->setVisible(visible);
}

} // namespace

SurveillanceListWgt::SurveillanceListWgt(QWidget* parent)
    : QListWidget(parent)
{
    setObjectName(QStringLiteral("ExtendListWgt"));
    setMinimumWidth(250);
    setItemDelegate(new ExtendListWgtDelegate(this));
    // The delegate fills the row under the mouse.
    setMouseTracking(true);
    // Hover on the viewport, together with mouse tracking, lets the delegate repaint the row under
    // the mouse without a button held.
    viewport()->setAttribute(Qt::WA_Hover, true);
}

QListWidgetItem* SurveillanceListWgt::addDeviceItem(const EXmlParser::DeviceBaseInfo& info)
{
    // A rejected duplicate returns before markSelected and setCurrentItem, so the selection and
    // the current row stay unchanged.
    if (deviceItem(info.Name)) {
        showPromptBox(dictText("重复创建"), this);
        return nullptr;
    }
    // The row goes at the end, and markSelected runs after the insert so that the new row is
    // counted and is the only one left Selected.
    auto* item = new QListWidgetItem(nullptr, QListWidgetItem::Type);
    insertItem(count(), item);
    markSelected(item);
    // The model tip is derived from the device name, not from any model field of info.
    const QString model = ModelNames::modelOf(info.Name);
    item->setData(DeviceListRole::DeviceName, info.Name);
    item->setData(DeviceListRole::ModelTip, model);
    item->setData(DeviceListRole::BaudRate, info.baudRate);
    item->setData(DeviceListRole::Protocol, info.protocol);
    item->setData(DeviceListRole::ComPort, info.comPort);
    item->setData(DeviceListRole::Address, info.address);
    item->setData(DeviceListRole::ConnState, DeviceConnState::Create);
    item->setData(DeviceListRole::TcpPort, info.port);
    item->setData(DeviceListRole::IpAddress, info.ip);
    item->setData(DeviceListRole::Polling, false);
    // The shown text combines the key and the nickname; DeviceName keeps the bare key for
    // deviceItem lookups.
    item->setData(DeviceListRole::DisplayName, DeviceListRules::displayName(info.Name, info.nickname));
    // Making the row current emits no sigItemClicked; restoreDevices announces it afterwards
    // through reselectCurrentItem.
    setCurrentItem(item);
    return item;
}

QListWidgetItem* SurveillanceListWgt::deviceItem(const QString& deviceName) const
{
    // This is a linear scan and the first match wins, which is the only match while addDeviceItem
    // refuses duplicates.
    for (int row = 0; row < count(); ++row) {
        QListWidgetItem* candidate = item(row);
        if (candidate->data(DeviceListRole::DeviceName).toString() == deviceName)
            return candidate;
    }
    return nullptr;
}

void SurveillanceListWgt::markSelected(QListWidgetItem* selected)
{
    for (int row = 0; row < count(); ++row) {
        QListWidgetItem* candidate = item(row);
        // Every row is rewritten, so a null argument leaves no row Selected.
        candidate->setData(DeviceListRole::Selected, candidate == selected);
    }
}

void SurveillanceListWgt::selectAndAnnounce(QListWidgetItem* item)
{
    markSelected(item);
    // Receivers run inside this emit and already see the updated Selected roles.
    emit sigItemClicked(item);
}

void SurveillanceListWgt::selectFirstItem()
{
    if (count() == 0)
        return;
    // Qt's current row follows, so that actions on the current row reach
    // the selected device.
    setCurrentItem(item(0));
    selectAndAnnounce(item(0));
}

void SurveillanceListWgt::reselectCurrentItem()
{
    // A marked row is not announced again when Qt has no current item.
    if (count() == 0 || !currentItem())
        return;
    selectAndAnnounce(currentItem());
}

QMenu* SurveillanceListWgt::findContextMenu()
{
    // The action lookups run on every call, even when the menu itself is missing, so objects the
    // frame recreates are picked up.
    QMenu* menu = CFrmMenu::toMenu(CEnvironment::instance()->objectOf(kContextMenuId));
    lookUpAction(kConnectActionId, m_connectAction);
    lookUpAction(kDisconnectActionId, m_disconnectAction);
    lookUpAction(kShowWarningsActionId, m_showWarningsAction);
    lookUpAction(kDeleteActionId, m_deleteAction);
    return menu;
}

void SurveillanceListWgt::showContextMenu(QListWidgetItem* item, const QPoint& globalPos)
{
    QMenu* menu = findContextMenu();
    if (!menu)
        return;
    // Only the connect, disconnect and warnings entries are toggled; the delete action keeps its
    // current visibility.
    const DeviceListRules::DeviceMenuEntries entries = DeviceListRules::deviceMenuEntries(
        item->data(DeviceListRole::ConnState).toString(), item->data(DeviceListRole::Alarms).toStringList());
    setActionVisible(m_connectAction, entries.connect);
    setActionVisible(m_disconnectAction, entries.disconnect);
    setActionVisible(m_showWarningsAction, entries.warnings);
    // A chosen action runs its receivers before exec returns; they may
    // delete the row.
    menu->exec(globalPos);
}

void SurveillanceListWgt::mousePressEvent(QMouseEvent* event)
{
    QListWidgetItem* pressed = itemAt(event->pos());
    // The announce runs before Qt's own handling, so receivers see the new selection; Qt then
    // moves the current row itself.
    if (pressed && event->button() == Qt::LeftButton) {
        selectAndAnnounce(pressed);
        QListWidget::mousePressEvent(event);
        return;
    }
    // A press on empty space, or with another button, goes to Qt without touching the Selected
    // role.
    if (!pressed || event->button() != Qt::RightButton) {
        QListWidget::mousePressEvent(event);
        return;
    }
    // The menu is for the pressed row: it becomes the selected device and
    // Qt's current row (the row the actions act on) before the menu runs.
    const QPersistentModelIndex index = indexFromItem(pressed);
    // The persistent index taken just above follows the row if receivers or Qt's handling change
    // the list, and becomes invalid if the row is removed. An already selected row is not
    // announced a second time.
    if (!pressed->data(DeviceListRole::Selected).toBool())
        selectAndAnnounce(pressed);
    QListWidget::mousePressEvent(event);
    if (!index.isValid())
        return;
    // The item is fetched again from the index because the earlier pointer may no longer refer to
    // a row after the calls above.
    pressed = itemFromIndex(index);
    setCurrentItem(pressed);
    showContextMenu(pressed, event->globalPos());
}
