#pragma once

#include "frame/frmframework.h"
#include "frame/toolbarxmlvisitor.h"

#include <QString>

class QMainWindow;
class QToolBar;

// Builds tool bars from the plain "Config/Toolbar.xml"; their buttons are
// actions of the menu file found by id. The frame build at start does not
// create tool bars; this object serves whoever asks for them.
class CFrmToolBar : public FrmFactory, public IFrmObj
{
public:
    // "<executable folder>/Config/Toolbar.xml".
    CFrmToolBar();
    explicit CFrmToolBar(const QString& path);

    void load() override;
    QString path() const { return m_path; }

    // The tool bar of the latest successful lookup, or null (also when the
    // object found is not a tool bar).
    static QToolBar* toToolBar();
    static QToolBar* toToolBar(QObject* object);

private:
    void placeToolBar(const ToolbarRecord& record, QMainWindow* window);

    QString m_path;
};
