#pragma once

// Peers for the manage window's tests: a scripted SNMPv1 and SNMPv2c agent (GetBulk and the
// exceptions included) with a table of objects, and a
// proxy that forwards to a real agent and counts the requests it passes on.

#include "support/netns.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

struct AgentObject {
    std::string oid;
    std::uint8_t tag;
    std::string value;
};

class ScriptedAgent {
public:
    ScriptedAgent(const std::string& address, const std::vector<AgentObject>& objects);

    // Requests (numbered from 1) that get no answer.
    void dropRequests(std::set<int> numbers) { std::lock_guard l(mutex_); drop_ = std::move(numbers); }
    // Requests whose answer is held back until the next request comes (after the station's time-out
    // for it), then sent just before that one's answer: a late answer.
    void answerLate(std::set<int> numbers) { std::lock_guard l(mutex_); late_ = std::move(numbers); }
    // Answers that must never be taken, sent with every answer: a second copy of it (`twice`), or
    // before it the same answer with every value "spoof" from another port of the agent's address
    // and from `otherAddress` (`otherSource`).
    enum class Stray { none, twice, otherSource };
    void sendStray(Stray stray, const std::string& otherAddress = {})
    {
        std::lock_guard l(mutex_);
        stray_ = stray;
        otherAddress_ = otherAddress;
    }
    // The source port of each request, in order.
    std::vector<int> sourcePorts() const;
    // Each answer waits this long, as from a slow agent or link.
    void setDelayMs(int ms) { delayMs_ = ms; }
    // The error-status of the answer to a set (0 stores the value).
    void setSetStatus(int status) { setStatus_ = status; }
    // GetBulks asking for more repetitions than `n` are answered tooBig without bindings (n < 0:
    // no limit; 0: every GetBulk).
    void setBulkLimit(int n) { bulkLimit_ = n; }
    // Every request whose OID is `oid` or after it is answered with the error-status, the request's
    // binding echoed with NULL (0: none).
    void failFrom(const std::string& oid, int status) { std::lock_guard l(mutex_); failFrom_ = {oid, status}; }
    // The max-repetitions of each GetBulk received, in order.
    std::vector<int> bulkSizes() const;
    int requestCount() const { return responder_.requestCount(); }
    // The OID and PDU type of each request, in order.
    std::vector<std::pair<int, std::string>> requests() const;
    // The message version of each request, in order.
    std::vector<int> versions() const;
    // The sets received: OID, value text and value tag.
    std::vector<AgentObject> sets() const;

private:
    std::optional<std::string> answer(const vireo::test::Datagram& request);

    mutable std::mutex mutex_;
    std::map<std::vector<std::uint32_t>, AgentObject> objects_;
    std::set<int> drop_;
    std::set<int> late_;
    std::string heldBack_; // a late answer, sent before the next one
    Stray stray_ = Stray::none;
    std::string otherAddress_;
    std::atomic<int> setStatus_{0};
    std::atomic<int> bulkLimit_{-1};
    std::pair<std::string, int> failFrom_{std::string(), 0};
    std::atomic<int> delayMs_{0};
    std::vector<AgentObject> sets_;
    int answered_ = 0;
    vireo::test::UdpResponder responder_;
};

class CountingProxy {
public:
    CountingProxy(const std::string& address, const std::string& target);
    int requestCount() const { return responder_.requestCount(); }

private:
    std::string target_;
    vireo::test::UdpResponder responder_;
};

std::vector<std::uint32_t> oidArcs(const std::string& oid);
