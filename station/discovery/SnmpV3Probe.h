#pragma once

// SNMPv3 for the device probes: the gets of sysName, sysObjectID and sysDescr under a user's
// security, as the SNMPv1 and SNMPv2c probes make them. A known device is asked with the keys the
// station keeps for it; a scan or a new device with what the operator typed, made into keys for
// the engine the agent names first. No windows here.

#include "protocol/SnmpV3Client.h"
#include "protocol/SnmpV3Devices.h"

#include <memory>
#include <string>

// The GetRequest PDU of one object, under a fresh request-id.
std::string v3GetPdu(const std::string& oid);
// What a probe's get gives for an SNMPv3 outcome, as SnmpOperations::SNMPGet gives it: the first
// binding's value, "No reply!" for silence (or a malformed answer), the refusal by name otherwise.
std::string v3GetText(const SnmpV3Result& result);

// One SNMPv3 probe as a state machine over an SnmpV3Client that the caller drives (begin, then
// takeDatagram or expire until one returns true, then `next`): the engine's discovery when it
// needs keys made from a profile, then the three gets, the later two only after sysName answered.
class SnmpV3Probe {
public:
    // `profile` null: the device's kept credentials (none kept: the probe ends with a refusal).
    SnmpV3Probe(std::string address, std::shared_ptr<const SnmpV3Profile> profile, int timeoutMs);

    // Starts the probe's first exchange on `client`; false when it ended before sending anything.
    bool start();
    // The exchange on the client has ended: takes its outcome and starts the next one; false when
    // the probe has ended.
    bool next();
    SnmpV3Client& client() { return client_; }

    // After the end: whether sysName answered, the three texts, and why not (a refusal's text,
    // empty for silence).
    bool answered() const { return answered_; }
    const std::string& text(int step) const { return texts_[step]; }
    const std::string& refusal() const { return refusal_; }
    // The keys were made for an engine other than the agent's (the device's engine ID changed).
    bool engineChanged() const { return engineChanged_; }
    // The credentials the probe spoke with (made for the agent's engine when from a profile).
    const SnmpV3Credentials& credentials() const { return credentials_; }
    bool fromProfile() const { return profile_ != nullptr; }

    // Runs the whole probe, waiting on the client's socket (the thread's cancel token ends it).
    void run();

private:
    bool ask();
    bool end(std::string refusal);

    std::string address_;
    std::shared_ptr<const SnmpV3Profile> profile_;
    SnmpV3Client client_;
    SnmpV3Credentials credentials_;
    bool discovering_ = false;
    int step_ = -1;
    bool answered_ = false;
    std::string texts_[3];
    std::string refusal_;
    bool engineChanged_ = false;
};
