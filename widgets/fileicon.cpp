#include "widgets/fileicon.h"

#include "app/fileversion.h"

#include <QDebug>
#include <QFileInfo>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

namespace {

// A picture named by a file path (a menu file may name one) is read only
// when it is a plain file, without waiting, and decoded from its bytes, so
// that nothing opens the path again: a named pipe there would hold the
// window for good. Anything else gives no picture and a log line.
QIcon iconOfFile(const QString& path)
{
    if (path.startsWith(QLatin1Char(':'))) // a picture built into the program
        return QIcon(path);
    QByteArray bytes;
    QString problem;
    if (FileVersion::read(path, bytes, &problem).state() != FileVersion::Read) {
        if (!problem.isEmpty())
            qDebug().noquote() << QStringLiteral("---> icon %1 not read (%2)").arg(path, problem);
        return QIcon();
    }
    QPixmap picture;
    if (!picture.loadFromData(bytes)) {
        qDebug().noquote() << QStringLiteral("---> icon %1 not read (no picture)").arg(path);
        return QIcon();
    }
    return QIcon(picture);
}

class LazyFileIconEngine : public QIconEngine
{
public:
    explicit LazyFileIconEngine(const QString& path) : m_path(path) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }

    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) const override
    {
        return icon().availableSizes(mode, state);
    }

    QString key() const override { return QStringLiteral("LazyFileIconEngine"); }
    QIconEngine* clone() const override { return new LazyFileIconEngine(m_path); }

    void virtual_hook(int id, void* data) override
    {
        switch (id) {
        case QIconEngine::IsNullHook:
            *static_cast<bool*>(data) = m_loaded ? m_icon.isNull() : !QFileInfo::exists(m_path);
            break;
        case QIconEngine::ScaledPixmapHook: {
            auto* arg = static_cast<QIconEngine::ScaledPixmapArgument*>(data);
            arg->pixmap = icon().pixmap(arg->size, arg->mode, arg->state);
            break;
        }
        default:
            QIconEngine::virtual_hook(id, data);
        }
    }

private:
    const QIcon& icon() const
    {
        if (!m_loaded) {
            m_icon = iconOfFile(m_path);
            m_loaded = true;
        }
        return m_icon;
    }

    QString m_path;
    mutable QIcon m_icon;
    mutable bool m_loaded = false;
};

} // namespace

QIcon fileIcon(const QString& path)
{
    if (path.isEmpty())
        return QIcon();
    return QIcon(new LazyFileIconEngine(path));
}
