#pragma once

#include <QList>
#include <QObject>
#include <QString>

class QDomElement;

// One "action" element of a menu file.
struct MenuActionRecord {
    QString text;
    QString shortcut;
    QString icon;
    bool enabled = false;
    QString id;
};

// One "separator" element: the entry it follows.
struct MenuSeparatorRecord {
    QString anchorText;
    QString anchorId;
};

// One "menu" or "Rmenu" element.
struct MenuRecord {
    QString title;
    QString id;
    QString kind; // "Pop", "Right", "SubPop" or "SubRight"
    QString anchorText;
    QString anchorId;
    QList<MenuRecord> subMenus;
    QList<MenuActionRecord> actions;
    QList<MenuSeparatorRecord> separators;
};

// Reads the document element of a menu file into records: first the menu
// bar's menus, then the context menus, each in document order.
class CMenuBarXmlVisitor : public QObject
{
public:
    CMenuBarXmlVisitor() = default;

    // Always true.
    bool visit(const QDomElement& root);
    QList<MenuRecord> menus() const { return m_menus; }

private:
    QList<MenuRecord> m_menus;
};
