// Menus from a menu file: entries, separators and sub-menus by their
// anchors, the enabled flag, the menu bar, context menus, duplicate ids,
// unreadable files and the texts after a language change.

#include "app/retranslate.h"
#include "app/settingsfiles.h"
#include "app/textdictionary.h"
#include "frame/frmmenu.h"
#include "framesupport.h"
#include "pipesupport.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Id of the single top menu that buildMenu wraps around each body.
const QString kMenuId = QStringLiteral("{M}");

// "<text>" per action ("<text>>" when it opens a sub-menu), "-" per separator.
QStringList entries(const QMenu* menu)
{
    QStringList list;
    for (const QAction* a : menu->actions())
        list << (a->isSeparator() ? QStringLiteral("-") : a->text() + (a->menu() ? QStringLiteral(">") : QString()));
    return list;
}

// Without an explicit id, the id is the text in braces, so action("X") is registered as {X}. Every
// entry made here is enabled.
QString action(const QString& text, const QString& id = QString())
{
    return QStringLiteral("<action text=\"%1\" id=\"%2\" enabled=\"1\"/>").arg(text, id.isEmpty() ? "{" + text + "}" : id);
}

} // namespace

class TestFrmMenu : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // The window owns the menus, the actions and the menu bar. The loader is kept until cleanup,
    // which drops it before the window.
    std::unique_ptr<QMainWindow> m_window;
    std::unique_ptr<CFrmMenu> m_frame;

    QString path() const { return m_dir.path() + "/Menu.xml"; }

    // Builds the menus of a menu file on a fresh main window.
    void build(const QString& xml)
    {
        // Replacing the loader deletes any previous one before the new file is loaded.
        QVERIFY(writeEnciphered(path(), xml));
        m_frame.reset(new CFrmMenu(path()));
        m_frame->load();
    }
    void buildMenu(const QString& body)
    {
        // For example, buildMenu(action("X")) yields one menu {M}, titled T, holding the entry X.
        build("<Menus><menu title=\"T\" id=\"" + kMenuId + "\">" + body + "</menu></Menus>");
    }

    // Null when the id is unregistered or names another kind of object.
    static QMenu* menu(const QString& id) { return qobject_cast<QMenu*>(registered(id)); }
    static QAction* actionOf(const QString& id) { return qobject_cast<QAction*>(registered(id)); }

private slots:
    void initTestCase()
    {
        useProgramKey();
        QVERIFY(m_dir.isValid());
    }
    void init()
    {
        // Cleared so that ids from an earlier test cannot be found.
        resetFrameRegistry();
        m_window.reset(new QMainWindow);
        CFrmModuleMgr::instance()->setMainWindow(m_window.get());
        // identity texts: every source text shows as itself
        TextDictionary.clear();
        // Only these texts are in the dictionary; an entry with any other text shows empty, as
        // missingTextShowsEmpty checks.
        for (const char* t : {"T", "X", "Y", "Z", "A", "B", "S1", "A2", "R", "P", "Q"})
            TextDictionary.insert(t, t);
    }
    void cleanup()
    {
        m_frame.reset();
        m_window.reset();
        resetFrameRegistry();
        // Emptied so that no texts carry over into later tests.
        TextDictionary.clear();
    }

    void entriesFollowTheirAnchors_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("droppedLogged");

        const QString sep = "<separator/>";
        // A sub-menu {S} holding one entry, S1.
        const QString sub = "<menu title=\"S\" id=\"{S}\">" + action("S1") + "</menu>";
        // A separator follows the entry written before it: X, then the line, then Y and Z.
        QTest::newRow("separator after X") << action("X") + sep + action("Y") + action("Z")
                                           << QStringList{"X", "-", "Y", "Z"} << false;
        QTest::newRow("separators after X and Y") << action("X") + sep + action("Y") + sep + action("Z")
                                                  << QStringList{"X", "-", "Y", "-", "Z"} << false;
        QTest::newRow("two separators after X") << action("X") + sep + sep + action("Y")
                                                << QStringList{"X", "-", "-", "Y"} << false;
        // The sub-menu is hung on A, its anchor, instead of being added as a new entry, so the
        // menu holds A with a sub-menu, then B.
        QTest::newRow("nested menu after A") << action("A") + sub + action("B") << QStringList{"A>", "B"} << false;
        // The sub-menu does not become an anchor itself, so the separator after it still follows
        // A.
        QTest::newRow("separator after a nested menu anchors to A")
            << action("A") + sub + sep + action("B") << QStringList{"A>", "-", "B"} << false;
        // The comment node is not an anchor, so the separator stays after X.
        QTest::newRow("comment passed over") << action("X") + "<!-- c -->" + sep + action("Y")
                                             << QStringList{"X", "-", "Y"} << false;
        // Nothing comes before it to anchor to, so it is dropped and the drop is logged.
        QTest::newRow("separator written first is dropped") << sep + action("X") + action("Y")
                                                              << QStringList{"X", "Y"} << true;
        QTest::newRow("nested menu written first is dropped") << sub + action("X") << QStringList{"X"} << true;
        // The note's id names nothing in this menu, so the separator goes nowhere; unlike a
        // leading separator, nothing is logged.
        QTest::newRow("separator anchored outside the menu adds nothing")
            << action("X") + "<note text=\"n\" id=\"{elsewhere}\"/>" + sep + action("Y") << QStringList{"X", "Y"}
            << false;
    }
    void entriesFollowTheirAnchors()
    {
        QFETCH(QString, body);
        QFETCH(QStringList, expected);
        QFETCH(bool, droppedLogged);
        LogCapture log;
        buildMenu(body);
        QMenu* built = menu(kMenuId);
        QVERIFY(built);
        QCOMPARE(entries(built), expected);
        // The drop message must appear in exactly the rows that expect it and be absent from all
        // others.
        QCOMPARE(log.containsPart("before its first entry is dropped"), droppedLogged);
    }

    void subMenuKeepsItsAnchorsText()
    {
        // The anchor keeps its own text, A, instead of taking the sub-menu's title, S.
        buildMenu(action("A") + "<menu title=\"S\" id=\"{S}\">" + action("S1") + "</menu>");
        QAction* a = actionOf("{A}");
        QVERIFY(a);
        QCOMPARE(a->text(), QString("A"));
        QCOMPARE(a->menu(), menu("{S}"));
        QCOMPARE(entries(a->menu()), QStringList{"S1"});
    }

    // Sub-menus, nested ones too, go with the menu they are written in,
    // which goes with the main window.
    void subMenusGoWithTheirMenu()
    {
        // {S2} is anchored to S1 inside {S}, two levels below the top menu.
        buildMenu(action("A") + "<menu title=\"S\" id=\"{S}\">" + action("S1") +
                  "<menu title=\"S2\" id=\"{S2}\">" + action("Y") + "</menu></menu>" + action("B"));
        const QPointer<QMenu> top = menu(kMenuId);
        const QPointer<QMenu> sub = menu("{S}");
        const QPointer<QMenu> nested = menu("{S2}");
        QVERIFY(top && sub && nested);
        QCOMPARE(actionOf("{A}")->menu(), sub.data());
        QCOMPARE(actionOf("{S1}")->menu(), nested.data());
        // Destroying the main window destroys all three menus, as the guarded pointers show.
        m_window.reset();
        QVERIFY(!top);
        QVERIFY(!sub);
        QVERIFY(!nested);
    }

    void subMenuWithoutUsableAnchorIsDropped_data()
    {
        QTest::addColumn<QString>("body");
        // the anchor's id is registered nowhere
        QTest::newRow("unregistered anchor") << QString("<note text=\"n\" id=\"{nowhere}\"/>"
                                                        "<menu title=\"S\" id=\"{S}\">" + action("S1") + "</menu>");
        // the anchor names a menu, not an action
        QTest::newRow("anchor is a menu") << QString("<note text=\"n\" id=\"" + kMenuId + "\"/>"
                                                     "<menu title=\"S\" id=\"{S}\">" + action("S1") + "</menu>");
        // the anchor's id is taken over by an entry of the sub-menu itself
        QTest::newRow("anchor inside the sub-menu") << action("A") + "<menu title=\"S\" id=\"{S}\">" +
                                                           action("A2", "{A}") + "</menu>";
    }
    void subMenuWithoutUsableAnchorIsDropped()
    {
        QFETCH(QString, body);
        buildMenu(body);
        // The dropped sub-menu is neither registered nor attached to any entry of the top menu.
        QVERIFY(!registered("{S}"));
        for (QAction* a : menu(kMenuId)->actions())
            QVERIFY(!a->menu());
    }

    void enabledFlag_data()
    {
        QTest::addColumn<QString>("attribute");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("1") << "enabled=\"1\"" << true;
        // Any non-zero integer enables the action, negative ones too. A value of 0, an empty
        // value, a word or no attribute leaves it disabled.
        QTest::newRow("7") << "enabled=\"7\"" << true;
        QTest::newRow("-1") << "enabled=\"-1\"" << true;
        QTest::newRow("0") << "enabled=\"0\"" << false;
        QTest::newRow("empty") << "enabled=\"\"" << false;
        QTest::newRow("word") << "enabled=\"true\"" << false;
        QTest::newRow("missing") << "" << false;
    }
    void enabledFlag()
    {
        QFETCH(QString, attribute);
        QFETCH(bool, enabled);
        buildMenu("<action text=\"X\" id=\"{X}\" " + attribute + "/>");
        QCOMPARE(actionOf("{X}")->isEnabled(), enabled);
    }

    void actionShortcutAndIcon()
    {
        buildMenu("<action text=\"X\" id=\"{X}\" shortcut=\"Ctrl+N\" icon=\"\" enabled=\"1\"/>" + action("Y"));
        // The shortcut text is parsed into a key sequence. An empty icon attribute gives a null
        // icon, and no shortcut attribute gives an empty sequence.
        QCOMPARE(actionOf("{X}")->shortcut(), QKeySequence(Qt::CTRL + Qt::Key_N));
        QVERIFY(actionOf("{X}")->icon().isNull());
        QVERIFY(actionOf("{Y}")->shortcut().isEmpty());
        // Actions are parented to the main window, not to their menu.
        QCOMPARE(actionOf("{X}")->parent(), m_window.get());
    }

    void menuBarHoldsTheMenusInOrderAndNoContextMenu()
    {
        // document element of any name; a context menu written first
        build("<Anything><Rmenu title=\"R\" id=\"{R}\">" + action("X") +
              "</Rmenu><menu title=\"P\" id=\"{P}\">" + action("Y") + "</menu><menu title=\"Q\" id=\"{Q}\">" +
              action("Z") + "</menu></Anything>");
        // Only menu elements land on the menu bar, in file order; the context menu written first
        // is not among them.
        QStringList titles;
        for (QAction* a : m_window->menuBar()->actions())
            titles << a->text();
        QCOMPARE(titles, (QStringList{"P", "Q"}));
        // The Rmenu is still built and registered, with its entries and a minimum width of 170.
        QMenu* context = menu("{R}");
        QVERIFY(context);
        QCOMPARE(entries(context), QStringList{"X"});
        QCOMPARE(context->minimumWidth(), 170);

        QObject* object = nullptr;
        // After a lookup of {R}, toMenu returns the context menu; after a lookup of {X}, an
        // action, it returns null.
        QVERIFY(CEnvironment::instance()->findObject("{R}", &object));
        QCOMPARE(CFrmMenu::toMenu(), context);
        QVERIFY(CEnvironment::instance()->findObject("{X}", &object));
        QVERIFY(!CFrmMenu::toMenu()); // an action asked for as a menu
    }

    void duplicateIdsFindTheLaterOne()
    {
        // Both actions are built, each in its own menu. The registry keeps the later one under
        // {D}, so the lookup finds Y.
        build("<M><menu title=\"P\" id=\"{P}\">" + action("X", "{D}") + "</menu><menu title=\"Q\" id=\"{Q}\">" +
              action("Y", "{D}") + "</menu></M>");
        QCOMPARE(actionOf("{D}")->text(), QString("Y"));
        QCOMPARE(entries(menu("{P}")), QStringList{"X"});
        QCOMPARE(entries(menu("{Q}")), QStringList{"Y"});
    }

    void unreadableFileBuildsNothing_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: no file at all
        QTest::addColumn<bool>("encipher");
        QTest::addColumn<QString>("why");
        // With no file at all, the reason logged is no such file.
        QTest::newRow("missing") << QByteArray() << false << "no such file";
        // Unenciphered content fails before any parsing. The expected reasons end in 33 and 10,
        // the byte lengths of these two contents.
        QTest::newRow("plain xml") << QByteArray("<M><menu title=\"P\" id=\"{P}\"/></M>") << false
                                   << "密文字符长度必须为16的倍数！现在的长度为33";
        // This file is enciphered correctly, but its menu element is never closed, so parsing
        // fails.
        QTest::newRow("broken xml") << QByteArray("<M><menu title=\"P\" id=\"{P}\"></M>") << true << "not XML";
        QTest::newRow("short garbage") << QByteArray("0123456789") << false
                                       << "密文字符长度必须为16的倍数！现在的长度为10";
    }
    void unreadableFileBuildsNothing()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, encipher);
        QFETCH(QString, why);
        QFile::remove(path());
        if (encipher)
            QVERIFY(writeEnciphered(path(), QString::fromUtf8(content)));
        else if (!content.isEmpty())
            QVERIFY(writeWholeFile(path(), content));
        // The registry holds one earlier object: a failed load must neither add entries nor remove
        // this one.
        QObject earlier;
        FrmObjectMap objects;
        objects["{E}"] = &earlier;
        CFrmModuleMgr::instance()->setObjects(objects);

        LogCapture log;
        CFrmMenu frame(path());
        frame.load();
        // On failure the whole log is printed, to show what was written instead.
        QVERIFY2(log.contains(QString::fromUtf8("打开%1路径失败: %2").arg(path(), why)),
                 qPrintable(log.messages().join('\n')));
        QVERIFY(m_window->menuBar()->actions().isEmpty());
        CFrmModuleMgr::instance()->getObjects(objects);
        QCOMPARE(objects.size(), size_t(1));
        QCOMPARE(objects["{E}"], &earlier);
    }

    void fileByEdition()
    {
        // Edition 1 gives Menu.xml and edition 2 gives Menu_Snmp.xml, both under the given
        // folder's Config; any other edition gives an empty path.
        QCOMPARE(CFrmMenu::menuFilePath(1, "/app"), QString("/app/Config/Menu.xml"));
        QCOMPARE(CFrmMenu::menuFilePath(2, "/app"), QString("/app/Config/Menu_Snmp.xml"));
        QCOMPARE(CFrmMenu::menuFilePath(0, "/app"), QString());

    }

    // No edition, no menu file: the log names the edition file and why,
    // once; a file its reader could not read that reader names.
    void noEditionNamesTheEditionFile_data()
    {
        QTest::addColumn<QString>("kind"); // what lies at connProtocol.ini
        QTest::addColumn<QString>("line");
        // An empty file and an edition of 7 both read as no edition.
        QTest::newRow("no edition") << "empty" << "%1 names no edition: no menu file";
        QTest::newRow("edition 7") << "7" << "%1 names no edition: no menu file";
        // The file is simply left removed.
        QTest::newRow("missing") << "missing" << "%1 not read (no such file)";
        QTest::newRow("a pipe") << "pipe" << "%1 not read (not a plain file)";
        // A symbolic link pointing to itself, so opening it fails with a link loop.
        QTest::newRow("links round") << "loop" << "%1 not read (Too many levels of symbolic links)";
    }
    void noEditionNamesTheEditionFile()
    {
        QFETCH(QString, kind);
        QFETCH(QString, line);
        QTemporaryDir folder;
        // Creates the edition file in this folder; it is removed next so that each row can put its
        // own kind there.
        initConnProtocolIni(folder.path());
        // Cached settings are dropped so the edition is read from this folder's file.
        resetSettingsCaches();
        const QString file = folder.filePath("connProtocol.ini");
        QVERIFY(QFile::remove(file));
        if (kind == "empty")
            QVERIFY(writeWholeFile(file, ""));
        else if (kind == "7")
            QVERIFY(writeWholeFile(file, "[CONN]\nPROTOCOL=7\n"));
        else if (kind == "pipe")
            QVERIFY(makePipe(file));
        else if (kind == "loop")
            QVERIFY(QFile::link(file, file));

        LogCapture log;
        // As the program starts its menus: the edition read, then the menus.
        QCOMPARE(CFrmMenu::menuFilePath(getConnProtocol(), folder.path()), QString());
        // A loader with an empty path builds nothing and records the unusable edition file
        // together with its path.
        CFrmMenu frame{QString()};
        frame.load();
        QVERIFY(m_window->menuBar()->actions().isEmpty());
        QVERIFY(frame.unusable());
        QCOMPARE(frame.unusable()->path, file);
        // The edition file appears in exactly one log line: the one carrying the row's reason
        // after --->.
        QCOMPARE(log.messages().filter(file).size(), 1);
        QVERIFY2(log.contains("--->" + line.arg(file)), qPrintable(log.messages().join('\n')));
        // No generic open-failure line is logged for the empty menu path.
        QVERIFY(!log.containsPart(QString::fromUtf8("打开路径失败")));
        // Cleared again so that later tests do not keep the settings read from this temporary
        // folder.
        resetSettingsCaches();
    }

    void languageChangeRetextsMenuBarAndActions()
    {
        // Builds a menu-bar menu with entries and a sub-menu, plus a context menu, all shown with
        // identity texts.
        build("<M><menu title=\"P\" id=\"{P}\">" + action("X") + action("A") + "<menu title=\"S\" id=\"{S}\">" +
              action("S1") + "</menu></menu><Rmenu title=\"R\" id=\"{R}\">" + action("Y") + "</Rmenu></M>");
        QCOMPARE(menu("{P}")->title(), QString("P"));
        QCOMPARE(menu("{R}")->title(), QString("R"));

        // Now each text maps to an en- version, except X, which is absent.
        TextDictionary.clear();
        for (const char* t : {"P", "X", "A", "S1", "Y", "R", "S"})
            TextDictionary.insert(t, QString("en-") + t);
        TextDictionary.remove("X"); // a text the dictionary lacks reads empty
        // Retranslation runs in event handlers, so the posted events must be processed before
        // checking.
        postRetranslateEvents();
        QCoreApplication::processEvents();

        // The menu bar's first entry is menu P, now titled en-P.
        QCOMPARE(m_window->menuBar()->actions().at(0)->text(), QString("en-P"));
        // X has no dictionary entry, so its text is empty after the change.
        QCOMPARE(actionOf("{X}")->text(), QString());
        QCOMPARE(actionOf("{A}")->text(), QString("en-A"));
        QCOMPARE(actionOf("{S1}")->text(), QString("en-S1"));
        QCOMPARE(actionOf("{Y}")->text(), QString("en-Y"));
        QCOMPARE(menu("{R}")->title(), QString("R")); // context-menu titles stay
    }

    void missingTextShowsEmpty()
    {
        // The text is absent from the identity dictionary set in init, so the action, registered
        // as {unknown text}, shows empty.
        buildMenu(action("unknown text"));
        QCOMPARE(actionOf("{unknown text}")->text(), QString());
    }
};

QTEST_MAIN(TestFrmMenu)
#include "tst_frmmenu.moc"
