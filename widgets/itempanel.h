#pragma once

class QItemDelegate;
class QModelIndex;
class QPainter;
class QStyleOptionViewItem;

// Paints the ground every picture delegate starts from: the delegate's
// standard item drawn as merely enabled (no selected, focus or hover look),
// then the style's own item panel for the real state. The caller paints
// its pictures on top.
void paintItemPanel(const QItemDelegate& delegate, QPainter* painter, const QStyleOptionViewItem& option,
                    const QModelIndex& index);
