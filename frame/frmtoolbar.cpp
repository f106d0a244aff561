/*
 * Builds tool bars from a plain, unenciphered XML file and fills them with actions already in the
 * registry. load copies the registry, parses the file and lets CToolBarXmlVisitor collect one
 * record per tool bar. It places each tool bar, then writes the copy back.
 */
#include "frame/frmtoolbar.h"

#include "app/fileversion.h"

#include <QAction>
#include <QCoreApplication>
#include <QDomDocument>
#include <QMainWindow>
#include <QToolBar>

CFrmToolBar::CFrmToolBar()
    : CFrmToolBar(QCoreApplication::applicationDirPath() + QStringLiteral("/Config/Toolbar.xml"))
{
}

CFrmToolBar::CFrmToolBar(const QString& path) : m_path(path) {}

void CFrmToolBar::load()
{
    m_objects.clear();
    CFrmModuleMgr::instance()->getObjects(m_objects);

    // Only a plain file is read (a named pipe would hold the reader).
    QDomDocument document;
    QByteArray bytes;
    QString problem;
    const FileVersion version = FileVersion::read(m_path, bytes, &problem);
    if (!version.exists())
        problem = QStringLiteral("no such file");
    else if (version.state() == FileVersion::Read && !document.setContent(bytes))
        problem = QStringLiteral("not XML");
    if (!problem.isEmpty()) {
        logUnreadableFrameFile(m_path, problem);
        return;
    }
    CToolBarXmlVisitor visitor;
    visitor.visit(document.documentElement());
    const QMap<QString, ToolbarRecord> toolBars = visitor.toolBars();

    // The file is parsed before the window is checked, so a bad file is logged even when there is
    // no main window.
    QMainWindow* window = CFrmModuleMgr::instance()->mainWindow();
    if (!window) {
        logNoMainWindow();
        return;
    }
    for (const ToolbarRecord& record : toolBars)
        placeToolBar(record, window);
    CFrmModuleMgr::instance()->setObjects(m_objects);
}

void CFrmToolBar::placeToolBar(const ToolbarRecord& record, QMainWindow* window)
{
    // The tool bar is created without a parent; addToolBar gives it the window as parent.
    auto* toolBar = new QToolBar(record.name);
    toolBar->setAllowedAreas(Qt::AllToolBarAreas);
    const QString& area = record.defaultArea;
    if (area == QLatin1String("Right"))
        window->addToolBar(Qt::RightToolBarArea, toolBar);
    else if (area == QLatin1String("Left"))
        window->addToolBar(Qt::LeftToolBarArea, toolBar);
    else if (area == QLatin1String("Top"))
        window->addToolBar(Qt::TopToolBarArea, toolBar);
    else if (area == QLatin1String("Bottom"))
        window->addToolBar(Qt::BottomToolBarArea, toolBar);
    // Visibility and floating are set only when enabled; a disabled flag leaves Qt's default in
    // place.
    if (record.loadEnabled)
        toolBar->setVisible(true);
    toolBar->setMovable(record.moveEnabled);
    if (record.floatEnabled)
        toolBar->setFloatable(true);

    QList<QAction*> actions;
    for (const ToolbarButtonRecord& button : record.buttons) {
        // Buttons refer to actions registered earlier, such as menu actions. An id that is missing
        // or is not an action is skipped without a log.
        const auto it = m_objects.find(frameObjectKey(button.id));
        if (it == m_objects.end())
            continue;
        if (auto* action = qobject_cast<QAction*>(it->second))
            actions.append(action);
    }
    toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolBar->addActions(actions);
    m_objects[frameObjectKey(record.id)] = toolBar;
}

QToolBar* CFrmToolBar::toToolBar()
{
    return qobject_cast<QToolBar*>(lastFoundFrameObject("获取%1对应的ToolBar失败"));
}

QToolBar* CFrmToolBar::toToolBar(QObject* object)
{
    return qobject_cast<QToolBar*>(object);
}
