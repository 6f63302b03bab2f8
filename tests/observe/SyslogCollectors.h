#pragma once

// Syslog collectors for the trap forwarding tests, inside the test's private network namespace:
// socket listeners that keep every message byte for byte, and Debian's rsyslog writing what it
// parsed to a file.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vireo::test {

// Keeps every datagram that reaches 127.0.0.1:port.
class UdpCollector {
public:
    explicit UdpCollector(int port = 0);
    ~UdpCollector();
    int port() const { return port_; }
    std::vector<std::string> messages() const;

private:
    void run();
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_ {false};
    mutable std::mutex mutex_;
    std::vector<std::string> messages_;
    std::thread thread_;
};

// Listens on 127.0.0.1:port and reads RFC 6587 octet-counted frames from every connection, one
// connection after the other. Destroying it closes the connection and the port.
class TcpCollector {
public:
    explicit TcpCollector(int port);
    ~TcpCollector();
    std::vector<std::string> messages() const;
    // What broke the framing ("" while every byte was a well-formed frame).
    std::string framingError() const;
    int connections() const { return connections_; }

private:
    void run();
    void take(std::string& stream);
    int fd_ = -1;
    std::atomic<bool> stop_ {false};
    std::atomic<int> connections_ {0};
    mutable std::mutex mutex_;
    std::vector<std::string> messages_;
    std::string framingError_;
    std::thread thread_;
};

// rsyslogd with UDP and TCP inputs on 127.0.0.1:port, writing one JSON object per message to a
// file: "pri", "version", "time", "host", "app", "procid", "msgid" and "msg" as its RFC 5424 parser
// took them from the header, "sd" the structured data as mmpstrucdata read it (an object per
// SD-ID, of its parameters' unescaped values), "raw" the message as received.
class Rsyslog {
public:
    explicit Rsyslog(int port);
    ~Rsyslog();
    std::vector<std::string> lines() const;
    std::string log() const;

private:
    std::string dir_;
    int pid_ = -1;
};

} // namespace vireo::test
