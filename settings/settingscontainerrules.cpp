/*
 * Turns the edition and the device model into the settings containers' layout: which
 * other-settings sub-pages appear, in which order and at which size, and the page size to apply
 * afterwards.
 */
#include "settings/settingscontainerrules.h"

#include "model/modelnames.h"

namespace SettingsContainerRules {

bool hasPcShutdownOptions(const QString& model)
{
    using namespace ModelNames;
    return isOneOf(model, {&kKvc11, &kKv11Big, &kKv31, &kKv11Small});
}

OtherSettingsLayout otherSettingsLayout(int edition, const QString& deviceName)
{
    OtherSettingsLayout layout;
    // Edition 1 lists four sub-pages and adds PcShutdown last for the listed models; edition 2
    // lists two. Any other edition leaves both fields default, so the list is empty and pageSize
    // is invalid.
    if (edition == 1) {
        layout.subPages = {{SubPage::SoftwarePassword, {600, 142}},
                           {SubPage::UpsUnlock, {600, 81}},
                           {SubPage::UpsPassword, {600, 112}},
                           {SubPage::Backup, {600, 112}}};
        if (hasPcShutdownOptions(ModelNames::modelOf(deviceName)))
            layout.subPages << SubPageSlot{SubPage::PcShutdown, {600, 352}};
        layout.pageSize = otherSettingsPageSize();
    } else if (edition == 2) {
        layout.subPages = {{SubPage::SoftwarePassword, {600, 212}}, {SubPage::Backup, {600, 80}}};
        layout.pageSize = QSize(650, 322);
    }
    return layout;
}

} // namespace SettingsContainerRules
