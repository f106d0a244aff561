#include "settings/settingscontainer.h"

#include <QEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QListWidget>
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
    RowFitter(QTableWidget* table, int natural) : QObject(table), m_natural(natural) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
            fit(static_cast<QTableWidget*>(watched));
        return false;
    }

private:
    void fit(QTableWidget* table) const
    {
        int shown = 0;
        for (int row = 0; row < table->rowCount(); ++row)
            shown += table->isRowHidden(row) ? 0 : 1;
        if (shown == 0)
            return;
        // Never lower than a line of text with a little room.
        const int lowest = table->fontMetrics().height() + 6;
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
        rows->setMinimumSectionSize(0);
        table->installEventFilter(new RowFitter(table, rows->defaultSectionSize()));
    }
}

void clearLayout(QGridLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->setParent(nullptr);
            delete widget;
        }
        delete item;
    }
}

} // namespace SettingsContainer
