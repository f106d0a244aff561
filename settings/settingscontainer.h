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

// Makes every sub-page's list item as tall as the sub-page needs to show
// its shown rows (each table at least as tall as its shown rows at their
// natural height), so no box scrolls or shows a blank band; the list
// scrolls when the sub-pages are taller than the page.
void fitSubPageSlots(QListWidget* list);

// The least height that shows the widget whole. Qt keeps the size hints of
// widgets that were never shown: a widget built while its page is hidden
// is measured afresh.
int shownHeight(QWidget* widget);

// Removes every widget of the layout and deletes it (the list deletes its
// sub-pages with it).
void clearLayout(QGridLayout* layout);

} // namespace SettingsContainer
