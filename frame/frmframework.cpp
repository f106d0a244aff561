/*
 * Keeps the process-wide registry of frame objects and the services around it. CFrmModuleMgr holds
 * the registry, the main window and the latest successful lookup. Each factory's load copies the
 * registry, adds its objects and writes the copy back, so build's order (menus, then docks) lets
 * later files refer to ids from earlier ones. CEnvironment::findObject refreshes a snapshot of the
 * registry and records each hit, which the argument-less typed getters and CFrmHelper then read.
 */
#include "frame/frmframework.h"

#include "frame/frmdockwidget.h"
#include "frame/frmmenu.h"
#include "frame/frmtoolbar.h"

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QMainWindow>

std::string frameObjectKey(const QString& id)
{
    return id.toUtf8().toStdString();
}

FrmFactory* FrmFactory::create(int kind)
{
    switch (kind) {
    case MenuKind:
        return new CFrmMenu;
    case DockWidgetKind:
        return new CFrmDockWidget;
    case ToolBarKind:
        return new CFrmToolBar;
    default:
        return nullptr;
    }
}

// ---- CFrmModuleMgr

CFrmModuleMgr* CFrmModuleMgr::instance()
{
    static CFrmModuleMgr manager;
    return &manager;
}

void CFrmModuleMgr::setMainWindow(QMainWindow* window)
{
    m_mainWindow = window;
}

QMainWindow* CFrmModuleMgr::mainWindow() const
{
    return m_mainWindow.data();
}

void CFrmModuleMgr::setApplication(QApplication* application)
{
    m_application = application;
}

QApplication* CFrmModuleMgr::application() const
{
    return m_application;
}

void CFrmModuleMgr::getObjects(FrmObjectMap& out) const
{
    out = m_registry;
}

void CFrmModuleMgr::setObjects(const FrmObjectMap& objects)
{
    m_registry = objects;
}

void CFrmModuleMgr::setCurrentObject(const FrmObjectEntry& entry)
{
    m_current = entry;
}

void CFrmModuleMgr::currentObject(FrmObjectEntry& out) const
{
    out = m_current;
}

// ---- CEnvironment

namespace {

void deleteFrameObjectsAtExit()
{
    CEnvironment::instance()->deleteFrameObjects();
}

} // namespace

CEnvironment* CEnvironment::instance()
{
    static CEnvironment environment;
    return &environment;
}

CEnvironment::~CEnvironment()
{
    deleteFrameObjects();
    // Deferred deletion needs an application; at process exit it is gone
    // and with it the main window that owned the objects.
    if (QCoreApplication::instance())
        releaseObjects();
    m_objects.clear();
}

void CEnvironment::deleteFrameObjects()
{
    delete m_dockWidget;
    m_dockWidget = nullptr;
    delete m_menu;
    m_menu = nullptr;
    delete m_toolBar;
    m_toolBar = nullptr;
}

void CEnvironment::build()
{
    static bool exitHookInstalled = false;
    // The routine is installed once per process, however many builds run; qAddPostRoutine calls it
    // when the application object is destroyed.
    if (!exitHookInstalled) {
        exitHookInstalled = true;
        qAddPostRoutine(deleteFrameObjectsAtExit);
    }

    m_objects.clear();
    // Only the frame objects and this copy are reset; the registry in CFrmModuleMgr is not
    // cleared, so the new loads start from its current contents.
    deleteFrameObjects();

    m_menu = FrmFactory::create(FrmFactory::MenuKind);
    if (!m_menu) {
        qDebug().noquote() << "Create Menu Fail!";
        return;
    }
    m_menu->load();

    m_dockWidget = FrmFactory::create(FrmFactory::DockWidgetKind);
    if (!m_dockWidget) {
        qDebug().noquote() << "Create Slicing Window Fail!";
        return;
    }
    m_dockWidget->load();
}

bool CEnvironment::findObject(const char* id, QObject** object)
{
    // The snapshot is refreshed before the id is checked, even for a null id, so releaseObjects
    // works on the registry as of the latest call.
    CFrmModuleMgr::instance()->getObjects(m_objects);
    if (!id)
        return false;
    const std::string key(id);
    const auto it = m_objects.find(key);
    if (it == m_objects.end())
        return false;
    if (object)
        *object = it->second;
    // Only a hit replaces the latest-found entry. A miss keeps the previous entry, so a typed
    // getter called after a failed lookup returns the older object.
    FrmObjectEntry entry;
    entry.object = it->second;
    entry.id = key;
    CFrmModuleMgr::instance()->setCurrentObject(entry);
    return true;
}

QObject* CEnvironment::objectOf(const char* id)
{
    QObject* object = nullptr;
    // The result is null both when the id is absent and when it is registered with a null object.
    return findObject(id, &object) ? object : nullptr;
}

bool CEnvironment::findObject(const QString& id, QObject*& object)
{
    return findObject(frameObjectKey(id).c_str(), &object);
}

void CEnvironment::releaseObjects()
{
    for (auto& entry : m_objects) {
        if (entry.second) {
            entry.second->deleteLater();
            entry.second = nullptr;
        }
    }
}

void logUnreadableFrameFile(const QString& path, QString problem)
{
    // A leading "--->" marker is dropped, so "--->denied" is logged as "<line>: denied".
    if (problem.startsWith(QLatin1String("--->")))
        problem.remove(0, 4);
    const QString line = QObject::tr("打开%1路径失败").arg(path);
    qDebug().noquote() << (problem.isEmpty() ? line : QStringLiteral("%1: %2").arg(line, problem));
}

bool FrmFactory::readFrameFile(const QString& path, QDomDocument& document)
{
    UnusableFile unusable;
    if (readEncipheredFrameXml(path, document, &unusable)) {
        // A successful read clears any reason kept by an earlier load.
        m_unusable.reset();
        return true;
    }
    // When another file is to blame, its path leads the reason; a missing key gives "<defaults
    // path>: no usable Cipher/FileKey".
    const QString why = unusable.path == path ? unusable.problem
                                              : QStringLiteral("%1: %2").arg(unusable.path, unusable.problem);
    logUnreadableFrameFile(path, why);
    m_unusable = unusable;
    return false;
}

QList<UnusableFile> CEnvironment::unusableFiles() const
{
    QList<UnusableFile> files;
    // Menus come first, then docks; tool bars are never asked.
    for (const FrmFactory* frame : {m_menu, m_dockWidget}) {
        if (frame && frame->unusable())
            files << *frame->unusable();
    }
    return files;
}

void logNoMainWindow()
{
    qDebug().noquote() << QStringLiteral("UIFrame") + QStringLiteral("获取主程序失败");
}

// ---- typed getters

QObject* lastFoundFrameObject(const char* failureText)
{
    FrmObjectEntry entry;
    CFrmModuleMgr::instance()->currentObject(entry);
    if (!entry.object) {
        qDebug().noquote() << QString::fromUtf8(failureText).arg(QString::fromStdString(entry.id));
        return nullptr;
    }
    return entry.object;
}

QAction* CFrmAction::toAction()
{
    return qobject_cast<QAction*>(lastFoundFrameObject("获取%1对应的Action失败"));
}

QAction* CFrmAction::toAction(QObject* object)
{
    return qobject_cast<QAction*>(object);
}

QWidget* CFrmWidget::toWidget()
{
    return qobject_cast<QWidget*>(lastFoundFrameObject("获取%1对应的Widgt失败"));
}

QWidget* CFrmWidget::toWidget(QObject* object)
{
    return qobject_cast<QWidget*>(object);
}

// ---- CFrmHelper

bool CFrmHelper::connectFrameAction(const char* id, std::function<void()> call)
{
    QObject* object = nullptr;
    // findObject has just made this object the latest found, which toAction reads next.
    if (!CEnvironment::instance()->findObject(id, &object) || !object)
        return false;
    QAction* action = CFrmAction::toAction();
    if (!action)
        return false;
    // The connection ends when this helper is destroyed; the lambda holds its own copy of call.
    connect(action, &QAction::triggered, this, [call] { call(); });
    return true;
}
