#pragma once

#include <QString>

class QWidget;

// The UPS write gate of the maintenance pages (calibration, remote commands,
// maintenance triggers): a page writes to its own device only while that
// device is the one selected in the device list and its lock state is "1".
// State "2" refuses with the "PROMPT" box "UPS解锁"; any other state (no lock
// record, another device selected, no device selected) refuses with one log
// line and no box. GUI thread only.
namespace UpsWriteGate {

enum class Verdict {
    Open,   // the page's device is selected and unlocked
    Locked, // the page's device is selected and locked ("2")
    Closed, // anything else
};

// The verdict for a write to pageDevice, without side effects.
Verdict verdict(const QString& pageDevice);

// True when the write may go on. Locked shows the box (unless
// promptWhenLocked is false); Locked and Closed write one log line.
bool pass(const QString& pageDevice, QWidget* parent = nullptr, bool promptWhenLocked = true);

} // namespace UpsWriteGate
