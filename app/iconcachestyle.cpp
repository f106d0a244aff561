#include "app/iconcachestyle.h"

#include <QStyleFactory>

IconCacheStyle::IconCacheStyle(const QString& baseStyleName)
    : QProxyStyle(QStyleFactory::create(baseStyleName))
{
    setObjectName(baseStyle()->objectName());
}

QIcon IconCacheStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const
{
    // A standard icon comes from fixed image files; what the option or the
    // widget could change about it is the arrow direction of a right-to-left
    // layout, which the program does not use.
    const auto found = m_icons.constFind(int(icon));
    if (found != m_icons.cend())
        return found.value();
    const QIcon made = QProxyStyle::standardIcon(icon, option, widget);
    m_icons.insert(int(icon), made);
    return made;
}
