#pragma once

// ICMP echo client: sends one 52-byte echo request and waits for the matching answer, reporting the
// outcome through OnReply. Uses a raw socket when the process may open one, otherwise an unprivileged
// ICMP datagram socket whose replies get a synthesised IPv4 header, so the examining is the same.

#include "protocol/TReplyStatus.h"

#include <cstdint>
#include <functional>
#include <string>

class TIdIcmpClient;
using TOnReplyEvent = std::function<void(TIdIcmpClient& ASender, const TReplyStatus& AReplyStatus)>;

enum class IcmpSocketKind { automatic, raw, datagram };

class TIdIcmpClient {
public:
    TIdIcmpClient() = default;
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
    // Which socket to use; automatic tries a raw socket first.
    IcmpSocketKind socketKind = IcmpSocketKind::automatic;

    // One echo; `sequence` other than 0 first replaces sequenceNumber. Throws IcmpError or SocketError
    // (OnReply not raised, sequenceNumber kept, the socket stays open for the next echo).
    void runEcho(const std::string& text = std::string(), std::uint16_t sequence = 0);

    // Whether the open (or last opened) socket is a raw one.
    bool usesRawSocket() const { return raw_; }

    // The three steps of runEcho for a caller that waits on many sockets itself: startEcho sends
    // the request (throwing as runEcho does); once socket() is readable, takeReply reads what waits
    // without blocking and returns true when it settled the echo; endEcho, after that or at the
    // time-out, fills lastReply, raises OnReply, closes the socket and advances the sequence number.
    void startEcho(const std::string& text, std::uint16_t sequence);
    bool takeReply();
    void endEcho(bool settled);
    int socket() const { return fd_; }

private:
    void openSocket();
    void closeSocket();
    // Waits up to ReceiveTimeout for the answer; true when one settled the echo.
    bool waitForReply();
    // Whether a datagram is about this client's echo: a reply from the host it was sent to, or a
    // report quoting a request to that host, with this process's identifier on a raw socket (a
    // datagram socket gets only its own echo's answers from the system).
    bool answersThisEcho(const std::string& datagram) const;
    // Reads one datagram, beginning with its IPv4 header; empty when none could be read.
    std::string readDatagram();

    int fd_ = -1;
    bool raw_ = false;
    std::uint32_t destination_ = 0; // network order, for headers synthesised on the datagram socket
    std::uint16_t identifier_ = 0;
    std::uint32_t startTick_ = 0;
    TReplyStatus pending_;
};
