#pragma once

// True while the selected device is connected and answering. The device
// list sets and clears it, the serial link clears it when the selected
// device's port fails, the flow chart animates its pipes only while it is
// set. GUI thread only.
extern bool currentDevicePolling;
