#pragma once

#include "mib/ISnmpMib.h"

// The MIB component as the main window holds it (its `Manager`). GUI thread only.
class TAgent {
public:
    ISnmpMib& Mib() { return mib_; }
    const ISnmpMib& Mib() const { return mib_; }
    // The closing call, made once while the main window closes: releases the loaded modules.
    void close() { mib_.clear(); }

private:
    ISnmpMib mib_;
};
