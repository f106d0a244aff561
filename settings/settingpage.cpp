/*
 * Base of the settings pages: a fixed-size list widget holds each page's forms as item widgets,
 * and the message bus drives loading and writing. When the bus reports parsed setting data for the
 * page's device, the page enables OK, lets the subclass reload its forms from the device profile,
 * and refits the form slots. On OK, SettingPageRules judges selection and lock state. The subclass
 * then collects the changed items, and a RegisterWriteBuilder turns them into card or serial
 * writes; only a published build clears the forms' edits.
 */
#include "settings/settingpage.h"

#include "app/appcontext.h"
#include "app/lockmap.h"
#include "app/messagebus.h"
#include "app/prompt.h"
#include "app/settingsfiles.h"
#include "app/textdictionary.h"
#include "model/devicelistrole.h"
#include "settings/codebitgridwgt.h"
#include "settings/settingpagerules.h"
#include "settings/settingscontainer.h"
#include "settings/settingrowsform.h"

#include <QGridLayout>
#include <QJsonObject>
#include <QListWidget>
#include <QListWidgetItem>
#include <QScrollBar>

namespace {

// Pixels the list scrolls per step of the wheel or an arrow.
constexpr int kScrollStep = 20;

} // namespace

SettingPage::SettingPage(FRAMELESSWGTTYPE kind, QWidget* parent) : IContentWgt(parent), m_kind(kind)
{
    setFixedSize(kWidth, kHeight);
    m_list = new QListWidget(this);
    m_list->setContentsMargins(20, 20, 20, 20);
    m_list->setSpacing(10);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setDragDropMode(QAbstractItemView::NoDragDrop);
    m_list->setMovement(QListView::Static);
    m_list->setViewMode(QListView::IconMode);
    // Forms taller than the page scroll by pixels, not by whole forms.
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->verticalScrollBar()->setSingleStep(kScrollStep);
    auto* layout = new QGridLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);

    CMessageBus* bus = AppContext::instance().messageBus();
    connect(bus, &CMessageBus::sigSettingDataParser, this, &SettingPage::slotSettingDataParser);
    connect(this, &SettingPage::sigWgtOkBtnEnable, bus, &CMessageBus::sigWgtOkBtnEnable);
    connect(this, &SettingPage::sigWgtCancleBtnEnable, bus, &CMessageBus::sigWgtCancleBtnEnable);
    // OkBtnClicked builds card writes for protocol 2; any other value from getConnProtocol is
    // handled as serial.
    m_protocolKind = getConnProtocol() == 2 ? 2 : 1;
}

QListWidgetItem* SettingPage::addForm(QWidget* form, const QSize& sizeHint)
{
    auto* item = new QListWidgetItem();
    // The size hint gives the slot its first size; fitFormSlots later replaces only its height.
    item->setData(Qt::SizeHintRole, sizeHint);
    m_list->addItem(item);
    m_list->setItemWidget(item, form);
    return item;
}

void SettingPage::fitFormSlots()
{
    bool changed = false;
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem* item = m_list->item(i);
        QWidget* form = m_list->itemWidget(item);
        if (!form || item->isHidden())
            continue;
        const int height = SettingsContainer::shownHeight(form);
        // A height of 0 leaves the slot as it is. Hidden items and items without a widget were
        // skipped above. For example, a 300-pixel slot whose form now shows 420 pixels becomes 420
        // high and keeps its width.
        if (height > 0 && height != item->sizeHint().height()) {
            item->setSizeHint(QSize(item->sizeHint().width(), height));
            changed = true;
        }
    }
    // The forms take their new slots at once.
    if (changed)
        m_list->doItemsLayout();
}

void SettingPage::showEvent(QShowEvent* event)
{
    IContentWgt::showEvent(event);
    // In the font and style the page is shown in.
    fitFormSlots();
}

void SettingPage::setItemHidden(QListWidgetItem* item, bool hidden)
{
    // A null item, or one not yet added to a list, is ignored.
    if (item && item->listWidget())
        item->setHidden(hidden);
}

QString SettingPage::deviceNameOf(const QJsonObject& device)
{
    if (device.isEmpty() || !device.contains(QStringLiteral("DeviceName")))
        return QString();
    // A DeviceName that is not a string also reads as empty through toString.
    return device.value(QStringLiteral("DeviceName")).toString();
}

bool SettingPage::profileOf(const QString& name, EXmlParser::DeviceProfile& profile)
{
    return AppContext::instance().getDeviceProfile(name, profile);
}

bool SettingPage::isPageDeviceSelected(const QString& name) const
{
    return SettingPageRules::isPageDeviceValue(name, m_deviceName, AppContext::instance().currentDeviceName());
}

void SettingPage::slotSettingDataParser(QString deviceName)
{
    EXmlParser::DeviceProfile profile;
    // Data for another device, or for a device without a profile, is ignored, so OK is enabled
    // only for the page's own device.
    if (!isPageDeviceSelected(deviceName) || !profileOf(deviceName, profile))
        return;
    emit sigWgtOkBtnEnable(deviceName, m_kind);
    reloadForms(profile.settingTable, profile.baseInfo.BatteryType);
    fitFormSlots();
}

void SettingPage::OkBtnClicked()
{
    using SettingPageRules::OkAction;
    QListWidgetItem* item = nullptr;
    AppContext::instance().getCurrentItem(item);
    const QString selected = item ? item->data(DeviceListRole::DeviceName).toString() : QString();
    // okAction weighs whether a device item is selected, its name, the page's device and that
    // device's lock state; only Write goes on to build.
    switch (SettingPageRules::okAction(item != nullptr, selected, m_deviceName, getUpsLockState(m_deviceName))) {
    case OkAction::Nothing:
        return;
    case OkAction::AskReopen:
        showPromptBox(dictText("请重新为所选设备打开此页面"));
        return;
    case OkAction::AskUnlock:
        showPromptBox(dictText("UPS解锁"));
        return;
    case OkAction::Write:
        break;
    }
    QList<EXmlParser::SettingInfo> changed;
    EXmlParser::DeviceProfile profile;
    // Without a profile for the page's device, changed stays empty and the builder still runs on
    // the empty list.
    if (profileOf(m_deviceName, profile))
        collectForms(profile.settingTable, profile.baseInfo.BatteryType, changed);
    const RegisterWriteBuilder builder = writeBuilder();
    const bool published =
        m_protocolKind == 2 ? builder.buildCardWrites(selected, changed) : builder.buildModbusWrites(selected, changed);
    // Written: the values read back replace what the editors show. A
    // refused build keeps the edits for the operator to mend.
    if (published)
        forgetEdits();
}

void SettingPage::forgetEdits()
{
    // findChildren searches recursively, so forms nested inside containers also drop their edits.
    for (SettingRowsForm* form : findChildren<SettingRowsForm*>())
        form->forgetEdits();
    for (CodeBitGridForm* form : findChildren<CodeBitGridForm*>())
        form->forgetEdits();
}
