#pragma once

// A probe engine run as a job whose reports go to the device registry: each target's reports as
// one step stamped with the target's generation of the list (a device cleared or removed during
// its probe does not come back), a socket that could not be opened to the status line, a vendor
// table that could not be read to an error box. A socket failure is also kept for the work's end
// step, whose status names it (endStatus), so the operator does not miss it behind later texts.

#include "core/Job.h"
#include "discovery/ProbeEngine.h"

#include <memory>

// What a socket failure of the work left for its end step (GUI thread).
using SocketFailure = std::shared_ptr<QString>;
// The end status of a scan or pass: `idle`, with the socket failure it met, if any, in brackets.
QString endStatus(const QString& idle, const SocketFailure& failure);

class RegistryProbe : public ProbeEngine {
public:
    RegistryProbe(const Job& job, SocketFailure failure = {}) : job_(job), socketFailure_(std::move(failure)) {}

protected:
    // Hands the target's reports to the registry, in their order.
    void report(const Target& target, const std::vector<DeviceReport>& reports) const;
    void failed(Failure kind, const QString& text) override;

    const Job& job_;
    SocketFailure socketFailure_;
};
