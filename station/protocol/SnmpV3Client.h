#pragma once

// The SNMPv3 request function: one request PDU sent under a user's security to an agent over a
// UDP socket of its own, and the Response PDU or the reason there is none. Engines are discovered
// and kept in the station's shared cache. Waits like TIdSNMP: every datagram sent is answered
// within ReceiveTimeout milliseconds or the wait ends; only datagrams from the agent are read. The
// thread's cancel token (CancelToken.h) ends the wait at once, with the status cancelled.

#include "protocol/SnmpV3Exchange.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TSNMPInfo;

class SnmpV3Client {
public:
    using Clock = std::chrono::steady_clock;

    explicit SnmpV3Client(SnmpEngineCache& cache);
    ~SnmpV3Client();
    SnmpV3Client(const SnmpV3Client&) = delete;
    SnmpV3Client& operator=(const SnmpV3Client&) = delete;

    int ReceiveTimeout = 5000; // milliseconds, for each datagram sent
    int BufferSize = 65535;    // largest datagram taken

    // Sends `pdu` to host:port and waits for the outcome.
    SnmpV3Result request(const std::string& host, int port, const SnmpV3Credentials& credentials, std::string pdu);
    // The same for TSNMPInfo records: the request record's PDU goes to its host and port, and the
    // Response PDU fills the response record (reset first) as a v2c response would.
    SnmpV3Result exchange(TSNMPInfo& requestMsg, TSNMPInfo& responseMsg, const SnmpV3Credentials& credentials);
    // The engine ID of the agent at host:port (discovered, or known from the cache), for making a
    // user's keys: the result's engineId.
    SnmpV3Result discover(const std::string& host, int port);

    // The halves of request for a caller that waits on many sockets itself: begin sends the first
    // datagram. Whenever socket() is readable, takeDatagram reads what waits and returns true once the
    // exchange has ended; when deadline() has passed, expire does the same. result() then holds
    // the outcome and the socket is closed. Socket errors end the exchange with socketError.
    void begin(const std::string& host, int port, const SnmpV3Credentials& credentials, std::string pdu);
    bool takeDatagram();
    bool expire();
    int socket() const { return fd_; }
    Clock::time_point deadline() const { return deadline_; }
    const SnmpV3Result& result() const { return result_; }

private:
    bool step(SnmpV3Exchange::Step step, std::string& out);
    void send(const std::string& bytes);
    void end(const SnmpV3Result& result);
    void close();

    SnmpEngineCache& cache_;
    std::unique_ptr<SnmpV3Exchange> exchange_;
    SnmpV3Result result_;
    int fd_ = -1;
    Clock::time_point deadline_;
    std::vector<char> buffer_;
};
