// The device list widget on its own: rows added from creation records, the
// duplicate refusal, selection by left press, selectFirstItem and
// reselectCurrentItem, and the device context menu of the program's own
// menu file on right presses, answered while it runs.

#include "app/appcontext.h"
#include "devicelistsupport.h"
#include "model/devicelistrole.h"
#include "monitor/surveillancelistwgt.h"
#include "widgets/extendlistwgtdelegate.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Keys have the form model, underscore, number; the tests expect the part before the underscore as
// the row's tooltip, so kKv11 shows "KV11(1-3kVA)".
const QString kZnd = QStringLiteral("ZND(60-1200kVA)_05002");
const QString kKv11 = QStringLiteral("KV11(1-3kVA)_03001");
const QString kKv31 = QStringLiteral("KV31(10-20kVA)_01002");

// Reads the item pointer carried by the i-th sigItemClicked emission; the spy can only record it
// because initTestCase registers QListWidgetItem* as a metatype.
QListWidgetItem* emitted(const QSignalSpy& spy, int i)
{
    return spy.at(i).at(0).value<QListWidgetItem*>();
}

// Collects the Selected role of every row in row order, e.g. {false, false, true} right after
// addThree; this role is what the tests check, besides the current row.
QList<bool> selectedFlags(const QListWidget& list)
{
    QList<bool> flags;
    for (int row = 0; row < list.count(); ++row)
        flags << list.item(row)->data(DeviceListRole::Selected).toBool();
    return flags;
}

} // namespace

class TestSurveillanceListWgt : public QObject
{
    Q_OBJECT
    std::unique_ptr<ProgramMenus> m_menus;
    // Created after m_menus in init and destroyed before it in cleanup, so the list never outlives
    // the menu objects it looks up.
    std::unique_ptr<SurveillanceListWgt> m_list;
    // Loaded once in initTestCase; table 1 gives the translated text the duplicate prompt must
    // carry.
    LanguageTables m_languages;

    SurveillanceListWgt& list() { return *m_list; }
    // QListWidget::item returns null for a row outside 0 to count minus one.
    QListWidgetItem* row(int r) { return m_list->item(r); }

    // Three rows, row 2 added last and so selected.
    void addThree()
    {
        // Each added row becomes current and the only selected one, so after the third add row 2
        // holds both.
        QVERIFY(list().addDeviceItem(serialRecord(kZnd)));
        QVERIFY(list().addDeviceItem(serialRecord(kKv11)));
        QVERIFY(list().addDeviceItem(serialRecord(kKv31)));
        QCOMPARE(list().count(), 3);
    }

private slots:
    void initTestCase()
    {
        initProgramResources();
        // Without this registration QSignalSpy could not store the QListWidgetItem* argument of
        // sigItemClicked.
        qRegisterMetaType<QListWidgetItem*>();
        // The language file is installed before the tables are loaded, so load() finds it.
        QVERIFY(installLanguageFile(1));
        QVERIFY(m_languages.load());
    }
    void init()
    {
        m_menus = std::make_unique<ProgramMenus>();
        // The context menu must exist before the list is built;
        // withoutTheMenuRightPressOnlySelects removes it afterwards to test the other case.
        QVERIFY(ProgramMenus::object(SurveillanceListWgt::kContextMenuId));
        m_list = std::make_unique<SurveillanceListWgt>();
        m_list->resize(300, 400);
        m_list->show();
        // Waiting for exposure gives the rows real geometry, which visualItemRect and the
        // simulated presses rely on.
        QVERIFY(QTest::qWaitForWindowExposed(m_list.get()));
    }
    void cleanup()
    {
        m_list.reset();
        m_menus.reset();
    }

    void ownsItsDelegate()
    {
        auto* delegate = dynamic_cast<ExtendListWgtDelegate*>(list().itemDelegate());
        QVERIFY(delegate);
        // The delegate's parent is the list itself, so it goes away with the list.
        QCOMPARE(delegate->parent(), &list());
        QCOMPARE(list().minimumWidth(), 250);
    }

    void addDeviceItem_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("shown");
        // A non-empty nickname replaces the model as the shown name; the tooltip keeps the model
        // either way.
        QTest::newRow("no nickname") << kZnd << "" << "ZND(60-1200kVA)" << "ZND(60-1200kVA)";
        QTest::newRow("nickname") << kZnd << "机房A" << "ZND(60-1200kVA)" << "机房A";
        QTest::newRow("small model") << kKv11 << "" << "KV11(1-3kVA)" << "KV11(1-3kVA)";
        // A key with nothing before the underscore yields an empty model and an empty shown name,
        // yet the row is still added.
        QTest::newRow("empty model part") << "_05002" << "" << "" << "";
    }
    void addDeviceItem()
    {
        QFETCH(QString, key);
        QFETCH(QString, nickname);
        QFETCH(QString, model);
        QFETCH(QString, shown);
        // Adding a row makes it current and selected without emitting sigItemClicked, which the
        // last check confirms.
        QSignalSpy clicked(&list(), &SurveillanceListWgt::sigItemClicked);
        EXmlParser::DeviceBaseInfo info = serialRecord(key, "COM7", nickname);
        // Port and ip are set after serialRecord builds the record, so the TcpPort and IpAddress
        // roles show them copied from the record, the port kept as an int.
        info.port = 502;
        info.ip = "10.0.0.9";
        QListWidgetItem* item = list().addDeviceItem(info);
        QVERIFY(item);
        QCOMPARE(list().count(), 1);
        QCOMPARE(list().item(0), item);
        QCOMPARE(list().currentItem(), item);
        QCOMPARE(item->type(), int(QListWidgetItem::Type));
        QCOMPARE(item->data(DeviceListRole::DeviceName).toString(), key);
        QCOMPARE(item->data(Qt::ToolTipRole).toString(), model);
        QCOMPARE(item->data(DeviceListRole::DisplayName).toString(), shown);
        QCOMPARE(item->data(DeviceListRole::BaudRate).toString(), QString("9600"));
        QCOMPARE(item->data(DeviceListRole::Protocol).toString(), QString("RTU"));
        QCOMPARE(item->data(DeviceListRole::ComPort).toString(), QString("COM7"));
        QCOMPARE(item->data(DeviceListRole::Address).toString(), info.address);
        // A new row starts in the CREATE state, not polling, with no Alarms value at all.
        QCOMPARE(item->data(DeviceListRole::ConnState).toString(), QString("CREATE"));
        QCOMPARE(item->data(DeviceListRole::TcpPort).userType(), int(QMetaType::Int));
        QCOMPARE(item->data(DeviceListRole::TcpPort).toInt(), 502);
        QCOMPARE(item->data(DeviceListRole::IpAddress).toString(), QString("10.0.0.9"));
        QCOMPARE(item->data(DeviceListRole::Polling).userType(), int(QMetaType::Bool));
        QCOMPARE(item->data(DeviceListRole::Polling).toBool(), false);
        QCOMPARE(item->data(DeviceListRole::Selected).toBool(), true);
        QVERIFY(!item->data(DeviceListRole::Alarms).isValid());
        QCOMPARE(clicked.count(), 0);
    }

    void newRowIsTheOnlySelectedOne()
    {
        addThree();
        QCOMPARE(selectedFlags(list()), (QList<bool>{false, false, true}));
        QCOMPARE(list().currentRow(), 2);
        QCOMPARE(list().deviceItem(kKv11), row(1));
        // Lookup is by the whole key: the model part alone finds nothing.
        QVERIFY(!list().deviceItem("KV11(1-3kVA)"));
    }

    void duplicateKeyIsRefused()
    {
        PromptRecorder prompts;
        QVERIFY(list().addDeviceItem(serialRecord(kZnd)));
        QVERIFY(list().addDeviceItem(serialRecord(kKv11)));
        // The key alone decides: the same key with another port and a nickname is refused, with
        // null returned.
        QVERIFY(!list().addDeviceItem(serialRecord(kZnd, "COM9", "机房A")));
        QCOMPARE(list().count(), 2);
        const QString translated = m_languages.languages[1].value("重复创建");
        QVERIFY(!translated.isEmpty());
        // Exactly one prompt is raised, titled PROMPT, with the text from language table 1.
        QCOMPARE(prompts.prompts(), (QList<QPair<QString, QString>>{{"PROMPT", translated}}));
        // The listed row and the selection stay as they were.
        QCOMPARE(row(0)->data(DeviceListRole::DisplayName).toString(), QString("ZND(60-1200kVA)"));
        // Row 0 keeps the port of its own record, COM199, not COM9 from the refused one.
        QCOMPARE(row(0)->data(DeviceListRole::ComPort).toString(), QString("COM199"));
        QCOMPARE(selectedFlags(list()), (QList<bool>{false, true}));
        // A refused add leaves the selection and the current row on the last accepted row.
        QCOMPARE(list().currentRow(), 1);
    }

    void leftPressSelects()
    {
        addThree();
        list().setCurrentRow(0);
        // The spy starts after setCurrentRow, so only the press is counted.
        QSignalSpy clicked(&list(), &SurveillanceListWgt::sigItemClicked);
        pressRow(&list(), row(1), Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(emitted(clicked, 0), row(1));
        QCOMPARE(selectedFlags(list()), (QList<bool>{false, true, false}));
        QCOMPARE(list().currentRow(), 1);
    }

    void pressOnEmptySpaceChangesNothing_data()
    {
        QTest::addColumn<int>("button");
        QTest::newRow("left") << int(Qt::LeftButton);
        QTest::newRow("right") << int(Qt::RightButton);
    }
    void pressOnEmptySpaceChangesNothing()
    {
        QFETCH(int, button);
        addThree();
        // Forty pixels below the last row, still inside the 400-pixel list, where itemAt finds no
        // row.
        const QPoint below(20, list().visualItemRect(row(2)).bottom() + 40);
        QVERIFY(!list().itemAt(below));
        QSignalSpy clicked(&list(), &SurveillanceListWgt::sigItemClicked);
        ContextMenuDriver menu;
        menu.arm();
        pressAt(&list(), below, Qt::MouseButton(button));
        QVERIFY(!menu.shown());
        QCOMPARE(clicked.count(), 0);
        // Neither button emits, opens the menu or moves the Selected flags when no row is under
        // the press.
        QCOMPARE(selectedFlags(list()), (QList<bool>{false, false, true}));
    }

    void selectFirstAndReselect()
    {
        QSignalSpy clicked(&list(), &SurveillanceListWgt::sigItemClicked);
        list().selectFirstItem();
        list().reselectCurrentItem();
        // On an empty list both calls return without emitting.
        QCOMPARE(clicked.count(), 0); // empty list

        addThree();
        list().selectFirstItem();
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(emitted(clicked, 0), row(0));
        QCOMPARE(selectedFlags(list()), (QList<bool>{true, false, false}));
        QCOMPARE(list().currentRow(), 0);

        list().setCurrentRow(1);
        // reselectCurrentItem emits for whichever row is current, here row 1 after setCurrentRow,
        // and moves the Selected flag to it.
        list().reselectCurrentItem();
        QCOMPARE(clicked.count(), 2);
        QCOMPARE(emitted(clicked, 1), row(1));
        QCOMPARE(selectedFlags(list()), (QList<bool>{false, true, false}));
    }

    void contextMenuEntries_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QStringList>("alarms");
        QTest::addColumn<bool>("connect");
        QTest::addColumn<bool>("disconnect");
        QTest::addColumn<bool>("warnings");
        const QStringList none;
        const QStringList three{"市电异常", "电池低压", "模块1故障"};
        // Connect shows for every state but exactly "CONN", disconnect only for it, warnings
        // whenever Alarms is non-empty, and delete always.
        QTest::newRow("connected") << "CONN" << none << false << true << false;
        QTest::newRow("connected with alarms") << "CONN" << three << false << true << true;
        QTest::newRow("created") << "CREATE" << none << true << false << false;
        QTest::newRow("disconnected") << "UNCONN" << none << true << false << false;
        QTest::newRow("timed out") << "TIMEOUT" << three << true << false << true;
        // The state is compared case-sensitively: "conn" counts as not connected.
        QTest::newRow("state in lower case") << "conn" << none << true << false << false;
        // One empty alarm text still makes a non-empty list, so warnings shows.
        QTest::newRow("one empty alarm text") << "CONN" << QStringList{""} << false << true << true;
    }
    void contextMenuEntries()
    {
        QFETCH(QString, state);
        QFETCH(QStringList, alarms);
        QFETCH(bool, connect);
        QFETCH(bool, disconnect);
        QFETCH(bool, warnings);
        addThree();
        // The menu of the previous row showed the opposite entries.
        QListWidgetItem* other = row(1);
        // Row 1 gets the opposite state and alarm presence, so a menu that kept its previous
        // entries would fail the checks below.
        other->setData(DeviceListRole::ConnState, state == "CONN" ? "CREATE" : "CONN");
        other->setData(DeviceListRole::Alarms, alarms.isEmpty() ? QStringList{"x"} : QStringList());
        ContextMenuDriver menu;
        menu.arm();
        pressRow(&list(), other, Qt::RightButton);
        QVERIFY(menu.shown());

        QListWidgetItem* item = row(2);
        item->setData(DeviceListRole::ConnState, state);
        item->setData(DeviceListRole::Alarms, alarms);
        // A left press selects row 2 first, so the right press on it emits nothing.
        pressRow(&list(), item, Qt::LeftButton);
        QSignalSpy clicked(&list(), &SurveillanceListWgt::sigItemClicked);
        menu.arm();
        // The driver is armed again because each arm covers one shown menu.
        pressRow(&list(), item, Qt::RightButton);
        QVERIFY(menu.shown());
        QCOMPARE(clicked.count(), 0); // the selected device stays selected
        QCOMPARE(menu.showsAction(ProgramMenus::action(SurveillanceListWgt::kConnectActionId)), connect);
        QCOMPARE(menu.showsAction(ProgramMenus::action(SurveillanceListWgt::kDisconnectActionId)), disconnect);
        QCOMPARE(menu.showsAction(ProgramMenus::action(SurveillanceListWgt::kShowWarningsActionId)), warnings);
        QVERIFY(menu.showsAction(ProgramMenus::action(SurveillanceListWgt::kDeleteActionId)));
    }

    // The menu opened on row B while A is selected is B's: B becomes the
    // selected device first, and the action chosen acts on B.
    void rightPressOnAnotherRowActsOnIt_data()
    {
        QTest::addColumn<QByteArray>("actionId");
        QTest::newRow("connect") << QByteArray(SurveillanceListWgt::kConnectActionId);
        QTest::newRow("delete") << QByteArray(SurveillanceListWgt::kDeleteActionId);
    }
    void rightPressOnAnotherRowActsOnIt()
    {
        QFETCH(QByteArray, actionId);
        addThree();
        QListWidgetItem* a = row(2);
        QListWidgetItem* b = row(0);
        QCOMPARE(list().currentItem(), a);
        QSignalSpy clicked(&list(), &SurveillanceListWgt::sigItemClicked);
        QAction* action = ProgramMenus::action(actionId.constData());
        QVERIFY(action);
        QStringList actedOn;
        // As the device list's handlers do: act on the list's current row;
        // delete removes it.
        const bool deletes = actionId == SurveillanceListWgt::kDeleteActionId;
        // The handler runs while the menu is up, after the right press has already made b current.
        QMetaObject::Connection handler = connect(action, &QAction::triggered, this, [&] {
            QListWidgetItem* current = list().currentItem();
            actedOn << current->data(DeviceListRole::DeviceName).toString();
            if (deletes)
                delete current;
        });
        ContextMenuDriver menu;
        menu.arm(action);
        pressRow(&list(), b, Qt::RightButton);
        // Disconnected before the captured locals go out of scope.
        disconnect(handler);
        QVERIFY(menu.shown());
        // The right press on b emits once for b before the action is chosen, so the handler acts
        // on kZnd, not on row 2.
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(emitted(clicked, 0), b);
        QCOMPARE(actedOn, QStringList{kZnd});
        if (deletes) {
            // Deleting row 0 leaves two rows, and the remaining keys still resolve.
            QCOMPARE(list().count(), 2);
            QVERIFY(!list().deviceItem(kZnd));
            QVERIFY(list().deviceItem(kKv31));
        } else {
            QCOMPARE(selectedFlags(list()), (QList<bool>{true, false, false}));
            QCOMPARE(list().currentItem(), b);
        }
    }

    void withoutTheMenuRightPressOnlySelects()
    {
        addThree();
        // With the menu objects forgotten, a right press falls back to selecting the row and
        // emitting sigItemClicked.
        ProgramMenus::forgetObjects();
        QSignalSpy clicked(&list(), &SurveillanceListWgt::sigItemClicked);
        ContextMenuDriver menu;
        menu.arm();
        pressRow(&list(), row(0), Qt::RightButton);
        QVERIFY(!menu.shown());
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(selectedFlags(list()), (QList<bool>{true, false, false}));
        QCOMPARE(list().currentRow(), 0);
    }

    void leftPressShowsNoMenu()
    {
        addThree();
        ContextMenuDriver menu;
        menu.arm();
        pressRow(&list(), row(0), Qt::LeftButton);
        // Neither the left nor the middle button opens the menu.
        pressRow(&list(), row(0), Qt::MiddleButton);
        QVERIFY(!menu.shown());
    }
};

QTEST_MAIN(TestSurveillanceListWgt)
#include "tst_surveillancelistwgt.moc"
