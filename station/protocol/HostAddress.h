#pragma once

#include <netinet/in.h>

#include <string>

// Resolves a host text to an IPv4 address: "LOCALHOST" in any letter case is 127.0.0.1, a dotted text
// of four numbers 0 to 255 is taken as it is, anything else is looked up by name (an empty text is the
// local machine's own name). Throws SocketError when the lookup fails.
in_addr resolveHost(const std::string& host);

std::string addressText(in_addr address);
