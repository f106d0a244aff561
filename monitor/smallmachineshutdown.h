#pragma once

#include "model/deviceprofile.h"
#include "app/messagebus.h"

#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QString>
#include <QStringList>

#include <functional>

class HostPower;
class UserProgram;

// Rules of the shutdown actions (no widgets, no state).
namespace SmallMachineRules {

// The four small models whose UPS reports the two flags.
bool isShutdownModel(const QString& deviceName);

enum class Branch { None, Mains, Battery };
// Entry 1 "1": low battery (it wins when both are set); else entry 0 "1":
// mains abnormal. Fewer than two entries: None.
Branch branchOf(const QStringList& mainStatus);

// The options of smallMachine.ini SMALLM as the actions use them: every
// value inside the range the options page accepts. A stored TIMEB or TIMED
// below 5 counts as 5; any other value outside its range (or no number)
// counts as the key's default; each such reading adds a line to `notes`.
struct ShutdownOptions {
    bool enabled = false;
    bool upsDelayOnMains = false;   // CMBOXA
    int mainsMinutes = 1;           // TIMEA, 0..32767
    int mainsSeconds = 5;           // TIMEB, 5..32767
    bool upsDelayOnBattery = false; // CMBOXC
    int batteryMinutes = 1;         // TIMEC, 0..10
    int batterySeconds = 5;         // TIMED, 5..32767
    bool runProgram = false;        // READEN
    QString program;                // PATH
    QString folder;                 // DIRPATH
    int programMinutes = 1;         // TIMEE, 1..30
};
ShutdownOptions readShutdownOptions(QStringList* notes);

// The values one stored text stands for (see ShutdownOptions).
int minutesValue(const QString& text, int defaultValue, int highest, const char* key, QStringList* notes);
int upsSecondsValue(const QString& text, int defaultValue, const char* key, QStringList* notes);

// Register 358: minutes x 60 + seconds, at most 65535 (the register's 16
// bits); a larger sum is limited, with a note.
uint16 upsDelayValue(int minutes, int seconds, QStringList* notes);

} // namespace SmallMachineRules

// The shutdown actions of the small models on mains failure or low battery.
//
// onLiveData(device, profile) runs for every live-data announcement. It acts
// only for the selected device of one of the four models, with EN 1, a main
// status of at least two entries and not while the decoder replays a stored
// block (a workbook load). The options are read afresh each time.
//
// An event begins when a flag rises from all-clear and ends when both flags
// are clear again. Within one event each branch (mains, low battery) acts at
// most once, in this order:
// - with its UPS box checked (CMBOXA / CMBOXC): sendCommand(device, 358,
//   minutes x 60 + seconds), limited to 65535;
// - a host power-off `minutes` x 60 seconds ahead through HostPower, unless
//   a power-off requested earlier would come sooner: a requested power-off
//   is never postponed, also across events, until its time has passed. A
//   refused or failed request is logged and shown ("PC关机失败") and no
//   longer counts as requested;
// - with READEN 1, once per event: the user program (UserProgram) in
//   DIRPATH, stopped TIMEE minutes later; "程序启动失败", "程序关闭成功" or
//   "程序关闭错误" report it. A program still running from an earlier event
//   is not started again.
// A low battery during a mains event still acts once. GUI thread only.
class SmallMachineShutdown : public QObject
{
    Q_OBJECT
public:
    explicit SmallMachineShutdown(QObject* parent = nullptr);
    ~SmallMachineShutdown() override;

    void onLiveData(const QString& deviceName, const EXmlParser::DeviceProfile& profile);

    // Replaces the host power (not owned); nullptr brings back the own one.
    void setHostPower(HostPower* power);
    // The length of a minute of the user program's run time, in ms.
    void setMinuteMs(int ms) { m_minuteMs = ms; }
    // The clock that power-off times are compared on (ms, monotonic).
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }
    UserProgram* userProgram() const { return m_program; }

signals:
    void sendCommand(QString device, int reg, uint16 value);

private:
    void act(SmallMachineRules::Branch branch, const QString& deviceName,
             const SmallMachineRules::ShutdownOptions& options);
    void requestPowerOff(int seconds);
    void startProgram(const SmallMachineRules::ShutdownOptions& options);
    void onPowerOffAnswered(bool ok, int seconds, const QString& reason);

    HostPower* m_ownPower = nullptr;
    QPointer<HostPower> m_power;
    UserProgram* m_program = nullptr;
    int m_minuteMs = 60000;
    std::function<qint64()> m_clock;

    bool m_inEvent = false;
    bool m_mainsDone = false;
    bool m_batteryDone = false;
    bool m_programDone = false;
    qint64 m_powerOffAt = -1;            // clock time of the requested power-off; -1 none
    QQueue<qint64> m_unansweredPowerOffs; // their times, in request order
};
