#include "discovery/ProbeEngine.h"

#include "core/Settings.h"
#include "core/aDevice.h"
#include "discovery/SnmpOperations.h"
#include "discovery/SnmpV3Probe.h"
#include "protocol/Ber.h"
#include "protocol/TIdIcmpClient.h"
#include "protocol/TIdSNMP.h"
#include "protocol/TSNMPInfo.h"

#include <poll.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;

// Up to two sockets per probe in flight: the process may use as many descriptors as its hard
// limit allows.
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

// Echo sequence numbers of the process's probes: distinct among the probes in flight, so that a
// raw socket, which sees every echo answer, never takes another probe's.
std::uint16_t nextEchoSequence()
{
    static std::atomic<std::uint16_t> sequence {1};
    std::uint16_t s = sequence++;
    return s != 0 ? s : sequence++;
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
    std::unique_ptr<SnmpV3Probe> v3; // the SNMP part of an SNMPv3 probe
    Clock::time_point snmpDeadline;
    std::string texts[3];
    std::vector<DeviceReport> snmpReports;

    // Echo: under way while `echo` holds a client.
    std::unique_ptr<TIdIcmpClient> echo;
    Clock::time_point echoDeadline;
    std::vector<DeviceReport> echoReports;

    bool done() const { return step < 0 && !echo; }
};

Clock::time_point after(int ms)
{
    return Clock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms);
}

} // namespace

void ProbeEngine::Execute()
{
    raiseDescriptorLimit();
    begin();

    std::vector<std::unique_ptr<Probe>> inFlight;
    std::map<int, std::pair<Target, std::vector<DeviceReport>>> held;
    std::map<int, Target> targets;
    int started = 0;
    int handedOn = 0;
    bool exhausted = false;

    // Ends the get under way with its text (or, with none under way, begins the SNMP part) and
    // sends the next get, or ends the part: sysObjectID and sysDescr only follow an answered
    // sysName, as in DeviceProbe::SNMPrequest.
    const auto snmpStep = [this](Probe& p, std::string text) {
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
                    p.snmpReports.push_back(probe_.snmpDeviceReport(p.address, p.community, p.texts[0], p.texts[1],
                                                                    p.texts[2], p.version));
                    break;
                }
            }
            ++p.step;
            try {
                // A fresh socket for each get, as the shared client has: a late answer to an
                // earlier get is never read as this one's.
                p.snmp = std::make_unique<TIdSNMP>();
                SnmpOperations::prepareRequest(*p.snmp, p.address, p.community, DeviceProbe::probeOID(p.step),
                                               std::string(), ValueTag::OctetString, ValueTag::GetRequest, p.version);
                p.snmp->sendRequest();
                p.snmpDeadline = after(p.snmp->ReceiveTimeout);
                return;
            } catch (...) {
                // A get that cannot be sent gives "exception", as SNMPGet does.
                text = "exception";
            }
        }
        p.snmp.reset();
        p.step = -1;
    };

    // The end of an SNMPv3 probe's SNMP part.
    const auto v3End = [this](Probe& p) {
        const SnmpV3Probe& v = *p.v3;
        if (v.answered()) {
            if (v.fromProfile())
                snmpV3::setCredentials(p.address, v.credentials());
            p.snmpReports.push_back(
                probe_.snmpDeviceReport(p.address, p.community, v.text(0), v.text(1), v.text(2), p.version));
        } else if (!v.refusal().empty() && !v.fromProfile()) {
            p.snmpReports.push_back(DeviceReport {QString::fromStdString(p.address), true, false, {}, {},
                                                  QString::fromStdString(p.community), authFailedStatus(), {},
                                                  p.version, v.engineChanged()});
        }
        p.v3.reset();
        p.step = -1;
    };
    // The SNMPv3 exchange under way has ended (or `ended` is false and it goes on).
    const auto v3Exchange = [&v3End](Probe& p, bool ended) {
        if (ended && !p.v3->next())
            v3End(p);
    };

    const auto echoEnd = [](Probe& p, bool settled) {
        try {
            p.echo->endEcho(settled);
            if (const auto r = DeviceProbe::echoDeviceReport(p.echo->lastReply))
                p.echoReports.push_back(*r);
        } catch (...) {
        }
        p.echo.reset();
    };

    for (;;) {
        // Start probes while there is room, in walk order.
        while (!exhausted && static_cast<int>(inFlight.size()) < maxInFlight) {
            if (isInterruptionRequested()) {
                exhausted = true;
                break;
            }
            std::optional<Target> t = nextTarget();
            if (!t) {
                exhausted = true;
                break;
            }
            auto p = std::make_unique<Probe>();
            p->index = started++;
            p->address = t->address;
            p->community = t->community;
            p->echoFirst = t->echoFirst;
            p->version = t->snmpVersion;
            p->v1Fallback = t->v1Fallback;
            if (t->icmp) {
                p->echo = std::make_unique<TIdIcmpClient>();
                p->echo->Host = t->address;
                p->echo->ReceiveTimeout = ICMPtimeout.load();
                try {
                    p->echo->startEcho(std::string(), nextEchoSequence());
                    p->echoDeadline = after(p->echo->ReceiveTimeout);
                } catch (...) {
                    // Any echo failure is swallowed: nothing reported.
                    p->echo.reset();
                }
            }
            if (t->snmp && p->version == SnmpVersion::V3) {
                p->v3 = std::make_unique<SnmpV3Probe>(p->address, t->v3Profile, SNMPtimeout.load());
                p->step = 0;
                if (!p->v3->start())
                    v3End(*p);
            } else if (t->snmp) {
                snmpStep(*p, std::string());
            }
            targets.emplace(p->index, std::move(*t));
            inFlight.push_back(std::move(p));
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
        }
        while (!held.empty() && held.begin()->first == handedOn) {
            auto node = held.extract(held.begin());
            ++handedOn;
            finished(node.mapped().first, node.mapped().second, handedOn);
        }
        if (inFlight.empty() && exhausted)
            break;
        if (inFlight.empty())
            continue;

        // Wait for any socket or the nearest deadline.
        std::vector<pollfd> fds;
        std::vector<std::pair<Probe*, bool>> owners; // the probe and whether the socket is its echo's
        Clock::time_point nearest = Clock::time_point::max();
        for (auto& p : inFlight) {
            if (p->step >= 0) {
                fds.push_back(pollfd {p->v3 ? p->v3->client().socket() : p->snmp->socket(), POLLIN, 0});
                owners.emplace_back(p.get(), false);
                nearest = std::min(nearest, p->v3 ? p->v3->client().deadline() : p->snmpDeadline);
            }
            if (p->echo) {
                fds.push_back(pollfd {p->echo->socket(), POLLIN, 0});
                owners.emplace_back(p.get(), true);
                nearest = std::min(nearest, p->echoDeadline);
            }
        }
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(nearest - Clock::now()).count();
        const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(std::clamp<long long>(wait, 0, 60000)));
        if (ready > 0) {
            for (std::size_t i = 0; i < fds.size(); ++i) {
                if (!(fds[i].revents & (POLLIN | POLLERR | POLLHUP)))
                    continue;
                Probe& p = *owners[i].first;
                if (owners[i].second) {
                    if (!p.echo)
                        continue;
                    bool settled = false;
                    bool failed = false;
                    try {
                        settled = p.echo->takeReply();
                    } catch (...) {
                        failed = true;
                    }
                    if (failed)
                        p.echo.reset();
                    else if (settled)
                        echoEnd(p, true);
                } else if (p.step >= 0 && p.v3) {
                    v3Exchange(p, p.v3->client().takeDatagram());
                } else if (p.step >= 0) {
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
            }
        }
        // Time-outs.
        const auto now = Clock::now();
        for (auto& p : inFlight) {
            if (p->step >= 0 && p->v3 && now >= p->v3->client().deadline())
                v3Exchange(*p, p->v3->client().expire());
            else if (p->step >= 0 && !p->v3 && now >= p->snmpDeadline)
                snmpStep(*p, "No reply!");
            if (p->echo && now >= p->echoDeadline)
                echoEnd(*p, false);
        }
    }

    end();
}
