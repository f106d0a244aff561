#pragma once

#include <QMap>
#include <QObject>
#include <QString>

class QDomElement;

// One "button" of a tool bar: the id of the action it shows.
struct ToolbarButtonRecord {
    QString name;
    QString id;
};

// One "toolbar" element of the tool-bar file.
struct ToolbarRecord {
    QString name;
    QString defaultArea;
    QString allowedArea;
    bool loadEnabled = false;
    bool moveEnabled = false;
    bool floatEnabled = false;
    QString id;
    QMap<QString, ToolbarButtonRecord> buttons; // keyed and ordered by id
};

// Reads the "toolbar" children of the tool-bar file's document element,
// keyed (and so ordered) by id; a later element replaces an earlier one.
class CToolBarXmlVisitor : public QObject
{
public:
    CToolBarXmlVisitor() = default;

    // Always true.
    bool visit(const QDomElement& root);
    QMap<QString, ToolbarRecord> toolBars() const { return m_toolBars; }

private:
    QMap<QString, ToolbarRecord> m_toolBars;
};
