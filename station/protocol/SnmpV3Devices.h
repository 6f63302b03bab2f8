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
// the scan or the dialog needs them, are only used to make keys for each engine found, and are wiped
// when the profile is let go.
struct SnmpV3Profile {
    std::string userName;
    SecurityLevel level = SecurityLevel::authPriv;
    AuthProtocol auth = AuthProtocol::sha256;
    SecretString authPassphrase;
    PrivProtocol priv = PrivProtocol::aes128;
    SecretString privPassphrase;
    std::string contextName;

    // The credentials for the engine `engineId`: keys localised to it.
    UsmStatus localise(const std::string& engineId, SnmpV3Credentials& credentials) const;
};

namespace snmpV3 {

// The engines of the agents the station has asked, shared by all its requests.
SnmpEngineCache& engines();

// The security kept for the device at `address` (dotted IPv4). Renewed keys that an authenticated
// answer of the agent's new engine confirmed (the engine cache's entry for the address's port 161 is
// theirs) have become the user's.
std::optional<SnmpV3Credentials> credentials(const std::string& address);
void setCredentials(const std::string& address, const SnmpV3Credentials& credentials);
void forgetCredentials(const std::string& address);
// Keys made for the engine ID the agent names now, from passphrases typed again: kept beside the
// device's keys, which stay in force until the new ones get an authenticated answer from the agent.
void proposeCredentials(const std::string& address, const UsmUser& renewed);

// Whether a failed request's status means that the agent refused the station's security (as
// opposed to silence): the device answers, but not to these credentials.
bool refusal(UsmStatus status);

} // namespace snmpV3
