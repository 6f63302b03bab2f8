#pragma once

// The receiving side of SNMPv3 notifications: the station's own engine (its ID, the boots the caller
// keeps, its time since start) and the users notifications are taken from. A trap's sender is the
// authoritative engine, so trap users are keyed by the sender's engine ID and user name; an inform is
// authenticated against the station's engine, and a sender discovers that engine through the usual
// Report. Pure over datagrams: the caller receives them and sends the replies.
//
// Reports go only to confirmed-class PDUs (RFC 3412 6.4: never to a Report, Response or
// SNMPv2-Trap; the reportable flag counts only where the PDU is encrypted), only while a user takes
// informs (before that the station's engine answers nobody), and no faster than the ReportLimiter's
// buckets allow per source and in all. An exact copy of an authenticated notification taken within
// the time window is a replay: a trap is refused, an inform acknowledged again but marked repeated.

#include "protocol/RecentKeys.h"
#include "protocol/ReportLimiter.h"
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
    // An inform taken before (an exact copy within the time window): acknowledged, not to be listed again.
    bool repeated = false;
};

// A trap sender's boots and time as the station keeps them across runs: the sender's time estimated
// for the moment they are taken, and the latest time received from it.
struct SenderTiming {
    std::string engineId;
    std::int32_t boots = 0;
    std::int32_t time = 0;
    std::int32_t latestReceivedTime = 0;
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

    // One datagram from `source` (its address, for the Reports' limits), at `now`.
    UsmNotification process(std::string_view datagram, const std::string& source = {});
    UsmNotification process(std::string_view datagram, const std::string& source, std::chrono::steady_clock::time_point now);

    // The trap senders' boots and time, for keeping them across runs, and those of a former run put
    // back: a notification no later than the latest then received from its sender is refused.
    std::vector<SenderTiming> senders() const;
    void restoreSenders(const std::vector<SenderTiming>& senders);
    // Grows whenever a sender's boots or time change.
    std::uint64_t sendersGeneration() const { return senders_.generation(); }

    // Exact copies of accepted authenticated notifications are recognised among this many, for the
    // time window.
    static constexpr std::size_t replayMemory = 16384;

private:
    const UsmUser* findUser(const std::vector<UsmUser>& users, const std::string& engineId,
                            const std::string& name) const;
    // Where and when the datagram being processed came from.
    struct Arrival {
        const std::string& source;
        std::chrono::steady_clock::time_point now;
    };
    // Counts one more message of `status` (the statistic a Report of it carries) and, when asked and
    // the limits allow, answers `request` with that Report, authenticated with `user` when one is given.
    UsmNotification& settle(UsmNotification& n, UsmNotification::Kind kind, UsmStatus status,
                            const SnmpV3Message& request, bool answer, const Arrival& arrival,
                            const UsmUser* user = nullptr);

    struct Users {
        std::vector<UsmUser> list;
        bool informs = false; // some user takes informs (has keys for the station's engine)
    };

    const std::string engineId_;
    const std::int32_t boots_;
    const std::chrono::steady_clock::time_point started_;
    std::mutex usersMutex_;
    std::shared_ptr<const Users> users_;
    ReportLimiter reports_;
    std::mutex replaysMutex_;
    RecentKeys replays_ {replayMemory, std::chrono::seconds(SnmpEngineCache::timeWindow)};
    // The trap senders' boots and time, keyed by their engine ID.
    SnmpEngineCache senders_;
    // The statistics of RFC 3414 the Reports carry, by status.
    std::atomic<std::uint32_t> statistics_[static_cast<std::size_t>(UsmStatus::repeated) + 1] = {};
};
