/*
 * Paints the rows of the device list. The constructor loads the five pictures once, and
 * statePicture maps the connection-state text to one of four of them. paint draws, in layers, the
 * item panel, a highlight, the state picture, the name and an alarm badge. Each one is placed by
 * fixed offsets from the row's left, top and right edges.
 */
#include "widgets/extendlistwgtdelegate.h"

#include "model/devicelistrole.h"
#include "widgets/itempanel.h"

#include <QApplication>
#include <QDebug>
#include <QPainter>
#include <QStyle>

namespace {

QPixmap loadPicture(const char* path)
{
    QPixmap picture;
    if (!picture.load(QString::fromLatin1(path)))
        qDebug().noquote() << QStringLiteral("图片加载失败");
    return picture;
}

const QColor kSelectedFill(65, 138, 255);
const QColor kHoverFill(201, 222, 245);
const QColor kAlarmCount(52, 127, 148);

} // namespace

ExtendListWgtDelegate::ExtendListWgtDelegate(QObject* parent)
    : QItemDelegate(parent)
    , m_conn(loadPicture(":/eZEV/Conn.png"))
    , m_unConn(loadPicture(":/eZEV/UnConn.png"))
    , m_create(loadPicture(":/eZEV/CreateConn.png"))
    , m_timeout(loadPicture(":/eZEV/TimeoutConn.png"))
    , m_alarm(loadPicture(":/eZEV/SurveyWarnning.png"))
{
}

const QPixmap* ExtendListWgtDelegate::statePicture(const QString& state) const
{
    // The texts must match the DeviceConnState values exactly; any other text, including an empty
    // one, gives null and no picture.
    if (state == DeviceConnState::Conn)
        return &m_conn;
    if (state == DeviceConnState::UnConn)
        return &m_unConn;
    if (state == DeviceConnState::Create)
        return &m_create;
    if (state == DeviceConnState::Timeout)
        return &m_timeout;
    return nullptr;
}

void ExtendListWgtDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const
{
    paintItemPanel(*this, painter, option, index);

    const qreal left = option.rect.left();
    const qreal top = option.rect.top();
    // QRect::right() is the last pixel column, left + width - 1.
    const qreal right = option.rect.right();
    const bool selected = index.data(DeviceListRole::Selected).toBool();

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    if (selected || option.state.testFlag(QStyle::State_MouseOver)) {
        painter->setBrush(selected ? kSelectedFill : kHoverFill);
        painter->setPen(Qt::transparent);
        // Example: a row at left 0, top 0 with right 299 gets a fill from x 3 to 217 and from y 6
        // to 44.
        painter->drawRoundedRect(QRectF(left + 3, top + 6, right - 85, 38), 5, 5, Qt::AbsoluteSize);
        // This white pen is what drawText uses for the name on a filled row.
        painter->setPen(Qt::white);
    } else {
        painter->setPen(option.palette.color(QPalette::Text));
    }

    if (const QPixmap* picture = statePicture(index.data(DeviceListRole::ConnState).toString()))
        painter->drawPixmap(QRectF(left + 10, top + 10, 30, 30), *picture, QRectF(picture->rect()));

    QFont font = QApplication::font();
    font.setPointSize(8);
    painter->setFont(font);
    painter->drawText(QRectF(left + 40, top + 10, right - 60, 30), Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(DeviceListRole::DisplayName).toString());

    const QStringList alarms = index.data(DeviceListRole::Alarms).toStringList();
    if (!alarms.isEmpty()) {
        const QRectF badge(right - 78, top + 15, 20, 20);
        painter->drawPixmap(badge, m_alarm, QRectF(m_alarm.rect()));
        // The count pen replaces white, so the number over the badge is always in this colour, on
        // a filled row or not.
        painter->setPen(kAlarmCount);
        painter->drawText(badge, Qt::AlignCenter, QString::number(alarms.size()));
    }
    painter->restore();
}

QSize ExtendListWgtDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QSize standard = QItemDelegate::sizeHint(option, index);
    // Example: a standard hint of 100 x 18 becomes 100 x 68.
    return QSize(standard.width(), standard.height() + 50);
}
