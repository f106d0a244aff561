#pragma once

#include "frame/dockwgtxmlvisitor.h"
#include "frame/frmframework.h"

#include <QString>

class QDockWidget;
class QMainWindow;

// Builds the main window's docks (and its central widget) from
// "Config/DockWidget.xml" and registers each under its id. The docks show
// no title bar and cannot be closed, moved or floated by the user.
class CFrmDockWidget : public FrmFactory, public IFrmObj
{
public:
    // "<executable folder>/Config/DockWidget.xml".
    CFrmDockWidget();
    explicit CFrmDockWidget(const QString& path);

    void load() override;
    QString path() const { return m_path; }

    // Creates and places one dock and enters it into the own map.
    void placeDock(const DockRecord& record, QMainWindow* window);

    // The dock of the latest successful lookup, or null (also when the
    // object found is not a dock).
    static QDockWidget* toDockWidget();
    static QDockWidget* toDockWidget(QObject* object);

private:
    QString m_path;
};
