/*
 * Creates the main window's docks from a deciphered frame file and adds them to the shared
 * registry. load takes a copy of the registry, reads the file and lets CDockWgtXmlVisitor collect
 * one DockRecord per dock. It then places each dock through placeDock and writes the extended copy
 * back; any early return leaves the registry as it was.
 */
#include "frame/frmdockwidget.h"

#include "frame/framexml.h"

#include <QCoreApplication>
#include <QDockWidget>
#include <QDomDocument>
#include <QMainWindow>

CFrmDockWidget::CFrmDockWidget()
    : CFrmDockWidget(QCoreApplication::applicationDirPath() + QStringLiteral("/Config/DockWidget.xml"))
{
}

CFrmDockWidget::CFrmDockWidget(const QString& path) : m_path(path) {}

void CFrmDockWidget::load()
{
    m_objects.clear();
    CFrmModuleMgr::instance()->getObjects(m_objects);

    QDomDocument document;
    // On failure readFrameFile has already logged and kept the reason, and no dock is built.
    if (!readFrameFile(m_path, document))
        return;
    QMainWindow* window = CFrmModuleMgr::instance()->mainWindow();
    if (!window) {
        logNoMainWindow();
        return;
    }
    CDockWgtXmlVisitor visitor;
    visitor.visit(document.documentElement());
    QMap<QString, DockRecord> records;
    visitor.records(records);
    // Records come in the map's key order, which is also the order in which the docks are added to
    // their areas.
    for (const DockRecord& record : qAsConst(records))
        placeDock(record, window);
    CFrmModuleMgr::instance()->setObjects(m_objects);
}

void CFrmDockWidget::placeDock(const DockRecord& record, QMainWindow* window)
{
    auto* dock = new QDockWidget(record.name, window);
    // An empty widget as the title bar hides the default one.
    dock->setTitleBarWidget(new QWidget);
    if (record.isCenterWgt) {
        window->setCentralWidget(dock);
    } else {
        dock->setAllowedAreas(Qt::NoDockWidgetArea);
        dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
        // Widths and heights are read as decimal; text that is not a number gives 0.
        dock->setMaximumWidth(record.maxW.toInt(nullptr, 10));
        dock->setMinimumWidth(record.minW.toInt(nullptr, 10));
        if (record.AllowArea == QLatin1String("All"))
            dock->setAllowedAreas(Qt::AllDockWidgetAreas);
        if (!record.MoveEnable)
            dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
        if (record.DefArea == QLatin1String("Right")) {
            window->addDockWidget(Qt::RightDockWidgetArea, dock);
        } else if (record.DefArea == QLatin1String("Left")) {
            window->addDockWidget(Qt::LeftDockWidgetArea, dock);
        } else if (record.DefArea == QLatin1String("Top")) {
            dock->setMinimumHeight(record.minH.toInt(nullptr, 10));
            window->addDockWidget(Qt::TopDockWidgetArea, dock);
        } else if (record.DefArea == QLatin1String("Bottom")) {
            dock->setMinimumHeight(record.minH.toInt(nullptr, 10));
            window->addDockWidget(Qt::BottomDockWidgetArea, dock);
        }
    }
    // A repeated id replaces the earlier entry in the copy.
    m_objects[frameObjectKey(record.id)] = dock;
}

QDockWidget* CFrmDockWidget::toDockWidget()
{
    return qobject_cast<QDockWidget*>(lastFoundFrameObject("获取%1对应的DockWidget失败"));
}

QDockWidget* CFrmDockWidget::toDockWidget(QObject* object)
{
    return qobject_cast<QDockWidget*>(object);
}
