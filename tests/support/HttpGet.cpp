/*
 * Fetches one page over a plain TCP socket and percent-encodes query values. httpGet builds the
 * socket address, connects, sends the request and collects bytes until the peer closes or
 * complete() sees the whole body; only then does it split the text into status, headers and body.
 * A failed step does not throw: the reply comes back with its error set and its status still 0.
 */
#include "support/HttpGet.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace vireo::test {

namespace {

int remainingMs(std::chrono::steady_clock::time_point deadline)
{
    // Clamped at 0 because poll takes a negative timeout as a wait without end; with 0 it still
    // reports input that is already there.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Whether a reply with a Content-Length has all of its body (a server may keep the connection).
bool complete(const std::string& raw)
{
    const std::size_t headEnd = raw.find("\r\n\r\n");
    if (headEnd == std::string::npos)
        return false;
    std::string head = raw.substr(0, headEnd);
    for (char& c : head)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The leading line break makes the name match only at the start of a header line. The searched
    // text is 17 characters long, hence the offset to the number below.
    const std::size_t field = head.find("\r\ncontent-length:");
    // Without the header the length is unknown, so the caller goes on reading until the peer
    // closes.
    if (field == std::string::npos)
        return false;
    const std::size_t length = std::strtoul(head.c_str() + field + 17, nullptr, 10);
    // With the head ending at 40 and a length of 10, the reply is whole from 54 bytes on.
    return raw.size() >= headEnd + 4 + length;
}

} // namespace

HttpReply httpGet(const std::string& address, int port, const std::string& path, int timeoutMs)
{
    HttpReply reply;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    sockaddr_storage sa {};
    socklen_t length = 0;
    // An IPv4 literal has no colon and an IPv6 literal always has one.
    const bool v6 = address.find(':') != std::string::npos;
    if (v6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&sa);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(static_cast<uint16_t>(port));
        if (::inet_pton(AF_INET6, address.c_str(), &a->sin6_addr) != 1)
            return reply.error = "not an address: " + address, reply;
        length = sizeof *a;
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&sa);
        a->sin_family = AF_INET;
        a->sin_port = htons(static_cast<uint16_t>(port));
        if (::inet_pton(AF_INET, address.c_str(), &a->sin_addr) != 1)
            return reply.error = "not an address: " + address, reply;
        length = sizeof *a;
    }
    const int fd = ::socket(sa.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return reply.error = std::strerror(errno), reply;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), length) != 0) {
        reply.error = std::string("connect: ") + std::strerror(errno);
        ::close(fd);
        return reply;
    }
    // The brackets keep the address's own colons apart from the port: ::1 and 9090 give
    // [::1]:9090.
    const std::string host = v6 ? "[" + address + "]" : address;
    // HTTP/1.0 with Connection: close asks the server to close after its reply, which is what ends
    // the read loop when no Content-Length came.
    const std::string request = "GET " + path + " HTTP/1.0\r\nHost: " + host + ":" + std::to_string(port) +
                                "\r\nConnection: close\r\n\r\n";
    // MSG_NOSIGNAL turns a connection closed by the peer into an error here; SIGPIPE would by
    // default end the whole test process.
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
        reply.error = std::string("send: ") + std::strerror(errno);
        ::close(fd);
        return reply;
    }
    std::string raw;
    for (;;) {
        pollfd p {fd, POLLIN, 0};
        // The time left is computed anew each round, so a server that sends in small pieces cannot
        // restart the wait.
        if (::poll(&p, 1, remainingMs(deadline)) <= 0) {
            reply.error = "no whole reply within " + std::to_string(timeoutMs) + " ms";
            ::close(fd);
            return reply;
        }
        char buffer[16384];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0) {
            reply.error = std::string("recv: ") + std::strerror(errno);
            ::close(fd);
            return reply;
        }
        if (n == 0)
            break;
        raw.append(buffer, static_cast<std::size_t>(n));
        if (complete(raw))
            break;
    }
    ::close(fd);
    const std::size_t headEnd = raw.find("\r\n\r\n");
    if (raw.compare(0, 5, "HTTP/") != 0 || headEnd == std::string::npos)
        return reply.error = "not an HTTP reply: " + raw.substr(0, 200), reply;
    // In "HTTP/1.1 200 OK" the first space is at 8, so the number is read from 9 and atoi stops
    // behind it.
    reply.status = std::atoi(raw.c_str() + raw.find(' ') + 1);
    // Starts behind the status line. When no headers follow, this is headEnd + 2 and the loop does
    // not run.
    std::size_t line = raw.find("\r\n") + 2;
    while (line < headEnd) {
        const std::size_t end = raw.find("\r\n", line);
        const std::string header = raw.substr(line, end - line);
        const std::size_t colon = header.find(':');
        if (colon != std::string::npos) {
            std::string name = header.substr(0, colon);
            for (char& c : name)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            std::size_t value = colon + 1;
            while (value < header.size() && header[value] == ' ')
                ++value;
            // When a header name is repeated, the last value replaces the earlier ones.
            reply.headers[name] = header.substr(value);
        }
        line = end + 2;
    }
    reply.body = raw.substr(headEnd + 4);
    return reply;
}

std::string urlEncode(const std::string& text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // Works byte by byte, so UTF-8 text gives one escape per byte: C3 A9 becomes %C3%A9. Unsigned
    // because isalnum is undefined for negative values other than EOF.
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

} // namespace vireo::test
