#pragma once

// The tables of the monitoring pages: centred cells, names shown
// translated with the same text as tooltip, value cells on the grey value
// background, tables that only show.

#include "app/textdictionary.h"

#include <QColor>
#include <QTableWidget>
#include <QTableWidgetItem>

namespace PageCells {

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

} // namespace PageCells
