// The remote-command and maintenance trigger pages end to end, once per
// edition, opened through the main window for a device created and
// connected through the device list. Serial edition: a KV31 served by the
// UPS simulator (its commands 350-355 act on the model, its trigger
// registers 361-368 are read and written); card edition: the card
// simulator on loopback, whose log shows the decoded settings edit.

#include "../monitor/devicemgrsupport.h"

#include "app/lockmap.h"
#include "app/mainexe.h"
#include "app/retranslate.h"
#include "app/textdictionary.h"
#include "cardsimsupport.h"
#include "frame/framelesswgt.h"
#include "frame/framelesswgtfactory.h"
#include "maintenance/remotecontrolwgt.h"
#include "maintenance/triggercontrolwgt.h"
#include "mainexesupport.h"
#include "upssimulator.h"
#include "widgets/extendcheckboxdelegate.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QString kKv31 = "KV31(10-20kVA)_07001";
const QString kCard = "SNMP(Auto)_127.0.0.1";

QPushButton* frameButton(CFramelessWgt* frame, const char* text)
{
    for (QPushButton* button : frame->findChildren<QPushButton*>()) {
        if (button->text() == dictText(text))
            return button;
    }
    return nullptr;
}

// The value of a logged code-16 request of one register.
int writtenValue(const UpsSimulator::LogLine& line)
{
    const QByteArray frame = QByteArray::fromHex(line.frame.toLatin1());
    return frame.size() < 9 ? -1 : (quint8(frame.at(7)) << 8) | quint8(frame.at(8));
}

} // namespace

class TestRemoteControlSim : public DeviceMgrFixture
{
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<UpsSimulator> m_ups;
    CardSim m_card;
    std::unique_ptr<PromptRecorder> m_prompts;
    std::unique_ptr<CMainExe> m_window;

    SurveilanceInfoMgr* manager() const override { return m_window ? m_window->overview()->surveilanceInfoMgr() : nullptr; }

    // The writes (104 and 16) of slave 1 from log line `from` on, as "fc/reg=value".
    QStringList lineWrites(int from) const
    {
        QStringList list;
        for (const auto& line : m_ups->requests(from)) {
            const int fc = line.field("fc");
            if (fc == 104)
                list << QStringLiteral("104/%1=%2").arg(line.field("reg")).arg(line.field("value"));
            else if (fc == 16)
                list << QStringLiteral("16/%1=%2").arg(line.field("start")).arg(writtenValue(line));
        }
        return list;
    }
    template <typename Page> Page* open(void (CMainExe::*slot)(), int kind)
    {
        (m_window.get()->*slot)();
        CFramelessWgt* frame = existingFramelessWgt(kind);
        return frame ? qobject_cast<Page*>(frame->contentWgt()) : nullptr;
    }
    static QStringList checkedBits(const QTableWidget* table, int row)
    {
        QStringList bits;
        for (int c = 1; c <= 16; ++c) {
            if (table->item(row, c)->data(ExtendCheckBoxDelegate::CheckTextRole).toString() == "Checked")
                bits << QStringLiteral("Bit%1").arg(c - 1);
        }
        return bits;
    }
    static void clickCell(QTableWidget* table, int row, int column)
    {
        const QRect rect = table->visualItemRect(table->item(row, column));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(startProgramFiles(m_dir.path()));
        if (serialEdition()) {
            QDir(m_dir.path()).mkpath("ups");
            m_ups = std::make_unique<UpsSimulator>(m_dir.filePath("ups"));
            QVERIFY(m_ups->start({"--frozen", "--slave", "addr=1,model=KV31(10-20kVA)"}));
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
        // The card keeps the name it was created with.
        QObject::disconnect(bus(), &CMessageBus::sigSNMPSeriesNumberParser, manager(), nullptr);
        const QString name = serialEdition() ? kKv31 : kCard;
        create(serialEdition() ? serialDevice(name) : cardRecord(name, "127.0.0.1"));
        QVERIFY(row(name));
        connectRow(name);
        manager()->selectDevice(row(name));
        QCOMPARE(getUpsLockState(name), QString("1"));
        if (!serialEdition())
            QTRY_VERIFY_WITH_TIMEOUT(
                [] {
                    EXmlParser::DeviceProfile p;
                    AppContext::instance().getDeviceProfile(kCard, p);
                    return !p.cardInfo.cardId.isEmpty();
                }(),
                15000);
    }
    void cleanupTestCase()
    {
        for (int kind : {PageRemoteCommands, PageTriggerControl}) {
            if (CFramelessWgt* frame = existingFramelessWgt(kind))
                frame->hide();
        }
        m_window.reset();
        m_prompts.reset();
        if (m_ups)
            AppContext::instance().serialPortMgr()->closePort("COM7");
    }
    void init() { m_prompts->clear(); }

    // "开关机" / "关机": code 104 at 350 with 0; the inverter goes off, bit
    // 15 of register 117 clears and the row preselects item 1. Locked: the
    // box and nothing on the line.
    void serialCommand()
    {
        if (!serialEdition())
            QSKIP("serial edition");
        QSignalSpy states(bus(), &CMessageBus::sigSysOperateParser);
        auto* page = open<RemoteControlWgt>(&CMainExe::slotShowCommandContorlWgt, PageRemoteCommands);
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(page->isVisible(), kWaitSlackMs);
        QTableWidget* table = page->commandTable();
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(table->item(0, 0)->text(), QString("开关机"));
        auto* commands = qobject_cast<QComboBox*>(table->cellWidget(0, 2));
        QCOMPARE(comboItems(commands), (QStringList{"开机", "关机"}));
        QCOMPARE(m_ups->registers(1, 117, 1).value(0) & 0x8000, 0x8000);
        // The inverter runs: the states leave "开机" chosen.
        QTRY_VERIFY_WITH_TIMEOUT(states.count() > 0, 10000);
        QCOMPARE(commands->currentIndex(), 0);

        // "关机" goes out; put back by hand at once, the next states select
        // "关机" again when bit 15 of register 117 clears.
        const int from = m_ups->log().size();
        commands->setCurrentIndex(1);
        qobject_cast<QPushButton*>(table->cellWidget(0, 3))->click();
        commands->setCurrentIndex(0);
        QTRY_COMPARE_WITH_TIMEOUT(lineWrites(from), QStringList{"104/350=0"}, 5000);
        QCOMPARE(m_ups->registers(1, 117, 1).value(0) & 0x8000, 0);
        QTRY_COMPARE_WITH_TIMEOUT(commands->currentIndex(), 1, 10000);

        // Locked: one box, nothing sent.
        setUpsLockState(kKv31, "2");
        const int lockedFrom = m_ups->log().size();
        commands->setCurrentIndex(0);
        qobject_cast<QPushButton*>(table->cellWidget(0, 3))->click();
        QCOMPARE(m_prompts->texts(), QStringList{dictText("UPS解锁")});
        QTest::qWait(600);
        QCOMPARE(lineWrites(lockedFrom), QStringList());
        setUpsLockState(kKv31, "1");

        // "开机" brings the inverter back.
        const int onFrom = m_ups->log().size();
        m_prompts->clear();
        commands->setCurrentIndex(0);
        qobject_cast<QPushButton*>(table->cellWidget(0, 3))->click();
        QTRY_COMPARE_WITH_TIMEOUT(lineWrites(onFrom), QStringList{"104/350=1"}, 5000);
        QCOMPARE(m_ups->registers(1, 117, 1).value(0) & 0x8000, 0x8000);
        QVERIFY(m_prompts->texts().isEmpty());
        existingFramelessWgt(PageRemoteCommands)->hide();
    }

    // Bit14 clicked on the row read "1", OK: 16385 written with code 16 and
    // read back by the simulator. The frame's OK waits for the values.
    void serialTrigger()
    {
        if (!serialEdition())
            QSKIP("serial edition");
        QCOMPARE(m_ups->command("slave 1 set 361 1"), QString("ok"));
        auto* page = open<TriggerControlWgt>(&CMainExe::slotShowTriggerControlWgt, PageTriggerControl);
        QVERIFY(page);
        CFramelessWgt* frame = existingFramelessWgt(PageTriggerControl);
        QPushButton* ok = frameButton(frame, "确定");
        QVERIFY(ok);
        QVERIFY(!ok->isEnabled());
        QTableWidget* table = page->bitTable();
        QCOMPARE(table->rowCount(), 8);
        QTRY_VERIFY_WITH_TIMEOUT(ok->isEnabled(), 5000);
        QVERIFY(page->restoreButton()->isEnabled());
        QCOMPARE(checkedBits(table, 0), QStringList{"Bit0"});

        QTRY_VERIFY_WITH_TIMEOUT(table->isVisible(), kWaitSlackMs);
        clickCell(table, 0, 15);
        QCOMPARE(checkedBits(table, 0), (QStringList{"Bit0", "Bit14"}));
        const int from = m_ups->log().size();
        QTest::mouseClick(ok, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(lineWrites(from), QStringList{"16/361=16385"}, 5000);
        QCOMPARE(m_ups->registers(1, 361, 1).value(0), quint16(16385));
        QVERIFY(frame->isVisible()); // the frame stays open after OK

        // Locked: one box, nothing on the line.
        setUpsLockState(kKv31, "2");
        const int lockedFrom = m_ups->log().size();
        QTest::mouseClick(ok, Qt::LeftButton);
        QCOMPARE(m_prompts->texts(), QStringList{dictText("UPS解锁")});
        QTest::qWait(600);
        QCOMPARE(lineWrites(lockedFrom), QStringList());
        setUpsLockState(kKv31, "1");
        frame->hide();
    }

    // "测试与维护" / "开始电池自检" on the card: the settings edit {"20081": "1"},
    // applied by the card.
    void cardCommand()
    {
        if (serialEdition())
            QSKIP("card edition");
        auto* page = open<RemoteControlWgt>(&CMainExe::slotShowCommandContorlWgt, PageRemoteCommands);
        QVERIFY(page);
        QTableWidget* table = page->commandTable();
        QCOMPARE(table->item(1, 0)->text(), QString("测试与维护"));
        auto* commands = qobject_cast<QComboBox*>(table->cellWidget(1, 2));
        QCOMPARE(commands->currentText(), QString("开始电池自检"));
        const int edits = m_card.logLines("edit").size();
        qobject_cast<QPushButton*>(table->cellWidget(1, 3))->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_card.logLines("edit").size(), edits + 1, 5000);
        const QJsonObject edit = m_card.logLines("edit").last();
        QVERIFY(edit.value("ok").toBool());
        QCOMPARE(edit.value("applied").toObject(), (QJsonObject{{"20081", 1}}));
        QCOMPARE(m_card.command("get 20081").trimmed(), QString("ok 1"));
        QVERIFY(m_prompts->texts().isEmpty());
        existingFramelessWgt(PageRemoteCommands)->hide();
    }

    // With UPS_SHOT_DIR set: the pages of the edition in both languages,
    // grabbed into that folder, to be looked at.
    void shots()
    {
        const QString folder = qEnvironmentVariable("UPS_SHOT_DIR");
        if (folder.isEmpty())
            QSKIP("UPS_SHOT_DIR not set");
        QDir().mkpath(folder);
        useProgramFont();
        const QString edition = serialEdition() ? "serial" : "card";
        for (int language : {0, 1}) {
            loadTextDictionary(language);
            const QString suffix = language == 0 ? "zh" : "en";
            QList<QPair<int, QString>> pages{{PageRemoteCommands, "remote-" + edition}};
            if (serialEdition())
                pages << qMakePair(int(PageTriggerControl), QString("trigger")) << qMakePair(int(PageUserManual), QString("manual"));
            for (const auto& page : pages) {
                if (page.first == PageRemoteCommands)
                    m_window->slotShowCommandContorlWgt();
                else if (page.first == PageTriggerControl)
                    m_window->slotShowTriggerControlWgt();
                else
                    m_window->slotShowHelperWgt();
                CFramelessWgt* frame = existingFramelessWgt(page.first);
                QVERIFY(frame);
                postRetranslateEvents();
                QTest::qWait(2500); // states and trigger values arrive
                QVERIFY(frame->grab().save(QStringLiteral("%1/%2-%3.png").arg(folder, page.second, suffix)));
                frame->hide();
            }
        }
        loadTextDictionary(0);
    }
};

QTEST_MAIN(TestRemoteControlSim)
#include "tst_remotecontrolsim.moc"
