// The setting pages end to end, once per edition: the main window with its
// device list, pages opened through the settings login, editors set and the
// frame's OK pressed as an operator would. Serial edition: the UPS simulator
// on its own pseudo-terminal (an unlocked KV31 and ZND, a KV31 with a UPS
// password); card edition: the card simulator on loopback. What reaches the
// simulators is read from their logs and registers.

#include "../monitor/devicemgrsupport.h"

#include "app/lockmap.h"
#include "app/mainexe.h"
#include "app/retranslate.h"
#include "app/textdictionary.h"
#include "cardsimsupport.h"
#include "frame/framelesswgt.h"
#include "frame/framelesswgtfactory.h"
#include "mainexesupport.h"
#include "security/syssettinglogin.h"
#include "settings/batterysettingwgt.h"
#include "settings/codebitgridwgt.h"
#include "settings/contactsettingwgt.h"
#include "settings/customcodesettingwgt.h"
#include "settings/dyrcontactsettingwgt.h"
#include "settings/ratedsettingwgt.h"
#include "settings/settingswgt.h"
#include "settings/sysbattsettingwgt.h"
#include "settings/sysratesettingwgt.h"
#include "settings/systemsettingwgt.h"
#include "upssimulator.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace EXmlParser;

namespace {

QString u(const char* text) { return QString::fromUtf8(text); }

const QString kKv31 = "KV31(10-20kVA)_07001";
const QString kZnd = "ZND(60-1200kVA)_07002";
const QString kLocked = "KV31(10-20kVA)_07003";
const QString kKvc11 = "KVC11/KPC11(1-3kVA)_07004";
const QString kCard = "SNMP(Auto)_127.0.0.1";
const QString kTracking = u("频率跟踪速度(Hz/s)");

// The values of a logged code-16 request of one register ("reg=value").
QString describeWrite(const UpsSimulator::LogLine& line)
{
    const QByteArray frame = QByteArray::fromHex(line.frame.toLatin1());
    if (frame.size() < 9)
        return QStringLiteral("short frame");
    const int value = (quint8(frame.at(7)) << 8) | quint8(frame.at(8));
    return QStringLiteral("%1=%2").arg(line.field("start")).arg(value);
}

void answerLogin(const QString& password)
{
    whenModalShows<SysSettingLogin>([password](SysSettingLogin* login) {
        login->findChild<QLineEdit*>("m_pwdLineEdit")->setText(password);
        login->findChild<QPushButton*>("m_okBtn")->click();
    });
}

QPushButton* okButtonOf(CFramelessWgt* frame)
{
    for (QPushButton* button : frame->findChildren<QPushButton*>()) {
        if (button->text() == dictText("确定"))
            return button;
    }
    return nullptr;
}

// Gives the editor the keyboard focus as a click into it does, types the
// text and moves the focus away.
void typeAndLeave(QLineEdit* edit, const QString& text)
{
    QApplication::setActiveWindow(edit->window());
    edit->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(edit->hasFocus());
    QTest::keyClicks(edit, text);
    edit->clearFocus();
    QVERIFY(!edit->hasFocus());
}

int rowNamed(const QList<SettingInfo>& items, const QString& typeName)
{
    for (int i = 0; i < items.size(); ++i) {
        if (items.at(i).typeName == typeName)
            return i;
    }
    return -1;
}

} // namespace

class TestSettingPagesSim : public DeviceMgrFixture
{
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<UpsSimulator> m_ups;
    CardSim m_card;
    std::unique_ptr<PromptRecorder> m_prompts;
    std::unique_ptr<CMainExe> m_window;
    int m_upsMark = 0;
    bool m_loggedIn = false;

    SurveilanceInfoMgr* manager() const override { return m_window ? m_window->overview()->surveilanceInfoMgr() : nullptr; }

    // Selects the device as the device list does, without the poll rounds a
    // selection starts: only the pages' requests reach the line.
    void select(const QString& name)
    {
        manager()->selectDevice(row(name));
        if (PeriodAndRealTimeTaskMgr* mgr = scheduler(name))
            mgr->StopPollTimer();
    }
    static DeviceProfile profileOf(const QString& name)
    {
        DeviceProfile profile;
        AppContext::instance().getDeviceProfile(name, profile);
        return profile;
    }
    // The code-16 writes on the line since the mark.
    QStringList lineWrites() const
    {
        QStringList list;
        for (const auto& line : m_ups->requests(m_upsMark)) {
            if (line.field("fc") == 16)
                list << describeWrite(line);
        }
        return list;
    }
    QStringList lineRequests() const
    {
        QStringList list;
        for (const auto& line : m_ups->requests(m_upsMark))
            list << QStringLiteral("%1/%2/%3").arg(line.field("fc")).arg(line.field("start")).arg(line.field("count"));
        return list;
    }
    void waitIdle()
    {
        QTRY_VERIFY_WITH_TIMEOUT(deviceLinksIdle(), 10000);
        QTest::qWait(100);
    }

    // Opens the page of the kind for the selected device through the main
    // window, waits until the device's setting values enabled OK, and gives
    // the frame.
    CFramelessWgt* openPage(void (CMainExe::*slot)(), int kind)
    {
        if (!m_loggedIn)
            answerLogin("abcd");
        m_loggedIn = true;
        (m_window.get()->*slot)();
        CFramelessWgt* frame = existingFramelessWgt(kind);
        if (!frame || !okButtonOf(frame))
            return nullptr;
        QElapsedTimer clock;
        clock.start();
        while (!okButtonOf(frame)->isEnabled() && clock.elapsed() < 10000)
            QTest::qWait(20);
        return okButtonOf(frame)->isEnabled() ? frame : nullptr;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(startProgramFiles(m_dir.path()));
        QVERIFY(setSoftwarePwd(passwordDigestText("abcd")));
        if (serialEdition()) {
            QDir(m_dir.path()).mkpath("ups");
            m_ups = std::make_unique<UpsSimulator>(m_dir.filePath("ups"));
            QVERIFY(m_ups->start({"--frozen", "--slave", "addr=1,model=KV31(10-20kVA)", "--slave",
                                  "addr=2,model=ZND(60-1200kVA)", "--slave",
                                  "addr=3,model=KV31(10-20kVA),password=5a3c", "--slave",
                                  "addr=4,model=KVC11/KPC11(1-3kVA)"}));
            QVERIFY(ComPortMap::mapPort(7, m_ups->linkPath()));
        } else {
            QDir(m_dir.path()).mkpath("card");
            QVERIFY(m_card.start(m_dir.filePath("card"), {"--model", "ZND"}, "127.0.0.1"));
            QVERIFY(m_card.useAsProgramDefaults());
        }
        QVERIFY(AppContext::instance().init()); // the model descriptions
        m_prompts = std::make_unique<PromptRecorder>();
        m_window = std::make_unique<CMainExe>();
        m_window->init();
        QVERIFY(m_window->overview());
        // Only the pages' requests count here: no background rounds, and the
        // card keeps the name it was created with.
        QVERIFY(stopBackgroundRounds(manager()));
        QObject::disconnect(bus(), &CMessageBus::sigSNMPSeriesNumberParser, manager(), nullptr);

        const QStringList names = serialEdition() ? QStringList{kKv31, kZnd, kLocked, kKvc11} : QStringList{kCard};
        for (const QString& name : names) {
            create(serialEdition() ? serialDevice(name) : cardRecord(name, "127.0.0.1"));
            QVERIFY(row(name));
            QVERIFY2(!profileOf(name).settingTable.systemSettings.isEmpty(), qPrintable(name));
            QVERIFY(manager()->connectDevice(row(name)));
            QCOMPARE(state(name), QString("CONN"));
            // A card's id (which a settings edit carries) comes with its polls.
            if (!serialEdition())
                QTRY_VERIFY_WITH_TIMEOUT(!profileOf(name).cardInfo.cardId.isEmpty(), 15000);
            if (PeriodAndRealTimeTaskMgr* mgr = scheduler(name))
                mgr->StopPollTimer();
        }
        waitIdle();
    }
    void cleanupTestCase()
    {
        m_window.reset();
        m_prompts.reset();
        if (m_ups)
            AppContext::instance().serialPortMgr()->closePort("COM7");
    }
    void init()
    {
        waitIdle();
        if (m_ups)
            m_upsMark = m_ups->log().size();
        m_prompts->clear();
    }

    // "频率跟踪速度(Hz/s)" 0.5 -> 0.6: one write of 305 with 6, then the
    // model's setting reads; the reload shows 0.6 and enables OK.
    void systemValueWrittenAndReadBack()
    {
        if (!serialEdition())
            QSKIP("serial edition");
        select(kKv31);
        CFramelessWgt* frame = openPage(&CMainExe::slotShowSysSettingWgt, PageSystemSettings);
        QVERIFY(frame);
        auto* page = qobject_cast<SettingsWgt*>(frame->contentWgt());
        QVERIFY(page);
        QCOMPARE(page->deviceName(), kKv31);
        const int r = rowNamed(profileOf(kKv31).settingTable.systemSettings, kTracking);
        QVERIFY(r >= 0);
        QTableWidget* table = page->systemForm()->table();
        QCOMPARE(qobject_cast<QLineEdit*>(table->cellWidget(r, 1))->text(), QString("0.5"));
        waitIdle();
        m_upsMark = m_ups->log().size();

        QSignalSpy ok(bus(), &CMessageBus::sigWgtOkBtnEnable);
        qobject_cast<QLineEdit*>(table->cellWidget(r, 2))->setText("0.6");
        QTest::mouseClick(okButtonOf(frame), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(lineRequests().size() >= 4, 5000);
        waitIdle();
        QCOMPARE(lineRequests(), (QStringList{"16/305/1", "101/301/35", "101/361/30", "101/421/60"}));
        QCOMPARE(lineWrites(), QStringList{"305=6"});
        QCOMPARE(m_ups->registers(1, 305, 1), QList<quint16>{6});
        QTRY_COMPARE(qobject_cast<QLineEdit*>(table->cellWidget(r, 1))->text(), QString("0.6"));
        QVERIFY(!ok.isEmpty());
        QCOMPARE(ok.last().at(0).toString(), kKv31);
        QVERIFY(okButtonOf(frame)->isEnabled());
        QVERIFY(m_prompts->texts().isEmpty());
    }

    // The KV31's values come in two blocks (361-390, then 421-480), and
    // the first enables OK. What the operator sets as soon as OK is enabled
    // survives the second block, OK writes it, and once written the values
    // read back rule the editors again.
    void editSurvivesTheLaterBlock()
    {
        if (!serialEdition())
            QSKIP("serial edition");
        select(kKv31);
        QCOMPARE(m_ups->command("slave 1 set 305 4"), QString("ok"));
        QCOMPARE(m_ups->command("slave 1 set 306 5"), QString("ok"));
        const QList<SettingInfo> items = profileOf(kKv31).settingTable.systemSettings;
        const int tracking = rowNamed(items, kTracking);
        const int limit = rowNamed(items, u("频率跟踪限制(Hz)"));
        QVERIFY(tracking >= 0 && limit >= 0);

        // Typed right after the block that enabled OK was shown.
        QSignalSpy blocks(bus(), &CMessageBus::sigSettingDataParser);
        int blocksWhenTyped = -1;
        QTableWidget* table = nullptr;
        QMetaObject::Connection hook =
            connect(bus(), &CMessageBus::sigWgtOkBtnEnable, this, [&](QString device, FRAMELESSWGTTYPE kind) {
                if (device != kKv31 || kind != PageSystemSettings || blocksWhenTyped >= 0)
                    return;
                blocksWhenTyped = 0;
                QTimer::singleShot(0, this, [&] {
                    auto* page = qobject_cast<SettingsWgt*>(existingFramelessWgt(PageSystemSettings)->contentWgt());
                    table = page->systemForm()->table();
                    qobject_cast<QLineEdit*>(table->cellWidget(tracking, 2))->setText("0.8");
                    qobject_cast<QComboBox*>(table->cellWidget(limit, 2))->setCurrentIndex(3); // "3"
                    blocksWhenTyped = blocks.count();
                });
            });
        CFramelessWgt* frame = openPage(&CMainExe::slotShowSysSettingWgt, PageSystemSettings);
        disconnect(hook);
        QVERIFY(frame);
        waitIdle();
        QVERIFY(table);
        QVERIFY2(blocks.count() > blocksWhenTyped, "no block after the edit");
        auto cell = [&table](int row, int column) { return qobject_cast<QLineEdit*>(table->cellWidget(row, column)); };
        QCOMPARE(cell(tracking, 2)->text(), QString("0.8"));
        QCOMPARE(qobject_cast<QComboBox*>(table->cellWidget(limit, 2))->currentText(), QString("3"));
        QCOMPARE(cell(tracking, 1)->text(), QString("0.4"));
        QCOMPARE(cell(limit, 1)->text(), QString("0.5"));

        m_upsMark = m_ups->log().size();
        QTest::mouseClick(okButtonOf(frame), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(lineRequests().size() >= 5, 5000);
        waitIdle();
        QCOMPARE(lineWrites(), (QStringList{"305=8", "306=30"}));
        QTRY_COMPARE(cell(tracking, 1)->text(), QString("0.8"));
        QCOMPARE(cell(limit, 1)->text(), QString("3"));

        // Written: a value changed on the device shows in the editor again.
        QCOMPARE(m_ups->command("slave 1 set 305 2"), QString("ok"));
        scheduler(kKv31)->getSettingValues();
        waitIdle();
        QTRY_COMPARE(cell(tracking, 2)->text(), QString("0.2"));
        QCOMPARE(cell(tracking, 1)->text(), QString("0.2"));
        QVERIFY(m_prompts->texts().isEmpty());
    }

    // Input contacts 1 and 2 of register 377 (0x0102) in one OK: two writes
    // of 377, each keeping the other contact's byte.
    void dryContactsOfOneRegister()
    {
        if (!serialEdition())
            QSKIP("serial edition");
        select(kZnd);
        CFramelessWgt* frame = openPage(&CMainExe::slotShowDrycontactSettingWgt, PageDryContacts);
        QVERIFY(frame);
        auto* page = qobject_cast<DyrcontactSettingWgt*>(frame->contentWgt());
        QVERIFY(page);
        QCOMPARE(m_ups->registers(2, 377, 1), QList<quint16>{0x0102});
        const QList<SettingInfo> inputs = profileOf(kZnd).settingTable.inputContacts;
        const int first = rowNamed(inputs, u("输入干接点1"));
        const int second = rowNamed(inputs, u("输入干接点2"));
        QVERIFY(first >= 0 && second >= 0);
        QTableWidget* table = page->mainContactForm()->table();
        auto* combo1 = qobject_cast<QComboBox*>(table->cellWidget(first, 2));
        auto* combo2 = qobject_cast<QComboBox*>(table->cellWidget(second, 2));
        QVERIFY(combo1 && combo2);
        combo1->setCurrentIndex(combo1->findText(dictText(u("外部告警"))));
        combo2->setCurrentIndex(combo2->findText(dictText(u("电池开关断开"))));
        QVERIFY(combo1->currentIndex() >= 0 && combo2->currentIndex() >= 0);
        waitIdle();
        m_upsMark = m_ups->log().size();
        QTest::mouseClick(okButtonOf(frame), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(lineWrites().size() >= 2, 5000);
        waitIdle();
        QCOMPARE(lineWrites(), (QStringList{"377=1282", "377=1283"}));
        QCOMPARE(m_ups->registers(2, 377, 1), QList<quint16>{0x0503});
        QTRY_COMPARE(qobject_cast<QLineEdit*>(table->cellWidget(second, 1))->text(), dictText(u("电池开关断开")));
    }

    // A UPS password locks the device at the first setting read: OK shows
    // "UPS解锁", and neither the page nor a write request emitted by hand
    // puts a write on the line.
    void lockedDeviceGetsNoWrite()
    {
        if (!serialEdition())
            QSKIP("serial edition");
        select(kLocked);
        CFramelessWgt* frame = openPage(&CMainExe::slotShowSysSettingWgt, PageSystemSettings);
        QVERIFY(frame);
        QTRY_COMPARE(getUpsLockState(kLocked), QString("2"));
        auto* page = qobject_cast<SettingsWgt*>(frame->contentWgt());
        QCOMPARE(page->deviceName(), kLocked);
        const int r = rowNamed(profileOf(kLocked).settingTable.systemSettings, kTracking);
        qobject_cast<QLineEdit*>(page->systemForm()->table()->cellWidget(r, 2))->setText("0.7");
        waitIdle();
        m_upsMark = m_ups->log().size();
        QTest::mouseClick(okButtonOf(frame), Qt::LeftButton);
        QCOMPARE(m_prompts->prompts(), (QList<QPair<QString, QString>>{{"PROMPT", dictText(u("UPS解锁"))}}));

        WriteReginfo write;
        write.registerIndex = "305";
        write.registerCount = 1;
        write.values = QStringList{"7"};
        emit bus()->sigChangedSettingData(kLocked, WriteReginfoListType{write});
        QTest::qWait(700);
        QCOMPARE(lineRequests(), QStringList());
        QCOMPARE(m_ups->registers(3, 305, 1), QList<quint16>{5});
    }

    // OK after another device was selected: the box, nothing on the line.
    void anotherDeviceSelected()
    {
        if (!serialEdition())
            QSKIP("serial edition");
        select(kKv31);
        CFramelessWgt* frame = openPage(&CMainExe::slotShowSysSettingWgt, PageSystemSettings);
        QVERIFY(frame);
        auto* page = qobject_cast<SettingsWgt*>(frame->contentWgt());
        const int r = rowNamed(profileOf(kKv31).settingTable.systemSettings, kTracking);
        qobject_cast<QLineEdit*>(page->systemForm()->table()->cellWidget(r, 2))->setText("0.9");
        select(kZnd);
        waitIdle();
        m_upsMark = m_ups->log().size();
        page->OkBtnClicked(); // the frame's OK, still open for the page
        QCOMPARE(m_prompts->texts(), QStringList{dictText(u("请重新为所选设备打开此页面"))});
        QTest::qWait(700);
        QCOMPARE(lineWrites(), QStringList());
    }

    // Card edition: the same change posts one settings edit of 20009 with
    // "6"; the read-back brings the values back and the page shows 0.6.
    void cardSystemValue()
    {
        if (serialEdition())
            QSKIP("card edition");
        select(kCard);
        CFramelessWgt* frame = openPage(&CMainExe::slotShowSysSettingWgt, PageSystemSettings);
        QVERIFY(frame);
        auto* page = qobject_cast<SettingsWgt*>(frame->contentWgt());
        QVERIFY(page);
        const int r = rowNamed(profileOf(kCard).settingTable.systemSettings, kTracking);
        QVERIFY(r >= 0);
        QTableWidget* table = page->systemForm()->table();
        QCOMPARE(qobject_cast<QLineEdit*>(table->cellWidget(r, 1))->text(), QString("0.5"));
        const int edits = m_card.logLines("edit").size();
        qobject_cast<QLineEdit*>(table->cellWidget(r, 2))->setText("0.6");
        QTest::mouseClick(okButtonOf(frame), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_card.logLines("edit").size(), edits + 1, 5000);
        const QJsonObject edit = m_card.logLines("edit").last();
        QVERIFY(edit.value("ok").toBool());
        QCOMPARE(edit.value("applied").toObject(), (QJsonObject{{"20009", 6}}));
        QCOMPARE(m_card.command("get 20009").trimmed(), QString("ok 6"));
        QTRY_COMPARE_WITH_TIMEOUT(qobject_cast<QLineEdit*>(table->cellWidget(r, 1))->text(), QString("0.6"), 8000);
        QVERIFY(m_prompts->texts().isEmpty());
    }

    // The battery form of the card works under the serial model's rules.
    void cardBatteryForm()
    {
        if (serialEdition())
            QSKIP("card edition");
        select(kCard);
        CFramelessWgt* frame = openPage(&CMainExe::slotShowBattSettingWgt, PageBatterySettings);
        QVERIFY(frame);
        auto* page = qobject_cast<SysBattSettingWgt*>(frame->contentWgt());
        QVERIFY(page);
        QCOMPARE(page->deviceName(), kCard);
        QCOMPARE(page->batteryForm()->model(), QString("ZND(60-1200kVA)"));
    }

    // One value on the battery and rated pages of the ZND, set and written
    // with OK, is what the simulator then holds and the page shows.
    void oneValueOnAPage_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("reg");
        QTest::newRow("battery capacity") << int(PageBatterySettings) << u("电池容量(AH)") << "66" << 312;
        QTest::newRow("capacity in use") << int(PageRatedSettings) << u("使用容量") << "180" << 322;
    }
    void oneValueOnAPage()
    {
        if (!serialEdition())
            QSKIP("serial edition");
        QFETCH(int, kind);
        QFETCH(QString, label);
        QFETCH(QString, text);
        QFETCH(int, reg);
        select(kZnd);
        CFramelessWgt* frame = openPage(kind == PageBatterySettings ? &CMainExe::slotShowBattSettingWgt
                                                                    : &CMainExe::slotShowRateSettingWgt,
                                        kind);
        QVERIFY(frame);
        QTableWidget* table = nullptr;
        int r = -1;
        for (QTableWidget* t : frame->findChildren<QTableWidget*>()) {
            for (int i = 0; i < t->rowCount() && r < 0; ++i) {
                if (t->item(i, 0) && t->item(i, 0)->text() == dictText(label)) {
                    table = t;
                    r = i;
                }
            }
        }
        QVERIFY2(table, qPrintable(label));
        QVERIFY(qobject_cast<QLineEdit*>(table->cellWidget(r, 1))->text() != text);
        waitIdle();
        m_upsMark = m_ups->log().size();
        qobject_cast<QLineEdit*>(table->cellWidget(r, 2))->setText(text);
        QTest::mouseClick(okButtonOf(frame), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!lineWrites().isEmpty(), 5000);
        waitIdle();
        QCOMPARE(lineWrites(), QStringList{QStringLiteral("%1=%2").arg(reg).arg(text)});
        QCOMPARE(m_ups->registers(2, reg, 1), QList<quint16>{quint16(text.toUInt())});
        QTRY_COMPARE(qobject_cast<QLineEdit*>(table->cellWidget(r, 1))->text(), text);
        QVERIFY(m_prompts->texts().isEmpty());
    }

    // The KVC11's capacity in use stays between 1 and its rated capacity,
    // 3 as the simulator serves it: 4, 0 and an empty text are put back
    // when the editor loses the focus, so OK writes nothing; 2 stays and is
    // written.
    void kvc11UsageCapacityWithinRated()
    {
        if (!serialEdition())
            QSKIP("serial edition");
        select(kKvc11);
        CFramelessWgt* frame = openPage(&CMainExe::slotShowRateSettingWgt, PageRatedSettings);
        QVERIFY(frame);
        auto* page = qobject_cast<SysRateSettingWgt*>(frame->contentWgt());
        QVERIFY(page);
        QCOMPARE(page->deviceName(), kKvc11);
        QCOMPARE(m_ups->registers(4, 321, 2), (QList<quint16>{3, 3}));
        const int r = rowNamed(profileOf(kKvc11).settingTable.ratedSettings, u("使用容量"));
        QVERIFY(r >= 0);
        QCOMPARE(page->ratedForm()->ratedCapacity(), 3);
        auto* edit = qobject_cast<QLineEdit*>(page->ratedForm()->table()->cellWidget(r, 2));
        QVERIFY(edit);
        QCOMPARE(edit->text(), QString("3"));
        for (const QString& typed : {QString("4"), QString("0"), QString()}) {
            typeAndLeave(edit, typed);
            QCOMPARE(edit->text(), QString("3"));
        }
        waitIdle();
        m_upsMark = m_ups->log().size();
        QTest::mouseClick(okButtonOf(frame), Qt::LeftButton);
        QTest::qWait(700);
        waitIdle();
        QCOMPARE(lineWrites(), QStringList());

        typeAndLeave(edit, "2");
        QCOMPARE(edit->text(), QString("2"));
        m_upsMark = m_ups->log().size();
        QTest::mouseClick(okButtonOf(frame), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!lineWrites().isEmpty(), 5000);
        waitIdle();
        QCOMPARE(lineWrites(), QStringList{"322=2"});
        QCOMPARE(m_ups->registers(4, 322, 1), QList<quint16>{2});
        QVERIFY(m_prompts->texts().isEmpty());
    }

    // A custom-code bit ticked on the ZND: its register written with the bit
    // set, the grid's value read back.
    void customCodeBit()
    {
        if (!serialEdition())
            QSKIP("serial edition");
        select(kZnd);
        CFramelessWgt* frame = openPage(&CMainExe::slotShowCustomCodeSettingWgt, PageCustomCodes);
        QVERIFY(frame);
        auto* page = qobject_cast<CustomCodeSettingWgt*>(frame->contentWgt());
        QVERIFY(page && !page->customForm()->tables().isEmpty());
        QTableWidget* grid = page->customForm()->tables().first();
        const CodeGroup group = profileOf(kZnd).settingTable.customCodeGroups.first();
        const int reg = group.items.first().registerIndex.toInt();
        const quint16 before = m_ups->registers(2, reg, 1).value(0);
        QTableWidgetItem* cell = nullptr;
        for (int c = 0; c < grid->columnCount() && !cell; ++c) {
            for (int r = 0; r < grid->rowCount() && !cell; ++r) {
                QTableWidgetItem* item = grid->item(r, c);
                if (item && item->data(TableItemRole::BitIndex).toInt() == 0)
                    cell = item;
            }
        }
        QVERIFY(cell);
        QCOMPARE(cell->checkState(), (before & 1) ? Qt::Checked : Qt::Unchecked);
        waitIdle();
        m_upsMark = m_ups->log().size();
        cell->setCheckState((before & 1) ? Qt::Unchecked : Qt::Checked);
        const quint16 after = before ^ 1;
        QTest::mouseClick(okButtonOf(frame), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!lineWrites().isEmpty(), 5000);
        waitIdle();
        QCOMPARE(lineWrites(), QStringList{QStringLiteral("%1=%2").arg(reg).arg(after)});
        QCOMPARE(m_ups->registers(2, reg, 1), QList<quint16>{after});
        QTRY_COMPARE(page->customForm()->valueEdits().first()->text(), QString::number(after & 1));
    }

    // The five pages of the ZND (the card) opened through the main window in
    // both languages, each filled from the device's values. With
    // UPS_SHOTS_DIR set the frames are saved there as PNG files.
    void fivePagesInBothLanguages()
    {
        const QString device = serialEdition() ? kZnd : kCard;
        select(device);
        const QList<QPair<void (CMainExe::*)(), int>> pages{
            {&CMainExe::slotShowSysSettingWgt, PageSystemSettings},
            {&CMainExe::slotShowBattSettingWgt, PageBatterySettings},
            {&CMainExe::slotShowDrycontactSettingWgt, PageDryContacts},
            {&CMainExe::slotShowCustomCodeSettingWgt, PageCustomCodes},
            {&CMainExe::slotShowRateSettingWgt, PageRatedSettings}};
        const QString shots = qEnvironmentVariable("UPS_SHOTS_DIR");
        for (int language : {0, 1}) {
            loadTextDictionary(language);
            postRetranslateEvents();
            QCoreApplication::processEvents();
            for (const auto& page : pages) {
                CFramelessWgt* frame = openPage(page.first, page.second);
                QVERIFY2(frame, qPrintable(QString::number(page.second)));
                auto* content = qobject_cast<SettingPage*>(frame->contentWgt());
                QVERIFY(content);
                QCOMPARE(content->deviceName(), device);
                QVERIFY(frame->isVisible());
                QTest::qWait(200);
                if (!shots.isEmpty()) {
                    const QString name = QStringLiteral("%1/%2-page%3-%4.png")
                                             .arg(shots, serialEdition() ? "serial" : "card")
                                             .arg(page.second)
                                             .arg(language == 0 ? "zh" : "en");
                    QVERIFY(frame->grab().save(name));
                }
                frame->slotCloselBtn();
                waitIdle();
            }
        }
        loadTextDictionary(0);
        postRetranslateEvents();
        QVERIFY(m_prompts->texts().isEmpty());
    }
};

QTEST_MAIN(TestSettingPagesSim)
#include "tst_settingpages_sim.moc"
