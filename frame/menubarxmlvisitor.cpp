/*
 * Turns a menu file's document element into MenuRecord trees. visit reads the top-level "menu"
 * elements as "Pop" menus, then the "Rmenu" elements as "Right" menus. readMenu fills each
 * record's actions, then its separators, then its sub-menus, and recurses into each sub-menu.
 * Separators and sub-menus keep no position of their own: each stores the text and id of the
 * nearest earlier sibling element that has a "text". One with no such sibling is logged and
 * dropped.
 */
#include "frame/menubarxmlvisitor.h"

#include "frame/framexml.h"

#include <QDebug>
#include <QDomElement>

namespace {

const QString kText = QStringLiteral("text");
const QString kId = QStringLiteral("id");

// The nearest earlier sibling (from node on, backwards) that is an element
// with a non-empty "text". False when the parent holds none before it.
bool findAnchor(QDomNode node, QString& text, QString& id)
{
    // The walk starts at the given node itself, so callers pass the previousSibling of the
    // separator or sub-menu. Non-element nodes are skipped, and so are elements whose "text" is
    // empty or absent; a "menu" element carries only a "title", so it never serves as an anchor.
    for (; !node.isNull(); node = node.previousSibling()) {
        const QDomElement element = node.toElement();
        if (element.isNull())
            continue;
        const QString candidate = element.attribute(kText);
        if (!candidate.isEmpty()) {
            text = candidate;
            id = element.attribute(kId);
            return true;
        }
    }
    return false;
}

void readMenu(const QDomElement& element, MenuRecord& record, const QString& subKind)
{
    for (QDomElement e = element.firstChildElement(QStringLiteral("action")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("action"))) {
        MenuActionRecord action;
        action.text = e.attribute(kText);
        action.shortcut = e.attribute(QStringLiteral("shortcut"));
        action.icon = e.attribute(QStringLiteral("icon"));
        action.enabled = frameFlag(e, QStringLiteral("enabled"));
        action.id = e.attribute(kId);
        record.actions.append(action);
    }
    for (QDomElement e = element.firstChildElement(QStringLiteral("separator")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("separator"))) {
        MenuSeparatorRecord separator;
        // Example: action "Open", separator, action "Save" gives the separator the anchor "Open".
        // A separator placed first, or after only separators, finds none.
        if (!findAnchor(e.previousSibling(), separator.anchorText, separator.anchorId)) {
            qDebug().noquote() << QStringLiteral("--->menu %1: a separator before its first entry is dropped")
                                      .arg(record.id);
            continue;
        }
        record.separators.append(separator);
    }
    for (QDomElement e = element.firstChildElement(QStringLiteral("menu")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("menu"))) {
        MenuRecord sub;
        sub.title = e.attribute(QStringLiteral("title"));
        sub.id = e.attribute(kId);
        sub.kind = subKind;
        if (!findAnchor(e.previousSibling(), sub.anchorText, sub.anchorId)) {
            qDebug().noquote() << QStringLiteral("--->menu %1: the sub-menu %2 before its first entry is dropped")
                                      .arg(record.id, sub.id);
            continue;
        }
        // The sub-menu's own kind comes from subKind, but its nested sub-menus are always read
        // with "SubPop", under a context menu too.
        readMenu(e, sub, QStringLiteral("SubPop"));
        record.subMenus.append(sub);
    }
}

void readTopMenus(const QDomElement& root, const QString& tag, const QString& kind, const QString& subKind,
                  QList<MenuRecord>& result)
{
    for (QDomElement e = root.firstChildElement(tag); !e.isNull(); e = e.nextSiblingElement(tag)) {
        MenuRecord record;
        record.title = e.attribute(QStringLiteral("title"));
        record.id = e.attribute(kId);
        record.kind = kind;
        readMenu(e, record, subKind);
        result.append(record);
    }
}

} // namespace

bool CMenuBarXmlVisitor::visit(const QDomElement& root)
{
    m_menus.clear();
    readTopMenus(root, QStringLiteral("menu"), QStringLiteral("Pop"), QStringLiteral("SubPop"), m_menus);
    readTopMenus(root, QStringLiteral("Rmenu"), QStringLiteral("Right"), QStringLiteral("SubRight"), m_menus);
    return true;
}
