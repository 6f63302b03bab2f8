/*
 * Sends an echo through its inbox, then polls until the answer with the same echo number arrives
 * or ReceiveTimeout runs out. Either way lastReply is filled and OnReply raised; a failed poll
 * throws instead.
 */
#include "protocol/TIdIcmpClient.h"

#include "protocol/CancelToken.h"
#include "protocol/HostAddress.h"
#include "protocol/IcmpEcho.h"
#include "protocol/SocketError.h"
#include "protocol/TickCount.h"

#include <poll.h>

#include <cerrno>

TIdIcmpClient::TIdIcmpClient() = default;
TIdIcmpClient::~TIdIcmpClient() = default;

void TIdIcmpClient::runEcho(const std::string& text, std::uint16_t sequence)
{
    if (sequence != 0)
        sequenceNumber = sequence;
    // Taken before the name lookup, so a slow lookup uses up part of ReceiveTimeout.
    const std::uint32_t start = tickCount();
    const in_addr destination = resolveHost(Host);
    if (!inbox_) {
        inbox_ = std::make_unique<EchoInbox>(socketKind);
        raw_ = inbox_->raw();
    }
    const std::uint64_t echo = inbox_->send(destination.s_addr, sequenceNumber, text);

    TReplyStatus status;
    std::uint32_t end = 0;
    bool settled = false;
    while (!settled) {
        const std::int64_t left = static_cast<std::int64_t>(ReceiveTimeout) - static_cast<std::uint32_t>(tickCount() - start);
        if (left <= 0)
            break;
        pollfd pfd {inbox_->descriptor(), POLLIN, 0};
        // A cancel of the work ends the wait at once (ECANCELED).
        if (currentCancelToken().poll(&pfd, 1, static_cast<int>(left)) < 0 && errno != EINTR) {
            // Saved first, because calls made by forget could change errno.
            const int err = errno;
            inbox_->forget(echo);
            throw SocketError(err);
        }
        for (EchoAnswer& answer : inbox_->take()) {
            if (answer.echo != echo)
                continue;
            status = std::move(answer.status);
            end = answer.arrivedTick;
            settled = true;
        }
    }
    if (!settled) {
        inbox_->forget(echo);
        // An empty datagram stands for no answer and lets the same examination set the status.
        examineEchoDatagram(std::string(), sequenceNumber, status);
        end = tickCount();
    }
    lastReply = status;
    lastReply.roundTripMs = end >= start ? end - start : (4294967295u - start) + end;
    if (OnReply)
        OnReply(*this, lastReply);
    // Advanced after OnReply, so the handler still sees the number that was sent.
    ++sequenceNumber;
}
