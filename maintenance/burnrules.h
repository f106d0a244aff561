#pragma once

#include <QString>
#include <QStringList>

// The rules of the firmware-burn page, without widgets.
namespace BurnRules {

// The view a device gets: the serial burn for "KVD(10-40kVA)" and
// "KPD(30-40kVA)", the outside programmer for every other model and for no
// device at all.
enum class View { Serial, Programmer };
View viewFor(const QString& deviceName);

// The choices of the serial view; the defaults are "115200" and "APP".
QStringList baudRates();
int defaultBaudIndex();
QStringList softwareTypes();

// What a press of start leads to, checked in this order: no port in the
// port list, no image loaded, a run going on or stopping (nothing), the
// device's UPS lock ("2" locked, "" no lock record: nothing is sent).
enum class StartCheck { NoPort, NoImage, Busy, Locked, NoLockRecord, Go };
StartCheck checkStart(const QString& portName, bool loaded, bool busy, const QString& lockState);

// The log pane's text after a good load.
QString loadSummary(const QString& name, int size, const QString& type);

// The name of a serial-port error code 1 to 13 (QSerialPort's numbering);
// empty for any other code.
QString serialPortErrorName(int code);

// The run of the serial view as the page follows it.
// - Idle: start and open enabled.
// - Running: from a start until the worker reports the run's end.
// - Stopping: the operator stopped the run (Cancel, hiding); the page looks
//   idle but keeps start and open disabled, since the worker still finishes
//   the stopped run (status stage included) and reads the image until then.
// Any end report of the worker (failure, success, port error) makes it idle.
class RunState
{
public:
    enum class Phase { Idle, Running, Stopping };

    Phase phase() const { return m_phase; }
    bool running() const { return m_phase == Phase::Running; }
    // Start and open may be used.
    bool controlsEnabled() const { return m_phase == Phase::Idle; }

    // Idle -> Running; false (nothing changes) in any other phase.
    bool start();
    // Running -> Stopping; false when no run was going on.
    bool stop();
    // The worker reported an end: any phase -> Idle.
    void ended() { m_phase = Phase::Idle; }

private:
    Phase m_phase = Phase::Idle;
};

} // namespace BurnRules

// The outside programmer tool: a folder "GD-Link/GD-LinkProgrammer" under a
// root folder (the executable's folder in the program), into which an
// image is copied as "KVC11.bin" and whose launcher "load.sh" is started.
namespace ProgrammerTool {

QString folder(const QString& root);
QString imagePath(const QString& root);
QString launcherPath(const QString& root);
// The launcher exists as a file and may be executed.
bool launcherReady(const QString& root);

// Copies source over target (an existing target is removed first).
enum class CopyResult { Copied, SourceMissing, TargetNotRemovable, CopyFailed };
CopyResult copyOver(const QString& source, const QString& target);

} // namespace ProgrammerTool
