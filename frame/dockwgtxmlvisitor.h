#pragma once

#include <QMap>
#include <QObject>
#include <QString>

class QDomNode;

// One "dockwidget" element of the dock file.
struct DockRecord {
    QString name;
    QString DefArea;   // "Left", "Right", "Top" or "Bottom"
    QString AllowArea; // "All" allows every area, anything else none
    bool FloatEnable = false;
    bool MoveEnable = false;
    bool CloseEnable = false;
    bool isCenterWgt = false;
    QString maxW;
    QString minW;
    QString minH;
    QString id;
};

// Reads the "dockwidget" children of the dock file's document element into
// records keyed (and so ordered) by id; a later element replaces an earlier
// one with the same id.
class CDockWgtXmlVisitor : public QObject
{
public:
    explicit CDockWgtXmlVisitor(QObject* parent = nullptr) : QObject(parent) {}

    // Always true.
    bool visit(const QDomNode& root);
    void records(QMap<QString, DockRecord>& out) const { out = m_records; }

private:
    QMap<QString, DockRecord> m_records;
};
