#pragma once

// One polling pass over the device registry: each device is marked "down" and probed again by
// ICMP echo and SNMP; answers mark it "up" through the registry's addDevice. One thread per timer
// tick; passes may overlap. The pass never waits for the GUI thread.

#include "core/GuiThread.h"

class PollingThread : public WorkerThread {
    Q_OBJECT
public:
    void Execute() override;

    // Starts one pass in a thread of its own; finished passes are released.
    static void startPass();
    // Asks every running pass to stop after its current device and waits for them (end of the
    // run: the passes use the shared clients, which go with the station).
    static void stopAll();
    // Passes started and not yet released (finished ones included until the next start).
    static int passCount();
};
