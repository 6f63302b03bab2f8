#include "discovery/ProbeEngine.h"

#include "core/Settings.h"
#include "discovery/SnmpOperations.h"
#include "protocol/Ber.h"
#include "protocol/CancelToken.h"
#include "protocol/EchoInbox.h"
#include "protocol/HostAddress.h"
#include "protocol/IcmpEcho.h"
#include "protocol/SocketError.h"
#include "protocol/TIdSNMP.h"
#include "protocol/TSNMPInfo.h"
#include "protocol/TickCount.h"

#include <poll.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;

// One SNMP socket per probe in flight: the process may use as many descriptors as its hard limit
// allows.
void raiseDescriptorLimit()
{
    static std::once_flag once;
    std::call_once(once, [] {
        rlimit limit {};
        if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
            limit.rlim_cur = limit.rlim_max;
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
    });
}

// The station's probes in flight, shared by every engine: an engine takes a probe's room only
// within its share, so one started while another runs gets room as the other's probes end.
class StationInFlight {
public:
    static StationInFlight& instance()
    {
        static StationInFlight* station = new StationInFlight; // used by workers until the process ends
        return *station;
    }
    void join()
    {
        std::lock_guard lock(mutex_);
        ++engines_;
    }
    void leave(int held)
    {
        std::lock_guard lock(mutex_);
        --engines_;
        used_ -= held;
    }
    // Room for one more probe of an engine that holds `held`.
    bool take(int held)
    {
        std::lock_guard lock(mutex_);
        const int share = std::max(1, ProbeEngine::maxInFlight / std::max(1, engines_));
        if (used_ >= ProbeEngine::maxInFlight || held >= share)
            return false;
        ++used_;
        return true;
    }
    void give()
    {
        std::lock_guard lock(mutex_);
        --used_;
    }

private:
    std::mutex mutex_;
    int engines_ = 0;
    int used_ = 0;
};

// Echo sequence numbers of the process's probes: distinct among the probes in flight, so each
// answer finds its echo.
std::uint16_t nextEchoSequence()
{
    static std::atomic<std::uint16_t> sequence {1};
    std::uint16_t s = sequence++;
    return s != 0 ? s : sequence++;
}

bool outOfDescriptors(int code)
{
    return code == EMFILE || code == ENFILE || code == ENOBUFS || code == ENOMEM;
}

QString socketFailure(const SocketError& e)
{
    return QStringLiteral("Cannot open a socket: %1").arg(QString::fromLocal8Bit(e.what()));
}

// One target's probe: an SNMP part walking through its gets and an echo part, both under way at
// once; the reports of each part are kept apart and joined in the one-at-a-time order at the end.
struct Probe {
    int index = 0;
    std::string address;
    std::string community;
    bool echoFirst = false;
    std::int32_t version = SnmpVersion::V1;
    bool v1Fallback = false;

    // SNMP: the get under way (0 sysName, 1 sysObjectID, 2 sysDescr), -1 when done.
    int step = -1;
    std::unique_ptr<TIdSNMP> snmp;
    bool snmpOpened = false; // `snmp` holds a socket opened for the first get, not used yet
    Clock::time_point snmpDeadline;
    std::string texts[3];
    std::vector<DeviceReport> snmpReports;

    // Echo: under way while `echo` is not 0.
    std::uint64_t echo = 0;
    std::uint16_t echoSequence = 0;
    std::uint32_t echoStart = 0;
    Clock::time_point echoDeadline;
    std::vector<DeviceReport> echoReports;

    bool done() const { return step < 0 && echo == 0; }
};

Clock::time_point after(int ms)
{
    return Clock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms);
}

} // namespace

ProbeEngine::ProbeEngine(std::string vendorTablePath) : vendorTablePath_(std::move(vendorTablePath)) {}

void ProbeEngine::run()
{
    raiseDescriptorLimit();
    const CancelToken& cancel = currentCancelToken();
    StationInFlight& station = StationInFlight::instance();
    station.join();

    std::vector<std::unique_ptr<Probe>> inFlight;
    std::map<int, Target> targets;                                    // of the probes in flight
    std::map<int, std::pair<Target, std::vector<DeviceReport>>> held; // done, waiting for earlier ones
    std::deque<std::pair<int, Target>> heldBack; // no socket could be opened for them yet
    std::unique_ptr<EchoInbox> inbox;
    bool inboxFailed = false;
    bool socketFailureShown = false;
    int started = 0;
    int handedOn = 0;
    bool exhausted = false;

    const auto socketFailed = [&](const SocketError& e) {
        if (!socketFailureShown)
            failed(Failure::socket, socketFailure(e));
        socketFailureShown = true;
    };
    // The vendor table as it is when the work starts.
    const VendorList vendors = VendorList::read(vendorTablePath_, [this](const std::string& message) {
        failed(Failure::vendorTable, QString::fromStdString(message));
    });

    // Ends the get under way with its text (or, with none under way, begins the SNMP part) and
    // sends the next get, or ends the part: sysObjectID and sysDescr only follow an answered
    // sysName, as in DeviceProbe::SNMPrequest.
    const auto snmpStep = [&](Probe& p, std::string text) {
        for (;;) {
            if (p.step >= 0) {
                p.texts[p.step] = text;
                if (p.step == 0 && DeviceProbe::failedGet(text)) {
                    if (p.version == SnmpVersion::V1 || !p.v1Fallback)
                        break;
                    // No answer in SNMPv2c: sysName is asked again in SNMPv1.
                    p.version = SnmpVersion::V1;
                    p.step = -1;
                } else if (p.step == 2) {
                    p.snmpReports.push_back(DeviceProbe::snmpDeviceReport(p.address, p.community, p.texts[0],
                                                                          p.texts[1], p.texts[2], p.version, vendors));
                    break;
                }
            }
            ++p.step;
            try {
                // A fresh socket for each get: a late answer to an earlier get is never read as
                // this one's.
                if (!p.snmpOpened)
                    p.snmp = std::make_unique<TIdSNMP>();
                p.snmpOpened = false;
                SnmpOperations::prepareRequest(*p.snmp, p.address, p.community, DeviceProbe::probeOID(p.step),
                                               std::string(), ValueTag::OctetString, ValueTag::GetRequest, p.version);
                p.snmp->sendRequest();
                p.snmpDeadline = after(p.snmp->ReceiveTimeout);
                return;
            } catch (const SocketError& e) {
                if (outOfDescriptors(e.code()))
                    socketFailed(e);
                text = "exception";
            } catch (...) {
                // A get that cannot be sent gives "exception", as SNMPGet does.
                text = "exception";
            }
        }
        p.snmp.reset();
        p.step = -1;
    };

    const auto echoEnd = [&](Probe& p, const TReplyStatus* answer, std::uint32_t arrived) {
        TReplyStatus status;
        if (answer) {
            status = *answer;
        } else {
            inbox->forget(p.echo);
            examineEchoDatagram(std::string(), p.echoSequence, status);
            arrived = tickCount();
        }
        status.roundTripMs = arrived - p.echoStart;
        if (const auto r = DeviceProbe::echoDeviceReport(status))
            p.echoReports.push_back(*r);
        p.echo = 0;
    };

    // Starts a target's probe: false when no socket could be opened for it.
    const auto startProbe = [&](int index, Target& t) {
        auto p = std::make_unique<Probe>();
        p->index = index;
        p->address = t.address;
        p->community = t.community;
        p->echoFirst = t.echoFirst;
        p->version = t.snmpVersion;
        p->v1Fallback = t.v1Fallback;
        if (t.snmp) {
            try {
                p->snmp = std::make_unique<TIdSNMP>();
                p->snmp->setActive(true);
                p->snmpOpened = true;
            } catch (const SocketError& e) {
                if (outOfDescriptors(e.code())) {
                    socketFailed(e);
                    return false;
                }
            }
        }
        if (t.icmp && !inbox && !inboxFailed) {
            try {
                inbox = std::make_unique<EchoInbox>();
            } catch (const SocketError& e) {
                // Without the ICMP socket no echo can go out; said once, the SNMP probes go on.
                inboxFailed = true;
                socketFailed(e);
            }
        }
        if (t.icmp && inbox) {
            try {
                p->echoSequence = nextEchoSequence();
                p->echoStart = tickCount();
                p->echo = inbox->send(resolveHost(t.address).s_addr, p->echoSequence);
                p->echoDeadline = after(ICMPtimeout.load());
            } catch (...) {
                // Any other echo failure is swallowed: nothing reported.
                p->echo = 0;
            }
        }
        if (t.snmp)
            snmpStep(*p, std::string());
        targets.emplace(index, std::move(t));
        inFlight.push_back(std::move(p));
        return true;
    };

    for (;;) {
        if (cancel.cancelled())
            break;
        // Start probes while there is room, in walk order; held-back targets first.
        bool waitingForRoom = false;
        while (!exhausted || !heldBack.empty()) {
            const int inFlightHere = static_cast<int>(inFlight.size());
            if (!station.take(inFlightHere)) {
                waitingForRoom = true;
                break;
            }
            std::pair<int, Target> next;
            if (!heldBack.empty()) {
                next = std::move(heldBack.front());
                heldBack.pop_front();
            } else {
                std::optional<Target> t = nextTarget();
                if (!t) {
                    station.give();
                    exhausted = true;
                    break;
                }
                next = {started++, std::move(*t)};
            }
            if (startProbe(next.first, next.second))
                continue;
            station.give();
            if (inFlightHere > 0) {
                // Tried again when a probe in flight has ended and given back its socket.
                heldBack.push_front(std::move(next));
                break;
            }
            // Nothing in flight and still no socket: the target cannot be probed now.
            held.emplace(next.first, std::pair(std::move(next.second), std::vector<DeviceReport>()));
        }

        // Done probes wait for every earlier one; then they are handed on in walk order.
        for (auto it = inFlight.begin(); it != inFlight.end();) {
            Probe& p = **it;
            if (!p.done()) {
                ++it;
                continue;
            }
            std::vector<DeviceReport> reports = p.echoFirst ? p.echoReports : p.snmpReports;
            const std::vector<DeviceReport>& second = p.echoFirst ? p.snmpReports : p.echoReports;
            reports.insert(reports.end(), second.begin(), second.end());
            auto node = targets.extract(p.index);
            held.emplace(p.index, std::pair(std::move(node.mapped()), std::move(reports)));
            it = inFlight.erase(it);
            station.give();
        }
        while (!held.empty() && held.begin()->first == handedOn) {
            auto node = held.extract(held.begin());
            ++handedOn;
            finished(node.mapped().first, node.mapped().second, handedOn);
        }
        if (inFlight.empty() && exhausted && heldBack.empty())
            break;

        // Wait for any socket, the echo answers, the nearest deadline or the cancel.
        std::vector<pollfd> fds;
        std::vector<Probe*> owners;
        Clock::time_point nearest = waitingForRoom ? after(20) : Clock::time_point::max();
        for (auto& p : inFlight) {
            if (p->step >= 0) {
                fds.push_back(pollfd {p->snmp->socket(), POLLIN, 0});
                owners.push_back(p.get());
                nearest = std::min(nearest, p->snmpDeadline);
            }
            if (p->echo != 0)
                nearest = std::min(nearest, p->echoDeadline);
        }
        if (inbox)
            fds.push_back(pollfd {inbox->descriptor(), POLLIN, 0});
        if (inFlight.empty() && !waitingForRoom)
            continue;
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(nearest - Clock::now()).count();
        const int ready = cancel.poll(fds.data(), fds.size(), static_cast<int>(std::clamp<long long>(wait, 0, 60000)));
        if (ready < 0 && errno == ECANCELED)
            break;
        if (ready > 0) {
            for (std::size_t i = 0; i < owners.size(); ++i) {
                if (!(fds[i].revents & (POLLIN | POLLERR | POLLHUP)))
                    continue;
                Probe& p = *owners[i];
                if (p.step < 0)
                    continue;
                std::string text;
                bool ended = false;
                try {
                    if (p.snmp->takeResponse()) {
                        text = SnmpOperations::getText(*p.snmp);
                        ended = true;
                    }
                } catch (...) {
                    text = "exception";
                    ended = true;
                }
                if (ended)
                    snmpStep(p, text);
            }
            if (inbox && (fds.back().revents & POLLIN)) {
                std::map<std::uint64_t, Probe*> byEcho;
                for (auto& p : inFlight)
                    if (p->echo != 0)
                        byEcho.emplace(p->echo, p.get());
                for (const EchoAnswer& a : inbox->take())
                    if (const auto it = byEcho.find(a.echo); it != byEcho.end())
                        echoEnd(*it->second, &a.status, a.arrivedTick);
            }
        }
        // Time-outs.
        const auto now = Clock::now();
        for (auto& p : inFlight) {
            if (p->step >= 0 && now >= p->snmpDeadline)
                snmpStep(*p, "No reply!");
            if (p->echo != 0 && now >= p->echoDeadline)
                echoEnd(*p, nullptr, 0);
        }
    }
    // Cancelled: the probes in flight are abandoned, their sockets closed with them.
    station.leave(static_cast<int>(inFlight.size()));
}
