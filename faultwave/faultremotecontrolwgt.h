#pragma once

#include "frame/icontentwgt.h"
#include "model/deviceidentity.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class RequestWatch;
namespace ModbusProtocal {
struct ModbTaskStruct;
}

// The debug-command page (page kind 7): starts the downloads of a device's
// fault waves and debug data, keeps the rated values the wave formulas
// need and writes the single register 392.
//
// - The page acts on the device it was opened for, and only while that
//   device is still the one selected in the device list; otherwise nothing
//   is sent and "请重新为所选设备打开此页面" is shown. A device that is not
//   connected sends nothing ("未连接"), and the buttons stay as they are.
// - A request resets the device's fault transfers, marks the one it asks
//   for as awaiting blocks, sets the program-wide fault-transfer flag
//   (decode/downloadflags.h), disables the buttons, stores the rated values
//   and emits its request. The fault-wave viewer drives the progress bar
//   and enables the buttons again. A download that ended before its last
//   block says so in a line under the progress bar ("通信失败" when the
//   link gave it up, "下载已停止" when Cancel or Close stopped it, with
//   "(blocks received/blocks)") until the next request or another device.
// - "清除故障波形" that the device leaves unanswered (the link gives the
//   write up) brings the buttons back with "清除故障波形失败".
// - "设置" writes 0..65535 to register 392 of an unlocked device ("UPS解锁"
//   otherwise) and reports "设置成功" when the device echoes the write with
//   its value, "设置失败" when the echo carries another value, when the link
//   gives the write up unanswered (its device lost or its line hung up
//   included) or when no echo comes within five seconds of its write (the
//   time it waits for its line does not count). One write at a time per
//   device: until its verdict the page of that device disables "设置" and
//   shows "等待设备应答" beside it, so each verdict judges the value of its
//   own write; the page opened for another device shows that device's own
//   state. A verdict that comes while the page is closed is shown to
//   nobody; the page, opened again meanwhile, waits for it all the same,
//   and when it is open for another device the verdict names the device
//   it is about ("<device> 设置成功").
// - Cancel and Close clear the flag, which stops the transfers of every
//   device at once (the link writes no block of theirs again): a transfer
//   still awaiting blocks is marked stopped, and the selected device's
//   other transfers go idle. Opened again for such a device, the page is
//   usable and shows the stop. Texts go through the dictionary; messages
//   through showPromptBox.
class FaultRemoteControlWgt : public IContentWgt
{
    Q_OBJECT
public:
    explicit FaultRemoteControlWgt(QWidget* parent = nullptr);
    ~FaultRemoteControlWgt() override;

    void OkBtnClicked() override;
    void CancelBtnClicked() override;
    void CloseBtnClicked() override;
    void setDeviceJson(const QJsonObject& device) override;

    // Operations of the fault-wave viewer.
    void setProgress(int value, int maximum);
    void setButtonsEnabled(bool enabled);
    // The line under the progress bar: how the device's last download ended
    // when it ended before its last block (faultEndingText), hidden otherwise.
    void showEndingOf(const QString& device);

    // The rated values as typed (empty or invalid edits are 0).
    EXmlParser::FaultDebugInfo ratedValues() const;
    QString deviceName() const { return m_deviceName; }

    // Parts, for the tests.
    QLineEdit* ratedEdit(int row) const { return m_ratedEdits.value(row); }
    QCheckBox* kvx11Box() const { return m_kvx11Box; }
    QLineEdit* functionCodeEdit() const { return m_funcEdit; }
    QComboBox* registerCombo() const { return m_regCombo; }
    QLineEdit* registerValueEdit() const { return m_regValueEdit; }
    QPushButton* setButton() const { return m_setBtn; }
    QLabel* writeWaitLabel() const { return m_writeWaitLabel; }
    QPushButton* rectifyButton() const { return m_rectifyBtn; }
    QPushButton* inverterButton() const { return m_inverterBtn; }
    QPushButton* faultWaveButton() const { return m_faultWaveBtn; }
    QPushButton* debugButton() const { return m_debugBtn; }
    QPushButton* clearButton() const { return m_clearBtn; }
    QProgressBar* progressBar() const { return m_progress; }
    QLabel* endingLabel() const { return m_endingLabel; }

    // Milliseconds a register write waits for the device's echo after its
    // write.
    static constexpr int kEchoTimeoutMs = 5000;
    // The command register "清除故障波形" writes.
    static constexpr int kClearRegister = 352;

signals:
    void sigGetFaultWave(QString device, int start, QString kind);
    void sigGetFaultDebug(QString device, int start);
    void sigClearFaultLine(QString device);
    void sigInitFaultDebugInfo(QString device, bool connected);
    void sigSettingRegInfo(QString device, int reg, int value);

public slots:
    void slotGetRectifyFaultWave();
    void slotGetInvereterFaultWave();
    void slotGetDebugFaultWave();
    void slotClearFaultLine();
    void slotRegSetting();

protected:
    bool event(QEvent* event) override;

private:
    void initUi();
    void retranslate();
    // The page's device when it is still selected and connected; otherwise
    // shows why and gives "".
    QString targetDevice();
    // What a request asks for.
    enum class Request { RectifyWave, InverterWave, DebugData, ClearWaves };
    // Steps 1 to 4 of a request; "" when nothing may be sent.
    QString beginRequest(Request request);
    void storeRatedValues(const QString& device);
    void slotModbusTaskResult(ModbusProtocal::ModbTaskStruct& task);
    // The device left "清除故障波形" unanswered.
    void clearFailed(const QString& device);
    // The device's register write got its verdict: the page ready for the
    // next, then the box.
    void endWrite(const QString& device, bool written);
    // A register write of the page's device awaits its verdict.
    bool writeWaiting() const;
    // "设置" and the line beside it as the buttons and the page's device's
    // write allow.
    void showWriteWaiting();

    QString m_deviceName;
    QList<QLineEdit*> m_ratedEdits;
    QList<QPair<QLabel*, const char*>> m_labels;
    QList<QPair<QPushButton*, const char*>> m_buttons;
    QCheckBox* m_kvx11Box = nullptr;
    QLineEdit* m_funcEdit = nullptr;
    QComboBox* m_regCombo = nullptr;
    QLineEdit* m_regValueEdit = nullptr;
    QPushButton* m_setBtn = nullptr;
    QPushButton* m_rectifyBtn = nullptr;
    QPushButton* m_inverterBtn = nullptr;
    QPushButton* m_faultWaveBtn = nullptr;
    QPushButton* m_debugBtn = nullptr;
    QPushButton* m_clearBtn = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_endingLabel = nullptr;
    QString m_endingDevice;
    // A register write waiting for its echo.
    struct PendingWrite {
        RequestWatch* watch = nullptr; // the five seconds from its write
        int reg = -1;
        int value = 0;
    };
    QHash<QString, PendingWrite> m_writes; // by device
    QLabel* m_writeWaitLabel = nullptr;
    bool m_open = false; // opened for a device (setDeviceJson), not closed since
    bool m_buttonsEnabled = true; // as the viewer and the device allow the buttons ("设置" starts enabled)
};
