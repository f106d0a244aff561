/*
 * Paints the check-box cells of a table. The constructor loads the two pictures once. paint draws
 * the standard item panel, then an optional selection fill, then the picture chosen by the cell's
 * check text. sizeHint gives every cell the picture size.
 */
#include "widgets/extendcheckboxdelegate.h"

#include "widgets/itempanel.h"

#include <QApplication>
#include <QDebug>
#include <QPainter>
#include <QStyle>

namespace {

QPixmap loadPicture(const QString& path)
{
    QPixmap picture;
    if (!picture.load(path))
        qDebug() << "图片加载失败";
    return picture;
}

} // namespace

ExtendCheckBoxDelegate::ExtendCheckBoxDelegate(QObject* parent) : QItemDelegate(parent)
{
    m_checked = loadPicture(QStringLiteral(":/eZEV/SCheckBox.png"));
    m_unchecked = loadPicture(QStringLiteral(":/eZEV/NCheckBox.png"));
}

QRect ExtendCheckBoxDelegate::pictureRect(const QRect& cell)
{
    // Example: a 100 x 31 cell at (0, 0) gives left 50 - 10 = 40 and top 15 - 10 = 5, a 20 x 20
    // box.
    return QRect(cell.left() + cell.width() / 2 - PictureSize / 2, cell.top() + cell.height() / 2 - PictureSize / 2,
                 PictureSize, PictureSize);
}

void ExtendCheckBoxDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    paintItemPanel(*this, painter, option, index);

    // save and restore keep the antialiasing, pen and brush changes from carrying over to the
    // painting of later cells.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    if (option.state & QStyle::State_Selected) {
        painter->setPen(QColor(0, 0, 0, 0));
        painter->setBrush(QColor(65, 138, 255));
        painter->drawRoundedRect(option.rect, 1, 1);
        painter->setPen(QColor(Qt::white));
    }
    const QString state = index.data(CheckTextRole).toString();
    const QPixmap* picture = nullptr;
    if (state == QLatin1String("Checked"))
        picture = &m_checked;
    else if (state == QLatin1String("UnChecked"))
        picture = &m_unchecked;
    if (picture && !picture->isNull())
        painter->drawPixmap(pictureRect(option.rect), *picture);
    painter->restore();
}

QSize ExtendCheckBoxDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return QSize(PictureSize, PictureSize);
}
