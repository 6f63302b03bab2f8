#pragma once

// The SNMP client: one UDP socket (created on demand) plus its request, response and trap records.
// Sends one request under a new random request-id and takes as the response the first datagram from
// the request's destination that answers it: a well-formed Response of the request's version with
// its request-id. Anything else is dropped and the wait goes on until its deadline. Or it waits for
// one trap datagram. Used by one operation at a time; nothing inside is locked.

#include "protocol/TSNMPInfo.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TIdSNMP {
public:
    TIdSNMP();
    ~TIdSNMP();
    TIdSNMP(const TIdSNMP&) = delete;
    TIdSNMP& operator=(const TIdSNMP&) = delete;

    std::string Host;
    std::int32_t Port = 161;
    std::int32_t TrapPort = 162;
    int ReceiveTimeout = 5000;  // milliseconds
    int BufferSize = 8192;      // largest datagram taken
    bool BroadcastEnabled = false;

    const std::string& Community() const { return community_; }
    // A new text is stored and passed to the three records (each differing record is reset).
    void setCommunity(const std::string& text);

    bool Active() const { return fd_ >= 0; }
    // true creates the socket, false closes it.
    void setActive(bool active);

    // Sets the socket's local port and binds it on all local addresses; throws SocketError on failure.
    void bindPort(int port);

    // Sends requestMsg (with a new requestId) and takes its answer into responseMsg; true when one
    // arrived with error-status 0. Without an answer responseMsg.packet is empty.
    bool exchange();
    // The two halves of exchange for a caller that waits on many sockets itself: sendRequest sends
    // requestMsg and returns at once; once socket() is readable, takeResponse reads what waits
    // without blocking and returns true when the wait has ended: responseMsg then holds the
    // answer, or nothing after a refusal. Other datagrams are dropped (false). Both throw
    // SocketError like exchange.
    void sendRequest();
    bool takeResponse();
    int socket() const { return fd_; }
    // Waits for one trap datagram into trapMsg; true when one arrived and is a well-formed v1 trap.
    bool awaitTrap();
    // Waits for one datagram and returns its bytes and source, unparsed (empty when none arrived).
    std::string awaitDatagram(std::string& host, std::int32_t& port);
    // Sends `bytes` as one datagram from the open socket (its bound port) to `host` (dotted IPv4) and
    // `port`, as a receiver answers an inform. Safe beside a receive call waiting on another thread,
    // while the socket stays open; throws SocketError, also when the socket is not open.
    void sendDatagram(const std::string& bytes, const std::string& host, std::int32_t port);
    // Asks for a receive buffer of `bytes`, past the system's limit where the process may; returns
    // the size the system granted.
    int raiseReceiveBuffer(int bytes);
    // Wakes a receive call waiting on another thread, which then returns as if nothing had arrived;
    // later receive calls return at once. The caller makes sure the socket is not closed meanwhile.
    void interruptReceive();

    TSNMPInfo requestMsg;
    TSNMPInfo responseMsg;
    TSNMPInfo trapMsg;

private:
    void ensureSocket();
    // Waits up to ReceiveTimeout ms for a datagram, from `expected` when given, that `accept` (when
    // given) takes. Returns the bytes (empty when nothing acceptable arrived) and the source in
    // `host`/`port` (empty and 0 then).
    std::string receive(const struct sockaddr_in* expected, std::string& host, std::int32_t& port,
                        const std::function<bool(const std::string&)>& accept = {});
    // Parses `bytes` into responseMsg; true when it answers requestMsg (else responseMsg is reset).
    bool answersRequest(const std::string& bytes);
    static std::int32_t newRequestId();
    enum class Read { nothing, taken, ended };
    // Reads one waiting datagram without blocking: taken (bytes, host and port filled) when it comes
    // from `expected` or none is expected; ended after a refusal or interruptReceive; nothing when
    // none waits or it came from elsewhere.
    Read readOne(const struct sockaddr_in* expected, std::string& bytes, std::string& host, std::int32_t& port);

    std::string community_ = "public";
    int fd_ = -1;
    std::uint32_t destinationAddress_ = 0; // network order, of the last request sent
    std::uint16_t destinationPort_ = 0;    // network order
    std::atomic<bool> interrupted_ {false}; // set by interruptReceive until the socket closes
    std::vector<char> buffer_;              // a received datagram
};
