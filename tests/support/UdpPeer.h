#pragma once

// A UDP socket of a test's own on 127.0.0.1, one source port for its whole life: it sends to a port
// inside the test's private network namespace and reads what comes back to it.

#include "support/netns.h"

#include <optional>
#include <string>

namespace vireo::test {

class UdpPeer {
public:
    UdpPeer();
    ~UdpPeer();
    UdpPeer(const UdpPeer&) = delete;
    UdpPeer& operator=(const UdpPeer&) = delete;

    int port() const { return port_; }
    void send(const std::string& bytes, int toPort = 162) const;
    // The next datagram that comes back within `ms`; none when nothing does.
    std::optional<Datagram> reply(int ms) const;

private:
    int fd_ = -1;
    int port_ = 0;
};

} // namespace vireo::test
