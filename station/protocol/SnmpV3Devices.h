#pragma once

// The SNMPv3 security of the devices the station speaks SNMPv3 to, kept by address for every
// request of the station (polling, probes, the manage window, graphs), and the engines it has met.
// A device's version (3) says to look here; a caller passes address, community and version as for
// SNMPv1 and SNMPv2c. Only keys localised to the device's engine are kept, never a passphrase.
// Every call is safe from any thread.

#include "protocol/SnmpV3Exchange.h"

#include <optional>
#include <string>

// What the operator typed for a scan or a new device: the passphrases stay in memory for as long as
// the scan or the dialog needs them and are only used to make keys for each engine found.
struct SnmpV3Profile {
    std::string userName;
    SecurityLevel level = SecurityLevel::authPriv;
    AuthProtocol auth = AuthProtocol::sha256;
    std::string authPassphrase;
    PrivProtocol priv = PrivProtocol::aes128;
    std::string privPassphrase;
    std::string contextName;

    // The credentials for the engine `engineId`: keys localised to it.
    UsmStatus localise(const std::string& engineId, SnmpV3Credentials& credentials) const;
};

namespace snmpV3 {

// The engines of the agents the station has asked, shared by all its requests.
SnmpEngineCache& engines();

// The security kept for the device at `address` (dotted IPv4).
std::optional<SnmpV3Credentials> credentials(const std::string& address);
void setCredentials(const std::string& address, const SnmpV3Credentials& credentials);
void forgetCredentials(const std::string& address);

// Whether a failed request's status means that the agent refused the station's security (as
// opposed to silence): the device answers, but not to these credentials.
bool refusal(UsmStatus status);

} // namespace snmpV3
