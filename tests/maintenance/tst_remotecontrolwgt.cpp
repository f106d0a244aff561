// The remote-command page offscreen, with device profiles built from the
// sample command descriptions, the selected device and its lock state set
// by the test, and the page's commands recorded from the bus. Run once per
// edition (UPS_TEST_EDITION): serial commands go to sigSendCommandContorl,
// card commands to sigSNMPSettingUps.

#include "maintenance/remotecontrolwgt.h"

#include "app/appcontext.h"
#include "app/lockmap.h"
#include "app/messagebus.h"
#include "app/textdictionary.h"
#include "model/deviceinfomgr.h"
#include "model/devicelistrole.h"
#include "model/deviceprofile.h"
#include "pagesupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest>

#include <memory>

using namespace EXmlParser;

namespace {

const QString kZx = "ZNX/ZEX(10-600kVA)_COM1_1";
const QString kZnd = "ZND(60-1200kVA)_COM1_2";
const QString kKv31 = "KV31(10-20kVA)_COM1_3";
const QString kCard = "SNMP(Auto)_127.0.0.1";
// Folder of the sample command descriptions; file names are appended with no separator, so the
// trailing slash must stay.
const QString kCommands = QStringLiteral(UPS_BIN_DIR "/Config/DeviceInfoMgr/DeviceCommandInfo/");

// A device whose commands are read from the sample description `file`.
DeviceProfile describedDevice(const QString& name, const QString& key, const QString& file)
{
    // The profile carries only a name, a model key and a command table; status words and online
    // units stay at their defaults until a test sets them through change().
    DeviceProfile profile;
    profile.baseInfo.Name = name;
    profile.baseInfo.DeviceModelType = key;
    DeviceInfoMgr loader{QStringLiteral(UPS_BIN_DIR)};
    // Reads the description's groups and commands into profile.commandTable; the loader is rooted
    // at the build's binary folder.
    loader.loadCommands(kCommands + file, profile.commandTable);
    return profile;
}

QComboBox* combo(const QTableWidget* table, int row, int column)
{
    // Gives null when the cell holds no widget or a widget of another type, so callers can QVERIFY
    // the result instead of crashing.
    return qobject_cast<QComboBox*>(table->cellWidget(row, column));
}

QPushButton* execButton(const QTableWidget* table, int row)
{
    // Column 3 holds each row's Execute button; column 2 holds the command box, and column 1 holds
    // the chosen-command field or the module chooser.
    return qobject_cast<QPushButton*>(table->cellWidget(row, 3));
}

} // namespace

class TestRemoteControlWgt : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Owns the list item handed to AppContext as the current item; cleanup clears the context
    // before resetting this, so the context never holds a deleted item.
    std::unique_ptr<QListWidgetItem> m_selected;
    std::unique_ptr<RemoteControlWgt> m_page;
    // Recreated for each test, so a test sees only the prompts its own page raised.
    std::unique_ptr<PromptRecorder> m_prompts;
    QStringList m_sent; // "device reg=value" (serial) or "device {map}" (card)

    // Edition 1 is the serial edition; construction checks that the page's connMode() equals
    // testEdition().
    static bool serial() { return testEdition() == 1; }

    void select(const QString& name)
    {
        // A fresh item replaces and deletes the previous one; ConnState is set to CONN so the
        // selection looks like a connected device.
        m_selected = std::make_unique<QListWidgetItem>();
        m_selected->setData(DeviceListRole::DeviceName, name);
        m_selected->setData(DeviceListRole::ConnState, "CONN");
        AppContext::instance().setCurrentItem(m_selected.get());
    }
    void open(const QString& name)
    {
        // Opening builds the command table from the stored profile of that name; m_sent is cleared
        // afterwards so only later clicks are compared.
        m_page->setDeviceJson(QJsonObject{{"DeviceName", name}});
        m_sent.clear();
    }
    void store(const DeviceProfile& profile)
    {
        // Every stored device starts with lock state 1; only gate() tries other states, and it
        // puts 1 back.
        AppContext::instance().setDeviceProfile(profile.baseInfo.Name, profile);
        setUpsLockState(profile.baseInfo.Name, "1");
    }
    template <typename Change> void change(const QString& name, Change how)
    {
        // Read-modify-write of a stored profile. A failed lookup makes QVERIFY return from this
        // helper only: the failure is recorded, but the test body goes on.
        DeviceProfile profile;
        QVERIFY(AppContext::instance().getDeviceProfile(name, profile));
        how(profile);
        AppContext::instance().setDeviceProfile(name, profile);
    }
    QStringList takeSent()
    {
        // Returns the recorded sends and empties the list, so consecutive checks in one test each
        // see only the new sends.
        const QStringList s = m_sent;
        m_sent.clear();
        return s;
    }

private slots:
    void initTestCase()
    {
        initProgramResources();
        useSettingsFolder(m_dir.path(), testEdition());
        CMessageBus* bus = AppContext::instance().messageBus();
        QVERIFY(bus);
        connect(bus, &CMessageBus::sigSendCommandContorl, this, [this](QString d, int r, uint16 v) {
            // Serial sends record the register in decimal and the value as four zero-padded hex
            // digits. For example, register 353 with value 513 becomes "353=0x0201".
            m_sent << QStringLiteral("%1 %2=0x%3").arg(d).arg(r).arg(v, 4, 16, QChar('0'));
        });
        connect(bus, &CMessageBus::sigSNMPSettingUps, this, [this](QString d, QMap<QString, QString> map) {
            // QMap iterates in key order, so a card send with several entries is always recorded
            // in the same order.
            QStringList entries;
            for (auto it = map.cbegin(); it != map.cend(); ++it)
                entries << it.key() + ":" + it.value();
            m_sent << d + " {" + entries.join(",") + "}";
        });
        // ZX and ZND load the same modular description, but modules_data shows they build
        // different module lists under their different model keys.
        store(describedDevice(kZx, "ZX", "ModularCommand.xml"));
        store(describedDevice(kZnd, "ZND", "ModularCommand.xml"));
        store(describedDevice(kKv31, "KV", "KVCommand.xml"));
        store(describedDevice(kCard, "SNMP", "SnmpCommand.xml"));
    }
    void init()
    {
        // Each test starts with an empty dictionary, so any text a test did not insert translates
        // to an empty string (see rows).
        TextDictionary.clear();
        m_prompts = std::make_unique<PromptRecorder>();
        m_page = std::make_unique<RemoteControlWgt>();
        // Shown because preselection acts only on a visible page.
        m_page->show();
        m_sent.clear();
    }
    void cleanup()
    {
        m_page.reset();
        AppContext::instance().clearCurrentItem();
        m_selected.reset();
        m_prompts.reset();
    }

    void construction()
    {
        QCOMPARE(m_page->size(), QSize(1124, 330));
        // The page takes its connection mode from the edition the settings folder was prepared for
        // in initTestCase.
        QCOMPARE(m_page->connMode(), testEdition());
        QCOMPARE(m_page->commandTable()->rowCount(), 0);
    }

    // One row per group in description order; translated texts; the chosen
    // command shown beside the command box of a row without modules.
    void rows()
    {
        // Only these four texts are translated; the second group's name is left out to show the
        // empty result.
        TextDictionary.insert("开关机", "On/Off");
        TextDictionary.insert("开机", "Turn on");
        TextDictionary.insert("关机", "Turn off");
        TextDictionary.insert("执行", "Execute");
        open(kKv31);
        QTableWidget* table = m_page->commandTable();
        QCOMPARE(table->columnCount(), 4);
        // The KV description has two groups, hence two rows.
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(table->item(0, 0)->text(), QString("On/Off"));
        QCOMPARE(table->item(1, 0)->text(), QString()); // "测试与维护" is not in this dictionary
        QCOMPARE(comboItems(combo(table, 0, 2)), (QStringList{"Turn on", "Turn off"}));
        // A row without modules has a read-only field in column 1 that follows the command box's
        // current text, including later index changes.
        auto* chosen = qobject_cast<QLineEdit*>(table->cellWidget(0, 1));
        QVERIFY(chosen && chosen->isReadOnly());
        QCOMPARE(chosen->text(), QString("Turn on"));
        combo(table, 0, 2)->setCurrentIndex(1);
        QCOMPARE(chosen->text(), QString("Turn off"));
        QCOMPARE(execButton(table, 0)->text(), QString("Execute"));
        // commandBoxes() lists the column-2 boxes in row order.
        QCOMPARE(m_page->commandBoxes().size(), 2);
        QCOMPARE(m_page->commandBoxes().first(), combo(table, 0, 2));

        // A device that is not known leaves the table empty.
        open("nobody");
        QCOMPARE(table->rowCount(), 0);
        QVERIFY(m_page->commandBoxes().isEmpty());
    }

    void modules_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<int>("low");
        QTest::addColumn<int>("high");
        QTest::addColumn<QStringList>("online");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QList<int>>("data");
        // Word 120 holds modules 1 to 16 by bit and word 119 holds modules 17 to 32. 0x0003 sets
        // bits 0 and 1 (modules 1 and 2), and 0x0004 in word 119 sets bit 2 (module 19). The
        // all-modules entry carries the data 127.
        QTest::newRow("ZX 3/4") << kZx << 0x0003 << 0x0004 << QStringList{"7"}
                                << QStringList{"模块1", "模块2", "模块19", "所有模块"} << QList<int>{1, 2, 19, 127};
        // ZX builds its list from the two words alone: with both words 0 there is no entry at all,
        // not even all modules, and the online list is ignored.
        QTest::newRow("ZX none") << kZx << 0 << 0 << QStringList{"1"} << QStringList{} << QList<int>{};
        // ZND builds its list from the online units instead: 0x00FF in word 120 adds nothing, and
        // all modules is offered even when no unit is online.
        QTest::newRow("ZND online 1, 2") << kZnd << 0x00FF << 0 << QStringList{"1", "2"}
                                         << QStringList{"模块1", "模块2", "所有模块"} << QList<int>{1, 2, 127};
        QTest::newRow("ZND none online") << kZnd << 0 << 0 << QStringList{} << QStringList{"所有模块"}
                                         << QList<int>{127};
    }
    void modules()
    {
        QFETCH(QString, device);
        QFETCH(int, low);
        QFETCH(int, high);
        QFETCH(QStringList, online);
        QFETCH(QStringList, items);
        QFETCH(QList<int>, data);
        // Identity entries keep the expected texts untranslated; each module item is the 模块 text
        // followed by its number.
        for (const char* text : {"模块", "所有模块"})
            TextDictionary.insert(QString::fromUtf8(text), QString::fromUtf8(text));
        change(device, [&](DeviceProfile& p) {
            p.statusTable.statusWord120 = low;
            p.statusTable.statusWord119 = high;
            p.statusTable.presentUnits = online;
        });
        open(device);
        // The modular description gives three rows; row 2 has a module chooser in column 1 in
        // place of the read-only field.
        QCOMPARE(m_page->commandTable()->rowCount(), 3);
        QComboBox* chooser = combo(m_page->commandTable(), 2, 1);
        QVERIFY(chooser);
        QCOMPARE(comboItems(chooser), items);
        QList<int> found;
        for (int i = 0; i < chooser->count(); ++i)
            found << chooser->itemData(i).toInt();
        QCOMPARE(found, data);
    }

    // Module 2 and all modules; the row's own command; both editions.
    void moduleCommand()
    {
        // Word 119 is set as well, because stored profiles keep the changes made by earlier tests.
        change(kZx, [](DeviceProfile& p) {
            p.statusTable.statusWord120 = 0x0003;
            p.statusTable.statusWord119 = 0;
        });
        select(kZx);
        open(kZx);
        QTableWidget* table = m_page->commandTable();
        QComboBox* chooser = combo(table, 2, 1);
        chooser->setCurrentIndex(chooser->findData(2));
        // Module 2 with the row's first command: the serial value has the module in the high byte
        // and the command in the low byte, 0x0201, which the card edition sends as decimal 513.
        execButton(table, 2)->click();
        chooser->setCurrentIndex(chooser->findData(127));
        combo(table, 2, 2)->setCurrentIndex(1); // "模块关机", value 2
        // All modules (127 = 0x7f) with command value 2 gives 0x7f02, which is decimal 32514.
        execButton(table, 2)->click();
        if (serial())
            QCOMPARE(takeSent(), (QStringList{kZx + " 353=0x0201", kZx + " 353=0x7f02"}));
        else
            QCOMPARE(takeSent(), (QStringList{kZx + " {353:513}", kZx + " {353:32514}"}));
        // With the device selected and unlocked, no prompt appears.
        QVERIFY(m_prompts->texts().isEmpty());
    }

    // Two groups of the same type: each row sends its own chosen command.
    void sameTypeGroups()
    {
        // A name of its own keeps this test's extra group out of the shared kKv31 profile.
        DeviceProfile profile = describedDevice("KV31(10-20kVA)_COM1_9", "KV", "KVCommand.xml");
        CommandGroup second;
        second.category = "第二组";
        second.type = "FunctionalCommand";
        second.commands << CommandInfo{"开机", "356", "5"} << CommandInfo{"关机", "356", "6"};
        // Inserted at index 1, the new group becomes row 1, between the description's two groups.
        profile.commandTable.groups.insert(1, second);
        store(profile);
        select(profile.baseInfo.Name);
        open(profile.baseInfo.Name);
        QTableWidget* table = m_page->commandTable();
        QCOMPARE(table->rowCount(), 3);
        combo(table, 1, 2)->setCurrentIndex(1);
        // Row 1 sends its own second command (356=6) and row 0 its first (350=1), in click order;
        // sharing a type does not make rows share a selection.
        execButton(table, 1)->click();
        execButton(table, 0)->click();
        const QString d = profile.baseInfo.Name;
        if (serial())
            QCOMPARE(takeSent(), (QStringList{d + " 356=0x0006", d + " 350=0x0001"}));
        else
            QCOMPARE(takeSent(), (QStringList{d + " {356:6}", d + " {350:1}"}));
    }

    // A register or value that is no number sends nothing (not 0).
    void notANumber()
    {
        DeviceProfile profile = describedDevice("KV31(10-20kVA)_COM1_8", "KV", "KVCommand.xml");
        // Spoils the value of row 0's first command and the register of row 1's first command;
        // clicking either row then sends nothing at all, not a 0.
        profile.commandTable.groups[0].commands[0].registerVal = "on";
        profile.commandTable.groups[1].commands[0].registerIndex = "";
        store(profile);
        select(profile.baseInfo.Name);
        open(profile.baseInfo.Name);
        execButton(m_page->commandTable(), 0)->click();
        execButton(m_page->commandTable(), 1)->click();
        QCOMPARE(takeSent(), QStringList());
        // Row 0's second command is intact, so choosing it sends exactly one command.
        combo(m_page->commandTable(), 0, 2)->setCurrentIndex(1);
        execButton(m_page->commandTable(), 0)->click();
        QCOMPARE(takeSent().size(), 1);
    }

    // The card edition's test command sends the description's texts.
    void cardTestCommand()
    {
        if (serial())
            QSKIP("card edition");
        select(kCard);
        open(kCard);
        QTableWidget* table = m_page->commandTable();
        // On the card, row 1 sends register 20081 with value 1 as a single map entry.
        execButton(table, 1)->click(); // "开始电池自检"
        QCOMPARE(takeSent(), QStringList{kCard + " {20081:1}"});
    }

    // The write gate: the page's device, selected, state "1".
    void gate_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("lock");
        QTest::addColumn<int>("sent");
        QTest::addColumn<QStringList>("prompts");
        // Only this row writes. State 2 raises the unlock prompt, while a missing lock record or a
        // wrong or absent selection refuses without any prompt.
        QTest::newRow("unlocked") << kKv31 << "1" << 1 << QStringList{};
        QTest::newRow("locked") << kKv31 << "2" << 0 << QStringList{"UPS解锁"};
        QTest::newRow("no lock record") << kKv31 << "" << 0 << QStringList{};
        QTest::newRow("other device selected") << kZnd << "1" << 0 << QStringList{};
        QTest::newRow("none selected") << "" << "1" << 0 << QStringList{};
    }
    void gate()
    {
        QFETCH(QString, selected);
        QFETCH(QString, lock);
        QFETCH(int, sent);
        QFETCH(QStringList, prompts);
        // An identity entry makes the recorded prompt text equal the dictionary key.
        TextDictionary.insert("UPS解锁", "UPS解锁");
        if (!selected.isEmpty())
            select(selected);
        open(kKv31);
        // An empty lock column removes the device's lock record altogether, rather than setting an
        // empty state.
        if (lock.isEmpty())
            removeUpsLockInfo(kKv31);
        else
            setUpsLockState(kKv31, lock);
        execButton(m_page->commandTable(), 0)->click();
        // Puts state 1 back before the comparisons, so a failing check cannot leave kKv31 locked
        // for the tests that follow.
        setUpsLockState(kKv31, "1");
        QCOMPARE(takeSent().size(), sent);
        QCOMPARE(m_prompts->texts(), prompts);
    }

    // Register 117: 0x8000 item 0, 0x8004 nothing, 0 item 1; another
    // device or a hidden page nothing.
    void preselection()
    {
        if (!serial())
            QSKIP("serial edition: the card's state reaches no page");
        select(kKv31);
        open(kKv31);
        CMessageBus* bus = AppContext::instance().messageBus();
        QComboBox* first = m_page->commandBoxes().first();
        first->setCurrentIndex(1);
        // 32768 is 0x8000, which selects item 0 of the first command box.
        emit bus->sigSysOperateParser(kKv31, "32768");
        QCOMPARE(first->currentIndex(), 0);
        first->setCurrentIndex(1);
        // 32772 is 0x8004, which leaves the box where it was set.
        emit bus->sigSysOperateParser(kKv31, "32772");
        QCOMPARE(first->currentIndex(), 1);
        // 0 selects item 1, which is already current.
        emit bus->sigSysOperateParser(kKv31, "0");
        QCOMPARE(first->currentIndex(), 1);
        first->setCurrentIndex(0);
        // Values reported for another device move nothing.
        emit bus->sigSysOperateParser(kZnd, "32768");
        emit bus->sigSysOperateParser(kZnd, "0");
        QCOMPARE(first->currentIndex(), 0);
        emit bus->sigSysOperateParser(kKv31, "32768");
        QCOMPARE(first->currentIndex(), 0);
        emit bus->sigSysOperateParser(kKv31, "0");
        QCOMPARE(first->currentIndex(), 1);

        // Hidden, the page acts on nothing; shown again after an opening,
        // the first value acts whatever bit came before.
        m_page->hide();
        // While hidden, the page ignores the value, so the box stays at item 1.
        emit bus->sigSysOperateParser(kKv31, "32768");
        QCOMPARE(first->currentIndex(), 1);
        open(kKv31);
        m_page->show();
        // Reopening rebuilds the boxes, so the first box is fetched again before the check.
        first = m_page->commandBoxes().first();
        emit bus->sigSysOperateParser(kKv31, "0");
        QCOMPARE(first->currentIndex(), 1);
        // Preselection only moves boxes; it never sends a command.
        QCOMPARE(m_sent, QStringList());
    }

    // A wheel turn over any combo box of the page changes nothing.
    void wheelSwallowed()
    {
        change(kZx, [](DeviceProfile& p) { p.statusTable.statusWord120 = 0x0003; });
        open(kZx);
        const QList<QComboBox*> boxes = m_page->commandTable()->findChildren<QComboBox*>();
        QCOMPARE(boxes.size(), 4); // three command boxes and one module chooser
        for (QComboBox* box : boxes) {
            box->setCurrentIndex(0);
            for (int delta : {-120, 120}) {
                // One notch (an angle delta of ±120) in each direction, sent straight to the box;
                // the index must stay at 0 both ways.
                QWheelEvent wheel(QPointF(5, 5), box->mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, delta),
                                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                QCoreApplication::sendEvent(box, &wheel);
                QCOMPARE(box->currentIndex(), 0);
            }
        }
    }
};

QTEST_MAIN(TestRemoteControlWgt)
#include "tst_remotecontrolwgt.moc"
