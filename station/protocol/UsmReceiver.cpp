#include "protocol/UsmReceiver.h"

#include "protocol/Ber.h"
#include "protocol/SnmpMessageCheck.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The station has no enterprise number of its own; the random octets make its engine ID unique.
constexpr std::uint32_t engineIdEnterprise = 0;
constexpr std::uint8_t engineIdFormatOctets = 5;

} // namespace

std::string makeLocalEngineId()
{
    const std::uint32_t enterprise = 0x80000000u | engineIdEnterprise;
    std::string id;
    for (int shift = 24; shift >= 0; shift -= 8)
        id.push_back(static_cast<char>((enterprise >> shift) & 0xFF));
    id.push_back(static_cast<char>(engineIdFormatOctets));
    return id + randomBytes(8);
}

UsmReceiver::UsmReceiver(std::string engineId, std::int32_t boots)
    : engineId_(std::move(engineId)), boots_(boots), started_(std::chrono::steady_clock::now())
{
}

std::int32_t UsmReceiver::engineTime() const
{
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started_).count();
    return static_cast<std::int32_t>(std::min<std::int64_t>(seconds, 2147483647));
}

void UsmReceiver::setUsers(std::vector<UsmUser> users)
{
    auto table = std::make_shared<Users>();
    table->informs = std::any_of(users.begin(), users.end(), [&](const UsmUser& u) { return u.engineId == engineId_; });
    table->list = std::move(users);
    std::lock_guard lock(usersMutex_);
    users_ = std::move(table);
}

const UsmUser* UsmReceiver::findUser(const std::vector<UsmUser>& users, const std::string& engineId,
                                     const std::string& name) const
{
    for (const UsmUser& user : users)
        if (user.engineId == engineId && user.name == name)
            return &user;
    return nullptr;
}

UsmNotification& UsmReceiver::settle(UsmNotification& n, UsmNotification::Kind kind, UsmStatus status,
                                     const SnmpV3Message& request, bool answer, const Arrival& arrival,
                                     const UsmUser* user)
{
    n.kind = kind;
    n.status = status;
    const std::uint32_t count = ++statistics_[static_cast<std::size_t>(status)];
    if (!answer || usmReportOid(status).empty() || !reports_.allow(arrival.source, arrival.now))
        return n;
    // RFC 3412 7.1.3: the request-id of the request when it can be read, else 0.
    PduSummary summary;
    const std::int32_t requestId =
        !(request.flags & MsgFlag::priv) && summarizePdu(request.scoped.pdu, summary) ? summary.requestId : 0;
    const std::string binding = berWrap(oidTextToBytes(usmReportOid(status)), ValueTag::ObjectId) +
        berWrap(berEncodeUnsigned(count), ValueTag::Counter);
    const std::string content = berWrap(berEncodeSigned(requestId), ValueTag::Integer) +
        std::string("\x02\x01\x00\x02\x01\x00", 6) + berWrap(berWrap(binding, ValueTag::Sequence), ValueTag::Sequence);
    SnmpV3Message r;
    r.msgId = request.msgId;
    r.flags = user ? MsgFlag::auth : 0;
    r.engineId = engineId_;
    r.boots = boots_;
    r.time = engineTime();
    r.userName = request.userName;
    r.scoped.contextEngineId = engineId_;
    r.scoped.pdu = berWrap(content, reportPduTag);
    n.reply = user ? secureV3Message(r, *user, boots_) : encodeV3Message(r);
    return n;
}

namespace {

// The Confirmed Class of RFC 3416: the PDUs that are answered, and so may draw a Report.
bool confirmedClass(std::uint8_t tag)
{
    return tag == ValueTag::GetRequest || tag == ValueTag::GetNextRequest || tag == ValueTag::GetBulkRequest ||
        tag == ValueTag::SetRequest || tag == ValueTag::InformRequest;
}

} // namespace

UsmNotification UsmReceiver::process(std::string_view datagram, const std::string& source)
{
    return process(datagram, source, std::chrono::steady_clock::now());
}

UsmNotification UsmReceiver::process(std::string_view datagram, const std::string& source,
                                     std::chrono::steady_clock::time_point now)
{
    using Kind = UsmNotification::Kind;
    const Arrival arrival {source, now};
    UsmNotification n;
    SnmpV3Message m;
    std::size_t authOffset = 0;
    if (!parseV3Message(datagram, m, &authOffset)) {
        ++statistics_[static_cast<std::size_t>(UsmStatus::malformed)];
        return n;
    }
    n.userName = m.userName;
    n.level = securityLevelOfFlags(m.flags);
    n.engineId = m.engineId;

    std::shared_ptr<const Users> users;
    {
        std::lock_guard lock(usersMutex_);
        users = users_;
    }
    // RFC 3412 6.4: a PDU of the Confirmed Class (with the reportable flag) may draw a Report; where
    // the PDU is encrypted, the flag alone tells. While no user takes informs, the station's engine
    // answers nobody.
    bool confirmed = m.flags & MsgFlag::reportable;
    if (confirmed && !(m.flags & MsgFlag::priv)) {
        PduSummary summary;
        confirmed = summarizePdu(m.scoped.pdu, summary) && confirmedClass(summary.tag);
    }
    const bool answerable = confirmed && users && users->informs;
    // A confirmed message (an inform, or a sender's discovery) is for the station's engine; one that
    // names another engine is answered with the station's engine ID, boots and time.
    const bool ours = m.engineId == engineId_;
    if (confirmed && !ours)
        return settle(n, Kind::protocol, UsmStatus::unknownEngineId, m, answerable, arrival);
    const bool answer = ours && answerable;

    const UsmUser* user = users ? findUser(users->list, m.engineId, m.userName) : nullptr;
    if (!user)
        return settle(n, Kind::refused, UsmStatus::unknownUserName, m, answer, arrival);
    if (n.level != user->level)
        return settle(n, Kind::refused, UsmStatus::unsupportedSecurityLevel, m, answer, arrival);
    if (m.flags & MsgFlag::auth) {
        if (!digestMatches(datagram, authOffset, m, *user))
            return settle(n, Kind::refused, UsmStatus::wrongDigest, m, answer, arrival);
        if (ours) {
            // The station is authoritative (RFC 3414 3.2 step 7a): its own boots, and its time
            // within the window; the Report lets the sender synchronise and send again.
            if (boots_ == 2147483647 || m.boots != boots_ ||
                std::abs(std::int64_t(m.time) - engineTime()) > SnmpEngineCache::timeWindow)
                return settle(n, Kind::protocol, UsmStatus::notInTimeWindow, m, answer, arrival, user);
        } else if (!senders_.authenticatedTime(m.engineId, m.engineId, m.boots, m.time)) {
            return settle(n, Kind::refused, UsmStatus::notInTimeWindow, m, false, arrival);
        }
    }
    if (!openScopedPdu(m, *user))
        return settle(n, Kind::refused, UsmStatus::decryptionError, m, answer, arrival);
    n.contextEngineId = m.scoped.contextEngineId;
    n.contextName = m.scoped.contextName;
    // Informs come to the station's engine, traps from their sender's; either is a well-formed PDU,
    // and an inform one that can be acknowledged.
    PduSummary summary;
    const std::uint8_t wanted = ours ? ValueTag::InformRequest : ValueTag::SNMPv2Trap;
    const std::string message = v2cMessageOfPdu(m.scoped.pdu);
    const std::string acknowledgement = ours ? pduOfMessage(informAcknowledgement(message)) : std::string();
    if (!summarizePdu(m.scoped.pdu, summary) || summary.tag != wanted || !snmpMessageWellFormed(message) ||
        (ours && acknowledgement.empty()))
        return settle(n, Kind::refused, UsmStatus::malformed, m, false, arrival);
    // An exact copy of an authenticated message already taken is a replay (within the time window;
    // older ones the window refuses).
    if (m.flags & MsgFlag::auth) {
        std::lock_guard lock(replaysMutex_);
        if (!replays_.insert(messageDigest(datagram), now)) {
            if (!ours)
                return settle(n, Kind::refused, UsmStatus::repeated, m, false, arrival);
            n.repeated = true;
        }
    }
    n.kind = Kind::notification;
    n.status = UsmStatus::ok;
    n.pdu = m.scoped.pdu;
    if (ours) {
        SnmpV3Message ack;
        ack.msgId = m.msgId;
        ack.flags = flagsOfSecurityLevel(user->level);
        ack.engineId = engineId_;
        ack.boots = boots_;
        ack.time = engineTime();
        ack.userName = m.userName;
        ack.scoped.contextEngineId = m.scoped.contextEngineId;
        ack.scoped.contextName = m.scoped.contextName;
        ack.scoped.pdu = acknowledgement;
        n.reply = ack.flags ? secureV3Message(ack, *user, boots_) : encodeV3Message(ack);
    }
    return n;
}

std::vector<SenderTiming> UsmReceiver::senders() const
{
    const auto now = std::chrono::steady_clock::now();
    std::vector<SenderTiming> out;
    for (const auto& [key, e] : senders_.entries())
        if (e.authenticated)
            out.push_back(SenderTiming {e.engineId, e.boots, e.timeAt(now), e.latestReceivedTime});
    return out;
}

void UsmReceiver::restoreSenders(const std::vector<SenderTiming>& senders)
{
    const auto now = std::chrono::steady_clock::now();
    for (const SenderTiming& s : senders) {
        EngineTiming e;
        e.engineId = s.engineId;
        e.boots = s.boots;
        e.time = s.time;
        e.latestReceivedTime = s.latestReceivedTime;
        e.syncedAt = now;
        e.authenticated = true;
        senders_.restore(s.engineId, e);
    }
}
