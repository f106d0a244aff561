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

// The rows of the sub-page's tables share the height their table gets,
// each at most as tall as a row would be by itself, so a table shows all
// its shown rows without scrolling when its list item is tight.
void fitTableRows(QWidget* subPage);

// Removes every widget of the layout and deletes it (the list deletes its
// sub-pages with it).
void clearLayout(QGridLayout* layout);

} // namespace SettingsContainer
