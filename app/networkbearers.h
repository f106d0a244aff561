#pragma once

// The program reaches its network cards by their addresses and has no use
// for Qt's bearer management (network sessions, online state). Qt's network
// access nevertheless loads every bearer plug-in when the first network
// access manager of the process is made: the NetworkManager and connman
// plug-ins then call the system bus and wait for each answer (25 s each on a
// bus that does not answer), in the thread that made the manager, while
// every other thread that makes one waits for them, and the exit waits for
// them too.
//
// leaveOutNetworkBearers() builds Qt's bearer registry once, in the GUI
// thread, while no plug-in folder is searched, and gives the folders back
// at once: the registry holds no bearer plug-in for the rest of the run, so
// no network access manager reaches the system bus, and requests go out
// whatever a bearer would say about the network. Call it after the
// application object exists and before the first network access manager.
void leaveOutNetworkBearers();
