#pragma once

#include "frame/frmframework.h"
#include "frame/menubarxmlvisitor.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QAction;
class QMenu;

// Builds the menu bar, the context menus ("Rmenu"), their sub-menus and
// actions from the edition's menu file and registers each under its id.
// Never shown: it is a widget only to receive the language-change event,
// after which it sets the menu-bar titles and the action texts again.
class CFrmMenu : public QWidget, public FrmFactory, public IFrmObj
{
    Q_OBJECT
public:
    // The edition's menu file under the executable's folder.
    CFrmMenu();
    // Another menu file (an empty path reads nothing).
    explicit CFrmMenu(const QString& path);
    ~CFrmMenu() override;

    void load() override;
    QString path() const { return m_path; }

    // "<folder>/Config/Menu.xml" (edition 1), "<folder>/Config/Menu_Snmp.xml"
    // (edition 2), empty for any other edition.
    static QString menuFilePath(int edition, const QString& folder);

    // The menu of the latest successful lookup, or null (also when the object
    // found is not a menu).
    static QMenu* toMenu();
    static QMenu* toMenu(QObject* object);

protected:
    bool event(QEvent* event) override;

private:
    void buildTopMenu(const MenuRecord& record);
    QList<QAction*> buildActions(const QList<MenuActionRecord>& records);
    void addEntries(QMenu* menu, const QList<QAction*>& actions, const QList<MenuSeparatorRecord>& separators);
    // Sub-menus belong to the menu they are written in (`owner`).
    void buildSubMenus(const QList<MenuRecord>& records, QMenu* owner);
    void registerObject(const QString& id, QObject* object);
    void retranslate();

    QString m_path;
    QList<QString> m_menuBarTitles;
    QList<QString> m_actionTexts;
    QList<QPointer<QMenu>> m_menuBarMenus;
    QList<QPointer<QAction>> m_actions;
};
