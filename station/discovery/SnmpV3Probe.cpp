/*
 * Builds the gets of an SNMPv3 probe, turns their outcomes into texts and steps through them.
 * Control alternates between the client, which holds one exchange at a time, and next(), which
 * reads the finished exchange and starts the following one through ask(). run() drives that cycle
 * with poll on the calling thread; another driver can do the same through client(). start() must
 * come first, since it chooses the credentials that the gets use.
 */
#include "discovery/SnmpV3Probe.h"

#include "discovery/DeviceProbe.h"
#include "protocol/Ber.h"
#include "protocol/CancelToken.h"
#include "protocol/TIdSNMP.h"

#include <poll.h>

#include <cerrno>

std::string v3GetPdu(const std::string& oid)
{
    // The request is encoded as a whole SNMPv2c message and its PDU cut out, so SNMPv3 needs no
    // encoder of its own.
    TIdSNMP records;
    TSNMPInfo& request = records.requestMsg;
    request.version = SnmpVersion::V2c;
    request.pduType = ValueTag::GetRequest;
    request.requestId = newMessageId();
    request.addBinding(oid, std::string(), ValueTag::Null);
    return pduOfMessage(request.encode());
}

std::string v3GetText(const SnmpV3Result& result)
{
    if (result.ok()) {
        TIdSNMP records;
        TSNMPInfo& response = records.responseMsg;
        // The bare PDU is wrapped in an SNMPv2c message again because the parser reads whole
        // messages.
        response.parseResponse(v2cMessageOfPdu(result.pdu));
        return response.valueCount() >= 1 ? response.valueAt(0) : std::string("No reply!");
    }
    if (snmpV3::refusal(result.status) || result.status == UsmStatus::unsupportedProtocol ||
        result.status == UsmStatus::badPassphrase || result.status == UsmStatus::badUserName)
        return result.text();
    return result.status == UsmStatus::socketError ? std::string("exception") : std::string("No reply!");
}

SnmpV3Probe::SnmpV3Probe(std::string address, std::shared_ptr<const SnmpV3Profile> profile, int timeoutMs)
    : address_(std::move(address)), profile_(std::move(profile)), client_(snmpV3::engines())
{
    client_.ReceiveTimeout = timeoutMs;
}

bool SnmpV3Probe::end(std::string refusal)
{
    refusal_ = std::move(refusal);
    step_ = 3;
    return false;
}

bool SnmpV3Probe::ask()
{
    client_.begin(address_, 161, credentials_, v3GetPdu(DeviceProbe::probeOID(step_)));
    // Without a socket after begin, the exchange is already over, so next() takes its result at
    // once. The two may call each other, but step_ rises each time, so this ends after the third
    // get.
    return client_.socket() >= 0 || next();
}

bool SnmpV3Probe::start()
{
    step_ = 0;
    if (profile_) {
        discovering_ = true;
        client_.begin(address_, 161, SnmpV3Credentials(), std::string());
        return client_.socket() >= 0 || next();
    }
    const std::optional<SnmpV3Credentials> kept = snmpV3::credentials(address_);
    if (!kept)
        return end("no SNMPv3 user for this device");
    credentials_ = *kept;
    return ask();
}

bool SnmpV3Probe::next()
{
    const SnmpV3Result& result = client_.result();
    if (discovering_) {
        discovering_ = false;
        // Keys can be made only for a named engine, so an answer without an engine ID ends the
        // probe too.
        if (!result.ok() || result.engineId.empty())
            return end(snmpV3::refusal(result.status) ? result.text() : std::string());
        const UsmStatus made = profile_->localise(result.engineId, credentials_);
        if (made != UsmStatus::ok)
            return end(std::string(usmStatusText(made)));
        return ask();
    }
    const std::string text = v3GetText(result);
    texts_[step_] = text;
    if (step_ == 0) {
        engineChanged_ = result.status == UsmStatus::engineIdChanged;
        // Only sysName decides whether the probe goes on; a later get that fails just leaves its
        // failure text in texts_.
        if (DeviceProbe::failedGet(text) || !result.ok())
            return end(result.ok() || !snmpV3::refusal(result.status) ? std::string() : text);
        answered_ = true;
    }
    if (++step_ > 2)
        return false;
    return ask();
}

void SnmpV3Probe::run()
{
    if (!start())
        return;
    for (;;) {
        bool ended = false;
        if (client_.socket() < 0) {
            ended = true;
        } else {
            // Rounded up, so that 0.4 ms left waits 1 ms instead of spinning on a zero time-out.
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(client_.deadline() - SnmpV3Client::Clock::now()).count();
            pollfd pfd {client_.socket(), POLLIN, 0};
            const int ready = currentCancelToken().poll(&pfd, 1, left > 0 ? static_cast<int>(left) : 0);
            if (ready < 0 && errno == ECANCELED) {
                end(std::string());
                return;
            }
            if (ready > 0)
                ended = client_.takeDatagram();
            if (!ended && SnmpV3Client::Clock::now() >= client_.deadline())
                ended = client_.expire();
        }
        if (ended && !next())
            return;
    }
}
