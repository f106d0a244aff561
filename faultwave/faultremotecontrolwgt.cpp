/*
 * Drives the debug-command page that starts fault-wave and debug-data downloads, keeps the rated
 * values and writes one register. initUi builds the widgets and records each label's and button's
 * dictionary key so retranslate can set their texts again. setDeviceJson binds the page to a
 * device and picks its controls by model. A request first passes targetDevice, then beginRequest
 * updates the device's transfer state and the shared download flags before a signal goes to the
 * message bus. Register writes are kept in m_writes by device until either a matching result from
 * slotModbusTaskResult or the RequestWatch expiry calls endWrite, and whichever comes second finds
 * nothing and does nothing.
 */
#include "faultwave/faultremotecontrolwgt.h"

#include "app/appcontext.h"
#include "app/lockmap.h"
#include "app/messagebus.h"
#include "app/prompt.h"
#include "app/textdictionary.h"
#include "decode/downloadflags.h"
#include "faultwave/faultwaverules.h"
#include "link/modbusasciiortuconn.h"
#include "model/devicelistrole.h"
#include "records/requestwatch.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidgetItem>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>

using EXmlParser::FaultDebugInfo;

namespace {

// Both arrays are indexed by the same row 0..4. initUi loops exactly five rows, and ratedValues
// reads rows 0..4 into battery, input, output, module capacity and bus voltage in this order, so
// any entry added or reordered must change all three places together.
const char* const kRatedLabels[] = {"电池电压(V):", "输入电压(V):", "输出电压(V):", "模块容量(KVA):", "母线电压"};
const char* const kRatedDefaults[] = {"240", "220", "220", "30", "360"};

// Returns the connection state stored on the device list's current item, or "" when no item is
// current. Callers treat only "CONN" as connected, except storeRatedValues, which treats any
// non-empty state as connected.
QString selectedConnState()
{
    QListWidgetItem* item = nullptr;
    AppContext::instance().getCurrentItem(item);
    return item ? item->data(DeviceListRole::ConnState).toString() : QString();
}

} // namespace

// The bus connections exist only when a message bus does. Without one, requests are emitted to
// nobody and no task result arrives, so a register write can only end by its watch expiring.
FaultRemoteControlWgt::FaultRemoteControlWgt(QWidget* parent)
    : IContentWgt(parent)
{
    initUi();
    connect(m_rectifyBtn, &QPushButton::clicked, this, &FaultRemoteControlWgt::slotGetRectifyFaultWave);
    // On small models only this button is visible, and it asks for the rectify wave like
    // m_rectifyBtn.
    connect(m_faultWaveBtn, &QPushButton::clicked, this, &FaultRemoteControlWgt::slotGetRectifyFaultWave);
    connect(m_inverterBtn, &QPushButton::clicked, this, &FaultRemoteControlWgt::slotGetInvereterFaultWave);
    connect(m_debugBtn, &QPushButton::clicked, this, &FaultRemoteControlWgt::slotGetDebugFaultWave);
    connect(m_clearBtn, &QPushButton::clicked, this, &FaultRemoteControlWgt::slotClearFaultLine);
    connect(m_setBtn, &QPushButton::clicked, this, &FaultRemoteControlWgt::slotRegSetting);
    if (CMessageBus* bus = AppContext::instance().messageBus()) {
        connect(this, &FaultRemoteControlWgt::sigGetFaultWave, bus, &CMessageBus::sigGetFaultWave);
        connect(this, &FaultRemoteControlWgt::sigGetFaultDebug, bus, &CMessageBus::sigGetFaultDebug);
        connect(this, &FaultRemoteControlWgt::sigClearFaultLine, bus, &CMessageBus::sigClearFaultLine);
        connect(this, &FaultRemoteControlWgt::sigSettingRegInfo, bus, &CMessageBus::sigSettingRegInfo);
        connect(bus, &CMessageBus::sigGetModbusTaskResult, this, &FaultRemoteControlWgt::slotModbusTaskResult);
    }
}

FaultRemoteControlWgt::~FaultRemoteControlWgt() = default;

// Request buttons start disabled. They are enabled by setDeviceJson for a connected current
// device, or by the viewer through setButtonsEnabled.
void FaultRemoteControlWgt::initUi()
{
    setMaximumSize(350, 600);
    auto* outer = new QGridLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* body = new QWidget(this);
    outer->addWidget(body, 0, 0);
    auto* bodyGrid = new QGridLayout(body);
    bodyGrid->setContentsMargins(0, 0, 0, 0);

    auto addLabel = [this](QGridLayout* grid, const char* source, int row) {
        auto* label = new QLabel(grid->parentWidget());
        m_labels.append({label, source});
        grid->addWidget(label, row, 0);
    };
    // Every button built here is one that setButtonsEnabled toggles. m_setBtn is built separately
    // so that its enabled state also depends on a pending write.
    auto addButton = [this](QGridLayout* grid, const char* source, int row) {
        auto* button = new QPushButton(grid->parentWidget());
        m_buttons.append({button, source});
        button->setMinimumSize(110, 30);
        button->setEnabled(false);
        grid->addWidget(button, row, 0);
        return button;
    };

    // Rated values.
    auto* rated = new QWidget(body);
    rated->setObjectName(QStringLiteral("DockContentWgt"));
    auto* ratedGrid = new QGridLayout(rated);
    ratedGrid->setSpacing(5);
    // Accepts positive decimal integers with no leading zero. An emptied edit still passes as
    // intermediate input, and ratedValues then reads it as 0.
    const QRegularExpression positive(QStringLiteral("^[1-9][0-9]*$"));
    for (int row = 0; row < 5; ++row) {
        addLabel(ratedGrid, kRatedLabels[row], row);
        auto* edit = new QLineEdit(QString::fromLatin1(kRatedDefaults[row]), rated);
        edit->setMinimumSize(120, 30);
        edit->setValidator(new QRegularExpressionValidator(positive, edit));
        ratedGrid->addWidget(edit, row, 1);
        m_ratedEdits.append(edit);
    }
    m_kvx11Box = new QCheckBox(QStringLiteral("KVX11"), rated);
    m_kvx11Box->setToolTip(QStringLiteral("KVX11"));
    ratedGrid->addWidget(m_kvx11Box, 5, 0, 1, 2);
    bodyGrid->addWidget(rated, 0, 0);

    // The register write.
    auto* setting = new QWidget(body);
    setting->setObjectName(QStringLiteral("SettingDockContentWgt"));
    auto* settingGrid = new QGridLayout(setting);
    settingGrid->setSpacing(5);
    addLabel(settingGrid, "功能码:", 0);
    m_funcEdit = new QLineEdit(QStringLiteral("0x06"), setting);
    m_funcEdit->setReadOnly(true);
    m_funcEdit->setMinimumSize(120, 30);
    settingGrid->addWidget(m_funcEdit, 0, 1);
    addLabel(settingGrid, "寄存器ID:", 1);
    m_regCombo = new QComboBox(setting);
    m_regCombo->setEditable(false);
    m_regCombo->setView(new QListView(m_regCombo));
    m_regCombo->setFocusPolicy(Qt::NoFocus);
    m_regCombo->setMinimumSize(170, 30);
    // The only choice, so slotRegSetting always writes register 392 (base-10 parse of this text).
    m_regCombo->addItem(QStringLiteral("392"));
    settingGrid->addWidget(m_regCombo, 1, 1);
    addLabel(settingGrid, "寄存器值:", 2);
    m_regValueEdit = new QLineEdit(QStringLiteral("0"), setting);
    m_regValueEdit->setMinimumSize(120, 30);
    // Digits only, leading zeros allowed. The 0..65535 range is enforced later by
    // parseFaultRegisterValue, not here.
    m_regValueEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[0-9][0-9]*$")), m_regValueEdit));
    settingGrid->addWidget(m_regValueEdit, 2, 1);
    m_setBtn = new QPushButton(setting);
    // "设置" means "Settings" elsewhere (the menu): the button has a key of its own.
    m_buttons.append({m_setBtn, "设置寄存器按钮"});
    m_setBtn->setMinimumSize(80, 30);
    m_setBtn->setMaximumSize(80, 30);
    settingGrid->addWidget(m_setBtn, 3, 0);
    // While a write awaits its verdict, "设置" waits too and this says why.
    m_writeWaitLabel = new QLabel(setting);
    m_writeWaitLabel->setObjectName(QStringLiteral("RegisterWriteWaiting"));
    m_writeWaitLabel->hide();
    settingGrid->addWidget(m_writeWaitLabel, 3, 1);
    bodyGrid->addWidget(setting, 1, 0);

    // Requests and progress.
    auto* requests = new QWidget(body);
    requests->setObjectName(QStringLiteral("RomteCtrlDockContentWgt"));
    auto* requestGrid = new QGridLayout(requests);
    requestGrid->setSpacing(5);
    m_rectifyBtn = addButton(requestGrid, "整流波形", 0);
    m_inverterBtn = addButton(requestGrid, "逆变波形", 1);
    m_faultWaveBtn = addButton(requestGrid, "获取故障波形", 2);
    m_debugBtn = addButton(requestGrid, "获取调试数据", 3);
    m_clearBtn = addButton(requestGrid, "清除故障波形", 4);
    m_clearBtn->setHidden(true);
    m_progress = new QProgressBar(requests);
    m_progress->setValue(0);
    m_progress->setAlignment(Qt::AlignCenter);
    requestGrid->addWidget(m_progress, 5, 0);
    // How the shown device's last download ended, when before its end.
    m_endingLabel = new QLabel(requests);
    m_endingLabel->setObjectName(QStringLiteral("FaultTransferEnding"));
    m_endingLabel->hide();
    requestGrid->addWidget(m_endingLabel, 6, 0);
    bodyGrid->addWidget(requests, 2, 0);

    // Until a device is chosen the page shows the larger models' buttons.
    m_kvx11Box->setHidden(true);
    m_faultWaveBtn->setHidden(true);
    // Needed once here because the buttons and labels were created without text.
    retranslate();
}

// m_setBtn gets no tooltip, unlike the other recorded buttons. The ending line is rebuilt for the
// device it last showed so its text follows the new language too.
void FaultRemoteControlWgt::retranslate()
{
    for (const auto& label : m_labels)
        label.first->setText(dictText(label.second));
    m_writeWaitLabel->setText(dictText("等待设备应答"));
    for (const auto& button : m_buttons) {
        button.first->setText(dictText(button.second));
        if (button.first != m_setBtn)
            button.first->setToolTip(dictText(button.second));
    }
    showEndingOf(m_endingDevice);
}

bool FaultRemoteControlWgt::event(QEvent* event)
{
    // The retranslate event is consumed and not passed to IContentWgt.
    if (event->type() == RetranslateEvent::EventType) {
        retranslate();
        return true;
    }
    return IContentWgt::event(event);
}

// ---- the frame's buttons and the opening

void FaultRemoteControlWgt::OkBtnClicked() {}

void FaultRemoteControlWgt::CancelBtnClicked()
{
    // With m_open false, a register-write verdict that arrives later shows no box (see endWrite).
    m_open = false;
    AppContext& context = AppContext::instance();
    // Clearing the flag stops the blocks of every device, and the link
    // writes none of theirs again: each transfer still awaiting blocks is
    // marked stopped, whichever device is selected, so none is left running
    // with nothing on the wire.
    downloadFlags().faultTransferActive = false;
    // Queued download requests with the codes 105 and 108 are dropped from the serial link, so
    // nothing already queued for a stopped transfer is still sent.
    if (ModbusASCIIOrRTUConn* link = context.serialConn())
        link->dropDownloadRequests({105, 108});
    const QString selected = context.currentDeviceName();
    bool selectedStopped = false;
    const DeviceMap devices = context.getDeviceMap();
    for (auto it = devices.cbegin(); it != devices.cend(); ++it) {
        if (!faultTransferRunning(it.value()))
            continue;
        context.stopFaultTransfer(it.key());
        selectedStopped = selectedStopped || it.key() == selected;
    }
    // The selected device goes idle only when the loop did not stop it. For example, with A
    // selected and only B running, B is marked stopped and A is set idle.
    if (!selectedStopped)
        context.setFaultTransferIdle(selected);
}

void FaultRemoteControlWgt::CloseBtnClicked()
{
    CancelBtnClicked();
}

void FaultRemoteControlWgt::setDeviceJson(const QJsonObject& device)
{
    // When the JSON carries no DeviceName, the page keeps the device it was opened for before.
    m_open = true;
    if (!device.isEmpty() && device.contains(QStringLiteral("DeviceName")))
        m_deviceName = device.value(QStringLiteral("DeviceName")).toString();
    showWriteWaiting();
    AppContext& context = AppContext::instance();
    // Buttons change only for the device that is still current: enabled when connected, disabled
    // otherwise. For any other device they keep their previous state.
    if (!context.currentDeviceName().isEmpty() && context.isCurrentDevice(m_deviceName))
        setButtonsEnabled(selectedConnState() == QLatin1String("CONN"));

    const bool small = isSmallFaultModel(m_deviceName);
    m_kvx11Box->setVisible(small);
    m_faultWaveBtn->setVisible(small);
    m_rectifyBtn->setVisible(!small);
    m_inverterBtn->setVisible(!small);

    showEndingOf(m_deviceName);
    EXmlParser::DeviceProfile profile;
    if (!context.getDeviceProfile(m_deviceName, profile))
        return;
    // State 0 is what beginRequest stores for a download awaiting blocks. Any such transfer keeps
    // the buttons disabled. Otherwise a 1 in any of the three fills the bar (1 of 1) and anything
    // else empties it.
    const int states[] = {profile.rectifyWave.transferState, profile.inverterWave.transferState,
                          profile.faultDebug.transferState};
    bool running = false;
    bool complete = false;
    for (int state : states) {
        running = running || state == 0;
        complete = complete || state == 1;
    }
    if (running)
        setButtonsEnabled(false);
    else
        setProgress(complete ? 1 : 0, 1);
}

// ---- operations of the viewer

void FaultRemoteControlWgt::setProgress(int value, int maximum)
{
    // A negative maximum becomes 0 and the value is clamped into range. For example, (7, 5) shows
    // 5 of 5, and (3, -2) gives the range 0..0 with value 0.
    m_progress->setRange(0, qMax(0, maximum));
    m_progress->setValue(qBound(0, value, qMax(0, maximum)));
}

void FaultRemoteControlWgt::showEndingOf(const QString& device)
{
    // Stored even when the text ends up empty, so that retranslate re-evaluates the same device.
    m_endingDevice = device;
    EXmlParser::DeviceProfile profile;
    const QString text =
        !device.isEmpty() && AppContext::instance().getDeviceProfile(device, profile) ? faultEndingText(profile)
                                                                                     : QString();
    m_endingLabel->setText(text);
    m_endingLabel->setVisible(!text.isEmpty());
}

void FaultRemoteControlWgt::setButtonsEnabled(bool enabled)
{
    // Remembered so showWriteWaiting can combine it with a pending write. "设置" itself is handled
    // only there.
    m_buttonsEnabled = enabled;
    for (QPushButton* button : {m_rectifyBtn, m_inverterBtn, m_faultWaveBtn, m_debugBtn, m_clearBtn})
        button->setEnabled(enabled);
    m_kvx11Box->setEnabled(enabled);
    showWriteWaiting();
}

bool FaultRemoteControlWgt::writeWaiting() const
{
    // Keyed by the page's device: a write still pending for another device neither disables "设置"
    // nor shows the waiting line here.
    return m_writes.contains(m_deviceName);
}

void FaultRemoteControlWgt::showWriteWaiting()
{
    m_setBtn->setEnabled(m_buttonsEnabled && !writeWaiting());
    m_writeWaitLabel->setVisible(writeWaiting());
}

FaultDebugInfo FaultRemoteControlWgt::ratedValues() const
{
    // A failed parse gives 0, as toInt does for empty or invalid text.
    auto number = [this](int row) { return m_ratedEdits.at(row)->text().toInt(nullptr, 10); };
    FaultDebugInfo rated;
    rated.batteryVol = number(0);
    rated.inputVol = number(1);
    rated.outputVol = number(2);
    rated.moduleCap = number(3);
    rated.busBarVol = number(4);
    // A checked box counts only on small models. On other models the hidden box may still be
    // checked, but it is ignored.
    rated.useKvx11Format = isSmallFaultModel(m_deviceName) && m_kvx11Box->isChecked();
    return rated;
}

// ---- requests

QString FaultRemoteControlWgt::targetDevice()
{
    // The device checks come before the connection check, so a page opened for a device no longer
    // selected reports that first, even when nothing is connected.
    AppContext& context = AppContext::instance();
    if (m_deviceName.isEmpty() || !context.isCurrentDevice(m_deviceName)) {
        showPromptBox(dictText("请重新为所选设备打开此页面"), this);
        return QString();
    }
    if (selectedConnState() != QLatin1String("CONN")) {
        showPromptBox(dictText("未连接"), this);
        return QString();
    }
    return m_deviceName;
}

QString FaultRemoteControlWgt::beginRequest(Request request)
{
    // Nothing below runs on refusal: the transfers, flags and buttons stay untouched.
    const QString device = targetDevice();
    if (device.isEmpty())
        return device;
    AppContext& context = AppContext::instance();
    // The reset comes before the requested transfer is marked 0, so only that transfer is left
    // awaiting blocks.
    context.resetFaultTransfer(device);
    // The download asked for awaits its first block from now on: stopped
    // or given up before it, it still says how it ended.
    EXmlParser::DeviceProfile profile;
    // ClearWaves marks no transfer and starts no fault download, yet it still sets the flag,
    // disables the buttons and stores the rated values. If the profile is missing, no state is
    // marked and the request still proceeds.
    if (request != Request::ClearWaves && context.getDeviceProfile(device, profile)) {
        if (request == Request::RectifyWave) {
            profile.rectifyWave.transferState = 0;
            context.setRectifyWaveTransfer(device, profile.rectifyWave);
        } else if (request == Request::InverterWave) {
            profile.inverterWave.transferState = 0;
            context.setInverterWaveTransfer(device, profile.inverterWave);
        } else {
            profile.faultDebug.transferState = 0;
            context.setFaultDebugTransfer(device, profile.faultDebug);
        }
    }
    showEndingOf(device);
    downloadFlags().faultTransferActive = true;
    // A download of its own: what is still on its way for one before is
    // not taken for it.
    if (request != Request::ClearWaves)
        downloadFlags().startFault(device);
    setButtonsEnabled(false);
    // Stored before the caller emits its request, so the rated values are in place when the
    // download begins.
    storeRatedValues(device);
    return device;
}

void FaultRemoteControlWgt::storeRatedValues(const QString& device)
{
    AppContext::instance().setFaultDebugInfo(device, ratedValues());
    emit sigInitFaultDebugInfo(device, !selectedConnState().isEmpty());
}

void FaultRemoteControlWgt::slotGetRectifyFaultWave()
{
    const QString device = beginRequest(Request::RectifyWave);
    if (!device.isEmpty())
        emit sigGetFaultWave(device, 1, QStringLiteral("Rectify"));
}

void FaultRemoteControlWgt::slotGetInvereterFaultWave()
{
    const QString device = beginRequest(Request::InverterWave);
    if (!device.isEmpty())
        emit sigGetFaultWave(device, 1, QStringLiteral("Inverter"));
}

void FaultRemoteControlWgt::slotGetDebugFaultWave()
{
    const QString device = beginRequest(Request::DebugData);
    // Debug data starts at 1001, where the wave requests start at 1.
    if (!device.isEmpty())
        emit sigGetFaultDebug(device, 1001);
}

void FaultRemoteControlWgt::slotClearFaultLine()
{
    const QString device = beginRequest(Request::ClearWaves);
    if (!device.isEmpty())
        emit sigClearFaultLine(device);
}

// ---- the register write

void FaultRemoteControlWgt::slotRegSetting()
{
    // The checks run in this order: device, value, lock, then any pending write. Each refusal
    // except the last shows its own box. A click while a write is pending returns silently,
    // although the button is normally disabled then.
    const QString device = targetDevice();
    if (device.isEmpty())
        return;
    int value = 0;
    if (!parseFaultRegisterValue(m_regValueEdit->text(), value)) {
        showPromptBox(dictText("%1的设置值无效").arg(dictText("寄存器值")), this);
        return;
    }
    // The device's lock state must be exactly "1" before a write is sent.
    if (getUpsLockState(device) != QLatin1String("1")) {
        showPromptBox(dictText("UPS解锁"), this);
        return;
    }
    if (writeWaiting())
        return; // one write at a time: its verdict is for its own value
    const int reg = m_regCombo->currentText().toInt(nullptr, 10);
    PendingWrite write;
    write.reg = reg;
    write.value = value;
    // The five seconds count from the write: how long it waited for its
    // line is no silence of the device.
    write.watch = new RequestWatch(this);
    write.watch->setLimitMs(kEchoTimeoutMs);
    write.watch->followRequests(AppContext::instance().serialConn(),
                                [device, reg](const ModbusProtocal::ModbTaskStruct& t) {
                                    return t.funcCode == 6 && t.deviceName == device && t.startReg == reg;
                                });
    connect(write.watch, &RequestWatch::expired, this, [this, device] { endWrite(device, false); });
    write.watch->arm();
    // Inserted before the signal is emitted, so an echo delivered during the emit already finds
    // its pending write.
    m_writes.insert(device, write);
    showWriteWaiting();
    emit sigSettingRegInfo(device, reg, value);
}

void FaultRemoteControlWgt::slotModbusTaskResult(ModbusProtocal::ModbTaskStruct& task)
{
    const bool answered = task.resultCode == ModbusProtocal::ResultOk;
    // A failed clear is matched only by function code 104 at kClearRegister. It is handled whether
    // or not a write is pending.
    if (task.funcCode == 104 && task.startReg == kClearRegister && !answered) {
        clearFailed(task.deviceName);
        return;
    }
    const auto write = m_writes.constFind(task.deviceName);
    // Only a function-6 result for the pending write's device and register counts. Results for
    // other registers, or for devices with no pending write, are ignored.
    if (task.funcCode != 6 || write == m_writes.constEnd() || task.startReg != write->reg)
        return;
    // The echoed value is carried in regCount. For example, writing 100 succeeds only on a
    // ResultOk echo whose regCount is 100; an echo of 99 counts as failed.
    endWrite(task.deviceName, answered && task.regCount == write->value);
}

void FaultRemoteControlWgt::endWrite(const QString& device, bool written)
{
    // take on a missing key yields a PendingWrite with a null watch, so a second verdict, such as
    // expiry after the echo, returns here without a box.
    const PendingWrite write = m_writes.take(device);
    if (!write.watch)
        return;
    // Its own signal may have brought the verdict.
    write.watch->disarm();
    write.watch->deleteLater();
    showWriteWaiting();
    // A page closed meanwhile says nothing: its box would come out of the
    // blue, long after. Open for another device, it names the device.
    if (m_open)
        showPromptBox(deviceMessageText(written ? "设置成功" : "设置失败", device, m_deviceName), this);
}

// Unlike endWrite, this shows its box even when the page is closed. The buttons come back only
// when the failed device is still the current one.
void FaultRemoteControlWgt::clearFailed(const QString& device)
{
    AppContext& context = AppContext::instance();
    if (!context.currentDeviceName().isEmpty() && context.isCurrentDevice(device))
        setButtonsEnabled(true);
    showPromptBox(deviceMessageText("清除故障波形失败", device, context.currentDeviceName()), this);
}

