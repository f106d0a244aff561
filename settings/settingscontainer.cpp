/*
 * Helpers for the settings pages' sub-page list. addSubPageList makes the list; fitTableRows lets
 * each table's rows shrink to share the height the table is given; fitSubPageSlots sizes each list
 * item to the measured height of its sub-page. Before measuring, fitSubPageSlots raises each
 * table's minimum height to hold its shown rows at their default height, so shownHeight leaves
 * room for every row. clearLayout empties the page before it is filled again.
 */
#include "settings/settingscontainer.h"

#include <QEvent>
#include <QDockWidget>
#include <QGridLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QListWidgetItem>
#include <QTableWidget>

namespace SettingsContainer {

QListWidget* addSubPageList(QWidget* page, QGridLayout* layout)
{
    auto* list = new QListWidget(page);
    list->setContentsMargins(20, 20, 20, 20);
    list->setSpacing(10);
    list->setResizeMode(QListView::Adjust);
    list->setDragDropMode(QAbstractItemView::NoDragDrop);
    list->setDragEnabled(false);
    list->setMovement(QListView::Static);
    list->setViewMode(QListView::IconMode);
    layout->addWidget(list);
    return list;
}

namespace {

// Sets a table's row heights whenever the table is resized.
class RowFitter : public QObject
{
public:
    // The filter is parented to the table, so it is deleted with the table; m_natural is the row
    // height the header had when the filter was installed.
    RowFitter(QTableWidget* table, int natural) : QObject(table), m_natural(natural) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
            fit(static_cast<QTableWidget*>(watched));
        // Returning false lets the table handle the resize or show as usual.
        return false;
    }

private:
    void fit(QTableWidget* table) const
    {
        int shown = 0;
        for (int row = 0; row < table->rowCount(); ++row)
            shown += table->isRowHidden(row) ? 0 : 1;
        // With no shown row there is nothing to share, and the division below would be by zero.
        if (shown == 0)
            return;
        // Never lower than a line of text with a little room.
        const int lowest = table->fontMetrics().height() + 6;
        // Example: natural height 30, contents 100 high, 5 shown rows: 100/5 = 20, and the lesser
        // of 20 and 30 is 20; the result is then raised to lowest if the font needs more.
        const int height = qMax(lowest, qMin(m_natural, table->contentsRect().height() / shown));
        QHeaderView* rows = table->verticalHeader();
        for (int row = 0; row < table->rowCount(); ++row)
            rows->resizeSection(row, height);
    }

    int m_natural;
};

} // namespace

void fitTableRows(QWidget* subPage)
{
    for (QTableWidget* table : subPage->findChildren<QTableWidget*>()) {
        QHeaderView* rows = table->verticalHeader();
        rows->setSectionResizeMode(QHeaderView::Fixed);
        // Fixed stops the header from resizing rows by itself. A minimum of 0 lets resizeSection
        // go below the style's minimum section size.
        rows->setMinimumSectionSize(0);
        // The natural height is the default section size, read here before any fit changes the
        // rows.
        table->installEventFilter(new RowFitter(table, rows->defaultSectionSize()));
    }
}

int shownHeight(QWidget* widget)
{
    widget->ensurePolished();
    for (QWidget* child : widget->findChildren<QWidget*>())
        child->updateGeometry();
    for (QLayout* layout : widget->findChildren<QLayout*>())
        layout->invalidate();
    int height = widget->minimumSizeHint().height();
    // A dock with a minimum height of its own hides from the layout what
    // its contents need: a box that fills its widget is measured itself.
    for (QDockWidget* dock : widget->findChildren<QDockWidget*>(QString(), Qt::FindDirectChildrenOnly))
        height = qMax(height, qMax(dock->minimumHeight(), dock->minimumSizeHint().height()));
    return height;
}

void fitSubPageSlots(QListWidget* list)
{
    bool changed = false;
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* item = list->item(i);
        QWidget* subPage = list->itemWidget(item);
        if (!subPage)
            continue;
        subPage->ensurePolished();
        for (QTableWidget* table : subPage->findChildren<QTableWidget*>()) {
            int shown = 0;
            for (int row = 0; row < table->rowCount(); ++row)
                shown += table->isRowHidden(row) ? 0 : 1;
            // Example: 4 shown rows, default height 30, frame width 1: 4*30 + 2 = 122. shownHeight
            // below then counts every row at its natural height.
            table->setMinimumHeight(shown * table->verticalHeader()->defaultSectionSize() + 2 * table->frameWidth());
        }
        const int height = shownHeight(subPage);
        // Only a positive height that differs from the current slot is applied; the item's width
        // stays as it is.
        if (height > 0 && height != item->sizeHint().height()) {
            item->setSizeHint(QSize(item->sizeHint().width(), height));
            changed = true;
        }
    }
    // The sub-pages take their new slots at once.
    if (changed)
        list->doItemsLayout();
}

void clearLayout(QGridLayout* layout)
{
    // takeAt(0) removes the item from the layout, so the loop ends once the layout is empty.
    // Spacers and nested layouts only have their layout item deleted.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->setParent(nullptr);
            delete widget;
        }
        delete item;
    }
}

} // namespace SettingsContainer
