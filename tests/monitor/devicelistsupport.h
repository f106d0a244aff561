#pragma once

// Helpers of the device list tests: the program's own menu frame objects
// (the device context menu among them), creation records, presses on rows
// and a driver that answers the device context menu while it runs.

#include "configsupport.h"
#include "frame/frmframework.h"
#include "frame/frmmenu.h"
#include "model/deviceidentity.h"
#include "pagesupport.h"

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QListWidgetItem>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <memory>

// sigItemClicked carries a row; QSignalSpy keeps it as a QVariant.
Q_DECLARE_METATYPE(QListWidgetItem*)

// The frame objects of the built "Config/Menu.xml", placed in a main window
// of their own, for as long as it lives.
class ProgramMenus
{
public:
    ProgramMenus()
    {
        useProgramKey();
        CFrmModuleMgr::instance()->setObjects(FrmObjectMap());
        CFrmModuleMgr::instance()->setMainWindow(&m_window);
        m_menus = std::make_unique<CFrmMenu>(CFrmMenu::menuFilePath(1, QStringLiteral(UPS_BIN_DIR)));
        m_menus->load();
    }
    ~ProgramMenus()
    {
        m_menus.reset();
        CFrmModuleMgr::instance()->setObjects(FrmObjectMap());
        CFrmModuleMgr::instance()->setMainWindow(nullptr);
    }

    // The object registered under id, without touching the latest-found entry.
    static QObject* object(const char* id)
    {
        FrmObjectMap objects;
        CFrmModuleMgr::instance()->getObjects(objects);
        const auto it = objects.find(frameObjectKey(QString::fromLatin1(id)));
        return it == objects.end() ? nullptr : it->second;
    }
    static QAction* action(const char* id) { return qobject_cast<QAction*>(object(id)); }
    // Triggers the action registered under id; a test failure without one.
    static void trigger(const char* id)
    {
        QAction* found = action(id);
        QVERIFY2(found, id);
        found->trigger();
    }

    // Forgets every frame object (the frame files hold no device menu then).
    static void forgetObjects() { CFrmModuleMgr::instance()->setObjects(FrmObjectMap()); }

private:
    QMainWindow m_window;
    std::unique_ptr<CFrmMenu> m_menus;
};

inline EXmlParser::DeviceBaseInfo serialRecord(const QString& key, const QString& comPort = QStringLiteral("COM199"),
                                               const QString& nickname = QString())
{
    EXmlParser::DeviceBaseInfo info;
    info.Name = key;
    info.protocol = QStringLiteral("RTU");
    info.baudRate = QStringLiteral("9600");
    info.comPort = comPort;
    info.address = key.right(3).toInt() > 0 ? QString::number(key.right(3).toInt()) : QStringLiteral("1");
    info.nickname = nickname;
    return info;
}

inline EXmlParser::DeviceBaseInfo cardRecord(const QString& key, const QString& ip, const QString& nickname = QString())
{
    EXmlParser::DeviceBaseInfo info;
    info.Name = key;
    info.protocol = QStringLiteral("HTTP");
    info.ip = ip;
    info.port = 80;
    info.nickname = nickname;
    return info;
}

// Presses a mouse button on the middle of a row (or on a point of the viewport).
inline void pressRow(QListWidget* list, QListWidgetItem* item, Qt::MouseButton button)
{
    QTest::mousePress(list->viewport(), button, Qt::NoModifier, list->visualItemRect(item).center());
}
inline void pressAt(QListWidget* list, const QPoint& point, Qt::MouseButton button)
{
    QTest::mousePress(list->viewport(), button, Qt::NoModifier, point);
}

// Answers the next popup menu that opens: notes which actions it shows,
// then chooses the action `choose` as the keyboard does (the menu closes and
// the action triggers), or closes the menu when `choose` is null. A menu
// runs inside the press that opens it, so once the press has returned,
// shown() tells whether one opened.
class ContextMenuDriver
{
public:
    ~ContextMenuDriver() { disarm(); }

    void arm(QAction* choose = nullptr)
    {
        disarm();
        m_shown = false;
        m_visible.clear();
        QPointer<QAction> chosen(choose);
        m_timer = new QTimer;
        QObject::connect(m_timer, &QTimer::timeout, [this, chosen] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            disarm();
            m_shown = true;
            for (QAction* action : menu->actions()) {
                if (action->isVisible() && !action->isSeparator())
                    m_visible << action;
            }
            if (chosen) {
                menu->setActiveAction(chosen);
                QTest::keyClick(menu, Qt::Key_Return);
            } else {
                menu->close();
            }
        });
        m_timer->start(20);
    }
    void disarm()
    {
        if (m_timer) {
            m_timer->stop();
            m_timer->deleteLater();
        }
        m_timer = nullptr;
    }

    bool shown() const { return m_shown; }
    bool showsAction(QAction* action) const { return m_visible.contains(action); }

private:
    QPointer<QTimer> m_timer;
    bool m_shown = false;
    QList<QAction*> m_visible;
};
