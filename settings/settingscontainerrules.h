#pragma once

#include <QList>
#include <QSize>
#include <QString>

// The rules of the two settings containers: which sub-pages the
// other-settings page (page kind 16) shows for an edition and a device, in
// which order and at which size, and the page's size afterwards; and the
// sizes of the software-settings page (page kind 17).
namespace SettingsContainerRules {

enum class SubPage { SoftwarePassword, UpsUnlock, UpsPassword, Backup, PcShutdown };

struct SubPageSlot {
    SubPage page;
    QSize sizeHint;
};

struct OtherSettingsLayout {
    // The sub-pages in list order; empty for an edition other than 1 and 2.
    QList<SubPageSlot> subPages;
    // The page's fixed size afterwards; invalid when it stays as it is.
    QSize pageSize;
};

// The other-settings page's size when it is built.
inline QSize otherSettingsPageSize() { return {650, 520}; }
// The software-settings page's size.
inline QSize softwareSettingsPageSize() { return {650, 400}; }
// The two sub-pages of the software-settings page: the tray option and the
// software password.
inline QSize trayPanelSizeHint() { return {600, 100}; }
inline QSize softwarePasswordSizeHint() { return {600, 230}; }

// True for the four small serial models whose other-settings page also
// holds the PC-shutdown options (model compared exactly, case included).
bool hasPcShutdownOptions(const QString& model);

// The sub-pages of the other-settings page for the edition (1 serial, 2
// network card) and the device name; the model is the part of the name
// before the first "_", the whole name when it has none.
OtherSettingsLayout otherSettingsLayout(int edition, const QString& deviceName);

} // namespace SettingsContainerRules
