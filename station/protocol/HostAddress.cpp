/*
 * Turns host text into an IPv4 address and back. The loopback name and dotted numbers are settled
 * locally; only other text reaches the system's resolver, which may block, and a failed lookup
 * surfaces as SocketError.
 */
#include "protocol/HostAddress.h"

#include "protocol/SocketError.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <cerrno>
#include <strings.h>

namespace {

bool parseDotted(const std::string& text, in_addr& out)
{
    unsigned parts[4];
    int count = 0;
    unsigned value = 0;
    int digits = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            value = value * 10 + static_cast<unsigned>(c - '0');
            if (++digits > 3 || value > 255)
                return false;
        } else if (c == '.' && digits > 0 && count < 3) {
            // The count < 3 test above leaves the fourth number for the end of the text, so parts
            // cannot overflow.
            parts[count++] = value;
            value = 0;
            digits = 0;
        } else {
            return false;
        }
    }
    if (digits == 0 || count != 3)
        return false;
    parts[3] = value;
    out.s_addr = htonl((parts[0] << 24) | (parts[1] << 16) | (parts[2] << 8) | parts[3]);
    return true;
}

} // namespace

in_addr resolveHost(const std::string& host)
{
    in_addr address {};
    if (::strcasecmp(host.c_str(), "localhost") == 0) {
        address.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }
    if (parseDotted(host, address))
        return address;
    std::string name = host;
    if (name.empty()) {
        char buf[256] = {};
        if (::gethostname(buf, sizeof buf - 1) != 0)
            throw SocketError(errno);
        name = buf;
    }
    addrinfo hints {};
    // IPv4 only, which is what makes the sockaddr_in cast below valid.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* result = nullptr;
    int rc = ::getaddrinfo(name.c_str(), nullptr, &hints, &result);
    if (rc != 0 || !result)
        throw SocketError(EHOSTUNREACH, "Host not found: " + name + " (" + ::gai_strerror(rc) + ")");
    address = reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr;
    ::freeaddrinfo(result);
    return address;
}

std::string addressText(in_addr address)
{
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}
