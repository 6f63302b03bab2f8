#pragma once

// The receiving side of SNMPv3 notifications: the station's own engine (its ID, the boots the caller
// keeps, its time since start) and the users notifications are taken from. A trap's sender is the
// authoritative engine, so trap users are keyed by the sender's engine ID and user name; an inform is
// authenticated against the station's engine, and a sender discovers that engine through the usual
// Report. Pure over datagrams: the caller receives them and sends the replies.

#include "protocol/SnmpEngineCache.h"
#include "protocol/Usm.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// A new engine ID for the station in the format of RFC 3411: four bytes of enterprise number with
// the top bit set, format 5 (octets) and eight random bytes. Made once; the caller keeps it.
std::string makeLocalEngineId();

struct UsmNotification {
    enum class Kind {
        notification, // `pdu` holds an SNMPv2-Trap or InformRequest to list
        protocol,     // a discovery or time synchronisation answered with a Report: nothing to count
        refused,      // not taken; `status` says why
    };
    Kind kind = Kind::refused;
    UsmStatus status = UsmStatus::malformed;
    std::string pdu;
    // To send back to the datagram's source: a Report, or the Response that acknowledges an inform.
    std::string reply;
    std::string userName;
    SecurityLevel level = SecurityLevel::noAuthNoPriv;
    std::string engineId; // the authoritative engine: the sender's for a trap, the station's for an inform
    std::string contextEngineId;
    std::string contextName;
};

class UsmReceiver {
public:
    UsmReceiver(std::string engineId, std::int32_t boots);

    const std::string& engineId() const { return engineId_; }
    std::int32_t boots() const { return boots_; }
    // Seconds since this engine started.
    std::int32_t engineTime() const;

    // Trap users carry keys localised to their sender's engine ID, inform users keys localised to the
    // station's. A message is taken only at its user's own security level. Safe beside process().
    void setUsers(std::vector<UsmUser> users);

    UsmNotification process(std::string_view datagram);

private:
    const UsmUser* findUser(const std::vector<UsmUser>& users, const std::string& engineId,
                            const std::string& name) const;
    // Counts one more message of `status` (the statistic a Report of it carries) and, when asked,
    // answers `request` with that Report, authenticated with `user` when one is given.
    UsmNotification& settle(UsmNotification& n, UsmNotification::Kind kind, UsmStatus status,
                            const SnmpV3Message& request, bool answer, const UsmUser* user = nullptr);

    const std::string engineId_;
    const std::int32_t boots_;
    const std::chrono::steady_clock::time_point started_;
    std::mutex usersMutex_;
    std::shared_ptr<const std::vector<UsmUser>> users_;
    // The trap senders' boots and time, keyed by their engine ID.
    SnmpEngineCache senders_;
    // The statistics of RFC 3414 the Reports carry, by status.
    std::atomic<std::uint32_t> statistics_[static_cast<std::size_t>(UsmStatus::badUserName) + 1] = {};
};
