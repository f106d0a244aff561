#pragma once

// The frame framework: the menus, context menus, docks and tool bars of the
// main window are described by frame files in "Config" and built at start
// by frame objects, one per kind of file. Every object built is entered in
// one registry under the brace-enclosed id its file gives it; the rest of
// the program finds objects by id and never holds them directly:
//
//     QObject* object = nullptr;
//     if (CEnvironment::instance()->findObject(id, &object) && object)
//         QDockWidget* dock = CFrmDockWidget::toDockWidget();  // at once
//
// Everything here runs in the GUI thread.

#include "frame/framexml.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <optional>
#include <string>

class QAction;
class QApplication;
class QDomDocument;
class QMainWindow;
class QWidget;

// Id (UTF-8 bytes, compared exactly) -> object. The pointers are not owners.
using FrmObjectMap = std::map<std::string, QObject*>;

// The registry key of an id text.
std::string frameObjectKey(const QString& id);

// Keeps a working copy of the registry. (Not a QObject: the menu frame
// object is also a widget.)
class IFrmObj
{
public:
    virtual ~IFrmObj() { m_objects.clear(); }

protected:
    FrmObjectMap m_objects;
};

// A frame object: reads one kind of frame file and builds its objects.
class FrmFactory
{
public:
    enum Kind { MenuKind = 0, DockWidgetKind = 1, ToolBarKind = 2 };

    virtual ~FrmFactory() = default;
    // Reads the kind's frame file, builds its objects and registers them.
    virtual void load() = 0;

    // The file that kept the last load from building anything, if any.
    const std::optional<UnusableFile>& unusable() const { return m_unusable; }

    // A new frame object of the kind, owned by the caller; null for any
    // other number.
    static FrmFactory* create(int kind);

protected:
    // Reads the frame file; false, with the reason logged and kept, when it
    // gives no document.
    bool readFrameFile(const QString& path, QDomDocument& document);
    void setUnusable(const UnusableFile& file) { m_unusable = file; }

private:
    std::optional<UnusableFile> m_unusable;
};

// The object and id of the latest successful lookup.
struct FrmObjectEntry {
    QObject* object = nullptr;
    std::string id;
};

// Holds the registry, the main window and the application object.
class CFrmModuleMgr
{
public:
    static CFrmModuleMgr* instance();
    virtual ~CFrmModuleMgr() = default;

    void setMainWindow(QMainWindow* window);
    QMainWindow* mainWindow() const;
    void setApplication(QApplication* application);
    QApplication* application() const;

    // Replaces out's contents by a copy of the registry.
    void getObjects(FrmObjectMap& out) const;
    // Replaces the registry by a copy of objects.
    void setObjects(const FrmObjectMap& objects);

    void setCurrentObject(const FrmObjectEntry& entry);
    void currentObject(FrmObjectEntry& out) const;

private:
    CFrmModuleMgr() = default;

    FrmObjectEntry m_current;
    QPointer<QMainWindow> m_mainWindow;
    QApplication* m_application = nullptr;
    FrmObjectMap m_registry;
};

// Builds the frame and answers lookups by id.
class CEnvironment : public IFrmObj
{
public:
    static CEnvironment* instance();
    ~CEnvironment() override;

    // Builds the menus, then the docks. A frame file that cannot be read
    // leaves its part of the frame empty (logged); tool bars are not built.
    void build();
    // The files that kept the last build from making its menus or docks.
    QList<UnusableFile> unusableFiles() const;

    // Looks the id up (exact bytes, case matters). On success stores the
    // object into *object, records it as the latest found and returns true;
    // otherwise returns false and leaves *object and the latest found alone.
    bool findObject(const char* id, QObject** object);
    bool findObject(const QString& id, QObject*& object);
    // The object of the id, or null (recorded as the latest found like above).
    QObject* objectOf(const char* id);

    // Schedules the deletion of every object of the snapshot taken by the
    // latest lookup, once.
    void releaseObjects();

    // Deletes the frame objects themselves (also done when the application
    // object goes, so that the menu frame object, a widget, never outlives it).
    void deleteFrameObjects();

private:
    CEnvironment() = default;

    FrmFactory* m_menu = nullptr;
    FrmFactory* m_dockWidget = nullptr;
    FrmFactory* m_toolBar = nullptr;
};

// Typed getters. Without an argument they take the object of the latest
// successful lookup (logging and giving null when there was none yet); with
// one they take that object. Either way the object is given only when it
// has the getter's type, null otherwise.
class CFrmAction
{
public:
    virtual ~CFrmAction() = default;
    static QAction* toAction();
    static QAction* toAction(QObject* object);
};

class CFrmWidget : public IFrmObj
{
public:
    static QWidget* toWidget();
    static QWidget* toWidget(QObject* object);
};

// The log lines of a frame file that cannot be read and of a load that
// finds no main window to place its objects in.
void logUnreadableFrameFile(const QString& path, QString problem = QString());
void logNoMainWindow();

// The object of the latest successful lookup; when there is none yet, logs
// failureText (its %1 the latest id) and gives null.
QObject* lastFoundFrameObject(const char* failureText);

// Binds frame actions to member functions. A class that binds holds one as a
// member: the connections end with it.
class CFrmHelper : public QObject
{
    Q_OBJECT
public:
    explicit CFrmHelper(QObject* parent = nullptr) : QObject(parent) {}

    // Connects the triggered signal of the action registered under id to
    // receiver->member(). Nothing (and false) when the id names no action.
    // Each call adds one connection.
    template <typename T>
    bool connectFrameAction(const char* id, T* receiver, void (T::*member)())
    {
        return connectFrameAction(id, [receiver, member] { (receiver->*member)(); });
    }
    bool connectFrameAction(const char* id, std::function<void()> call);
};
