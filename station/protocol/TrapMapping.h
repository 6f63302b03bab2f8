#pragma once

// The v1 trap fields of an SNMPv2-Trap or InformRequest, as the coexistence rules of RFC 3584
// (section 3.2) derive them, so that v2c notifications are listed, matched and mailed like v1 traps.
// The bindings are read as they lie in the message: the ones a field takes are never rendered.

#include <cstdint>
#include <string>
#include <string_view>

namespace TrapOid {
constexpr std::string_view SysUpTime = "1.3.6.1.2.1.1.3.0";
constexpr std::string_view SnmpTrapOid = "1.3.6.1.6.3.1.1.4.1.0";
constexpr std::string_view SnmpTrapEnterprise = "1.3.6.1.6.3.1.1.4.3.0";
constexpr std::string_view SnmpTrapAddress = "1.3.6.1.6.3.18.1.3.0";
constexpr std::string_view SnmpTrapCommunity = "1.3.6.1.6.3.18.1.4.0";
// snmpTraps: the standard traps coldStart (.1) to egpNeighborLoss (.6) lie under it.
constexpr std::string_view SnmpTraps = "1.3.6.1.6.3.1.1.5";
} // namespace TrapOid

// The same OIDs as content bytes of an OBJECT IDENTIFIER item.
namespace TrapOidBytes {
constexpr std::string_view SysUpTime {"\x2B\x06\x01\x02\x01\x01\x03\x00", 8};
constexpr std::string_view SnmpTrapOid {"\x2B\x06\x01\x06\x03\x01\x01\x04\x01\x00", 10};
} // namespace TrapOidBytes

struct V1TrapParameters {
    bool hasTrapOid = false;       // false when no snmpTrapOID.0 with an OID value was carried
    std::string enterprise;
    std::string agentAddress;
    std::int32_t genericTrap = 6;
    std::int64_t specificTrap = 0;
    std::uint32_t timeStamp = 0;   // sysUpTime.0, 0 when absent
};

// Reads a notification's bindings one by one, in message order, each given as its OID's content
// bytes and its value's tag and content bytes, all of them valid (berOidContentValid,
// berValueContentValid). A binding is taken by a field when it is the first of its name whose value
// has the right kind: sysUpTime.0 (TimeTicks), snmpTrapOID.0, snmpTrapEnterprise.0 (OBJECT
// IDENTIFIER), snmpTrapAddress.0 (IpAddress) and snmpTrapCommunity.0 (OCTET STRING, the proxy trail
// of a converted v1 trap). Every other binding remains the trap's own. The mapping keeps views of
// the bytes it took: they must outlive it.
//
// The fields:
// - snmpTrapOID.0 coldStart .. egpNeighborLoss (snmpTraps.1 to .6) gives generic 0..5, specific 0, and
//   the enterprise snmpTrapEnterprise.0 when carried, else snmpTraps;
// - any other trap OID gives generic 6 (enterpriseSpecific), its last arc as the specific code and the
//   rest as the enterprise, without a last arc 0 ("enterprise.0.specific");
// - sysUpTime.0 gives the time-stamp; snmpTrapAddress.0 the agent address, else the source address.
class V1TrapMapping {
public:
    // True when a field takes the binding, false when it remains the trap's.
    bool take(std::string_view oid, std::uint8_t tag, std::string_view value);
    // Writes the fields over `out` (its texts keep their memory).
    void fields(std::string_view sourceAddress, V1TrapParameters& out) const;

private:
    bool upTime_ = false, trapOid_ = false, enterprise_ = false, address_ = false, community_ = false;
    std::uint32_t timeStamp_ = 0;
    std::string_view trapOidValue_, enterpriseValue_, addressValue_;
};
