#pragma once

#include "mib/ISnmpMib.h"
#include "mib/MibParserProcess.h"

// The MIB component as the main window holds it (its `Manager`). GUI thread only.
class TAgent {
public:
    ISnmpMib& Mib() { return mib_; }
    const ISnmpMib& Mib() const { return mib_; }
    // The closing call, made once while the main window closes: releases the loaded modules
    // and ends the MIB parser process.
    void close()
    {
        mib_.clear();
        MibParserProcess::instance().stop();
    }

private:
    ISnmpMib mib_;
};
