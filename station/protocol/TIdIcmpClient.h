#pragma once

// ICMP echo client: sends one 52-byte echo request and waits for the matching answer, reporting the
// outcome through OnReply. Echoes go through the process's one ICMP socket (EchoInbox): a raw
// socket when the process may open one, otherwise an unprivileged ICMP datagram socket whose
// replies get a synthesised IPv4 header, so the examining is the same.

#include "protocol/EchoInbox.h"
#include "protocol/TReplyStatus.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TIdIcmpClient;
using TOnReplyEvent = std::function<void(TIdIcmpClient& ASender, const TReplyStatus& AReplyStatus)>;

class TIdIcmpClient {
public:
    TIdIcmpClient();
    ~TIdIcmpClient();
    TIdIcmpClient(const TIdIcmpClient&) = delete;
    TIdIcmpClient& operator=(const TIdIcmpClient&) = delete;

    std::string Host;
    std::int32_t Port = 0;
    std::int32_t Protocol = 1;
    int ReceiveTimeout = 5000; // milliseconds
    TOnReplyEvent OnReply;
    std::uint16_t sequenceNumber = 3489;
    TReplyStatus lastReply;
    // Which socket to use; automatic takes a raw socket where the process may open one.
    IcmpSocketKind socketKind = IcmpSocketKind::automatic;

    // One echo; `sequence` other than 0 first replaces sequenceNumber. Throws SocketError (OnReply
    // not raised, sequenceNumber kept), ECANCELED when the thread's work is cancelled meanwhile.
    void runEcho(const std::string& text = std::string(), std::uint16_t sequence = 0);

    // Whether the socket used by the last echo is a raw one.
    bool usesRawSocket() const { return raw_; }

private:
    std::unique_ptr<EchoInbox> inbox_; // opened by the first echo
    bool raw_ = false;
};
