#pragma once

#include <QItemDelegate>
#include <QPixmap>

// Draws one row of the device list from the row's roles (model/devicelistrole.h),
// never changing them: a rounded fill for the selected device (role 209,
// rgb(65,138,255)) or the row under the mouse (rgb(201,222,245)), the
// 30 x 30 picture of the connection state (role 205) at (10, 10) inside the
// row, the shown name (role 219) beside it, white on a filled row, and for a
// row with alarm texts (role 206) a 20 x 20 warning picture near the right
// edge with their number over it. A state text other than the four draws no
// picture. Rows are 50 pixels taller than the standard item.
//
// The pictures are read once, by the constructor, from the embedded
// resources; one that does not load leaves the debug line "图片加载失败" and
// draws nothing.
class ExtendListWgtDelegate : public QItemDelegate
{
public:
    explicit ExtendListWgtDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const QPixmap* statePicture(const QString& state) const;

    QPixmap m_conn;
    QPixmap m_unConn;
    QPixmap m_create;
    QPixmap m_timeout;
    QPixmap m_alarm;
};
