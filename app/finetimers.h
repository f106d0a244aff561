#pragma once

// A session may hand its processes a coarse timer slack (10 ms is common),
// which lets every timed wait of a thread overrun by up to that much. A
// thread whose waits set a pace (the serial link's send interval, the
// firmware sender's pauses) asks for the kernel's usual fine slack
// (50 microseconds) with this; it affects the calling thread only and does
// nothing where the system has no such setting.
void askForFineTimers();

// The calling thread's timer slack in nanoseconds, or -1 where the system
// does not tell it.
long long currentTimerSlackNs();
