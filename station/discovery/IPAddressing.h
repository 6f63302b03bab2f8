#pragma once

// Address arithmetic of the scans: the walk from one IPv4 address to the next, ordering, the
// progress span, subnetwork masks and their host counts. Pure functions, no windows.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

// An address as four signed numbers, first byte to fourth byte.
using IPQuad = std::array<std::int32_t, 4>;

// The next address of a scan walk: bytes 2 to 4 run 1..254 with carry; the first byte only
// grows while below 254, so 254.254.254.254 steps back to 254.1.1.1.
IPQuad addressAfter(const IPQuad& x);
// Whether x comes after y, first byte most significant.
bool addressGreater(const IPQuad& x, const IPQuad& y);
// The progress maximum for a walk between the two addresses (in either order).
std::int64_t addressSpan(const IPQuad& last, const IPQuad& first);
// The address `count` places after `network` in plain 32-bit arithmetic.
IPQuad findToIP(const IPQuad& network, std::int64_t count);
// Network address: seed AND mask, byte by byte.
IPQuad networkAddress(const IPQuad& seed, const IPQuad& mask);
// The number of usable host addresses of an accepted mask, nothing for a refused one. Bytes after
// the deciding byte are not looked at.
std::optional<std::int64_t> maskHostCount(const IPQuad& mask);

// The scan walk between two addresses given in either order, one address at a time: upwards from
// the lower one until past the higher one, or after 254.254.254.254.
class AddressWalk {
public:
    AddressWalk(const IPQuad& first, const IPQuad& last);
    // The next address of the walk; nothing after its end.
    std::optional<IPQuad> next();

private:
    IPQuad current_;
    IPQuad to_;
    bool ended_ = false;
};

// The scan walk between two addresses given in either order: each address is handed to `probe`
// with the count of addresses probed so far (itself included). Walks upwards from the lower one
// until past the higher one, until `stop` answers true after an address, or after 254.254.254.254.
void walkAddresses(const IPQuad& first, const IPQuad& last, const std::function<void(const IPQuad&, int count)>& probe,
                   const std::function<bool()>& stop);

// The first and last address a subnetwork scan probes for a seed and a mask; nothing for a refused
// mask.
std::optional<std::pair<IPQuad, IPQuad>> subnetworkRange(const IPQuad& seed, const IPQuad& mask);

// "a.b.c.d".
std::string addressText(const IPQuad& x);
// Parses "a.b.c.d" with four decimal parts; nothing when the text has another form.
std::optional<IPQuad> parseAddress(const std::string& text);

// What leaving one of the four mask edits of the subnetwork scan does with a value that converted.
struct MaskEditVerdict {
    bool accepted = false;
    bool zeroThird = false;  // set the third mask edit to "0"
    bool zeroFourth = false; // set the fourth mask edit to "0"
};
// `edit` is 0..3 (first to fourth mask byte); the texts of the second and third mask edits decide
// whether the finer masks of the later bytes are allowed.
MaskEditVerdict maskEditVerdict(int edit, int value, const std::string& secondMaskText, const std::string& thirdMaskText);

// The check of one address byte edit as the operator types: nothing when the text is empty or
// fits, else the message to show. The fourth byte must be 1..254, the others 0..254;
// `otherRangeText` is the range the message names for the others ("0 and 255", or the add
// device dialog's "1 and 255").
std::optional<std::string> addressByteProblem(const std::string& text, bool fourthByte, const std::string& otherRangeText);
