// The debug-command page and the fault-wave viewer offscreen: the form by
// model, the requests (only for the page's device while it is selected and
// connected), the register write and its echo, the rated values, and what
// the viewer shows of finished waves, debug data, progress and selection.
// Bus traffic is watched with signal spies; messages with PromptRecorder.

#include "app/appcontext.h"
#include "app/lockmap.h"
#include "app/messagebus.h"
#include "app/textdictionary.h"
#include "decode/downloadflags.h"
#include "faultwave/faultremotecontrolwgt.h"
#include "faultwave/faultwavedebugingwgt.h"
#include "frame/framelesswgt.h"
#include "frame/framelesswgtfactory.h"
#include "model/devicelistrole.h"
#include "pagesupport.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QtTest>

#include <memory>

using namespace EXmlParser;

namespace {

// kZnd and kKv11 are added connected and kOther unconnected in initTestCase. By model, kZnd's page
// shows the rectifier and inverter buttons, and kKv11's page shows the KV11 box and the single
// fault-wave button, as formByModel checks.
const QString kZnd = "ZND(60-1200kVA)_07002";
const QString kKv11 = "KV11(1-3kVA)_07001";
const QString kOther = "ZND(60-1200kVA)_07003";

// A layout of `channels` x `n` with formula "BatteryVol/240" (factor 1),
// a complete dump whose channel c holds c at every index, and a header.
FaultWaveInfo completeWave(const QString& name, int channels, int n)
{
    FaultWaveInfo wave;
    wave.name = name;
    wave.WaveNums = channels;
    wave.ByteNumPerWave = n;
    wave.HasClock = "true";
    for (int c = 1; c <= channels; ++c) {
        // With battery voltage 240 the formula gives factor 1; with 480 it gives 2. So in
        // finishedWaveOfTheSelectedDevice a stored byte 3 shows as 3 / 64 * 2.
        wave.formats << FaultFormatInfo{QString("%1%2").arg(name).arg(c), "BatteryVol/240", "", 0};
        wave.waveData.append(QByteArray(n, char(c)));
    }
    // The first two bytes are the fault point (0) and the next two the fault id 7 that the viewer
    // shows. Ten header bytes are the least a decodable wave needs, so chopping one leaves the
    // wave unshown.
    wave.faultMark = QByteArray::fromHex("0000" "0007" "0326" "10" "15" "30" "45");
    // State 1 marks the transfer finished; openingShowsTheTransfers uses the same state to let the
    // buttons on.
    wave.transferState = 1;
    return wave;
}

} // namespace

// One viewer and its command page serve every slot, and AppContext keeps profiles, transfers and
// locks between slots. That is why init resets transfers, locks and the download flag, and cleanup
// drops the selection.
class TestFaultWavePages : public QObject
{
    Q_OBJECT
    std::unique_ptr<QWidget> m_main;
    // m_viewer is created with m_main as parent and deleted on its own in cleanupTestCase.
    FaultWaveDebugingWgt* m_viewer = nullptr;
    FaultRemoteControlWgt* m_page = nullptr;
    // Each item carries a device name and a connection state. Selecting one through AppContext
    // makes it the current device that the page checks its requests against.
    QListWidgetItem m_zndItem;
    QListWidgetItem m_kv11Item;
    QListWidgetItem m_otherItem;
    // Recreated in init, so each slot reads only the prompts it caused.
    std::unique_ptr<PromptRecorder> m_prompts;

    CMessageBus* bus() const { return AppContext::instance().messageBus(); }
    FaultTableWgt* table() const { return m_viewer->faultTable(); }

    // Each device gets a rectifier and an inverter layout of 3 channels x 20 bytes with no data
    // and no header, so nothing is complete until a slot stores a dump. Lock state "1" lets
    // register writes through; registerWrite shows "2" blocking them.
    void addDevice(QListWidgetItem& item, const QString& name, const QString& state)
    {
        DeviceProfile profile;
        profile.baseInfo.Name = name;
        profile.rectifyWave = completeWave("Rectify", 3, 20);
        profile.rectifyWave.waveData.clear();
        profile.rectifyWave.faultMark.clear();
        profile.inverterWave = profile.rectifyWave;
        profile.inverterWave.name = "Inverter";
        AppContext::instance().setDeviceProfile(name, profile);
        item.setData(DeviceListRole::DeviceName, name);
        item.setData(DeviceListRole::ConnState, state);
        setUpsLockState(name, "1");
    }
    // Only the device name goes into the JSON. The page reads everything else from the profile
    // stored in AppContext.
    void open(const QString& name)
    {
        QJsonObject device;
        device.insert("DeviceName", name);
        m_page->setDeviceJson(device);
    }
    void select(QListWidgetItem& item) { AppContext::instance().setCurrentItem(&item); }
    // True only when all six controls are enabled, hidden ones included, since isEnabled does not
    // depend on visibility.
    bool buttonsEnabled() const
    {
        return m_page->rectifyButton()->isEnabled() && m_page->inverterButton()->isEnabled()
            && m_page->faultWaveButton()->isEnabled() && m_page->debugButton()->isEnabled()
            && m_page->setButton()->isEnabled() && m_page->kvx11Box()->isEnabled();
    }

    // The device's echo of a register write of `value` to 392.
    void echo(const QString& device, int value, int result = ModbusProtocal::ResultOk)
    {
        // The written value comes back in regCount, not regValue. An echo with another value
        // counts as a failed write (writeWaitingOfAnotherDevice), and a resultCode other than
        // ResultOk gives "设置失败" at once.
        ModbusProtocal::ModbTaskStruct reply;
        reply.funcCode = 6;
        reply.startReg = 392;
        reply.regCount = quint16(value);
        reply.deviceName = device;
        reply.resultCode = result;
        emit bus()->sigGetModbusTaskResult(reply);
    }
    // "设置" pressed with `value`.
    void press(int value)
    {
        m_page->registerValueEdit()->setText(QString::number(value));
        m_page->setButton()->click();
    }
    // The page shows its device's register write waiting.
    bool waiting() const
    {
        // All three must hold: "设置" disabled, the wait label visible within the page, and the
        // label showing the translated waiting text.
        return !m_page->setButton()->isEnabled() && m_page->writeWaitLabel()->isVisibleTo(m_page)
            && m_page->writeWaitLabel()->text() == dictText("等待设备应答");
    }

private slots:
    void initTestCase()
    {
        // Dictionary 0 is the one whose texts equal their keys (see setButtonText), which the
        // Chinese comparisons in later slots rely on.
        initProgramResources();
        QVERIFY(installLanguageFile(0));
        m_main = std::make_unique<QWidget>();
        AppContext::instance().setMainWidget(m_main.get());
        m_viewer = new FaultWaveDebugingWgt(m_main.get());
        m_page = m_viewer->commandPage();
        QVERIFY(m_page);
        // The viewer places the command page in a hidden frameless window registered under
        // PageDebugCommands; the page is that window's content.
        CFramelessWgt* frame = existingFramelessWgt(PageDebugCommands);
        QVERIFY(frame);
        QVERIFY(frame->isHidden());
        QCOMPARE(frame->contentWgt(), m_page);
        // Only the third device starts unconnected; formByModel and the request slots depend on
        // this split.
        addDevice(m_zndItem, kZnd, "CONN");
        addDevice(m_kv11Item, kKv11, "CONN");
        addDevice(m_otherItem, kOther, "UNCONN");
    }
    void init()
    {
        m_prompts = std::make_unique<PromptRecorder>();
        // Each slot starts with no download flagged, every transfer reset and every device
        // unlocked.
        downloadFlags().faultTransferActive = false;
        for (const QString& name : {kZnd, kKv11, kOther}) {
            AppContext::instance().resetFaultTransfer(name);
            setUpsLockState(name, "1");
        }
        // Buttons start disabled, so a slot sees them enabled only after open() for a selected,
        // connected device.
        m_page->setButtonsEnabled(false);
    }
    void cleanup()
    {
        // Without this, one slot's selection would decide whether the next slot's requests are
        // sent.
        AppContext::instance().clearCurrentItem();
        m_prompts.reset();
    }
    void cleanupTestCase()
    {
        // The viewer goes first; resetting m_main then deletes the parent and any children left.
        delete m_viewer;
        m_main.reset();
    }

    void formByModel()
    {
        // The register list holds only 392 and cannot be edited, and the function code is fixed at
        // 0x06.
        QCOMPARE(comboItems(m_page->registerCombo()), QStringList{"392"});
        QVERIFY(!m_page->registerCombo()->isEditable());
        QCOMPARE(m_page->functionCodeEdit()->text(), QString("0x06"));
        QVERIFY(m_page->functionCodeEdit()->isReadOnly());
        // ratedEdit 0 and 4 start at 240 and 360, the values requests later reads back as battery
        // and bus-bar voltage.
        QCOMPARE(m_page->ratedEdit(0)->text(), QString("240"));
        QCOMPARE(m_page->ratedEdit(4)->text(), QString("360"));
        QCOMPARE(m_page->rectifyButton()->toolTip(), QString("整流波形"));
        // With the KV11 selected and opened, the KV11 box and the single fault-wave button show,
        // while the rectifier, inverter and clear buttons are hidden.
        select(m_kv11Item);
        open(kKv11);
        QVERIFY(buttonsEnabled());
        QVERIFY(!m_page->kvx11Box()->isHidden() && !m_page->faultWaveButton()->isHidden());
        QVERIFY(m_page->rectifyButton()->isHidden() && m_page->inverterButton()->isHidden());
        QVERIFY(m_page->clearButton()->isHidden());
        open(kZnd); // not the selected one: the buttons stay
        QVERIFY(buttonsEnabled());
        QVERIFY(m_page->kvx11Box()->isHidden() && m_page->faultWaveButton()->isHidden());
        QVERIFY(!m_page->rectifyButton()->isHidden() && !m_page->inverterButton()->isHidden());
        QVERIFY(m_page->clearButton()->isHidden());
        // The unconnected device leaves the buttons disabled even when it is both selected and
        // opened.
        select(m_otherItem);
        open(kOther);
        QVERIFY(!m_page->rectifyButton()->isEnabled());
    }

    void openingShowsTheTransfers()
    {
        // Transfer state 0 means a download still runs, so opening keeps the buttons off. State 1
        // lets them on and fills the bar 1 of 1.
        select(m_zndItem);
        DeviceProfile profile;
        QVERIFY(AppContext::instance().getDeviceProfile(kZnd, profile));
        profile.rectifyWave.transferState = 0;
        AppContext::instance().setRectifyWaveTransfer(kZnd, profile.rectifyWave);
        open(kZnd);
        QVERIFY(!m_page->debugButton()->isEnabled()); // a download still runs
        profile.rectifyWave.transferState = 1;
        AppContext::instance().setRectifyWaveTransfer(kZnd, profile.rectifyWave);
        open(kZnd);
        QVERIFY(buttonsEnabled());
        QCOMPARE(m_page->progressBar()->maximum(), 1);
        QCOMPARE(m_page->progressBar()->value(), 1);
    }

    void requests_data()
    {
        // Each row names the button and the last argument expected on the bus: the wave name for
        // the two wave downloads, and 1001 for the debug-data request.
        QTest::addColumn<int>("button"); // 0 rectifier, 1 inverter, 2 debug
        QTest::addColumn<QString>("signal");
        QTest::newRow("rectifier") << 0 << "Rectify";
        QTest::newRow("inverter") << 1 << "Inverter";
        QTest::newRow("debug") << 2 << "1001";
    }
    void requests()
    {
        QFETCH(int, button);
        QFETCH(QString, signal);
        QSignalSpy waves(bus(), &CMessageBus::sigGetFaultWave);
        QSignalSpy debug(bus(), &CMessageBus::sigGetFaultDebug);
        // The page's own signal starts the viewer and is expected only for the two wave downloads.
        QSignalSpy viewerStart(m_page, &FaultRemoteControlWgt::sigGetFaultWave);
        QPushButton* buttons[] = {m_page->rectifyButton(), m_page->inverterButton(), m_page->debugButton()};
        select(m_zndItem);
        open(kZnd);
        // On the click, 480 is stored as batteryVol and the empty capacity edit as 0.0. The
        // untouched bus-bar edit keeps 360.
        m_page->ratedEdit(0)->setText("480");
        m_page->ratedEdit(3)->setText("");
        m_page->kvx11Box()->setChecked(true); // hidden for this model: not stored
        buttons[button]->click();
        // The click sets the global download flag and disables all buttons without any prompt.
        QVERIFY(downloadFlags().faultTransferActive);
        QVERIFY(!buttonsEnabled());
        QVERIFY(m_prompts->texts().isEmpty());
        if (button < 2) {
            QCOMPARE(waves.size(), 1);
            QCOMPARE(waves.at(0), QVariantList({kZnd, 1, signal}));
            QCOMPARE(viewerStart.size(), 1);
            QCOMPARE(debug.size(), 0);
        } else {
            QCOMPARE(debug.size(), 1);
            QCOMPARE(debug.at(0), QVariantList({kZnd, 1001}));
            QCOMPARE(waves.size(), 0);
        }
        DeviceProfile profile;
        QVERIFY(AppContext::instance().getDeviceProfile(kZnd, profile));
        QCOMPARE(profile.baseInfo.batteryVol, 480);
        QCOMPARE(profile.baseInfo.moduleCap, 0.0);
        QCOMPARE(profile.baseInfo.busBarVol, 360);
        QVERIFY(!profile.baseInfo.useKvx11Format);
        // The download asked for awaits its first block; the others are idle.
        const int states[] = {profile.rectifyWave.transferState, profile.inverterWave.transferState,
                              profile.faultDebug.transferState};
        // The requested kind is in state 0. Of the idle kinds, the waves are in state 3 and the
        // debug data in state 2.
        for (int kind = 0; kind < 3; ++kind)
            QCOMPARE(states[kind], kind == button ? 0 : kind == 2 ? 2 : 3);
        // The edits are restored before cancelling, so later slots and the stored profile go back
        // to the default rated values.
        m_page->ratedEdit(0)->setText("240");
        m_page->ratedEdit(3)->setText("30");
        m_page->kvx11Box()->setChecked(false);

        // Cancel: the flag cleared, the download stopped before its first
        // block, the buttons as they were.
        m_page->CancelBtnClicked();
        QVERIFY(!downloadFlags().faultTransferActive);
        // Cancelling does not bring the buttons back; only a later open() or setButtonsEnabled
        // does.
        QVERIFY(!buttonsEnabled());
        QVERIFY(AppContext::instance().getDeviceProfile(kZnd, profile));
        // The total in the stopped text is the transfer's own block count: the layout's count for
        // a wave, 4 for the debug data. Nothing was received, so the first number is 0.
        const int total = button == 0 ? profile.rectifyWave.blockCount()
                          : button == 1 ? profile.inverterWave.blockCount()
                                        : 4;
        QCOMPARE(faultEndingText(profile), QStringLiteral("下载已停止 (0/%1)").arg(total));
        // A reopened page shows the same stopped text in its ending label, read from the stored
        // profile.
        open(kZnd);
        QCOMPARE(m_page->endingLabel()->text(), QStringLiteral("下载已停止 (0/%1)").arg(total));
    }

    void smallModelStoresTheKvx11Box()
    {
        // For the KV11 the box is visible, so its state is stored as useKvx11Format. The single
        // fault-wave button asks for the "Rectify" wave.
        select(m_kv11Item);
        open(kKv11);
        m_page->kvx11Box()->setChecked(true);
        QSignalSpy waves(bus(), &CMessageBus::sigGetFaultWave);
        m_page->faultWaveButton()->click();
        QCOMPARE(waves.size(), 1);
        QCOMPARE(waves.at(0), QVariantList({kKv11, 1, QString("Rectify")}));
        DeviceProfile profile;
        QVERIFY(AppContext::instance().getDeviceProfile(kKv11, profile));
        QVERIFY(profile.baseInfo.useKvx11Format);
        // Unchecked so the box starts cleared in later slots.
        m_page->kvx11Box()->setChecked(false);
    }

    void nothingSentForAnotherOrAnUnconnectedDevice()
    {
        // The page remembers the device it was opened for. A press while another device or no
        // device is selected sends nothing and prompts to reopen the page: three presses, three
        // prompts.
        QSignalSpy waves(bus(), &CMessageBus::sigGetFaultWave);
        QSignalSpy writes(bus(), &CMessageBus::sigSettingRegInfo);
        select(m_zndItem);
        open(kZnd);
        select(m_kv11Item); // another device selected since the opening
        m_page->rectifyButton()->click();
        m_page->setButton()->click();
        AppContext::instance().clearCurrentItem();
        m_page->inverterButton()->click();
        QCOMPARE(m_prompts->texts(), QStringList(QVector<QString>(3, "请重新为所选设备打开此页面").toList()));
        m_prompts->clear();

        // Any connection state other than "CONN" counts as unconnected. Each press prompts "未连接",
        // and the buttons stay enabled because no download started.
        m_zndItem.setData(DeviceListRole::ConnState, "TIMEOUT");
        select(m_zndItem);
        m_page->setButtonsEnabled(true);
        m_page->rectifyButton()->click();
        m_page->setButton()->click();
        // Restored right after the presses so later slots find kZnd connected.
        m_zndItem.setData(DeviceListRole::ConnState, "CONN");
        QCOMPARE(m_prompts->texts(), QStringList(QVector<QString>(2, "未连接").toList()));
        QVERIFY(buttonsEnabled());
        QVERIFY(!downloadFlags().faultTransferActive);
        QCOMPARE(waves.size(), 0);
        QCOMPARE(writes.size(), 0);
    }

    void registerWrite()
    {
        QSignalSpy writes(bus(), &CMessageBus::sigSettingRegInfo);
        select(m_zndItem);
        open(kZnd);
        // Refused values and a locked device send nothing.
        for (const QString& text : {"70000", "65536"}) {
            m_page->registerValueEdit()->setText(text);
            m_page->setButton()->click();
        }
        QCOMPARE(m_prompts->texts(), QStringList(QVector<QString>(2, "寄存器值的设置值无效").toList()));
        m_prompts->clear();
        m_page->registerValueEdit()->setText("12");
        // Lock state "2" makes the press prompt "UPS解锁" instead of writing.
        setUpsLockState(kZnd, "2");
        m_page->setButton()->click();
        QCOMPARE(m_prompts->texts(), QStringList{"UPS解锁"});
        QCOMPARE(writes.size(), 0);
        m_prompts->clear();
        setUpsLockState(kZnd, "1");

        // The device echoes: "设置成功"; another device's echo is not it.
        m_page->setButton()->click();
        // The write goes out as device, register 392 and value. No prompt appears until the echo.
        QCOMPARE(writes.size(), 1);
        QCOMPARE(writes.at(0), QVariantList({kZnd, 392, 12}));
        QVERIFY(m_prompts->texts().isEmpty());
        ModbusProtocal::ModbTaskStruct echo;
        echo.funcCode = 6;
        echo.startReg = 392;
        echo.regCount = 12;
        // An echo naming another device leaves the verdict pending, even with the same function,
        // register and value.
        echo.deviceName = kOther;
        emit bus()->sigGetModbusTaskResult(echo);
        QVERIFY(m_prompts->texts().isEmpty());
        echo.deviceName = kZnd;
        emit bus()->sigGetModbusTaskResult(echo);
        QCOMPARE(m_prompts->texts(), QStringList{"设置成功"});
        m_prompts->clear();

        // No echo: "设置失败" after five seconds, once.
        m_page->registerValueEdit()->setText("65535");
        // 65535 is the largest accepted value. With no echo, the failure must appear between
        // kEchoTimeoutMs - 1000 and kEchoTimeoutMs + kWaitSlackMs after the press.
        m_page->setButton()->click();
        QCOMPARE(writes.last(), QVariantList({kZnd, 392, 65535}));
        QTest::qWait(FaultRemoteControlWgt::kEchoTimeoutMs - 1000);
        QVERIFY(m_prompts->texts().isEmpty());
        QVERIFY(waitInEventLoop([this] { return !m_prompts->texts().isEmpty(); }, 1000 + kWaitSlackMs));
        // An echo after the timeout adds no second verdict.
        emit bus()->sigGetModbusTaskResult(echo); // late: nothing more
        QCOMPARE(m_prompts->texts(), QStringList{"设置失败"});
        m_prompts->clear();

        // The link gives the write up: "设置失败" at once, also when the
        // request's own fields happen to match the value written.
        m_page->registerValueEdit()->setText("1");
        m_page->setButton()->click();
        ModbusProtocal::ModbTaskStruct unanswered;
        unanswered.funcCode = 6;
        unanswered.startReg = 392;
        unanswered.regCount = 1;
        // regValue also equals the written value, yet resultCode alone decides, so this reply is a
        // failure.
        unanswered.regValue = 1;
        unanswered.deviceName = kZnd;
        unanswered.resultCode = ModbusProtocal::ResultNoAnswer;
        emit bus()->sigGetModbusTaskResult(unanswered);
        QCOMPARE(m_prompts->texts(), QStringList{"设置失败"});
        QTest::qWait(FaultRemoteControlWgt::kEchoTimeoutMs + 500); // and not again
        QCOMPARE(m_prompts->texts(), QStringList{"设置失败"});
    }

    // One register write at a time: while it waits for its verdict "设置"
    // is disabled and says why, and a second press sends nothing. A page
    // closed meanwhile shows no verdict; opened again, it still waits for
    // it and shows it.
    void oneRegisterWriteAtATime()
    {
        QSignalSpy writes(bus(), &CMessageBus::sigSettingRegInfo);
        select(m_zndItem);
        open(kZnd);

        press(12);
        QVERIFY(waiting());
        // The wait disables only "设置"; the download buttons stay usable.
        QVERIFY(m_page->rectifyButton()->isEnabled());
        m_page->registerValueEdit()->setText("13");
        // Calling the slot directly bypasses the disabled button and still sends nothing, so
        // writes stays at one.
        m_page->slotRegSetting();
        QCOMPARE(writes.size(), 1);
        echo(kZnd, 12);
        QCOMPARE(m_prompts->texts(), QStringList{"设置成功"});
        QVERIFY(!waiting() && m_page->setButton()->isEnabled());
        m_prompts->clear();

        // The link gives it up: "设置失败", and the next may go.
        press(13);
        // A non-OK result ends the wait with a failure and frees "设置" for the next write.
        echo(kZnd, 13, ModbusProtocal::ResultNoAnswer);
        QCOMPARE(m_prompts->texts(), QStringList{"设置失败"});
        m_prompts->clear();

        // Closed meanwhile: nothing shown; the next write is judged alone.
        press(14);
        // Closing keeps the write pending: waiting() still holds, and the echo clears it without
        // showing a verdict on the closed page.
        m_page->CloseBtnClicked();
        QVERIFY(waiting());
        echo(kZnd, 14);
        QVERIFY(m_prompts->texts().isEmpty());
        QVERIFY(!waiting());
        open(kZnd);
        press(15);
        m_page->CloseBtnClicked();
        open(kZnd);
        QVERIFY(waiting());
        echo(kZnd, 15);
        QCOMPARE(m_prompts->texts(), QStringList{"设置成功"});
        // Four writes were sent: 12, 13, 14 and 15. The second press of 13 during the first wait
        // sent none.
        QCOMPARE(writes.size(), 4);

        // A download disables "设置" as every button; its end gives it back
        // unless a write waits.
        press(16);
        // setButtonsEnabled(true) leaves "设置" off while a write waits. After the echo, "设置"
        // follows setButtonsEnabled, and disabling also hides the wait label.
        m_page->setButtonsEnabled(false);
        m_page->setButtonsEnabled(true);
        QVERIFY(waiting());
        echo(kZnd, 16);
        QVERIFY(m_page->setButton()->isEnabled());
        m_page->setButtonsEnabled(false);
        QVERIFY(!m_page->setButton()->isEnabled());
        QVERIFY(!m_page->writeWaitLabel()->isVisibleTo(m_page));
    }

    // The ZND's write waits while the page is closed and opened again for
    // the KV11: the KV11's page shows the KV11's state (its own write may
    // go) and the ZND's verdict comes named; opened again for the ZND, the
    // page shows the ZND's write waiting and its verdict plain.
    void writeWaitingOfAnotherDevice()
    {
        QSignalSpy writes(bus(), &CMessageBus::sigSettingRegInfo);

        select(m_zndItem);
        open(kZnd);
        press(12);
        QVERIFY(waiting());
        m_page->CloseBtnClicked();
        select(m_kv11Item);
        // Opened for the KV11, the page shows no wait and "设置" enabled, though the ZND's write is
        // still pending.
        open(kKv11);
        QVERIFY(!waiting());
        QVERIFY(m_page->setButton()->isEnabled());
        // A verdict for a device other than the one the page is open for is prefixed with that
        // device's name and a space.
        echo(kZnd, 12);
        QCOMPARE(m_prompts->texts(), QStringList{kZnd + " 设置成功"});
        QVERIFY(!waiting());
        m_prompts->clear();

        // Each device's write is judged by its own echo.
        press(7);
        QVERIFY(waiting());
        m_page->CloseBtnClicked();
        select(m_zndItem);
        open(kZnd);
        QVERIFY(!waiting());
        press(13);
        QVERIFY(waiting());
        // The KV11's failure does not end the ZND's wait.
        echo(kKv11, 8);
        QCOMPARE(m_prompts->texts(), QStringList{kKv11 + " 设置失败"});
        QVERIFY(waiting());
        echo(kZnd, 13);
        QCOMPARE(m_prompts->texts(), (QStringList{kKv11 + " 设置失败", "设置成功"}));
        QVERIFY(!waiting());
        // Three writes: ZND 12, KV11 7, ZND 13.
        QCOMPARE(writes.size(), 3);
    }

    void finishedWaveOfTheSelectedDevice()
    {
        select(m_zndItem);
        open(kZnd);
        m_page->rectifyButton()->click();
        FaultWaveInfo wave = completeWave("Rectify", 3, 20);
        DeviceBaseInfo base;
        base.batteryVol = 480; // factor 2
        // The finish carries battery 480, so the formula factor becomes 2. Each of the three
        // channels keeps 20 samples, and every sample of channel 3 holds byte 3, so position 5
        // reads 3 / 64 * 2 wherever the ring starts.
        emit bus()->sigFaultWaveDataFinish(kZnd, base, wave);
        QVERIFY(buttonsEnabled());
        QCOMPARE(table()->kindText(), QString("Rectify"));
        QCOMPARE(table()->channelNames(), QStringList({"Rectify1", "Rectify2", "Rectify3"}));
        QCOMPARE(table()->waveStore().size(), 3);
        QCOMPARE(table()->waveStore().value(3).size(), 20);
        QCOMPARE(table()->waveStore().value(3).at(5).value, 3 / 64.0 * 2);
        // The time and the id 7 come from completeWave's header bytes.
        QCOMPARE(table()->faultTimeEdit()->text(), QString("2026-03-15 10:45:30"));
        QCOMPARE(table()->faultIdEdit()->text(), QString("7"));
        QCOMPARE(m_viewer->channelFactors("Rectify").at(0).factor, 2.0);

        // Another device's wave changes neither the table nor its store.
        FaultWaveInfo other = completeWave("Inverter", 2, 10);
        // kOther is neither selected nor open, so its finished wave is not displayed.
        emit bus()->sigFaultWaveDataFinish(kOther, base, other);
        QCOMPARE(table()->kindText(), QString("Rectify"));
        QCOMPARE(table()->waveStore().size(), 3);

        // A wave that does not fit its layout shows nothing.
        wave.faultMark.chop(1);
        // A nine-byte header is below the ten that decoding needs. The viewer logs the debug
        // message and keeps the previous samples.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("fault wave \"Rectify\" not shown"));
        emit bus()->sigFaultWaveDataFinish(kZnd, base, wave);
        QCOMPARE(table()->waveStore().value(3).at(5).value, 3 / 64.0 * 2);
    }

    void debugDataAndProgress()
    {
        select(m_zndItem);
        open(kZnd);
        m_page->debugButton()->click();
        DeviceProfile profile;
        QVERIFY(AppContext::instance().getDeviceProfile(kZnd, profile));
        profile.faultDebug.transferState = 0;
        profile.faultDebug.nextBlock = 2;
        AppContext::instance().setFaultDebugTransfer(kZnd, profile.faultDebug);
        // The bar shows 2, the profile's nextBlock, rather than the signal's 1, out of 4.
        emit bus()->sigFaultDataProcess(kZnd, 1, 4);
        QCOMPARE(m_page->progressBar()->value(), 2);
        QCOMPARE(m_page->progressBar()->maximum(), 4);
        // Finished with nextBlock 5, the bar shows 4 of 4: progress is capped at the total.
        profile.faultDebug.transferState = 1;
        profile.faultDebug.nextBlock = 5;
        // 800 bytes give 400 big-endian values. The signal carries 400 values of 257 (0x0101), and
        // the table shows all of them.
        profile.faultDebug.data = QByteArray(800, 0x01);
        AppContext::instance().setFaultDebugTransfer(kZnd, profile.faultDebug);
        QList<int> values;
        for (int i = 0; i < 400; ++i)
            values << 257;
        emit bus()->sigFaultDebugDataFinish(kZnd, values);
        emit bus()->sigFaultDataProcess(kZnd, 4, 4);
        QCOMPARE(m_page->progressBar()->value(), 4);
        QCOMPARE(m_page->progressBar()->maximum(), 4);
        QCOMPARE(table()->debugValues().size(), 400);
        QVERIFY(buttonsEnabled());
        QVERIFY(table()->exportButton()->isEnabled());
        // With debug data shown, export is on and the next button off; a wave dump turns the next
        // button on (selectionShowsTheDevicesData).
        QVERIFY(!table()->nextButton()->isEnabled());
    }

    void givenUpDownloadBringsTheButtonsBack()
    {
        select(m_zndItem);
        open(kZnd);
        m_page->inverterButton()->click();
        DeviceProfile profile;
        QVERIFY(AppContext::instance().getDeviceProfile(kZnd, profile));
        // The running inverter download is marked failed. Its progress signal clears the flag and
        // brings the buttons back.
        profile.inverterWave.transferState = TransferFailed;
        profile.inverterWave.nextBlock = 2;
        AppContext::instance().setInverterWaveTransfer(kZnd, profile.inverterWave);
        emit bus()->sigFaultDataProcess(kZnd, 1, 0);
        QVERIFY(buttonsEnabled());
        QVERIFY(!downloadFlags().faultTransferActive);
        QCOMPARE(m_page->progressBar()->value(), 0);
        QCOMPARE(m_page->progressBar()->maximum(), 0); // 3 x 20 bytes: no whole block
    }

    void selectionShowsTheDevicesData()
    {
        // kZnd holds a complete inverter dump, kKv11 the debug bytes, kOther nothing.
        DeviceProfile profile;
        // The profiles are written before any selection signal, so each device's stored data is
        // what the viewer loads.
        QVERIFY(AppContext::instance().getDeviceProfile(kZnd, profile));
        profile.inverterWave = completeWave("Inverter", 3, 20);
        AppContext::instance().setInverterWaveTransfer(kZnd, profile.inverterWave);
        QVERIFY(AppContext::instance().getDeviceProfile(kKv11, profile));
        profile.faultDebug.data = QByteArray::fromHex("0102") + QByteArray(798, 0);
        AppContext::instance().setFaultDebugTransfer(kKv11, profile.faultDebug);

        select(m_zndItem);
        // The selection signal loads the named device's stored data: a complete inverter dump
        // fills the wave table and turns the next button on.
        emit bus()->sigSelSurvelilItemChanged(kZnd, true);
        QCOMPARE(table()->kindText(), QString("Inverter"));
        QCOMPARE(table()->waveStore().size(), 3);
        QVERIFY(table()->nextButton()->isEnabled());

        select(m_kv11Item);
        emit bus()->sigSelSurvelilItemChanged(kKv11, true);
        // 0x0102 is 258 read as a big-endian pair, and the 800 debug bytes give 400 values.
        QCOMPARE(table()->debugValues().value(0), 258);
        QCOMPARE(table()->debugValues().size(), 400);

        select(m_otherItem);
        // kOther stores neither a dump nor debug bytes, so the table is emptied, export disabled
        // and the time edit cleared.
        emit bus()->sigSelSurvelilItemChanged(kOther, false);
        QVERIFY(table()->waveStore().isEmpty());
        QVERIFY(!table()->exportButton()->isEnabled());
        QVERIFY(table()->faultTimeEdit()->text().isEmpty());
    }

    // The register-write button reads "设置" in Chinese and "Set" in English,
    // while "设置" elsewhere (the menu) stays "Settings".
    void setButtonText()
    {
        // Sending the RetranslateEvent makes the page reread its texts after loadTextDictionary
        // switches to dictionary 1 and back to 0.
        RetranslateEvent event;
        QCOMPARE(m_page->setButton()->text(), QString("设置"));
        loadTextDictionary(1);
        QApplication::sendEvent(m_page, &event);
        QCOMPARE(m_page->setButton()->text(), QString("Set"));
        QCOMPARE(dictText("设置"), QString("Settings"));
        QCOMPARE(m_page->rectifyButton()->text(), QString("Rectifier Wave"));
        // Dictionary 0 is restored so any later comparison sees the original texts.
        loadTextDictionary(0);
        QApplication::sendEvent(m_page, &event);
        QCOMPARE(m_page->setButton()->text(), QString("设置"));
        QCOMPARE(dictText("设置"), QString("设置"));
    }
};

// QTEST_MAIN provides the QApplication that the widgets need.
QTEST_MAIN(TestFaultWavePages)
#include "tst_faultwavepages.moc"
