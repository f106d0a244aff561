#include "frame/dockwgtxmlvisitor.h"

#include <QDomElement>

namespace {

bool flag(const QDomElement& e, const QString& name)
{
    return e.attribute(name).toInt(nullptr, 10) != 0;
}

} // namespace

bool CDockWgtXmlVisitor::visit(const QDomNode& root)
{
    m_records.clear();
    const QString tag = QStringLiteral("dockwidget");
    for (QDomElement e = root.firstChildElement(tag); !e.isNull(); e = e.nextSiblingElement(tag)) {
        DockRecord r;
        r.name = e.attribute(QStringLiteral("name"));
        r.DefArea = e.attribute(QStringLiteral("DefArea"));
        r.AllowArea = e.attribute(QStringLiteral("AllowArea"));
        r.FloatEnable = flag(e, QStringLiteral("FloatEnable"));
        r.MoveEnable = flag(e, QStringLiteral("MoveEnable"));
        r.CloseEnable = flag(e, QStringLiteral("CloseEnable"));
        r.isCenterWgt = flag(e, QStringLiteral("isCenterWgt"));
        r.minW = e.attribute(QStringLiteral("minW"));
        r.maxW = e.attribute(QStringLiteral("maxW"));
        r.minH = e.attribute(QStringLiteral("minH"));
        r.id = e.attribute(QStringLiteral("id"));
        m_records.insert(r.id, r);
    }
    return true;
}
