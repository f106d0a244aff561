/*
 * Rebuilds the record map from the direct "dockwidget" children of root. Every attribute is kept
 * as text except the four flags, which frameFlag turns into booleans.
 */
#include "frame/dockwgtxmlvisitor.h"

#include "frame/framexml.h"

#include <QDomElement>

bool CDockWgtXmlVisitor::visit(const QDomNode& root)
{
    // The map is cleared first, so records from an earlier visit never mix with this one.
    m_records.clear();
    const QString tag = QStringLiteral("dockwidget");
    for (QDomElement e = root.firstChildElement(tag); !e.isNull(); e = e.nextSiblingElement(tag)) {
        DockRecord r;
        r.name = e.attribute(QStringLiteral("name"));
        r.DefArea = e.attribute(QStringLiteral("DefArea"));
        r.AllowArea = e.attribute(QStringLiteral("AllowArea"));
        r.FloatEnable = frameFlag(e, QStringLiteral("FloatEnable"));
        r.MoveEnable = frameFlag(e, QStringLiteral("MoveEnable"));
        r.CloseEnable = frameFlag(e, QStringLiteral("CloseEnable"));
        r.isCenterWgt = frameFlag(e, QStringLiteral("isCenterWgt"));
        r.minW = e.attribute(QStringLiteral("minW"));
        r.maxW = e.attribute(QStringLiteral("maxW"));
        r.minH = e.attribute(QStringLiteral("minH"));
        r.id = e.attribute(QStringLiteral("id"));
        // Insert replaces any earlier record that has the same id.
        m_records.insert(r.id, r);
    }
    return true;
}
