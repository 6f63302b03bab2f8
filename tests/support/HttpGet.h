#pragma once

// A minimal HTTP/1.0 client for tests: one GET to an address of the test's network namespace.

#include <map>
#include <string>

namespace vireo::test {

struct HttpReply {
    int status = 0;                             // 0 when no reply came
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
    std::string error;                          // why there is no reply
};

// GET `path` from address:port (IPv4 or IPv6 literal), waiting at most `timeoutMs` for the whole
// reply. Blocks: a server on the calling thread's event loop must be asked from another thread.
HttpReply httpGet(const std::string& address, int port, const std::string& path, int timeoutMs = 10000);

// Percent-encodes a query parameter's value.
std::string urlEncode(const std::string& text);

} // namespace vireo::test
