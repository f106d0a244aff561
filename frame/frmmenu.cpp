/*
 * Builds the menus of the main window from the edition's deciphered menu file. load copies the
 * shared registry, reads the file and builds each top-level menu with its actions, separators and
 * nested sub-menus. It registers each object under its id and writes the copy back. Original texts
 * are kept beside the built menus and actions, so retranslate can look them up in the dictionary
 * again when the language changes.
 */
#include "frame/frmmenu.h"

#include "app/settingsfiles.h"
#include "app/textdictionary.h"
#include "frame/framexml.h"
#include "widgets/fileicon.h"

#include <QAction>
#include <QCoreApplication>
#include <QDebug>
#include <QDomDocument>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace {

// True when the action sits in menu or in one of the menus it opens.
bool menuHoldsAction(const QMenu* menu, const QAction* action, int depth = 0)
{
    // The depth cap stops the walk if sub-menus ever open one another in a loop.
    if (!menu || depth > 64)
        return false;
    for (const QAction* entry : menu->actions()) {
        if (entry == action || menuHoldsAction(entry->menu(), action, depth + 1))
            return true;
    }
    return false;
}

} // namespace

// An edition other than 1 or 2 gives an empty path, which load treats as a missing edition.
CFrmMenu::CFrmMenu() : CFrmMenu(menuFilePath(getConnProtocol(), QCoreApplication::applicationDirPath())) {}

CFrmMenu::CFrmMenu(const QString& path) : QWidget(nullptr), m_path(path) {}

CFrmMenu::~CFrmMenu() = default;

QString CFrmMenu::menuFilePath(int edition, const QString& folder)
{
    switch (edition) {
    case 1:
        return folder + QStringLiteral("/Config/Menu.xml");
    case 2:
        return folder + QStringLiteral("/Config/Menu_Snmp.xml");
    default:
        return QString();
    }
}

void CFrmMenu::load()
{
    m_objects.clear();
    CFrmModuleMgr::instance()->getObjects(m_objects);

    if (m_path.isEmpty()) {
        // No edition, no menu file: the file that names the edition is to
        // blame. One it could not read its reader logged, once a version.
        const UnusableFile blamed = unusableEditionFile();
        if (blamed.fault == UnusableFile::NoEdition)
            qDebug().noquote() << QStringLiteral("--->%1 names no edition: no menu file").arg(blamed.path);
        else if (blamed.fault == UnusableFile::Missing)
            qDebug().noquote() << QStringLiteral("--->%1 not read (%2)").arg(blamed.path, blamed.problem);
        // The reason is kept but the registry copy is never written back, so nothing from this
        // file is registered.
        setUnusable(blamed);
        return;
    }
    QDomDocument document;
    if (!readFrameFile(m_path, document))
        return;
    CMenuBarXmlVisitor visitor;
    visitor.visit(document.documentElement());
    const QList<MenuRecord> records = visitor.menus();
    for (const MenuRecord& record : records)
        buildTopMenu(record);
    CFrmModuleMgr::instance()->setObjects(m_objects);
}

void CFrmMenu::buildTopMenu(const MenuRecord& record)
{
    QMainWindow* window = CFrmModuleMgr::instance()->mainWindow();
    auto* menu = new QMenu(window);
    menu->setMinimumWidth(170);
    menu->setTitle(dictText(record.title));
    addEntries(menu, buildActions(record.actions), record.separators);
    buildSubMenus(record.subMenus, menu);
    // Only "Pop" menus go on the menu bar and are retitled later. Other kinds, such as "Rmenu",
    // are only registered for lookup.
    if (record.kind == QLatin1String("Pop") && window) {
        window->menuBar()->addMenu(menu);
        m_menuBarMenus.append(menu);
        m_menuBarTitles.append(record.title);
    }
    registerObject(record.id, menu);
}

QList<QAction*> CFrmMenu::buildActions(const QList<MenuActionRecord>& records)
{
    QMainWindow* window = CFrmModuleMgr::instance()->mainWindow();
    QList<QAction*> built;
    for (const MenuActionRecord& record : records) {
        auto* action = new QAction(window);
        action->setText(dictText(record.text));
        m_actions.append(action);
        // The raw text is stored at the same index as its action; retranslate relies on the two
        // lists staying parallel.
        m_actionTexts.append(record.text);
        action->setShortcut(QKeySequence(record.shortcut, QKeySequence::NativeText));
        action->setEnabled(record.enabled);
        action->setIcon(fileIcon(record.icon));
        // A repeated id overwrites the earlier entry; the earlier object stays built but can no
        // longer be found by id.
        registerObject(record.id, action);
        built.append(action);
    }
    return built;
}

void CFrmMenu::addEntries(QMenu* menu, const QList<QAction*>& actions, const QList<MenuSeparatorRecord>& separators)
{
    for (QAction* action : actions) {
        menu->addAction(action);
        // buildActions registered these actions before this call, so a separator anchored to one
        // of them is found. Each separator record naming the action adds one separator right after
        // it.
        for (const MenuSeparatorRecord& separator : separators) {
            const auto it = m_objects.find(frameObjectKey(separator.anchorId));
            if (it != m_objects.end() && it->second == action)
                menu->addSeparator();
        }
    }
}

void CFrmMenu::buildSubMenus(const QList<MenuRecord>& records, QMenu* owner)
{
    for (const MenuRecord& record : records) {
        // The menu it is written in owns it: QAction::setMenu does not.
        QPointer<QMenu> menu = new QMenu(owner);
        menu->setTitle(record.title);
        addEntries(menu, buildActions(record.actions), record.separators);
        // Nested menus are built before this one is attached, so the check below sees the whole
        // subtree.
        buildSubMenus(record.subMenus, menu);

        // The anchor may be any action registered so far, whether from this file or from an
        // earlier one.
        const auto it = m_objects.find(frameObjectKey(record.anchorId));
        QAction* anchor = it != m_objects.end() ? qobject_cast<QAction*>(it->second) : nullptr;
        // The anchor must be an action that this menu does not itself hold,
        // or the menu would open itself.
        if (!anchor || menuHoldsAction(menu, anchor)) {
            delete menu;
            continue;
        }
        anchor->setMenu(menu);
        registerObject(record.id, menu);
    }
}

void CFrmMenu::registerObject(const QString& id, QObject* object)
{
    m_objects[frameObjectKey(id)] = object;
}

bool CFrmMenu::event(QEvent* event)
{
    if (event->type() == RetranslateEvent::EventType) {
        retranslate();
        return true;
    }
    return QWidget::event(event);
}

void CFrmMenu::retranslate()
{
    for (int i = 0; i < m_menuBarMenus.size(); ++i) {
        // A menu or action deleted in the meantime reads as null through its QPointer and is
        // skipped.
        if (QMenu* menu = m_menuBarMenus.at(i))
            menu->setTitle(dictText(m_menuBarTitles.at(i)));
    }
    for (int i = 0; i < m_actions.size(); ++i) {
        if (QAction* action = m_actions.at(i))
            action->setText(dictText(m_actionTexts.at(i)));
    }
}

QMenu* CFrmMenu::toMenu()
{
    return qobject_cast<QMenu*>(lastFoundFrameObject("获取%1对应的Menu失败"));
}

QMenu* CFrmMenu::toMenu(QObject* object)
{
    return qobject_cast<QMenu*>(object);
}
