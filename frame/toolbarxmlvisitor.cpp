/*
 * Reads each "toolbar" child of the tool-bar file's document element into a ToolbarRecord,
 * together with its "button" children.
 */
#include "frame/toolbarxmlvisitor.h"

#include "frame/framexml.h"

#include <QDomElement>

bool CToolBarXmlVisitor::visit(const QDomElement& root)
{
    m_toolBars.clear();
    const QString toolbarTag = QStringLiteral("toolbar");
    const QString buttonTag = QStringLiteral("button");
    for (QDomElement e = root.firstChildElement(toolbarTag); !e.isNull(); e = e.nextSiblingElement(toolbarTag)) {
        ToolbarRecord r;
        r.name = e.attribute(QStringLiteral("name"));
        r.id = e.attribute(QStringLiteral("id"));
        r.defaultArea = e.attribute(QStringLiteral("DefArea"));
        r.allowedArea = e.attribute(QStringLiteral("AllowArea"));
        r.floatEnabled = frameFlag(e, QStringLiteral("FloatEnable"));
        r.moveEnabled = frameFlag(e, QStringLiteral("MoveEnable"));
        r.loadEnabled = frameFlag(e, QStringLiteral("LoadEnable"));
        for (QDomElement b = e.firstChildElement(buttonTag); !b.isNull(); b = b.nextSiblingElement(buttonTag)) {
            ToolbarButtonRecord button;
            button.name = b.attribute(QStringLiteral("name"));
            button.id = b.attribute(QStringLiteral("id"));
            // Buttons are keyed by id, so they come out in id order rather than document order. Of
            // two buttons with the same id, or both without one, only the later is kept.
            r.buttons.insert(button.id, button);
        }
        // A repeated toolbar id likewise keeps only the last element.
        m_toolBars.insert(r.id, r);
    }
    return true;
}
