#pragma once

#include <QItemDelegate>
#include <QPixmap>

// Draws a table cell's on/off state as a check-box picture centred in the
// cell. The state is the text of the cell's role 217: "Checked" draws the
// on picture, "UnChecked" the off picture, any other text (the comparison
// is exact) none. A selected cell is filled in rgb(65,138,255) under the
// picture. The cell's display text, if any, is drawn as usual.
//
// It only draws: editors and editor events are QItemDelegate's; the page
// that uses it flips the role's text itself. The pictures are loaded once,
// at construction; one that does not load writes "图片加载失败" to the
// debug log and draws nothing.
class ExtendCheckBoxDelegate : public QItemDelegate
{
public:
    static constexpr int CheckTextRole = 217;
    static constexpr int PictureSize = 20;

    explicit ExtendCheckBoxDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Where the picture of a cell goes: 20 x 20, centred with integer
    // division (half a pixel to the left and up in an odd-sized cell).
    static QRect pictureRect(const QRect& cell);

private:
    QPixmap m_checked;
    QPixmap m_unchecked;
};
