/*
 * Keeps SNMPv3 credentials by device address, next to the shared engine cache, and sorts failed
 * statuses into refusals and the rest. One mutex guards the map, and credentials returns a copy,
 * so no reference into the map outlives the lock. Keys stored by proposeCredentials replace the
 * user's in a later credentials call, once the cache shows their engine as authenticated.
 */
#include "protocol/SnmpV3Devices.h"

#include <mutex>
#include <unordered_map>

UsmStatus SnmpV3Profile::localise(const std::string& engineId, SnmpV3Credentials& credentials) const
{
    // Clears what the caller passed in, a renewed user included, before keys for this engine are
    // made.
    credentials = SnmpV3Credentials();
    credentials.contextName = contextName;
    return makeUsmUser(userName, level, auth, authPassphrase, priv, privPassphrase, engineId, credentials.user);
}

namespace snmpV3 {
namespace {

std::mutex mutex;
std::unordered_map<std::string, SnmpV3Credentials>& devices()
{
    static std::unordered_map<std::string, SnmpV3Credentials> map;
    return map;
}

} // namespace

SnmpEngineCache& engines()
{
    static SnmpEngineCache cache;
    return cache;
}

std::optional<SnmpV3Credentials> credentials(const std::string& address)
{
    std::lock_guard lock(mutex);
    const auto it = devices().find(address);
    if (it == devices().end())
        return std::nullopt;
    SnmpV3Credentials& kept = it->second;
    if (kept.renewed) {
        const std::optional<EngineTiming> engine = engines().find(address + ":161");
        if (engine && engine->authenticated && engine->engineId == kept.renewed->engineId) {
            kept.user = std::move(*kept.renewed);
            // Needed after the move: a moved-from optional still holds a value and would be
            // promoted again.
            kept.renewed.reset();
        }
    }
    return kept;
}

void proposeCredentials(const std::string& address, const UsmUser& renewed)
{
    std::lock_guard lock(mutex);
    const auto it = devices().find(address);
    // A proposal for an address without credentials is dropped, not stored as a new device.
    if (it != devices().end())
        it->second.renewed = renewed;
}

void setCredentials(const std::string& address, const SnmpV3Credentials& credentials)
{
    std::lock_guard lock(mutex);
    devices()[address] = credentials;
}

void forgetCredentials(const std::string& address)
{
    std::lock_guard lock(mutex);
    devices().erase(address);
}

bool refusal(UsmStatus status)
{
    switch (status) {
    case UsmStatus::unknownUserName:
    case UsmStatus::wrongDigest:
    case UsmStatus::decryptionError:
    case UsmStatus::unsupportedSecurityLevel:
    case UsmStatus::unknownEngineId:
    case UsmStatus::notInTimeWindow:
    case UsmStatus::unknownContext:
    case UsmStatus::otherReport:
    case UsmStatus::engineIdChanged:
        return true;
    // Silence, socket errors and a cancel land here, as does unsupportedProtocol, which the
    // exchange sets before the request is sent.
    default:
        return false;
    }
}

} // namespace snmpV3
