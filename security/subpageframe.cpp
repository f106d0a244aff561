/*
 * Creates the shared dock-and-table frame inside page and returns pointers to its parts. The table
 * starts with zero rows, so each caller adds rows or sets a row count itself.
 */
#include "security/subpageframe.h"

#include "app/textdictionary.h"

#include <QDockWidget>
#include <QGridLayout>
#include <QHeaderView>
#include <QTableWidget>

SubPageFrame buildSubPageFrame(QWidget* page, const QString& titleSource, int columns)
{
    SubPageFrame frame;
    auto* layout = new QGridLayout(page);
    // Zero margins let the dock fill the whole page.
    layout->setContentsMargins(0, 0, 0, 0);

    frame.dock = new QDockWidget(page);
    frame.dock->setObjectName(QStringLiteral("CommandContorl"));
    frame.dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    // With no features and no allowed areas, the dock cannot be moved, floated or closed.
    frame.dock->setAllowedAreas(Qt::NoDockWidgetArea);
    frame.dock->setMinimumSize(200, 100);
    frame.dock->setWindowTitle(dictText(titleSource));

    frame.content = new QWidget(frame.dock);
    frame.content->setObjectName(QStringLiteral("DockContentWgt"));
    auto* contentLayout = new QGridLayout(frame.content);
    contentLayout->setSpacing(0);
    contentLayout->setContentsMargins(0, 0, 0, 0);

    // The table is parented to content, and setWidget places content in the dock, so the page's
    // widget tree holds all the parts.
    frame.table = new QTableWidget(0, columns, frame.content);
    frame.table->horizontalHeader()->hide();
    frame.table->verticalHeader()->hide();
    frame.table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    frame.table->setFocusPolicy(Qt::NoFocus);
    frame.table->setSelectionBehavior(QAbstractItemView::SelectRows);
    frame.table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The table goes in row 1 of the content grid; row 0 is left empty.
    contentLayout->addWidget(frame.table, 1, 0);

    frame.dock->setWidget(frame.content);
    layout->addWidget(frame.dock, 0, 0);
    return frame;
}
