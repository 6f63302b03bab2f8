#include "protocol/SnmpV3Exchange.h"

#include "protocol/Ber.h"

std::string SnmpV3Result::text() const
{
    std::string text(usmStatusText(status));
    if (!detail.empty())
        text += ": " + detail;
    return text;
}

SnmpV3Exchange::SnmpV3Exchange(SnmpEngineCache& cache, std::string peer, SnmpV3Credentials credentials,
                               std::string pdu)
    : cache_(cache), peer_(std::move(peer)), credentials_(std::move(credentials)), pdu_(std::move(pdu))
{
}

std::string SnmpV3Exchange::emptyGet()
{
    std::string content = berWrap(berEncodeSigned(newMessageId()), ValueTag::Integer);
    content.append("\x02\x01\x00\x02\x01\x00\x30\x00", 8);
    return berWrap(content, ValueTag::GetRequest);
}

SnmpV3Exchange::Step SnmpV3Exchange::finish(UsmStatus status, std::string detail)
{
    phase_ = Phase::done;
    result_.status = status;
    result_.detail = std::move(detail);
    return Step::done;
}

SnmpV3Exchange::Step SnmpV3Exchange::start(std::string& out)
{
    if (phase_ != Phase::idle)
        return done() ? Step::done : Step::wait;
    if (!pdu_.empty()) {
        PduSummary summary;
        if (!summarizePdu(pdu_, summary))
            return finish(UsmStatus::malformed);
        requestId_ = summary.requestId;
    }
    const UsmUser& user = credentials_.user;
    if (user.name.size() > maxAdminStringLength)
        return finish(UsmStatus::badUserName);
    if (cache_.find(peer_))
        return request(out);
    // Discovery (RFC 3414 4): a reportable noAuthNoPriv request with an empty engine ID and user
    // name, which the agent answers with a Report carrying its engine ID, boots and time.
    SnmpV3Message m;
    m.msgId = discoveryMsgId_ = newMessageId();
    m.flags = MsgFlag::reportable;
    m.scoped.pdu = emptyGet();
    out = encodeV3Message(m);
    phase_ = Phase::discovering;
    return Step::send;
}

SnmpV3Exchange::Step SnmpV3Exchange::request(std::string& out)
{
    const auto engine = cache_.find(peer_);
    if (!engine)
        return finish(UsmStatus::unknownEngineId);
    result_.engineId = engine->engineId;
    if (pdu_.empty())
        return finish(UsmStatus::ok);
    const UsmUser& user = credentials_.user;
    const auto now = EngineTiming::Clock::now();
    if (user.level == SecurityLevel::noAuthNoPriv || user.engineId == engine->engineId) {
        renewedActive_ = false;
        return send(user, engine->engineId, engine->boots, engine->timeAt(now), out);
    }
    if (credentials_.renewed && credentials_.renewed->engineId == engine->engineId) {
        renewedActive_ = true;
        return send(*credentials_.renewed, engine->engineId, engine->boots, engine->timeAt(now), out);
    }
    // Keys made for another engine are never used with this one.
    result_.engineId = engine->namedEngineId();
    return finish(UsmStatus::engineIdChanged);
}

SnmpV3Exchange::Step SnmpV3Exchange::send(const UsmUser& user, const std::string& engineId, std::int32_t boots,
                                          std::int32_t time, std::string& out)
{
    SnmpV3Message m;
    m.msgId = requestMsgId_ = newMessageId();
    m.flags = flagsOfSecurityLevel(user.level) | MsgFlag::reportable;
    m.engineId = engineId;
    m.boots = boots;
    m.time = time;
    m.userName = user.name;
    m.scoped.contextEngineId = credentials_.contextEngineId.empty() ? engineId : credentials_.contextEngineId;
    m.scoped.contextName = credentials_.contextName;
    m.scoped.pdu = pdu_;
    out = user.level == SecurityLevel::noAuthNoPriv ? encodeV3Message(m)
                                                    : secureV3Message(m, user, localEngineBoots());
    if (out.empty())
        return finish(UsmStatus::unsupportedProtocol);
    phase_ = Phase::requesting;
    return Step::send;
}

SnmpV3Exchange::Step SnmpV3Exchange::retry(UsmStatus failure, std::string& out)
{
    if (retried_)
        return finish(failure);
    retried_ = true;
    return request(out);
}

SnmpV3Exchange::Step SnmpV3Exchange::receive(std::string_view datagram, std::string& out)
{
    if (phase_ == Phase::done)
        return Step::done;
    SnmpV3Message m;
    std::size_t authOffset = 0;
    if (phase_ == Phase::idle || !parseV3Message(datagram, m, &authOffset))
        return Step::wait;
    if (phase_ == Phase::discovering) {
        if (m.msgId != discoveryMsgId_ || (m.flags & MsgFlag::auth) || m.engineId.empty())
            return Step::wait;
        cache_.discovered(peer_, m.engineId, m.boots, m.time);
        return request(out);
    }
    const bool toRequest = m.msgId == requestMsgId_;
    const bool toProbe = phase_ == Phase::diagnosing && m.msgId == probeMsgId_;
    if (!toRequest && !toProbe)
        return Step::wait;
    const UsmUser& user = activeUser();
    const bool authenticated = m.flags & MsgFlag::auth;
    bool inWindow = true;
    if (authenticated) {
        // Only the user's own engine, name and digest are taken; a forgery is ignored like noise.
        if (user.level == SecurityLevel::noAuthNoPriv || m.userName != user.name || m.engineId != user.engineId ||
            !digestMatches(datagram, authOffset, m, user))
            return Step::wait;
        inWindow = cache_.authenticatedTime(peer_, m.engineId, m.boots, m.time);
    }
    if (!openScopedPdu(m, user))
        return finish(UsmStatus::decryptionError);
    PduSummary summary;
    if (!summarizePdu(m.scoped.pdu, summary))
        return Step::wait;
    if (summary.tag == reportPduTag)
        return onReport(m, summary.firstOid, authenticated, toProbe, out);
    // A Response comes at the request's security level, in time, with the request's request-id.
    if (!toRequest || summary.tag != ValueTag::GetResponse || securityLevelOfFlags(m.flags) != user.level ||
        !inWindow || summary.requestId != requestId_)
        return Step::wait;
    result_.pdu = std::move(m.scoped.pdu);
    return finish(UsmStatus::ok);
}

SnmpV3Exchange::Step SnmpV3Exchange::onReport(const SnmpV3Message& m, const std::string& reportOid,
                                              bool authenticated, bool fromProbe, std::string& out)
{
    const UsmStatus status = usmStatusOfReport(reportOid);
    if (fromProbe) {
        // The agent reads our authentication but never answered the encrypted request: it could not
        // decrypt it (Net-SNMP drops such a request without a Report).
        if (authenticated || status == UsmStatus::notInTimeWindow)
            return finish(UsmStatus::decryptionError);
        return finish(status, status == UsmStatus::otherReport ? reportOid : std::string());
    }
    switch (status) {
    case UsmStatus::unknownEngineId:
    case UsmStatus::notInTimeWindow: {
        // An authenticated Report has already set the engine's time.
        if (authenticated)
            return retry(status, out);
        const auto known = cache_.find(peer_);
        if (known && known->authenticated) {
            // Authenticated messages confirmed the agent's engine (RFC 3414 3.2 step 7): a Report
            // anyone could have sent changes nothing, and the request waits for its answer. Another
            // engine ID it names stands as a claim until the time-out.
            if (!m.engineId.empty() && m.engineId != known->engineId) {
                cache_.discovered(peer_, m.engineId, m.boots, m.time);
                claimSeen_ = true;
            }
            return Step::wait;
        }
        if (m.engineId.empty())
            return status == UsmStatus::unknownEngineId ? finish(status) : retry(status, out);
        cache_.discovered(peer_, m.engineId, m.boots, m.time);
        return retry(status, out);
    }
    default:
        return finish(status, status == UsmStatus::otherReport ? reportOid : std::string());
    }
}

SnmpV3Exchange::Step SnmpV3Exchange::expire(std::string& out)
{
    if (phase_ == Phase::done)
        return Step::done;
    const auto engine = cache_.find(peer_);
    if (phase_ == Phase::requesting && claimSeen_ && !renewedActive_ && engine &&
        !engine->claimedEngineId.empty()) {
        // The confirmed engine did not answer, and the agent names another one: keys renewed for it
        // are tried once, with the boots and time its Report gave; without them the operator is asked.
        const std::optional<UsmUser>& renewed = credentials_.renewed;
        if (!renewed || renewed->engineId != engine->claimedEngineId) {
            result_.engineId = engine->claimedEngineId;
            return finish(UsmStatus::engineIdChanged);
        }
        renewedActive_ = true;
        return send(*renewed, engine->claimedEngineId, engine->claimedBoots,
                    engine->claimedTimeAt(EngineTiming::Clock::now()), out);
    }
    const UsmUser& user = activeUser();
    if (phase_ != Phase::requesting || user.level != SecurityLevel::authPriv || !engine)
        return finish(UsmStatus::noResponse);
    // An agent that cannot decrypt a request may drop it without a Report. An authenticated probe
    // without privacy and with boots and time 0 (RFC 3414 4) draws an authenticated notInTimeWindow
    // Report from an agent that is there and knows the authentication key, which tells a wrong
    // privacy key from an agent that is gone. The probe carries no bindings.
    SnmpV3Message m;
    m.msgId = probeMsgId_ = newMessageId();
    m.flags = MsgFlag::auth | MsgFlag::reportable;
    m.engineId = user.engineId;
    m.userName = user.name;
    m.scoped.contextEngineId = user.engineId;
    m.scoped.contextName = credentials_.contextName;
    m.scoped.pdu = emptyGet();
    out = secureV3Message(m, user, localEngineBoots());
    if (out.empty())
        return finish(UsmStatus::noResponse);
    phase_ = Phase::diagnosing;
    return Step::send;
}
