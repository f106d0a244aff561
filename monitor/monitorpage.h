#pragma once

// What the monitoring pages of the overview workspace share: the column
// their dock cards stand in, and their tables (centred cells, names shown
// translated with the same text as tooltip, value cells on the grey value
// background, tables that only show).

#include "app/textdictionary.h"

#include <QColor>
#include <QGridLayout>
#include <QSpacerItem>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QVBoxLayout>

namespace MonitorPage {

// The page's layout: a grid (margins 10, 25, 20, 0) whose first cell holds
// the returned column of cards (spacing as given), above a fixed 30 pixel
// gap.
inline QVBoxLayout* makeCardColumn(QWidget* page, int spacing)
{
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(10, 25, 20, 0);
    auto* column = new QVBoxLayout;
    column->setSpacing(spacing);
    grid->addLayout(column, 0, 0);
    grid->addItem(new QSpacerItem(20, 30, QSizePolicy::Minimum, QSizePolicy::Fixed), 1, 0);
    return column;
}

inline QTableWidgetItem* centredItem(const QString& text = QString())
{
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

// The dictionary text of a source text as the cell's text and tooltip.
inline void setShownText(QTableWidgetItem* item, const QString& source)
{
    item->setText(dictText(source));
    item->setToolTip(dictText(source));
}

inline QTableWidgetItem* nameItem(const QString& source)
{
    QTableWidgetItem* item = centredItem();
    setShownText(item, source);
    return item;
}

// An empty value cell.
inline QTableWidgetItem* valueItem()
{
    QTableWidgetItem* item = centredItem();
    item->setBackground(QColor(233, 231, 227));
    return item;
}

// A table that shows values only: no focus, whole rows selected, no
// editing, no alternating row colours.
inline void setReadOnlyRows(QTableWidget* table)
{
    table->setFocusPolicy(Qt::NoFocus);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setAlternatingRowColors(false);
}

} // namespace MonitorPage
