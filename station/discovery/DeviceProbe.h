#pragma once

// The probes that find and identify a device: the SNMP probe (sysName, sysObjectID, sysDescr), the
// ICMP echo probe, the vendor table and the node type rules. Owns the station's shared SNMP
// operations and ICMP client; reports devices through a callback and never waits for anyone but
// the shared clients. No windows here.

#include "core/DeviceRegistry.h"
#include "discovery/SnmpOperations.h"
#include "protocol/SnmpV3Devices.h"
#include "protocol/TIdIcmpClient.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// One device report, in the argument order of the registry's addDevice; an echo report carries
// SNMP version 0.
using DeviceReport = DeviceRegistry::Report;

// The node type that the keyword rules give for a sysDescr and a sysName.
std::string nodeTypeFromTexts(const std::string& descr, const std::string& name);

// The vendor table as read at one moment: its lines up to the end or the first read error.
struct VendorList {
    std::vector<std::string> lines;
    // A missing file gives no lines, silently; a file that cannot be opened or read gives the lines
    // read so far, and the error goes to onError once.
    static VendorList read(const std::string& path, const std::function<void(const std::string&)>& onError);
    // The vendor of the first line whose prefix begins `oid` (ASCII letter case ignored); "unknown"
    // without a match.
    std::string vendorOf(const std::string& oid) const;
};

// The vendor of `oid` from the table read now.
std::string vendorFromTable(const std::string& path, const std::string& oid,
                            const std::function<void(const std::string&)>& onLineError);

// The local machine's host name resolved to its first IPv4 address; throws std::runtime_error.
std::string localIPv4Address();

class DeviceProbe {
public:
    using Reporter = std::function<void(const DeviceReport&)>;
    using ErrorSink = std::function<void(const std::string&)>;

    DeviceProbe(Reporter report, ErrorSink showError, std::string vendorTablePath = "config/Enterprises.txt");

    // Gets sysName; if it answers, sysObjectID and sysDescr, then reports the device. A v2c probe
    // asks in SNMPv2c first and, when sysName gets no answer that way, asks again in SNMPv1; the
    // report carries the version that answered. An SNMPv3 probe (version 3) speaks with keys made
    // from `v3Profile` for the agent's engine, which the station keeps for the device when it
    // answers; an agent's refusal goes to the error sink by name.
    void SNMPrequest(const std::string& address, const std::string& community, std::int32_t version = 0,
                     std::shared_ptr<const SnmpV3Profile> v3Profile = {});
    // One echo through the shared ICMP client, one at a time; failures are swallowed.
    void ICMPrequest(const std::string& address);
    // The shared ICMP client's reply handler: any answering address is reported as an ICMP device.
    void ICMPClientReply(TIdIcmpClient& ASender, const TReplyStatus& AReplyStatus);
    std::string findVendorFromOID(const std::string& oid);
    std::string findNodeType(const std::string& address, const std::string& community, const std::string& name);

    // What the probes report, for the probe engine that runs them on sockets of its own: the
    // device of an SNMP probe whose gets gave these texts (objectId and descr as SNMPGet gives
    // them; the vendor from `vendors`), and the device an echo outcome names, if any.
    static DeviceReport snmpDeviceReport(const std::string& address, const std::string& community,
                                         const std::string& name, const std::string& objectId,
                                         const std::string& descr, std::int32_t version, const VendorList& vendors);
    static std::optional<DeviceReport> echoDeviceReport(const TReplyStatus& status);
    // Whether an SNMPGet text means that nothing usable came back.
    static bool failedGet(const std::string& getResult);
    // The OIDs of the SNMP probe's gets in their order: sysName, sysObjectID, sysDescr.
    static const std::string& probeOID(int step);
    void report(const DeviceReport& r) { report_(r); }

    SnmpOperations& operations() { return operations_; }
    TIdIcmpClient& icmpClient() { return ICMPClient_; }

private:
    // One get in the given version: SNMPv1 through the shared operations as always, SNMPv2c on a
    // client of its own with the same request in version 1.
    std::string get(const std::string& address, const std::string& oid, const std::string& community,
                    std::int32_t version);

    Reporter report_;
    ErrorSink showError_;
    std::string vendorTablePath_;
    SnmpOperations operations_;
    TIdIcmpClient ICMPClient_;
    std::mutex icmpMutex_;
};
