#pragma once

// ICMP echo through one socket for the whole process. The process opens one ICMP socket (a raw
// socket where it may, else Linux's ICMP datagram socket) and one receiver thread that reads every
// answer from it and hands each to the echo in flight it answers, found by sequence number and
// peer address (and, on the raw socket, the process's identifier). However many echoes are in
// flight, from however many engines, no answer is read by the wrong waiter and no socket buffer
// holds more than the receiver drains. The station's own echo requests, which a raw socket sees on
// the loopback, are never taken for answers.
//
// A waiter (a probe engine with many echoes in flight, or one client waiting for one echo) sends
// through an EchoInbox and finds the answers to its echoes there; the inbox's descriptor is
// readable while answers wait, so it can be polled beside other sockets.

#include "protocol/TReplyStatus.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class IcmpSocketKind { automatic, raw, datagram };

struct EchoAnswer {
    std::uint64_t echo = 0;     // as send() returned it
    TReplyStatus status;        // roundTripMs 0: the waiter measures from its own start
    std::uint32_t arrivedTick = 0; // tick count when the receiver read it
};

class EchoInbox {
public:
    // Opens the process's socket of that kind on first use; throws SocketError when it cannot be
    // opened (the next inbox tries again).
    explicit EchoInbox(IcmpSocketKind kind = IcmpSocketKind::automatic);
    // Its echoes still in flight are forgotten.
    ~EchoInbox();
    EchoInbox(const EchoInbox&) = delete;
    EchoInbox& operator=(const EchoInbox&) = delete;

    // Sends one 52-byte echo request with `sequence` and `text` (the request's data) to
    // `destination` (IPv4, network order). Returns the echo's number; throws SocketError.
    std::uint64_t send(std::uint32_t destination, std::uint16_t sequence, const std::string& text = std::string());
    // The echo's time is up: an answer arriving later is dropped.
    void forget(std::uint64_t echo);
    // The answers that have arrived, oldest first; each echo is answered once.
    std::vector<EchoAnswer> take();
    // Readable while answers wait.
    int descriptor() const;
    // Whether the socket is a raw one.
    bool raw() const;

    struct Box;

private:
    std::shared_ptr<Box> box_;
};
