#pragma once

#include <QHash>
#include <QIcon>
#include <QProxyStyle>

// The program's widget style: a named Qt style whose standard icons are
// made once and then handed out again. Qt builds such an icon anew from
// its image files at every request, and every dock widget asks for its
// float and close icons whenever the style or the style sheet changes,
// which made up most of the cost of applying the style sheet at start.
// Everything else is the named style's own; the style keeps its name.
class IconCacheStyle : public QProxyStyle
{
    Q_OBJECT
public:
    explicit IconCacheStyle(const QString& baseStyleName);

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;

private:
    mutable QHash<int, QIcon> m_icons;
};
