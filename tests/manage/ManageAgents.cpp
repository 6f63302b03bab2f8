/*
 * Answers SNMP requests on UDP port 161 from a table in memory, or relays them to another address.
 * Each datagram for the scripted agent reaches answer(), which decodes it, builds the reply from
 * objects_ by PDU type, then may hold it back, double it or send imitations. Tests can change
 * these settings while the responder runs, so mutex_ guards the containers and strings, and the
 * single-number settings are atomic.
 */
#include "ManageAgents.h"

#include "protocol/Ber.h"
#include "protocol/TIdSNMP.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <utility>

// Numeric arcs compare in MIB order: 1.3.10 comes after 1.3.9, which as text it would not. One
// leading dot is skipped and an empty string gives no arcs; an empty arc, as in 1..3, makes
// std::stoul throw.
std::vector<std::uint32_t> oidArcs(const std::string& oid)
{
    std::vector<std::uint32_t> arcs;
    std::size_t pos = oid.empty() || oid[0] != '.' ? 0 : 1;
    while (pos < oid.size()) {
        std::size_t dot = oid.find('.', pos);
        if (dot == std::string::npos)
            dot = oid.size();
        arcs.push_back(static_cast<std::uint32_t>(std::stoul(oid.substr(pos, dot - pos))));
        pos = dot + 1;
    }
    return arcs;
}

ScriptedAgent::ScriptedAgent(const std::string& address, const std::vector<AgentObject>& objects)
    : responder_(address, 161, [this](const vireo::test::Datagram& d) { return answer(d); })
{
    // responder_ already exists here and can call answer(), so the table is filled under the lock.
    std::lock_guard l(mutex_);
    for (const AgentObject& o : objects)
        objects_[oidArcs(o.oid)] = o;
}

std::optional<std::string> ScriptedAgent::answer(const vireo::test::Datagram& request)
{
    TIdSNMP client;
    TSNMPInfo& in = client.requestMsg;
    in.parseResponse(request.bytes);
    TSNMPInfo& out = client.responseMsg;
    out.reset();
    out.community = in.community;
    out.pduType = ValueTag::GetResponse;
    out.requestId = in.requestId;
    const std::string oid = in.oidList.empty() ? std::string() : in.oidList[0];

    // Slept before the lock is taken, so a slow answer does not block the setters or sets().
    if (delayMs_ > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs_.load()));
    std::lock_guard l(mutex_);
    // Dropped requests are counted too, so dropRequests() and answerLate() share one numbering. A
    // held-back answer stays held past a dropped request.
    if (drop_.count(++answered_))
        return std::nullopt;
    std::vector<std::uint32_t> arcs;
    // An OID that does not parse leaves arcs empty, which sorts before the whole table: GetNext
    // then starts at the first object.
    try {
        arcs = oidArcs(oid);
    } catch (...) {
    }
    auto echoError = [&](int status) {
        out.errorStatus = status;
        out.errorIndex = 1;
        out.addBinding(oid, std::string(), ValueTag::Null);
    };
    // SNMPv2c answers a missing object with an exception in place of an error.
    const bool v2c = in.version == SnmpVersion::V2c;
    out.version = in.version;
    if (failFrom_.second != 0 && !(arcs < oidArcs(failFrom_.first))) {
        echoError(failFrom_.second);
    } else if (in.pduType == ValueTag::GetBulkRequest && bulkLimit_ >= 0 && in.errorIndex > bulkLimit_) {
        out.errorStatus = 1; // tooBig
    } else if (in.pduType == ValueTag::GetBulkRequest) {
        // No non-repeaters here: each repetition is the object after the one before.
        auto it = objects_.upper_bound(arcs);
        std::string name = oid;
        // In a GetBulk, errorIndex holds max-repetitions. With 2 objects left and 5 asked, 2
        // values are followed by 3 endOfMibView bindings under the last name.
        for (int i = 0; i < in.errorIndex; ++i) {
            if (it == objects_.end()) {
                out.addBinding(name, std::string(), ValueTag::EndOfMibView);
                continue;
            }
            name = it->second.oid;
            out.addBinding(it->second.oid, it->second.value, it->second.tag);
            ++it;
        }
    } else if (in.pduType == ValueTag::GetNextRequest) {
        auto it = objects_.upper_bound(arcs);
        // SNMPv1 has no exceptions, so there the end of the table is error-status 2, noSuchName.
        if (it == objects_.end() && v2c)
            out.addBinding(oid, std::string(), ValueTag::EndOfMibView);
        else if (it == objects_.end())
            echoError(2);
        else
            out.addBinding(it->second.oid, it->second.value, it->second.tag);
    } else if (in.pduType == ValueTag::GetRequest) {
        auto it = objects_.find(arcs);
        if (it == objects_.end() && v2c)
            out.addBinding(oid, std::string(), ValueTag::NoSuchObject);
        else if (it == objects_.end())
            echoError(2);
        else
            out.addBinding(it->second.oid, it->second.value, it->second.tag);
    } else {
        const SNMPValue value = in.valueList.empty() ? SNMPValue{} : in.valueList[0];
        // Recorded whatever setStatus_ says, so sets() lists refused sets as well.
        sets_.push_back({oid, value.tag, value.text});
        out.errorStatus = setStatus_;
        out.errorIndex = setStatus_ ? 1 : 0;
        out.addBinding(oid, value.text, value.tag);
    }
    const std::string reply = out.encode();
    // The held answer keeps its own request-id but goes to the current request's port. This
    // precedes the late_ test: if requests 2 and 3 are both late, 3 releases the answer to 2
    // before its own is held.
    if (!heldBack_.empty())
        responder_.sendFromHere(request.address, request.port, std::exchange(heldBack_, std::string()));
    if (late_.count(answered_)) {
        heldBack_ = reply;
        return std::nullopt;
    }
    if (stray_ == Stray::twice)
        responder_.sendFromHere(request.address, request.port, reply);
    if (stray_ == Stray::otherSource) {
        // reply is already encoded, so only the imitation gets these values; its request-id and
        // OIDs still match the request.
        for (SNMPValue& value : out.valueList)
            value = SNMPValue {"spoof", ValueTag::OctetString};
        const std::string spoof = out.encode();
        vireo::test::sendDatagram(responder_.address(), responder_.port() + 1000, request.address, request.port, spoof);
        vireo::test::sendDatagram(otherAddress_, responder_.port(), request.address, request.port, spoof);
    }
    return reply;
}

std::vector<std::pair<int, std::string>> ScriptedAgent::requests() const
{
    std::vector<std::pair<int, std::string>> list;
    for (const vireo::test::Datagram& d : responder_.requests()) {
        TIdSNMP client;
        client.requestMsg.parseResponse(d.bytes);
        // The PDU type comes first in the pair; the OID is empty for a request without bindings.
        list.emplace_back(client.requestMsg.pduType,
                          client.requestMsg.oidList.empty() ? std::string() : client.requestMsg.oidList[0]);
    }
    return list;
}

std::vector<int> ScriptedAgent::bulkSizes() const
{
    std::vector<int> list;
    for (const vireo::test::Datagram& d : responder_.requests()) {
        TIdSNMP client;
        client.requestMsg.parseResponse(d.bytes);
        if (client.requestMsg.pduType == ValueTag::GetBulkRequest)
            list.push_back(client.requestMsg.errorIndex);
    }
    return list;
}

std::vector<int> ScriptedAgent::versions() const
{
    std::vector<int> list;
    for (const vireo::test::Datagram& d : responder_.requests()) {
        TIdSNMP client;
        client.requestMsg.parseResponse(d.bytes);
        list.push_back(client.requestMsg.version);
    }
    return list;
}

std::vector<int> ScriptedAgent::sourcePorts() const
{
    std::vector<int> ports;
    for (const vireo::test::Datagram& d : responder_.requests())
        ports.push_back(d.port);
    return ports;
}

std::vector<AgentObject> ScriptedAgent::sets() const
{
    std::lock_guard l(mutex_);
    return sets_;
}

CountingProxy::CountingProxy(const std::string& address, const std::string& target)
    : target_(target)
    , responder_(address, 161, [this](const vireo::test::Datagram& d) -> std::optional<std::string> {
        // A socket per request, so late replies to earlier requests are not queued on it.
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        if (fd < 0)
            return std::nullopt;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(161);
        ::inet_pton(AF_INET, target_.c_str(), &to.sin_addr);
        std::optional<std::string> reply;
        if (::sendto(fd, d.bytes.data(), d.bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) >= 0) {
            pollfd p{fd, POLLIN, 0};
            // A target silent for 3000 ms leaves reply unset, and the asker gets no answer either.
            if (::poll(&p, 1, 3000) == 1) {
                char buf[65536];
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n >= 0)
                    reply = std::string(buf, static_cast<std::size_t>(n));
            }
        }
        ::close(fd);
        return reply;
    })
{
}
