/*
 * Builds the other-settings page from the layout that otherSettingsLayout gives for the connection
 * protocol and the selected device's name. setDeviceJson clears the page, creates one widget per
 * slot in layout order, and puts each in a list row with the slot's size hint. The lock-value slot
 * compares its device name with the name recorded at the last fill. The constructor creates one
 * FieldDataJob, and every backup sub-page the fills create receives that same job.
 */
#include "settings/syspwdsettingwgt.h"

#include "app/appcontext.h"
#include "app/messagebus.h"
#include "app/settingsfiles.h"
#include "model/devicelistrole.h"
#include "security/fielddatajob.h"
#include "security/smallmachinesysshutdownsettingwgt.h"
#include "security/softwarepwdsettingwgt.h"
#include "security/systembackupsettingwgt.h"
#include "security/upspasswordsettingwgt.h"
#include "security/upssetunlockwgt.h"
#include "settings/settingscontainer.h"
#include "settings/settingscontainerrules.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QListWidget>
#include <QListWidgetItem>

using namespace SettingsContainerRules;

// The job exists before any fill, so every backup sub-page of every fill gets the same job.
SysPwdSettingWgt::SysPwdSettingWgt(QWidget* parent) : IContentWgt(parent), m_job(new FieldDataJob(this))
{
    // This size stays unless a layout carries a valid page size of its own.
    setFixedSize(otherSettingsPageSize());
    m_layout = new QGridLayout(this);
    m_layout->setSpacing(0);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Connected once here rather than per fill, so a refill never adds a second connection; the
    // slot filters by m_deviceName, which each fill updates.
    connect(AppContext::instance().messageBus(), &CMessageBus::sigUpsUnclockParser, this,
            &SysPwdSettingWgt::slotUpsUnclockDataParser);
    // A job still running when the program quits ends with it.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, m_job, &FieldDataJob::stop);
}

SysPwdSettingWgt::~SysPwdSettingWgt()
{
    // The sub-pages go before the job they use.
    clearPage();
    m_job->stop();
}

void SysPwdSettingWgt::clearPage()
{
    // Every pointer is reset with the layout, so the accessors report null until a fill recreates
    // that sub-page, rather than naming a widget of the previous fill.
    SettingsContainer::clearLayout(m_layout);
    m_list = nullptr;
    m_softwarePwdItem = m_upsUnlockItem = m_upsPwdItem = m_backupItem = m_shutdownItem = nullptr;
    m_softwarePwdWgt = nullptr;
    m_upsUnlockWgt = nullptr;
    m_upsPwdWgt = nullptr;
    m_backupWgt = nullptr;
    m_shutdownWgt = nullptr;
}

QListWidgetItem* SysPwdSettingWgt::addSubPage(QWidget* subPage, const QSize& sizeHint)
{
    // Each item is appended, so the list order follows the order of layout.subPages.
    auto* item = new QListWidgetItem(m_list);
    // The height is the sub-page's own once the page is filled.
    item->setSizeHint(sizeHint);
    m_list->setItemWidget(item, subPage);
    SettingsContainer::fitTableRows(subPage);
    return item;
}

void SysPwdSettingWgt::showEvent(QShowEvent* event)
{
    // m_list is null before the first fill and after a fill whose layout had no sub-pages.
    IContentWgt::showEvent(event);
    // In the font and style the page is shown in.
    if (m_list)
        SettingsContainer::fitSubPageSlots(m_list);
}

void SysPwdSettingWgt::setDeviceJson(const QJsonObject& device)
{
    Q_UNUSED(device)
    QListWidgetItem* selected = nullptr;
    AppContext::instance().getCurrentItem(selected);
    // Returning before clearPage leaves both the shown sub-pages and m_deviceName unchanged.
    if (!selected)
        return;
    clearPage();
    m_deviceName = selected->data(DeviceListRole::DeviceName).toString();
    const OtherSettingsLayout layout = otherSettingsLayout(getConnProtocol(), m_deviceName);
    // Here the page is already cleared and renamed but gets no list, so m_list stays null and a
    // later lock value finds no UPS widget to enable.
    if (layout.subPages.isEmpty())
        return;

    m_list = SettingsContainer::addSubPageList(this, m_layout);
    for (const SubPageSlot& slot : layout.subPages) {
        switch (slot.page) {
        case SubPage::SoftwarePassword:
            m_softwarePwdWgt = new SoftwarePwdSettingWgt(this);
            m_softwarePwdItem = addSubPage(m_softwarePwdWgt, slot.sizeHint);
            break;
        case SubPage::UpsUnlock:
            m_upsUnlockWgt = new UpsSetUnlockWgt(this);
            m_upsUnlockItem = addSubPage(m_upsUnlockWgt, slot.sizeHint);
            break;
        case SubPage::UpsPassword:
            m_upsPwdWgt = new UpsPasswordSettingWgt(this);
            m_upsPwdItem = addSubPage(m_upsPwdWgt, slot.sizeHint);
            break;
        case SubPage::Backup:
            // The backup sub-page runs on the page-owned job instead of one of its own.
            m_backupWgt = new SystemBackUpSettingWgt(this, m_job);
            m_backupItem = addSubPage(m_backupWgt, slot.sizeHint);
            break;
        case SubPage::PcShutdown:
            m_shutdownWgt = new SmallMachineSysShutdownSettingWgt(this);
            m_shutdownItem = addSubPage(m_shutdownWgt, slot.sizeHint);
            break;
        }
    }
    // An invalid size keeps whichever fixed size was set last, the constructor's or an earlier
    // layout's.
    if (layout.pageSize.isValid())
        setFixedSize(layout.pageSize);
    // Run after every sub-page is in the list and the page size is final, so the slots are fitted
    // to the finished page.
    SettingsContainer::fitSubPageSlots(m_list);

    // The UPS sub-pages wait for the next lock value of the page's device.
    if (m_upsUnlockWgt) {
        m_upsUnlockWgt->setExecBtnEnabled(false);
        m_upsUnlockWgt->clearInput();
    }
    if (m_upsPwdWgt) {
        m_upsPwdWgt->setExecBtnEnabled(false);
        m_upsPwdWgt->clearInput();
    }
    if (m_softwarePwdWgt)
        m_softwarePwdWgt->clearInput();
}

void SysPwdSettingWgt::slotUpsUnclockDataParser(const QString& deviceName, quint16 lockValue)
{
    // An empty name never matches, not even before the first fill when m_deviceName is still "".
    Q_UNUSED(lockValue) // the main window keeps it in the lock map
    if (deviceName.isEmpty() || deviceName != m_deviceName)
        return;
    // Both buttons are enabled whatever the lock value is.
    if (m_upsPwdWgt)
        m_upsPwdWgt->setExecBtnEnabled(true);
    if (m_upsUnlockWgt)
        m_upsUnlockWgt->setExecBtnEnabled(true);
}
