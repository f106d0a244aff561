/*
 * Paints one item in two passes on the same painter, so the style's panel for the real state lies
 * over a neutral base.
 */
#include "widgets/itempanel.h"

#include <QApplication>
#include <QItemDelegate>
#include <QStyle>
#include <QStyleOptionViewItem>

void paintItemPanel(const QItemDelegate& delegate, QPainter* painter, const QStyleOptionViewItem& option,
                    const QModelIndex& index)
{
    QStyleOptionViewItem plain(option);
    plain.state = QStyle::State_Enabled;
    // The qualified call skips virtual dispatch, so a delegate subclass can call this from its own
    // paint without recursing.
    delegate.QItemDelegate::paint(painter, plain, index);
    const QWidget* view = option.widget;
    QStyle* style = view ? view->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &option, painter, view);
}
