#pragma once

// The v1 trap fields of an SNMPv2-Trap or InformRequest, as the coexistence rules of RFC 3584
// (section 3.2) derive them, so that v2c notifications are listed, matched and mailed like v1 traps.

#include "protocol/TSNMPInfo.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace TrapOid {
constexpr std::string_view SysUpTime = "1.3.6.1.2.1.1.3.0";
constexpr std::string_view SnmpTrapOid = "1.3.6.1.6.3.1.1.4.1.0";
constexpr std::string_view SnmpTrapEnterprise = "1.3.6.1.6.3.1.1.4.3.0";
constexpr std::string_view SnmpTrapAddress = "1.3.6.1.6.3.18.1.3.0";
constexpr std::string_view SnmpTrapCommunity = "1.3.6.1.6.3.18.1.4.0";
// snmpTraps: the standard traps coldStart (.1) to egpNeighborLoss (.6) lie under it.
constexpr std::string_view SnmpTraps = "1.3.6.1.6.3.1.1.5";
} // namespace TrapOid

struct V1TrapParameters {
    bool hasTrapOid = false;       // false when no snmpTrapOID.0 with an OID value was carried
    std::string enterprise;
    std::string agentAddress;
    std::int32_t genericTrap = 6;
    std::int64_t specificTrap = 0;
    std::uint32_t timeStamp = 0;   // sysUpTime.0, 0 when absent
    std::vector<std::size_t> bindings; // positions of the bindings that remain the trap's, in order
};

// Maps a notification's bindings (parallel lists as TSNMPInfo parses them):
// - snmpTrapOID.0 coldStart .. egpNeighborLoss (snmpTraps.1 to .6) gives generic 0..5, specific 0, and
//   the enterprise snmpTrapEnterprise.0 when carried, else snmpTraps;
// - any other trap OID gives generic 6 (enterpriseSpecific), its last arc as the specific code and the
//   rest as the enterprise, without a last arc 0 ("enterprise.0.specific");
// - sysUpTime.0 gives the time-stamp; snmpTrapAddress.0 (an IpAddress) the agent address, else
//   `sourceAddress`;
// - the bindings that remain are all but the first sysUpTime.0, snmpTrapOID.0, snmpTrapEnterprise.0,
//   snmpTrapAddress.0 and snmpTrapCommunity.0 whose values the fields above took (the proxy trail of
//   a converted v1 trap).
V1TrapParameters mapV2NotificationToV1(const std::vector<std::string>& oids, const std::vector<SNMPValue>& values,
                                       std::string_view sourceAddress);
