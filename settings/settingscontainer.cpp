#include "settings/settingscontainer.h"

#include <QGridLayout>
#include <QListWidget>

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
