#pragma once

class QGridLayout;
class QListWidget;
class QWidget;

// What the two settings containers share: the list their sub-pages are
// stacked in, and emptying the page before a fill.
namespace SettingsContainer {

// A list child of the page (margins 20, spacing 10, resize mode Adjust, no
// drag and drop, static movement, icon view), added to the layout as its
// only widget.
QListWidget* addSubPageList(QWidget* page, QGridLayout* layout);

// Removes every widget of the layout and deletes it (the list deletes its
// sub-pages with it).
void clearLayout(QGridLayout* layout);

} // namespace SettingsContainer
